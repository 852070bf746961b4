// Opening the employee view as a record set against stepping the same statement through the bare
// engine and copying every value, in the same process on the same file.
//
//   bench_recordset [--employees=N] [google benchmark flags]

#include "Generator.h"

#include "data/Connection.h"
#include "data/Recordset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const char *const viewSql = "select * from v员工详细资料";
QString g_dbPath;

/// Resident set size now, in bytes.
long long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

using BareRows = std::vector<std::vector<std::string>>;

/// What a program without the layer does: prepare, step, copy each column's bytes.
BareRows loadBare(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, viewSql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    const int columns = sqlite3_column_count(stmt);
    BareRows rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        row.reserve(std::size_t(columns));
        for (int c = 0; c < columns; ++c) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            row.emplace_back(text ? std::string(text, std::size_t(sqlite3_column_bytes(stmt, c))) : std::string());
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows;
}

void BM_BareSqlite_View(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(g_dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    std::size_t count = 0;
    for (auto _ : state) {
        BareRows rows = loadBare(db);
        count = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(count);
    sqlite3_close_v2(db);
}

void BM_Recordset_View(benchmark::State &state)
{
    Connection conn;
    conn.setCursorLocation(CursorLocation::Client);
    conn.open(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s + g_dbPath + u";"_s);
    int count = 0;
    for (auto _ : state) {
        Recordset rs;
        rs.open(QString::fromUtf8(viewSql), conn);
        count = rs.recordCount();
        benchmark::DoNotOptimize(count);
    }
    state.counters["rows"] = count;
}

BENCHMARK(BM_BareSqlite_View)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Recordset_View)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// Keeps each benchmark's mean time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name().substr(0, run.benchmark_name().find('/'))] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int employees = 20000;
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--employees=", 12) == 0)
            employees = std::atoi(argv[i] + 12);
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    QTemporaryDir dir;
    g_dbPath = QDir(dir.path()).filePath(u"Data.mdb"_s);
    // Made in a child process: the password hash of the starter account alone takes 64 MiB,
    // which would otherwise dominate this process's peak.
    const pid_t child = fork();
    if (child == 0) {
        try {
            generateCompany(g_dbPath, employees);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "generator: %s\n", error.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "could not generate the database\n");
        return 1;
    }
    std::printf("database: %d employees, %.1f MB\n", employees, double(QFileInfo(g_dbPath).size()) / 1e6);

    // Memory held by one open record set of the whole view, and by the bare copy, each measured
    // as growth of the resident set on a trimmed heap.
    long long recordsetGrowth = 0, recordsetBytes = 0, bareGrowth = 0;
    {
        Connection conn;
        conn.open(u"Data Source="_s + g_dbPath + u";"_s);
        Recordset warm;
        warm.open(QString::fromUtf8(viewSql), conn); // page cache and schema, not counted
        warm.close();
        malloc_trim(0);
        const long long before = residentBytes();
        Recordset rs;
        rs.open(QString::fromUtf8(viewSql), conn);
        recordsetGrowth = residentBytes() - before;
        recordsetBytes = (long long)rs.bytesHeld();
    }
    malloc_trim(0);
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(g_dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        loadBare(db);
        malloc_trim(0);
        const long long before = residentBytes();
        BareRows rows = loadBare(db);
        bareGrowth = residentBytes() - before;
        sqlite3_close_v2(db);
    }
    malloc_trim(0);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const double bare = reporter.times["BM_BareSqlite_View"];
    const double layer = reporter.times["BM_Recordset_View"];
    if (bare > 0 && layer > 0)
        std::printf("ratio Recordset/bare: %.2f (target <= 1.50)\n", layer / bare);
    std::printf("record set of the view: %.1f MB resident growth, %.1f MB row storage\n", double(recordsetGrowth) / 1e6,
                double(recordsetBytes) / 1e6);
    std::printf("bare copy of the view: %.1f MB resident growth\n", double(bareGrowth) / 1e6);
    std::printf("peak RSS: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
