// The cost of the change log: an employee save with its entries against the same save on a
// connection whose log triggers are dropped, in the same run; and the history window's query
// and table for one employee with 1,000 entries.
#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/Schema.h"
#include "employee/EmployeeSave.h"
#include "shell/ChangeLogTable.h"

#include <QApplication>
#include <QDir>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Set by main before the benchmarks run; each of them opens a connection of its own with it.
QString g_connection;

/// Saves the employee's name, alternating between two, as the form does after a change.
void saveName(Connection &db, int i)
{
    // Call 0 stores 张三, call 1 goes from 张三 to 张三丰, call 2 back again. From call 1 on the name
    // shown is the one stored by the call before, so each save has a real change to write.
    const QString before = i % 2 ? u"张三"_s : u"张三丰"_s;
    const QString after = i % 2 ? u"张三丰"_s : u"张三"_s;
    const EmployeeFields shown{{u"隶属部门"_s, WriteRule::Department, u"1"_s},
                               {u"员工编号"_s, WriteRule::Text, u"E001"_s},
                               {u"姓名"_s, WriteRule::Text, before}};
    EmployeeFields now = shown;
    // Index 2 is 姓名 in the list above; the other fields stay equal to what was shown.
    now[2].text = after;
    EmployeeSave(db, now, EmployeeSave::shownOf(shown), false, u"E001"_s).write();
}

void BM_SaveWithLog(benchmark::State &state)
{
    Connection db;
    db.open(g_connection);
    int i = 0;
    for (auto _ : state)
        saveName(db, i++);
}

void BM_SaveWithoutLog(benchmark::State &state)
{
    Connection db;
    db.open(g_connection);
    // Temporary triggers belong to one connection, so dropping them here leaves the log of the
    // other benchmarks working. Changes have one trigger per column, hence the loop.
    db.execute(u"drop trigger temp.\"变更记录_员工详细资料_新增\""_s);
    db.execute(u"drop trigger temp.\"变更记录_员工详细资料_删除\""_s);
    for (const QString &column : Schema::employeeColumns())
        db.execute(u"drop trigger temp.\"变更记录_员工详细资料_修改_%1\""_s.arg(column));
    int i = 0;
    for (auto _ : state)
        saveName(db, i++);
}

void BM_HistoryOf1000(benchmark::State &state)
{
    Connection db;
    db.open(g_connection);
    static bool filled = false;
    // Google Benchmark may call this function several times while it settles the number of
    // iterations; the flag keeps the entries from being added again.
    if (!std::exchange(filled, true)) {
        Transaction transaction(db);
        // The names run from 李四0 to 李四999, so each update differs from the value before it and
        // gives the log a change.
        for (int i = 0; i < 1000; ++i)
            db.execute(u"update 员工详细资料 set 姓名 = ? where 员工编号 = 'E002'"_s, {u"李四%1"_s.arg(i)});
        transaction.commit();
    }
    const QList<LogColumn> columns{LogColumn::Time, LogColumn::Account, LogColumn::Field, LogColumn::Old, LogColumn::New};
    for (auto _ : state) {
        QTableWidget *table = makeLogTable(nullptr, columns);
        const QList<ChangeLog::Entry> entries = ChangeLog::employeeHistory(db, u"E002"_s);
        fillLogTable(table, columns, entries);
        benchmark::DoNotOptimize(entries.size());
        // The table has no parent that would delete it.
        delete table;
    }
    state.counters["entries"] = double(ChangeLog::employeeHistory(db, u"E002"_s).size());
}

} // namespace

BENCHMARK(BM_SaveWithoutLog)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveWithLog)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HistoryOf1000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The environment must be set before this line, as the platform is chosen here. Qt also takes
    // its own options out of argv before Google Benchmark reads the rest.
    QApplication app(argc, argv);
    const QString path = QDir(home.path()).filePath(u"Data.mdb"_s);
    Schema::createDatabase(path);
    g_connection = u"Data Source="_s + path + u';';
    {
        // The block closes this connection before the benchmarks open theirs.
        Connection db;
        db.open(g_connection);
        // The id is given explicitly because both employees and saveName refer to department 1.
        db.execute(u"insert into 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) values (1, '销售部', '', '', 1)"_s);
        db.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 照片路径) values ('E001', 1, '张三', '')"_s);
        db.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 照片路径) values ('E002', 1, '李四', '')"_s);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
