#include "ErrorOf.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/Connection.h"
#include "data/Recordset.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <sqlite3.h>

namespace {

/// A fresh database with three departments (ids 1..3) and an open connection on it.
struct Company {
    TestProgramDir dir;
    Connection conn;

    Company()
    {
        conn.setCursorLocation(CursorLocation::Client);
        conn.open(dir.connectionString());
        addDepartment(u"总经理办公室"_s, QString(), 1);
        addDepartment(u"人事部"_s, u"总经理办公室"_s, 2);
        addDepartment(u"财务部"_s, u"总经理办公室"_s, 2);
    }
    void addDepartment(const QString &name, const QString &parent, int level)
    {
        conn.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values (?, ?, ?, ?)"_s,
                     {name, parent, u"职责"_s, level});
    }
    /// A value read through a connection of its own, so it shows what the file holds.
    QVariant scalar(const QString &sql, const QVariantList &params = {}) const
    {
        Connection other;
        other.open(dir.connectionString());
        Recordset rs;
        rs.open(sql, other, CursorType::Dynamic, LockType::ReadOnly, params);
        return rs.eof() ? QVariant() : rs.field(0).value();
    }
    int count(const QString &table) const
    {
        return scalar(u"select count(*) from "_s + quoteIdentifier(table)).toInt();
    }
};

} // namespace

class tst_Recordset : public QObject {
    Q_OBJECT
private slots:
    void navigatesBothEnds();
    void emptyResult();
    void bookmarks();
    void fieldsByNameAndPosition();
    void editUpdateAndCancel();
    void addNewReadsBackDefaults();
    void cancelAddNewReturnsToPreviousRow();
    void deleteKeepsCursorOnDeletedRow();
    void batchWritesAllOrNothing();
    void failedWriteLeavesTableUnchanged_data();
    void failedWriteLeavesTableUnchanged();
    void failedInsertStaysPending();
    void convertsOnWrite();
    void hostileParameters_data();
    void hostileParameters();
    void requery();
    void openRunsOneStatement();
    void transactions();
    void updatability_data();
    void updatability();
    void viewIsReadOnly();
    void openRefusesWhatIsNotADatabase();
    void closedConnection();
    void engineErrorsInChinese_data();
    void engineErrorsInChinese();
    void fittedToTheColumn_data();
    void fittedToTheColumn();
};

void tst_Recordset::navigatesBothEnds()
{
    Company c;
    Recordset rs;
    QSignalSpy moves(&rs, &Recordset::moveComplete);
    rs.open(u"select * from 隶属部门 order by id"_s, c.conn);
    QCOMPARE(rs.recordCount(), 3);
    QVERIFY(!rs.bof() && !rs.eof());
    QCOMPARE(rs.absolutePosition(), 1);
    QCOMPARE(rs[u"隶属部门"_s].text(), u"总经理办公室"_s);

    rs.moveNext();
    rs.moveNext();
    QCOMPARE(rs.absolutePosition(), 3);
    rs.moveNext();
    QVERIFY(rs.eof() && !rs.bof());
    QCOMPARE(rs.absolutePosition(), int(PosEOF));
    QCOMPARE(rs.currentRow(), 3);
    QCOMPARE(errorOf([&] { rs.field(0).value(); }), long(ErrNoCurrentRecord));
    QCOMPARE(errorOf([&] { rs.moveNext(); }), long(ErrNoCurrentRecord));
    QCOMPARE(descriptionOf([&] { rs.moveNext(); }),
             u"BOF 或 EOF 中有一个是“真”，或者当前的记录已被删除，所需的操作要求一个当前的记录。"_s);

    rs.movePrevious();
    QCOMPARE(rs[u"隶属部门"_s].text(), u"财务部"_s);
    rs.moveFirst();
    rs.movePrevious();
    QVERIFY(rs.bof() && !rs.eof());
    QCOMPARE(rs.absolutePosition(), int(PosBOF));
    QCOMPARE(errorOf([&] { rs.movePrevious(); }), long(ErrNoCurrentRecord));
    QCOMPARE(errorOf([&] { rs.field(1).setValue(u"x"_s); }), long(ErrNoCurrentRecord));
    rs.moveNext();
    QCOMPARE(rs.absolutePosition(), 1);

    rs.moveLast();
    QCOMPARE(rs[u"隶属部门"_s].text(), u"财务部"_s);
    rs.setAbsolutePosition(2);
    QCOMPARE(rs[u"隶属部门"_s].text(), u"人事部"_s);
    QCOMPARE(errorOf([&] { rs.setAbsolutePosition(0); }), long(ErrInvalidArgument));
    QCOMPARE(errorOf([&] { rs.setAbsolutePosition(4); }), long(ErrInvalidArgument));
    QCOMPARE(rs.absolutePosition(), 2);
    QVERIFY(moves.count() >= 8);
}

void tst_Recordset::emptyResult()
{
    Company c;
    Recordset rs;
    rs.open(u"select * from 隶属部门 where 层次 = ?"_s, c.conn, CursorType::Dynamic, LockType::Pessimistic, {9});
    QVERIFY(rs.bof());
    QVERIFY(rs.eof());
    QCOMPARE(rs.recordCount(), 0);
    QCOMPARE(rs.absolutePosition(), int(PosUnknown));
    QCOMPARE(rs.fieldCount(), 5);
    QCOMPARE(rs.field(4).name(), u"层次"_s);
    QCOMPARE(errorOf([&] { rs.moveFirst(); }), long(ErrNoCurrentRecord));
    QCOMPARE(errorOf([&] { rs.moveLast(); }), long(ErrNoCurrentRecord));
    QCOMPARE(errorOf([&] { rs.moveNext(); }), long(ErrNoCurrentRecord));
    QCOMPARE(errorOf([&] { rs.movePrevious(); }), long(ErrNoCurrentRecord));
    QCOMPARE(errorOf([&] { rs.field(0).value(); }), long(ErrNoCurrentRecord));
    QCOMPARE(errorOf([&] { rs.bookmark(); }), long(ErrNoCurrentRecord));
    QCOMPARE(errorOf([&] { rs.deleteCurrent(); }), long(ErrNoCurrentRecord));
}

void tst_Recordset::bookmarks()
{
    Company c;
    Recordset rs;
    rs.open(u"select * from 隶属部门 order by id"_s, c.conn);
    rs.moveNext();
    const Bookmark second = rs.bookmark();
    rs.moveNext();
    const Bookmark third = rs.bookmark();
    QVERIFY(second != third);
    rs.moveFirst();
    rs.setBookmark(second);
    QCOMPARE(rs[u"隶属部门"_s].text(), u"人事部"_s);

    // A mark survives the deletion of another row; the deleted row's mark is gone.
    rs.moveFirst();
    const Bookmark first = rs.bookmark();
    rs.deleteCurrent();
    rs.setBookmark(third);
    QCOMPARE(rs[u"隶属部门"_s].text(), u"财务部"_s);
    QCOMPARE(rs.absolutePosition(), 2);
    QCOMPARE(errorOf([&] { rs.setBookmark(first); }), long(ErrInvalidArgument));
    QCOMPARE(errorOf([&] { rs.setBookmark(third + 1000); }), long(ErrInvalidArgument));

    // Requery makes every row new: the old marks no longer name a row.
    rs.requery();
    QCOMPARE(errorOf([&] { rs.setBookmark(third); }), long(ErrInvalidArgument));
}

void tst_Recordset::fieldsByNameAndPosition()
{
    Company c;
    Recordset rs;
    rs.open(u"select * from [Note]"_s, c.conn);
    QCOMPARE(rs.fieldIndex(u"id"_s), 0);
    QCOMPARE(rs.fieldIndex(u"ISDAY"_s), 2);
    QCOMPARE(rs.fieldIndex(u"missing"_s), -1);
    QCOMPARE(rs.field(u"note"_s).name(), u"Note"_s);
    QCOMPARE(errorOf([&] { rs.field(u"没有"_s); }), long(ErrItemNotFound));
    QCOMPARE(descriptionOf([&] { rs.field(3); }), u"在对应所需名称或序数的集合中，未找到项目。"_s);
    QCOMPARE(errorOf([&] { rs.field(-1); }), long(ErrItemNotFound));
    QCOMPARE(rs.field(1).definedSize(), MemoDefinedSize);
    QCOMPARE(rs.field(2).kind(), FieldKind::Date);

    rs.close();
    rs.open(u"select 隶属部门, 部门职责, 层次 from 隶属部门"_s, c.conn);
    QCOMPARE(rs.field(0).definedSize(), 16);
    QCOMPARE(rs.field(1).definedSize(), 60);
    QCOMPARE(rs.field(2).kind(), FieldKind::Integer16);
    QCOMPARE(rs.field(2).toInt16(), qint16(1));
}

void tst_Recordset::editUpdateAndCancel()
{
    Company c;
    Recordset rs;
    QSignalSpy changed(&rs, &Recordset::rowChanged);
    rs.open(u"select * from 隶属部门 order by id"_s, c.conn);
    rs.moveNext();

    // Assigned values read back before Update; CancelUpdate drops them.
    rs[u"部门职责"_s] = u"招聘与培训"_s;
    QCOMPARE(rs.editMode(), EditMode::Editing);
    QCOMPARE(rs[u"部门职责"_s].text(), u"招聘与培训"_s);
    QCOMPARE(rs.textAt(1, 3), u"招聘与培训"_s);
    QCOMPARE(changed.last().at(0).toInt(), 1);
    rs.cancelUpdate();
    QCOMPARE(rs.editMode(), EditMode::None);
    QCOMPARE(rs[u"部门职责"_s].text(), u"职责"_s);

    rs[u"部门职责"_s] = u"招聘与培训"_s;
    rs.update();
    QCOMPARE(rs.editMode(), EditMode::None);
    QCOMPARE(rs.absolutePosition(), 2);
    QCOMPARE(c.scalar(u"select 部门职责 from 隶属部门 where id = 2"_s).toString(), u"招聘与培训"_s);

    // Moving away from an edited row writes it first.
    rs[u"层次"_s] = u"3"_s;
    rs.moveNext();
    QCOMPARE(rs.editMode(), EditMode::None);
    QCOMPARE(c.scalar(u"select 层次 from 隶属部门 where id = 2"_s).toInt(), 3);
    QCOMPARE(rs.valueAt(1, 4).toInt(), 3);
    QCOMPARE(c.count(u"隶属部门"_s), 3);
}

void tst_Recordset::addNewReadsBackDefaults()
{
    Company c;
    Recordset rs;
    QSignalSpy inserted(&rs, &Recordset::rowInserted);
    rs.open(u"select * from 隶属部门 order by id"_s, c.conn);
    rs.addNew();
    QCOMPARE(rs.editMode(), EditMode::Adding);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(0).toInt(), 3);
    QCOMPARE(rs.recordCount(), 4);
    QVERIFY(rs[u"id"_s].isNull());
    rs[u"隶属部门"_s] = u"销售部"_s;
    rs[u"层次"_s] = u"1"_s;
    rs.update();

    // The auto-number and the default of 上层部门 show, and the new row stays current.
    QCOMPARE(rs.absolutePosition(), 4);
    QCOMPARE(rs[u"id"_s].value().toInt(), 4);
    QCOMPARE(rs[u"上层部门"_s].value(), QVariant(QString()));
    QVERIFY(!rs[u"上层部门"_s].isNull());
    QVERIFY(rs[u"部门职责"_s].isNull());
    QCOMPARE(rs[u"部门职责"_s].text(), QString());
    QCOMPARE(c.scalar(u"select 隶属部门 from 隶属部门 where id = ?"_s, {4}).toString(), u"销售部"_s);

    // A notice gets the date of entry from the database.
    Recordset notes;
    notes.open(u"select * from [Note]"_s, c.conn, CursorType::Static, LockType::Optimistic);
    notes.addNew();
    notes[u"Note"_s] = u"放假通知"_s;
    notes.update();
    QCOMPARE(notes[u"ID"_s].value().toInt(), 1);
    QCOMPARE(notes[u"isDay"_s].value().typeId(), int(QMetaType::QDate));
    QCOMPARE(notes[u"isDay"_s].value().toDate(), QDate::currentDate());
}

void tst_Recordset::cancelAddNewReturnsToPreviousRow()
{
    Company c;
    Recordset rs;
    QSignalSpy removed(&rs, &Recordset::rowRemoved);
    rs.open(u"select * from 隶属部门 order by id"_s, c.conn);
    rs.moveNext();
    rs.addNew();
    rs[u"隶属部门"_s] = u"不要"_s;
    rs.cancelUpdate();
    QCOMPARE(rs.editMode(), EditMode::None);
    QCOMPARE(rs.recordCount(), 3);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().at(0).toInt(), 3);
    QCOMPARE(rs[u"隶属部门"_s].text(), u"人事部"_s);
    QCOMPARE(c.count(u"隶属部门"_s), 3);

    // From EOF back to EOF.
    rs.moveLast();
    rs.moveNext();
    rs.addNew();
    rs.cancelUpdate();
    QVERIFY(rs.eof());
}

void tst_Recordset::deleteKeepsCursorOnDeletedRow()
{
    Company c;
    Recordset rs;
    QSignalSpy removed(&rs, &Recordset::rowRemoved);
    rs.open(u"select * from 隶属部门 order by id"_s, c.conn);
    rs.moveNext();
    rs.deleteCurrent();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().at(0).toInt(), 1);
    QCOMPARE(rs.recordCount(), 2);
    QVERIFY(!rs.eof() && !rs.bof());
    QCOMPARE(errorOf([&] { rs.field(1).value(); }), long(ErrNoCurrentRecord));
    QCOMPARE(errorOf([&] { rs.deleteCurrent(); }), long(ErrNoCurrentRecord));
    QCOMPARE(c.count(u"隶属部门"_s), 2);
    QVERIFY(c.scalar(u"select id from 隶属部门 where id = 2"_s).isNull());
    rs.moveNext();
    QCOMPARE(rs[u"隶属部门"_s].text(), u"财务部"_s);

    // Deleting the last row: the next move reaches EOF; deleting the only one empties the set.
    rs.deleteCurrent();
    rs.moveNext();
    QVERIFY(rs.eof());
    rs.moveFirst();
    rs.deleteCurrent();
    rs.movePrevious();
    QVERIFY(rs.bof() && rs.eof());
    QCOMPARE(c.count(u"隶属部门"_s), 0);
}

void tst_Recordset::batchWritesAllOrNothing()
{
    Company c;
    c.conn.execute(u"insert into [Note] (Note) values (?), (?)"_s, {u"一"_s, u"二"_s});
    Recordset rs;
    rs.open(u"select * from [Note]"_s, c.conn, CursorType::Static, LockType::BatchOptimistic);
    rs[u"Note"_s] = u"一（改）"_s;
    rs.update();
    rs.moveNext();
    rs.deleteCurrent();
    rs.addNew();
    rs[u"Note"_s] = u"三"_s;
    rs.addNew(); // leaving the first new row keeps it pending too
    rs[u"Note"_s] = u"四"_s;
    rs.update();

    // Nothing has reached the table yet.
    QCOMPARE(c.count(u"Note"_s), 2);
    QCOMPARE(c.scalar(u"select Note from [Note] where ID = 1"_s).toString(), u"一"_s);
    QCOMPARE(rs.recordCount(), 3);

    // One bad value: nothing is written, every change stays pending.
    rs.moveFirst();
    rs[u"isDay"_s] = u"2008-2-30"_s;
    QCOMPARE(errorOf([&] { rs.updateBatch(); }), long(ErrTypeMismatch));
    QCOMPARE(c.count(u"Note"_s), 2);
    QCOMPARE(c.scalar(u"select Note from [Note] where ID = 1"_s).toString(), u"一"_s);
    QCOMPARE(rs.textAt(0, 1), u"一（改）"_s);

    rs[u"isDay"_s] = u"2008-5-1"_s;
    rs.updateBatch();
    QCOMPARE(c.count(u"Note"_s), 3);
    QCOMPARE(c.scalar(u"select Note from [Note] where ID = 1"_s).toString(), u"一（改）"_s);
    QCOMPARE(c.scalar(u"select isDay from [Note] where ID = 1"_s).toString(), u"2008-05-01"_s);
    QVERIFY(c.scalar(u"select ID from [Note] where ID = 2"_s).isNull());
    QCOMPARE(rs.valueAt(0, 2).toDate(), QDate(2008, 5, 1));
    QCOMPARE(rs.valueAt(1, 0).toInt(), 3);
    QCOMPARE(rs.valueAt(2, 0).toInt(), 4);
    QCOMPARE(rs.valueAt(2, 2).toDate(), QDate::currentDate());
    QCOMPARE(c.scalar(u"select Note from [Note] where ID = 4"_s).toString(), u"四"_s);
}

void tst_Recordset::failedWriteLeavesTableUnchanged_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<long>("error");
    QTest::newRow("level not a number") << u"层次"_s << QVariant(u"二"_s) << long(ErrTypeMismatch);
    QTest::newRow("level overflows") << u"层次"_s << QVariant(u"99999"_s) << long(ErrOverflow);
    QTest::newRow("name too long") << u"隶属部门"_s << QVariant(QString(17, u'部')) << long(ErrFieldTooSmall);
}

void tst_Recordset::failedWriteLeavesTableUnchanged()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(long, error);
    Company c;
    Recordset rs;
    rs.open(u"select * from 隶属部门 order by id"_s, c.conn);
    rs[u"部门职责"_s] = u"改过"_s; // a good value in the same edit is not written either
    rs[column] = value;
    QCOMPARE(errorOf([&] { rs.update(); }), error);
    QCOMPARE(errorOf([&] { rs.moveNext(); }), error);
    QCOMPARE(rs.editMode(), EditMode::Editing);
    QCOMPARE(rs.absolutePosition(), 1);
    QCOMPARE(c.scalar(u"select 部门职责 from 隶属部门 where id = 1"_s).toString(), u"职责"_s);
    QCOMPARE(c.scalar(u"select 层次 from 隶属部门 where id = 1"_s).toInt(), 1);
    QCOMPARE(c.scalar(u"select 隶属部门 from 隶属部门 where id = 1"_s).toString(), u"总经理办公室"_s);
    rs.cancelUpdate();
    rs.moveNext();
    QCOMPARE(rs.absolutePosition(), 2);
}

void tst_Recordset::failedInsertStaysPending()
{
    Company c;
    c.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values (?, ?, ?)"_s, {u"A001"_s, 1, u"张三"_s});
    Recordset rs;
    rs.open(u"select * from 员工详细资料"_s, c.conn);
    rs.addNew();
    rs[u"员工编号"_s] = u"A001"_s;
    rs[u"姓名"_s] = u"李四"_s;
    rs[u"隶属部门"_s] = 2;
    const long error = errorOf([&] { rs.update(); });
    QCOMPARE(error, ErrEngineBase + SQLITE_CONSTRAINT_UNIQUE);
    QCOMPARE(rs.editMode(), EditMode::Adding);
    QCOMPARE(c.count(u"员工详细资料"_s), 1);
    rs[u"员工编号"_s] = u"A002"_s;
    rs.update();
    QCOMPARE(c.count(u"员工详细资料"_s), 2);
    QCOMPARE(c.scalar(u"select 姓名 from 员工详细资料 where 员工编号 = ?"_s, {u"A002"_s}).toString(), u"李四"_s);
}

void tst_Recordset::convertsOnWrite()
{
    Company c;
    Recordset rs;
    rs.open(u"select * from 员工详细资料"_s, c.conn);
    rs.addNew();
    rs[u"员工编号"_s] = u"007"_s;
    rs[u"隶属部门"_s] = u"2"_s;
    rs[u"姓名"_s] = u"王五"_s;
    rs[u"出生日期"_s] = u"1960-5-1"_s;
    rs[u"合同终止日期"_s] = QDate(2020, 12, 31);
    rs[u"年龄"_s] = u" 64 "_s;
    rs[u"离职类别"_s] = QString(u""_s);
    rs.update();

    // Dates are stored as ISO text and read back as dates; numbers as numbers; text stays text.
    QCOMPARE(c.scalar(u"select 出生日期 from 员工详细资料"_s).toString(), u"1960-05-01"_s);
    QCOMPARE(c.scalar(u"select typeof(年龄) from 员工详细资料"_s).toString(), u"integer"_s);
    QCOMPARE(c.scalar(u"select 员工编号 from 员工详细资料"_s).toString(), u"007"_s);
    QCOMPARE(rs[u"出生日期"_s].value(), QVariant(QDate(1960, 5, 1)));
    QCOMPARE(rs[u"出生日期"_s].text(), u"1960-5-1"_s);
    QCOMPARE(rs[u"年龄"_s].toInt16(), qint16(64));
    QCOMPARE(rs[u"隶属部门"_s].value().toInt(), 2);
    QVERIFY(rs[u"离职日期"_s].isNull());
    QVERIFY(!rs[u"离职类别"_s].isNull());
    QCOMPARE(rs[u"离职类别"_s].text(), QString());

    // The stored ISO form orders and compares as dates do.
    QCOMPARE(c.scalar(u"select count(*) from 员工详细资料 where 合同终止日期 <= ?"_s, {QDate(2021, 1, 1)}).toInt(), 1);
    QCOMPARE(c.scalar(u"select count(*) from 员工详细资料 where 合同终止日期 < ?"_s, {QDate(2020, 12, 31)}).toInt(), 0);

    // A value that does not fit a 16-bit integer raises instead of wrapping.
    c.conn.execute(u"update 员工详细资料 set 年龄 = 70000"_s);
    rs.requery();
    QCOMPARE(errorOf([&] { rs[u"年龄"_s].toInt16(); }), long(ErrOverflow));
}

void tst_Recordset::hostileParameters_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << u"O'Brien \"引号\" ''"_s;
    QTest::newRow("statement") << u"'); DROP TABLE [Note]; --"_s;
    QTest::newRow("wildcards") << u"100% a_b [x]"_s;
    QTest::newRow("long") << QString(100000, u'字');
    QTest::newRow("emoji and chinese") << u"员工 😀👍🏽 \u3000 末尾"_s;
    QTest::newRow("control characters") << u"a\tb\r\nc"_s;
}

void tst_Recordset::hostileParameters()
{
    QFETCH(QString, text);
    Company c;
    c.conn.execute(u"insert into [Note] (Note) values (?)"_s, {text});
    c.conn.execute(u"insert into [Note] (Note) values (?)"_s, {u"其他"_s});
    Recordset rs;
    rs.open(u"select * from [Note] where Note = ?"_s, c.conn, CursorType::Dynamic, LockType::Pessimistic, {text});
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs[u"Note"_s].text(), text);

    // Written through a record set it comes back unchanged too.
    rs[u"Note"_s] = text + text;
    rs.update();
    QCOMPARE(c.scalar(u"select Note from [Note] where ID = 1"_s).toString(), text + text);
    QCOMPARE(c.count(u"Note"_s), 2);

    // As the start of a LIKE pattern (the engine caps pattern length) it finds only its row.
    QCOMPARE(c.scalar(u"select count(*) from [Note] where Note like ?"_s, {text.left(200) + u'%'}).toInt(), 1);
}

void tst_Recordset::requery()
{
    Company c;
    Recordset rs;
    QSignalSpy resets(&rs, &Recordset::reset);
    rs.open(u"select * from 隶属部门 where 层次 = ? order by id"_s, c.conn, CursorType::Dynamic,
            LockType::Pessimistic, {2});
    QCOMPARE(rs.recordCount(), 2);
    rs.moveLast();
    c.addDepartment(u"技术部"_s, u"总经理办公室"_s, 2);
    rs.requery();
    QCOMPARE(resets.count(), 2);
    QCOMPARE(rs.recordCount(), 3);
    QCOMPARE(rs.absolutePosition(), 1);
    QCOMPARE(rs.source(), u"select * from 隶属部门 where 层次 = ? order by id"_s);
    rs.close();
    QCOMPARE(resets.count(), 3);
    QVERIFY(!rs.isOpen());
    QCOMPARE(errorOf([&] { rs.requery(); }), long(ErrObjectClosed));
    QCOMPARE(errorOf([&] { rs.eof(); }), long(ErrObjectClosed));
    rs.open(u"select * from 隶属部门"_s, c.conn);
    QCOMPARE(errorOf([&] { rs.open(u"select * from 隶属部门"_s, c.conn); }), long(ErrObjectOpen));
}

void tst_Recordset::openRunsOneStatement()
{
    Company c;
    Recordset rs;
    QCOMPARE(errorOf([&] { rs.open(u"select * from 隶属部门; delete from 隶属部门"_s, c.conn); }),
             long(ErrInvalidArgument));
    QCOMPARE(errorOf([&] { rs.open(u"select * from 隶属部门 where id = ?"_s, c.conn); }), long(ErrInvalidArgument));
    QVERIFY(!rs.isOpen());
    QCOMPARE(c.count(u"隶属部门"_s), 3);

    // A statement without rows runs and leaves the record set closed.
    rs.open(u"delete from 隶属部门 where id = ?;  "_s, c.conn, CursorType::Dynamic, LockType::Pessimistic, {2});
    QVERIFY(!rs.isOpen());
    QCOMPARE(c.count(u"隶属部门"_s), 2);
}

void tst_Recordset::transactions()
{
    Company c;
    QVERIFY(!c.conn.inTransaction());
    c.conn.beginTrans();
    QVERIFY(c.conn.inTransaction());
    c.conn.execute(u"delete from 员工详细资料 where 隶属部门 = ?"_s, {1});
    Recordset rs;
    rs.open(u"select * from 隶属部门 where id = ?"_s, c.conn, CursorType::Dynamic, LockType::Pessimistic, {1});
    rs.deleteCurrent();
    c.conn.rollbackTrans();
    QVERIFY(!c.conn.inTransaction());
    QCOMPARE(c.count(u"隶属部门"_s), 3);

    {
        Transaction t(c.conn);
        c.conn.execute(u"delete from 隶属部门 where id = ?"_s, {2});
    } // not committed: rolled back
    QCOMPARE(c.count(u"隶属部门"_s), 3);
    {
        Transaction t(c.conn);
        c.conn.execute(u"delete from 隶属部门 where id = ?"_s, {2});
        t.commit();
    }
    QCOMPARE(c.count(u"隶属部门"_s), 2);
    QCOMPARE(errorOf([&] { c.conn.commitTrans(); }), long(ErrNoTransaction));
    QCOMPARE(errorOf([&] { c.conn.rollbackTrans(); }), long(ErrNoTransaction));
}

void tst_Recordset::updatability_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("lock");
    QTest::addColumn<bool>("updatable");
    const int pessimistic = int(LockType::Pessimistic);
    QTest::newRow("table") << u"select * from 隶属部门 where 层次 >= 1 order by 层次, id"_s << pessimistic << true;
    QTest::newRow("renamed columns") << u"select 隶属部门 as 名称, id from 隶属部门"_s << pessimistic << true;
    QTest::newRow("bracketed name") << u"SELECT * FROM [Note] ORDER BY id DESC"_s << pessimistic << true;
    QTest::newRow("read-only lock") << u"select * from 隶属部门"_s << int(LockType::ReadOnly) << false;
    QTest::newRow("view") << u"select * from v员工详细资料"_s << pessimistic << false;
    QTest::newRow("count") << u"select count(*) from 隶属部门"_s << pessimistic << false;
    QTest::newRow("distinct") << u"select distinct 层次 from 隶属部门"_s << pessimistic << false;
    QTest::newRow("group") << u"select 层次 from 隶属部门 group by 层次"_s << pessimistic << false;
    QTest::newRow("join") << u"select a.* from 隶属部门 a join 员工详细资料 b on a.id = b.隶属部门"_s << pessimistic << false;
    QTest::newRow("self join") << u"select a.* from 隶属部门 a join 隶属部门 b on a.id = b.id"_s << pessimistic << false;
    QTest::newRow("computed") << u"select id, 层次 + 1 from 隶属部门"_s << pessimistic << false;
    QTest::newRow("union") << u"select 隶属部门 from 隶属部门 union select 上层部门 from 隶属部门"_s << pessimistic << false;
}

void tst_Recordset::updatability()
{
    QFETCH(QString, sql);
    QFETCH(int, lock);
    QFETCH(bool, updatable);
    Company c;
    Recordset rs;
    rs.open(sql, c.conn, CursorType::Dynamic, LockType(lock));
    QCOMPARE(rs.isUpdatable(), updatable);
    if (!updatable)
        QCOMPARE(errorOf([&] { rs.addNew(); }), long(ErrNotUpdatable));
}

void tst_Recordset::viewIsReadOnly()
{
    Company c;
    c.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 出生日期) values (?, ?, ?, ?)"_s,
                   {u"A001"_s, 2, u"张三"_s, QDate(1958, 3, 9)});
    Recordset rs;
    rs.open(u"select * from v员工详细资料 where 隶属部门 = ?"_s, c.conn, CursorType::Dynamic, LockType::Pessimistic,
            {u"人事部"_s});
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs[u"隶属部门"_s].text(), u"人事部"_s);
    QCOMPARE(rs[u"隶属部门"_s].definedSize(), 16);
    QCOMPARE(rs[u"姓名"_s].definedSize(), 20);
    QCOMPARE(rs[u"出生日期"_s].value(), QVariant(QDate(1958, 3, 9)));
    QVERIFY(!rs.isUpdatable());
    QCOMPARE(errorOf([&] { rs[u"姓名"_s] = u"李四"_s; }), long(ErrNotUpdatable));
    QCOMPARE(errorOf([&] { rs.deleteCurrent(); }), long(ErrNotUpdatable));
    QCOMPARE(errorOf([&] { rs.addNew(); }), long(ErrNotUpdatable));
    QCOMPARE(rs.editMode(), EditMode::None);
    QCOMPARE(c.scalar(u"select 姓名 from 员工详细资料"_s).toString(), u"张三"_s);
}

void tst_Recordset::openRefusesWhatIsNotADatabase()
{
    TestProgramDir dir(false);
    Connection conn;
    QCOMPARE(errorOf([&] { conn.open(dir.connectionString()); }), long(ErrFileNotFound));
    QCOMPARE(descriptionOf([&] { conn.open(dir.connectionString()); }),
             u"找不到文件“%1”。"_s.arg(dir.databasePath()));
    QVERIFY(!QFile::exists(dir.databasePath()));
    QVERIFY(!conn.isOpen());

    for (const QByteArray &content : {QByteArray("这不是数据库，只是一段文字。\n").repeated(200), QByteArray()}) {
        QFile file(dir.databasePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        QCOMPARE(errorOf([&] { conn.open(dir.connectionString()); }), long(ErrNotADatabase));
        QCOMPARE(descriptionOf([&] { conn.open(dir.connectionString()); }),
                 u"不可识别的数据库格式“%1”。"_s.arg(dir.databasePath()));
        QVERIFY(!conn.isOpen());
        QFile check(dir.databasePath());
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), content);
    }

    TestProgramDir good;
    QCOMPARE(Connection::dataSource(good.connectionString()), good.databasePath());
    conn.open(good.connectionString());
    QCOMPARE(conn.path(), good.databasePath());
    QCOMPARE(errorOf([&] { conn.open(good.connectionString()); }), long(ErrObjectOpen));
    Recordset rs;
    rs.open(u"PRAGMA journal_mode"_s, conn, CursorType::Dynamic, LockType::ReadOnly);
    QCOMPARE(rs.field(0).text(), u"delete"_s);

    // A database that another program holds locked is in use, not of an unknown format.
    sqlite3 *holder = nullptr;
    QCOMPARE(sqlite3_open_v2(good.databasePath().toUtf8().constData(), &holder, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    Connection blocked;
    QCOMPARE(errorOf([&] { blocked.open(good.connectionString()); }), long(ErrDatabaseInUse));
    QVERIFY(!blocked.isOpen());
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    blocked.open(good.connectionString());
    QVERIFY(blocked.isOpen());
}

void tst_Recordset::closedConnection()
{
    Company c;
    Recordset rs;
    rs.open(u"select * from 隶属部门 order by id"_s, c.conn);
    rs.moveNext();
    c.conn.close();
    QVERIFY(!c.conn.isOpen());

    // The rows stay readable; nothing can be written or read again.
    QCOMPARE(rs[u"隶属部门"_s].text(), u"人事部"_s);
    rs.moveLast();
    QCOMPARE(rs.recordCount(), 3);
    rs[u"部门职责"_s] = u"关闭后"_s;
    QCOMPARE(errorOf([&] { rs.update(); }), long(ErrObjectClosed));
    rs.cancelUpdate();
    QCOMPARE(errorOf([&] { rs.deleteCurrent(); }), long(ErrObjectClosed));
    QCOMPARE(rs.recordCount(), 3);
    QCOMPARE(errorOf([&] { rs.requery(); }), long(ErrObjectClosed));
    QCOMPARE(errorOf([&] { c.conn.execute(u"delete from 隶属部门"_s); }), long(ErrObjectClosed));
    Recordset other;
    QCOMPARE(errorOf([&] { other.open(u"select * from 隶属部门"_s, c.conn); }), long(ErrObjectClosed));

    // Reopened on the same string it works again, and nothing was written while closed.
    c.conn.open(c.dir.connectionString());
    QCOMPARE(c.count(u"隶属部门"_s), 3);
    QCOMPARE(c.scalar(u"select 部门职责 from 隶属部门 where id = 3"_s).toString(), u"职责"_s);
}

void tst_Recordset::engineErrorsInChinese_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<long>("error");
    QTest::addColumn<QString>("description");
    const long generic = ErrEngineBase + SQLITE_ERROR;
    QTest::newRow("missing table") << u"select * from 职称"_s << generic
                                   << u"找不到表或查询“职称”。请确认它存在，并且名称拼写正确。"_s;
    QTest::newRow("missing column") << u"select 职称 from 隶属部门"_s << generic << u"找不到字段“职称”。"_s;
    QTest::newRow("syntax") << u"select from where"_s << generic << u"SQL 语句的语法错误。"_s;
    QTest::newRow("constraint") << u"insert into 隶属部门 (id, 隶属部门) values (1, '重复')"_s
                                << long(ErrEngineBase + SQLITE_CONSTRAINT_PRIMARYKEY)
                                << u"操作违反了数据库的约束条件，数据未保存。"_s;
}

void tst_Recordset::engineErrorsInChinese()
{
    QFETCH(QString, sql);
    QFETCH(long, error);
    QFETCH(QString, description);
    Company c;
    Recordset rs;
    QCOMPARE(errorOf([&] { rs.open(sql, c.conn); }), error);
    QCOMPARE(descriptionOf([&] { rs.open(sql, c.conn); }), description);
}

void tst_Recordset::fittedToTheColumn_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fitted");
    const QString sixteen = u"一二三四五六七八九十壹贰叁肆伍陆"_s;
    QTest::newRow("short text") << u"隶属部门"_s << u"人事部"_s << u"人事部"_s;
    QTest::newRow("as wide as the column") << u"隶属部门"_s << sixteen << sixteen;
    QTest::newRow("longer") << u"隶属部门"_s << sixteen + u"柒"_s << sixteen;
    QTest::newRow("wide character at the edge") << u"隶属部门"_s << sixteen.left(15) + u"𠀀"_s << sixteen.left(15);
    QTest::newRow("not a text column") << u"层次"_s << u"123456789012345678"_s << u"123456789012345678"_s;
}

void tst_Recordset::fittedToTheColumn()
{
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(QString, fitted);
    Company c;
    Recordset rs;
    rs.open(u"select * from 隶属部门"_s, c.conn);
    QCOMPARE(rs.field(column).fitted(text), fitted);
}

HV_TEST_MAIN(tst_Recordset)
#include "tst_Recordset.moc"
