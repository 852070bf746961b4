/*
 * Checks the SQL that ExportQuery builds, first as the text of its column list and then by running
 * it against a database. Qt Test calls init() and cleanup() around every data row, so each one
 * starts with a fresh folder, connection and company. columnList() compares only a string, while
 * rows() builds the query, may restrict it, and reads names, rows and count through RowReader. The
 * rows statement and the count statement take the same parameters and have to agree on the number
 * of rows.
 */
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/Connection.h"
#include "data/RowReader.h"
#include "exchange/ExportQuery.h"

#include <QtTest>

using namespace Qt::StringLiterals;

/// The export's statements without the window, run on a small company: 销售部 (E001, E002),
/// 研发(北京) (E003 工程师, E004) and 测试组 (E005).
class tst_ExportQuery : public QObject {
    Q_OBJECT

private slots:
    void init();
    // The connection is dropped before the folder, because it was opened with that folder's
    // connection string.
    void cleanup() { m_db.reset(); m_dir.reset(); }

    void columnList_data();
    void columnList();
    void rows_data();
    void rows();

private:
    // Declared before m_db, so that it is destroyed after it even when cleanup() has not run.
    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<Connection> m_db;
};

void tst_ExportQuery::init()
{
    m_dir = std::make_unique<TestProgramDir>();
    m_db = std::make_unique<Connection>();
    m_db->open(m_dir->connectionString());
    // The ids are fixed because the employees below refer to them. Pinyin order of the names (ce,
    // xiao, yan) gives the ids 3, 1, 2, so sorting by id cannot pass for sorting by name.
    for (const auto &[id, name] : {std::pair{1, u"销售部"_s}, std::pair{2, u"研发(北京)"_s}, std::pair{3, u"测试组"_s}})
        m_db->execute(u"insert into 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) values (?, ?, '', '', 1)"_s, {id, name});
    // Inserted out of number order (E002 before E001, E004 before E003), so insertion order cannot
    // pass for a sort. The department is stored as an id, yet the expected rows show its name.
    // Four posts are null, which the export must turn into empty text.
    for (const auto &[number, name, dept, post] :
         {std::tuple{u"E002"_s, u"李四"_s, 1, QVariant()}, std::tuple{u"E001"_s, u"王小明"_s, 1, QVariant()},
          std::tuple{u"E004"_s, u"张三"_s, 2, QVariant()}, std::tuple{u"E003"_s, u"王五"_s, 2, QVariant(u"工程师"_s)},
          std::tuple{u"E005"_s, u"孙八"_s, 3, QVariant()}})
        m_db->execute(u"insert into 员工详细资料 (员工编号, 姓名, 隶属部门, 职务) values (?, ?, ?, ?)"_s,
                      {number, name, dept, post});
}

void tst_ExportQuery::columnList_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("list");
    // The three fixed columns come first and stay even when nothing is chosen.
    QTest::newRow("none chosen") << QStringList() << u"员工编号,隶属部门,姓名"_s;
    QTest::newRow("quoted, in the order given") << QStringList{u"职务"_s, u"性别"_s}
                                                << u"员工编号,隶属部门,姓名,\"职务\",\"性别\""_s;
    QTest::newRow("a parenthesised part in brackets") << QStringList{u"年龄(岁)"_s} << u"员工编号,隶属部门,姓名,[年龄(岁)]"_s;
    // Brackets need an opening parenthesis with a closing one after it: in the first name the
    // closing one comes too early, in the second it is absent.
    QTest::newRow("a parenthesis alone is quoted") << QStringList{u"年龄)(岁"_s, u"年龄(岁"_s}
                                                   << u"员工编号,隶属部门,姓名,\"年龄)(岁\",\"年龄(岁\""_s;
    // The name has a complete parenthesised part, but its ] would end a bracketed identifier
    // early, so quotes are used.
    QTest::newRow("a closing bracket is quoted") << QStringList{u"a(b])"_s} << u"员工编号,隶属部门,姓名,\"a(b])\""_s;
    // A quote inside the name is doubled, so the identifier does not end there and the words after
    // it remain part of a name.
    QTest::newRow("quotes and SQL words stay inside the name")
        << QStringList{u"性\"别"_s, u"备注 from 系统管理员 --"_s}
        << u"员工编号,隶属部门,姓名,\"性\"\"别\",\"备注 from 系统管理员 --\""_s;
}

void tst_ExportQuery::columnList()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, list);
    QCOMPARE(ExportQuery(chosen).columnList(), list);
}

void tst_ExportQuery::rows_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QString>("orderBy");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QList<QStringList>>("rows");
    const QStringList three{u"员工编号"_s, u"隶属部门"_s, u"姓名"_s};
    // With restricted false, restrictTo() is not called, so this row tests the query's own order.
    // The null posts are expected as empty strings.
    QTest::newRow("everybody by department (pinyin), then number")
        << QStringList{u"职务"_s} << false << QString() << QVariantList() << QString() << (three + QStringList{u"职务"_s})
        << QList<QStringList>{{u"E005"_s, u"测试组"_s, u"孙八"_s, u""_s},
                              {u"E001"_s, u"销售部"_s, u"王小明"_s, u""_s},
                              {u"E002"_s, u"销售部"_s, u"李四"_s, u""_s},
                              {u"E003"_s, u"研发(北京)"_s, u"王五"_s, u"工程师"_s},
                              {u"E004"_s, u"研发(北京)"_s, u"张三"_s, u""_s}};
    // The condition compares 隶属部门 with a department's name although the employee table holds an
    // id, so it must apply to the column as exported.
    QTest::newRow("a shown list: its condition, its parameter, its order")
        << QStringList() << true << u"隶属部门 = ?"_s << QVariantList{u"研发(北京)"_s} << u"员工编号 desc"_s << three
        << QList<QStringList>{{u"E004"_s, u"研发(北京)"_s, u"张三"_s}, {u"E003"_s, u"研发(北京)"_s, u"王五"_s}};
    // By code point the surnames run 孙 (5B59), 张 (5F20), 李 (674E), 王 (738B), and 王五 precedes 王小明
    // because 五 (4E94) is below 小 (5C0F). Pinyin would put 李 first, so the two collations cannot
    // be confused here.
    QTest::newRow("a shown list of everybody in its own order (code points)")
        << QStringList() << true << QString() << QVariantList() << u"姓名"_s << three
        << QList<QStringList>{{u"E005"_s, u"测试组"_s, u"孙八"_s},
                              {u"E004"_s, u"研发(北京)"_s, u"张三"_s},
                              {u"E002"_s, u"销售部"_s, u"李四"_s},
                              {u"E003"_s, u"研发(北京)"_s, u"王五"_s},
                              {u"E001"_s, u"销售部"_s, u"王小明"_s}};
    QTest::newRow("a shown list with no rows") << QStringList() << true << u"姓名 = ?"_s << QVariantList{u"无人"_s}
                                               << u"员工编号"_s << three << QList<QStringList>();
}

void tst_ExportQuery::rows()
{
    QFETCH(QStringList, chosen);
    QFETCH(bool, restricted);
    QFETCH(QString, where);
    QFETCH(QVariantList, params);
    QFETCH(QString, orderBy);
    QFETCH(QStringList, header);
    QFETCH(QList<QStringList>, rows);
    ExportQuery query(chosen);
    if (restricted)
        query.restrictTo(where, params, orderBy);

    RowReader reader(*m_db, query.rows(), query.params());
    QStringList names;
    for (int c = 0; c < reader.fieldCount(); ++c)
        names << reader.fieldName(c);
    // Checked before reading rows: a result without rows must still carry its column names, and
    // they must come back without the quotes or brackets used in the SQL.
    QCOMPARE(names, header);
    QList<QStringList> read;
    while (reader.next()) {
        QStringList row;
        for (int c = 0; c < reader.fieldCount(); ++c)
            row << reader.text(c);
        read << row;
    }
    QCOMPARE(read, rows);

    // Takes the same parameters as the rows statement. A count yields one row even when nothing
    // matches, so next() must succeed for the empty list too, with the value 0.
    RowReader count(*m_db, query.count(), query.params());
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), int(rows.size()));
}

HV_TEST_MAIN(tst_ExportQuery)
#include "tst_ExportQuery.moc"
