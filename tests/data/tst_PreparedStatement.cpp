/*
 * Checks a statement that is prepared once and run many times with new values. Preparing already
 * needs an open connection, a single statement and tables that exist, while each execute needs the
 * right number of values and a connection that is still open. The results are read back through a
 * Recordset.
 */
#include "ErrorOf.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/Connection.h"
#include "data/PreparedStatement.h"
#include "data/Recordset.h"

#include <QtTest>

class tst_PreparedStatement : public QObject {
    Q_OBJECT

private slots:
    void runsAgainWithNewValues()
    {
        TestProgramDir dir;
        Connection conn;
        conn.open(dir.connectionString());
        {
            PreparedStatement insert(conn, u"insert into 隶属部门 (隶属部门, 上层部门, 层次) values (?, ?, ?)"_s);
            // execute returns the number of rows changed, here one for each insert.
            QCOMPARE(insert.execute({u"销售部"_s, u""_s, 1}), 1);
            QCOMPARE(insert.execute({u"华东区"_s, u"销售部"_s, 2}), 1);
            // A refused row raises and leaves the statement usable for the next.
            QCOMPARE(errorOf([&] { insert.execute({u"多一个"_s}); }), long(ErrInvalidArgument));
            QCOMPARE(insert.execute({u"华南区"_s, u"销售部"_s, 2}), 1);
            PreparedStatement rename(conn, u"update 隶属部门 set 部门职责 = ? where 层次 = ?"_s);
            // Both regions stand at level 2, so two rows change; the next call finds no level 3
            // and returns 0 without an error.
            QCOMPARE(rename.execute({u"销售"_s, 2}), 2);
            QCOMPARE(rename.execute({u"无"_s, 3}), 0);
        }
        Recordset rs;
        rs.open(u"select 隶属部门, 部门职责 from 隶属部门 order by id"_s, conn, CursorType::Static, LockType::ReadOnly);
        QStringList rows;
        for (; !rs.eof(); rs.moveNext())
            rows << rs.field(0).text() + u'/' + rs.field(1).text();
        // The first department was never given a duty, and its null reads as empty text after the
        // slash.
        QCOMPARE(rows, (QStringList{u"销售部/"_s, u"华东区/销售"_s, u"华南区/销售"_s}));
    }

    void refused()
    {
        TestProgramDir dir;
        Connection conn;
        QCOMPARE(errorOf([&] { PreparedStatement(conn, u"select 1"_s); }), long(ErrObjectClosed));
        conn.open(dir.connectionString());
        QCOMPARE(descriptionOf([&] { PreparedStatement(conn, u"delete from Note; delete from 隶属部门"_s); }),
                 u"带参数的命令只能包含一条语句。"_s);
        // The missing table is noticed while the statement is prepared, before any execute.
        QVERIFY(errorOf([&] { PreparedStatement(conn, u"select * from 无此表"_s); }) != 0);
        // The statement outlives the connection's closing, and running it must then raise an error
        // instead of reaching into the closed database.
        PreparedStatement count(conn, u"delete from Note"_s);
        conn.close();
        QCOMPARE(errorOf([&] { count.execute({}); }), long(ErrObjectClosed));
    }
};

HV_TEST_MAIN(tst_PreparedStatement)
#include "tst_PreparedStatement.moc"
