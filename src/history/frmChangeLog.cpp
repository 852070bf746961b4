/*
 * Shows the change log filtered by date, account, table, key and text, exports the entries found,
 * and restores deleted employees or departments. Form_Load fills the lists and runs a first
 * search; cmdFind_Click puts the result in m_entries and the grid, and export and restore take
 * their entries from m_entries. A restore changes the data, so it then refreshes the main window's
 * tree, the lists and the search, in that order. Form_Load disables the main window and
 * Form_Unload enables it again, so the two must stay paired.
 */
#include "frmChangeLog.h"

#include "data/Recordset.h"
#include "core/RuntimeError.h"
#include "core/Value.h"
#include "formats/Workbook.h"
#include "platform/CommonDialog.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"
#include "shell/ChangeLogTable.h"
#include "shell/ChildWindow.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int FormWidth = 14400;
constexpr int FormHeight = 8400;
constexpr int ButtonWidth = 1000;
constexpr int ButtonHeight = 360;
constexpr int DepartmentListWidth = 2400;
// One list sets the columns of the grid, of each fill and of the exported sheet, so a change here
// reaches all three in the same order.
const QList<LogColumn> Columns{LogColumn::Time,  LogColumn::Account, LogColumn::Kind,
                               LogColumn::Table, LogColumn::Key,     LogColumn::Field,
                               LogColumn::Old,   LogColumn::New,     LogColumn::Note};
const QString EmployeeTable = u"员工详细资料"_s;

/// A date box as the filter reads it: yyyy-MM-dd, empty when blank; nullopt when it is no date.
std::optional<QString> filterDate(const QLineEdit *box)
{
    const QString text = box->text().trimmed();
    if (text.isEmpty())
        return QString();
    const auto date = Value::parseDate(text);
    if (!date)
        return std::nullopt;
    return date->toString(Qt::ISODate);
}

QLabel *buddyLabel(const QString &caption, QWidget *field, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    // The buddy lets Alt with the letter after the caption's & move the focus to the field.
    label->setBuddy(field);
    return label;
}

} // namespace

frmChangeLog::frmChangeLog(QWidget *parent) : FixedDialog(FormWidth, FormHeight, parent)
{
    setObjectName(u"frmChangeLog"_s);
    setWindowTitle(u"变更记录"_s);
    letGrow(objectName());
    setFont(Fonts::song(9));
    auto *outer = new QVBoxLayout(this);
    // The margins and spacing of the editors beside it.
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);
    auto *filters = new QGridLayout;
    filters->setHorizontalSpacing(6);
    filters->setVerticalSpacing(4);
    txtFrom = new QLineEdit(this);
    txtTo = new QLineEdit(this);
    cboAccount = new QComboBox(this);
    cboTable = new QComboBox(this);
    txtKey = new QLineEdit(this);
    txtText = new QLineEdit(this);
    // The hint shows the short date form with this year's first and last day.
    const int year = QDate::currentDate().year();
    txtFrom->setPlaceholderText(u"%1-1-1"_s.arg(year));
    txtTo->setPlaceholderText(u"%1-12-31"_s.arg(year));
    filters->addWidget(buddyLabel(u"从(&B):"_s, txtFrom, this), 0, 0);
    filters->addWidget(txtFrom, 0, 1);
    filters->addWidget(buddyLabel(u"到(&T):"_s, txtTo, this), 0, 2);
    filters->addWidget(txtTo, 0, 3);
    filters->addWidget(buddyLabel(u"帐号(&U):"_s, cboAccount, this), 0, 4);
    filters->addWidget(cboAccount, 0, 5);
    filters->addWidget(buddyLabel(u"表名(&N):"_s, cboTable, this), 1, 0);
    filters->addWidget(cboTable, 1, 1);
    filters->addWidget(buddyLabel(u"记录(&K):"_s, txtKey, this), 1, 2);
    filters->addWidget(txtKey, 1, 3);
    filters->addWidget(buddyLabel(u"内容(&X):"_s, txtText, this), 1, 4);
    filters->addWidget(txtText, 1, 5);
    cmdFind = new QPushButton(u"查询(&F)"_s, this);
    filters->addWidget(cmdFind, 0, 6, 2, 1);
    for (int c : {1, 3, 5})
        filters->setColumnStretch(c, 1);
    outer->addLayout(filters);

    grdLog = makeLogTable(this, Columns);
    // The grid alone has a stretch factor here, so it takes the height gained when the window
    // grows.
    outer->addWidget(grdLog, 1);

    auto *buttons = new QHBoxLayout;
    cboDepartment = new QComboBox(this);
    buttons->addWidget(buddyLabel(u"恢复到部门(&P):"_s, cboDepartment, this));
    buttons->addWidget(cboDepartment);
    cmdRestore = new QPushButton(u"恢复(&R)"_s, this);
    buttons->addWidget(cmdRestore);
    buttons->addStretch(1);
    cmdExport = new QPushButton(u"导出(&E)..."_s, this);
    cmdClose = new QPushButton(u"关闭(&C)"_s, this);
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdClose);
    outer->addLayout(buttons);
    // Buttons at least as large as the editors' ones; the list wide enough for a department name.
    for (QPushButton *button : {cmdFind, cmdRestore, cmdExport, cmdClose}) {
        button->setMinimumWidth(Twips::toPx(ButtonWidth));
        button->setFixedHeight(Twips::toPx(ButtonHeight));
    }
    cboDepartment->setMinimumWidth(Twips::toPx(DepartmentListWidth));

    connect(cmdFind, &QPushButton::clicked, this, [this] { cmdFind_Click(); });
    connect(cmdExport, &QPushButton::clicked, this, [this] { cmdExport_Click(); });
    connect(cmdRestore, &QPushButton::clicked, this, [this] { cmdRestore_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { unload(); });
    setCancelButton(cmdClose);
    setDefaultButton(cmdFind); // Enter in a filter box runs the query
}

void frmChangeLog::Form_Load()
{
    keepAboveMainWindow(this);
    if (MainServices *main = mainWindow())
        main->window()->setEnabled(false);
    try {
        // cmdFind_Click reports its own errors, so the catch below serves fillLists; when that
        // throws, the first search is not run.
        fillLists();
        cmdFind_Click();
    } catch (const std::exception &) {
        // The window opens with what could be read.
    }
}

void frmChangeLog::Form_Unload(bool &)
{
    if (MainServices *main = mainWindow())
        main->window()->setEnabled(true);
}

// Also run after a restore, so that a department brought back can be chosen. Refilling loses the
// selections: the account and table lists return to their blank first entry, so a search that
// follows gets both empty, while the text boxes keep what was typed.
void frmChangeLog::fillLists()
{
    cboAccount->clear();
    cboAccount->addItem(QString());
    cboAccount->addItems(ChangeLog::accounts(*gConnection));
    cboTable->clear();
    cboTable->addItem(QString());
    cboTable->addItems(ChangeLog::tables(*gConnection));
    cboDepartment->clear();
    Recordset rs;
    rs.open(u"select id, 隶属部门 from 隶属部门 order by 层次, id"_s, *gConnection, CursorType::ForwardOnly,
            LockType::ReadOnly);
    // The name is shown and the id is kept as item data, which cmdRestore_Click reads back as the
    // target department.
    for (; !rs.eof(); rs.moveNext())
        cboDepartment->addItem(rs.field(1).text(), rs.field(0).value());
    // A combo box selects its first item by itself when filled. Clearing that makes the user
    // choose, and cmdRestore_Click takes -1 as no choice made.
    cboDepartment->setCurrentIndex(-1);
}

void frmChangeLog::cmdFind_Click()
{
    // Both boxes are read before either is judged, and the focus goes to the first wrong one: to
    // txtFrom when both are wrong, to txtTo only when the start date is good.
    const auto from = filterDate(txtFrom);
    const auto to = filterDate(txtTo);
    if (!from || !to) {
        MsgBox(u"日期不正确,请重新输入!"_s, MsgButtons::Ok, MsgIcon::Critical);
        (from ? txtTo : txtFrom)->setFocus();
        return;
    }
    try {
        ChangeLog::Filter filter{*from, *to, cboAccount->currentText(), cboTable->currentText(), txtKey->text(),
                                 txtText->text()};
        // When the search throws, the earlier entries and grid stay as they were. The grid must
        // show the entries in this order, since cmdRestore_Click uses the grid's row number as an
        // index into m_entries.
        m_entries = ChangeLog::search(*gConnection, filter);
        fillLogTable(grdLog, Columns, m_entries);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void frmChangeLog::exportTo(const QString &path) const
{
    Workbook book(Workbook::Rows::InOrder);
    Worksheet &sheet = book.worksheet();
    for (int c = 0; c < Columns.size(); ++c)
        sheet.setText(1, c + 1, logColumnCaption(Columns[c]));
    // Sheet rows and columns count from 1 and row 1 holds the captions, so entry 0 goes to row 2.
    // Rows are written from top to bottom, in keeping with Rows::InOrder.
    for (int r = 0; r < m_entries.size(); ++r)
        for (int c = 0; c < Columns.size(); ++c)
            sheet.setText(r + 2, c + 1, logColumnText(m_entries[r], Columns[c]));
    book.saveAs(path);
}

void frmChangeLog::cmdExport_Click()
{
    try {
        CommonDialog dialog;
        dialog.DialogTitle = u"另存为Excel文档"_s;
        dialog.Filter = u"Excel文件(*.xlsx)|*.xlsx|"_s;
        dialog.FileName = u"变更记录.xlsx"_s;
        if (!dialog.showSave() || dialog.FileName.trimmed().isEmpty())
            return;
        QString path = dialog.FileName;
        // The extension is added unless the name already ends in it, in upper or lower case:
        // "log.xls" becomes "log.xls.xlsx", while "LOG.XLSX" stays.
        if (!path.endsWith(u".xlsx"_s, Qt::CaseInsensitive))
            path += u".xlsx"_s;
        exportTo(path);
        MsgBox(u"导出成功!"_s, MsgButtons::Ok, MsgIcon::Information);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void frmChangeLog::cmdRestore_Click()
{
    const int row = grdLog->currentRow();
    // currentRow is -1 when no row is current, and the bounds are tested before m_entries is
    // indexed. The next condition indexes it again only when deletion is true.
    const bool deletion = row >= 0 && row < m_entries.size() && m_entries[row].kind == u"删除";
    if (!deletion || (m_entries[row].table != EmployeeTable && m_entries[row].table != u"隶属部门")) {
        MsgBox(u"请选择一条删除员工的记录!"_s, MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    // A reference into m_entries: cmdFind_Click replaces that list, so chosen must not be used
    // after the refresh calls below.
    const ChangeLog::Entry &chosen = m_entries[row];
    try {
        // A department's delete comes back whole: the department, its people, its sub-departments.
        if (const auto department = ChangeLog::deletedDepartment(*gConnection, chosen.event)) {
            const ChangeLog::DepartmentRestore done = ChangeLog::restoreDepartment(*gConnection, chosen.event);
            if (MainServices *main = mainWindow())
                main->AddTreeView();
            fillLists();
            cmdFind_Click();
            QString text = u"恢复成功!已恢复部门%1及其%2名人员。"_s.arg(department->name).arg(done.people);
            if (!done.movedBack.isEmpty())
                text += u"\r\n下属部门%1已回到其下。"_s.arg(done.movedBack.join(u"、"_s));
            if (!done.leftWhere.isEmpty())
                text += u"\r\n下属部门%1在删除后已被移动,留在原处。"_s.arg(done.leftWhere.join(u"、"_s));
            MsgBox(text, MsgButtons::Ok, MsgIcon::Information);
            return;
        }
        // A department entry whose event yields no deleted department stops here, as the rest
        // restores employees only.
        if (chosen.table != EmployeeTable) {
            MsgBox(u"请选择一条删除员工的记录!"_s, MsgButtons::Ok, MsgIcon::Critical);
            return;
        }
        QList<ChangeLog::DeletedEmployee> people = ChangeLog::deletedEmployees(*gConnection, chosen.event);
        if (people.size() > 1) {
            const MsgResult answer = MsgBox(
                u"此次删除共清除了%1名人员,要全部恢复吗?\r\n选“否”只恢复员工%2。"_s.arg(people.size()).arg(chosen.key),
                MsgButtons::YesNoCancel, MsgIcon::Information);
            if (answer == MsgResult::Cancel)
                return;
            // Asking again with the row narrows the list to the chosen entry, and the checks below
            // then apply to that list alone.
            if (answer == MsgResult::No)
                people = ChangeLog::deletedEmployees(*gConnection, chosen.event, chosen.row);
        }
        // Numbers are checked before restoreEmployees is called, so a single number in use stops
        // the whole restore, not just that person's.
        if (const QStringList taken = ChangeLog::takenNumbers(*gConnection, people); !taken.isEmpty()) {
            MsgBox(u"员工编号%1已被其他员工使用,不能恢复!"_s.arg(taken.join(u"、"_s)), MsgButtons::Ok, MsgIcon::Critical);
            return;
        }
        std::optional<int> department;
        // One person whose department is gone is enough to require a choice from the list. When
        // each person's department still exists, the optional stays empty and the list is not
        // looked at.
        const bool homeless = std::any_of(people.cbegin(), people.cend(), [](const auto &p) { return !p.departmentExists; });
        if (homeless) {
            if (cboDepartment->currentIndex() < 0) {
                MsgBox(u"原部门已不存在,请在“恢复到部门”中选择一个部门!"_s, MsgButtons::Ok, MsgIcon::Critical);
                cboDepartment->setFocus();
                return;
            }
            department = cboDepartment->currentData().toInt();
        }
        ChangeLog::restoreEmployees(*gConnection, chosen.event, people, department);
        if (MainServices *main = mainWindow())
            main->AddTreeView();
        fillLists();
        cmdFind_Click();
        MsgBox(u"恢复成功!已恢复%1名人员。"_s.arg(people.size()), MsgButtons::Ok, MsgIcon::Information);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
