/*
 * Shows the change log of one employee in a table. The constructor builds the window and keeps the
 * number without reading the database; Form_Load() then fetches that number's entries and fills
 * the table.
 */
#include "frmHistory.h"

#include "data/ChangeLog.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"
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
// Button sizes are in twips, 1440 to the inch, so a height of 360 is a quarter of an inch.
constexpr int ButtonWidth = 1000;
constexpr int ButtonHeight = 360;
// Used both to build the table and to fill it, so headings and values stay in the same order.
const QList<LogColumn> Columns{LogColumn::Time, LogColumn::Account, LogColumn::Field, LogColumn::Old, LogColumn::New};
} // namespace

frmHistory::frmHistory(QString number, const QString &name, QWidget *parent)
    : FixedDialog(FormWidth, FormHeight, parent), m_number(std::move(number))
{
    setObjectName(u"frmHistory"_s);
    setWindowTitle(u"变更记录－%1（%2）"_s.arg(name, m_number));
    letGrow(objectName());
    setFont(Fonts::song(9));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);
    grdHistory = makeLogTable(this, Columns);
    outer->addWidget(grdHistory);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    cmdClose = new QPushButton(u"关闭(&C)"_s, this);
    cmdClose->setFixedSize(Twips::toPx(ButtonWidth), Twips::toPx(ButtonHeight));
    row->addWidget(cmdClose);
    outer->addLayout(row);
    connect(cmdClose, &QPushButton::clicked, this, [this] { unload(); });
    setCloseButton(cmdClose);
}

// A failed read is reported here and the window stays usable.
void frmHistory::Form_Load()
{
    try {
        fillLogTable(grdHistory, Columns, ChangeLog::employeeHistory(*gConnection, m_number));
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
