// The data layer on both engines: the same record-set and command behaviour on the file and on
// a PostgreSQL server, and the refusal of a write to a row that another user changed.

#include "ErrorOf.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"
#include "support/TestServer.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "text/Password.h"
#include "data/PreparedStatement.h"
#include "data/Recordset.h"
#include "data/RowReader.h"
#include "data/server/ServerSchema.h"

#include <QtTest>

#include <libpq-fe.h>

#include <memory>

namespace {

/// One data set on the engine a test row names: a fresh Data.mdb, or a fresh database on the
/// test server with the program's schema. Two departments (ids 1, 2).
struct Store {
    // Null for the server engine. For the file engine it keeps the directory object alive as long
    // as the Store whose connectionString points into it.
    std::unique_ptr<TestProgramDir> dir;
    // Tests that need a second user open another Connection with the same string.
    QString connectionString;

    // Any name but "file" leads to the server branch, which asks TestServer for a database at
    // once. Tests therefore run SKIP_WITHOUT_SERVER before they construct a Store.
    explicit Store(const QString &engine)
    {
        if (engine == u"file") {
            dir = std::make_unique<TestProgramDir>();
            connectionString = dir->connectionString();
        } else {
            const QString conninfo = TestServer::freshDatabase(u"hv_engines"_s);
            // The schema is created over plain libpq because Connection::open refuses a database
            // without the program's tables, as refusesAServerItCannotUse shows.
            PGconn *conn = PQconnectdb(conninfo.toUtf8().constData());
            ServerSchema::create(conn, Password::hash(u"pelko"_s));
            PQfinish(conn);
            // Connection parameters can contain blanks and equals signs of their own; quoteValue
            // keeps them together as the one value of Server.
            connectionString = u"Server="_s + Connection::quoteValue(conninfo) + u';';
        }
        Connection c;
        c.open(connectionString);
        // The order of the two inserts decides the ids: 总部 gets 1 and 财务部 gets 2, the numbers that
        // the tests write into 隶属部门.
        c.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values ('总部', '', '管理', 1)"_s);
        c.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values ('财务部', '总部', '记帐', 2)"_s);
    }
    // Adds an employee to 财务部 unless told otherwise. The birth date is the same for everyone, and
    // readsTheViewInOrder relies on it.
    void addEmployee(Connection &c, const QString &number, const QString &name, int department = 2)
    {
        c.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 出生日期) values (?, ?, ?, ?)"_s,
                  {number, department, name, QDate(1980, 5, 1)});
    }
};

bool serverMissing()
{
    return !TestServer::conninfo().has_value();
}

// The shared body of the _data slots: the test then runs once with "file" and once with "server",
// the words that Store and SKIP_WITHOUT_SERVER compare.
void engines()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("file") << u"file"_s;
    QTest::newRow("server") << u"server"_s;
}

// A macro because QSKIP returns from the function it stands in; inside a helper function it would
// leave only the helper, and the test would go on without a server.
#define SKIP_WITHOUT_SERVER(engine)                                                                           \
    if ((engine) == u"server" && serverMissing())                                                             \
    QSKIP(qPrintable(u"没有可用的 PostgreSQL 服务器："_s + TestServer::reason()))

/// An employee's stored row, each value with its kind, and its row number.
QStringList storedRow(Connection &c, const QString &number)
{
    // The row number is selected first, so first() of the result is its cell and mid(1) the rest.
    // A cell reads name=type:text, as in 隶属部门=int:2, so the number 45 and the text "45" differ. An
    // unknown employee gives an empty list.
    RowReader rows(c, u"select rowid as r, * from 员工详细资料 where 员工编号 = ?"_s, {number});
    QStringList cells;
    if (rows.next())
        for (int i = 0; i < rows.fieldCount(); ++i)
            cells << rows.fieldName(i) + u'=' + QString::fromLatin1(rows.value(i).typeName()) + u':' + rows.text(i);
    return cells;
}

// The texts of one column in the record set's order. textAt counts rows from 0.
QStringList column(Recordset &rs, int index)
{
    QStringList values;
    for (int row = 0; row < rs.recordCount(); ++row)
        values << rs.textAt(row, index);
    return values;
}

} // namespace

// Qt Test pairs each test with the slot of the same name plus _data, which here supplies the
// engine. The last test has no such slot, as it concerns the server alone. Tests that take an
// engine build their own Store and share no data.
class tst_Engines : public QObject {
    Q_OBJECT
private slots:
    void readsTheViewInOrder_data() { engines(); }
    void readsTheViewInOrder();
    void writesRoundTrip_data() { engines(); }
    void writesRoundTrip();
    void refusesAWriteOverAnotherUsersChange_data() { engines(); }
    void refusesAWriteOverAnotherUsersChange();
    void transactionsAndCommands_data() { engines(); }
    void transactionsAndCommands();
    void readsLargeResultsInPieces_data() { engines(); }
    void readsLargeResultsInPieces();
    void notesSaveInABatch_data() { engines(); }
    void notesSaveInABatch();
    void unorderedRowsStayInKeyOrderAfterAnUpdate_data() { engines(); }
    void unorderedRowsStayInKeyOrderAfterAnUpdate();
    void contractsDueByADate_data() { engines(); }
    void contractsDueByADate();
    void deletedEmployeesComeBack_data() { engines(); }
    void deletedEmployeesComeBack();
    void deletedEmployeesComeBackFromTheLog_data() { engines(); }
    void deletedEmployeesComeBackFromTheLog();
    void refusesAServerItCannotUse();
};

// Without ORDER BY, PostgreSQL may return an updated row after the others, as it writes a new
// version of it elsewhere. Rows must still come in key order, as they do from the file.
void tst_Engines::unorderedRowsStayInKeyOrderAfterAnUpdate()
{
    QFETCH(QString, engine);
    SKIP_WITHOUT_SERVER(engine);
    Store store(engine);
    Connection c;
    c.open(store.connectionString);
    c.execute(u"update 学历 set 学历 = '小学毕业' where 学历 = '小学'"_s);
    Recordset rs;
    rs.open(u"select * from 学历"_s, c, CursorType::Static, LockType::Optimistic);
    const QStringList shown = column(rs, 0);
    QCOMPARE(shown.mid(0, 2), (QStringList{u"小学毕业"_s, u"初中"_s}));
    Recordset view;
    // E2 goes in before E1, so key order is the reverse of the order by number and a sort by 员工编号
    // could not pass for it. The update of E2 then gives the server a reason to return it last.
    store.addEmployee(c, u"E2"_s, u"乙"_s);
    store.addEmployee(c, u"E1"_s, u"甲"_s);
    c.execute(u"update 员工详细资料 set 姓名 = '乙二' where 员工编号 = 'E2'"_s);
    view.open(u"select 员工编号 from v员工详细资料"_s, c);
    QCOMPARE(column(view, 0), (QStringList{u"E2"_s, u"E1"_s}));
}

void tst_Engines::readsTheViewInOrder()
{
    QFETCH(QString, engine);
    SKIP_WITHOUT_SERVER(engine);
    Store store(engine);
    Connection c;
    c.open(store.connectionString);
    // The employees are added in an order that matches none of the sorted results below, so a
    // missing sort shows.
    store.addEmployee(c, u"E3"_s, u"张三"_s);
    store.addEmployee(c, u"E1"_s, u"阿明"_s);
    store.addEmployee(c, u"e2"_s, u"Bob"_s, 1);

    Recordset rs;
    rs.open(u"select * from v员工详细资料 order by 姓名 collate pinyin"_s, c);
    QCOMPARE(rs.recordCount(), 3);
    QCOMPARE(rs.fieldCount(), 48);
    // The server's key column is for internal use: it must not appear among the fields, so that
    // both engines show the same 48.
    QCOMPARE(rs.fieldIndex(u"hv_rowid"_s), -1);
    QCOMPARE(rs.fieldName(0), u"员工编号"_s);
    // Latin letters come first, then 阿 (a) before 张 (zhang).
    QCOMPARE(column(rs, rs.fieldIndex(u"姓名"_s)), (QStringList{u"Bob"_s, u"阿明"_s, u"张三"_s}));
    // The view shows the department's name where the table stores its id. Bob was put into
    // department 1, hence 总部 in the first row.
    QCOMPARE(column(rs, rs.fieldIndex(u"隶属部门"_s)), (QStringList{u"总部"_s, u"财务部"_s, u"财务部"_s}));
    QCOMPARE(rs[u"出生日期"_s].value(), QVariant(QDate(1980, 5, 1)));
    QCOMPARE(rs[u"出生日期"_s].kind(), FieldKind::Date);
    QCOMPARE(rs[u"姓名"_s].definedSize(), 20);
    // The view is what makes the difference: refusesAWriteOverAnotherUsersChange opens the table
    // itself with the same defaults and writes through it.
    QVERIFY(!rs.isUpdatable());

    // The file's LIKE: letter case ignored, no escape character; the number compared without case.
    Recordset like;
    // The pattern b% finds Bob, whose number is e2, and e1 finds E1. PostgreSQL's own LIKE and =
    // would tell the letter cases apart and find neither.
    like.open(u"select 员工编号 from 员工详细资料 where 姓名 like ? or 员工编号 = ? collate nocase order by 员工编号"_s, c,
              CursorType::Dynamic, LockType::ReadOnly, {u"b%"_s, u"e1"_s});
    QCOMPARE(column(like, 0), (QStringList{u"E1"_s, u"e2"_s}));

    Recordset counted;
    counted.open(u"select count(*), max(出生日期) from 员工详细资料"_s, c);
    QCOMPARE(counted.field(0).value().toLongLong(), 3);
    QCOMPARE(counted.field(1).value(), QVariant(u"1980-05-01"_s)); // computed: as stored, on both
}

void tst_Engines::writesRoundTrip()
{
    QFETCH(QString, engine);
    SKIP_WITHOUT_SERVER(engine);
    Store store(engine);
    Connection c;
    c.open(store.connectionString);

    Recordset rs;
    // No employee N1 exists yet, so this opens without a row and serves to add one.
    rs.open(u"select * from 员工详细资料 where 员工编号 = ?"_s, c, CursorType::Dynamic, LockType::Pessimistic,
            {u"N1"_s});
    QVERIFY(rs.isUpdatable());
    rs.addNew();
    rs[u"员工编号"_s] = u"N1"_s;
    rs[u"隶属部门"_s] = 2;
    rs[u"姓名"_s] = u"  李 四 "_s;
    // The date and the age are assigned as text, the way a user types them. They must be stored as
    // the column's kind: 1990-5-6 as a date, "36" as the number 36.
    rs[u"出生日期"_s] = u"1990-5-6"_s;
    rs[u"年龄"_s] = u"36"_s;
    rs[u"备注"_s] = u"第一行\r\n第二行"_s;
    rs.update();
    QCOMPARE(rs[u"出生日期"_s].value(), QVariant(QDate(1990, 5, 6)));

    Connection other;
    // A second connection sees what was really stored, not what the first record set still holds
    // in memory.
    other.open(store.connectionString);
    Recordset back;
    back.open(u"select 姓名, 出生日期, 年龄, 备注, 电子邮件 from 员工详细资料 where 员工编号 = 'N1'"_s, other);
    QCOMPARE(back.recordCount(), 1);
    // Blanks at both ends and in the middle are part of the value.
    QCOMPARE(back[0].value(), QVariant(u"  李 四 "_s));
    QCOMPARE(back[1].value(), QVariant(QDate(1990, 5, 6)));
    QCOMPARE(back[2].value(), QVariant(36));
    QCOMPARE(back[3].value(), QVariant(u"第一行\r\n第二行"_s));
    // A field that was not assigned is NULL, not an empty text.
    QVERIFY(back[4].isNull());

    // Too long for the column, or not a number: refused, nothing written.
    rs[u"姓名"_s] = QString(21, u'张');
    QCOMPARE(errorOf([&] { rs.update(); }), long(ErrFieldTooSmall));
    // Gives up the refused name, so that the delete below starts from the row as it is stored.
    rs.cancelUpdate();

    rs.deleteCurrent();
    back.requery();
    QCOMPARE(back.recordCount(), 0);
}

void tst_Engines::refusesAWriteOverAnotherUsersChange()
{
    QFETCH(QString, engine);
    SKIP_WITHOUT_SERVER(engine);
    Store store(engine);
    Connection first, second;
    first.open(store.connectionString);
    second.open(store.connectionString);
    store.addEmployee(first, u"E1"_s, u"张三"_s);
    store.addEmployee(first, u"E2"_s, u"李四"_s);

    const QString sql = u"select * from 员工详细资料 order by 员工编号"_s;
    Recordset mine, theirs;
    // Both record sets read their rows before either one writes, and the sort puts both on E1
    // without a move.
    mine.open(sql, first);
    theirs.open(sql, second);

    // Another field than the one changed below: a conflict is judged by the whole row, not by the
    // field being written.
    theirs[u"联系电话"_s] = u"010-1"_s;
    theirs.update();

    // The other user's change stays; this one is refused and the row shows what is stored.
    mine[u"姓名"_s] = u"王五"_s;
    QCOMPARE(descriptionOf([&] { mine.update(); }), u"记录已被其他用户修改,请重新打开后再修改。"_s);
    // The refusal also ends the edit: 王五 is dropped and the row is read again, so the user sees
    // the other change before trying once more.
    QCOMPARE(mine.editMode(), EditMode::None);
    QCOMPARE(mine[u"联系电话"_s].text(), u"010-1"_s);
    QCOMPARE(mine[u"姓名"_s].text(), u"张三"_s);
    QCOMPARE(errorOf([&] { mine.deleteCurrent(); }), 0L); // the row as now shown may go

    // A delete of a changed row is refused too; a row gone meanwhile is "deleted".
    mine.moveFirst();
    // This record set still has both rows from its opening, although E1 is deleted by now; its
    // last row is E2.
    theirs.moveLast();
    theirs[u"姓名"_s] = u"李四二"_s;
    theirs.update();
    mine.moveLast();
    // The refused delete reads the row again, as the refused update did, so 李四二 appears below.
    QCOMPARE(errorOf([&] { mine.deleteCurrent(); }), long(ErrRowChanged));
    QCOMPARE(mine[u"姓名"_s].text(), u"李四二"_s);
    theirs.deleteCurrent();
    mine[u"姓名"_s] = u"赵六"_s;
    // A row that no longer exists has an error number of its own, apart from that of a changed
    // row.
    QCOMPARE(errorOf([&] { mine.update(); }), long(ErrRecordDeleted));

    // Both rows are gone: one deleted here after the refusal showed it anew, one by the other user.
    Recordset check;
    check.open(u"select count(*) from 员工详细资料"_s, first);
    QCOMPARE(check.field(0).value().toInt(), 0);
}

void tst_Engines::transactionsAndCommands()
{
    QFETCH(QString, engine);
    SKIP_WITHOUT_SERVER(engine);
    Store store(engine);
    Connection c;
    c.open(store.connectionString);
    store.addEmployee(c, u"E1"_s, u"张三"_s);

    c.beginTrans();
    QCOMPARE(c.execute(u"update 员工详细资料 set 姓名 = ? where 员工编号 = ?"_s, {u"甲"_s, u"E1"_s}), 1);
    // A transaction inside the first one. Its rollback must bring back the deleted rows but keep
    // the outer update to 甲, and the outer transaction must stay open for its own commit.
    c.beginTrans();
    c.execute(u"delete from 员工详细资料"_s);
    c.rollbackTrans();
    QVERIFY(c.inTransaction());
    c.commitTrans();
    QVERIFY(!c.inTransaction());
    // With both levels closed there is nothing left to commit, and that is an error rather than a
    // silent no-op.
    QCOMPARE(errorOf([&] { c.commitTrans(); }), long(ErrNoTransaction));

    c.beginTrans();
    c.execute(u"update 员工详细资料 set 姓名 = '乙'"_s);
    c.rollbackTrans();

    PreparedStatement insert(c, u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values (?, 1, ?)"_s);
    QCOMPARE(insert.execute({u"E2"_s, u"丙"_s}), 1);
    // One value for two placeholders is refused before a row is written; E3 is missing from the
    // list below.
    QCOMPARE(errorOf([&] { insert.execute({u"E3"_s}); }), long(ErrInvalidArgument));

    Recordset rs;
    rs.open(u"select 员工编号, 姓名 from 员工详细资料 order by 员工编号"_s, c);
    // 甲 outlived the inner rollback, while 乙 went with the rollback of its own transaction.
    QCOMPARE(column(rs, 1), (QStringList{u"甲"_s, u"丙"_s}));
    // A unique number taken twice is the engine's refusal, never a quiet success.
    QVERIFY(errorOf([&] { insert.execute({u"E2"_s, u"丁"_s}); }) != 0);
}

void tst_Engines::readsLargeResultsInPieces()
{
    QFETCH(QString, engine);
    SKIP_WITHOUT_SERVER(engine);
    Store store(engine);
    Connection c;
    c.open(store.connectionString);
    // One commit for all 2500 rows instead of one for each.
    c.beginTrans();
    PreparedStatement insert(c, u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values (?, 2, ?)"_s);
    // The number is padded to five digits, so 7 gives E00007 and the order as text is also the
    // order as numbers.
    for (int i = 0; i < 2500; ++i)
        insert.execute({u"E%1"_s.arg(i, 5, 10, QChar(u'0')), u"员工%1"_s.arg(i)});
    c.commitTrans();

    // More rows than the record set keeps at once: read in pages by key, in the query's order.
    Recordset rs;
    rs.open(u"select * from v员工详细资料 order by 员工编号 desc"_s, c);
    QCOMPARE(rs.recordCount(), 2500);
    QCOMPARE(rs.textAt(0, 0), u"E02499"_s);
    QCOMPARE(rs.textAt(2499, 0), u"E00000"_s);
    // Positions count from 1 and the sort is descending, so position p holds number 2500 - p:
    // position 1300 gives 员工1200.
    rs.setAbsolutePosition(1300);
    QCOMPARE(rs[u"姓名"_s].text(), u"员工1200"_s);

    RowReader reader(c, u"select 员工编号 from 员工详细资料 order by 员工编号"_s);
    int rows = 0;
    QString last;
    while (reader.next()) {
        last = reader.text(0);
        ++rows;
    }
    QCOMPARE(rows, 2500);
    QCOMPARE(last, u"E02499"_s);
    // The number of fields can still be asked after the last row has been read.
    QCOMPARE(reader.fieldCount(), 1);
}

void tst_Engines::notesSaveInABatch()
{
    QFETCH(QString, engine);
    SKIP_WITHOUT_SERVER(engine);
    Store store(engine);
    Connection c;
    c.open(store.connectionString);
    Recordset notes;
    notes.open(u"select * from Note"_s, c, CursorType::Static, LockType::BatchOptimistic);
    QCOMPARE(notes.fieldName(0), u"ID"_s);
    QCOMPARE(notes.fieldName(1), u"Note"_s);
    notes.addNew();
    notes[u"Note"_s] = u"周五下午开会"_s;
    notes.update();
    notes.addNew();
    notes[u"Note"_s] = u"体检通知"_s;
    // The second note is still being edited, without an update() of its own, and must be saved
    // along with the first.
    notes.updateBatch();
    // The engine gives out the ID while saving, and the current row must show it without a
    // requery.
    QCOMPARE(notes[u"ID"_s].value().toInt(), 2);
    // The test leaves isDay unset; a new note gets the current date by default.
    QCOMPARE(notes[u"isDay"_s].value(), QVariant(QDate::currentDate()));

    Recordset back;
    back.open(u"select Note from Note order by ID"_s, c);
    QCOMPARE(column(back, 0), (QStringList{u"周五下午开会"_s, u"体检通知"_s}));
}

void tst_Engines::contractsDueByADate()
{
    QFETCH(QString, engine);
    SKIP_WITHOUT_SERVER(engine);
    Store store(engine);
    Connection c;
    c.open(store.connectionString);
    const QString insert = u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 合同终止日期) values (?, 2, ?, ?)"_s;
    // E1 ends on the very day asked for, E2 one day later, and E3 has no date. The limit itself
    // counts as due, and a comparison with NULL is not true, so E1 alone is found.
    c.execute(insert, {u"E1"_s, u"甲"_s, QDate(2026, 12, 31)});
    c.execute(insert, {u"E2"_s, u"乙"_s, QDate(2027, 1, 1)});
    c.execute(insert, {u"E3"_s, u"丙"_s, QVariant()});

    // The query bar's contract query: a date typed by the user, compared as a date.
    Recordset rs;
    rs.open(u"select 员工编号,隶属部门,姓名,合同号,合同签订日期,合同终止日期 from v员工详细资料 where 合同终止日期 <= ? "
            "order by 员工编号"_s,
            c, CursorType::Dynamic, LockType::Pessimistic, {QDate(2026, 12, 31)});
    QCOMPARE(column(rs, 0), (QStringList{u"E1"_s}));
    QCOMPARE(rs[u"合同终止日期"_s].value(), QVariant(QDate(2026, 12, 31)));
}

void tst_Engines::deletedEmployeesComeBack()
{
    QFETCH(QString, engine);
    SKIP_WITHOUT_SERVER(engine);
    Store store(engine);
    Connection c;
    c.open(store.connectionString);
    // 离职类别 is an empty text while other columns stay NULL. Restoring has to keep the two apart.
    c.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 出生日期, 年龄, 备注, 离职类别) "
              "values ('E1', 2, '张三', '1970-05-01', 45, '第一行\r\n第二行', '')"_s);
    store.addEmployee(c, u"E2"_s, u"李四"_s, 1);
    store.addEmployee(c, u"E3"_s, u"王五"_s);
    const QString row = u"select rowid as k, 员工编号, 隶属部门, 姓名, 出生日期, 年龄, 备注, 离职类别, 状态 "
                        "from 员工详细资料 where 员工编号 = ?"_s;
    // Reads one employee's values with their kinds. Index 0 is the row number, 2 the department
    // and 4 the birth date; an unknown employee gives an empty list.
    const auto stored = [&](const QString &number) {
        Recordset rs;
        rs.open(row, c, CursorType::ForwardOnly, LockType::ReadOnly, {number});
        QVariantList values;
        for (int i = 0; !rs.eof() && i < rs.fieldCount(); ++i)
            values << rs.field(i).value();
        return values;
    };
    const QVariantList first = stored(u"E1"_s), second = stored(u"E2"_s);
    QCOMPARE(first.at(4), QVariant(QDate(1970, 5, 1)));

    // Both in one delete; E2's department goes with it. E3 takes E2's row number meanwhile.
    c.beginTrans();
    c.execute(u"delete from 员工详细资料 where 员工编号 in ('E1', 'E2')"_s);
    c.execute(u"delete from 隶属部门 where id = 1"_s);
    c.commitTrans();
    // With E2's old row number in use, restoring has to find E2 another one.
    c.execute(u"update 员工详细资料 set rowid = ? where 员工编号 = 'E3'"_s, {second.at(0)});

    Recordset found;
    found.open(u"select max(事件) from 变更记录 where 类别 = '删除'"_s, c, CursorType::ForwardOnly, LockType::ReadOnly);
    const qint64 event = found.field(0).value().toLongLong();
    const QList<ChangeLog::DeletedEmployee> people = ChangeLog::deletedEmployees(c, event);
    QCOMPARE(people.size(), 2);
    QCOMPARE(people.at(0).number + u'|' + people.at(0).name, u"E1|张三"_s);
    QVERIFY(people.at(0).departmentExists);
    QVERIFY(!people.at(1).departmentExists);
    // Without a replacement department E2 cannot return, and then E1 does not return either,
    // although nothing stands in its way: the restore is all or nothing.
    QCOMPARE(descriptionOf([&] { ChangeLog::restoreEmployees(c, event, people); }),
             u"员工E2原来的部门已不存在,请选择部门。"_s);
    QVERIFY(stored(u"E1"_s).isEmpty());

    // Each value of its own kind again, the row number too where it is free; E2 into department 2.
    ChangeLog::restoreEmployees(c, event, people, 2);
    // The comparison includes the row number, which nobody had taken from E1.
    QCOMPARE(stored(u"E1"_s), first);
    QVariantList moved = stored(u"E2"_s);
    QVERIFY(moved.at(0) != second.at(0));
    QCOMPARE(moved.at(2), QVariant(2));
    // The two values that had to change are set back, so that one comparison covers the rest of
    // the row.
    moved[0] = second.at(0);
    moved[2] = second.at(2);
    QCOMPARE(moved, second);
    Recordset logged;
    // The restore is logged as well, with a note that names the event. One entry for 姓名 per person
    // makes 2.
    logged.open(u"select count(*) from 变更记录 where 类别 = '新增' and 字段 = '姓名' and 说明 = ?"_s, c,
                CursorType::ForwardOnly, LockType::ReadOnly, {u"恢复事件%1删除的人员"_s.arg(event)});
    QCOMPARE(logged.field(0).value().toInt(), 2);
}

void tst_Engines::deletedEmployeesComeBackFromTheLog()
{
    QFETCH(QString, engine);
    SKIP_WITHOUT_SERVER(engine);
    Store store(engine);
    Connection c;
    c.open(store.connectionString);
    const QString insert = u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 出生日期, 年龄, 配偶年龄, 备注) values (?, ?, ?, ?, ?, ?, ?)"_s;
    // Line break, quotation marks and backslash have to survive being written to the log and read
    // back.
    c.execute(insert, {u"E7"_s, 2, u"王五"_s, QDate(1979, 2, 28), 45, 40, u"第一行\n\"引号\" \\"_s});
    // A 0 in 配偶年龄 beside NULL in other columns: the log must not confuse the two.
    c.execute(insert, {u"E8"_s, 2, u"赵六"_s, QVariant(), 30, 0, QVariant()});
    // Kept from before the deletes, as the expected result of the restores.
    const QStringList e7 = storedRow(c, u"E7"_s), e8 = storedRow(c, u"E8"_s);
    QVERIFY(!e7.isEmpty() && !e8.isEmpty());

    c.execute(u"delete from 员工详细资料 where 员工编号 = 'E7'"_s);
    // The search reads numbers by their digits; the delete's entries keep the values' kinds.
    const QList<ChangeLog::Entry> found = ChangeLog::search(c, {{}, {}, {}, u"员工详细资料"_s, {}, u"45"_s});
    // 45 occurs as the new value of the insert and the old value of the delete. The delete is the
    // later one and comes first.
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.first().kind, u"删除"_s);
    QCOMPARE(found.first().oldValue, QVariant(45));
    QCOMPARE(ChangeLog::search(c, {{}, {}, {}, {}, {}, u"\"引号\""_s}).size(), 2);
    const qint64 event = found.first().event;
    const QList<ChangeLog::DeletedEmployee> people = ChangeLog::deletedEmployees(c, event);
    QCOMPARE(people.size(), 1);
    QCOMPARE(people.first().number, u"E7"_s);
    QCOMPARE(people.first().name, u"王五"_s);
    QCOMPARE(people.first().department, QVariant(2));
    QVERIFY(people.first().departmentExists);
    ChangeLog::restoreEmployees(c, event, people);
    QCOMPARE(storedRow(c, u"E7"_s), e7);

    // Its department gone and its row number taken: elsewhere, under a new number.
    c.execute(u"delete from 员工详细资料 where 员工编号 = 'E8'"_s);
    // This time the entries are found by the employee's number, the fifth search field.
    const qint64 gone = ChangeLog::search(c, {{}, {}, {}, {}, u"E8"_s, {}}).first().event;
    c.execute(u"delete from 隶属部门 where id = 2"_s);
    c.execute(u"insert into 员工详细资料 (rowid, 员工编号, 隶属部门, 姓名) values (?, 'E9', 1, '孙七')"_s,
              {e8.first().section(u':', 1).toLongLong()});
    // E8's cell reads r=type:number; the part after the colon went to E9 above, so the old row
    // number is taken.
    const QList<ChangeLog::DeletedEmployee> moved = ChangeLog::deletedEmployees(c, gone);
    QCOMPARE(moved.size(), 1);
    QVERIFY(!moved.first().departmentExists);
    ChangeLog::restoreEmployees(c, gone, moved, 1);
    QStringList expected = e8;
    expected.replaceInStrings(u"隶属部门=int:2"_s, u"隶属部门=int:1"_s);
    const QStringList restored = storedRow(c, u"E8"_s);
    // The first cell is the row number, which has to differ. The remaining cells are compared
    // without it, with the department replaced in the expected values.
    QVERIFY(restored.first() != e8.first());
    QCOMPARE(restored.mid(1), expected.mid(1));
}

void tst_Engines::refusesAServerItCannotUse()
{
    if (serverMissing())
        QSKIP(qPrintable(u"没有可用的 PostgreSQL 服务器："_s + TestServer::reason()));
    Connection c;
    const QString missing = descriptionOf([&] {
        // libpq takes the last value when a keyword is repeated, so the added dbname replaces the
        // one already in the parameters.
        c.open(u"Server="_s + Connection::quoteValue(*TestServer::conninfo() + u" dbname=hv_no_such_database"_s) + u';');
    });
    QVERIFY2(missing.startsWith(u"不能连接数据库服务器："_s), qPrintable(missing));
    QVERIFY2(missing.contains(u"hv_no_such_database"_s), qPrintable(missing));
    // A failed open leaves the connection closed, and the same object is used for the next
    // attempt.
    QVERIFY(!c.isOpen());

    // This database can be reached but has no tables. That is a different refusal from a failed
    // connection, and its message names the database.
    const QString empty = TestServer::freshDatabase(u"hv_engines_empty"_s);
    QCOMPARE(descriptionOf([&] { c.open(u"Server="_s + Connection::quoteValue(empty) + u';'); }),
             u"数据库服务器上的数据库“hv_engines_empty”中没有本程序的表。"_s);
}

HV_TEST_MAIN(tst_Engines)
#include "tst_Engines.moc"
