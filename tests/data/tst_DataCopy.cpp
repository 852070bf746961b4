/*
 * Copies a whole data set between a data file and a PostgreSQL database, in both directions, and
 * checks the command-line tool that copies or sets up a server database. The copy tests build a
 * source in a temporary directory, alter it with the stock SQLite engine or plain SQL on the
 * server, copy it, and compare both sides through the sqlite3 client and libpq instead of the
 * program's own record sets. Refusal tests compare the complete message and then look at what the
 * target still holds. Before a test runs, init() gives it a new directory, or skips it when there
 * is no server.
 */
#include "support/TestMain.h"
#include "support/TestServer.h"

#include "Generator.h"
#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "copy/DataCopy.h"
#include "text/Password.h"
#include "core/RuntimeError.h"
#include "data/Schema.h"
#include "data/server/ServerConnect.h"
#include "data/server/ServerSchema.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

/// Runs statements on a file with the stock engine (no change log of the program's own).
void onFile(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a wrong path fails here instead of making a new empty file. By
    // default a failed QCOMPARE returns from this helper only, so the calling test runs on,
    // already marked as failed.
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // The text is copied before sqlite3_free releases it, and the result is checked last, so that
    // a failing statement does not leave the database open.
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

/// What the stock client writes for the rows of table (its statements, values as stored).
QByteArray dump(const QString &path, const QString &table)
{
    QProcess client;
    // The dump has the CREATE statement and one INSERT per row with literals that show each
    // value's kind ('30' against 30, '' against NULL), so equal dumps mean equal kinds as well as
    // equal values.
    client.start(u"sqlite3"_s, {path, u".dump '%1'"_s.arg(table)});
    client.waitForFinished(60000);
    return client.readAllStandardOutput();
}

/// Every row of a query on a file as text, one line each.
QStringList fileRows(const QString &path, const QString &sql)
{
    QProcess client;
    client.start(u"sqlite3"_s, {path, sql});
    client.waitForFinished(60000);
    // The client separates columns with '|' by default, the form serverRows builds too. Skipping
    // empty parts removes the piece after the last line break.
    return QString::fromUtf8(client.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Runs a statement on the server and returns its rows in the form of fileRows, so that the two can
// be compared directly. NULL and empty text both give an empty cell; a test that must tell them
// apart asks IS NULL. An UPDATE or CREATE gives an empty list.
QStringList serverRows(const QString &conninfo, const QByteArray &sql)
{
    const ServerConnect::Handle conn = ServerConnect::open(conninfo);
    const ServerConnect::Result result = ServerConnect::exec(conn.get(), sql);
    QStringList rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        QStringList cells;
        for (int c = 0; c < PQnfields(result.get()); ++c)
            cells << QString::fromUtf8(PQgetvalue(result.get(), r, c));
        rows << cells.join(u'|');
    }
    return rows;
}

// The description of the RuntimeError the copy raises. A copy that goes through gives a text of
// its own, so a missing refusal is plain to see in the test's output.
QString copyFailure(const DataCopy::Place &from, const DataCopy::Place &to)
{
    try {
        DataCopy::copy(from, to);
    } catch (const RuntimeError &error) {
        return error.description();
    }
    return u"(copied)"_s;
}

// The flag that comes first in a Place tells how its text is read: as connection parameters when
// true, as a file path when false.
DataCopy::Place server(const QString &conninfo)
{
    return {true, conninfo};
}

DataCopy::Place file(const QString &path)
{
    return {false, path};
}

} // namespace

class tst_DataCopy : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so rows of one
    // table do not see each other's files.
    void init()
    {
        if (!TestServer::conninfo())
            QSKIP(qPrintable(u"没有可用的 PostgreSQL 服务器："_s + TestServer::reason()));
        // Assigning a new directory destroys the previous one together with its a.mdb and b.mdb.
        // This matters because a copy refuses a target file that already exists.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void fileToServerAndBack()
    {
        // A generated company with what an exact copy has to keep: gaps in the row numbers,
        // auto-numbers counted past the last row, NULL beside the empty text, texts with line
        // breaks, tabs, backslashes and a character outside the BMP, an account type other
        // than 0 and 1, and change log entries.
        const QString a = path(u"a.mdb"_s);
        generateCompany(a, 120, 12, 7);
        onFile(a, uR"(
            DELETE FROM 员工详细资料 WHERE rowid IN (3, 50, 51);
            UPDATE 员工详细资料 SET 备注 = 'line 1' || char(13, 10) || '	tab \ back ''quote'' 𠮷' WHERE rowid = 4;
            UPDATE 员工详细资料 SET 职责 = '', 特长 = NULL, 年龄 = -7 WHERE rowid = 5;
            INSERT INTO 隶属部门 (隶属部门, 上层部门, 层次) VALUES ('临时', '', 1);
            DELETE FROM 隶属部门 WHERE 隶属部门 = '临时';
            INSERT INTO Note (Note, isDay) VALUES ('公告一', '2024-02-29'), ('公告二', NULL);
            INSERT INTO 系统管理员 (用户名, 密码, 权限) VALUES ('clerk', NULL, 2);
            INSERT INTO 员工照片 (员工编号, 照片, 格式, 宽度, 高度)
                VALUES ('E1', x'00FF5C090A0D5C5C4E', 'PNG', 3, 4), ('E2', randomblob(700000), 'JPEG', 600, 800),
                       ('E3', x'', 'PNG', 0, 0);
            )"_s);
        onFile(a, ChangeLog::objectStatements().join(u";\n"_s));
        onFile(a, uR"(
            INSERT INTO 变更记录 (事件, 时间, 帐号, 类别, 表名, 记录键, 字段, 旧值, 新值, 行号, 说明)
                VALUES (1, '2024-03-01 08:00:00', 'admin', '修改', '员工详细资料', 'E1', '姓名', '张三', '张叁', 4, NULL),
                       (2, '2024-03-02 09:30:00', 'admin', '删除', 'Note', '9', 'Note', '旧公告', NULL, 9, '清理');
            )"_s);
        // The program's own entries keep each value of its kind: the old 年龄 an integer, a
        // date as text. A text of digits stays text, a real a real, also a whole or a huge one.
        {
            // This update goes through the program's own connection so that it is logged, which
            // onFile would not do. The braces end the connection's life before onFile opens the
            // same file again.
            Connection used;
            used.open(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s + Connection::quoteValue(a));
            used.execute(u"update 员工详细资料 set 年龄 = 31, 出生日期 = '1990-01-02', 备注 = null where rowid = 6"_s);
        }
        onFile(a, uR"(
            INSERT INTO 变更记录 (事件, 时间, 帐号, 类别, 表名, 记录键, 字段, 旧值, 新值, 行号, 说明)
                VALUES (90, '2024-03-03 10:00:00', 'admin', '修改', 'x', 'k', 'a', '30', 30, 1, NULL),
                       (90, '2024-03-03 10:00:00', 'admin', '修改', 'x', 'k', 'b', 2.5, 3.0, 1, NULL),
                       (90, '2024-03-03 10:00:00', 'admin', '修改', 'x', 'k', 'c', 1e300, -0.125, 1, NULL),
                       (90, '2024-03-03 10:00:00', 'admin', '修改', 'x', 'k', 'd', -9223372036854775808, 'a' || char(34) || 'b\c' || char(10, 1), 1, NULL);
            )"_s);
        // Checks the source before the copy: had the log stored 年龄 as text here, the round trip
        // would still match and would prove nothing about integers.
        QCOMPARE(fileRows(a, u"SELECT typeof(旧值), typeof(新值) FROM 变更记录 WHERE 行号 = 6 AND 字段 = '年龄'"_s),
                 QStringList{u"integer|integer"_s});

        const QString there = TestServer::freshDatabase(u"hv_datacopy_trip"_s);
        const auto copied = DataCopy::copy(file(a), server(there));
        QCOMPARE(copied.size(), DataCopy::tables().size());
        // 120 generated employees less the deleted row numbers 3, 50 and 51 leave 117.
        QCOMPARE(copied.at(1), std::pair(u"员工详细资料"_s, qint64(117)));

        // On the server each row keeps its number as its key.
        QCOMPARE(serverRows(there, "SELECT hv_rowid, 员工编号 FROM 员工详细资料 ORDER BY hv_rowid"),
                 fileRows(a, u"SELECT rowid, 员工编号 FROM 员工详细资料 ORDER BY rowid"_s));
        QCOMPARE(serverRows(there, "SELECT 备注 FROM 员工详细资料 WHERE hv_rowid = 4"),
                 QStringList{u"line 1\r\n\ttab \\ back 'quote' 𠮷"_s});
        // A picture's bytes as they were, the bytes COPY's text form escapes among them.
        QCOMPARE(serverRows(there, "SELECT 员工编号, encode(照片, 'hex'), 格式, 宽度, 高度 FROM 员工照片 ORDER BY 员工编号"),
                 fileRows(a, u"SELECT 员工编号, lower(hex(照片)), 格式, 宽度, 高度 FROM 员工照片 ORDER BY 员工编号"_s));
        // f for 职责, which is empty but not NULL, and t for 特长, which is NULL.
        QCOMPARE(serverRows(there, "SELECT 职责 IS NULL, 特长 IS NULL, 年龄 FROM 员工详细资料 WHERE hv_rowid = 5"),
                 QStringList{u"f|t|-7"_s});
        // New rows continue after the copied ones, and after the file's auto-numbers.
        const auto lastNumber = [&](const char *table, const char *column) {
            // Asks the sequence behind a column for the last number it gave out. One that was not
            // moved on after the copy would give NULL, an empty cell, and fail the comparison.
            return serverRows(there, "SELECT pg_sequence_last_value(pg_get_serial_sequence('" + QByteArray(table) + "', '"
                                         + column + "'))");
        };
        QCOMPARE(lastNumber("员工详细资料", "hv_rowid"), fileRows(a, u"SELECT max(rowid) FROM 员工详细资料"_s));
        // Compared with the file's counter and not with max(id): the deleted 临时 used up a number
        // past the last row, and that number must not be given out again.
        QCOMPARE(lastNumber("隶属部门", "id"), fileRows(a, u"SELECT seq FROM sqlite_sequence WHERE name = '隶属部门'"_s));
        QCOMPARE(lastNumber("变更记录", "id"), fileRows(a, u"SELECT max(id) FROM 变更记录"_s));
        // The server keeps logged values in a text form that shows their kind: text in quotes with
        // escapes, numbers bare. So '30' becomes "30" with its quotes, 30 stays bare, 3.0 keeps
        // its .0, and 1e300 is written out as a 1 with 300 zeros.
        QCOMPARE(serverRows(there, "SELECT 旧值, 新值 FROM 变更记录 WHERE 事件 = 90 ORDER BY id"),
                 (QStringList{u"\"30\"|30"_s, u"2.5|3.0"_s, u"1"_s + QString(300, u'0') + u".0|-0.125"_s,
                              u"-9223372036854775808|\"a\\\"b\\\\c\\n\\u0001\""_s}));

        // Back through the tool, into a new file.
        const QString b = path(u"b.mdb"_s);
        QProcess tool;
        tool.start(QStringLiteral(MAKE_DATABASE_PATH), {u"--copy"_s, u"server:"_s + there, b});
        QVERIFY(tool.waitForFinished(120000));
        QCOMPARE(tool.exitCode(), 0);
        QVERIFY(tool.readAllStandardOutput().contains("员工详细资料 117 行"));
        for (const QString &table : DataCopy::tables())
            QCOMPARE(dump(b, table), dump(a, table));
        // A dump leaves out the row numbers of an ordinary table, so they are compared on their
        // own.
        QCOMPARE(fileRows(b, u"SELECT rowid, 员工编号 FROM 员工详细资料 ORDER BY rowid"_s),
                 fileRows(a, u"SELECT rowid, 员工编号 FROM 员工详细资料 ORDER BY rowid"_s));
        // The auto-number counters are in sqlite_sequence, which the dump of another table does
        // not include.
        QCOMPARE(fileRows(b, u"SELECT name, seq FROM sqlite_sequence ORDER BY name"_s),
                 fileRows(a, u"SELECT name, seq FROM sqlite_sequence ORDER BY name"_s));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(b).constData(), &info), 0);
        // The mask removes the file type bits from st_mode. What remains must be read and write
        // for the owner and nothing for group and others.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }

    void refusedValues_data()
    {
        QTest::addColumn<QString>("change");  // on the file, before it goes to the server
        QTest::addColumn<QString>("message");
        const QString row = u"不能原样复制：表“员工详细资料”行号 2 的"_s;
        // Ten characters twice and one more make 21, just one over the limit of 20.
        QTest::newRow("too long") << u"UPDATE 员工详细资料 SET 姓名 = '一二三四五六七八九十一二三四五六七八九十一' WHERE rowid = 2"_s
                                  << row + u"“姓名”有 21 个字符，目标的列最多 20 个字符。"_s;
        // The form is right but 2023 is no leap year. The round trip above copies 2024-02-29
        // without complaint.
        QTest::newRow("no such day") << u"UPDATE 员工详细资料 SET 出生日期 = '2023-02-29' WHERE rowid = 2"_s
                                     << row + u"“出生日期”不是 yyyy-MM-dd 形式的日期。"_s;
        QTest::newRow("other date form") << u"UPDATE 员工详细资料 SET 合同终止日期 = '2024/1/5' WHERE rowid = 2"_s
                                         << row + u"“合同终止日期”不是 yyyy-MM-dd 形式的日期。"_s;
        QTest::newRow("number as a date") << u"UPDATE 员工详细资料 SET 离职日期 = 45000 WHERE rowid = 2"_s
                                          << row + u"“离职日期”是整数，目标的列是 date。"_s;
        // SQLite keeps a text it cannot turn into a number as text, even in a number column, so a
        // file can hold values that the server's column type has no place for.
        QTest::newRow("text in a number") << u"UPDATE 员工详细资料 SET 年龄 = '三十' WHERE rowid = 2"_s
                                          << row + u"“年龄”是文本，目标的列是 smallint。"_s;
        // smallint ends at 32767 and begins at -32768; this row and the next lie beyond either
        // end.
        QTest::newRow("beyond smallint") << u"UPDATE 员工详细资料 SET 配偶年龄 = 40000 WHERE rowid = 2"_s
                                         << row + u"“配偶年龄”超出目标的列（smallint）的范围。"_s;
        QTest::newRow("below smallint") << u"UPDATE 员工详细资料 SET 年龄 = -40000 WHERE rowid = 2"_s
                                        << row + u"“年龄”超出目标的列（smallint）的范围。"_s;
        QTest::newRow("fraction") << u"UPDATE 员工详细资料 SET 年龄 = 30.5 WHERE rowid = 2"_s
                                  << row + u"“年龄”是小数，目标的列是 smallint。"_s;
        QTest::newRow("bytes") << u"UPDATE 员工详细资料 SET 备注 = x'00ff' WHERE rowid = 2"_s
                               << row + u"“备注”是二进制数据，目标的列是 text。"_s;
        // SQLite can store a zero character inside a text, PostgreSQL's text type cannot.
        QTest::newRow("nul in a text") << u"UPDATE 员工详细资料 SET 地址 = 'a' || char(0) || 'b' WHERE rowid = 2"_s
                                       << row + u"“地址”含有空字符或无效的 UTF-8 文本。"_s;
        QTest::newRow("other table") << u"UPDATE Note SET isDay = 'today' WHERE ID = 1"_s
                                     << u"不能原样复制：表“Note”行号 1 的“isDay”不是 yyyy-MM-dd 形式的日期。"_s;
    }

    void refusedValues()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        const QString a = path(u"a.mdb"_s);
        generateCompany(a, 5, 3, 3);
        // Gives the "other table" row its Note with ID 1. It has to be there before the change
        // runs, or that UPDATE would touch nothing and the copy would succeed.
        onFile(a, u"INSERT INTO Note (Note, isDay) VALUES ('x', '2024-01-01')"_s);
        onFile(a, change);
        const QString there = TestServer::freshDatabase(u"hv_datacopy_refused"_s);
        QCOMPARE(copyFailure(file(a), server(there)), message);
        // Nothing of the copy stays on the server.
        const ServerConnect::Handle conn = ServerConnect::open(there);
        QVERIFY(ServerSchema::isEmpty(conn.get()));
    }

    void refusedServerValues_data()
    {
        // PostgreSQL's date type holds more than yyyy-MM-dd can express: infinity, years after
        // 9999 and years BC. The server accepts these changes, and the refusal comes on the way to
        // the file.
        QTest::addColumn<QByteArray>("change"); // on the server, before it goes to a file
        QTest::addColumn<QString>("message");
        QTest::newRow("infinity") << QByteArray("UPDATE 员工详细资料 SET 出生日期 = 'infinity' WHERE hv_rowid = 1")
                                  << u"不能原样复制：表“员工详细资料”行号 1 的“出生日期”不是 yyyy-MM-dd 形式的日期。"_s;
        QTest::newRow("five-digit year") << QByteArray("UPDATE 员工详细资料 SET 入本单位日期 = '10000-01-01' WHERE hv_rowid = 1")
                                         << u"不能原样复制：表“员工详细资料”行号 1 的“入本单位日期”不是 yyyy-MM-dd 形式的日期。"_s;
        // In ISO style the server writes this as 0044-03-15 BC, whose first ten characters look
        // like an ordinary date. Only the whole text shows that it is not one.
        QTest::newRow("before Christ") << QByteArray("UPDATE 员工详细资料 SET 何时工作 = '0044-03-15 BC' WHERE hv_rowid = 1")
                                       << u"不能原样复制：表“员工详细资料”行号 1 的“何时工作”不是 yyyy-MM-dd 形式的日期。"_s;
    }

    void refusedServerValues()
    {
        QFETCH(QByteArray, change);
        QFETCH(QString, message);
        const QString a = path(u"a.mdb"_s);
        generateCompany(a, 3, 2, 5);
        const QString there = TestServer::freshDatabase(u"hv_datacopy_server_refused"_s);
        DataCopy::copy(file(a), server(there));
        // Called just to run the change; an UPDATE returns no rows.
        serverRows(there, change);
        const QString b = path(u"b.mdb"_s);
        QCOMPARE(copyFailure(server(there), file(b)), message);
        QVERIFY(!QFile::exists(b));
        // SQLite keeps its rollback journal beside the database under this name, so a copy broken
        // off must not leave that behind either.
        QVERIFY(!QFile::exists(b + u"-journal"_s));
    }

    void newTargetsOnly()
    {
        const QString a = path(u"a.mdb"_s);
        Schema::createDatabase(a);
        const QString there = TestServer::freshDatabase(u"hv_datacopy_taken"_s);
        // A table that is not the program's own is enough to make the database count as taken.
        serverRows(there, "CREATE TABLE 其他 (x int)");
        QCOMPARE(copyFailure(file(a), server(there)), u"服务器上的数据库不是空的（public 中已有表），不能复制到这里。"_s);
        QCOMPARE(serverRows(there, "SELECT tablename FROM pg_tables WHERE schemaname = 'public'"), QStringList{u"其他"_s});

        const QString empty = TestServer::freshDatabase(u"hv_datacopy_taken2"_s);
        DataCopy::copy(file(a), server(empty));
        const QString b = path(u"b.mdb"_s);
        // Makes a file of zero bytes. It counts as existing all the same, and its size of 0 after
        // the refusal shows that nothing was written to it.
        QFile(b).open(QIODevice::WriteOnly);
        QCOMPARE(copyFailure(server(empty), file(b)), u"文件“%1”已存在，复制的目标必须是新文件。"_s.arg(b));
        QCOMPARE(QFileInfo(b).size(), 0);
        // b exists here as well, yet the message is about the kinds of the two places, so that
        // check comes before the one for an existing file.
        QCOMPARE(copyFailure(file(a), file(b)), u"只能在数据文件和数据库服务器之间复制。"_s);
    }

    void makeDatabaseOnServer()
    {
        const QString there = TestServer::freshDatabase(u"hv_datacopy_make"_s);
        QProcess tool;
        tool.start(QStringLiteral(MAKE_DATABASE_PATH), {u"--admin-password-file=-"_s, u"--server"_s, there});
        // The blanks and the line break around the password are not part of it: the check below
        // verifies it without them.
        tool.write(u" 新密码 \n"_s.toUtf8());
        // Ends the tool's standard input, so that reading it to the end does not wait for more.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        const QStringList admin = serverRows(there, "SELECT 用户名, 权限, 密码 FROM 系统管理员");
        QCOMPARE(admin.size(), 1);
        QVERIFY(admin[0].startsWith(u"admin|1|"_s));
        // section takes everything from the third field on, so a '|' within the stored hash would
        // not cut it short.
        QVERIFY(Password::verify(admin[0].section(u'|', 2), u"新密码"_s));
        QCOMPARE(serverRows(there, "SELECT count(*) FROM 民族"), QStringList{u"56"_s});

        // A second run finds the tables and leaves them alone.
        tool.start(QStringLiteral(MAKE_DATABASE_PATH), {u"--server"_s, there});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardError()),
                 u"make-database: 服务器上的数据库不是空的（public 中已有表），只能在空数据库中建立。\n"_s);
        QCOMPARE(serverRows(there, "SELECT 用户名 FROM 系统管理员"), QStringList{u"admin"_s});

        // A password never goes on the command line.
        tool.start(QStringLiteral(MAKE_DATABASE_PATH), {u"--server"_s, there + u" password=secret"_s});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardError()),
                 u"make-database: 连接参数中不能包含密码。程序不保存密码，请把密码写入 ~/.pgpass 文件（权限 0600）。\n"_s);
    }

private:
    // Valid only after init() has set m_dir.
    QString path(const QString &name) const { return QDir(m_dir->path()).filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

HV_TEST_MAIN(tst_DataCopy)
#include "tst_DataCopy.moc"
