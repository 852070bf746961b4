// The statistics window: its controls, layout and handlers.
#include "frmStatistics.h"

#include "core/Value.h"
#include "platform/CommonDialog.h"
#include "platform/Desktop.h"
#include "platform/DialogButtons.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"
#include "platform/TreeView.h"
#include "printing/PrintPreview.h"
#include "shell/ChildWindow.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QChart>
#include <QGuiApplication>
#include <QChartView>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Twips::px;

namespace {

// Sizes in twips.
constexpr int FormWidth = 13800;
constexpr int FormHeight = 9300;
constexpr int Margin = 120;
/// At most this many years in the year report: a bar each.
constexpr int MaxYears = 100;
/// The years shown at first: the last ones the company has, up to this year.
constexpr int FirstYears = 20;

} // namespace

// The handlers that run a report are connected near the end, after the starting values are set, so
// building the window reads no figures. The first report comes from Form_Load.
frmStatistics::frmStatistics(QWidget *parent) : Form(parent)
{
    setObjectName(u"frmStatistics"_s);
    setWindowTitle(u"统计分析"_s);
    setFont(Fonts::song(9));

    lstReport = new QListWidget(this);
    lstReport->setObjectName(u"lstReport"_s);
    lstReport->setAccessibleName(u"统计项目"_s);
    // Row k of the list stands for the ReportKind with value k, and chosenKind() casts the row
    // straight back. The rows must therefore keep the order of the enum, without gaps or headings
    // between them.
    for (int k = 0; k < ReportKindCount; ++k)
        lstReport->addItem(StatisticsReport::kindName(ReportKind(k)));
    lstReport->setFixedWidth(px(1500));
    lstReport->setSpacing(px(30));

    chkScope = new QCheckBox(u"仅当前部门及下属部门"_s, this);
    chkScope->setObjectName(u"chkScope"_s);
    lblDate = new QLabel(u"年龄计算日期:"_s, this);
    dtpDate = new QDateEdit(QDate::currentDate(), this);
    dtpDate->setObjectName(u"dtpDate"_s);
    dtpDate->setDisplayFormat(u"yyyy-M-d"_s);
    dtpDate->setCalendarPopup(true);
    dtpDate->setDateRange(Value::minDate(), Value::maxDate());
    lblDate->setBuddy(dtpDate);
    lblYears = new QLabel(u"离职年份:"_s, this);
    auto *lblTo = new QLabel(u"至"_s, this);
    for (int i = 0; i < 2; ++i) {
        spnYear[i] = new QSpinBox(this);
        spnYear[i]->setObjectName(u"spnYear%1"_s.arg(i));
        spnYear[i]->setRange(Value::MinYear, Value::MaxYear);
        // Ten years, both ends included: in 2024 the boxes start at 2015 and 2024. They stand
        // until Form_Load finds years of leaving to put in their place.
        spnYear[i]->setValue(QDate::currentDate().year() - (i == 0 ? 9 : 0));
        spnYear[i]->setAccessibleName(i == 0 ? u"起始年份"_s : u"终止年份"_s);
    }
    lblYears->setBuddy(spnYear[0]);
    lblTo->setBuddy(spnYear[1]);

    chvChart = new QChartView(this);
    chvChart->setObjectName(u"chvChart"_s);
    chvChart->setRenderHint(QPainter::Antialiasing);
    chvChart->setMinimumSize(px(5400), px(4200));
    tblFigures = new QTableWidget(this);
    tblFigures->setObjectName(u"tblFigures"_s);
    tblFigures->setAccessibleName(u"统计表"_s);
    tblFigures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblFigures->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblFigures->setSelectionMode(QAbstractItemView::SingleSelection);
    tblFigures->verticalHeader()->hide();
    tblFigures->verticalHeader()->setDefaultSectionSize(px(285));
    tblFigures->setMinimumWidth(px(3600));

    const std::array<QString, 4> captions = {u"导出(&E)"_s, u"保存图片(&S)"_s, u"打印(&P)"_s, u"关闭(&C)"_s};
    auto *buttons = new DialogButtons(this);
    for (int i = 0; i < 4; ++i) {
        cmdButton[i] = buttons->add(captions[i], i == 3 ? DialogButtons::RejectRole : DialogButtons::ActionRole);
        cmdButton[i]->setObjectName(u"cmdButton%1"_s.arg(i));
        // A button with auto-default on can take over Enter in a dialog while it has the focus.
        // With it off, Enter stays with the default button set below.
        cmdButton[i]->setAutoDefault(false);
        // The position in captions is the index cmdButton_Click switches on, so a new caption or a
        // changed order needs the same change there. It is captured by value because i is gone
        // when the click comes.
        connect(cmdButton[i], &QPushButton::clicked, this, [this, i] { cmdButton_Click(i); });
    }
    // 关闭 is what Enter and Esc press.
    setDefaultButton(cmdButton[3]);
    setCancelButton(cmdButton[3]);

    // Above: the scope and the report's date or years; left: the reports; then the chart beside
    // the table; the buttons below at the right.
    auto *options = new QGroupBox(u"统计条件"_s, this);
    auto *optionRow = new QHBoxLayout(options);
    optionRow->setContentsMargins(px(Margin), px(60), px(Margin), px(90));
    optionRow->setSpacing(px(Margin));
    optionRow->addWidget(chkScope);
    optionRow->addSpacing(px(300));
    optionRow->addWidget(lblDate);
    optionRow->addWidget(dtpDate);
    optionRow->addSpacing(px(300));
    optionRow->addWidget(lblYears);
    optionRow->addWidget(spnYear[0]);
    optionRow->addWidget(lblTo);
    optionRow->addWidget(spnYear[1]);
    optionRow->addStretch(1);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(chvChart);
    split->addWidget(tblFigures);
    // Extra width goes two parts to the chart and one to the table. As the panes cannot collapse,
    // dragging the handle stops at their minimum widths.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(px(Margin));
    middle->addWidget(lstReport);
    middle->addWidget(split, 1);


    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(px(Margin), px(Margin), px(Margin), px(Margin));
    outer->setSpacing(px(Margin));
    outer->addWidget(options);
    outer->addLayout(middle, 1);
    outer->addWidget(buttons);

    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setOuterSizeTwips(FormWidth, FormHeight);

    connect(lstReport, &QListWidget::currentRowChanged, this, [this] { lstReport_Click(); });
    connect(chkScope, &QCheckBox::toggled, this, [this] { lstReport_Click(); });
    // The date counts in the age report alone; the other reports are made for today, so a new date
    // gives them nothing to run again.
    connect(dtpDate, &QDateEdit::dateChanged, this, [this] {
        if (chosenKind() == ReportKind::AgeBand)
            lstReport_Click();
    });
    for (QSpinBox *spin : spnYear)
        connect(spin, &QSpinBox::valueChanged, this, [this] {
            if (chosenKind() == ReportKind::LeavingYear)
                lstReport_Click();
        });
    // A click on a row lists its people, as a click on its bar or slice does.
    connect(tblFigures, &QTableWidget::cellClicked, this, [this](int row, int) {
        // The table has one row more than the result, the 合计 line at index rows.size(). This bound
        // keeps a click on it from being taken for a group of employees.
        if (m_result && row < m_result->rows.size())
            listRow(row);
    });
}

frmStatistics::~frmStatistics() = default;

// The year boxes are filled before the first report runs at the end, and the tree is connected in
// between. A failed report there ends in the error report of lstReport_Click, with the window
// still open.
void frmStatistics::Form_Load()
{
    // The years of leaving that the company has: the last FirstYears of them up to this year.
    skipOnError([this] {
        StatisticsReport report(*gConnection);
        // Without a date of leaving in the company there is no pair here, and the ten years set by
        // the constructor stay.
        if (const auto years = report.leavingYears()) {
            // The two boxes change one after the other; blocked, they send no valueChanged for a
            // half-set range. The blockers end with this block.
            const QSignalBlocker first(spnYear[0]), last(spnYear[1]);
            // A date of leaving may lie in a later year than this one; the range still ends with
            // the current year.
            const int to = std::min(years->second, QDate::currentDate().year());
            spnYear[1]->setValue(to);
            // With leavings from 1990 to 2030 and 2024 as the current year, to is 2024 and the
            // start is max(1990, 2005) = 2005, which makes twenty years. The outer min matters
            // when the first leaving is still to come: for 2026 the start becomes 2024 and not a
            // year after the end.
            spnYear[0]->setValue(std::min(to, std::max(years->first, to - FirstYears + 1)));
        }
    });
    // A click in the tree changes the current department: a report on it follows.
    skipOnError([this] {
        if (MainServices *main = mainWindow())
            connect(&main->tvwManage(), &TreeView::NodeClick, this, [this] {
                // Without the check mark the report covers the whole company, so another
                // department in the tree changes nothing in it.
                if (chkScope->isChecked())
                    lstReport_Click();
            });
    });
    // Not kept above the main window: the grid a click fills comes to the front.
    centre();
    // Setting the row would send currentRowChanged and run the report, and the call below would
    // then run it a second time. The direct call makes the first run independent of whether the
    // row changes.
    const QSignalBlocker quiet(lstReport);
    lstReport->setCurrentRow(0);
    lstReport_Click();
}

void frmStatistics::Form_Unload(bool &)
{
    // With the result gone, listRow and the table's click handler return at once, so a late click
    // does nothing.
    m_result.reset();
}

ReportKind frmStatistics::chosenKind() const
{
    // currentRow() is -1 while no row is current; that counts as the first report.
    return ReportKind(std::clamp(lstReport->currentRow(), 0, ReportKindCount - 1));
}

// The tree node is turned into an id by its position alone: position 5 is index 3 of
// departments(). A change to the order of either side would pick a wrong department without an
// error.
std::optional<int> frmStatistics::selectedDepartment() const
{
    MainServices *main = mainWindow();
    if (!main || !gSelNode)
        return std::nullopt;
    // The tree holds the company at position 1 and then the departments in the order of
    // StatisticsReport::departments().
    const TreeView &tree = main->tvwManage();
    // The search starts at 2 to pass over the company, so a selected root ends in nullopt like no
    // selection at all.
    for (int position = 2; position <= tree.nodeCount(); ++position)
        if (tree.nodeAt(position) == gSelNode) {
            // The list is read again from the database at this point, and only once the node is
            // found. An error here reaches the catch in lstReport_Click, which calls this inside
            // its try block.
            const QList<DepartmentNode> nodes = StatisticsReport(*gConnection).departments();
            // The tree was filled earlier than this list was read, so its positions can run past
            // the end of the list.
            if (position - 2 < nodes.size())
                return nodes.at(position - 2).id;
            break;
        }
    return std::nullopt;
}

void frmStatistics::showControlsFor(ReportKind kind)
{
    const bool ages = kind == ReportKind::AgeBand;
    const bool years = kind == ReportKind::LeavingYear;
    lblDate->setEnabled(ages);
    dtpDate->setEnabled(ages);
    lblYears->setEnabled(years);
    for (QSpinBox *spin : spnYear)
        spin->setEnabled(years);
}

// The order of steps matters: the result comes first, then m_chartRows from it, then the chart,
// which reads both. The clicks are connected last because they belong to the series of the new
// chart.
void frmStatistics::lstReport_Click()
{
    const ReportKind kind = chosenKind();
    showControlsFor(kind);
    try {
        StatisticsReport report(*gConnection);
        if (chkScope->isChecked())
            report.setScope(selectedDepartment());
        // The date is kept for the title as well, so the chart names the day its figures were made
        // for even after the date box has changed.
        m_reportDate = kind == ReportKind::AgeBand ? dtpDate->date() : QDate::currentDate();
        report.setDate(m_reportDate);
        int from = spnYear[0]->value(), to = spnYear[1]->value();
        // The end year stays and the start moves until MaxYears years are left. From 1900 to 2024
        // becomes 1925 to 2024; entered the other way round, 2024 to 1900 becomes 1999 to 1900.
        // The boxes themselves keep what was typed.
        if (std::abs(to - from) >= MaxYears)
            from = to - (to > from ? MaxYears - 1 : -(MaxYears - 1));
        report.setYears(from, to);
        m_result = report.run(kind);
    } catch (const std::exception &error) {
        // The figures of the previous report must not stay under the newly chosen one, where they
        // could be clicked, exported or printed. Table and chart are emptied before the error is
        // shown.
        m_result.reset();
        m_chartRows.clear();
        fillTable();
        QChart *old = chvChart->chart();
        chvChart->setChart(new QChart);
        delete old;
        ReportError(error);
        return;
    }
    fillTable();
    m_chartRows = chartRows();
    QChart *chart = buildChart();
    // setChart() takes ownership of the new chart and hands the old one back to the caller. It has
    // to be fetched before the change and deleted after it, or each run would leave a chart
    // behind.
    QChart *old = chvChart->chart();
    chvChart->setChart(chart);
    delete old;
    connectClicks(chart);
}

// The text is built from the stored result and date, not from the controls, so it matches the
// figures on show.
QString frmStatistics::chartTitle() const
{
    if (!m_result)
        return {};
    QString title = StatisticsReport::kindName(m_result->kind) + u"（"_s + m_result->scopeText + u"，"_s;
    // The years come from the first and last row, for example "2015-2024年，". Without rows there is
    // nothing to take them from, and constFirst() must not be called on an empty list.
    if (m_result->kind == ReportKind::LeavingYear && !m_result->rows.isEmpty())
        title += m_result->rows.constFirst().label + u'-' + m_result->rows.constLast().label + u"年，"_s;
    return title + Value::formatDate(m_reportDate) + u"）"_s;
}

// A part outside partSelections, -1 included, is ignored and the whole row is listed.
// connectClicks relies on this when it passes on the position of a bar set.
void frmStatistics::listRow(int row, std::optional<int> part)
{
    if (!m_result || row < 0 || row >= m_result->rows.size())
        return;
    MainServices *main = mainWindow();
    if (!main)
        return;
    const ReportRow &figures = m_result->rows.at(row);
    Selection who = figures.selection;
    QString title = m_result->scopeText + u' ' + StatisticsReport::kindName(m_result->kind) + u'-' + figures.label;
    if (part && *part >= 0 && *part < m_result->partSelections.size()) {
        // The part's selection narrows the row's by a second condition. Clause and values are
        // joined together, as the "?" placeholders must match the values in number and order.
        who = who && m_result->partSelections.at(*part);
        title += u'-' + m_result->partLabels.at(*part);
    }
    main->listSelection(title, who.clause, who.params);
    // The grid just filled comes to the front (the window stays open behind it).
    QWidget *grid = main->window();
    if (QGuiApplication::platformName() != u"offscreen")
        grid->raise();
    grid->activateWindow();
}

QString frmStatistics::askFileName(const QString &title, const QString &filter, const QString &extension) const
{
    CommonDialog dialog;
    dialog.DialogTitle = title;
    dialog.Filter = filter;
    dialog.FileName = StatisticsReport::kindName(m_result ? m_result->kind : chosenKind()) + extension;
    if (!dialog.showSave() || dialog.FileName.trimmed().isEmpty())
        return {};
    QString name = dialog.FileName;
    // "a" becomes "a.xlsx" and "A.XLSX" stays as it is, while "a.xls" becomes "a.xls.xlsx",
    // because the ending is added and never replaced.
    if (!name.endsWith(extension, Qt::CaseInsensitive))
        name += extension;
    return name;
}

void frmStatistics::cmdButton_Click(int index)
{
    // Closing comes before the test for a result, so the window can be closed after a failed
    // report too.
    if (index == 3) {
        unload(UnloadMode::Code);
        return;
    }
    if (!m_result)
        return;
    // exportTo and saveChart raise on failure, which skips the success message and goes to the
    // error report. A cancelled file dialog gives an empty name and ends without a message.
    try {
        switch (index) {
        case 0:
            if (const QString name = askFileName(u"导出到Excel文档"_s, u"Excel文件(*.xlsx)|*.xlsx|"_s, u".xlsx"_s);
                !name.isEmpty()) {
                exportTo(name);
                MsgBox(u"导出成功!"_s, MsgButtons::Ok, MsgIcon::Information);
            }
            break;
        case 1:
            if (const QString name = askFileName(u"保存图片"_s, u"PNG图片(*.png)|*.png|"_s, u".png"_s); !name.isEmpty()) {
                saveChart(name);
                MsgBox(u"保存成功!"_s, MsgButtons::Ok, MsgIcon::Information);
            }
            break;
        case 2: {
            StatisticsPrint report = printout();
            showPrintPreview(report, this);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
