/*
 * Gives the benchmarks their timing reporter, command options, generated database, bare SQLite
 * rows and memory readings. RatioReporter stores times while the runs report, and printRatio looks
 * them up afterwards, so ratios can be printed only once the benchmarks have run. Generation
 * happens in a forked child whose exit status is the only result the parent reads, either straight
 * into the target or through a cache folder. The memory functions read and write Linux's /proc
 * files for the calling process.
 */
#include "BenchSupport.h"

#include "Generator.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fstream>
#include <cstring>
#include <stdexcept>

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs)
        if (run.run_type == Run::RT_Iteration) {
            // The key stops at the first slash, so "BM_Window_Export/min_time:5.000" is kept as
            // "BM_Window_Export", the name printRatio is given. Runs that differ only in arguments
            // share this key and the last one wins; the second key below tells them apart.
            m_times[run.benchmark_name().substr(0, run.benchmark_name().find('/'))] = run.GetAdjustedRealTime();
            if (!run.run_name.args.empty())
                m_times[run.run_name.function_name + '/' + run.run_name.args] = run.GetAdjustedRealTime();
        }
    ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::time(const std::string &name) const
{
    const auto it = m_times.find(name);
    // Zero stands for a benchmark that did not run, for instance because a filter left it out.
    return it == m_times.end() ? 0.0 : it->second;
}

void RatioReporter::printRatio(const char *what, const std::string &measured, const std::string &bare,
                               double target) const
{
    const double m = time(measured), b = time(bare);
    // Requiring both times above zero skips the line for a missing side and keeps the division
    // defined.
    if (m > 0 && b > 0)
        std::printf("%-36s %8.2f ms  bare %8.2f ms  ratio %.2f (target <= %.2f)\n", what, m, b, m / b, target);
}

std::map<std::string, int> takeIntOptions(int argc, char **argv, std::map<std::string, int> options)
{
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        bool taken = false;
        for (auto &[name, value] : options) {
            const std::string prefix = "--" + name + "=";
            // For "employees" the prefix is "--employees=", so "--employees=500" leaves "500" for
            // atoi. Text that is not a number gives 0, not the default.
            if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
                value = std::atoi(argv[i] + prefix.size());
                taken = true;
            }
        }
        // The program name in argv[0] matches no prefix, so it stays first in the list, where
        // Initialize expects it.
        if (!taken)
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    return options;
}

namespace {

bool generateForked(const QString &dbPath, int employees, int departments)
{
    const pid_t child = fork();
    if (child == 0) {
        try {
            generateCompany(dbPath, employees, departments);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "generator: %s\n", error.what());
            _exit(1);
        }
        // _exit ends the child without running the exit handlers or flushing the stdio buffers it
        // inherited, which would otherwise repeat the parent's work and output.
        _exit(0);
    }
    int status = 0;
    // The order matters: status means something only after waitpid has returned this child. A
    // failed fork, a child killed by a signal and a non-zero exit code all count as failure.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "could not generate the database\n");
        return false;
    }
    return true;
}

} // namespace

bool generateInChild(const QString &dbPath, int employees, int departments)
{
    // A large company takes minutes to generate: HV_BENCH_CACHE names a folder that keeps each
    // size once generated (company-EMPLOYEES-DEPARTMENTS.mdb), copied for every run.
    const QString cacheDir = qEnvironmentVariable("HV_BENCH_CACHE");
    if (!cacheDir.isEmpty()) {
        const QString cached = QDir(cacheDir).filePath(QStringLiteral("company-%1-%2.mdb").arg(employees).arg(departments));
        if (!QFileInfo::exists(cached)) {
            QDir().mkpath(cacheDir);
            const QString partial = cached + QStringLiteral(".part");
            // generateCompany adds to a file that already exists, so what an interrupted run left
            // behind has to go first. The final name appears only through the rename, once
            // generation has succeeded.
            QFile::remove(partial);
            if (!generateForked(partial, employees, departments) || !QFile::rename(partial, cached))
                return false;
        }
        // HV_BENCH_CACHE_SHARED=1: a hard link to the cached file instead of a copy, for benches
        // that only read it when the disk has no room for another copy.
        if (qEnvironmentVariable("HV_BENCH_CACHE_SHARED") == QStringLiteral("1"))
            return ::link(QFile::encodeName(cached).constData(), QFile::encodeName(dbPath).constData()) == 0;
        // QFile::copy does not overwrite, so an existing dbPath makes this return false.
        return QFile::copy(cached, dbPath);
    }
    return generateForked(dbPath, employees, departments);
}


BareStatement::BareStatement(sqlite3 *db, const char *sql)
{
    // A failed prepare leaves stmt null, so nothing leaks although the destructor does not run
    // after a throw from here.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

BareStatement::~BareStatement()
{
    sqlite3_finalize(stmt);
}

BareRows bareCopyRows(sqlite3_stmt *stmt)
{
    const int columns = sqlite3_column_count(stmt);
    BareRows rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        row.reserve(std::size_t(columns));
        for (int c = 0; c < columns; ++c) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            // The byte count is asked for after the text, so it describes the UTF-8 form. NULL
            // becomes an empty string.
            row.emplace_back(text ? std::string(text, std::size_t(sqlite3_column_bytes(stmt, c))) : std::string());
        }
        rows.push_back(std::move(row));
    }
    // Lets the next call start again from the first row with the same statement.
    sqlite3_reset(stmt);
    return rows;
}

long long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    // The second field of statm counts pages, taken here as 4096 bytes each: 100 pages give
    // 409600. An unreadable file gives 0.
    return resident * 4096;
}

long long peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The line reads like "VmHWM:  2048 kB"; stoll skips the blanks and stops at the unit, giving
    // 2048 * 1024 bytes. Without such a line the current size is returned.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return residentBytes();
}

void resetPeakResident()
{
    // Linux: writing 5 to clear_refs sets the peak back to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void useOwnDesktopFolders(const QString &home)
{
    qputenv("XDG_CONFIG_HOME", QDir(home).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.toUtf8());
    // A platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
