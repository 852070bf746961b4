/*
 * Shows the logged changes of one employee in a table above a close button. The constructor builds
 * the widgets with an empty table, and Form_Load fills it from the change log through gConnection.
 * Both steps use the same column list, so headers and cells agree.
 */
#include "frmHistory.h"

#include "data/ChangeLog.h"
#include "shell/ChangeLogTable.h"
#include "shell/modManage.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int FormWidth = 9000;
constexpr int FormHeight = 5400;
const QList<LogColumn> Columns{LogColumn::Time, LogColumn::Account, LogColumn::Field, LogColumn::Old, LogColumn::New};
} // namespace

frmHistory::frmHistory(QString number, QWidget *parent)
    : FixedDialog(FormWidth, FormHeight, parent), m_number(std::move(number))
{
    // Reads m_number, since the parameter has been moved from.
    setWindowTitle(u"修改记录 - "_s + m_number);
    auto *outer = new QVBoxLayout(this);
    grdHistory = makeLogTable(this, Columns);
    outer->addWidget(grdHistory);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    cmdClose = new QPushButton(u"关闭(&C)"_s, this);
    row->addWidget(cmdClose);
    outer->addLayout(row);
    connect(cmdClose, &QPushButton::clicked, this, [this] { unload(); });
    setCloseButton(cmdClose);
}

void frmHistory::Form_Load()
{
    // If the log cannot be read, the error is reported here.
    try {
        fillLogTable(grdHistory, Columns, ChangeLog::employeeHistory(*gConnection, m_number));
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
