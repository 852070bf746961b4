// Pinyin order and pinyin search at scale: the grid sorted by 姓名 (text collated by pinyin)
// against the same query sorted by code point in the bare engine, one keystroke of a 拼音
// query against one keystroke of a Like query in the same window, and the first 拼音 query
// on a connection just opened.
//
//   bench_pinyin [--employees=N] [--departments=N] [google benchmark flags]

#include "BenchMainWindow.h"
#include "BenchSupport.h"

#include "support/FakeDesktop.h"

#include "data/Connection.h"
#include "data/file/PinyinSql.h"
#include "text/Pinyin.h"
#include "data/Recordset.h"
#include "main/frmInfo.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Times the same query through two paths: statements stepped directly on a raw sqlite3 handle, and
// the live main window driven through its sort field and query bar. main opens one window over a
// generated company, stores its path and pointer in the two globals below, and only then runs the
// benchmarks, which read both. The window benchmarks share that window, so each puts back the sort
// field or search text it changed. A reporter collects the times, and main prints them as ratios
// and against targets.
QString g_dbPath;
frmInfo *g_window = nullptr;

// With no collation named, names compare by their UTF-8 bytes, which is code point order: 张
// (U+5F20) comes before 王 (U+738B), while pinyin puts wang before zhang.
const char *const ByCodePointSql = "select * from v员工详细资料 order by \"姓名\"";
const char *const ByPinyinSql = "select * from v员工详细资料 order by \"姓名\" collate PINYIN";

sqlite3 *openBare(bool withPinyin)
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a wrong path fails here instead of yielding a new, empty
    // database.
    if (sqlite3_open_v2(g_dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the database");
    // Collations belong to a connection, so this must come before ByPinyinSql is prepared; on a
    // plain connection that prepare fails.
    if (withPinyin)
        Pinyin::registerOn(db);
    return db;
}

void bareSort(benchmark::State &state, const char *sql, bool withPinyin)
{
    sqlite3 *db = openBare(withPinyin);
    // Prepared once, outside the loop, so the timings leave out parsing and planning.
    BareStatement s(db, sql);
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = bareCopyRows(s.stmt).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    // s is still in scope here; the _v2 close accepts that and frees the connection once its last
    // statement is finalized.
    sqlite3_close_v2(db);
}

void BM_Bare_SortByCodePoint(benchmark::State &state)
{
    bareSort(state, ByCodePointSql, false);
}

void BM_Bare_SortByPinyin(benchmark::State &state)
{
    bareSort(state, ByPinyinSql, true);
}

void BM_Window_SortByName(benchmark::State &state)
{
    g_window->mOrderBy = u"姓名"_s;
    for (auto _ : state) {
        g_window->ManageLoad(1);
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = g_window->mRowCount;
    // The keystroke benchmarks registered after this one use the same window and would otherwise
    // inherit the sort by name.
    g_window->mOrderBy = u"员工编号"_s;
}

/// One keystroke: the text alternates, as typing changes it.
void keystrokes(benchmark::State &state, int op, const QString &first, const QString &second)
{
    g_window->cboFind[1]->setCurrentIndex(g_window->cboFind[1]->findText(u"姓名"_s));
    g_window->cboFind[2]->setCurrentIndex(op);
    int turn = 0;
    for (auto _ : state) {
        // QLineEdit emits no textChanged when the text stays the same, so a constant text would
        // measure nothing after the first turn. Turn 0 types first, turn 1 second.
        g_window->txtFind->setText(turn++ % 2 ? second : first);
        QCoreApplication::processEvents();
    }
    // Holds the rows of the last text typed: after 5 iterations that is first. It is read before
    // clear(), which changes the text again.
    state.counters["rows"] = g_window->mRowCount;
    g_window->txtFind->clear();
}

void BM_Window_LikeKeystroke(benchmark::State &state)
{
    keystrokes(state, 0, u"王"_s, u"张"_s);
}

void BM_Window_PinyinKeystroke(benchmark::State &state)
{
    keystrokes(state, 7, u"wang"_s, u"zhang"_s);
}

/// A connection opened afresh and its first 拼音 query over every name.
void BM_FirstPinyinQuery(benchmark::State &state)
{
    std::size_t rows = 0;
    for (auto _ : state) {
        // Built inside the loop, so opening and closing the connection are part of the measured
        // time.
        Connection conn;
        conn.open(gConnString);
        Recordset rs;
        rs.open(u"select 员工编号,隶属部门,姓名 from v员工详细资料 where pinyin_match(姓名, ?) order by "_s
                    + Pinyin::orderTerm(u"员工编号"_s),
                conn, CursorType::Static, LockType::ReadOnly, {u"zsf"_s});
        rows = std::size_t(rs.recordCount());
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}

BENCHMARK(BM_Bare_SortByCodePoint)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Bare_SortByPinyin)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Window_SortByName)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Window_LikeKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Window_PinyinKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FirstPinyinQuery)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    useOwnDesktopFolders(home.path());
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    auto options = takeIntOptions(argc, argv, {{"employees", 20000}, {"departments", 300}});
    FakeDesktop fake;
    frmInfo *window = showMainWindowOver(home.path(), options["employees"], options["departments"], fake);
    if (!window)
        return 1;
    g_dbPath = gConnection->path();
    g_window = window;
    std::printf("database: %d employees\n", options["employees"]);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Results are looked up by the benchmark functions' names, so a renamed function needs its
    // strings changed here too.
    reporter.printRatio("grid sorted by 姓名 (pinyin) vs code point", "BM_Window_SortByName",
                        "BM_Bare_SortByCodePoint", 2.0);
    reporter.printRatio("bare sort, pinyin vs code point", "BM_Bare_SortByPinyin", "BM_Bare_SortByCodePoint", 2.0);
    reporter.printRatio("one keystroke, 拼音 vs Like", "BM_Window_PinyinKeystroke", "BM_Window_LikeKeystroke", 1.5);
    std::printf("one 拼音 keystroke: %.2f ms (target < 16 ms)\n", reporter.time("BM_Window_PinyinKeystroke"));
    std::printf("first 拼音 query after opening: %.2f ms (target < 100 ms)\n", reporter.time("BM_FirstPinyinQuery"));
    // Widgets must be gone before the QApplication, which is destroyed when main returns.
    delete window;
    return 0;
}
