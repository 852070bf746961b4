/*
 * Checks two lookups by table: describeEngine, which turns an SQLite result code and the engine's
 * message into a text for the user, and describeError, which does so for the program's own error
 * numbers. Qt Test runs each data slot first, then calls the slot of the same name once per row,
 * so column names and types must match the QFETCH lines. Texts are compared whole, down to the
 * punctuation.
 */
#include "support/TestMain.h"

#include "core/RuntimeError.h"

#include <QtTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

class tst_ErrorTable : public QObject {
    Q_OBJECT
private slots:
    void engineTexts_data();
    void engineTexts();
    void ownTexts_data();
    void ownTexts();
};

void tst_ErrorTable::engineTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");
    QTest::newRow("locked") << SQLITE_LOCKED << u"database table is locked"_s
                            << u"数据库中的表已被锁定，暂时不能访问。请稍后再试。"_s;
    // An extended code: 517 is 5 + 2 * 256, and its low byte is SQLITE_BUSY. The text must be the
    // same as in the "busy" row.
    QTest::newRow("busy after a snapshot") << SQLITE_BUSY_SNAPSHOT << u"database is locked"_s
                                           << u"数据库正被其他程序使用，暂时不能访问。请稍后再试。"_s;
    // Extended code 1544 has the low byte 8, SQLITE_READONLY, and the engine's message is also
    // that of the "read-only" row. Only the full code tells the folder apart, so it must be looked
    // at before it is cut to its low byte.
    QTest::newRow("read-only folder") << SQLITE_READONLY_DIRECTORY << u"attempt to write a readonly database"_s
                                      << u"不能更新。数据库文件所在的文件夹为只读。"_s;
    QTest::newRow("damaged") << SQLITE_CORRUPT << u"database disk image is malformed"_s << u"数据库文件已损坏。"_s;
    QTest::newRow("not a database") << SQLITE_NOTADB << u"file is not a database"_s << u"不可识别的数据库格式。"_s;
    QTest::newRow("disk error") << SQLITE_IOERR_WRITE << u"disk I/O error"_s << u"读写数据库文件时发生磁盘或网络错误。"_s;
    QTest::newRow("cannot open") << SQLITE_CANTOPEN << u"unable to open database file"_s << u"不能打开数据库文件。"_s;
    // SQLITE_ERROR covers many failures, so here the message decides: the name after "no such
    // view: " is lifted into the text.
    QTest::newRow("missing view") << SQLITE_ERROR << u"no such view: v员工详细资料"_s << u"找不到表或查询“v员工详细资料”。"_s;
    // A message of no known pattern goes whole into the brackets, so that the cause is not lost.
    QTest::newRow("other statement error keeps its detail")
        << SQLITE_ERROR << u"table 员工详细资料 has no column named 工龄"_s
        << u"SQL 语句不能执行（table 员工详细资料 has no column named 工龄）。"_s;
    QTest::newRow("busy") << SQLITE_BUSY << u"database is locked"_s
                          << u"数据库正被其他程序使用，暂时不能访问。请稍后再试。"_s;
    QTest::newRow("read-only") << SQLITE_READONLY << u"attempt to write a readonly database"_s
                               << u"不能更新。数据库或对象为只读。"_s;
    QTest::newRow("disk full") << SQLITE_FULL << u"database or disk is full"_s << u"磁盘已满，不能写入数据库。"_s;
    QTest::newRow("too big") << SQLITE_TOOBIG << u"string or blob too big"_s
                             << u"文本或数据太大，超出了数据库允许的长度。"_s;
    QTest::newRow("missing table") << SQLITE_ERROR << u"no such table: 隶属部门"_s << u"找不到表或查询“隶属部门”。"_s;
    QTest::newRow("pattern too complex") << SQLITE_ERROR << u"LIKE or GLOB pattern too complex"_s
                                         << u"LIKE 的匹配模式太复杂。"_s;
    QTest::newRow("duplicate key") << SQLITE_CONSTRAINT_UNIQUE << u"UNIQUE constraint failed: 系统管理员.用户名"_s
                                   << u"索引中出现重复的值，更改未能保存。"_s;
    // The message here speaks of a disk error, yet the code must win.
    QTest::newRow("a trigger's refusal reads as a broken rule") << SQLITE_CONSTRAINT_TRIGGER << u"磁盘读写错误。"_s
                                                                << u"数据不符合数据库的规则，更改未能保存。"_s;
    QTest::newRow("out of memory") << SQLITE_NOMEM << u"out of memory"_s << u"内存不足。"_s;
    // Neither 999 nor its low byte, 231, is an SQLite result code, so the message comes back
    // unchanged.
    QTest::newRow("unknown code keeps the engine's words") << 999 << u"something new"_s << u"something new"_s;
}

void tst_ErrorTable::engineTexts()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, description);
    QCOMPARE(describeEngine(code, message), description);
}

void tst_ErrorTable::ownTexts_data()
{
    // The numbers that were once defined twice, each with its one meaning.
    QTest::addColumn<long>("number");
    // Written as a plain literal, so that renumbering a constant fails here even if its text still
    // fits.
    QTest::addColumn<long>("expected");
    QTest::addColumn<QString>("text");
    QTest::newRow("out of memory") << long(ErrOutOfMemory) << 7L << u"内存不足"_s;
    QTest::newRow("workbook too large") << long(ErrWorkbookTooLarge) << 3035L
                                        << u"工作簿解压后太大，为安全起见未读取任何数据。"_s;
    QTest::newRow("file access") << long(ErrFileAccess) << 75L << u"路径/文件访问错误。"_s;
    QTest::newRow("invalid use of null") << long(ErrInvalidUseOfNull) << 94L << u"无效使用 Null"_s;
    QTest::newRow("workbook format") << long(ErrWorkbookFormat) << 321L << u"无效的文件格式。"_s;
    QTest::newRow("workbook write") << long(ErrWorkbook) << 1004L << u"不能写入工作簿。"_s;
    QTest::newRow("damaged database") << long(ErrDamaged) << 3049L << u"数据库文件已损坏。"_s;
    QTest::newRow("foreign database") << long(ErrForeign) << 3078L << u"数据库中没有本程序的表或查询。"_s;
    QTest::newRow("backwards on a forward-only cursor") << long(ErrIllegalOperation) << 3219L
                                                        << u"在此上下文中不允许操作。"_s;
    QTest::newRow("no current record")
        << long(ErrNoCurrentRecord) << 3021L
        << u"BOF 或 EOF 中有一个是“真”，或者当前的记录已被删除，所需的操作要求一个当前的记录。"_s;
    // No constant stands behind this number, so both number columns are the same literal and the
    // row tests only the fallback text.
    QTest::newRow("a number outside the table") << 12345L << 12345L << u"数据访问错误。"_s;
}

void tst_ErrorTable::ownTexts()
{
    QFETCH(long, number);
    QFETCH(long, expected);
    QFETCH(QString, text);
    // A failed QCOMPARE leaves the function, so a wrong number is reported before its text is
    // looked up.
    QCOMPARE(number, expected);
    QCOMPARE(describeError(ErrorNumber(number)), text);
}

HV_TEST_MAIN(tst_ErrorTable)
#include "tst_ErrorTable.moc"
