// The import window against the export window, in the same process on the same company: the
// export writes every column of every employee; the import reads that workbook back, checks and
// previews every row and writes them all into an employee table emptied first. The import runs
// again without the change log's triggers, without the search index, and without both, so that
// each one's share of the import shows.
//
// The same rows are also imported from a copy whose header row uses the names offices give the
// columns (工号, 部门, 名字, ...) below a title row, and from the workbook saved as .xls by
// LibreOffice when it is installed.
//
//   bench_import [--employees=N] [--departments=N] [google benchmark flags]

#include "BenchSupport.h"
#include "Generator.h"

#include "support/FakeDesktop.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/file/FileChangeLog.h"
#include "data/file/FileHandle.h"
#include "data/file/KeptCounts.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "data/file/SearchIndex.h"
#include "exchange/frmInput.h"
#include "exchange/frmOutput.h"
#include "main/frmInfo.h"
#include "platform/Desktop.h"
#include "formats/Workbook.h"
#include "formats/WorkbookReader.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

FakeDesktop *g_desktop = nullptr;
QString g_workbook;
QString g_synonyms; ///< the same rows below a title row, their headers by common names
QString g_legacy;   ///< the same workbook as .xls; empty without LibreOffice
int g_employees = 0;

/// The export's workbook again, a title row above it and its key headers by common names.
void writeSynonymCopy(const QString &from, const QString &to)
{
    const QHash<QString, QString> common{{u"员工编号"_s, u"工号"_s}, {u"隶属部门"_s, u"部门"_s},
                                         {u"姓名"_s, u"名字"_s},     {u"出生日期"_s, u"出生年月"_s},
                                         {u"身份证号"_s, u"身份证号码"_s}, {u"联系电话"_s, u"电话"_s}};
    const SheetData sheet = WorkbookReader::readFirstSheet(from);
    Workbook book(Workbook::Rows::InOrder);
    Worksheet &out = book.worksheet();
    out.setText(1, 1, u"离退休人员名册"_s);
    for (const SheetRow &row : sheet.rows)
        for (const auto &[column, value] : row.cells) {
            const bool header = row.number == 1 && value.typeId() == QMetaType::QString;
            if (header)
                out.setText(2, column, common.value(value.toString(), value.toString()));
            else
                out.setValue(row.number + 1, column, value);
        }
    book.saveAs(to);
}

/// The workbook saved as .xls by LibreOffice (headless); empty when it is not installed or fails.
QString convertToXls(const QString &from, const QString &home)
{
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home);
    soffice.setProcessEnvironment(env);
    soffice.start(u"soffice"_s, {u"--headless"_s, u"--convert-to"_s, u"xls"_s, u"--outdir"_s, QFileInfo(from).absolutePath(), from});
    if (!soffice.waitForStarted(10000) || !soffice.waitForFinished(600000) || soffice.exitCode() != 0)
        return {};
    const QString to = QFileInfo(from).absolutePath() + u'/' + QFileInfo(from).completeBaseName() + u".xls"_s;
    return QFileInfo::exists(to) ? to : QString();
}

/// Empties the employees between runs without logging their delete (a million entries a run
/// that would only fill the disk): the log's delete trigger is set aside meanwhile.
void emptyEmployees()
{
    const QString trigger = u"变更记录_员工详细资料_删除"_s;
    Recordset rs;
    rs.open(u"select sql from sqlite_temp_master where type = 'trigger' and name = ?"_s, *gConnection,
            CursorType::Static, LockType::ReadOnly, {trigger});
    QString sql = rs.eof() ? QString() : rs.field(0).text();
    rs.close();
    if (!sql.isEmpty())
        gConnection->execute(u"drop trigger temp."_s + quoteIdentifier(trigger));
    gConnection->execute(u"delete from 员工详细资料"_s);
    if (sql.startsWith(u"CREATE TRIGGER"_s, Qt::CaseInsensitive))
        sql.insert(7, u"TEMP "_s);
    if (!sql.isEmpty())
        gConnection->execute(sql);
}

/// The whole import through the window: read, preview, write into the emptied table.
void importThroughWindow(benchmark::State &state, const QString &workbook)
{
    auto *in = new frmInput;
    in->showForm();
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        emptyEmployees();
        state.ResumeTiming();
        in->loadFile(workbook);
        added = in->import() ? in->import()->count(ImportOutcome::Add) : 0;
        in->cmdIn_Click();
    }
    in->unload();
    QCoreApplication::processEvents();
    state.counters["rows"] = added;
}

void BM_Export_AllColumns(benchmark::State &state)
{
    auto *out = new frmOutput;
    out->showForm();
    out->cmdselect_Click(0);
    for (auto _ : state) {
        g_desktop->fileAnswers = {g_workbook};
        out->cmdOut_Click();
    }
    out->unload();
    QCoreApplication::processEvents();
    state.counters["bytes"] = double(QFileInfo(g_workbook).size());
}

void importAll(benchmark::State &state)
{
    importThroughWindow(state, g_workbook);
}

void BM_Import_SynonymsAndTitle(benchmark::State &state)
{
    importThroughWindow(state, g_synonyms);
}

void BM_Import_Xls(benchmark::State &state)
{
    if (g_legacy.isEmpty()) {
        state.SkipWithError("LibreOffice (soffice) is not installed: no .xls to import");
        for (auto _ : state) {
        }
        return;
    }
    importThroughWindow(state, g_legacy);
}

void BM_Import_AllColumns(benchmark::State &state)
{
    importAll(state);
}

/// The change log's triggers of this connection as they were made, to be put back.
QStringList g_logTriggers;

/// The change log's triggers of this connection go (its table stays); the import runs.
void dropLogTriggers()
{
    Recordset rs;
    rs.open(u"select name, sql from sqlite_temp_master where type = 'trigger'"_s, *gConnection, CursorType::Static,
            LockType::ReadOnly);
    QStringList names;
    for (; !rs.eof(); rs.moveNext()) {
        names << rs.field(0).text();
        g_logTriggers << rs.field(1).text();
    }
    rs.close();
    for (const QString &name : std::as_const(names))
        gConnection->execute(u"drop trigger temp."_s + quoteIdentifier(name));
}

/// The triggers dropLogTriggers took away, back as they were. (The log's functions stay
/// registered: registering them again while the windows hold statements is refused as busy.)
void restoreLogTriggers()
{
    // The engine keeps a temporary trigger's text without its TEMP.
    for (QString sql : std::as_const(g_logTriggers)) {
        if (sql.startsWith(u"CREATE TRIGGER"_s, Qt::CaseInsensitive))
            sql.insert(7, u"TEMP "_s);
        gConnection->execute(sql);
    }
    g_logTriggers.clear();
}

void dropIndex()
{
    for (const QString &trigger : {u"员工全文索引_新增"_s, u"员工全文索引_修改"_s, u"员工全文索引_删除"_s})
        gConnection->execute(u"drop trigger if exists "_s + trigger);
    gConnection->execute(u"drop table if exists "_s + QString::fromUtf16(SearchIndex::Table));
}

void BM_Import_NoLog(benchmark::State &state)
{
    dropLogTriggers();
    importAll(state);
}

void BM_Import_NoLogNoIndex(benchmark::State &state)
{
    dropIndex();
    importAll(state);
}

void BM_Import_NoIndex(benchmark::State &state)
{
    // The log's triggers back, whatever ran before (run alone, this one finds them in place).
    restoreLogTriggers();
    importAll(state);
    // The file gets its index back for whatever runs next.
    SearchIndex::ensure(Engine::liveDb(gConnection->handle()));
}

/// The reading alone: the workbook's first sheet into memory.
void BM_Read_Workbook(benchmark::State &state)
{
    std::size_t rows = 0;
    for (auto _ : state)
        rows = WorkbookReader::readFirstSheet(g_workbook).rows.size();
    state.counters["rows"] = double(rows);
}

/// The checks alone: every row matched and converted, on a sheet already read.
void BM_Check_Rows(benchmark::State &state)
{
    const SheetData sheet = WorkbookReader::readFirstSheet(g_workbook);
    emptyEmployees();
    for (auto _ : state) {
        state.PauseTiming();
        SheetData copy = sheet;
        state.ResumeTiming();
        EmployeeImport checked(std::move(copy), *gConnection);
        benchmark::DoNotOptimize(checked.count(ImportOutcome::Add));
    }
}

/// The writing alone: every checked row into the emptied table, in one transaction.
void BM_Write_Rows(benchmark::State &state)
{
    emptyEmployees(); // every row checked as new, whatever ran before
    EmployeeImport checked(WorkbookReader::readFirstSheet(g_workbook), *gConnection);
    for (auto _ : state) {
        state.PauseTiming();
        emptyEmployees();
        state.ResumeTiming();
        checked.write(*gConnection);
    }
}

/// The kept counts (部门人数, 短词计数, 姓名短词) of the rows past rowid ?, in plain SQL: one
/// INSERT ... SELECT per table and column, as a script that knows the tables would write it.
QList<QByteArray> bareCountStatements()
{
    const QString upsert = u" WHERE true ON CONFLICT (%1) DO UPDATE SET 人数 = 人数 + excluded.人数"_s;
    const QString grams = u"FROM 员工详细资料 AS e JOIN 短词位置 AS p ON p.n <= length(e.%1) JOIN (SELECT 1 AS k UNION ALL "
                          "SELECT 2) AS k ON p.n + k.k - 1 <= length(e.%1) WHERE e.rowid > ?"_s;
    QList<QByteArray> out;
    out << (u"INSERT INTO 部门人数 (部门, 人数) SELECT * FROM (SELECT coalesce(隶属部门, ''), count(*) FROM 员工详细资料 "
            "WHERE rowid > ? GROUP BY 1)"_s + upsert.arg(u"部门"_s)).toUtf8();
    QStringList longer;
    for (const QString &column : {u"员工编号"_s, u"姓名"_s, u"身份证号"_s, u"联系电话"_s}) {
        out << (u"INSERT INTO 短词计数 (列, 词, 人数) SELECT * FROM (SELECT '%1', g, count(*) FROM (SELECT DISTINCT e.rowid, "
                "lower(substr(e.%1, p.n, k.k)) AS g "_s.arg(column) + grams.arg(column) + u") GROUP BY g)"_s
                + upsert.arg(u"列, 词"_s)).toUtf8();
        longer << u"length(%1) > 4000"_s.arg(column);
    }
    out << (u"INSERT OR IGNORE INTO 姓名短词 (词, 员工编号) SELECT DISTINCT lower(substr(e.姓名, p.n, k.k)), e.员工编号 "_s
            + grams.arg(u"姓名"_s) + u" AND e.员工编号 IS NOT NULL"_s).toUtf8();
    out << (u"INSERT INTO 短词计数 (列, 词, 人数) SELECT * FROM (SELECT '', '', count(*) AS n FROM 员工详细资料 WHERE rowid > ? "
            "AND (%1)) WHERE n > 0 ON CONFLICT (列, 词) DO UPDATE SET 人数 = 人数 + excluded.人数"_s.arg(longer.join(u" OR "_s)))
               .toUtf8();
    out << u"INSERT INTO 短词计数 (列, 词, 人数) SELECT * FROM (SELECT '员工编号', '', count(*) AS n FROM 员工详细资料 "
           "WHERE rowid > ? AND 员工编号 GLOB '*[^0-9A-Z]*') WHERE n > 0 ON CONFLICT (列, 词) DO UPDATE SET 人数 = 人数 + "
           "excluded.人数"_s.toUtf8();
    return out;
}

/// The text of the trigger named name, as the file keeps it.
QByteArray triggerText(const QString &name)
{
    Recordset rs;
    rs.open(u"select sql from sqlite_master where type = 'trigger' and name = ?"_s, *gConnection, CursorType::Static,
            LockType::ReadOnly, {name});
    return rs.eof() ? QByteArray() : rs.field(0).text().toUtf8();
}

/// The same rows written by a bare script on the same file, schema and search index: one insert
/// of every column per row and, as the log keeps a new employee, one entry holding its row, all
/// in one transaction. The log's triggers are off meanwhile: the script writes the entries. As
/// a script that knows FTS5 and the kept counts would, it sets the index's and the counts'
/// insert triggers aside, indexes and counts the new rows in one statement per table and puts
/// the triggers back, in the same transaction.
void BM_Bare_Script(benchmark::State &state)
{
    emptyEmployees();
    EmployeeImport checked(WorkbookReader::readFirstSheet(g_workbook), *gConnection);
    std::vector<QString> names;
    QStringList quoted, marks, pairs;
    for (const auto &column : Schema::employeeColumns()) {
        names.push_back(column);
        quoted << quoteIdentifier(column);
        marks << u"?"_s;
        const QString value = u"e."_s + quoteIdentifier(column);
        pairs << u"'%1'"_s.arg(column)
              << (column == u"隶属部门" ? u"coalesce((select d.隶属部门 from 隶属部门 d where d.id = e.隶属部门), e.隶属部门)"_s
                                        : value);
    }
    // Each checked row's values by column of the table.
    std::vector<std::vector<QVariant>> rows;
    for (const ImportRow &row : checked.rows()) {
        std::vector<QVariant> values(names.size());
        for (std::size_t i = 0; i < checked.columns().size(); ++i)
            for (std::size_t c = 0; c < names.size(); ++c)
                if (names[c] == checked.columns()[i].name)
                    values[c] = row.values[i];
        rows.push_back(std::move(values));
    }
    sqlite3 *db = Engine::liveDb(gConnection->handle());
    const QByteArray insert = u"insert into 员工详细资料 (%1) values (%2)"_s.arg(quoted.join(u", "_s), marks.join(u", "_s)).toUtf8();
    const QByteArray entry =
        u"insert into 变更记录 (事件, 时间, 帐号, 类别, 表名, 记录键, 字段, 旧值, 新值, 行号, 说明) select ?, "
        "strftime('%Y-%m-%d %H:%M:%S','now','localtime'), 'admin', '新增', '员工详细资料', e.员工编号, '', NULL, "
        "json_object(%1), e.rowid, '导入' from 员工详细资料 e where e.rowid = last_insert_rowid()"_s.arg(pairs.join(u", "_s))
            .toUtf8();
    QStringList indexed;
    for (const QString &column : SearchIndex::columns())
        indexed << quoteIdentifier(column);
    const QByteArray fill = u"insert into 员工全文索引 (rowid, %1) select rowid, %1 from 员工详细资料"_s.arg(indexed.join(u", "_s))
                                .toUtf8();
    const QByteArray indexTrigger = triggerText(u"员工全文索引_新增"_s);
    const QByteArray countTrigger = triggerText(u"短词计数_新增"_s);
    const QList<QByteArray> counting = bareCountStatements();
    dropLogTriggers();
    for (auto _ : state) {
        state.PauseTiming();
        emptyEmployees();
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_int64 after = 0;
        {
            sqlite3_stmt *last = nullptr;
            sqlite3_prepare_v2(db, "select coalesce(max(rowid), 0) from 员工详细资料", -1, &last, nullptr);
            if (sqlite3_step(last) == SQLITE_ROW)
                after = sqlite3_column_int64(last, 0);
            sqlite3_finalize(last);
        }
        sqlite3_exec(db, "drop trigger 员工全文索引_新增", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "drop trigger 短词计数_新增", nullptr, nullptr, nullptr);
        sqlite3_stmt *adding = nullptr, *logging = nullptr;
        sqlite3_prepare_v2(db, insert.constData(), int(insert.size()), &adding, nullptr);
        sqlite3_prepare_v2(db, entry.constData(), int(entry.size()), &logging, nullptr);
        for (const std::vector<QVariant> &values : rows) {
            for (std::size_t c = 0; c < values.size(); ++c) {
                const QVariant &v = values[c];
                const int at = int(c) + 1;
                if (v.isNull()) {
                    sqlite3_bind_null(adding, at);
                } else if (v.typeId() == QMetaType::QString) {
                    const QByteArray text = v.toString().toUtf8();
                    sqlite3_bind_text(adding, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                } else if (v.typeId() == QMetaType::Double) {
                    sqlite3_bind_double(adding, at, v.toDouble());
                } else {
                    sqlite3_bind_int64(adding, at, v.toLongLong());
                }
            }
            sqlite3_step(adding);
            sqlite3_reset(adding);
            sqlite3_bind_int64(logging, 1, 1);
            sqlite3_step(logging);
            sqlite3_reset(logging);
        }
        sqlite3_finalize(adding);
        sqlite3_finalize(logging);
        // The table was emptied: every row is new.
        sqlite3_exec(db, fill.constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, indexTrigger.constData(), nullptr, nullptr, nullptr);
        for (const QByteArray &sql : counting) {
            sqlite3_stmt *count = nullptr;
            sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &count, nullptr);
            sqlite3_bind_int64(count, 1, after);
            sqlite3_step(count);
            sqlite3_finalize(count);
        }
        sqlite3_exec(db, countTrigger.constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    restoreLogTriggers();
    if (!KeptCounts::agrees(db))
        state.SkipWithError("the bare script's kept counts disagree with its rows");
    state.counters["rows"] = double(rows.size());
}

BENCHMARK(BM_Export_AllColumns)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Read_Workbook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Check_Rows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Write_Rows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Bare_Script)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import_AllColumns)->Unit(benchmark::kMillisecond)->Iterations(3);
// In this order: each takes away or puts back one of the two.
BENCHMARK(BM_Import_NoLog)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import_NoLogNoIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import_NoIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import_SynonymsAndTitle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Import_Xls)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(u"config"_s).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    auto options = takeIntOptions(argc, argv, {{"employees", 20000}, {"departments", 300}});
    g_employees = options["employees"];
    const QString dbPath = QDir(home.path()).filePath(u"Data.mdb"_s);
    if (!generateInChild(dbPath, g_employees, options["departments"]))
        return 1;
    g_workbook = QDir(home.path()).filePath(u"员工.xlsx"_s);

    FakeDesktop fake;
    fake.programDir = home.path();
    setDesktop(&fake);
    g_desktop = &fake;
    gConnString = connectionStringFor(home.path());
    gConnection->setCursorLocation(CursorLocation::Client);
    gConnection->open(gConnString);
    gUserName = u"admin"_s;
    gIsSuper = true;

    // The windows borrow the main window's file dialog, and the import rebuilds its tree.
    auto *window = new frmInfo;
    window->load();
    window->tag = u"11"_s; // the notices are not part of what is measured
    window->showForm();
    QCoreApplication::processEvents();

    // The workbooks imported: the export's own, then its copies.
    {
        auto *out = new frmOutput;
        out->showForm();
        out->cmdselect_Click(0);
        fake.fileAnswers = {g_workbook};
        out->cmdOut_Click();
        out->unload();
        QCoreApplication::processEvents();
    }
    g_synonyms = QDir(home.path()).filePath(u"名册.xlsx"_s);
    writeSynonymCopy(g_workbook, g_synonyms);
    g_legacy = convertToXls(g_workbook, home.path());
    if (g_legacy.isEmpty())
        std::printf("LibreOffice (soffice) not found or failed: the .xls case is skipped\n");

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const MessageRecord &message : fake.messages)
        if (message.icon != MsgIcon::Information)
            std::printf("message: %s\n", qPrintable(message.text));
    if (!fake.messages.isEmpty())
        std::printf("last message: %s\n", qPrintable(fake.messages.constLast().text));
    reporter.printRatio("import of every column (read, preview, write) vs export", "BM_Import_AllColumns",
                        "BM_Export_AllColumns", 4.0);
    reporter.printRatio("the import's writing (rows, index, log) vs a bare script writing the same", "BM_Write_Rows",
                        "BM_Bare_Script", 1.2);
    reporter.printRatio("import without the change log vs export", "BM_Import_NoLog", "BM_Export_AllColumns", 2.0);
    reporter.printRatio("import without the search index vs export", "BM_Import_NoIndex", "BM_Export_AllColumns", 2.0);
    reporter.printRatio("import without either vs export", "BM_Import_NoLogNoIndex", "BM_Export_AllColumns", 2.0);
    reporter.printRatio("import with synonyms and a title row vs exact headers", "BM_Import_SynonymsAndTitle",
                        "BM_Import_AllColumns", 1.1);
    if (!g_legacy.isEmpty())
        reporter.printRatio("import of the .xls vs the same .xlsx", "BM_Import_Xls", "BM_Import_AllColumns", 2.0);

    gAskOnExit = false;
    window->unload();
    QCoreApplication::processEvents();
    setDesktop(nullptr);
    return 0;
}
