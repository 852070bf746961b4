/*
 * Checks a DataGrid bound to a Recordset over a real database, with control running both ways:
 * moves, edits and requeries of the record set must show in the grid, and clicks and keys in the
 * grid must move the record set. Each test builds its own GridFixture, and signal spies count the
 * reports so that a missing or doubled one is noticed. Record set positions count from 1 and grid
 * rows from 0, so position 3 is row 2. Error messages go to a FakeDesktop that is installed before
 * each test and removed after it.
 */
#include "support/FakeDesktop.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "platform/DataGrid.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

/// A database with five departments, a record set over them and a grid bound to it.
struct GridFixture {
    // The order matters: the cursor location is set before the connection opens, the rows exist
    // before the record set reads them, and the grid is bound to an open record set. Ordering by
    // id keeps the rows as inserted, 总经办 in row 0 to 研发部 in row 4. The grid is shown because the
    // tests click at real cell positions.
    GridFixture()
    {
        conn.setCursorLocation(CursorLocation::Client);
        conn.open(dir.connectionString());
        for (const QString &name : {u"总经办"_s, u"销售部"_s, u"财务部"_s, u"人事部"_s, u"研发部"_s})
            conn.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values (?, ?, ?, ?)"_s,
                         {name, QString(), QString(), 1});
        rs.open(u"select * from 隶属部门 order by id"_s, conn);
        grid.resize(500, 300);
        grid.setDataSource(&rs);
        grid.show();
    }

    /// The row the grid shows as current and selected, -1 for none.
    int gridRow() const
    {
        // Current cell and selection are separate in Qt and could drift apart. If they disagree,
        // say current row 2 with row 3 selected, the result is -99, which no test expects, so the
        // comparison fails; -1 is returned only when both are empty.
        const QModelIndexList rows = grid.selectionModel()->selectedRows();
        if (!grid.currentIndex().isValid() || rows.size() != 1 || rows.first().row() != grid.currentIndex().row())
            return grid.currentIndex().isValid() || !rows.isEmpty() ? -99 : -1;
        return grid.currentIndex().row();
    }
    QString cell(int row, int col) const { return grid.model()->index(row, col).data().toString(); }
    // visualRect gives viewport coordinates, so the point has to be clicked on grid.viewport() and
    // not on the grid itself, whose origin lies above the header.
    QPoint cellCentre(int row, int col) const
    {
        return grid.visualRect(grid.model()->index(row, col)).center();
    }

    // Members are destroyed in reverse order: the grid goes before its record set, that before the
    // connection, and the directory holding the database last. Keep this order when adding
    // members.
    TestProgramDir dir;
    Connection conn;
    Recordset rs;
    DataGrid grid;
};

} // namespace

class tst_DataGrid : public QObject {
    Q_OBJECT

private slots:
    // The desktop is replaced before a test builds its grid, so that an error report is recorded
    // instead of opening a box that would wait for a user.
    void init() { setDesktop(&m_desktop); }
    void cleanup()
    {
        // m_desktop outlives the single tests, so its recorded messages have to be emptied, or
        // they would count in the next one.
        m_desktop.clear();
        setDesktop(nullptr);
    }

    void modelFollowsRecordsetChanges()
    {
        GridFixture f;
        // Listens to the model for the rest of the test and fails it when row or column signals do
        // not fit what the model then reports, which comparing cells alone would not show.
        QAbstractItemModelTester tester(f.grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Compares the grid with the record set itself and not with fixed values, so it can be
        // called after every kind of change.
        const auto consistent = [&f] {
            QCOMPARE(f.grid.model()->rowCount(), f.rs.recordCount());
            QCOMPARE(f.grid.model()->columnCount(), f.rs.fieldCount());
            for (int row = 0; row < f.rs.recordCount(); ++row)
                QCOMPARE(f.cell(row, 1), f.rs.textAt(row, 1));
        };

        QCOMPARE(f.grid.model()->headerData(1, Qt::Horizontal).toString(), u"隶属部门"_s);
        QCOMPARE(f.grid.columnCaption(4), u"层次"_s);
        consistent();

        // A new row appears at once, and goes again when cancelled.
        f.rs.addNew();
        // Five stored rows and the one being added, before update() has been called.
        QCOMPARE(f.grid.model()->rowCount(), 6);
        f.rs.field(u"隶属部门"_s) = u"后勤部"_s;
        f.rs.cancelUpdate();
        consistent();

        f.rs.addNew();
        f.rs.field(u"隶属部门"_s) = u"后勤部"_s;
        f.rs.field(u"层次"_s) = 1;
        f.rs.update();
        consistent();
        QCOMPARE(f.cell(5, 1), u"后勤部"_s);

        // An edit of a shown row is shown.
        f.rs.setAbsolutePosition(2);
        f.rs.field(u"隶属部门"_s) = u"市场部"_s;
        f.rs.update();
        QCOMPARE(f.cell(1, 1), u"市场部"_s);

        // Position 3 is 财务部, row 2. Once it is deleted, 人事部 moves up from row 3 into its place.
        f.rs.setAbsolutePosition(3);
        f.rs.deleteCurrent();
        consistent();
        QCOMPARE(f.cell(2, 1), u"人事部"_s);

        // This delete goes past the record set, which learns of it only through requery(). Five
        // rows plus the added one, less the two deleted, leave 4.
        f.conn.execute(u"delete from 隶属部门 where 隶属部门 = ?"_s, {u"总经办"_s});
        f.rs.requery();
        consistent();
        QCOMPARE(f.grid.model()->rowCount(), 4);

        // The grid stays bound to the closed record set and shows nothing. Opening the same object
        // again fills it without another setDataSource().
        f.rs.close();
        QCOMPARE(f.grid.model()->rowCount(), 0);
        QCOMPARE(f.grid.model()->columnCount(), 0);
        f.rs.open(u"select 隶属部门, 层次 from 隶属部门 where 层次 = ?"_s, f.conn, CursorType::Dynamic,
                  LockType::Pessimistic, {1});
        consistent();
        QCOMPARE(f.grid.model()->columnCount(), 2);
    }

    void gridFollowsRecordsetCursor()
    {
        GridFixture f;
        QSignalSpy changes(&f.grid, &DataGrid::RowColChange);
        QCOMPARE(f.gridRow(), 0);

        f.rs.moveLast();
        QCOMPARE(f.gridRow(), 4);
        f.rs.moveNext(); // EOF: nothing current
        QCOMPARE(f.gridRow(), -1);
        f.rs.setAbsolutePosition(3);
        QCOMPARE(f.gridRow(), 2);
        f.rs.moveFirst();
        f.rs.movePrevious(); // BOF
        QCOMPARE(f.gridRow(), -1);
        // One report for each move so far, including the two that left no current row: last, past
        // the end, position 3, first, before the beginning.
        QCOMPARE(changes.size(), 5);

        // Delete: the gone row is not reported; the next move is, on the row that took its place.
        f.rs.setAbsolutePosition(2);
        changes.clear();
        f.rs.deleteCurrent();
        QCOMPARE(changes.size(), 0);
        f.rs.moveNext();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(f.gridRow(), 1);
        QCOMPARE(f.rs.field(u"隶属部门"_s).text(), u"财务部"_s);
        QCOMPARE(f.cell(f.gridRow(), 1), u"财务部"_s);

        // The grid scrolls to the record set's row once events run.
        f.grid.resize(500, f.grid.horizontalHeader()->height() + f.grid.rowHeight(0) * 2);
        // The grid was just made about two rows high, so the last of the four remaining rows,
        // index 3, can only be visible if the grid scrolled.
        f.rs.moveLast();
        QCoreApplication::processEvents();
        QVERIFY(f.grid.viewport()->rect().contains(f.grid.visualRect(f.grid.model()->index(3, 1)).center()));

        // Requery: back on the first row, reported even when the grid was on row 0 already.
        f.rs.moveFirst();
        changes.clear();
        f.rs.requery();
        QCOMPARE(f.gridRow(), 0);
        QCOMPARE(changes.size(), 1);
    }

    // Moves made by the user go from the grid to the record set, which in turn drives the grid.
    // The exact counts show that this loop stops after one round: one click gives one moveComplete
    // and one RowColChange.
    void userMovesRecordset()
    {
        GridFixture f;
        QSignalSpy changes(&f.grid, &DataGrid::RowColChange);
        QSignalSpy moves(&f.rs, &Recordset::moveComplete);

        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, f.cellCentre(3, 1));
        QCOMPARE(f.rs.absolutePosition(), 4);
        QCOMPARE(f.rs.field(u"隶属部门"_s).text(), u"人事部"_s);
        QCOMPARE(moves.size(), 1);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(f.gridRow(), 3);

        f.grid.setFocus();
        QTest::keyClick(&f.grid, Qt::Key_Up);
        QCOMPARE(f.rs.absolutePosition(), 3);
        // Ctrl+End goes to the last cell, so the position jumps from 3 to 5 in a single move.
        QTest::keyClick(&f.grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(f.rs.absolutePosition(), 5);
        QCOMPARE(moves.size(), 3);
        QCOMPARE(changes.size(), 3);

        // A click on the row already current moves nothing.
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, f.cellCentre(4, 2));
        QCOMPARE(moves.size(), 3);
    }

    // Leaving a row with a pending edit saves it first. When that fails, the move must not happen:
    // the record set stays at position 2, and the grid, where row 4 was clicked, has to return to
    // row 1.
    void refusedMoveIsReportedAndUndone()
    {
        GridFixture f;
        f.rs.setAbsolutePosition(2);
        f.rs.field(u"隶属部门"_s) = u"一个远远超过十六个字符宽度的部门名称一个远远超过"_s; // too wide: the save fails
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, f.cellCentre(4, 1));
        QCoreApplication::processEvents(); // the report follows the click
        QCOMPARE(m_desktop.messages.size(), 1);
        QCOMPARE(m_desktop.lastMessage().title, u"运行错误"_s);
        QCOMPARE(m_desktop.lastMessage().icon, MsgIcon::Exclamation);
        QVERIFY(m_desktop.lastMessage().text.startsWith(u"错误："_s));
        QCOMPARE(f.rs.absolutePosition(), 2);
        QCOMPARE(f.gridRow(), 1);
    }

    void mouseAndKeyEvents()
    {
        GridFixture f;
        QSignalSpy heads(&f.grid, &DataGrid::HeadClick);
        QSignalSpy doubles(&f.grid, &DataGrid::DblClick);
        QSignalSpy keys(&f.grid, &DataGrid::KeyPress);

        QHeaderView *header = f.grid.horizontalHeader();
        // The middle of column 1, clear of the section edges, where a press would start resizing
        // the column instead of clicking it.
        const int x = header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCOMPARE(heads.size(), 1);
        QCOMPARE(heads.at(0).at(0).toInt(), 1);
        QCOMPARE(f.cell(0, 1), u"总经办"_s); // the view does not sort by itself
        QCOMPARE(f.gridRow(), 0);

        QTest::mouseDClick(f.grid.viewport(), Qt::LeftButton, {}, f.cellCentre(2, 1));
        QCOMPARE(doubles.size(), 1);
        QCOMPARE(f.rs.absolutePosition(), 3);
        // Three pixels above the bottom of the viewport, where the five rows do not reach, so
        // there is no cell under the mouse to report.
        QTest::mouseDClick(f.grid.viewport(), Qt::LeftButton, {}, QPoint(10, f.grid.viewport()->height() - 3));
        QCOMPARE(doubles.size(), 1); // below the rows

        f.grid.setFocus();
        QTest::keyClick(&f.grid, Qt::Key_Return);
        QTest::keyClick(&f.grid, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(&f.grid, 'z'); // reported, and no jump to a row starting with z
        QCOMPARE(keys.size(), 3);
        // Qt has different key codes for Return and the keypad's Enter, but KeyPress gives the
        // character code, 13 for both.
        QCOMPARE(keys.at(0).at(0).toInt(), 13);
        QCOMPARE(keys.at(1).at(0).toInt(), 13);
        QCOMPARE(keys.at(2).at(0).toInt(), int('z'));
        QCOMPARE(f.rs.absolutePosition(), 3);
    }

    // The layout belongs to the set of columns, not to the rows: it is kept while the same fields
    // come back and dropped when they differ.
    void layoutSurvivesRequery()
    {
        GridFixture f;
        f.grid.setColumnWidth(1, 177);
        f.grid.setColumnHidden(0, true);
        f.grid.setColumnCaption(1, u"部门"_s);

        f.rs.requery();
        QCOMPARE(f.grid.columnWidth(1), 177);
        QVERIFY(f.grid.isColumnHidden(0));
        QCOMPARE(f.grid.columnCaption(1), u"部门"_s);
        QCOMPARE(f.gridRow(), 0);

        // Closed and reopened on the same columns, as a window reloads its list.
        f.rs.close();
        // The reversed order puts 研发部 first, which shows that the rows are new although the layout
        // is the old one.
        f.rs.open(u"select * from 隶属部门 order by id desc"_s, f.conn);
        f.grid.setDataSource(&f.rs);
        QCOMPARE(f.grid.columnWidth(1), 177);
        QVERIFY(f.grid.isColumnHidden(0));
        QCOMPARE(f.cell(0, 1), u"研发部"_s);

        // Other columns: a new layout, every column shown under its field name.
        f.rs.close();
        f.rs.open(u"select 层次, 隶属部门 from 隶属部门"_s, f.conn);
        QVERIFY(!f.grid.isColumnHidden(0));
        QCOMPARE(f.grid.columnCaption(1), u"隶属部门"_s);
        QVERIFY(f.grid.columnWidth(1) != 177);
    }

    void ageFromTheBirthDate()
    {
        // A list of employees shows 年龄 as 出生日期 gives it today; without a birth date, or
        // without the birth date in the list, the stored age.
        GridFixture f;
        const QDate today = QDate::currentDate();
        const QDate seventyToday = today.addYears(-70);
        // Someone born on this date turns 70 tomorrow and is still 69 today; a plain difference of
        // the years would usually give 70.
        const QDate seventyTomorrow = today.addDays(1).addYears(-70);
        // The stored age of 12 is far from both calculated ages, so the value in a cell tells
        // which source it came from.
        const QString insert = u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 出生日期, 年龄) values (?, 1, '某人', ?, 12)"_s;
        f.conn.execute(insert, {u"E1"_s, seventyToday});
        f.conn.execute(insert, {u"E2"_s, seventyTomorrow});
        // A null QVariant is bound as NULL, so there is no date to calculate from and the stored
        // 12 is shown.
        f.conn.execute(insert, {u"E3"_s, QVariant()});
        f.rs.close();
        f.rs.open(u"select 员工编号, 出生日期, 年龄 from 员工详细资料 order by 员工编号"_s, f.conn);
        f.grid.setDataSource(&f.rs);
        QCOMPARE(f.cell(0, 2), u"70"_s);
        QCOMPARE(f.cell(1, 2), u"69"_s);
        QCOMPARE(f.cell(2, 2), u"12"_s);
        f.rs.close();
        f.rs.open(u"select 员工编号, 年龄 from 员工详细资料 order by 员工编号"_s, f.conn);
        QCOMPARE(f.cell(0, 1), u"12"_s);
    }

    void definedColumns()
    {
        GridFixture f;
        // Declared after the fixture and so destroyed before the grid that is still bound to it,
        // which relies on the behaviour recordsetDestroyedEmptiesGrid() checks.
        Recordset users;
        users.open(u"select * from 系统管理员"_s, f.conn);
        // Each entry gives a caption, the field it reads and, if wanted, a function that turns the
        // value into the text shown. Only these two columns appear, whatever else select *
        // returns.
        f.grid.setColumns({{u"管理员"_s, u"用户名"_s},
                           {u"权限"_s, u"权限"_s,
                            [](const QVariant &v) { return v.toBool() ? u"超级用户"_s : u"普通用户"_s; }}});
        f.grid.setDataSource(&users);
        QAbstractItemModelTester tester(f.grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        QCOMPARE(f.grid.model()->columnCount(), 2);
        QCOMPARE(f.grid.columnCaption(0), u"管理员"_s);
        QVERIFY(users.recordCount() >= 1);
        for (int row = 0; row < users.recordCount(); ++row) {
            QCOMPARE(f.cell(row, 0), users.textAt(row, users.fieldIndex(u"用户名"_s)));
            // Reads the raw value from the record set, so the expected text does not depend on the
            // grid's own conversion.
            const bool super = users.valueAt(row, users.fieldIndex(u"权限"_s)).toBool();
            QCOMPARE(f.cell(row, 1), super ? u"超级用户"_s : u"普通用户"_s);
        }
        // The old record set no longer drives the grid.
        QSignalSpy changes(&f.grid, &DataGrid::RowColChange);
        f.rs.moveLast();
        QCOMPARE(changes.size(), 0);
    }

    void recordsetDestroyedEmptiesGrid()
    {
        GridFixture f;
        // Created on the heap so that it can be deleted while the grid is still bound to it.
        auto *temporary = new Recordset;
        temporary->open(u"select * from 隶属部门"_s, f.conn);
        f.grid.setDataSource(temporary);
        QCOMPARE(f.grid.model()->rowCount(), 5);
        delete temporary;
        QCOMPARE(f.grid.model()->rowCount(), 0);
        // The grid must forget the pointer as well as the rows, or a later call would reach a
        // deleted object.
        QCOMPARE(f.grid.dataSource(), nullptr);
        f.grid.repaint(); // paints without touching the gone record set
    }

private:
    // Shared by all tests of the class, so it must be installed and emptied around each of them.
    FakeDesktop m_desktop;
};

HV_TEST_MAIN(tst_DataGrid)
#include "tst_DataGrid.moc"
