// One keystroke of a "Like " search of the query bar on 姓名, against the bare engine in the same
// process on the same file: three characters or more go through the trigram index (bare side:
// the FTS query joined to the employees and departments), one or two characters scan (bare
// side: the same LIKE statement). Also times the index's build on the first open of a file
// without it, and the file's size with and without it; and a rare piece of a telephone number
// (a few numbers added for the run), through the index against the bare FTS query and the scan.
//
//   bench_search [--employees=N] [--departments=N] [google benchmark flags]

#include "BenchProgram.h"
#include "BenchSupport.h"

#include "support/FakeDesktop.h"

#include "data/Connection.h"
#include "data/file/SearchIndex.h"
#include "main/frmInfo.h"
#include "platform/Desktop.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

QString g_dbPath;
frmInfo *g_window = nullptr;
/// Two names of three characters and their one- and two-character beginnings, typed in turn.
std::string g_names[2];

const char *const BareFtsSql =
    "select e.员工编号, d.隶属部门, e.姓名 from 员工全文索引 f join 员工详细资料 e on e.rowid = f.rowid "
    "join 隶属部门 d on d.id = e.隶属部门 where f.姓名 match ? order by e.员工编号";
/// One or two characters: the employee numbers of the names holding them, from the kept table.
const char *const BareShortSql =
    "select e.员工编号, d.隶属部门, e.姓名 from 姓名短词 s join 员工详细资料 e on e.员工编号 = s.员工编号 "
    "join 隶属部门 d on d.id = e.隶属部门 where s.词 = ? order by e.员工编号";
const char *const BareScanSql =
    "select 员工编号,隶属部门,姓名 from v员工详细资料 where \"姓名\" like ? order by \"员工编号\"";

/// A few telephone numbers unlike the others ("0571-88" and five digits), added for the run: a
/// rare piece of a telephone number, with and without a wildcard typed.
constexpr int RarePhones = 40;
const char *const RareTyped[] = {"1-", "-_8"};
const char *const BareRareFtsSql =
    "select e.员工编号, d.隶属部门, e.姓名, e.联系电话 from 员工全文索引 f join 员工详细资料 e on e.rowid = f.rowid "
    "join 隶属部门 d on d.id = e.隶属部门 where f.联系电话 match '\"71-\" OR \"1-8\"' and e.联系电话 like ? "
    "order by e.员工编号";
const char *const BareRareScanSql =
    "select 员工编号,隶属部门,姓名,联系电话 from v员工详细资料 where \"联系电话\" like ? order by \"员工编号\"";

sqlite3 *openBare()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(g_dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the database");
    return db;
}

/// The first n characters (not bytes) of a UTF-8 text.
std::string firstChars(const std::string &text, int n)
{
    return QString::fromStdString(text).left(n).toStdString();
}

/// What is typed at each turn: the first characters of the two names in turn, or the two rare
/// telephone pieces (chars 0).
std::string typedAt(int turn, int chars)
{
    return chars > 0 ? firstChars(g_names[turn % 2], chars) : std::string(RareTyped[turn % 2]);
}

void bareSearch(benchmark::State &state, const char *sql, int chars, bool like, bool fts = true)
{
    sqlite3 *db = openBare();
    BareStatement search(db, sql);
    int turn = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const std::string typed = typedAt(turn++, chars);
        const std::string value = like ? "%" + typed + "%" : fts ? "\"" + typed + "\"" : typed;
        sqlite3_bind_text(search.stmt, 1, value.data(), int(value.size()), SQLITE_TRANSIENT);
        rows = bareCopyRows(search.stmt).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    sqlite3_close_v2(db);
}

/// Adds the rare telephone numbers (add) or takes them away again, through a connection of its own.
void rarePhones(bool add)
{
    sqlite3 *db = openBare();
    char *error = nullptr;
    std::string sql = "begin; delete from 员工详细资料 where 员工编号 like 'Z9%';";
    if (add)
        for (int i = 0; i < RarePhones; ++i)
            sql += "insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 联系电话) values ('Z9" + std::to_string(10000 + i)
                + "', 1, '测试', '0571-88" + std::to_string(10000 + i * 7) + "');";
    sql += "commit;";
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        throw std::runtime_error(error ? error : "cannot write the rare telephone numbers");
    sqlite3_close_v2(db);
}

void windowSearch(benchmark::State &state, int chars, const QString &column = u"姓名"_s)
{
    g_window->cboFind[1]->setCurrentIndex(g_window->cboFind[1]->findText(column));
    g_window->cboFind[2]->setCurrentIndex(0);
    int turn = 0;
    for (auto _ : state) {
        // The text box's change runs the query; the events that follow repaint the grid.
        g_window->txtFind->setText(QString::fromStdString(typedAt(turn++, chars)));
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = double(g_window->mRowCount);
    g_window->txtFind->clear();
    QCoreApplication::processEvents();
}

void BM_Bare_Fts3(benchmark::State &state) { bareSearch(state, BareFtsSql, 3, false); }
void BM_Window_Keystroke3(benchmark::State &state) { windowSearch(state, 3); }
void BM_Bare_Scan2(benchmark::State &state) { bareSearch(state, BareScanSql, 2, true); }
void BM_Bare_Short2(benchmark::State &state) { bareSearch(state, BareShortSql, 2, false, false); }
void BM_Bare_Short1(benchmark::State &state) { bareSearch(state, BareShortSql, 1, false, false); }
void BM_Window_Keystroke2(benchmark::State &state) { windowSearch(state, 2); }
void BM_Bare_Scan1(benchmark::State &state) { bareSearch(state, BareScanSql, 1, true); }
void BM_Window_Keystroke1(benchmark::State &state) { windowSearch(state, 1); }
void BM_Bare_RareFts(benchmark::State &state) { bareSearch(state, BareRareFtsSql, 0, true); }
void BM_Bare_RareScan(benchmark::State &state) { bareSearch(state, BareRareScanSql, 0, true); }
void BM_Window_Rare(benchmark::State &state) { windowSearch(state, 0, u"联系电话"_s); }

BENCHMARK(BM_Bare_Fts3)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Window_Keystroke3)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Bare_Scan2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Bare_Short2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Window_Keystroke2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Bare_Scan1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Bare_Short1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Window_Keystroke1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Bare_RareFts)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Bare_RareScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Window_Rare)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// Two names of three characters, far apart in the file.
void pickNames()
{
    sqlite3 *db = openBare();
    BareStatement pick(db, "select 姓名 from 员工详细资料 where length(姓名) = 3 order by rowid");
    BareRows names = bareCopyRows(pick.stmt);
    sqlite3_close_v2(db);
    if (names.size() < 2)
        throw std::runtime_error("the company has no names of three characters");
    g_names[0] = names[names.size() / 3][0];
    g_names[1] = names[2 * names.size() / 3][0];
}

/// Drops the index from the file, then times the open that makes it again.
void timeIndexBuild()
{
    const double withIndex = double(QFileInfo(g_dbPath).size()) / 1048576.0;
    {
        Connection connection;
        connection.open(connectionStringFor(QFileInfo(g_dbPath).absolutePath()));
        for (const QString &trigger : {u"员工全文索引_新增"_s, u"员工全文索引_修改"_s, u"员工全文索引_删除"_s})
            connection.execute(u"drop trigger "_s + trigger);
        connection.execute(u"drop table 员工全文索引"_s);
        connection.execute(u"vacuum"_s);
    }
    const double without = double(QFileInfo(g_dbPath).size()) / 1048576.0;
    QElapsedTimer timer;
    timer.start();
    Connection connection;
    connection.open(connectionStringFor(QFileInfo(g_dbPath).absolutePath()));
    const qint64 ms = timer.elapsed();
    std::printf("search index: made on first open in %lld ms (%s); file %.1f MB with it, %.1f MB without\n",
                ms, SearchIndex::isPresent(connection) ? "present" : "MISSING", withIndex, without);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    useOwnDesktopFolders(home.path());
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    // --index-build=0 leaves out the index's rebuild, which takes minutes at a million employees.
    auto options = takeIntOptions(argc, argv, {{"employees", 100000}, {"departments", 1000}, {"index-build", 1}});
    const int employees = options["employees"], departments = options["departments"];

    FakeDesktop fake;
    g_dbPath = openGeneratedCompany(home.path(), employees, departments, fake);
    if (g_dbPath.isEmpty())
        return 1;
    if (options["index-build"] != 0)
        timeIndexBuild();
    pickNames();
    rarePhones(true);

    gUserName = u"admin"_s;
    auto *window = new frmInfo;
    window->load();
    window->tag = u"11"_s; // the notices are not part of what is measured
    window->showForm();
    QCoreApplication::processEvents();
    g_window = window;
    std::printf("database: %d employees, %d departments; names typed: %s, %s\n", employees, departments,
                g_names[0].c_str(), g_names[1].c_str());

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    reporter.printRatio("keystroke, 3 characters (index)", "BM_Window_Keystroke3", "BM_Bare_Fts3", 1.5);
    std::printf("keystroke, 3 characters: %.2f ms (target < 16 ms)\n", reporter.time("BM_Window_Keystroke3"));
    reporter.printRatio("keystroke, 2 characters (kept table)", "BM_Window_Keystroke2", "BM_Bare_Short2", 1.5);
    reporter.printRatio("keystroke, 1 character (kept table)", "BM_Window_Keystroke1", "BM_Bare_Short1", 1.5);
    reporter.printRatio("keystroke, 2 characters, against the scan", "BM_Window_Keystroke2", "BM_Bare_Scan2", 1.5);
    reporter.printRatio("keystroke, 1 character, against the scan", "BM_Window_Keystroke1", "BM_Bare_Scan1", 1.5);
    std::printf("keystroke, 1 and 2 characters: %.2f ms, %.2f ms (target < 30 ms)\n",
                reporter.time("BM_Window_Keystroke1"), reporter.time("BM_Window_Keystroke2"));
    reporter.printRatio("telephone, rare pair / with wildcard", "BM_Window_Rare", "BM_Bare_RareFts", 1.5);
    reporter.printRatio("the same, against the scan", "BM_Window_Rare", "BM_Bare_RareScan", 1.5);

    gAskOnExit = false;
    window->unload();
    QCoreApplication::processEvents();
    setDesktop(nullptr);
    gConnection->close();
    rarePhones(false); // the file may be the cached company's own
    return 0;
}
