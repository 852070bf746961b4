#pragma once

// What the benchmarks share: a reporter that keeps each benchmark's time for the ratios, the
// --name=N options, and a company generated in a child process (so the generator's memory,
// the password hash of the starter account among it, is not the measuring process's).

#include <QString>

#include <benchmark/benchmark.h>

struct sqlite3;
struct sqlite3_stmt;

#include <map>
#include <string>
#include <vector>

/// Keeps each benchmark's mean time per iteration (in its unit) for the ratios, by its name and,
/// for one run with arguments, by "name/arguments" too (BM_Save/1000).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override;
    double time(const std::string &name) const;
    /// Prints "what  a  b  ratio (target)" when both benchmarks ran.
    void printRatio(const char *what, const std::string &measured, const std::string &bare, double target) const;

private:
    std::map<std::string, double> m_times;
};

/// Takes the options "--name=N" out of argv (the rest goes to Google Benchmark, which is
/// initialised here) and returns their values, defaults where absent.
std::map<std::string, int> takeIntOptions(int argc, char **argv, std::map<std::string, int> defaults);

/// Resident set size of this process now, in bytes.
long long residentBytes();
/// The highest resident set size since the last resetPeakResident() (or the start), in bytes.
long long peakResidentBytes();
/// Starts a new peak: the next peakResidentBytes() counts from the resident size now.
void resetPeakResident();

/// Offscreen, with settings and a runtime folder of its own in home (a window stores its
/// geometry when it closes): call before the application object is made.
void useOwnDesktopFolders(const QString &home);

/// Generates the company into dbPath in a child process; false (with a message) on failure.
bool generateInChild(const QString &dbPath, int employees, int departments);

/// The bare side of every comparison: rows as a program without the record-set layer would keep them.
using BareRows = std::vector<std::vector<std::string>>;

/// A prepared statement, finalized on destruction; raises std::runtime_error when it does not prepare.
struct BareStatement {
    BareStatement(sqlite3 *db, const char *sql);
    ~BareStatement();
    BareStatement(const BareStatement &) = delete;
    BareStatement &operator=(const BareStatement &) = delete;
    sqlite3_stmt *stmt = nullptr;
};

/// Steps a prepared statement to its end copying every column's bytes, then resets it.
BareRows bareCopyRows(sqlite3_stmt *stmt);
