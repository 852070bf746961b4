#include "BenchSupport.h"

#include "Generator.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs)
        if (run.run_type == Run::RT_Iteration)
            m_times[run.benchmark_name().substr(0, run.benchmark_name().find('/'))] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::time(const std::string &name) const
{
    const auto it = m_times.find(name);
    return it == m_times.end() ? 0.0 : it->second;
}

void RatioReporter::printRatio(const char *what, const std::string &measured, const std::string &bare,
                               double target) const
{
    const double m = time(measured), b = time(bare);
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
            if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
                value = std::atoi(argv[i] + prefix.size());
                taken = true;
            }
        }
        if (!taken)
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    return options;
}

bool generateInChild(const QString &dbPath, int employees, int departments)
{
    const pid_t child = fork();
    if (child == 0) {
        try {
            generateCompany(dbPath, employees, departments);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "generator: %s\n", error.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "could not generate the database\n");
        return false;
    }
    return true;
}
