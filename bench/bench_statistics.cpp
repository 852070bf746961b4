// Each report of the statistics window, from choosing it to the chart and table drawn, against
// the report's bare grouped query stepped through the engine in the same process on the same
// file.
//
//   bench_statistics [--employees=N] [--departments=N] [google benchmark flags]

#include "BenchProgram.h"

#include "statistics/StatisticsReport.h"
#include "statistics/frmStatistics.h"

#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Set by main before the benchmarks run, because the registered lambdas capture nothing but the
// report kind and find the file, the window and the years here.
QString g_dbPath;
frmStatistics *g_window = nullptr;
int g_fromYear = 0;
int g_toYear = 0;

/// The grouped query each report comes down to, as a program without the window would run it.
std::string bareSql(ReportKind kind)
{
    // Grouping by the first output column groups on the trimmed text, so values that differ just
    // in surrounding spaces count as one. The column is pasted into the SQL as a quoted
    // identifier, so it must come from literals such as those below.
    const auto byValue = [](const char *column) {
        return std::string("select trim(\"") + column + "\"), count(*) from v员工详细资料 group by 1";
    };
    switch (kind) {
    case ReportKind::LeavingKind: return byValue("离职类别");
    case ReportKind::Status: return byValue("状态");
    case ReportKind::Sex: return byValue("性别");
    case ReportKind::Nation: return byValue("民族");
    case ReportKind::Political: return byValue("政治面貌");
    case ReportKind::Education: return byValue("学历");
    // Gives one group per year of age. The comparison yields 1 while this year's birthday is still
    // ahead: on 2024-03-15 ?2 is 315, so someone born 1990-07-20 (720) comes out as 2024 - 1990 -
    // 1 = 33.
    case ReportKind::AgeBand:
        return "select ?1 - cast(substr(出生日期, 1, 4) as integer) - (cast(substr(出生日期, 6, 2) || "
               "substr(出生日期, 9, 2) as integer) > ?2), count(*) from v员工详细资料 group by 1";
    case ReportKind::Department: return "select 隶属部门, count(*) from v员工详细资料 group by 隶属部门";
    // Parameters are numbered from ?3 to leave ?1 and ?2 to the date, so bareReport can bind by
    // position whatever the report.
    case ReportKind::LeavingYear:
        return "select substr(离职日期, 1, 4), trim(离职类别), count(*) from v员工详细资料 where 离职日期 "
               "is not null and substr(离职日期, 1, 4) between ?3 and ?4 group by 1, 2";
    }
    return {};
}

// The connection, the statement and its bindings are set up once outside the loop, so the
// iterations time reading the rows and not opening the file.
void bareReport(benchmark::State &state, ReportKind kind)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(g_dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the database");
    BareStatement s(db, bareSql(kind).c_str());
    const QDate today = QDate::currentDate();
    // SQLite returns the highest parameter number, not how many appear: the leaving-year query
    // gives 4 though it uses just ?3 and ?4, and binding 1 and 2 is then still in range.
    const int count = sqlite3_bind_parameter_count(s.stmt);
    if (count >= 2) {
        sqlite3_bind_int(s.stmt, 1, today.year());
        sqlite3_bind_int(s.stmt, 2, today.month() * 100 + today.day());
    }
    // The years are bound as text because substr() yields text, and SQLite sorts every integer
    // before any text, so integer bounds would match no row. SQLITE_TRANSIENT makes SQLite copy
    // the strings, which are temporaries gone by the next line.
    if (count >= 4) {
        sqlite3_bind_text(s.stmt, 3, std::to_string(g_fromYear).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s.stmt, 4, std::to_string(g_toYear).c_str(), -1, SQLITE_TRANSIENT);
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = bareCopyRows(s.stmt).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["groups"] = double(rows);
    // s still exists here, and close_v2 accepts that: the connection is released once its last
    // statement is finalized.
    sqlite3_close_v2(db);
}

void windowReport(benchmark::State &state, ReportKind kind)
{
    // List rows are taken to be in the order of ReportKind. Events raised by the selection are
    // handled before timing starts.
    g_window->lstReport->setCurrentRow(int(kind));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // Chosen again: the figures read, the table filled, the chart built and painted.
        g_window->lstReport_Click();
        // What the event loop would do before the paint: a layout the chart put off, and the
        // deletion of what it let go, are counted.
        QCoreApplication::sendPostedEvents();
        // With no event loop running, the plain call above leaves deferred deletions queued, so
        // they are asked for by type; otherwise they would pile up from one iteration to the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // repaint() draws at once, where update() would queue a paint that could fall outside the
        // iteration being timed.
        g_window->chvChart->repaint();
        g_window->tblFigures->viewport()->repaint();
    }
    state.counters["rows"] = g_window->result() ? double(g_window->result()->rows.size()) : 0.0;
}

// Registration and the later lookup of times both build the name here, so they must keep agreeing;
// kind 3 gives BM_Bare_3 and BM_Window_3.
std::string name(const char *side, ReportKind kind)
{
    return std::string("BM_") + side + "_" + std::to_string(int(kind));
}

} // namespace

int main(int argc, char **argv)
{
    // Declared first so that the folder is removed last, after the application object is gone.
    QTemporaryDir home;
    useOwnDesktopFolders(home.path());
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    auto options = takeIntOptions(argc, argv, {{"employees", 20000}, {"departments", 300}});
    const int employees = options["employees"], departments = options["departments"];
    FakeDesktop fake;
    g_dbPath = openGeneratedCompany(home.path(), employees, departments, fake);
    if (g_dbPath.isEmpty())
        return 1;
    gUserName = u"admin"_s;

    auto *window = new frmStatistics;
    window->showForm();
    QCoreApplication::processEvents();
    g_window = window;
    // Read from the window once it is shown, so that the bare leaving-year query covers the same
    // years.
    g_fromYear = window->spnYear[0]->value();
    g_toYear = window->spnYear[1]->value();
    std::printf("database: %d employees, %d departments; years %d-%d\n", employees, departments, g_fromYear, g_toYear);

    // Counts on the kinds being numbered from 0 without gaps. Each lambda copies kind, since the
    // loop variable is gone by the time the benchmarks run.
    for (int k = 0; k < ReportKindCount; ++k) {
        const auto kind = ReportKind(k);
        benchmark::RegisterBenchmark(name("Bare", kind).c_str(), [kind](benchmark::State &s) { bareReport(s, kind); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
        benchmark::RegisterBenchmark(name("Window", kind).c_str(), [kind](benchmark::State &s) { windowReport(s, kind); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (int k = 0; k < ReportKindCount; ++k) {
        const auto kind = ReportKind(k);
        const std::string what = StatisticsReport::kindName(kind).toStdString();
        reporter.printRatio(what.c_str(), name("Window", kind), name("Bare", kind), 2.0);
        std::printf("%s: %.2f ms from choosing to drawn\n", what.c_str(), reporter.time(name("Window", kind)));
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so 204800 prints as 200.0 MB. It is the peak of the
    // whole process, bare and window runs together.
    std::printf("peak RSS: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);

    window->unload();
    QCoreApplication::processEvents();
    setDesktop(nullptr);
    return 0;
}
