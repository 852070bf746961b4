// The main window: printing the list as a roster and its selected employees' record cards.
#include "frmInfo.h"
#include "frmInfoShared.h"

#include "platform/DataGrid.h"
#include "printing/CardSource.h"
#include "printing/PrintPreview.h"
#include "printing/RecordCard.h"
#include "printing/RosterReport.h"
#include "shell/modManage.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>

#include <algorithm>

using namespace Qt::StringLiterals;
using frmInfoShared::AllColumns;

// Needs mnuArchives and dgdmain to exist already. Each action captures its index by value, since
// the loop variable is gone when the action is triggered.
void frmInfo::createPrintEntries()
{
    mnuArchives->addSeparator();
    mnuPrintReport[0] = mnuArchives->addAction(u"打印花名册..."_s);
    mnuPrintReport[1] = mnuArchives->addAction(u"打印档案卡..."_s);
    for (int i = 0; i < 2; ++i)
        connect(mnuPrintReport[i], &QAction::triggered, this, [this, i] { mnuPrintReport_Click(i); });
    // Several rows may be selected (Ctrl, Shift) for their cards; the current row still follows the record set.
    dgdmain->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// Tests in the same order as listStatusText: a column list other than AllColumns is a query and
// gives its title, and a filter counts only in load mode 0.
QString frmInfo::listScope() const
{
    if (mColumns != AllColumns)
        return mQueryTitle;
    if (mLoadMode == 0 && mWhere.isSet())
        return departmentShown();
    return u"全公司"_s;
}

QStringList frmInfo::selectedEmployeeNumbers() const
{
    QStringList numbers;
    const RecordsetModel *model = dgdmain->recordsetModel();
    // indexOf gives -1 when the list has no such column, and the result is then empty.
    const int column = int(model->fieldNames().indexOf(u"员工编号"_s));
    if (column < 0)
        return numbers;
    QList<int> rows;
    for (const QModelIndex &index : dgdmain->selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty() && dgdmain->currentIndex().isValid())
        rows.append(dgdmain->currentIndex().row());
    // The selection model gives no row order to rely on: rows picked as 5, 2, 7 become 2, 5, 7, so
    // the cards follow the list.
    std::sort(rows.begin(), rows.end());
    for (const int row : std::as_const(rows))
        numbers.append(model->data(model->index(row, column)).toString().trimmed());
    return numbers;
}

void frmInfo::mnuPrintReport_Click(int index)
{
    try {
        // Without an open list or rows, neither report is started.
        if (!mrsList || !mrsList->isOpen() || mRowCount == 0)
            return;
        const QString company = companyName(*gConnection);
        if (index == 0) {
            // The grid's columns as it shows them: in their on-screen order, hidden ones left out.
            const QHeaderView *header = dgdmain->horizontalHeader();
            // Visual positions are turned into model columns. If column 2 was dragged to the front
            // and column 1 is hidden, the header order 2, 0, 1 gives 2, 0.
            QList<int> columns;
            for (int visual = 0; visual < header->count(); ++visual) {
                const int logical = header->logicalIndex(visual);
                if (!header->isSectionHidden(logical))
                    columns.append(logical);
            }
            RosterReport report(*dgdmain->model(), columns, company, listScope());
            showPrintPreview(report, this);
            return;
        }
        const QStringList numbers = selectedEmployeeNumbers();
        // With neither a selection nor a current row there are no cards, so no preview opens.
        if (numbers.isEmpty())
            return;
        RecordCardReport report(readCards(*gConnection, numbers), company);
        showPrintPreview(report, this);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
