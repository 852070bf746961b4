// The main window's own code against the same statements stepped through the bare engine, in the
// same process on the same file: the tree build with head counts (alone, and with the list it
// reloads), the whole company in the grid, and one keystroke of a name search. Ends with the
// process's peak resident set.
//
//   bench_mainwindow [--employees=N] [--departments=N] [google benchmark flags]

#include "BenchMainWindow.h"
#include "BenchSupport.h"
#include "Generator.h"

#include "support/FakeDesktop.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "core/RuntimeError.h"
#include "main/frmInfo.h"
#include "platform/DataGrid.h"
#include "platform/Desktop.h"
#include "platform/TreeView.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString g_dbPath;
frmInfo *g_window = nullptr;

// The statements the window runs, as it runs them.
const char *const CompanySql = "select * from 公司信息";
const char *const DepartmentsSql = "select * from 隶属部门 order by 层次,id";
const char *const HeadCountSql = "select 隶属部门, count(*) from v员工详细资料 group by 隶属部门";
const char *const CompanyListSql = "select * from v员工详细资料 order by \"员工编号\"";
const char *const NameSearchSql =
    "select 员工编号,隶属部门,姓名 from v员工详细资料 where \"姓名\" like ? order by \"员工编号\"";

/// Two surnames typed in turn: each iteration changes the text, as a keystroke does.
const char *const Surnames[2] = {"王", "张"};

BareRows run(sqlite3 *db, const char *sql)
{
    BareStatement s(db, sql);
    return bareCopyRows(s.stmt);
}

sqlite3 *openBare()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(g_dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the database");
    return db;
}

// ---- the tree build ---------------------------------------------------------------------------

/// The bare program's tree: the company row, the departments, and the head counts of every
/// department with the company total from one grouped query.
std::size_t bareTree(sqlite3 *db)
{
    benchmark::DoNotOptimize(run(db, CompanySql).size());
    const BareRows departments = run(db, DepartmentsSql);
    const BareRows counts = run(db, HeadCountSql);
    std::map<std::string, long long> byName;
    long long total = 0;
    for (const auto &group : counts) {
        const long long heads = std::stoll(group[1]);
        byName[group[0]] = heads;
        total += heads;
    }
    long long shown = 0;
    for (const auto &department : departments)
        shown += byName[department[1]]; // 隶属部门
    benchmark::DoNotOptimize(shown);
    benchmark::DoNotOptimize(total);
    return departments.size() + 1;
}

void BM_Bare_TreeBuild(benchmark::State &state)
{
    sqlite3 *db = openBare();
    std::size_t nodes = 0;
    for (auto _ : state)
        nodes = bareTree(db);
    state.counters["nodes"] = double(nodes);
    sqlite3_close_v2(db);
}

void BM_Window_TreeBuild(benchmark::State &state)
{
    // As AddTreeView does it: the tree hidden while its nodes are added.
    TreeView &tree = g_window->tvwManage();
    for (auto _ : state) {
        tree.setUpdatesEnabled(false);
        tree.setVisible(false);
        try {
            g_window->buildTree();
        } catch (const std::exception &error) {
            // Beyond 32767 employees the 16-bit company total overflows after the last node.
            state.SetLabel(errorOf(error).description().toStdString());
        }
        tree.setUpdatesEnabled(true);
        tree.setVisible(true);
        // The repaint that follows is the display's, not the build's (the bare side draws
        // nothing); it runs between the timed builds so that each one starts from a shown tree.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["nodes"] = tree.nodeCount();
}

void BM_Bare_TreeAndList(benchmark::State &state)
{
    sqlite3 *db = openBare();
    std::size_t nodes = 0;
    for (auto _ : state) {
        nodes = bareTree(db);
        benchmark::DoNotOptimize(run(db, CompanyListSql).size());
    }
    state.counters["nodes"] = double(nodes);
    sqlite3_close_v2(db);
}

void BM_Window_AddTreeView(benchmark::State &state)
{
    for (auto _ : state) {
        g_window->AddTreeView();
        QCoreApplication::processEvents();
    }
    state.counters["nodes"] = g_window->tvwManage().nodeCount();
}

// ---- the whole company in the grid ------------------------------------------------------------

void BM_Bare_CompanyList(benchmark::State &state)
{
    sqlite3 *db = openBare();
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = run(db, CompanyListSql).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    sqlite3_close_v2(db);
}

void BM_Window_ManageLoad1(benchmark::State &state)
{
    for (auto _ : state) {
        g_window->ManageLoad(1);
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = g_window->mRowCount;
}

// ---- one keystroke of a name search -----------------------------------------------------------

void BM_Bare_NameKeystroke(benchmark::State &state)
{
    sqlite3 *db = openBare();
    BareStatement search(db, NameSearchSql);
    int turn = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const std::string pattern = std::string("%") + Surnames[turn++ % 2] + "%";
        sqlite3_bind_text(search.stmt, 1, pattern.data(), int(pattern.size()), SQLITE_TRANSIENT);
        rows = bareCopyRows(search.stmt).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    sqlite3_close_v2(db);
}

void BM_Window_NameKeystroke(benchmark::State &state)
{
    g_window->cboFind[1]->setCurrentIndex(g_window->cboFind[1]->findText(u"姓名"_s));
    g_window->cboFind[2]->setCurrentIndex(0);
    int turn = 0;
    for (auto _ : state) {
        // The text box's change runs the query; the events that follow repaint the grid.
        g_window->txtFind->setText(QString::fromUtf8(Surnames[turn++ % 2]));
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = g_window->mRowCount;
    g_window->txtFind->clear();
}

BENCHMARK(BM_Bare_TreeBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Window_TreeBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Bare_TreeAndList)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Window_AddTreeView)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Bare_CompanyList)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Window_ManageLoad1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Bare_NameKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Window_NameKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // Offscreen, with settings of its own: the window stores its geometry when it closes.
    QTemporaryDir home;
    useOwnDesktopFolders(home.path());
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    auto options = takeIntOptions(argc, argv, {{"employees", 20000}, {"departments", 300}});
    const int employees = options["employees"], departments = options["departments"];

    FakeDesktop fake;
    frmInfo *window = showMainWindowOver(home.path(), employees, departments, fake);
    if (!window)
        return 1;
    g_dbPath = gConnection->path();
    g_window = window;
    std::printf("database: %d employees, %d departments; tree %d nodes, grid %d rows x %d columns\n", employees,
                departments, window->tvwManage().nodeCount(), int(window->mRowCount),
                window->dgdmain->model()->columnCount());
    if (!fake.messages.isEmpty())
        std::printf("message: %s\n", qPrintable(fake.messages.constLast().text));

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    reporter.printRatio("tree build (counts shown)", "BM_Window_TreeBuild", "BM_Bare_TreeBuild", 2.0);
    const double tree = reporter.time("BM_Window_TreeBuild");
    if (tree > 0)
        std::printf("tree build: %.2f ms (target < 25 ms)\n", tree);
    reporter.printRatio("AddTreeView with the list", "BM_Window_AddTreeView", "BM_Bare_TreeAndList", 2.0);
    reporter.printRatio("ManageLoad(1), all columns", "BM_Window_ManageLoad1", "BM_Bare_CompanyList", 1.5);
    reporter.printRatio("one keystroke, 姓名 Like", "BM_Window_NameKeystroke", "BM_Bare_NameKeystroke", 2.0);
    const double keystroke = reporter.time("BM_Window_NameKeystroke");
    if (keystroke > 0)
        std::printf("one keystroke: %.2f ms (target < 50 ms)\n", keystroke);
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);

    gAskOnExit = false;
    window->unload();
    QCoreApplication::processEvents();
    setDesktop(nullptr);
    return 0;
}
