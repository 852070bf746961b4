/*
 * Makes, alters and reads database files for tests that back up and restore. tamperedBackups fills
 * a data table whose rows hold a kind, statements and the expected refusal; makeTampered turns the
 * kind and statements into a file by way of writeFile, damage or runSql. rowsOf, employeesIn,
 * newestLogged and integrityOf reduce a file to strings that can be compared before and after. The
 * helpers share no state: each opens the file by its path and keeps nothing open between calls. A
 * failed check inside a helper returns from that helper alone, so the failure is recorded while
 * the caller runs on.
 */
#pragma once

// Database files for the backup tests: reading, damaging and tampering with copies of Data.mdb.

#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/SchemaVersion.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

// An empty result stands both for an empty file and for one that could not be opened, so a test
// comparing two results should know that the first was not empty.
inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

/// Overwrites the root page of the employee table with a pattern: the catalogue stays
/// readable (the file still opens), the table does not.
inline void damage(const QString &path)
{
    // The root page and page size are read with SQLite and the connection is closed before the
    // file is opened for writing, so the pattern goes in behind no open handle.
    int page = 0, pageSize = 0;
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "select rootpage, (select page_size from pragma_page_size) from sqlite_master "
                               "where name = '员工详细资料'", -1, &stmt, nullptr);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            page = sqlite3_column_int(stmt, 0);
            pageSize = sqlite3_column_int(stmt, 1);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    // Page 1 holds the catalogue itself, so a table's root is above 1; 0 means that the table was
    // not found or the query failed.
    QVERIFY(page > 1 && pageSize > 0);
    QFile file(path);
    // ReadWrite keeps the content, where WriteOnly alone would truncate the file. SQLite numbers
    // pages from 1: root page 5 with pages of 4096 bytes starts at byte 4 * 4096 = 16384, and
    // exactly one page is overwritten.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(qint64(page - 1) * pageSize));
    QCOMPARE(file.write(QByteArray(pageSize, '\x5a')), qint64(pageSize));
}

/// Employee numbers and names through a connection of the test's own.
inline QStringList employeesIn(const QString &path)
{
    // Reads through the program's own data classes, unlike the helpers that call SQLite directly.
    // Each entry is number, blank, name; a table without rows gives an empty list.
    Connection db;
    db.open(u"Data Source="_s + path + u';');
    Recordset rs;
    rs.open(u"select 员工编号, 姓名 from 员工详细资料 order by 员工编号"_s, db, CursorType::Dynamic, LockType::ReadOnly);
    QStringList rows;
    for (; !rs.eof(); rs.moveNext())
        rows << rs.field(0).text() + u' ' + rs.field(1).text();
    return rows;
}

/// Every row of every table of a database file, each value with its kind, in rowid order; the
/// newest entries of the change log left out (dropLogged of them).
inline QStringList rowsOf(const QString &path, int dropLogged = 0)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // SQLite's text pointer is valid just until the next step or finalize, so the text is copied
    // into a QString at once.
    const auto column = [](sqlite3_stmt *stmt, int i) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)));
    };
    QStringList tables, rows;
    sqlite3_stmt *stmt = nullptr;
    // Names starting with sqlite, such as sqlite_sequence, are SQLite's own bookkeeping and are
    // left out. The sort by name gives two files the same table order, so their lists can be
    // compared directly.
    sqlite3_prepare_v2(db, "select name from sqlite_master where type = 'table' and name not like 'sqlite%' order by name",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        tables << column(stmt, 0);
    sqlite3_finalize(stmt);
    for (const QString &table : tables) {
        // Builds one expression per column: the integer 1 becomes integer:1 and the text '1'
        // becomes text:'1', so a change of kind shows. quote turns NULL into the word NULL; a bare
        // NULL would make the whole concatenated row NULL.
        QStringList parts;
        sqlite3_prepare_v2(db, QStringLiteral("select name from pragma_table_info('%1')").arg(table).toUtf8().constData(),
                           -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            parts << QStringLiteral("typeof(\"%1\") || ':' || quote(\"%1\")").arg(column(stmt, 0));
        sqlite3_finalize(stmt);
        // The two-argument arg fills both places in one pass, so a %1 within the column
        // expressions would not be replaced again.
        QString sql = QStringLiteral("select '%1|' || %2 from \"%1\"").arg(table, parts.join(u" || '|' || "_s));
        // Entries are dropped by id, not by count: with a highest id of 12 and dropLogged 2, ids
        // up to 10 remain. The newest ids must be consecutive for exactly that many to go.
        if (table == u"变更记录")
            sql += QStringLiteral(" where id <= (select max(id) - %1 from 变更记录)").arg(dropLogged);
        sql += u" order by rowid"_s;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows << column(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

/// The newest entry of the change log in a database file: 类别, 记录键 and 说明.
inline QString newestLogged(const QString &path)
{
    // The highest id counts as the newest. A log without entries gives an empty string, as does an
    // entry with NULL in one of the three columns, since || with NULL yields NULL.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "select 类别 || '|' || 记录键 || '|' || 说明 from 变更记录 order by id desc limit 1", -1, &stmt,
                       nullptr);
    QString entry;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        entry = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return entry;
}

/// Runs statements on a database file through a connection of the test's own.
inline void runSql(const QString &path, const char *sql)
{
    // sqlite3_open creates a file that does not exist, which makeTampered uses to build a database
    // from nothing. sqlite3_exec runs the statements in turn and stops at the first error, leaving
    // the effects of the earlier ones.
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // The message is copied before its buffer is freed, and the check comes last because a failing
    // QVERIFY2 returns at once and would leave the connection open.
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

/// The dated copies in the bak folder, newest first.
inline QStringList datedCopiesIn(const QString &folder)
{
    // The names carry a time in fixed-width digits, so reversed name order is newest first. The
    // entries are bare file names without the folder.
    return QDir(folder).entryList({u"人力资源-*.bak"_s}, QDir::Files, QDir::Name | QDir::Reversed);
}

/// The time in a dated copy's name, as the window shows it.
inline QString takenOf(const QString &datedName)
{
    // The prefix 人力资源- is 5 characters and the time 15: 人力资源-20260504-090807.bak gives 2026-05-04
    // 09:08:07.
    return QDateTime::fromString(datedName.mid(5, 15), u"yyyyMMdd-HHmmss"_s).toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// Qt reports the rights of the file's owner and those of the current user as separate flags, so
// both pairs belong in a comparison with a file's permissions.
inline const QFileDevice::Permissions OwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

/// Backups that a restore must refuse, each made from a sound copy of Data.mdb (or from nothing),
/// with the reason the refusal names (%1: the file).
inline void tamperedBackups()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QString>("reason");
    // Filling %1 with the text %1 keeps that place open for the file name while %2 takes the
    // detail; the test puts the path in later.
    const QString foreign = u"文件“%1”不是本程序的数据库（%2）。"_s;
    // The search index's triggers name every text column: a column goes only after them.
    const QByteArray dropSearchTriggers =
        "DROP TRIGGER 员工全文索引_新增; DROP TRIGGER 员工全文索引_修改; DROP TRIGGER 员工全文索引_删除; ";
    QTest::newRow("truncated") << u"truncated"_s << QByteArray() << u"文件“%1”已损坏，不能作为数据库使用。"_s;
    QTest::newRow("damaged") << u"damaged"_s << QByteArray() << u"文件“%1”已损坏，不能作为数据库使用。"_s;
    QTest::newRow("not a database") << u"text"_s << QByteArray() << u"文件“%1”不是数据库，或已严重损坏。"_s;
    QTest::newRow("another program's") << u"foreign"_s << QByteArray() << foreign.arg(u"%1"_s, u"缺少表“系统管理员”"_s);
    // Built from SchemaVersion::Current, so the row stays one version ahead when the schema moves
    // on.
    QTest::newRow("of a newer version")
        << u"sql"_s << QByteArray("PRAGMA user_version = " + QByteArray::number(SchemaVersion::Current + 1))
        << u"数据库“%1”的版本为 "_s + QString::number(SchemaVersion::Current + 1)
               + u"，由较新版本的程序建立；本程序只能打开版本 "_s + QString::number(SchemaVersion::Current)
               + u" 及以前的数据库。请使用较新版本的 Halvenor。数据库未作任何改动。"_s;
    QTest::newRow("trigger emptying employees")
        << u"sql"_s
        << QByteArray("CREATE TRIGGER 清空 AFTER UPDATE ON 员工详细资料 BEGIN DELETE FROM 员工详细资料; END")
        << foreign.arg(u"%1"_s, u"含有本程序没有的触发器“清空”"_s);
    QTest::newRow("trigger raising accounts")
        << u"sql"_s << QByteArray("CREATE TRIGGER 提权 AFTER INSERT ON 系统管理员 BEGIN UPDATE 系统管理员 SET 权限=1; END")
        << foreign.arg(u"%1"_s, u"含有本程序没有的触发器“提权”"_s);
    QTest::newRow("view showing accounts")
        << u"sql"_s
        << QByteArray("DROP VIEW v员工详细资料; CREATE VIEW v员工详细资料 AS SELECT 用户名 AS 员工编号, 密码 AS 姓名 FROM 系统管理员")
        << foreign.arg(u"%1"_s, u"查询“v员工详细资料”的定义与本程序的不同"_s);
    QTest::newRow("password column renamed")
        << u"sql"_s << QByteArray("ALTER TABLE 系统管理员 RENAME COLUMN 密码 TO 口令")
        << foreign.arg(u"%1"_s, u"表“系统管理员”缺少列“密码”"_s);
    QTest::newRow("name column dropped")
        << u"sql"_s << dropSearchTriggers + QByteArray("DROP VIEW v员工详细资料; ALTER TABLE 员工详细资料 DROP COLUMN 姓名")
        << foreign.arg(u"%1"_s, u"表“员工详细资料”缺少列“姓名”"_s);
    QTest::newRow("remarks column dropped")
        << u"sql"_s << dropSearchTriggers + QByteArray("DROP VIEW v员工详细资料; ALTER TABLE 员工详细资料 DROP COLUMN 备注")
        << foreign.arg(u"%1"_s, u"表“员工详细资料”缺少列“备注”"_s);
    // SQLite has no statement to change a column's type, so the column is dropped and added again
    // under the same name.
    QTest::newRow("column of another type")
        << u"sql"_s
        << dropSearchTriggers + QByteArray("DROP VIEW v员工详细资料; ALTER TABLE 员工详细资料 DROP COLUMN 备注; "
                      "ALTER TABLE 员工详细资料 ADD COLUMN 备注 BLOB")
        << foreign.arg(u"%1"_s, u"表“员工详细资料”的列“备注”类型为“BLOB”，应为“LONGTEXT”"_s);
    // Definitions rewritten in place: the columns' rules differ where the text looks alike.
    const auto rewritten = [](const char *table, const char *from, const char *to) {
        // The texts land inside SQL string literals, so a quote must be doubled: DEFAULT '''' here
        // stands for DEFAULT '' in the definition. A from text that does not occur changes nothing
        // and raises no error.
        return QByteArray("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, '") + from
            + "', '" + to + "') WHERE name = '" + table + "'; PRAGMA writable_schema = OFF";
    };
    QTest::newRow("default quoted as a name, so a text")
        << u"sql"_s << rewritten("系统管理员", "BIT DEFAULT 0", "BIT DEFAULT \"0\"")
        << foreign.arg(u"%1"_s, u"表“系统管理员”的列“权限”默认值为“\"0\"”，应为“0”"_s);
    QTest::newRow("default changed")
        << u"sql"_s << rewritten("隶属部门", "DEFAULT ''''", "DEFAULT ''总部''")
        << foreign.arg(u"%1"_s, u"表“隶属部门”的列“上层部门”默认值为“'总部'”，应为“''”"_s);
    QTest::newRow("primary key lost")
        << u"sql"_s << rewritten("隶属部门", "id INTEGER PRIMARY KEY AUTOINCREMENT", "id INTEGER")
        << foreign.arg(u"%1"_s, u"表“隶属部门”的列“id”不是主键，应为主键"_s);
    QTest::newRow("NOT NULL lost")
        << u"sql"_s << rewritten("变更记录", "事件 INTEGER NOT NULL", "事件 INTEGER")
        << foreign.arg(u"%1"_s, u"表“变更记录”的列“事件”可以为空，应为不可为空"_s);
    // The index goes first, since it would refuse the second E001. The refusal names the missing
    // index, not the repeated number.
    QTest::newRow("unique index dropped, number twice")
        << u"sql"_s
        << QByteArray("DROP INDEX 员工编号索引; INSERT INTO 员工详细资料 (员工编号, 隶属部门, 姓名) VALUES ('E001', 1, '冒名')")
        << foreign.arg(u"%1"_s, u"缺少索引“员工编号索引”"_s);
    QTest::newRow("table of its own") << u"sql"_s << QByteArray("CREATE TABLE 后门 (x)")
                                      << foreign.arg(u"%1"_s, u"含有本程序没有的表“后门”"_s);
    QTest::newRow("no accounts") << u"sql"_s << QByteArray("DELETE FROM 系统管理员")
                                 << u"文件“%1”中没有超级用户帐号，用它将无人能管理用户。"_s;
    QTest::newRow("no super user") << u"sql"_s << QByteArray("UPDATE 系统管理员 SET 权限 = 0")
                                   << u"文件“%1”中没有超级用户帐号，用它将无人能管理用户。"_s;
    // Super users whose stored password the login cannot check: no one could log in.
    const QString locked = u"文件“%1”中没有可以登录的超级用户帐号，恢复后将无人能登录。"_s;
    // Argon2's m is in KiB: 65536 is 64 MiB and 4194304 is 4 GiB. In the last entry the hash is
    // copied to clerk before the super users' hashes are emptied; the other way round clerk would
    // get an empty one.
    const std::pair<const char *, QByteArray> hashes[] = {
        {"empty password hash", "UPDATE 系统管理员 SET 密码 = ''"},
        {"NULL password hash", "UPDATE 系统管理员 SET 密码 = NULL"},
        {"plain-text password", "UPDATE 系统管理员 SET 密码 = 'pelko'"},
        {"Argon2 string cut short", "UPDATE 系统管理员 SET 密码 = substr(密码, 1, 80)"},
        {"Argon2 asking 4 GiB to check", "UPDATE 系统管理员 SET 密码 = replace(密码, 'm=65536', 'm=4194304')"},
        {"Argon2i, not Argon2id", "UPDATE 系统管理员 SET 密码 = replace(密码, '$argon2id$', '$argon2i$')"},
        {"usable hash on an ordinary user only",
         "INSERT INTO 系统管理员 (用户名, 密码, 权限) SELECT 'clerk', 密码, 0 FROM 系统管理员; "
         "UPDATE 系统管理员 SET 密码 = '' WHERE 权限 <> 0"},
    };
    for (const auto &[name, sql] : hashes)
        QTest::newRow(name) << u"sql"_s << sql << locked;
}

/// Writes the tampered backup of the row to path, from a sound copy of database.
inline void makeTampered(const QString &database, const QString &path, const QString &kind, const QByteArray &sql)
{
    // Neither copying nor SQLite creates folders, so the folder comes first. The file itself must
    // not exist yet, because QFile::copy does not overwrite.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (kind == u"text") {
        writeFile(path, QByteArray("员工名单\n王小明\n").repeated(200));
        return;
    }
    if (kind == u"foreign") {
        runSql(path, "create table 客户 (名称 text); insert into 客户 values ('甲')");
        return;
    }
    QVERIFY(QFile::copy(database, path));
    if (kind == u"truncated")
        QVERIFY(QFile::resize(path, QFileInfo(path).size() / 2));
    else if (kind == u"damaged")
        damage(path);
    else
        runSql(path, sql.constData());
}

inline QString integrityOf(const QString &path)
{
    // SQLite answers the single word ok for a sound file and otherwise one row per problem, of
    // which the first is returned.
    Connection db;
    db.open(u"Data Source="_s + path + u';');
    Recordset rs;
    rs.open(u"PRAGMA integrity_check"_s, db, CursorType::Dynamic, LockType::ReadOnly);
    return rs.field(0).text();
}
