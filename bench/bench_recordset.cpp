// Opening the employee view as a record set against stepping the same statement through the bare
// engine and copying every value, in the same process on the same file.
//
//   bench_recordset [--employees=N] [google benchmark flags]

#include "BenchSupport.h"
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
#include <map>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Both sides run this one statement on the same file, so the difference between them is the cost
// of the record-set layer. Main generates the file, measures the memory of each side once, and
// only then runs the timed benchmarks, whose allocations would otherwise disturb the resident
// figures. The path must be set before either part starts.
const char *const viewSql = "select * from v员工详细资料";
QString g_dbPath;

// Prepares the statement on every call, so the bare time includes parsing, just as a record set is
// opened from SQL text. The rows returned are copies that outlive the statement.
BareRows loadBare(sqlite3 *db)
{
    BareStatement s(db, viewSql);
    return bareCopyRows(s.stmt);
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
    // Opened once outside the loop: an iteration pays for opening, filling and releasing the
    // record set, not for connecting.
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int employees = takeIntOptions(argc, argv, {{"employees", 20000}})["employees"];

    QTemporaryDir dir;
    g_dbPath = QDir(dir.path()).filePath(u"Data.mdb"_s);
    if (!generateInChild(g_dbPath, employees, 300))
        return 1;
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
        // Hands the pages freed by the warm-up back to the system. Without this the next open
        // would reuse them and the growth would come out too small.
        malloc_trim(0);
        const long long before = residentBytes();
        Recordset rs;
        rs.open(QString::fromUtf8(viewSql), conn);
        // Taken while the set is still open: 50 MB before and 85 MB now would mean it holds 35 MB.
        recordsetGrowth = residentBytes() - before;
        recordsetBytes = (long long)rs.bytesHeld();
    }
    // The block above has released its set and connection, so the bare side also starts from a
    // trimmed heap.
    malloc_trim(0);
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(g_dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // The result is dropped at once; this load only warms the page cache and schema, as the
        // first open did for the record set.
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
    // Covers this process alone, so the generator's child does not count, but the memory
    // measurements and all benchmarks do.
    getrusage(RUSAGE_SELF, &usage);
    reporter.printRatio("open select * from v员工详细资料", "BM_Recordset_View", "BM_BareSqlite_View", 1.5);
    std::printf("record set of the view: %.1f MB resident growth, %.1f MB row storage\n", double(recordsetGrowth) / 1e6,
                double(recordsetBytes) / 1e6);
    std::printf("bare copy of the view: %.1f MB resident growth\n", double(bareGrowth) / 1e6);
    // Linux gives ru_maxrss in kilobytes, so 204,800 prints as 200.0.
    std::printf("peak RSS: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
