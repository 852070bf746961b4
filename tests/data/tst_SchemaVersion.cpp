#include "support/TestMain.h"
#include "support/TestProgramDir.h"
#include "support/TestServer.h"

#include "copy/DataCopy.h"
#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/DatabaseFile.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "data/SchemaVersion.h"
#include "data/file/FileHandle.h"
#include "data/file/FileSchemaVersion.h"
#include "data/file/SearchIndex.h"
#include "data/server/ServerConnect.h"
#include "data/server/ServerSchema.h"
#include "data/server/ServerSchemaVersion.h"
#include "text/Password.h"

#include <libpq-fe.h>

#include <QCryptographicHash>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

/// Rows in every table of the first schema, with values of each kind a file may hold: text with
/// quotes and supplementary-plane characters, NULLs, integers, reals, dates, bytes.
const QStringList Rows = {
    u"INSERT INTO 系统管理员 (用户名, 密码, 权限) VALUES ('admin', 'stored-hash', 1)"_s,
    u"INSERT INTO 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) VALUES (1, '销售部', '', '卖''货''', 1)"_s,
    u"INSERT INTO 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) VALUES (2, '华北区', '销售部', NULL, 2)"_s,
    u"INSERT INTO 员工详细资料 (员工编号, 隶属部门, 姓名, 性别, 出生日期, 年龄, 地址, 个人简历, 备注) "
    "VALUES ('E01', 1, '王小明', '男', '1958-03-01', 68, '北京市海淀区中关村大街1号', '一九七八年进厂', x'89504e470d0a1a0a00ff')"_s,
    u"INSERT INTO 员工详细资料 (员工编号, 隶属部门, 姓名, 配偶年龄) VALUES ('E03', 2, '李四', 61.5)"_s,
    u"INSERT INTO 员工详细资料 (员工编号, 隶属部门, 姓名, 地址) VALUES ('E02', 2, '𠀀𠀁𠀂 Élodie', NULL)"_s,
    u"INSERT INTO 公司信息 (公司名称) VALUES ('红星机械厂')"_s,
    u"INSERT INTO Note (ID, Note, isDay) VALUES (1, '明日停电', '2026-12-31')"_s,
    u"INSERT INTO 可查询列表清单 (TableName) VALUES ('民族')"_s,
    u"INSERT INTO 民族 (民族) VALUES ('汉族')"_s,
};

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Every row of every table the program keeps (the change log when there is one), each value
/// with its storage class, in key order: what an upgrade must leave exactly as it was.
QStringList contentsOf(const QString &path)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    FileHandle handle(raw);
    // The tables of a later version and the change log where the file has them.
    const auto present = [raw](const QString &table) {
        auto stmt = Engine::prepare(raw, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
        Engine::bind(raw, stmt.get(), {table});
        return Engine::step(raw, stmt.get()) && sqlite3_column_int(stmt.get(), 0) == 1;
    };
    QStringList tables;
    for (const Schema::Table &table : Schema::tables())
        if (!Schema::laterTables().contains(table.name) || present(table.name))
            tables << table.name;
    if (present(QString::fromUtf16(ChangeLog::Table)))
        tables << QString::fromUtf16(ChangeLog::Table);
    QStringList out;
    for (const QString &table : tables) {
        auto stmt = Engine::prepare(raw, u"SELECT * FROM %1 ORDER BY rowid"_s.arg(quoteIdentifier(table)).toUtf8());
        while (Engine::step(raw, stmt.get())) {
            QStringList row{table};
            for (int c = 0; c < sqlite3_column_count(stmt.get()); ++c) {
                const QByteArray bytes(static_cast<const char *>(sqlite3_column_blob(stmt.get(), c)),
                                       sqlite3_column_bytes(stmt.get(), c));
                row << QString::number(sqlite3_column_type(stmt.get(), c)) + u':' + QString::fromLatin1(bytes.toHex());
            }
            out << row.join(u'|');
        }
    }
    return out;
}

/// A file made by the statements of an earlier version, holding Rows; its header records no version.
void makeFile(const QString &path, const QStringList &statements)
{
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
             SQLITE_OK);
    FileHandle handle(raw);
    Engine::run(raw, "PRAGMA journal_mode=DELETE");
    for (const QString &sql : statements + Rows)
        Engine::run(raw, sql.toUtf8().constData());
    // A super user who can log in: a restore's check takes nothing less.
    auto stmt = Engine::prepare(raw, "UPDATE 系统管理员 SET 密码 = ? WHERE 用户名 = 'admin'");
    Engine::bind(raw, stmt.get(), {Password::hash(u"pelko"_s)});
    Engine::step(raw, stmt.get());
}

void setFileVersion(const QString &path, int version)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    FileHandle handle(raw);
    Engine::run(raw, QByteArray("PRAGMA user_version = " + QByteArray::number(version)).constData());
}

int versionOf(const QString &path)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    FileHandle handle(raw);
    return FileSchemaVersion::fileVersion(raw);
}

QStringList backupsBeside(const QString &path)
{
    return QDir(QFileInfo(path).dir().filePath(u"bak"_s)).entryList(QDir::Files, QDir::Name);
}

QString formerIndexFill()
{
    QStringList columns;
    for (const QString &column : Schema::employeeTextColumns())
        columns << quoteIdentifier(column);
    return u"INSERT INTO 员工全文索引 (rowid, %1) SELECT rowid, %1 FROM 员工详细资料"_s.arg(columns.join(u", "_s));
}

QString newerRefusal(const QString &path)
{
    return u"数据库“%1”的版本为 %2，由较新版本的程序建立；本程序只能打开版本 %3 及以前的数据库。"
           "请使用较新版本的 Halvenor。数据库未作任何改动。"_s.arg(QDir::toNativeSeparators(path))
        .arg(SchemaVersion::Current + 1)
        .arg(SchemaVersion::Current);
}

} // namespace

class tst_SchemaVersion : public QObject {
    Q_OBJECT
private slots:
    void newFileHoldsTheCurrentVersion();
    void earlierSchemaIsUpgraded_data();
    void earlierSchemaIsUpgraded();
    void newerFileIsRefusedUntouched();
    void failingStepLeavesTheFileAsItWas_data();
    void failingStepLeavesTheFileAsItWas();
    void serverIsUpgradedAndNewerRefused();
    void serverReadingsAreRefilled();
};

void tst_SchemaVersion::newFileHoldsTheCurrentVersion()
{
    TestProgramDir dir;
    QCOMPARE(versionOf(dir.databasePath()), SchemaVersion::Current);
    // The steps are numbered one after another up to the current version.
    const QList<SchemaVersion::Step> &steps = SchemaVersion::steps();
    for (qsizetype i = 0; i < steps.size(); ++i)
        QCOMPARE(steps.at(i).version, int(i + 1));
    QCOMPARE(steps.constLast().version, SchemaVersion::Current);
    // Opening a file of the current version copies nothing.
    Connection conn;
    conn.open(dir.connectionString());
    QCOMPARE(backupsBeside(dir.databasePath()), QStringList());
}

void tst_SchemaVersion::earlierSchemaIsUpgraded_data()
{
    QTest::addColumn<QStringList>("statements");
    const QStringList first = Schema::schemaStatements();
    const QStringList wider = SearchIndex::formerStatements() + QStringList(formerIndexFill());
    QTest::newRow("first schema, no index, no change log") << first;
    QTest::newRow("the wider search index with positions") << first + wider;
    QTest::newRow("the wider index and the change log") << first + wider + ChangeLog::objectStatements();
    // Its index's triggers fill the index as the rows go in.
    QTest::newRow("today's objects, no version recorded")
        << first + SearchIndex::statements() + ChangeLog::objectStatements();
}

void tst_SchemaVersion::earlierSchemaIsUpgraded()
{
    QFETCH(QStringList, statements);
    TestProgramDir dir(false);
    const QString path = dir.databasePath();
    makeFile(path, statements);
    QCOMPARE(versionOf(path), 0);
    const QStringList before = contentsOf(path);
    const QByteArray original = bytesOf(path);
    // The backup check takes it as it is, and reads it without writing.
    DatabaseFile::verify(path, DatabaseFile::Depth::Full);
    QCOMPARE(bytesOf(path), original);

    Connection conn;
    conn.open(dir.connectionString());
    QCOMPARE(conn.schemaVersion(), SchemaVersion::Current);
    conn.close();

    QCOMPARE(versionOf(path), SchemaVersion::Current);
    QCOMPARE(contentsOf(path), before);
    // The file as it was, kept once under a dated name.
    const QStringList copies = backupsBeside(path);
    QCOMPARE(copies.size(), 1);
    QVERIFY2(QRegularExpression(u"^Data\\.mdb\\.版本0-\\d{8}-\\d{6}$"_s).match(copies.first()).hasMatch(),
             qPrintable(copies.first()));
    const QString copy = QFileInfo(path).dir().filePath(u"bak/"_s + copies.first());
    QCOMPARE(bytesOf(copy), original);
    QCOMPARE(QFile::permissions(copy),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    // The folder it made opens for its owner only, whatever the umask.
    QCOMPARE(QFile::permissions(QFileInfo(copy).absolutePath()) & (QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup),
             QFileDevice::Permissions());

    // The upgraded file is this program's schema of now: the restore's check takes it, its
    // search goes through the index of now, and a change is logged.
    DatabaseFile::verify(path, DatabaseFile::Depth::Full);
    conn.open(dir.connectionString());
    QVERIFY(SearchIndex::isPresent(conn));
    const auto condition = SearchIndex::containsCondition(conn, u"姓名"_s, u"王小明"_s);
    QVERIFY(condition);
    Recordset rs;
    rs.open(u"select 员工编号 from v员工详细资料 where "_s + condition->clause, conn, CursorType::Static,
            LockType::ReadOnly, condition->params);
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.field(0).text(), u"E01"_s);
    rs.close();
    conn.execute(u"update 员工详细资料 set 姓名 = '王小亮' where 员工编号 = 'E01'"_s);
    rs.open(u"select 字段, 旧值, 新值 from 变更记录 where 记录键 = 'E01'"_s, conn, CursorType::Static, LockType::ReadOnly);
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.field(1).text(), u"王小明"_s);
    rs.close();
    conn.close();
    // A second open finds it up to date.
    conn.open(dir.connectionString());
    QCOMPARE(backupsBeside(path).size(), 1);
}

void tst_SchemaVersion::newerFileIsRefusedUntouched()
{
    TestProgramDir dir;
    const QString path = dir.databasePath();
    setFileVersion(path, SchemaVersion::Current + 1);
    const QByteArray original = bytesOf(path);

    Connection conn;
    try {
        conn.open(dir.connectionString());
        QFAIL("a newer file opened");
    } catch (const RuntimeError &error) {
        QCOMPARE(error.number(), ErrForeign);
        QCOMPARE(error.description(), newerRefusal(path));
    }
    // The restore's check refuses it in the same words.
    try {
        DatabaseFile::verify(path, DatabaseFile::Depth::Full);
        QFAIL("the check took a newer file");
    } catch (const RuntimeError &error) {
        QCOMPARE(error.description(), newerRefusal(path));
    }
    QCOMPARE(bytesOf(path), original);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({u"Data.mdb"_s}));
}

void tst_SchemaVersion::failingStepLeavesTheFileAsItWas_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("failAfterTheLastStep");
    QTest::addColumn<QString>("failedStep");
    // The log's second index under a name the file already uses: the first step stops after its
    // table and first index are made.
    QTest::newRow("step 1 half done")
        << Schema::schemaStatements() + QStringList(u"CREATE INDEX 变更记录记录索引 ON 隶属部门 (部门职责)"_s)
        << false << u"变更记录表"_s;
    // Every step done, the index and the kept counts filled, then a failure.
    QTest::newRow("the last step done, then a failure") << Schema::schemaStatements() << true
                                                        << SchemaVersion::steps().last().what;
}

void tst_SchemaVersion::failingStepLeavesTheFileAsItWas()
{
    QFETCH(QStringList, statements);
    QFETCH(bool, failAfterTheLastStep);
    QFETCH(QString, failedStep);
    TestProgramDir dir(false);
    const QString path = dir.databasePath();
    makeFile(path, statements);
    const QByteArray original = bytesOf(path);

    QList<FileSchemaVersion::Step> steps = FileSchemaVersion::steps();
    if (failAfterTheLastStep) {
        const auto last = steps.last().apply;
        steps.last().apply = [last](sqlite3 *db) {
            last(db);
            Engine::run(db, "SELECT RAISE(ABORT, '磁盘已满')");
        };
    }
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    FileHandle handle(raw);
    try {
        FileSchemaVersion::upgradeFile(raw, path, steps);
        QFAIL("the upgrade reported success");
    } catch (const RuntimeError &error) {
        const QString prefix = u"不能把数据库“%1”从版本 0 升级到版本 %2（%3）："_s.arg(QDir::toNativeSeparators(path))
                                   .arg(SchemaVersion::Current)
                                   .arg(failedStep);
        QVERIFY2(error.description().startsWith(prefix), qPrintable(error.description()));
        QVERIFY2(error.description().endsWith(u"\r\n数据库未作任何改动。"_s), qPrintable(error.description()));
    }
    QVERIFY(sqlite3_get_autocommit(raw));
    handle.close();
    QCOMPARE(bytesOf(path), original);
    QCOMPARE(backupsBeside(path), QStringList());
    QVERIFY(!QFileInfo::exists(path + u"-journal"_s));
}

void tst_SchemaVersion::serverIsUpgradedAndNewerRefused()
{
    if (!TestServer::conninfo())
        QSKIP(qPrintable(TestServer::reason()));
    const QString conninfo = TestServer::freshDatabase(u"hv_schema_version"_s);
    const ServerConnect::Handle admin = ServerConnect::open(conninfo);
    ServerSchema::create(admin.get(), u"stored-hash"_s);
    QCOMPARE(ServerSchemaVersion::serverVersion(admin.get()), SchemaVersion::Current);
    const QString connection = u"Server="_s + Connection::quoteValue(conninfo) + u';';

    // A database of a build that kept no version: the open records it, the rows stay.
    ServerConnect::exec(admin.get(), "DROP TABLE 数据库版本");
    ServerConnect::exec(admin.get(), "INSERT INTO 隶属部门 (id, 隶属部门, 上层部门, 层次) VALUES (1, '销售部', '', 1)");
    // ... made before the server's search indexes and kept counts, with an employee: the upgrade
    // makes them, the employee's pinyin keys and the head counts.
    for (const char *drop : {"DROP TRIGGER hv_pinyin_pieces_keep ON 员工详细资料", "DROP FUNCTION hv_pinyin_pieces_keep()",
                             "DROP FUNCTION hv_pinyin_pieces_rebuild()", "DROP TABLE hv_pinyin_pieces",
                             "DROP TRIGGER hv_pinyin_keys_keep ON 员工详细资料", "DROP FUNCTION hv_pinyin_keys_keep()",
                             "DROP FUNCTION hv_pinyin_keys_rebuild()", "DROP FUNCTION hv_pinyin_keys(text)",
                             "DROP TABLE hv_pinyin_keys", "DROP INDEX 员工全文索引_1",
                             "DROP TRIGGER hv_dept_heads_keep ON 员工详细资料", "DROP TRIGGER hv_dept_heads_move ON 员工详细资料",
                             "DROP TABLE hv_dept_heads", "DROP INDEX 员工短词索引_2"})
        ServerConnect::exec(admin.get(), drop);
    ServerConnect::exec(admin.get(), "INSERT INTO 员工详细资料 (员工编号, 姓名, 隶属部门) VALUES ('E1', '张三丰', 1)");
    QCOMPARE(ServerSchemaVersion::serverVersion(admin.get()), 0);
    Connection conn;
    conn.open(connection);
    QCOMPARE(conn.schemaVersion(), SchemaVersion::Current);
    conn.close();
    QCOMPARE(ServerSchemaVersion::serverVersion(admin.get()), SchemaVersion::Current);
    const ServerConnect::Result count = ServerConnect::exec(admin.get(), "SELECT count(*) FROM 数据库版本");
    QCOMPARE(QByteArray(PQgetvalue(count.get(), 0, 0)), QByteArray("1"));
    const ServerConnect::Result kept = ServerConnect::exec(admin.get(), "SELECT 隶属部门 FROM 隶属部门");
    QCOMPARE(QString::fromUtf8(PQgetvalue(kept.get(), 0, 0)), u"销售部"_s);
    const ServerConnect::Result searched = ServerConnect::exec(
        admin.get(), "SELECT (SELECT count(*) FROM hv_pinyin_keys WHERE field = '姓名' AND key IN ('zsf', 'zhangsanfeng')), "
                     "to_regclass('员工全文索引_1') IS NOT NULL, (SELECT sum(人数) FROM hv_dept_heads WHERE 部门 = 1), "
                     "to_regclass('员工短词索引_2') IS NOT NULL, "
                     "(SELECT array_to_string(pieces, ' ') FROM hv_pinyin_pieces WHERE field = '姓名')");
    QCOMPARE(QByteArray(PQgetvalue(searched.get(), 0, 0)), QByteArray("2"));
    QCOMPARE(QByteArray(PQgetvalue(searched.get(), 0, 1)), QByteArray("t"));
    QCOMPARE(QByteArray(PQgetvalue(searched.get(), 0, 2)), QByteArray("1"));
    QCOMPARE(QByteArray(PQgetvalue(searched.get(), 0, 3)), QByteArray("t"));
    // The pieces of zsf and zhangsanfeng.
    QCOMPARE(QByteArray(PQgetvalue(searched.get(), 0, 4)),
             QByteArray("a an e en f fe g gs h ha n nf ng s sa sf z zh zs"));
    // A copy into a file is a file of the current version.
    TestProgramDir dir(false);
    DataCopy::copy({true, conninfo}, {false, dir.databasePath()});
    QCOMPARE(versionOf(dir.databasePath()), SchemaVersion::Current);

    // A newer one is refused and stays as it is.
    ServerConnect::exec(admin.get(), "UPDATE 数据库版本 SET 版本 = " + QByteArray::number(SchemaVersion::Current + 1));
    try {
        conn.open(connection);
        QFAIL("a newer server database opened");
    } catch (const RuntimeError &error) {
        QCOMPARE(error.description(), newerRefusal(u"hv_schema_version"_s));
    }
    try {
        DataCopy::copy({true, conninfo}, {false, dir.path() + u"/newer.mdb"_s});
        QFAIL("a newer server database was copied");
    } catch (const RuntimeError &error) {
        QCOMPARE(error.description(), newerRefusal(u"hv_schema_version"_s));
    }
    QVERIFY(!QFileInfo::exists(dir.path() + u"/newer.mdb"_s));
    QCOMPARE(ServerSchemaVersion::serverVersion(admin.get()), SchemaVersion::Current + 1);
}

void tst_SchemaVersion::serverReadingsAreRefilled()
{
    if (!TestServer::conninfo())
        QSKIP(qPrintable(TestServer::reason()));
    const QString conninfo = TestServer::freshDatabase(u"hv_schema_readings"_s);
    const ServerConnect::Handle admin = ServerConnect::open(conninfo);
    ServerSchema::create(admin.get(), u"stored-hash"_s);
    const auto answer = [&admin](const QByteArray &sql) {
        const ServerConnect::Result result = ServerConnect::exec(admin.get(), sql);
        return QString::fromUtf8(PQgetvalue(result.get(), 0, 0));
    };
    const QByteArray readingOfDing = "SELECT readings FROM hv_pinyin_readings WHERE code = x'4e01'::int";
    const QString readings = answer("SELECT string_agg(code || ':' || readings, ' ' ORDER BY code) FROM hv_pinyin_readings");
    const QString surnames =
        answer("SELECT string_agg(ordinal || ':' || characters || ':' || syllables::text, ' ' ORDER BY ordinal) FROM hv_pinyin_surnames");
    QCOMPARE(answer(readingOfDing), u"ding"_s);

    // A database of version 6 whose readings were filled before a character kept its everyday
    // readings only: 丁 still reads zheng too, one reading lost, one surname gone, and its
    // employees' keys were read with them.
    ServerConnect::exec(admin.get(), "UPDATE hv_pinyin_readings SET readings = 'ding,zheng' WHERE code = x'4e01'::int");
    ServerConnect::exec(admin.get(), "DELETE FROM hv_pinyin_readings WHERE code = x'4e09'::int");
    ServerConnect::exec(admin.get(), "DELETE FROM hv_pinyin_surnames WHERE ordinal = 1");
    ServerConnect::exec(admin.get(), "UPDATE 数据库版本 SET 版本 = 6");
    ServerConnect::exec(admin.get(), "INSERT INTO 隶属部门 (id, 隶属部门, 上层部门, 层次) VALUES (1, '销售部', '', 1)");
    ServerConnect::exec(admin.get(), "INSERT INTO 员工详细资料 (员工编号, 姓名, 隶属部门) VALUES ('E1', '丁淑珍', 1), ('E2', '张三', 1)");
    const QByteArray found = "SELECT string_agg(员工编号, ',' ORDER BY 员工编号) FROM 员工详细资料 WHERE pinyin_match(姓名, 'zs')";
    const QByteArray keyed = "SELECT string_agg(key, ',' ORDER BY key) FROM hv_pinyin_keys WHERE field = '姓名'";
    QCOMPARE(answer(found), u"E1"_s);
    QCOMPARE(answer(keyed), u"dingshuzhen,dsz,z#,zhang#,zhengshuzhen,zsz"_s); // 三 unread: #

    Connection conn;
    conn.open(u"Server="_s + Connection::quoteValue(conninfo) + u';');
    QCOMPARE(conn.schemaVersion(), SchemaVersion::Current);
    conn.close();
    QCOMPARE(ServerSchemaVersion::serverVersion(admin.get()), SchemaVersion::Current);
    // The program's readings and surnames, the keys read again with them: zs finds 张三 alone.
    QCOMPARE(answer(readingOfDing), u"ding"_s);
    QCOMPARE(answer("SELECT string_agg(code || ':' || readings, ' ' ORDER BY code) FROM hv_pinyin_readings"), readings);
    QCOMPARE(answer("SELECT string_agg(ordinal || ':' || characters || ':' || syllables::text, ' ' ORDER BY ordinal) FROM hv_pinyin_surnames"),
             surnames);
    QCOMPARE(answer(found), u"E2"_s);
    QCOMPARE(answer(keyed), u"dingshuzhen,dsz,zhangsan,zs"_s);
}

HV_TEST_MAIN(tst_SchemaVersion)
#include "tst_SchemaVersion.moc"
