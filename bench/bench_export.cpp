// The export window writing every column of every employee into a workbook, against stepping
// the same statement through the bare engine and writing the same cells with bare libxlsxwriter
// (rows in order, as the export writes them), in the same process on the same file.
//
//   bench_export [--employees=N] [google benchmark flags]

#include "BenchProgram.h"
#include "BenchSupport.h"
#include "Generator.h"

#include "exchange/ExchangeFixture.h"
#include "support/FakeDesktop.h"

#include "data/Connection.h"
#include "data/Schema.h"
#include "exchange/frmOutput.h"
#include "platform/CommonDialog.h"
#include "platform/Desktop.h"
#include "platform/ImageList.h"
#include "platform/TreeView.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <thread>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

QString g_dbPath;
QString g_outDir;
frmOutput *g_window = nullptr;
FakeDesktop *g_desktop = nullptr;
std::string g_bareSql;

/// The bare side: the export's statement stepped and every value written as its own kind.
void bareExport(sqlite3 *db, const std::string &path)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "yyyy-mm-dd");

    BareStatement s(db, g_bareSql.c_str());
    const int columns = sqlite3_column_count(s.stmt);
    std::vector<bool> isDate(columns);
    for (int c = 0; c < columns; ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), sqlite3_column_name(s.stmt, c), nullptr);
        const char *type = sqlite3_column_decltype(s.stmt, c);
        isDate[c] = type && std::strcmp(type, "DATE") == 0;
    }
    lxw_row_t row = 1;
    while (sqlite3_step(s.stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(s.stmt, c)) {
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                worksheet_write_number(sheet, row, lxw_col_t(c), sqlite3_column_double(s.stmt, c), nullptr);
                break;
            case SQLITE_TEXT: {
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(s.stmt, c));
                int y = 0, m = 0, d = 0;
                if (isDate[c] && std::sscanf(text, "%4d-%2d-%2d", &y, &m, &d) == 3) {
                    lxw_datetime date{};
                    date.year = y;
                    date.month = m;
                    date.day = d;
                    worksheet_write_datetime(sheet, row, lxw_col_t(c), &date, dateFormat);
                } else {
                    worksheet_write_string(sheet, row, lxw_col_t(c), text, nullptr);
                }
                break;
            }
            default:
                break;
            }
        }
        ++row;
    }
    sqlite3_reset(s.stmt);
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("the bare workbook was not written");
}

void windowExport(const QString &path)
{
    g_desktop->fileAnswers = {path};
    g_window->cmdOut_Click();
    if (!g_desktop->messages.isEmpty())
        throw std::runtime_error(g_desktop->messages.constLast().text.toStdString());
}

void BM_Bare_Export(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(g_dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const std::string path = QDir(g_outDir).filePath(u"bare.xlsx"_s).toStdString();
    for (auto _ : state) {
        bareExport(db, path);
        std::remove(path.c_str());
    }
    sqlite3_close_v2(db);
}

void BM_Window_Export(benchmark::State &state)
{
    const QString path = QDir(g_outDir).filePath(u"导出.xlsx"_s);
    for (auto _ : state) {
        windowExport(path);
        QFile::remove(path);
    }
}

BENCHMARK(BM_Bare_Export)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_Window_Export)->Unit(benchmark::kMillisecond)->MinTime(5.0);

/// Runs one export while a second thread samples the resident set; its peak less the resident
/// set before, in MB.
template <class F>
double peakGrowthMb(F &&exportOnce)
{
    malloc_trim(0);
    const long long before = residentBytes();
    std::atomic<bool> done{false};
    std::atomic<long long> peak{before};
    std::thread sampler([&] {
        while (!done) {
            const long long now = residentBytes();
            if (now > peak)
                peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    exportOnce();
    done = true;
    sampler.join();
    return double(peak - before) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    useOwnDesktopFolders(home.path());
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const int employees = takeIntOptions(argc, argv, {{"employees", 20000}})["employees"];

    g_outDir = home.path();
    FakeDesktop fake;
    g_dbPath = openGeneratedCompany(home.path(), employees, 300, fake);
    if (g_dbPath.isEmpty())
        return 1;
    g_desktop = &fake;
    FakeMain main; // the export window borrows its file dialog

    // One of each first, on a fresh heap: the memory each side needs (the window's includes the
    // record set of every row that it opens at load), and the workbook's size.
    const QString probe = QDir(g_outDir).filePath(u"probe.xlsx"_s);
    // The window itself (its widgets, the record set it opens at load) is measured apart from the
    // export it runs.
    frmOutput *window = nullptr;
    const double openGrowth = peakGrowthMb([&] {
        window = new frmOutput;
        window->showForm();
        window->cmdselect_Click(0); // every column
        g_window = window;
        QCoreApplication::processEvents();
    });
    const double windowGrowth = peakGrowthMb([&] { windowExport(probe); });
    g_bareSql = (u"select "_s + window->columnList() + u" from v员工详细资料 order by 隶属部门,员工编号"_s).toStdString();
    std::printf("database: %d employees, %.1f MB; workbook %d columns, %.1f MB\n", employees,
                double(QFileInfo(g_dbPath).size()) / 1e6, window->litName->count() + 3,
                double(QFileInfo(probe).size()) / 1e6);
    QFile::remove(probe);
    const double bareGrowth = peakGrowthMb([&] {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(g_dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        bareExport(db, probe.toStdString());
        sqlite3_close_v2(db);
    });
    QFile::remove(probe);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    reporter.printRatio("export, all columns", "BM_Window_Export", "BM_Bare_Export", 1.3);
    std::printf("export window open: %.1f MB\n", openGrowth);
    std::printf("peak resident growth of the first export: window %.1f MB, bare %.1f MB, ratio %.2f (target <= 2)\n",
                windowGrowth, bareGrowth, bareGrowth > 0 ? windowGrowth / bareGrowth : 0.0);
    std::printf("peak RSS: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);

    window->unload();
    QCoreApplication::processEvents();
    setDesktop(nullptr);
    return 0;
}
