/*
 * Drives the record set, the connection, prepared statements and transactions against real
 * databases, once for each engine row. Most cases build a Company or a TwoDepartments store,
 * change rows through a Recordset and then read the result through another connection, so that a
 * value merely held in memory cannot pass for a stored one. errorOf and descriptionOf turn a
 * raised error into a number or a text to compare, 0 standing for no error. Cases tied to one
 * engine leave early through FILE_ONLY or a check of onServer().
 */
#include "ErrorOf.h"
#include "support/EngineStore.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/Connection.h"
#include "data/DatabaseHandle.h"
#include "data/PreparedStatement.h"
#include "data/RowReader.h"
#include "data/Recordset.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <sqlite3.h>

namespace {

/// A fresh database on the engine of the case with three departments (ids 1..3) and an open
/// connection on it.
struct Company {
    // Stands before the connection so that it is destroyed after it; members go in reverse order
    // of declaration.
    EngineStore store;
    Connection conn;

    // The cases rely on this insertion order: the auto-number gives 总经理办公室 id 1, 人事部 id 2 and 财务部
    // id 3. The top department has a null parent and level 1, the other two have level 2.
    Company()
    {
        conn.setCursorLocation(CursorLocation::Client);
        conn.open(store.connectionString);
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
        // Opened anew for each call, so neither a transaction still open on conn nor an edit still
        // pending in a record set shows up here. A missing row gives a null QVariant, just as a
        // stored NULL does, which is why the cases test isNull() to prove that a row is gone.
        Connection other;
        other.open(store.connectionString);
        Recordset rs;
        rs.open(sql, other, CursorType::Dynamic, LockType::ReadOnly, params);
        return rs.eof() ? QVariant() : rs.field(0).value();
    }
    // Quotes the table name itself, so callers pass it bare, as in count(u"Note"_s).
    int count(const QString &table) const
    {
        return scalar(u"select count(*) from "_s + quoteIdentifier(table)).toInt();
    }
};


// Collects one column by row index, counted from 0, without needing to move the current row from
// record to record.
QStringList column(Recordset &rs, int index)
{
    QStringList values;
    for (int row = 0; row < rs.recordCount(); ++row)
        values << rs.textAt(row, index);
    return values;
}
} // namespace

// Slots named with _data fill the table for the slot of the same name. Each test builds its own
// store, so a new case can be added anywhere in the list without regard to what ran before it.
class tst_Recordset : public QObject {
    Q_OBJECT
private slots:
    // Rows added here are global data in Qt Test: every test function runs once per engine row,
    // multiplied by the rows of its own _data slot.
    void initTestCase_data() { engineRows(); }
    // Qt calls this before each test function and each data row, so a skip here drops only that
    // run.
    void init() { SKIP_WITHOUT_SERVER(); }
    void navigatesBothEnds();
    void emptyResult();
    void bookmarks();
    void forwardOnlyRefusesToGoBack();
    void rowSignalsAroundTheChange_data();
    void rowSignalsAroundTheChange();
    void fieldsByNameAndPosition();
    void editUpdateAndCancel();
    void addNewReadsBackDefaults();
    void cancelAddNewReturnsToPreviousRow();
    void deleteKeepsCursorOnDeletedRow();
    void endsRightAfterDeletingTheLastRow_data();
    void endsRightAfterDeletingTheLastRow();
    void rowDeletedByAnotherConnection_data();
    void rowDeletedByAnotherConnection();
    void engineErrorsInChinese_data();
    void engineErrorsInChinese();
    void serverErrorsInChinese_data();
    void serverErrorsInChinese();
    void connectionStringValues_data();
    void connectionStringValues();
    void openRefusesWhatCannotBeWritten_data();
    void openRefusesWhatCannotBeWritten();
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
    void fittedToTheColumn_data();
    void fittedToTheColumn();
    void keyChangedByTheWrite_data();
    void keyChangedByTheWrite();
    void writesThroughEveryKindOfTable_data();
    void writesThroughEveryKindOfTable();
    void readsTheViewInOrder();
    void writesRoundTrip();
    void refusesAWriteOverAnotherUsersChange();
    void transactionsAndCommands();
    void notesSaveInABatch();
    void unorderedRowsStayInKeyOrderAfterAnUpdate();
    void contractsDueByADate();
    void refusesAServerItCannotUse();
};

// Walks three rows past both ends. The first step beyond the last row is legal and lands on EOF;
// only a further step raises. The same holds for BOF. Reading or assigning a field at either end
// raises ErrNoCurrentRecord.
void tst_Recordset::navigatesBothEnds()
{
    Company c;
    Recordset rs;
    // Connected before open so that no move is missed.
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
    // Two ways of counting meet here: absolutePosition starts at 1 and turns into a marker at the
    // end, while currentRow starts at 0 and equals the row count, 3, at EOF.
    QCOMPARE(rs.currentRow(), 3);
    QCOMPARE(errorOf([&] { rs.field(0).value(); }), long(ErrNoCurrentRecord));
    QCOMPARE(errorOf([&] { rs.moveNext(); }), long(ErrNoCurrentRecord));
    QCOMPARE(descriptionOf([&] { rs.moveNext(); }),
             u"BOF 或 EOF 中有一个是“真”，或者当前的记录已被删除，所需的操作要求一个当前的记录。"_s);

    // From EOF one step back is the last row, not the one before it.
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
    // The range is 1 to recordCount. 0 and 4 are refused, and the refusal leaves the cursor on row
    // 2.
    QCOMPARE(errorOf([&] { rs.setAbsolutePosition(0); }), long(ErrInvalidArgument));
    QCOMPARE(errorOf([&] { rs.setAbsolutePosition(4); }), long(ErrInvalidArgument));
    QCOMPARE(rs.absolutePosition(), 2);
    // Nine moves above succeed. The bound is kept loose, so the exact number of signals is not
    // part of the contract.
    QVERIFY(moves.count() >= 8);
}

// No department has level 9. An empty set is at BOF and EOF together, and its position is
// PosUnknown rather than either end marker. Every move raises, even moveFirst, while the fields
// can still be asked for their names because they come from the statement and not from a row.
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

// A bookmark names a row, not a place. After the first row is deleted, the mark of 财务部 still finds
// it although it has moved from position 3 to 2.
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
    // A number that no row of this set carries is refused the same way as the mark of a deleted
    // row.
    QCOMPARE(errorOf([&] { rs.setBookmark(third + 1000); }), long(ErrInvalidArgument));

    // Requery makes every row new: the old marks no longer name a row.
    rs.requery();
    QCOMPARE(errorOf([&] { rs.setBookmark(third); }), long(ErrInvalidArgument));
}

// Names are looked up without regard to case: ISDAY finds isDay at index 2. fieldIndex answers an
// unknown name with -1, whereas field raises ErrItemNotFound for an unknown name as for an index
// outside 0 to 2. The notice table is empty here, so none of this needs a current row.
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

    // Needed before the second open: opening a record set that is already open raises
    // ErrObjectOpen, as requery() below checks.
    rs.close();
    rs.open(u"select 隶属部门, 部门职责, 层次 from 隶属部门"_s, c.conn);
    // The size and the kind follow the declaration of the column, not the text it holds: 16 and 60
    // characters, and a 16-bit number.
    QCOMPARE(rs.field(0).definedSize(), 16);
    QCOMPARE(rs.field(1).definedSize(), 60);
    QCOMPARE(rs.field(2).kind(), FieldKind::Integer16);
    QCOMPARE(rs.field(2).toInt16(), qint16(1));
}

// An edit lives in the record set until update() or a move writes it, and cancelUpdate() drops it.
// The row worked on is 人事部, which is position 2, row index 1 and id 2.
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
    // Row index 1 and column index 3 name the same field as above. A grid that reads by index
    // therefore shows the pending value too, and rowChanged tells it which row to repaint.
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
    // The move is the write here, with no update() called. The text 3 has become a number by the
    // time it is stored.
    rs.moveNext();
    QCOMPARE(rs.editMode(), EditMode::None);
    QCOMPARE(c.scalar(u"select 层次 from 隶属部门 where id = 2"_s).toInt(), 3);
    // The cursor has gone on to the third row; valueAt still reaches the edited one by index.
    QCOMPARE(rs.valueAt(1, 4).toInt(), 3);
    QCOMPARE(c.count(u"隶属部门"_s), 3);
}

// A new row joins the set at once, at index 3 after three rows, but reaches the table only with
// update(). Until then its id is null, since the database gives out the number. After the write
// the row is read back, which is how the number and the defaults get into the fields.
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
    // The default is an empty text and not NULL. 部门职责 has no default and stays NULL, and text()
    // shows both as an empty string, so only isNull() tells them apart.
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

// Going back by a step, a position or a bookmark raises ErrIllegalOperation and leaves the cursor
// where it was. Going ahead by position is allowed, from 2 to 3.
void tst_Recordset::forwardOnlyRefusesToGoBack()
{
    Company c;
    Recordset rs;
    rs.open(u"select * from 隶属部门 order by id"_s, c.conn, CursorType::ForwardOnly, LockType::ReadOnly);
    const Bookmark first = rs.bookmark();
    rs.moveNext();
    QCOMPARE(errorOf([&] { rs.movePrevious(); }), long(ErrIllegalOperation));
    QCOMPARE(errorOf([&] { rs.setAbsolutePosition(1); }), long(ErrIllegalOperation));
    QCOMPARE(errorOf([&] { rs.setBookmark(first); }), long(ErrIllegalOperation));
    QCOMPARE(rs.absolutePosition(), 2);
    rs.setAbsolutePosition(3);
    QCOMPARE(rs.absolutePosition(), 3);
    rs.moveFirst(); // starts over, as a new read of the statement would
    QCOMPARE(rs.absolutePosition(), 1);
}

// The row count in each entry pins down the moment of the signal. An insert is announced at 3 rows
// and reported at 4; a removal is announced while the row can still be read, which is why its name
// is part of the entry. Row numbers count from 0.
void tst_Recordset::rowSignalsAroundTheChange_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("seen");
    // Each signal with the rows the record set holds at that moment.
    QTest::newRow("add") << u"add"_s << QStringList{u"before insert 3: 3 rows"_s, u"inserted 3: 4 rows"_s};
    QTest::newRow("cancel the added row")
        << u"cancel"_s << QStringList{u"before remove 3: 4 rows, 不要"_s, u"removed 3: 3 rows"_s};
    QTest::newRow("delete") << u"delete"_s
                            << QStringList{u"before remove 1: 3 rows, 人事部"_s, u"removed 1: 2 rows"_s};
}

void tst_Recordset::rowSignalsAroundTheChange()
{
    QFETCH(QString, step);
    QFETCH(QStringList, seen);
    Company c;
    Recordset rs;
    rs.open(u"select * from 隶属部门 order by id"_s, c.conn);
    rs.moveNext();
    // The row to be cancelled is added before the signals are connected, so that its own insertion
    // stays out of the log.
    if (step == u"cancel"_s) {
        rs.addNew();
        rs[u"隶属部门"_s] = u"不要"_s;
    }
    QStringList log;
    const auto rows = [&rs] { return QString::number(rs.recordCount()) + u" rows"_s; };
    // The announcing and the reporting signal come in pairs, as a Qt item model needs them for its
    // begin and end calls around a change.
    connect(&rs, &Recordset::rowAboutToBeInserted, &rs,
            [&](int row) { log << u"before insert %1: "_s.arg(row) + rows(); });
    connect(&rs, &Recordset::rowInserted, &rs, [&](int row) { log << u"inserted %1: "_s.arg(row) + rows(); });
    connect(&rs, &Recordset::rowAboutToBeRemoved, &rs, [&](int row) {
        // Reading the row inside the handler is the point of the check: it must still be there
        // when its removal is announced.
        log << u"before remove %1: "_s.arg(row) + rows() + u", "_s + rs.textAt(row, 1);
    });
    connect(&rs, &Recordset::rowRemoved, &rs, [&](int row) { log << u"removed %1: "_s.arg(row) + rows(); });
    if (step == u"add"_s)
        rs.addNew();
    else if (step == u"cancel"_s)
        rs.cancelUpdate();
    else
        rs.deleteCurrent();
    QCOMPARE(log, seen);
}

// Dropping a new row takes it out of the set, reports index 3 as removed and puts the cursor back
// where addNew() found it: on 人事部 the first time, at EOF the second time.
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

// After a delete the cursor stands on a gap: neither end is reached, yet there is no record to
// read or to delete again. The next moveNext() goes to the row that followed the deleted one, here
// 财务部, and does not skip it although it has taken over index 1.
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
    // Only 总经理办公室 is left by now. With it gone the set is empty, so even a step back ends at BOF
    // and EOF together.
    rs.moveFirst();
    rs.deleteCurrent();
    rs.movePrevious();
    QVERIFY(rs.bof() && rs.eof());
    QCOMPARE(c.count(u"隶属部门"_s), 0);
}

// With three rows, the step after deleting the third leads to EOF or back to position 2. With a
// single row, either step ends in an empty set, where both ends are true and the position is
// unknown.
void tst_Recordset::endsRightAfterDeletingTheLastRow_data()
{
    QTest::addColumn<int>("rows");      // departments left in the set before the delete
    QTest::addColumn<bool>("forward");  // the next move: MoveNext, else MovePrevious
    QTest::addColumn<bool>("eofAfter");
    QTest::addColumn<bool>("bofAfter");
    QTest::addColumn<int>("positionAfter"); // AbsolutePosition after the move
    QTest::newRow("last of three, then MoveNext") << 3 << true << true << false << int(PosEOF);
    QTest::newRow("last of three, then MovePrevious") << 3 << false << false << false << 2;
    QTest::newRow("the only row, then MoveNext") << 1 << true << true << true << int(PosUnknown);
    QTest::newRow("the only row, then MovePrevious") << 1 << false << true << true << int(PosUnknown);
}

void tst_Recordset::endsRightAfterDeletingTheLastRow()
{
    QFETCH(int, rows);
    QFETCH(bool, forward);
    QFETCH(bool, eofAfter);
    QFETCH(bool, bofAfter);
    QFETCH(int, positionAfter);
    Company c;
    // Trims the table to the number of rows wanted: with 1, ids 2 and 3 go; with 3, nothing does.
    c.conn.execute(u"delete from 隶属部门 where id > ?"_s, {rows});
    Recordset rs;
    rs.open(u"select * from 隶属部门 order by id"_s, c.conn);
    QCOMPARE(rs.recordCount(), rows);
    rs.moveLast();
    rs.deleteCurrent();

    // Before the next move the deleted row is still the current one: neither end is reached.
    QVERIFY(!rs.eof());
    QVERIFY(!rs.bof());
    QCOMPARE(rs.absolutePosition(), int(PosUnknown));
    QCOMPARE(rs.recordCount(), rows - 1);
    QCOMPARE(errorOf([&] { rs.field(0).value(); }), long(ErrNoCurrentRecord));
    QCOMPARE(c.count(u"隶属部门"_s), rows - 1);

    // The move settles where the cursor stands; until then the set answers as if it were still on
    // the deleted row.
    if (forward)
        rs.moveNext();
    else
        rs.movePrevious();
    QCOMPARE(rs.eof(), eofAfter);
    QCOMPARE(rs.bof(), bofAfter);
    QCOMPARE(rs.absolutePosition(), positionAfter);
    if (positionAfter == 2)
        QCOMPARE(rs[u"隶属部门"_s].text(), u"人事部"_s);
}

// The lock type decides when the loss is noticed: at update() or deleteCurrent() when changes are
// written at once, at updateBatch() when they are collected. It travels as an int and is cast back
// in the test.
void tst_Recordset::rowDeletedByAnotherConnection_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("lock");
    QTest::newRow("update") << u"update"_s << int(LockType::Pessimistic);
    QTest::newRow("delete") << u"delete"_s << int(LockType::Pessimistic);
    QTest::newRow("batch update") << u"update"_s << int(LockType::BatchOptimistic);
    QTest::newRow("batch delete") << u"delete"_s << int(LockType::BatchOptimistic);
}

// A row vanishes behind the record set's back, and writing to it must raise ErrRecordDeleted
// instead of passing as a change of no rows. The rest of the test checks that the change is still
// pending afterwards and that nothing else was written along with it.
void tst_Recordset::rowDeletedByAnotherConnection()
{
    QFETCH(QString, change);
    QFETCH(int, lock);
    const auto lockType = LockType(lock);
    Company c;
    Recordset rs;
    rs.open(u"select * from 隶属部门 order by id"_s, c.conn, CursorType::Dynamic, lockType);
    rs.moveNext(); // 人事部, id 2
    {
        Connection other;
        other.open(c.store.connectionString);
        QCOMPARE(other.execute(u"delete from 隶属部门 where id = 2"_s), 1);
    }

    // In batch mode the first department is changed as well, after the doomed row. Its old text
    // 职责, read at the end, proves that one failure holds back the whole batch.
    const auto act = [&] {
        if (change == u"update")
            rs[u"部门职责"_s] = u"招聘与培训"_s;
        else
            rs.deleteCurrent();
        if (lockType == LockType::BatchOptimistic) {
            // Another row's change in the same batch is not written either.
            if (change == u"update")
                rs.update();
            rs.moveFirst();
            rs[u"部门职责"_s] = u"统筹"_s;
            rs.updateBatch();
        } else if (change == u"update") {
            rs.update();
        }
    };
    QCOMPARE(errorOf(act), long(ErrRecordDeleted));
    // Tried again, the change fails the same way: it was kept, not dropped as if written.
    const auto again = [&] {
        if (lockType == LockType::BatchOptimistic)
            rs.updateBatch();
        else if (change == u"update")
            rs.update();
        else
            rs.deleteCurrent();
    };
    QCOMPARE(descriptionOf(again), u"记录已被删除。"_s);
    // Two rows remain because the other connection took one; the failed change neither removed
    // another nor brought the lost one back.
    QCOMPARE(c.count(u"隶属部门"_s), 2);
    QVERIFY(c.scalar(u"select id from 隶属部门 where id = 2"_s).isNull());
    QCOMPARE(c.scalar(u"select 部门职责 from 隶属部门 where id = 1"_s).toString(), u"职责"_s);
    QCOMPARE(c.scalar(u"select count(*) from 隶属部门 where 部门职责 = ?"_s, {u"招聘与培训"_s}).toInt(), 0);
}

// The number is ErrEngineBase plus SQLite's result code, so a caller can still get at the code by
// subtraction. The duplicate key uses the extended code for a unique constraint, which is more
// exact than the plain constraint error.
void tst_Recordset::engineErrorsInChinese_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<long>("number");
    QTest::addColumn<QString>("description");
    QTest::newRow("missing table") << u"missing table"_s << ErrEngineBase + SQLITE_ERROR << u"找不到表或查询“工资等级”。"_s;
    QTest::newRow("missing column") << u"missing column"_s << ErrEngineBase + SQLITE_ERROR << u"找不到字段“工龄”。"_s;
    QTest::newRow("LIKE pattern too complex") << u"pattern"_s << ErrEngineBase + SQLITE_ERROR << u"LIKE 的匹配模式太复杂。"_s;
    QTest::newRow("syntax") << u"syntax"_s << ErrEngineBase + SQLITE_ERROR << u"SQL 语句的语法错误。"_s;
    QTest::newRow("text too big") << u"too big"_s << ErrEngineBase + SQLITE_TOOBIG
                                  << u"文本或数据太大，超出了数据库允许的长度。"_s;
    QTest::newRow("disk full") << u"full"_s << ErrEngineBase + SQLITE_FULL << u"磁盘已满，不能写入数据库。"_s;
    QTest::newRow("read-only") << u"read-only"_s << ErrEngineBase + SQLITE_READONLY << u"不能更新。数据库或对象为只读。"_s;
    QTest::newRow("busy") << u"busy"_s << ErrEngineBase + SQLITE_BUSY
                          << u"数据库正被其他程序使用，暂时不能访问。请稍后再试。"_s;
    QTest::newRow("duplicate key") << u"duplicate"_s << ErrEngineBase + SQLITE_CONSTRAINT_UNIQUE
                                   << u"索引中出现重复的值，更改未能保存。"_s;
}

// Brings about each failure for real and compares number and wording, then checks that the one
// employee is unchanged.
void tst_Recordset::engineErrorsInChinese()
{
    FILE_ONLY("SQLite's result codes and the file's own limits (page count, query_only, a second holder of the file)");
    QFETCH(QString, situation);
    QFETCH(long, number);
    QFETCH(QString, description);
    Company c;
    c.conn.execute(u"drop table 工资等级"_s);
    c.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('A001', 1, '张三')"_s);
    sqlite3 *holder = nullptr;
    // A failed QCOMPARE returns from the test at once. The guard then still lifts the lock and
    // closes the raw handle; holder is set back to null after the regular release so that this
    // does not happen twice.
    const auto release = qScopeGuard([&holder] {
        if (holder) {
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
        }
    });

    const auto run = [&] {
        Recordset rs;
        if (situation == u"missing table") {
            rs.open(u"select * from 工资等级"_s, c.conn);
        } else if (situation == u"missing column") {
            rs.open(u"select 工龄 from 员工详细资料"_s, c.conn);
        } else if (situation == u"pattern") {
            // 30000 repeats of a percent sign and one Chinese character make 120000 bytes in
            // UTF-8, beyond the 50000 that SQLite allows a LIKE pattern by default.
            rs.open(u"select * from 员工详细资料 where 姓名 like ?"_s, c.conn, CursorType::Dynamic, LockType::ReadOnly,
                    {u"%张"_s.repeated(30000)});
        } else if (situation == u"syntax") {
            rs.open(u"select * from where"_s, c.conn);
        } else if (situation == u"too big") {
            // Two billion bytes exceed SQLite's default limit of one billion for a single value,
            // so the engine refuses before it holds such a block.
            rs.open(u"select zeroblob(2000000000)"_s, c.conn);
        } else if (situation == u"full") {
            // The file may not grow past the pages it has now. The resume written next takes 40000
            // characters, about 120000 bytes, and needs new pages, which SQLite reports like a
            // full disk.
            c.conn.execute(u"PRAGMA max_page_count = "_s + QString::number(
                               c.scalar(u"PRAGMA page_count"_s).toInt()));
            rs.open(u"select * from 员工详细资料"_s, c.conn);
            rs[u"个人简历"_s] = u"简历"_s.repeated(20000);
            rs.update();
        } else if (situation == u"read-only") {
            c.conn.execute(u"PRAGMA query_only = 1"_s);
            c.conn.execute(u"update 员工详细资料 set 姓名 = '李四'"_s);
        } else if (situation == u"busy") {
            // A second handle outside the program takes the exclusive lock, as another program
            // would. With the busy timeout at 0 the update fails at once instead of waiting for
            // the lock.
            QCOMPARE(sqlite3_open_v2(c.store.dir->databasePath().toUtf8().constData(), &holder,
                                     SQLITE_OPEN_READWRITE, nullptr),
                     SQLITE_OK);
            QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
            c.conn.execute(u"PRAGMA busy_timeout = 0"_s);
            c.conn.execute(u"update 员工详细资料 set 姓名 = '李四'"_s);
        } else if (situation == u"duplicate") {
            // A001 already exists, so the unique index on the number refuses the new row when
            // update() writes it.
            rs.open(u"select * from 员工详细资料"_s, c.conn);
            rs.addNew();
            rs[u"员工编号"_s] = u"A001"_s;
            rs.update();
        }
    };
    // Number and text are taken from a single run. Running the steps once for each would start the
    // second time from a changed state.
    long seen = 0;
    QString text;
    try {
        run();
    } catch (const RuntimeError &error) {
        seen = error.number();
        text = error.description();
    }
    // The lock has to go before the checks below, because they read the file through another
    // connection.
    if (holder) {
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        holder = nullptr;
    }
    QCOMPARE(seen, number);
    QCOMPARE(text, description);
    // Nothing was written.
    QCOMPARE(c.scalar(u"select 姓名 from 员工详细资料"_s).toString(), u"张三"_s);
    QCOMPARE(c.count(u"员工详细资料"_s), 1);
}

// The server words its errors itself, so only the program's own opening words are fixed here. The
// values are chosen just beyond a limit: 21 characters for a name of 20, -40000 below the smallest
// 16-bit number -32768, and 29 February in 2023, which is no leap year.
void tst_Recordset::serverErrorsInChinese_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<long>("number");
    QTest::addColumn<QString>("description"); // before the server's own words
    QTest::newRow("missing table") << u"select * from 工资等级表"_s << long(ErrServerStatement) << u"命令文本有误："_s;
    QTest::newRow("missing column") << u"select 工龄 from 员工详细资料"_s << long(ErrServerStatement)
                                    << u"命令文本有误："_s;
    QTest::newRow("syntax") << u"select * from where"_s << long(ErrServerStatement) << u"命令文本有误："_s;
    QTest::newRow("duplicate number")
        << u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('A001', 1, '李四')"_s << long(ErrKeyNotUnique)
        << u"数据重复，违反了唯一性约束："_s;
    QTest::newRow("text too long") << u"update 员工详细资料 set 姓名 = '一二三四五六七八九十一二三四五六七八九十一'"_s
                                   << long(ErrFieldTooSmall) << u"文本太长，字段不能容纳："_s;
    QTest::newRow("number beyond SMALLINT") << u"update 员工详细资料 set 年龄 = -40000"_s << long(ErrOverflow)
                                            << u"数值超出了字段的范围："_s;
    QTest::newRow("no such day") << u"update 员工详细资料 set 出生日期 = '2023-02-29'"_s << long(ErrServerStatement)
                                 << u"日期无效："_s;
}

void tst_Recordset::serverErrorsInChinese()
{
    if (!onServer())
        QSKIP("the file's errors are in engineErrorsInChinese");
    QFETCH(QString, sql);
    QFETCH(long, number);
    QFETCH(QString, description);
    Company c;
    c.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('A001', 1, '张三')"_s);
    long seen = 0;
    QString text;
    try {
        Recordset rs;
        // open() also runs statements that return no rows, so the insert and the updates of the
        // table above go through the same call as the queries.
        rs.open(sql, c.conn);
    } catch (const RuntimeError &error) {
        seen = error.number();
        text = error.description();
    }
    QCOMPARE(seen, number);
    // Being longer than the fixed opening shows that the server's own message has been appended.
    QVERIFY2(text.startsWith(description) && text.size() > description.size(), qPrintable(text));
    // Nothing was written.
    QCOMPARE(c.scalar(u"select 姓名 from 员工详细资料"_s).toString(), u"张三"_s);
    // The employee was entered without an age, so NULL means that the update out of range left no
    // trace.
    QVERIFY(c.scalar(u"select 年龄 from 员工详细资料"_s).isNull());
    QCOMPARE(c.count(u"员工详细资料"_s), 1);
}

// Key names ignore case and blanks around a bare value are cut. A value in single or double quotes
// may hold semicolons, and a doubled quote inside it stands for one.
void tst_Recordset::connectionStringValues_data()
{
    QTest::addColumn<QString>("connectionString");
    QTest::addColumn<QString>("source");
    const QString head = u"Provider=Microsoft.Jet.OLEDB.4.0;"_s;
    const QString tail = u";Persist Security Info=True"_s;
    QTest::newRow("bare") << head + u"Data Source=/opt/档案/Data.mdb"_s + tail << u"/opt/档案/Data.mdb"_s;
    QTest::newRow("blanks around a bare value")
        << head + u"  data source =  /opt/档案/Data.mdb  "_s + tail << u"/opt/档案/Data.mdb"_s;
    QTest::newRow("double quotes holding ;") << head + u"Data Source=\"/opt/a;b/Data.mdb\""_s + tail
                                             << u"/opt/a;b/Data.mdb"_s;
    QTest::newRow("single quotes holding ;") << head + u"Data Source='/opt/a;b/Data.mdb'"_s + tail
                                             << u"/opt/a;b/Data.mdb"_s;
    QTest::newRow("doubled quote inside") << head + u"Data Source=\"/opt/say \"\"hi\"\";x/Data.mdb\""_s + tail
                                          << u"/opt/say \"hi\";x/Data.mdb"_s;
    // Two traps in one: a Data Source inside the quotes is part of the value, and of two real
    // entries the first one counts.
    QTest::newRow("a later item is not the source")
        << head + u"Data Source=\"/opt/a;Data Source=/tmp/other.mdb\";Data Source=/tmp/third.mdb"_s
        << u"/opt/a;Data Source=/tmp/other.mdb"_s;
    // head already ends in a semicolon, so mid(1) drops the one that tail begins with.
    QTest::newRow("no source") << head + tail.mid(1) << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_Recordset::connectionStringValues()
{
    FILE_ONLY("reads connection strings; no engine involved");
    QFETCH(QString, connectionString);
    QFETCH(QString, source);
    QCOMPARE(Connection::dataSource(connectionString), source);
    // Quoted as a value and read back, any path comes back as it was.
    if (!source.isEmpty()) {
        // The added Mode entry makes the reader find the end of the quoted value rather than run
        // to the end of the string.
        const QString quoted = Connection::quoteValue(source);
        QCOMPARE(Connection::dataSource(u"Data Source="_s + quoted + u";Mode=Share"_s), source);
    }
}

void tst_Recordset::openRefusesWhatCannotBeWritten_data()
{
    QTest::addColumn<bool>("folder"); // the folder read-only, else the file
    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only folder") << true;
}

// A database that can be read but not written is refused on opening, not at the first save. The
// folder matters as much as the file, because SQLite creates its journal beside the database. Each
// case names the thing that is read-only.
void tst_Recordset::openRefusesWhatCannotBeWritten()
{
    FILE_ONLY("permissions of the database file and its folder");
    QFETCH(bool, folder);
    TestProgramDir dir;
    const QString target = folder ? dir.path() : dir.databasePath();
    const QFileDevice::Permissions before = QFile::permissions(target);
    // Takes away the write permission only. The execute bits stay because a folder cannot be
    // entered without them.
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ExeOwner
                                              | QFileDevice::ExeGroup));
    // Runs before the test folder is destroyed, as it is declared after it, and also when a check
    // fails halfway.
    const auto restore = qScopeGuard([&] { QFile::setPermissions(target, before); });

    Connection conn;
    long number = 0;
    QString text;
    try {
        conn.open(dir.connectionString());
    } catch (const RuntimeError &error) {
        number = error.number();
        text = error.description();
    }
    QVERIFY(!conn.isOpen());
    if (folder) {
        QCOMPARE(number, ErrEngineBase + SQLITE_READONLY_DIRECTORY);
        QCOMPARE(text, u"不能更新。数据库文件所在的文件夹“%1”为只读。"_s.arg(dir.path()));
    } else {
        QCOMPARE(number, ErrEngineBase + SQLITE_READONLY);
        QCOMPARE(text, u"不能更新。数据库文件“%1”为只读。"_s.arg(dir.databasePath()));
    }

    // Writable again, the same file opens.
    QVERIFY(QFile::setPermissions(target, before));
    // The same object is used again: a refused open has to leave the connection closed and ready
    // for another try.
    conn.open(dir.connectionString());
    QVERIFY(conn.isOpen());
}

// With the batch lock, update() and deleteCurrent() only mark rows, and updateBatch() writes them
// all in one go. The set then shows one changed notice and two new ones, three rows, while the
// table still holds the two old ones.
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
    // 30 February is accepted as an assigned text and turned down only when the batch is written.
    // The deletion and the two new rows of that batch have to wait with it.
    rs[u"isDay"_s] = u"2008-2-30"_s;
    QCOMPARE(errorOf([&] { rs.updateBatch(); }), long(ErrTypeMismatch));
    QCOMPARE(c.count(u"Note"_s), 2);
    QCOMPARE(c.scalar(u"select Note from [Note] where ID = 1"_s).toString(), u"一"_s);
    QCOMPARE(rs.textAt(0, 1), u"一（改）"_s);

    rs[u"isDay"_s] = u"2008-5-1"_s;
    // Correcting the one value is enough, since the other changes were kept. The table goes from
    // two rows to 2 - 1 + 2 = 3.
    rs.updateBatch();
    QCOMPARE(c.count(u"Note"_s), 3);
    QCOMPARE(c.scalar(u"select Note from [Note] where ID = 1"_s).toString(), u"一（改）"_s);
    QCOMPARE(c.scalar(u"select isDay from [Note] where ID = 1"_s).toString(), u"2008-05-01"_s);
    QVERIFY(c.scalar(u"select ID from [Note] where ID = 2"_s).isNull());
    QCOMPARE(rs.valueAt(0, 2).toDate(), QDate(2008, 5, 1));
    // The new notices get 3 and 4 in the order they were added; number 2 of the deleted one is not
    // given out again. Both numbers are read back into the set.
    QCOMPARE(rs.valueAt(1, 0).toInt(), 3);
    QCOMPARE(rs.valueAt(2, 0).toInt(), 4);
    QCOMPARE(rs.valueAt(2, 2).toDate(), QDate::currentDate());
    QCOMPARE(c.scalar(u"select Note from [Note] where ID = 4"_s).toString(), u"四"_s);
}

// Each value lies outside what its column takes: a word for a number, 99999 above the 16-bit limit
// of 32767, and 17 characters where 16 fit.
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
    // Assigning never raises here, not even for the bad value below; conversion and limits are
    // checked when the row is written.
    rs[u"部门职责"_s] = u"改过"_s; // a good value in the same edit is not written either
    rs[column] = value;
    QCOMPARE(errorOf([&] { rs.update(); }), error);
    // A move writes the pending row first, so it meets the same error and the cursor stays at
    // position 1 with the edit intact. Until the value is corrected or cancelUpdate() is called,
    // the user cannot leave the row.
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

// A refused insert keeps the new row and its values. Changing the number from A001 to A002 is
// enough for the next update() to store 李四, with nothing else typed again.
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
    // The file's engine code; the server's refusal has a number of the program's own.
    QCOMPARE(error, onServer() ? long(ErrKeyNotUnique) : ErrEngineBase + SQLITE_CONSTRAINT_UNIQUE);
    QCOMPARE(rs.editMode(), EditMode::Adding);
    QCOMPARE(c.count(u"员工详细资料"_s), 1);
    rs[u"员工编号"_s] = u"A002"_s;
    rs.update();
    QCOMPARE(c.count(u"员工详细资料"_s), 2);
    QCOMPARE(c.scalar(u"select 姓名 from 员工详细资料 where 员工编号 = ?"_s, {u"A002"_s}).toString(), u"李四"_s);
}

// Values arrive as text or as typed values and are converted to the kind of the column on writing.
// Blanks around a number are dropped, so " 64 " becomes 64, and a date may be typed without
// leading zeros.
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
    // An empty text is stored as such and not turned into NULL, unlike 离职日期, which was never
    // assigned.
    rs[u"离职类别"_s] = QString(u""_s);
    rs.update();

    // Dates are stored as ISO text and read back as dates; numbers as numbers; text stays text.
    QCOMPARE(c.scalar(u"select 出生日期 from 员工详细资料"_s).toString(), u"1960-05-01"_s);
    QCOMPARE(c.scalar(u"select typeof(年龄) from 员工详细资料"_s).toString(), u"integer"_s);
    // The leading zeros prove that a number made only of digits was not stored as an integer.
    QCOMPARE(c.scalar(u"select 员工编号 from 员工详细资料"_s).toString(), u"007"_s);
    QCOMPARE(rs[u"出生日期"_s].value(), QVariant(QDate(1960, 5, 1)));
    // The display form has no leading zeros, although 1960-05-01 is what the database holds.
    QCOMPARE(rs[u"出生日期"_s].text(), u"1960-5-1"_s);
    QCOMPARE(rs[u"年龄"_s].toInt16(), qint16(64));
    QCOMPARE(rs[u"隶属部门"_s].value().toInt(), 2);
    QVERIFY(rs[u"离职日期"_s].isNull());
    QVERIFY(!rs[u"离职类别"_s].isNull());
    QCOMPARE(rs[u"离职类别"_s].text(), QString());

    // The stored ISO form orders and compares as dates do.
    QCOMPARE(c.scalar(u"select count(*) from 员工详细资料 where 合同终止日期 <= ?"_s, {QDate(2021, 1, 1)}).toInt(), 1);
    QCOMPARE(c.scalar(u"select count(*) from 员工详细资料 where 合同终止日期 < ?"_s, {QDate(2020, 12, 31)}).toInt(), 0);

    // A value that does not fit a 16-bit integer: the server's column refuses it; the file takes
    // it, and reading it raises instead of wrapping.
    const auto tooBig = [&] { c.conn.execute(u"update 员工详细资料 set 年龄 = 70000"_s); };
    if (onServer()) {
        QCOMPARE(errorOf(tooBig), long(ErrOverflow));
        return;
    }
    tooBig();
    // The age was changed by a statement, past the record set, so the rows have to be fetched
    // again before the field can show 70000.
    rs.requery();
    QCOMPARE(errorOf([&] { rs[u"年龄"_s].toInt16(); }), long(ErrOverflow));
}

// Texts that break a statement when pasted into it: quotes, a closing bracket with a second
// statement, LIKE wildcards, 100000 characters, characters of two UTF-16 units, and line ends.
// None of them may be changed on the way in or out.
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

// The text travels as a bound parameter, so the engine never reads it as SQL. Finding exactly one
// row by equality shows that it was stored as given, and the count of 2 afterwards that the table
// and the second notice are still there.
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
    // The stored text is now the old one twice over. It therefore still begins with the first 200
    // characters used for the LIKE check below.
    rs.update();
    QCOMPARE(c.scalar(u"select Note from [Note] where ID = 1"_s).toString(), text + text);
    QCOMPARE(c.count(u"Note"_s), 2);

    // As the start of a LIKE pattern (the engine caps pattern length) it finds only its row.
    QCOMPARE(c.scalar(u"select count(*) from [Note] where Note like ?"_s, {text.left(200) + u'%'}).toInt(), 1);
}

// Runs the same statement again with the parameter it was opened with, so the new level 2
// department appears and the count goes from 2 to 3. The cursor returns to the first row and does
// not stay on the last.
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
    // One reset came from open and one from requery; close() adds the third. A view attached to
    // the signal is thus told about each exchange of the rows.
    QCOMPARE(resets.count(), 2);
    QCOMPARE(rs.recordCount(), 3);
    QCOMPARE(rs.absolutePosition(), 1);
    QCOMPARE(rs.source(), u"select * from 隶属部门 where 层次 = ? order by id"_s);
    rs.close();
    QCOMPARE(resets.count(), 3);
    QVERIFY(!rs.isOpen());
    // Once closed, the set refuses both to run again and to answer questions about its position.
    QCOMPARE(errorOf([&] { rs.requery(); }), long(ErrObjectClosed));
    QCOMPARE(errorOf([&] { rs.eof(); }), long(ErrObjectClosed));
    rs.open(u"select * from 隶属部门"_s, c.conn);
    QCOMPARE(errorOf([&] { rs.open(u"select * from 隶属部门"_s, c.conn); }), long(ErrObjectOpen));
}

// A text with two statements is refused before the first one runs: the departments are still three
// afterwards. A statement with a placeholder but no value for it is refused as well, and the set
// stays closed.
void tst_Recordset::openRunsOneStatement()
{
    Company c;
    Recordset rs;
    QCOMPARE(descriptionOf([&] { rs.open(u"select * from 隶属部门; delete from 隶属部门"_s, c.conn); }),
             u"命令文本只能包含一条语句。"_s);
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
    // The record set writes on the same connection, so its delete belongs to the open transaction
    // and is undone by the rollback together with the statement before it.
    rs.deleteCurrent();
    c.conn.rollbackTrans();
    QVERIFY(!c.conn.inTransaction());
    QCOMPARE(c.count(u"隶属部门"_s), 3);

    {
        // The guard rolls back when it goes out of scope unless commit() was called, which also
        // covers leaving the block by an exception.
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
    // The guard has ended its transaction, so there is nothing left to commit or to roll back, and
    // both calls raise.
    QCOMPARE(errorOf([&] { c.conn.commitTrans(); }), long(ErrNoTransaction));
    QCOMPARE(errorOf([&] { c.conn.rollbackTrans(); }), long(ErrNoTransaction));
}

// Rows can be written only if each one stands for exactly one row of a single table and each
// column for one of its columns. Filters, sorting and renamed columns keep that; joins, grouping,
// distinct, unions and computed columns do not.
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
    // Here only one table name occurs, but two sources: telling a join by the number of different
    // tables would miss it.
    QTest::newRow("self join") << u"select a.* from 隶属部门 a join 隶属部门 b on a.id = b.id"_s << pessimistic << false;
    QTest::newRow("tables by comma") << u"select a.* from 隶属部门 a, 员工详细资料 b where a.id = b.隶属部门"_s
                                     << pessimistic << false;
    // The semicolon inside the quotes is data and must not be taken for the end of the statement.
    QTest::newRow("semicolon in a literal") << u"select * from 隶属部门 where 部门职责 <> 'a;b';"_s << pessimistic << true;
    // A single computed column makes the whole set read-only, id included.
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
    // A set that is not updatable still opens and can be read; the refusal comes with the first
    // attempt to change it.
    if (!updatable)
        QCOMPARE(errorOf([&] { rs.addNew(); }), long(ErrNotUpdatable));
}

// The view shows the department's name where the table holds its id: entered as 2, filtered for
// and read as 人事部. Sizes and the date kind still come through the view from the columns beneath.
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
    // Refused at the assignment itself, not at update(), so that no edit can begin; editMode()
    // stays None.
    QCOMPARE(errorOf([&] { rs[u"姓名"_s] = u"李四"_s; }), long(ErrNotUpdatable));
    QCOMPARE(errorOf([&] { rs.deleteCurrent(); }), long(ErrNotUpdatable));
    QCOMPARE(errorOf([&] { rs.addNew(); }), long(ErrNotUpdatable));
    QCOMPARE(rs.editMode(), EditMode::None);
    QCOMPARE(c.scalar(u"select 姓名 from 员工详细资料"_s).toString(), u"张三"_s);
}

void tst_Recordset::openRefusesWhatIsNotADatabase()
{
    FILE_ONLY("a missing or foreign database file, and a file locked by another program");
    // Set up without a database file in it.
    TestProgramDir dir(false);
    Connection conn;
    QCOMPARE(errorOf([&] { conn.open(dir.connectionString()); }), long(ErrFileNotFound));
    QCOMPARE(descriptionOf([&] { conn.open(dir.connectionString()); }),
             u"找不到文件“%1”。"_s.arg(dir.databasePath()));
    // SQLite creates a missing file by default. A mistyped path must not leave an empty database
    // behind.
    QVERIFY(!QFile::exists(dir.databasePath()));
    QVERIFY(!conn.isOpen());

    // The empty file needs a check by the program: SQLite takes a file of zero bytes for a new,
    // empty database and would open it without complaint. Both contents are read back afterwards
    // to show that the attempt wrote nothing.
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
    // In this mode SQLite uses a rollback journal that it deletes after each transaction, so no
    // write-ahead log lies beside the database.
    rs.open(u"PRAGMA journal_mode"_s, conn, CursorType::Dynamic, LockType::ReadOnly);
    QCOMPARE(rs.field(0).text(), u"delete"_s);

    // A database that another program holds locked is in use, not of an unknown format.
    sqlite3 *holder = nullptr;
    QCOMPARE(sqlite3_open_v2(good.databasePath().toUtf8().constData(), &holder, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The lock keeps even the header from being read, and this must lead to a message of its own.
    // Once the lock is gone, the same object opens the same file.
    Connection blocked;
    QCOMPARE(errorOf([&] { blocked.open(good.connectionString()); }), long(ErrDatabaseInUse));
    QVERIFY(!blocked.isOpen());
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    blocked.open(good.connectionString());
    QVERIFY(blocked.isOpen());
}

// The rows were fetched on opening, so they can be read and walked through after the connection
// has closed. A field can even be assigned; only the calls that need the database raise
// ErrObjectClosed.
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
    // Drops the edit that could not be written; otherwise it would still be pending for the calls
    // that follow.
    rs.cancelUpdate();
    QCOMPARE(errorOf([&] { rs.deleteCurrent(); }), long(ErrObjectClosed));
    // A delete that cannot be carried out must not take the row off the screen either.
    QCOMPARE(rs.recordCount(), 3);
    QCOMPARE(errorOf([&] { rs.requery(); }), long(ErrObjectClosed));
    QCOMPARE(errorOf([&] { c.conn.execute(u"delete from 隶属部门"_s); }), long(ErrObjectClosed));
    Recordset other;
    QCOMPARE(errorOf([&] { other.open(u"select * from 隶属部门"_s, c.conn); }), long(ErrObjectClosed));

    // Reopened on the same string it works again, and nothing was written while closed.
    c.conn.open(c.store.connectionString);
    QCOMPARE(c.count(u"隶属部门"_s), 3);
    QCOMPARE(c.scalar(u"select 部门职责 from 隶属部门 where id = 3"_s).toString(), u"职责"_s);
}

// The limit counts characters, not UTF-16 units. Fifteen Chinese characters and one outside the
// BMP are 17 units but 16 characters, and they fit uncut.
void tst_Recordset::fittedToTheColumn_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fitted");
    const QString sixteen = u"一二三四五六七八九十壹贰叁肆伍陆"_s;
    QTest::newRow("short text") << u"隶属部门"_s << u"人事部"_s << u"人事部"_s;
    QTest::newRow("as wide as the column") << u"隶属部门"_s << sixteen << sixteen;
    QTest::newRow("longer") << u"隶属部门"_s << sixteen + u"柒"_s << sixteen;
    // Characters outside the BMP count once: the column takes sixteen of them, cut whole.
    const QString emoji = u"😀"_s.repeated(16);
    const QString extensionB = u"𠮷"_s.repeated(16);
    QTest::newRow("two-unit character at the edge") << u"隶属部门"_s << sixteen.left(15) + u"𠀀"_s
                                                    << sixteen.left(15) + u"𠀀"_s;
    QTest::newRow("two-unit character past the edge") << u"隶属部门"_s << sixteen + u"𠀀"_s << sixteen;
    QTest::newRow("emoji as wide as the column") << u"隶属部门"_s << emoji << emoji;
    QTest::newRow("emoji longer") << u"隶属部门"_s << emoji + u"😀a"_s << emoji;
    QTest::newRow("Extension B longer") << u"隶属部门"_s << extensionB + u"𠮷"_s << extensionB;
    // One letter and 16 emoji are 17 characters, one too many. What stays is the letter and 15
    // emoji, that is left(30), since each emoji takes two units.
    QTest::newRow("mixed, cut after a pair") << u"隶属部门"_s << u"a"_s + emoji << u"a"_s + emoji.left(30);
    // A number column has no width in characters; the text passes unchanged, and any overflow is
    // left to the write.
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
    // fitted() only returns the shortened text. Nothing is assigned, so no edit starts.
    QCOMPARE(rs.field(column).fitted(text), fitted);
}

void tst_Recordset::keyChangedByTheWrite_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("column"); // written with the key, then alone
    QTest::newRow("department") << u"隶属部门"_s << u"id"_s << u"部门职责"_s;
    QTest::newRow("notice") << u"Note"_s << u"ID"_s << u"Note"_s;
}

// The row with key 2 gets key 10. The write has to look for the row by the old key and read it
// back by the new one. The second update and the delete then show that the record set has taken
// over key 10.
void tst_Recordset::keyChangedByTheWrite()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, column);
    Company c;
    // Three notices, so that both tables start with three rows and the counts below fit either.
    c.conn.execute(u"insert into [Note] (Note) values ('一'), ('二'), ('三')"_s);
    Recordset rs;
    rs.open(u"select * from %1 order by %2"_s.arg(quoteIdentifier(table), key), c.conn);
    rs.moveNext();
    rs[key] = 10;
    rs[column] = u"改一"_s;
    rs.update();
    // The row is read back by its new key: the field shows it, and the next write finds the row.
    QCOMPARE(rs[key].value().toInt(), 10);
    QCOMPARE(rs[column].text(), u"改一"_s);
    rs[column] = u"改二"_s;
    rs.update();
    QCOMPARE(c.scalar(u"select %1 from %2 where %3 = 10"_s.arg(quoteIdentifier(column), quoteIdentifier(table), key))
                 .toString(),
             u"改二"_s);
    // The old key is gone and the count is unchanged: the row was renumbered, not copied.
    QVERIFY(c.scalar(u"select %1 from %2 where %1 = 2"_s.arg(key, quoteIdentifier(table))).isNull());
    QCOMPARE(c.count(table), 3);
    rs.deleteCurrent();
    QCOMPARE(c.count(table), 2);
}

// The statements name columns and tables in another case than the schema, leave some columns out,
// or read a table without an id in sight. Each must still lead back to the right row for the
// write.
void tst_Recordset::writesThroughEveryKindOfTable_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("check"); // reads the written value back
    // Names in mixed case, a table keyed by its id but shown without the text, a Chinese name.
    QTest::newRow("notice: id and date only") << u"select ID, isDay from Note order by ID"_s << u"isDay"_s
                                              << u"select isDay from Note where ID = 1"_s;
    QTest::newRow("notice: lower-case names") << u"select id, note from note"_s << u"note"_s
                                              << u"select Note from Note where ID = 1"_s;
    QTest::newRow("list of lists") << u"select * from 可查询列表清单 order by TableName"_s << u"TableName"_s
                                   << u"select TableName from 可查询列表清单 order by TableName"_s;
    QTest::newRow("accounts") << u"select 用户名, 权限 from 系统管理员"_s << u"用户名"_s
                              << u"select 用户名 from 系统管理员"_s;
}

void tst_Recordset::writesThroughEveryKindOfTable()
{
    QFETCH(QString, sql);
    QFETCH(QString, column);
    QFETCH(QString, check);
    Company c;
    // Only the notices need a row of their own; the other tables have rows in a new database, or
    // there would be no current record to edit.
    c.conn.execute(u"insert into [Note] (Note, isDay) values ('通知', '2024-01-02')"_s);
    Recordset rs;
    rs.open(sql, c.conn);
    QVERIFY(rs.isUpdatable());
    const bool date = rs[column].kind() == FieldKind::Date;
    // The second write's check of the row is against what the first one left.
    rs[column] = date ? QVariant(QDate(2025, 3, 4)) : QVariant(u"一改"_s);
    rs.update();
    // Fails if the record set still compares the stored row with the values from before its own
    // first write.
    rs[column] = date ? QVariant(QDate(2025, 3, 5)) : QVariant(u"一再改"_s);
    rs.update();
    QCOMPARE(c.scalar(check).toString(), date ? u"2025-03-05"_s : u"一再改"_s);
}

// Reads employees through the view with the names in pinyin order: Latin Bob first, then 阿明 under
// a, then 张三 under z. The departments show that names and rows still belong together after
// sorting.
void tst_Recordset::readsTheViewInOrder()
{
    TwoDepartments store;
    Connection c;
    c.open(store.connectionString);
    store.addEmployee(c, u"E3"_s, u"张三"_s);
    store.addEmployee(c, u"E1"_s, u"阿明"_s);
    store.addEmployee(c, u"e2"_s, u"Bob"_s, 1);

    Recordset rs;
    rs.open(u"select * from v员工详细资料 order by 姓名 collate pinyin"_s, c);
    QCOMPARE(rs.recordCount(), 3);
    QCOMPARE(rs.fieldCount(), 48);
    // An internal column must not reach the program; the 48 fields begin with 员工编号.
    QCOMPARE(rs.fieldIndex(u"hv_rowid"_s), -1);
    QCOMPARE(rs.fieldName(0), u"员工编号"_s);
    QCOMPARE(column(rs, rs.fieldIndex(u"姓名"_s)), (QStringList{u"Bob"_s, u"阿明"_s, u"张三"_s}));
    QCOMPARE(column(rs, rs.fieldIndex(u"隶属部门"_s)), (QStringList{u"总部"_s, u"财务部"_s, u"财务部"_s}));
    QCOMPARE(rs[u"出生日期"_s].value(), QVariant(QDate(1980, 5, 1)));
    QCOMPARE(rs[u"出生日期"_s].kind(), FieldKind::Date);
    QCOMPARE(rs[u"姓名"_s].definedSize(), 20);
    QVERIFY(!rs.isUpdatable());

    // The file's LIKE: letter case ignored, no escape character; the number compared without case.
    Recordset like;
    // b% finds Bob and e1 finds E1, so both comparisons ignore case. The sorting does not: E1
    // comes before e2 because capitals precede small letters.
    like.open(u"select 员工编号 from 员工详细资料 where 姓名 like ? or 员工编号 = ? collate nocase order by 员工编号"_s, c,
              CursorType::Dynamic, LockType::ReadOnly, {u"b%"_s, u"e1"_s});
    QCOMPARE(column(like, 0), (QStringList{u"E1"_s, u"e2"_s}));

    Recordset counted;
    counted.open(u"select count(*), max(出生日期) from 员工详细资料"_s, c);
    QCOMPARE(counted.field(0).value().toLongLong(), 3);
    QCOMPARE(counted.field(1).value(), QVariant(u"1980-05-01"_s)); // computed: as stored, on both
}

void tst_Recordset::writesRoundTrip()
{
    TwoDepartments store;
    Connection c;
    c.open(store.connectionString);

    Recordset rs;
    // No employee N1 exists yet. An empty result can take new rows all the same, because whether
    // it is updatable depends on the statement and not on its rows.
    rs.open(u"select * from 员工详细资料 where 员工编号 = ?"_s, c, CursorType::Dynamic, LockType::Pessimistic,
            {u"N1"_s});
    QVERIFY(rs.isUpdatable());
    rs.addNew();
    rs[u"员工编号"_s] = u"N1"_s;
    rs[u"隶属部门"_s] = 2;
    // Blanks at the ends and inside the name must come back exactly as typed; nothing is trimmed
    // in a text column.
    rs[u"姓名"_s] = u"  李 四 "_s;
    rs[u"出生日期"_s] = u"1990-5-6"_s;
    rs[u"年龄"_s] = u"36"_s;
    rs[u"备注"_s] = u"第一行\r\n第二行"_s;
    rs.update();
    QCOMPARE(rs[u"出生日期"_s].value(), QVariant(QDate(1990, 5, 6)));

    Connection other;
    other.open(store.connectionString);
    Recordset back;
    // Read by a second connection, so the values come from the database and not from the set that
    // wrote them.
    back.open(u"select 姓名, 出生日期, 年龄, 备注, 电子邮件 from 员工详细资料 where 员工编号 = 'N1'"_s, other);
    QCOMPARE(back.recordCount(), 1);
    QCOMPARE(back[0].value(), QVariant(u"  李 四 "_s));
    QCOMPARE(back[1].value(), QVariant(QDate(1990, 5, 6)));
    QCOMPARE(back[2].value(), QVariant(36));
    QCOMPARE(back[3].value(), QVariant(u"第一行\r\n第二行"_s));
    QVERIFY(back[4].isNull());

    // Too long for the column, or not a number: refused, nothing written.
    rs[u"姓名"_s] = QString(21, u'张');
    // 21 characters for a column of 20. The edit stays pending, hence the cancelUpdate() before
    // the row is deleted.
    QCOMPARE(errorOf([&] { rs.update(); }), long(ErrFieldTooSmall));
    rs.cancelUpdate();

    rs.deleteCurrent();
    // This set holds its own copy of the rows and notices the deletion only when it is run again.
    back.requery();
    QCOMPARE(back.recordCount(), 0);
}

// Two record sets hold the same rows, each as it was on opening. A write compares the stored row
// with that copy and is refused if they differ, so the later user cannot wipe out the earlier
// one's change unseen.
void tst_Recordset::refusesAWriteOverAnotherUsersChange()
{
    TwoDepartments store;
    Connection first, second;
    first.open(store.connectionString);
    second.open(store.connectionString);
    store.addEmployee(first, u"E1"_s, u"张三"_s);
    store.addEmployee(first, u"E2"_s, u"李四"_s);

    const QString sql = u"select * from 员工详细资料 order by 员工编号"_s;
    Recordset mine, theirs;
    mine.open(sql, first);
    theirs.open(sql, second);

    // The other user changes the telephone number and this one the name. The clash is still
    // reported: the row as a whole must be unchanged, not just the field being written.
    theirs[u"联系电话"_s] = u"010-1"_s;
    theirs.update();

    // The other user's change stays; this one is refused and the row shows what is stored.
    mine[u"姓名"_s] = u"王五"_s;
    QCOMPARE(descriptionOf([&] { mine.update(); }), u"记录已被其他用户修改,请重新打开后再修改。"_s);
    // Unlike a bad value, which keeps the edit open, a clash drops it and reads the row again.
    // That is also why the delete below succeeds: the copy now equals what is stored.
    QCOMPARE(mine.editMode(), EditMode::None);
    QCOMPARE(mine[u"联系电话"_s].text(), u"010-1"_s);
    QCOMPARE(mine[u"姓名"_s].text(), u"张三"_s);
    QCOMPARE(errorOf([&] { mine.deleteCurrent(); }), 0L); // the row as now shown may go

    // A delete of a changed row is refused too; a row gone meanwhile is "deleted".
    mine.moveFirst();
    theirs.moveLast();
    theirs[u"姓名"_s] = u"李四二"_s;
    theirs.update();
    mine.moveLast();
    QCOMPARE(errorOf([&] { mine.deleteCurrent(); }), long(ErrRowChanged));
    QCOMPARE(mine[u"姓名"_s].text(), u"李四二"_s);
    // The row has disappeared rather than changed, so the next write reports it as deleted and not
    // as altered by someone else.
    theirs.deleteCurrent();
    mine[u"姓名"_s] = u"赵六"_s;
    QCOMPARE(errorOf([&] { mine.update(); }), long(ErrRecordDeleted));

    // Both rows are gone: one deleted here after the refusal showed it anew, one by the other user.
    Recordset check;
    check.open(u"select count(*) from 员工详细资料"_s, first);
    QCOMPARE(check.field(0).value().toInt(), 0);
}

// Transactions nest. The inner rollback brings back the deleted employee but keeps the earlier
// change to 甲 and the outer transaction, and only the outer commit makes it final.
void tst_Recordset::transactionsAndCommands()
{
    TwoDepartments store;
    Connection c;
    c.open(store.connectionString);
    store.addEmployee(c, u"E1"_s, u"张三"_s);

    c.beginTrans();
    QCOMPARE(c.execute(u"update 员工详细资料 set 姓名 = ? where 员工编号 = ?"_s, {u"甲"_s, u"E1"_s}), 1);
    // Begun while another is open: this one can be undone by itself.
    c.beginTrans();
    c.execute(u"delete from 员工详细资料"_s);
    c.rollbackTrans();
    QVERIFY(c.inTransaction());
    c.commitTrans();
    QVERIFY(!c.inTransaction());
    QCOMPARE(errorOf([&] { c.commitTrans(); }), long(ErrNoTransaction));

    c.beginTrans();
    c.execute(u"update 员工详细资料 set 姓名 = '乙'"_s);
    c.rollbackTrans();

    PreparedStatement insert(c, u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values (?, 1, ?)"_s);
    QCOMPARE(insert.execute({u"E2"_s, u"丙"_s}), 1);
    // Two placeholders and one value: refused by the program, so E3 is never half filled in.
    QCOMPARE(errorOf([&] { insert.execute({u"E3"_s}); }), long(ErrInvalidArgument));

    Recordset rs;
    rs.open(u"select 员工编号, 姓名 from 员工详细资料 order by 员工编号"_s, c);
    // 甲 survived the nested delete and the change to 乙, both rolled back; 丙 came from the prepared
    // statement.
    QCOMPARE(column(rs, 1), (QStringList{u"甲"_s, u"丙"_s}));
    // A unique number taken twice is the engine's refusal, never a quiet success.
    QVERIFY(errorOf([&] { insert.execute({u"E2"_s, u"丁"_s}); }) != 0);
}

// Two notices are added and saved in one go. The first is closed with update(); the second is
// still being edited when updateBatch() is called, which has to take it along.
void tst_Recordset::notesSaveInABatch()
{
    TwoDepartments store;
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
    notes.updateBatch();
    // The cursor is on the second notice, which shows its number and date of entry without a
    // requery.
    QCOMPARE(notes[u"ID"_s].value().toInt(), 2);
    QCOMPARE(notes[u"isDay"_s].value(), QVariant(QDate::currentDate()));

    Recordset back;
    back.open(u"select Note from Note order by ID"_s, c);
    QCOMPARE(column(back, 0), (QStringList{u"周五下午开会"_s, u"体检通知"_s}));
}

// Without an order by, an engine may return rows in any order, and on a server an update can move
// a row to the end. The program's lists count on a steady order, so the changed row must keep its
// place.
void tst_Recordset::unorderedRowsStayInKeyOrderAfterAnUpdate()
{
    TwoDepartments store;
    Connection c;
    c.open(store.connectionString);
    c.execute(u"update 学历 set 学历 = '小学毕业' where 学历 = '小学'"_s);
    Recordset rs;
    rs.open(u"select * from 学历"_s, c, CursorType::Static, LockType::Optimistic);
    const QStringList shown = column(rs, 0);
    QCOMPARE(shown.mid(0, 2), (QStringList{u"小学毕业"_s, u"初中"_s}));
    Recordset view;
    // E2 is entered before E1 on purpose: the expected order is that of entry, which sorting by
    // employee number would turn round.
    store.addEmployee(c, u"E2"_s, u"乙"_s);
    store.addEmployee(c, u"E1"_s, u"甲"_s);
    c.execute(u"update 员工详细资料 set 姓名 = '乙二' where 员工编号 = 'E2'"_s);
    view.open(u"select 员工编号 from v员工详细资料"_s, c);
    QCOMPARE(column(view, 0), (QStringList{u"E2"_s, u"E1"_s}));
}

// The last day itself belongs to the result: the contract ending on 31 December 2026 is found and
// the one ending a day later is not. An employee without an end date is left out, because
// comparing NULL gives no true result.
void tst_Recordset::contractsDueByADate()
{
    TwoDepartments store;
    Connection c;
    c.open(store.connectionString);
    const QString insert = u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 合同终止日期) values (?, 2, ?, ?)"_s;
    c.execute(insert, {u"E1"_s, u"甲"_s, QDate(2026, 12, 31)});
    c.execute(insert, {u"E2"_s, u"乙"_s, QDate(2027, 1, 1)});
    c.execute(insert, {u"E3"_s, u"丙"_s, QVariant()});

    // The query bar's contract query: a date typed by the user, compared as a date.
    Recordset rs;
    rs.open(u"select 员工编号,隶属部门,姓名,合同号,合同签订日期,合同终止日期 from v员工详细资料 where 合同终止日期 <= ? "
            "order by 员工编号"_s,
            c, CursorType::Dynamic, LockType::Pessimistic, {QDate(2026, 12, 31)});
    QCOMPARE(column(rs, 0), (QStringList{u"E1"_s}));
    // The date keeps its kind through the view, so it comes back as a date and not as text.
    QCOMPARE(rs[u"合同终止日期"_s].value(), QVariant(QDate(2026, 12, 31)));
}

void tst_Recordset::refusesAServerItCannotUse()
{
    if (!onServer())
        QSKIP("a server that cannot be used: the file's own refusals are in openRefusesWhatIsNotADatabase");
    Connection c;
    const QString missing = descriptionOf([&] {
        // The server's settings contain blanks and equals signs, so they are quoted to count as
        // one value of the connection string. The message names the database and then adds the
        // server's own answer, which the test leaves open.
        c.open(u"Server="_s + Connection::quoteValue(*TestServer::conninfo() + u" dbname=hv_no_such_database"_s) + u';');
    });
    QVERIFY2(missing.startsWith(u"数据库服务器上没有数据库“hv_no_such_database”。\r\n服务器的回答："_s),
             qPrintable(missing));
    QVERIFY(!c.isOpen());

    // The connection itself works here. The database is refused because the program's tables are
    // not in it, and the message says so at once instead of leaving the first query to fail.
    const QString empty = TestServer::freshDatabase(u"hv_engines_empty"_s);
    QCOMPARE(descriptionOf([&] { c.open(u"Server="_s + Connection::quoteValue(empty) + u';'); }),
             u"数据库服务器上的数据库“hv_engines_empty”中没有本程序的表。"_s);
}

HV_TEST_MAIN(tst_Recordset)
#include "tst_Recordset.moc"
