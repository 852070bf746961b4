/*
 * Shows three lists of people, each on its own tab: coming birthdays, the elderly on a given day
 * and those not certified in a given year. Refresh is the centre: it takes the scope from the main
 * window's tree, reads the lists through YearLists and hands them to fill. It runs on load, on a
 * change of any condition and on a click in the tree. Double click, export and print work on the
 * grid of the current tab, so they use what was last filled in rather than reading again. The
 * choice to show the window at login is kept in the settings for each account.
 */
#include "frmRemind.h"

#include "YearRound.h"

#include "core/Value.h"
#include "formats/Workbook.h"
#include "platform/CommonDialog.h"
#include "platform/Desktop.h"
#include "platform/DialogButtons.h"
#include "platform/Fonts.h"
#include "platform/Settings.h"
#include "platform/TreeView.h"
#include "platform/Twips.h"
#include "printing/CardSource.h"
#include "printing/PrintPreview.h"
#include "printing/RosterReport.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Twips::px;

namespace {

constexpr int FormWidth = 10800;
constexpr int FormHeight = 7200;
constexpr int Margin = 120;
constexpr int DefaultDays = 30;
const QString SettingsSection = u"Reminders"_s;

// Indexed by frmRemind::Page, as are grdList and the tabs, so the order here must follow that
// enum. The names serve as tab captions, accessible names and proposed file names.
const std::array<QString, 3> PageNames = {u"生日"_s, u"高龄"_s, u"未认证"_s};

// The columns must match cellsOf in number and order, because fill places cells by position. The
// employee number has to stay first: grdList_DblClick opens the person from column 0.
QStringList headersOf(frmRemind::Page page)
{
    switch (page) {
    case frmRemind::Birthdays: return {u"员工编号"_s, u"姓名"_s, u"隶属部门"_s, u"出生日期"_s, u"生日"_s, u"年龄"_s, u"提示"_s};
    case frmRemind::Elderly: return {u"员工编号"_s, u"姓名"_s, u"隶属部门"_s, u"出生日期"_s, u"年龄"_s, u"年龄段"_s};
    case frmRemind::Uncertified: return {u"员工编号"_s, u"姓名"_s, u"隶属部门"_s, u"出生日期"_s};
    }
    return {};
}

QStringList cellsOf(frmRemind::Page page, const YearPerson &p)
{
    // These four columns begin every page; 未认证 has no others. Birthdays add the day, age and mark,
    // 高龄 the age and mark.
    QStringList cells{p.number, p.name, p.department, Value::formatDate(p.birth)};
    if (page == frmRemind::Birthdays)
        cells << Value::formatDate(p.day) << QString::number(p.age) << p.mark;
    else if (page == frmRemind::Elderly)
        cells << QString::number(p.age) << p.mark;
    return cells;
}

/// The key of account's choice in the settings.
QString atLoginKey(const QString &account)
{
    // The account is part of the key, so accounts sharing the same settings keep separate choices:
    // account hr uses AtLogin_hr.
    return u"AtLogin_"_s + account;
}

} // namespace

frmRemind::frmRemind(QWidget *parent) : FixedDialog(FormWidth, FormHeight, parent)
{
    setObjectName(u"frmRemind"_s);
    setWindowTitle(u"提醒"_s);
    // Takes the object name, so it has to follow setObjectName.
    letGrow(objectName());
    setFont(Fonts::song(9));

    spnDays = new QSpinBox(this);
    spnDays->setObjectName(u"spnDays"_s);
    spnDays->setRange(1, YearLists::MaxDays);
    spnDays->setValue(DefaultDays);
    dtpDate = new QDateEdit(QDate::currentDate(), this);
    dtpDate->setObjectName(u"dtpDate"_s);
    dtpDate->setDisplayFormat(u"yyyy-M-d"_s);
    dtpDate->setCalendarPopup(true);
    dtpDate->setDateRange(Value::minDate(), Value::maxDate());
    spnYear = new QSpinBox(this);
    spnYear->setObjectName(u"spnYear"_s);
    spnYear->setRange(Value::MinYear, Value::MaxYear);
    spnYear->setValue(QDate::currentDate().year());
    lblScope = new QLabel(this);
    lblScope->setObjectName(u"lblScope"_s);

    auto *options = new QGroupBox(u"提醒条件"_s, this);
    auto *row = new QHBoxLayout(options);
    row->setContentsMargins(px(Margin), px(60), px(Margin), px(90));
    row->setSpacing(px(Margin));
    const auto label = [this](const QString &caption, QWidget *buddy) {
        auto *l = new QLabel(caption, this);
        l->setBuddy(buddy);
        return l;
    };
    row->addWidget(label(u"生日提前天数(&B):"_s, spnDays));
    row->addWidget(spnDays);
    row->addSpacing(px(300));
    row->addWidget(label(u"高龄计算日期(&T):"_s, dtpDate));
    row->addWidget(dtpDate);
    row->addSpacing(px(300));
    row->addWidget(label(u"认证年度(&Y):"_s, spnYear));
    row->addWidget(spnYear);
    row->addSpacing(px(300));
    row->addWidget(lblScope);
    row->addStretch(1);

    tabList = new QTabWidget(this);
    tabList->setObjectName(u"tabList"_s);
    for (int page = 0; page < 3; ++page) {
        auto *grid = new QTableWidget(this);
        grid->setObjectName(u"grdList%1"_s.arg(page));
        grid->setAccessibleName(PageNames[std::size_t(page)]);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->verticalHeader()->hide();
        grid->verticalHeader()->setDefaultSectionSize(px(285));
        const QStringList headers = headersOf(Page(page));
        grid->setColumnCount(int(headers.size()));
        grid->setHorizontalHeaderLabels(headers);
        connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { grdList_DblClick(r); });
        grdList[std::size_t(page)] = grid;
        // This tab holds a panel with the grid and the line of counts below it, so its page widget
        // is not the grid itself. Code that needs the current grid therefore goes through grdList
        // with the tab's index.
        if (page == Elderly) {
            auto *holder = new QWidget(this);
            auto *column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(px(60));
            column->addWidget(grid, 1);
            lblCounts = new QLabel(holder);
            lblCounts->setObjectName(u"lblCounts"_s);
            column->addWidget(lblCounts);
            tabList->addTab(holder, PageNames[std::size_t(page)]);
        } else {
            tabList->addTab(grid, PageNames[std::size_t(page)]);
        }
    }

    chkAtLogin = new QCheckBox(u"登录时显示提醒"_s, this);
    chkAtLogin->setObjectName(u"chkAtLogin"_s);
    const std::array<QString, 4> captions = {u"合同到期(&H)"_s, u"导出(&E)"_s, u"打印(&P)"_s, u"关闭(&C)"_s};
    auto *buttons = new DialogButtons(this);
    for (int i = 0; i < 4; ++i) {
        cmdButton[std::size_t(i)] = buttons->add(captions[std::size_t(i)], i == 3 ? DialogButtons::RejectRole
                                                                                  : DialogButtons::ActionRole);
        cmdButton[std::size_t(i)]->setObjectName(u"cmdButton%1"_s.arg(i));
        cmdButton[std::size_t(i)]->setAutoDefault(false);
        // The index is captured by value; a reference to the loop variable would dangle by the
        // time of the click.
        connect(cmdButton[std::size_t(i)], &QPushButton::clicked, this, [this, i] { cmdButton_Click(i); });
    }
    cmdButton[0]->setToolTip(u"在主窗口列出到今天为止合同到期的人员（合同时间列表）"_s);
    setCloseButton(cmdButton[3]);
    auto *foot = new QHBoxLayout;
    foot->addWidget(chkAtLogin);
    foot->addWidget(buttons, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(px(Margin), px(Margin), px(Margin), px(Margin));
    outer->setSpacing(px(Margin));
    outer->addWidget(options);
    outer->addWidget(tabList, 1);
    outer->addLayout(foot);

    // Connected last: the starting values set above would otherwise call Refresh before the grids
    // and lblCounts exist.
    connect(spnDays, &QSpinBox::valueChanged, this, [this] { Refresh(); });
    connect(dtpDate, &QDateEdit::dateChanged, this, [this] { Refresh(); });
    connect(spnYear, &QSpinBox::valueChanged, this, [this] { Refresh(); });
    // Unlike toggled, clicked is not emitted by setChecked, so filling the box in Form_Load saves
    // nothing.
    connect(chkAtLogin, &QCheckBox::clicked, this, [this] { chkAtLogin_Click(); });
}

void frmRemind::Form_Load()
{
    skipOnError([this] {
        const QSignalBlocker quiet(chkAtLogin);
        chkAtLogin->setChecked(shownAtLogin(gUserName));
    });
    // A click in the tree changes the department: the lists follow.
    skipOnError([this] {
        // With this form as the context object, Qt drops the connection when the form is
        // destroyed, and the main window's tree does not call into a dead form.
        if (MainServices *main = mainWindow())
            connect(&main->tvwManage(), &TreeView::NodeClick, this, [this] { Refresh(); });
    });
    centre();
    Refresh();
}

bool frmRemind::shownAtLogin(const QString &account)
{
    // An account without a stored choice gets 0, so the reminders are shown at login only after
    // someone has ticked the box.
    return GetSetting(appTitle(), SettingsSection, atLoginKey(account), u"0"_s) == u"1";
}

void frmRemind::chkAtLogin_Click()
{
    skipOnError([this] {
        SaveSetting(appTitle(), SettingsSection, atLoginKey(gUserName), chkAtLogin->isChecked() ? u"1"_s : u"0"_s);
    });
}

void frmRemind::Refresh()
{
    try {
        // Without a main window or a scope from its tree, the empty scope stands and the name is
        // 全公司. The name is kept in m_scope because export and print put it behind the title.
        PeopleScope scope;
        m_scope = u"全公司"_s;
        if (MainServices *main = mainWindow())
            if (const auto tree = main->treeScope()) {
                scope = {tree->clause, tree->params};
                m_scope = tree->name;
            }
        lblScope->setText(u"范围: "_s + m_scope);
        YearLists lists(*gConnection);
        lists.setScope(scope);
        // Birthdays count from m_today, not from dtpDate, which belongs to the 高龄 page alone. The
        // lists are read and filled one after another, so when one raises, the pages before it
        // already show the new rows.
        fill(Birthdays, lists.birthdays(m_today, spnDays->value()));
        const ElderlyList elderly = lists.elderly(dtpDate->date());
        fill(Elderly, elderly.people);
        QStringList counts;
        const QStringList bands = ElderlyList::bandLabels();
        // bandLabels and bands run in parallel: the label at a position names the count at the
        // same position.
        for (int band = 0; band < 3; ++band)
            counts << u"%1: %2人"_s.arg(bands.at(band)).arg(elderly.bands[std::size_t(band)]);
        counts << u"合计: %1人"_s.arg(elderly.people.size());
        lblCounts->setText(counts.join(u"　"_s));
        fill(Uncertified, lists.uncertified(spnYear->value()));
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void frmRemind::fill(Page page, const QList<YearPerson> &people)
{
    QTableWidget *grid = grdList[std::size_t(page)];
    // Going to zero rows first deletes the old items, so no cell of the former list remains.
    // Afterwards each cell has an item, which grdList_DblClick and exportTo rely on when they use
    // item() without a null check.
    grid->setRowCount(0);
    grid->setRowCount(int(people.size()));
    for (int r = 0; r < people.size(); ++r) {
        const QStringList cells = cellsOf(page, people.at(r));
        for (int c = 0; c < cells.size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    grid->resizeColumnsToContents();
    // The number of people goes into the tab caption, as in 生日(5), so an empty list shows without
    // opening its page.
    tabList->setTabText(page, u"%1(%2)"_s.arg(PageNames[std::size_t(page)]).arg(people.size()));
}

void frmRemind::grdList_DblClick(int row)
{
    const QTableWidget *grid = grdList[std::size_t(tabList->currentIndex())];
    // The method is public and may be given a row that the current grid lacks; item() would then
    // return null.
    if (row < 0 || row >= grid->rowCount())
        return;
    if (MainServices *main = mainWindow())
        main->openEmployee(grid->item(row, 0)->text());
}

QString frmRemind::listTitle() const
{
    // Built from the current conditions: year 2027 on the last page gives 2027年度未认证人员. Export and
    // print both use it, followed by the scope.
    switch (Page(tabList->currentIndex())) {
    case Birthdays: return u"生日提醒（%1起%2天）"_s.arg(Value::formatDate(m_today)).arg(spnDays->value());
    case Elderly: return u"高龄人员（%1）"_s.arg(Value::formatDate(dtpDate->date()));
    case Uncertified: return u"%1年度未认证人员"_s.arg(spnYear->value());
    }
    return {};
}

void frmRemind::exportTo(const QString &fileName) const
{
    const QTableWidget *grid = grdList[std::size_t(tabList->currentIndex())];
    Workbook book;
    Worksheet &sheet = book.worksheet(1);
    // The sheet counts from 1 and the grid from 0. Row 1 takes the title and row 2 the headers, so
    // grid row 0 lands in sheet row 3 and column 0 in column 1.
    sheet.setText(1, 1, listTitle() + u" "_s + m_scope);
    for (int c = 0; c < grid->columnCount(); ++c)
        sheet.setText(2, c + 1, grid->horizontalHeaderItem(c)->text());
    // The whole header text must match, so 年龄段 is not taken for 年龄. This gives 5 for birthdays, 4
    // for 高龄 and -1 for 未认证, where no column equals it and all cells go out as text.
    const int ageColumn = int(headersOf(Page(tabList->currentIndex())).indexOf(u"年龄"_s));
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QString text = grid->item(r, c)->text();
            if (c == ageColumn)
                sheet.setNumber(r + 3, c + 1, text.toDouble());
            else
                sheet.setText(r + 3, c + 1, text);
        }
    book.saveAs(fileName);
}

void frmRemind::cmdButton_Click(int index)
{
    // Closing and the contract list do not depend on the rows shown, so both are handled before
    // the check for an empty grid. Export and print do nothing on an empty page.
    if (index == 3) {
        unload(UnloadMode::Code);
        return;
    }
    try {
        if (index == 0) {
            if (MainServices *main = mainWindow())
                main->showContractList();
            return;
        }
        const QTableWidget *grid = grdList[std::size_t(tabList->currentIndex())];
        if (grid->rowCount() == 0)
            return;
        if (index == 1) {
            CommonDialog dialog;
            dialog.DialogTitle = u"导出到Excel文档"_s;
            dialog.Filter = u"Excel文件(*.xlsx)|*.xlsx|"_s;
            dialog.FileName = PageNames[std::size_t(tabList->currentIndex())] + u".xlsx"_s;
            if (!dialog.showSave() || dialog.FileName.trimmed().isEmpty())
                return;
            QString name = dialog.FileName;
            // A name typed without the extension gets it: list becomes list.xlsx, while list.XLSX
            // stays as it is.
            if (!name.endsWith(u".xlsx"_s, Qt::CaseInsensitive))
                name += u".xlsx"_s;
            exportTo(name);
            MsgBox(u"导出成功!"_s, MsgButtons::Ok, MsgIcon::Information);
            return;
        }
        // The roster of the list, its columns as the list shows them.
        const QHeaderView *header = grid->horizontalHeader();
        // Logical column numbers in the order seen on screen, without hidden ones. The export
        // differs: it writes all columns in logical order.
        QList<int> columns;
        for (int visual = 0; visual < header->count(); ++visual)
            if (!header->isSectionHidden(header->logicalIndex(visual)))
                columns.append(header->logicalIndex(visual));
        RosterReport report(*grid->model(), columns, companyName(*gConnection), listTitle() + u" "_s + m_scope);
        showPrintPreview(report, this);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
