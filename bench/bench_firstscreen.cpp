// The company list to its first screen against the bare keyset query (the keys of the same
// statement, in its order, stepped through the engine), the main window's resident growth
// with the whole company listed, and 登录 to the grid's first row.
//
//   bench_firstscreen [--employees=N] [--departments=N] [google benchmark flags]

#include "BenchSupport.h"

#include "support/FakeDesktop.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "login/frmLogin.h"
#include "main/frmInfo.h"
#include "platform/DataGrid.h"
#include "platform/Desktop.h"
#include "platform/Settings.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString g_dbPath;
frmInfo *g_window = nullptr;

/// The keys of the company list as the window orders it.
const char *const KeysetSql = "select \"员工编号\" from v员工详细资料 order by \"员工编号\"";

void BM_Bare_Keyset(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(g_dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the database");
    BareStatement keys(db, KeysetSql);
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<std::string> kept;
        while (sqlite3_step(keys.stmt) == SQLITE_ROW)
            kept.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(keys.stmt, 0)),
                              std::size_t(sqlite3_column_bytes(keys.stmt, 0)));
        sqlite3_reset(keys.stmt);
        rows = kept.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    sqlite3_close_v2(db);
}

QString g_emptyConnString;

/// What the login window does before it shows its fields: the connection opened, the accounts read.
void openAndListAccounts(benchmark::State &state, const QString &connectionString)
{
    for (auto _ : state) {
        Connection connection;
        connection.open(connectionString);
        Recordset accounts;
        accounts.open(u"select * from 系统管理员 order by 用户名"_s, connection, CursorType::Dynamic, LockType::Pessimistic);
        benchmark::DoNotOptimize(accounts.recordCount());
    }
}

void BM_Open_Company(benchmark::State &state) { openAndListAccounts(state, gConnString); }
void BM_Open_EmptyFile(benchmark::State &state) { openAndListAccounts(state, g_emptyConnString); }

void BM_Window_FirstScreen(benchmark::State &state)
{
    // ManageLoad(1) and the repaint of the grid's first screen.
    for (auto _ : state) {
        g_window->ManageLoad(1);
        g_window->dgdmain->viewport()->repaint();
    }
    state.counters["rows"] = g_window->mRowCount;
}

void BM_Window_LastScreen(benchmark::State &state)
{
    // A jump to the last screen and back to the first, each painted.
    QScrollBar *bar = g_window->dgdmain->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(bar->maximum());
        g_window->dgdmain->viewport()->repaint();
        bar->setValue(0);
        g_window->dgdmain->viewport()->repaint();
    }
}

/// 登录 pressed (admin, pelko) on a login window that has connected and ended the file's check,
/// to the main window's grid painted with its first rows: the tree with its counts and the
/// company list. The notices, which the window shows after that, are left out, and so is the
/// first super-user login of a day, which brings the stored ages up to date first. Milliseconds
/// of each try.
std::vector<double> timeLogins(int tries)
{
    frmInfo *shown = nullptr;
    windowFactories().showMain = [&shown] {
        auto *window = new frmInfo;
        window->load();
        window->tag = u"11"_s;
        window->showForm();
        shown = window;
    };
    SaveSetting(appTitle(), u"年龄更新"_s, gConnString, QDate::currentDate().toString(Qt::ISODate));
    std::vector<double> ms;
    for (int i = 0; i < tries; ++i) {
        gMainShown = false; // a login window, not the About box
        auto *login = new frmLogin;
        login->showForm();
        while (!login->fileCheckEnded() || !login->cboName->isVisible()) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        login->cboName->setCurrentIndex(login->cboName->findText(u"admin"_s));
        login->txtPassword->setText(u"pelko"_s);
        shown = nullptr;
        QElapsedTimer timer;
        timer.start();
        login->cmdOK_Click();
        if (!shown)
            throw std::runtime_error("the login did not show the main window");
        shown->dgdmain->viewport()->repaint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        gAskOnExit = false;
        shown->unload();
        QCoreApplication::processEvents();
    }
    windowFactories().showMain = nullptr;
    return ms;
}

BENCHMARK(BM_Open_EmptyFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Open_Company)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Bare_Keyset)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Window_FirstScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Window_LastScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    useOwnDesktopFolders(home.path());
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    auto options = takeIntOptions(argc, argv, {{"employees", 100000}, {"departments", 1000}});
    const int employees = options["employees"], departments = options["departments"];
    g_dbPath = QDir(home.path()).filePath(u"Data.mdb"_s);
    if (!generateInChild(g_dbPath, employees, departments))
        return 1;

    // An empty file beside it, for the open at any size against the open of no company.
    QTemporaryDir emptyHome;
    Schema::createDatabase(QDir(emptyHome.path()).filePath(u"Data.mdb"_s), u"pelko"_s);
    g_emptyConnString = connectionStringFor(emptyHome.path());

    FakeDesktop fake;
    fake.programDir = home.path();
    setDesktop(&fake);
    gConnString = connectionStringFor(home.path());
    gConnection->setCursorLocation(CursorLocation::Client);
    gConnection->open(gConnString);
    gUserName = u"admin"_s;

    // The window's growth: from before it exists to the whole company listed and painted; then
    // the grid's own share: the same window listing nothing against listing the whole company,
    // at its first screen and once scrolled to the last employee (every key read).
    QCoreApplication::processEvents();
    malloc_trim(0);
    const long long before = residentBytes();
    auto *window = new frmInfo;
    window->load();
    window->tag = u"11"_s; // the notices are not part of what is measured
    window->showForm();
    QCoreApplication::processEvents();
    window->ManageLoad(1);
    QCoreApplication::processEvents();
    const double growth = double(residentBytes() - before) / 1e6;
    g_window = window;
    std::printf("database: %d employees, %d departments; grid %lld rows x %d columns\n", employees, departments,
                qlonglong(window->mRowCount), window->dgdmain->model()->columnCount());
    std::printf("main window resident growth, whole company listed: %.1f MB (target < 30 MB)\n", growth);

    window->listSelection(QString(), u"0"_s, {});
    window->dgdmain->viewport()->repaint();
    QCoreApplication::processEvents();
    malloc_trim(0);
    const long long empty = residentBytes();
    window->ManageLoad(1);
    window->dgdmain->viewport()->repaint();
    QCoreApplication::processEvents();
    malloc_trim(0);
    const long long firstScreen = residentBytes();
    const std::size_t heldFirst = window->mrsList->bytesHeld();
    QScrollBar *bar = window->dgdmain->verticalScrollBar();
    bar->setValue(bar->maximum());
    window->dgdmain->viewport()->repaint();
    QCoreApplication::processEvents();
    malloc_trim(0);
    const long long lastScreen = residentBytes();
    bar->setValue(0);
    std::printf("main window without rows: %.1f MB over the process before it\n", double(empty - before) / 1e6);
    std::printf("grid's memory, whole company listed: %.1f MB at the first screen, %.1f MB scrolled to the "
                "last employee (target < 30 MB); record set holds %.2f MB, then %.2f MB\n",
                double(firstScreen - empty) / 1e6, double(lastScreen - empty) / 1e6, double(heldFirst) / 1e6,
                double(window->mrsList->bytesHeld()) / 1e6);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatio("open to the login fields, against an empty file", "BM_Open_Company", "BM_Open_EmptyFile", 1.3);
    reporter.printRatio("company list to its first screen", "BM_Window_FirstScreen", "BM_Bare_Keyset", 1.5);
    const double first = reporter.time("BM_Window_FirstScreen");
    if (first > 0)
        std::printf("first screen: %.2f ms (target < 16 ms)\n", first);

    gAskOnExit = false;
    window->unload();
    QCoreApplication::processEvents();

    std::vector<double> logins = timeLogins(5);
    std::sort(logins.begin(), logins.end());
    std::printf("登录 to the grid's first row: median %.1f ms, fastest %.1f ms, slowest %.1f ms of %zu (target < 200 ms)\n",
                logins[logins.size() / 2], logins.front(), logins.back(), logins.size());
    setDesktop(nullptr);
    return 0;
}
