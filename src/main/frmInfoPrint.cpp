// The main window: printing the list as a roster and its selected employees' record cards.
#include "frmInfo.h"
#include "frmInfoShared.h"

#include "platform/DataGrid.h"
#include "printing/CardSource.h"
#include "printing/PrintPreview.h"
#include "printing/RecordCard.h"
#include "printing/RosterColumns.h"
#include "printing/RosterColumnsDialog.h"
#include "printing/RosterReport.h"
#include "shell/modManage.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>

#include <algorithm>

using namespace Qt::StringLiterals;
using frmInfoShared::AllColumns;

// Needs mnuArchives and dgdmain to exist already. An entry's position in mnuPrintReport is the
// index that mnuPrintReport_Click receives: 0 prints the roster, 1 the record cards.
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

// Follows the same mColumns, mLoadMode and mWhere state as listStatusText, so it describes the
// last load, not what is typed in the query bar.
QString frmInfo::listScope() const
{
    if (mColumns != AllColumns) {
        // A query names its conditions, and the departments it looked in.
        QString scope = mQueryConditions.isEmpty() ? mQueryTitle : mQueryTitle + u"："_s + mQueryConditions;
        // A load in another mode ignores mWhere, so a scope still held there says nothing about
        // the rows shown.
        if (mLoadMode == 0 && !mWhere.scope.isEmpty())
            scope = u"部门:"_s + mWhere.scope + u"  "_s + scope;
        return scope;
    }
    if (mLoadMode == 0 && mWhere.isSet())
        return departmentShown();
    return u"全公司"_s;
}

// Gives the numbers in grid order. The result is empty when the list has no 员工编号 column or no row
// is selected or current, and the caller then prints nothing.
QStringList frmInfo::selectedEmployeeNumbers() const
{
    QStringList numbers;
    const RecordsetModel *model = dgdmain->recordsetModel();
    const int column = int(model->fieldNames().indexOf(u"员工编号"_s));
    if (column < 0)
        return numbers;
    QList<int> rows;
    for (const QModelIndex &index : dgdmain->selectionModel()->selectedRows())
        rows.append(index.row());
    // selectedRows() reports only rows selected across all their columns; without one, the current
    // row stands in.
    if (rows.isEmpty() && dgdmain->currentIndex().isValid())
        rows.append(dgdmain->currentIndex().row());
    // The selection model promises no row order: rows picked as 5, then 2, still give their cards
    // as 2, 5.
    std::sort(rows.begin(), rows.end());
    for (const int row : std::as_const(rows))
        numbers.append(model->data(model->index(row, column)).toString().trimmed());
    return numbers;
}

void frmInfo::mnuPrintReport_Click(int index)
{
    try {
        if (!mrsList || !mrsList->isOpen() || mRowCount == 0)
            return;
        const QString company = companyName(*gConnection);
        if (index == 0) {
            // The columns this account chose last (the usual ones at first), of those the list holds.
            const QAbstractItemModel &model = *dgdmain->model();
            const QStringList fields = dgdmain->recordsetModel()->fieldNames();
            QStringList names = RosterColumns::remembered(gUserName);
            // When none of the remembered columns is in this list, the defaults replace the whole
            // choice.
            if (RosterColumns::positions(names, fields).isEmpty())
                names = RosterColumns::defaults();
            RosterReport report(model, RosterColumns::positions(names, fields), company, listScope());
            // The action captures names, fields and report by reference, so it may run only while
            // this handler is still active.
            const PreviewAction choose{u"选择列..."_s, [&](QWidget *preview) {
                // Tries the candidate columns on a throwaway report, leaving the previewed one
                // unchanged while the dialog is open.
                const auto check = [&](const QStringList &chosen) {
                    return RosterReport(model, RosterColumns::positions(chosen, fields), company, {}).refusal();
                };
                RosterColumnsDialog dialog(fields, names, check, preview);
                if (dialog.exec() != QDialog::Accepted)
                    return false;
                // Updating names makes the next opening of the dialog start from this choice; a
                // cancelled dialog has returned before anything changed.
                names = dialog.chosen();
                RosterColumns::remember(gUserName, names);
                report.setColumns(RosterColumns::positions(names, fields));
                return true;
            }};
            showPrintPreview(report, this, &choose);
            return;
        }
        const QStringList numbers = selectedEmployeeNumbers();
        if (numbers.isEmpty())
            return;
        // Cards are read from the database by number, so they do not depend on which other columns
        // the grid shows.
        RecordCardReport report(readCards(*gConnection, numbers), company);
        showPrintPreview(report, this);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
