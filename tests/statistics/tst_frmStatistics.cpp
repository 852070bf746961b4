/*
 * Drives the statistics window as a user does, through its chart, table and buttons, and checks
 * what reaches the main window and the saved files. Each case starts with a new fixture, the fixed
 * company in the database and the main window shown; openStatistics() then opens the window from
 * the menu. The click cases work out where a row's slice or bar lies, click there and compare the
 * main grid and the status text. The file cases leave a file name with the fake desktop before
 * pressing a button, then read back what was written.
 */
#include "StatisticsCompany.h"
#include "support/Grids.h"
#include "support/LoggedInFixture.h"
#include "support/MainWindowShown.h"
#include "support/NoticeCloser.h"
#include "support/TestMain.h"
#include "support/WorkbookReader.h"
#include "printing/PdfText.h"

#include "main/StatusPanels.h"
#include "core/Value.h"
#include "main/frmInfo.h"
#include "platform/DataGrid.h"
#include "platform/TreeView.h"
#include "statistics/frmStatistics.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateEdit>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QTimer>
#include <QtMath>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

/// The main window's grid column of 员工编号.
QStringList listedNumbers(frmInfo *main)
{
    return columnTexts(main->dgdmain, 0);
}

/// Where the middle of a bar (or of one set's part of a stacked bar) is, in the chart view.
QPoint barPoint(QChartView *view, QAbstractBarSeries *series, int index, int set, bool horizontal)
{
    // The sets are stacked in their order, so the sum of the earlier ones is the lower edge of
    // this one. For 2015 the parts are 1, 0, 0, 1, 1: set 3 (下岗) starts at 1 and has its middle at
    // 1.5. For set 0 nothing is added, which suits bars that are not stacked.
    double below = 0;
    for (int s = 0; s < set; ++s)
        below += series->barSets().at(s)->at(index);
    const double middle = below + series->barSets().at(set)->at(index) / 2;
    // A bar is centred on the index of its category, so the index serves as the other coordinate.
    // Bars across have the figure on x and the category on y.
    const QPointF value = horizontal ? QPointF(middle, index) : QPointF(index, middle);
    // The point goes from the series' values to the chart item, from there to the scene, and last
    // to the viewport, whose coordinates click() expects.
    const QPointF scene = view->chart()->mapToScene(view->chart()->mapToPosition(value, series));
    return view->mapFromScene(scene);
}

/// The middle of a slice, in the chart view.
QPoint slicePoint(QChartView *view, QPieSeries *series, int index)
{
    const QPieSlice *slice = series->slices().at(index);
    const QRectF plot = view->chart()->plotArea();
    // pieSize() gives the diameter as a fraction of the plot area's shorter side, hence the
    // division by 2.
    const double radius = series->pieSize() * std::min(plot.width(), plot.height()) / 2;
    const double angle = qDegreesToRadians(slice->startAngle() + slice->angleSpan() / 2); // clockwise from 12
    // Angle 0 points up and y grows downwards, so x takes the sine and y the negative cosine. In a
    // full pie starting at 12, the last 2 of 10 people span 288 to 360 degrees; the middle, 324,
    // lies up and left of the centre. At 0.6 of the radius the point keeps clear of the centre,
    // where all slices meet, and of the rim.
    const QPointF at = plot.center() + QPointF(std::sin(angle), -std::cos(angle)) * radius * 0.6;
    return view->mapFromScene(view->chart()->mapToScene(at));
}

void click(QChartView *view, QPoint at)
{
    // A graphics view receives its mouse events through the viewport, not through the view widget
    // itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

class tst_frmStatistics : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clickListsExactlyItsEmployees_data();
    void clickListsExactlyItsEmployees();
    void exportedWorkbook();
    void chartSavedAsPicture();
    void printedAsPdf_data();
    void printedAsPdf();

private:
    frmStatistics *openStatistics();
    std::unique_ptr<LoggedInFixture> m_app;
    // Not owned here: cleanup() only drops the pointer, before the fixture goes, and init()
    // fetches a new one for each case.
    frmInfo *m_main = nullptr;
};

void tst_frmStatistics::init()
{
    m_app = std::make_unique<LoggedInFixture>();
    // The company has to be there before the main window is shown, as the cases click departments
    // in its tree without reloading it.
    StatisticsCompany::fill(m_app->own);
    m_main = showMainWindow();
}

void tst_frmStatistics::cleanup()
{
    m_main = nullptr;
    m_app.reset();
}

frmStatistics *tst_frmStatistics::openStatistics()
{
    // trigger() runs the connected slots before it returns, so the window must already be visible
    // when the forms are searched. Hidden ones are passed over; with none visible the caller gets
    // nullptr and has to check for it.
    m_main->mnuStatistics->trigger();
    for (Form *form : Form::forms())
        if (auto *window = qobject_cast<frmStatistics *>(form); window && window->isVisible())
            return window;
    return nullptr;
}

void tst_frmStatistics::clickListsExactlyItsEmployees_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<QString>("department"); // the tree node selected first, "" for none
    QTest::addColumn<int>("row");            // the row of the report's table that is clicked in the chart
    QTest::addColumn<int>("part");           // the year report: the kind of leaving; else -1
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("status");
    // (未填) gathers E04's empty text and E10's single space.
    QTest::newRow("pie: 离职类别 (未填)") << int(ReportKind::LeavingKind) << u""_s << 4 << -1
                                      << QStringList{u"E04"_s, u"E10"_s} << u"[统计:全公司 按离职类别-(未填)]共有2个人"_s;
    QTest::newRow("pie: 状态 离职") << int(ReportKind::Status) << u""_s << 0 << -1
                                << QStringList{u"E03"_s, u"E06"_s, u"E09"_s} << u"[统计:全公司 按状态-离职]共有3个人"_s;
    // Both ends of the band are covered: E03 turns 80 on this day and E04 is 89 until the next.
    QTest::newRow("bars: 80-89岁 on 29 February") << int(ReportKind::AgeBand) << u""_s << 3 << -1
                                              << QStringList{u"E03"_s, u"E04"_s} << u"[统计:全公司 按年龄段-80-89岁]共有2个人"_s;
    QTest::newRow("bars across: 华东销售 under 销售部") << int(ReportKind::Department) << u"销售部"_s << 0 << -1
                                               << QStringList{u"E04"_s, u"E05"_s, u"E07"_s, u"E08"_s}
                                               << u"[统计:销售部及下属部门 按部门-华东销售]共有4个人"_s;
    // Row 5 is 2010 + 5 = 2015, and part 3 counts from 0 through 退休, 辞职, 合同到期, 下岗.
    QTest::newRow("stacked: 2015 下岗") << int(ReportKind::LeavingYear) << u""_s << 5 << 3 << QStringList{u"E07"_s}
                                     << u"[统计:全公司 按离职年份-2015-下岗]共有1个人"_s;
    QTest::newRow("pie within 销售部: 退休") << int(ReportKind::LeavingKind) << u"销售部"_s << 0 << -1
                                       << QStringList{u"E05"_s, u"E08"_s} << u"[统计:销售部及下属部门 按离职类别-退休]共有2个人"_s;
}

void tst_frmStatistics::clickListsExactlyItsEmployees()
{
    QFETCH(int, report);
    QFETCH(QString, department);
    QFETCH(int, row);
    QFETCH(int, part);
    QFETCH(QStringList, numbers);
    QFETCH(QString, status);

    if (!department.isEmpty()) {
        TreeView *tree = &m_main->tvwManage();
        QTreeWidgetItem *node = nullptr;
        // Positions count from 1 and the first is passed over. The bracket after the name keeps
        // out a department whose longer name merely starts with the one looked for.
        for (int position = 2; position <= tree->nodeCount(); ++position)
            if (TreeView::text(tree->nodeAt(position)).startsWith(department + u'('))
                node = tree->nodeAt(position);
        QVERIFY(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    }
    {
        // The main window's first activation shows the notices: over before the statistics.
        const NoticeCloser notices;
        m_main->activateWindow();
        QTRY_COMPARE(notices.shows(), 1);
    }
    frmStatistics *w = openStatistics();
    QVERIFY(w);
    w->activateWindow();
    // Unless the statistics window is active first, the later check that the click brings the main
    // window forward would prove nothing.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(w));
    w->chkScope->setChecked(!department.isEmpty());
    w->dtpDate->setDate(QDate(2024, 2, 29));
    w->spnYear[0]->setValue(2010);
    w->spnYear[1]->setValue(2020);
    // The number of the ReportKind is used as the row in the list, so the list has to keep the
    // order of the enum.
    w->lstReport->setCurrentRow(report);
    QVERIFY(w->result());
    // The points are computed from the chart's layout, so the window must be on screen before they
    // are worked out.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QChartView *view = w->chvChart;
    const QList<QAbstractSeries *> series = view->chart()->series();
    QCOMPARE(series.size(), 1);

    // Bars across are numbered from the bottom up, while the table reads from the top down, so the
    // index is turned round: with the two rows under 销售部, row 0 is bar 2 - 1 - 0 = 1.
    if (auto *pie = qobject_cast<QPieSeries *>(series.first()))
        click(view, slicePoint(view, pie, row));
    else if (auto *across = qobject_cast<QHorizontalBarSeries *>(series.first()))
        click(view, barPoint(view, across, int(w->result()->rows.size()) - 1 - row, 0, true));
    else if (auto *stacked = qobject_cast<QStackedBarSeries *>(series.first()))
        click(view, barPoint(view, stacked, row, part, false));
    else if (auto *bars = qobject_cast<QBarSeries *>(series.first()))
        click(view, barPoint(view, bars, row, 0, false));
    else
        QFAIL("no series the window draws");

    // Compared without waiting: the grid and the status text must be filled by the time the click
    // returns. Only the change of active window, further down, is given time.
    QCOMPARE(listedNumbers(m_main), numbers);
    QCOMPARE(m_main->staInfo->text(1), status);
    // The grid shows every column of the employees it lists, in front of the statistics.
    QCOMPARE(m_main->dgdmain->model()->columnCount(), 48);
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(m_main));

    // A single click on the row of the table lists the same people.
    if (part < 0) {
        // Loads another list first, and checks that it differs, so that the comparison below
        // cannot pass on what the chart click left in the grid. The year report is left out
        // because its table row is a whole year: 2015 has E02, E07 and E10, while the chart click
        // took only E07.
        m_main->ManageLoad(1);
        QVERIFY(listedNumbers(m_main) != numbers);
        w->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(w));
        QTableWidget *table = w->tblFigures;
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, 0)).center());
        QCOMPARE(listedNumbers(m_main), numbers);
        QCOMPARE(m_main->staInfo->text(1), status);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(m_main));
    }

    // Slices and parts in colours of their own, told apart in greyscale as well.
    QList<QColor> colours;
    // Plain bars add no colours, so for them the comparison of pairs below has nothing to do.
    if (auto *pie = qobject_cast<QPieSeries *>(series.first()))
        for (QPieSlice *slice : pie->slices())
            colours << slice->color();
    if (auto *stacked = qobject_cast<QStackedBarSeries *>(series.first()))
        for (QBarSet *set : stacked->barSets())
            colours << set->color();
    // qGray() runs from 0 to 255, so with steps of at least 25 no more than 11 colours can pass
    // (0, 25, ... 250). A longer palette would need a smaller step.
    for (qsizetype i = 0; i < colours.size(); ++i)
        for (qsizetype j = i + 1; j < colours.size(); ++j)
            QVERIFY2(std::abs(qGray(colours[i].rgb()) - qGray(colours[j].rgb())) >= 25,
                     qPrintable(u"%1 and %2"_s.arg(colours[i].name(), colours[j].name())));
}

void tst_frmStatistics::exportedWorkbook()
{
    frmStatistics *w = openStatistics();
    QVERIFY(w);
    w->lstReport->setCurrentRow(int(ReportKind::LeavingKind));
    const QString file = m_app->dir.path() + u"/统计.xlsx"_s;
    // The answer has to be waiting before the click, which asks for the file name and does not
    // return until the export is done.
    m_app->desktop.fileAnswers = {file};
    w->cmdButton[0]->click();
    QCOMPARE(m_app->desktop.lastMessage().text, u"导出成功!"_s);

    const ReadWorkbook book = readWorkbook(file);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    // Rows and columns count from 1: the title is in row 1, the headings in row 2 and the figures
    // from row 3 on.
    QCOMPARE(book.text(1, 1), w->chartTitle());
    QCOMPARE(book.rowTexts(2), (QStringList{u"项目"_s, u"人数"_s, u"占比(%)"_s}));
    const QList<std::tuple<QString, double, double>> expected = {
        {u"退休"_s, 4, 40}, {u"辞职"_s, 2, 20}, {u"合同到期"_s, 1, 10}, {u"下岗"_s, 1, 10}, {u"(未填)"_s, 2, 20}, {u"合计"_s, 10, 100}};
    for (int i = 0; i < expected.size(); ++i) {
        const auto &[label, count, share] = expected.at(i);
        QCOMPARE(book.text(3 + i, 1), label);
        QCOMPARE(book.type(3 + i, 2), u"number"_s);
        QCOMPARE(book.cell(3 + i, 2)->value.toDouble(), count);
        QCOMPARE(book.type(3 + i, 3), u"number"_s);
        QCOMPARE(book.cell(3 + i, 3)->value.toDouble(), share);
    }
    // Title, headings and six rows make 8, so nothing may follow 合计.
    QCOMPARE(book.rows.size(), 2 + expected.size());
}

void tst_frmStatistics::chartSavedAsPicture()
{
    frmStatistics *w = openStatistics();
    QVERIFY(w);
    w->lstReport->setCurrentRow(int(ReportKind::AgeBand));
    const QString file = m_app->dir.path() + u"/年龄"_s; // the ending is added
    m_app->desktop.fileAnswers = {file};
    w->cmdButton[1]->click();
    QCOMPARE(m_app->desktop.lastMessage().text, u"保存成功!"_s);
    QImage picture;
    QVERIFY(picture.load(file + u".png"_s, "PNG"));
    // Only the owner may read and write the file. Qt reports the rights of the owner and of the
    // current user separately, and here they are the same person, so both pairs of flags are
    // expected.
    QCOMPARE(QFile::permissions(file + u".png"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                        | QFileDevice::ReadUser | QFileDevice::WriteUser);
    QCOMPARE(picture.size(), w->chvChart->grab().size());
}

void tst_frmStatistics::printedAsPdf_data()
{
    QTest::addColumn<QString>("leaving"); // what 下岗 is renamed to in the rows, if anything
    QTest::newRow("basic plane") << u""_s;
    // A label beyond the basic plane is kept in the PDF's text, not only drawn.
    QTest::newRow("beyond the basic plane") << u"𠮷😀"_s;
}

void tst_frmStatistics::printedAsPdf()
{
    QFETCH(QString, leaving);
    // Renamed before the window opens, so the report already reads the new value. Both characters
    // lie outside the basic plane and take two QChars each.
    if (!leaving.isEmpty())
        m_app->own.execute(u"update 员工详细资料 set 离职类别 = ? where 离职类别 = '下岗'"_s, {leaving});
    // Emptied first so that the one company name is the one expected at the start of the suggested
    // file name.
    m_app->own.execute(u"delete from 公司信息"_s);
    m_app->own.execute(u"insert into 公司信息 (公司名称) values (?)"_s, {u"华宇机械厂"_s});
    frmStatistics *w = openStatistics();
    QVERIFY(w);
    w->lstReport->setCurrentRow(int(ReportKind::LeavingKind));
    const QString file = m_app->dir.path() + u"/统计.pdf"_s;
    m_app->desktop.fileAnswers = {file};
    // 打印 opens the preview; its 另存为PDF... writes the file, then the preview is closed.
    bool previewed = false;
    // Set up before the click, because the preview is modal and holds up click() until it is
    // closed; the timer fires inside the preview's own event loop. The locals caught by reference
    // are still alive then, as this function is waiting in that click.
    QTimer::singleShot(0, w, [&] {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!preview)
            return;
        previewed = true;
        if (auto *save = preview->findChild<QAction *>(u"savePdf"_s))
            save->trigger();
        // Closes the preview whether or not the save action was found, or click() would never
        // return. A missing action shows up afterwards as no file request.
        preview->reject();
    });
    w->cmdButton[2]->click();
    QVERIFY(previewed);
    QCOMPARE(m_app->desktop.fileRequests.size(), 1);
    QCOMPARE(m_app->desktop.fileRequests.constFirst().fileName,
             u"华宇机械厂按离职类别统计"_s + Value::formatDate(QDate::currentDate()) + u".pdf"_s);

    QCOMPARE(PdfText::pages(file), 1);
    QCOMPARE(QFile::permissions(file),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    // The table under the chart: its header, then each label with its count and share, in order.
    const QStringList lines = PdfText::text(file).split(u'\n');
    // Looking only below the headings keeps any text the chart puts above the table out of the
    // comparison.
    const qsizetype header = lines.indexOf(QRegularExpression(u"^\\s*项目\\s+人数\\s+占比\\(%\\)\\s*$"_s));
    QVERIFY2(header >= 0, qPrintable(lines.join(u'\n')));
    // A label without spaces, a whole number and a decimal one; lines of another shape are
    // skipped. The three parts are joined again with single spaces, so the width of the columns
    // does not matter.
    const QRegularExpression figures(u"^\\s*(\\S+)\\s+(\\d+)\\s+([0-9.]+)\\s*$"_s);
    QStringList table;
    for (qsizetype i = header + 1; i < lines.size(); ++i)
        if (const auto match = figures.match(lines.at(i)); match.hasMatch())
            table << match.captured(1) + u' ' + match.captured(2) + u' ' + match.captured(3);
    const QString renamed = leaving.isEmpty() ? u"下岗"_s : leaving;
    // The renamed value keeps the fourth place of 下岗: values from outside the list come after the
    // listed ones and before (未填). Shares are printed with one decimal, so 4 of 10 reads 40.0.
    QCOMPARE(table, (QStringList{u"退休 4 40.0"_s, u"辞职 2 20.0"_s, u"合同到期 1 10.0"_s, renamed + u" 1 10.0"_s,
                                 u"(未填) 2 20.0"_s, u"合计 10 100.0"_s}));
}

HV_TEST_MAIN(tst_frmStatistics)
#include "tst_frmStatistics.moc"
