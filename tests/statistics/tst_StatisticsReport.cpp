/*
 * Checks the figures that StatisticsReport works out for the fixed company: counts and order of
 * rows, age bands on chosen days, leaving years with their parts, and shares. One database is
 * filled in initTestCase() and read by the cases, while each case makes a StatisticsReport of its
 * own, so a scope, date or range of years set in one does not reach the next. figures() reduces a
 * result to what is compared, and picked() runs a row's selection against the database to see whom
 * it stands for.
 */
#include "StatisticsCompany.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "core/RuntimeError.h"
#include "statistics/StatisticsReport.h"

#include <QtTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ReportKind)

namespace {

using Figures = QList<std::pair<QString, qint64>>;

// Shares, parts and selections are dropped. The rows keep their order, so comparing the list fails
// on a wrong order as well as on a wrong count.
Figures figures(const ReportResult &result)
{
    Figures out;
    for (const ReportRow &row : result.rows)
        out.append({row.label, row.count});
    return out;
}

/// The employee numbers a selection picks, in number order.
QStringList picked(Connection &db, const Selection &selection)
{
    // An empty clause means everyone, and then the word where has to go too or the SQL would not
    // parse. The clause holds only the condition; its values travel separately in params.
    Recordset rs;
    rs.open(u"select 员工编号 from v员工详细资料"_s + (selection.clause.isEmpty() ? QString() : u" where "_s + selection.clause)
                + u" order by 员工编号"_s,
            db, CursorType::ForwardOnly, LockType::ReadOnly, selection.params);
    QStringList numbers;
    for (int row = 0; row < rs.recordCount(); ++row)
        numbers << rs.textAt(row, 0);
    return numbers;
}

} // namespace

class tst_StatisticsReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void valueReports_data();
    void valueReports();
    void ageBands_data();
    void ageBands();
    void departments_data();
    void departments();
    void leavingYears();
    void sharesOfTheWhole();
    void rowsSelectTheirEmployees_data();
    void rowsSelectTheirEmployees();
    void departmentGone();

private:
    // The reports only read: the cases share one company.
    std::unique_ptr<TestProgramDir> m_dir;
    // Declared after m_dir and so destroyed before it: the connection goes before the directory it
    // was opened on, even if cleanupTestCase() has not reset them.
    std::unique_ptr<Connection> m_db;
};

void tst_StatisticsReport::initTestCase()
{
    m_dir = std::make_unique<TestProgramDir>();
    m_db = std::make_unique<Connection>();
    m_db->open(m_dir->connectionString());
    StatisticsCompany::fill(*m_db);
}

void tst_StatisticsReport::cleanupTestCase()
{
    m_db.reset();
    m_dir.reset();
}

void tst_StatisticsReport::valueReports_data()
{
    QTest::addColumn<ReportKind>("kind");
    QTest::addColumn<int>("scope"); // 0: the whole company
    QTest::addColumn<Figures>("expected");
    // List values in the list's order, then values not in the list (most first), then
    // "(未填)" for NULL, "" and blanks.
    QTest::newRow("离职类别") << ReportKind::LeavingKind << 0
                          << Figures{{u"退休"_s, 4}, {u"辞职"_s, 2}, {u"合同到期"_s, 1}, {u"下岗"_s, 1}, {u"(未填)"_s, 2}};
    // E07's two spaces count as (未填). 离职 with 3 stands before 退休 with 4, which a sort by count
    // would turn round.
    QTest::newRow("状态") << ReportKind::Status << 0
                        << Figures{{u"离职"_s, 3}, {u"退休"_s, 4}, {u"内退"_s, 1}, {u"返聘"_s, 1}, {u"(未填)"_s, 1}};
    QTest::newRow("性别") << ReportKind::Sex << 0 << Figures{{u"男"_s, 4}, {u"女"_s, 4}, {u"未知"_s, 1}, {u"(未填)"_s, 1}};
    QTest::newRow("民族") << ReportKind::Nation << 0
                        << Figures{{u"汉族"_s, 5}, {u"蒙古族"_s, 1}, {u"回族"_s, 1}, {u"满族"_s, 1}, {u"火星族"_s, 1}, {u"(未填)"_s, 1}};
    QTest::newRow("政治面貌") << ReportKind::Political << 0
                          << Figures{{u"中共党员"_s, 3}, {u"共青团员"_s, 1}, {u"无党派人士"_s, 1}, {u"群众"_s, 4}, {u"(未填)"_s, 1}};
    // Everyone has a 学历, so there is no (未填) row: an empty group is left out, not shown as 0.
    QTest::newRow("学历") << ReportKind::Education << 0
                        << Figures{{u"小学"_s, 1}, {u"初中"_s, 1}, {u"高中"_s, 1}, {u"大专"_s, 1}, {u"本科"_s, 3},
                                   {u"博士后"_s, 2}, {u"扫盲班"_s, 1}};
    // 销售部 with 华东销售, 上海组 and 孤儿部 (hung under 华东销售 by the tree): E03 E04 E05 E07 E08 E09.
    QTest::newRow("离职类别, 销售部及下属部门") << ReportKind::LeavingKind << int(StatisticsCompany::Sales)
                                      << Figures{{u"退休"_s, 2}, {u"辞职"_s, 2}, {u"下岗"_s, 1}, {u"(未填)"_s, 1}};
    QTest::newRow("学历, 财务部") << ReportKind::Education << int(StatisticsCompany::Finance)
                              << Figures{{u"本科"_s, 1}, {u"扫盲班"_s, 1}};
}

void tst_StatisticsReport::valueReports()
{
    QFETCH(ReportKind, kind);
    QFETCH(int, scope);
    QFETCH(Figures, expected);
    StatisticsReport report(*m_db);
    // Scope 0 is not handed to setScope(); a report whose scope was never set covers the whole
    // company.
    if (scope)
        report.setScope(scope);
    QCOMPARE(figures(report.run(kind)), expected);
}

void tst_StatisticsReport::ageBands_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QList<qint64>>("bands"); // 60岁以下 60-69 70-79 80-89 90-99 100岁及以上 (出生日期未填)
    // Born 1964-05-10, 1954-05-10, 1944-02-29, 1934-03-01, 1924-12-31, 1963-02-28, 1994-01-01,
    // 1956-02-29; one NULL and one "" birth date.
    QTest::newRow("birthdays on the day") << QDate(2024, 5, 10) << QList<qint64>{1, 3, 1, 1, 2, 0, 2};
    // A day before their birthdays E01 is still 59 and E02 still 69. The 60-69 band loses the one
    // and gains the other, so it stays at 3 while 70-79 is empty.
    QTest::newRow("the day before") << QDate(2024, 5, 9) << QList<qint64>{2, 3, 0, 1, 2, 0, 2};
    QTest::newRow("28 February of a leap year") << QDate(2024, 2, 28) << QList<qint64>{2, 3, 1, 1, 1, 0, 2};
    // E03, born on 29 February 1944, turns 80 today and was 79 the day before. E04, born on 1
    // March 1934, is still 89, so the band 80-89 has both.
    QTest::newRow("29 February") << QDate(2024, 2, 29) << QList<qint64>{2, 3, 0, 2, 1, 0, 2};
    // In a common year someone born on 29 February is a year older on 1 March.
    QTest::newRow("28 February of a common year") << QDate(2026, 2, 28) << QList<qint64>{1, 3, 1, 1, 1, 1, 2};
    // E10, born on 29 February 1956, goes from 69 to 70 and changes band. E03 goes from 81 to 82
    // and stays in the same one.
    QTest::newRow("1 March of a common year") << QDate(2026, 3, 1) << QList<qint64>{1, 2, 2, 1, 1, 1, 2};
}

void tst_StatisticsReport::ageBands()
{
    QFETCH(QDate, date);
    QFETCH(QList<qint64>, bands);
    StatisticsReport report(*m_db);
    report.setDate(date);
    Figures expected;
    // Unlike the value reports, a band with nobody in it keeps its row with a 0. Each list of
    // bands therefore needs seven figures, or at(i) runs out of range.
    const QStringList labels = {u"60岁以下"_s, u"60-69岁"_s, u"70-79岁"_s, u"80-89岁"_s, u"90-99岁"_s, u"100岁及以上"_s, u"(出生日期未填)"_s};
    for (int i = 0; i < labels.size(); ++i)
        expected.append({labels.at(i), bands.at(i)});
    QCOMPARE(figures(report.run(ReportKind::AgeBand)), expected);
}

void tst_StatisticsReport::departments_data()
{
    QTest::addColumn<int>("scope");
    QTest::addColumn<Figures>("expected");
    QTest::addColumn<QString>("scopeText");
    // A row counts the departments below it as well: 总部 has 2 employees of its own and the 2 of
    // 财务部.
    QTest::newRow("company") << 0 << Figures{{u"销售部"_s, 6}, {u"总部"_s, 4}} << u"全公司"_s;
    // Inside a scope the rows are the departments directly below it, and (本部门) holds those who
    // belong to the chosen department itself, here E03 and E09.
    QTest::newRow("销售部") << int(StatisticsCompany::Sales) << Figures{{u"华东销售"_s, 4}, {u"销售部(本部门)"_s, 2}}
                         << u"销售部及下属部门"_s;
    QTest::newRow("华东销售") << int(StatisticsCompany::SalesEast)
                          << Figures{{u"上海组"_s, 2}, {u"华东销售(本部门)"_s, 1}, {u"孤儿部"_s, 1}} << u"华东销售及下属部门"_s;
    QTest::newRow("上海组, no departments below") << int(StatisticsCompany::Shanghai) << Figures{{u"上海组(本部门)"_s, 2}}
                                             << u"上海组及下属部门"_s;
}

void tst_StatisticsReport::departments()
{
    QFETCH(int, scope);
    QFETCH(Figures, expected);
    QFETCH(QString, scopeText);
    StatisticsReport report(*m_db);
    if (scope)
        report.setScope(scope);
    const ReportResult result = report.run(ReportKind::Department);
    QCOMPARE(figures(result), expected);
    QCOMPARE(result.scopeText, scopeText);
}

void tst_StatisticsReport::leavingYears()
{
    StatisticsReport report(*m_db);
    // E03 and E09 left first, in 2010, and E08 last, in 2023.
    QCOMPARE(report.leavingYears(), (std::optional<std::pair<int, int>>{{2010, 2023}}));
    report.setYears(2020, 2010); // either way round
    const ReportResult result = report.run(ReportKind::LeavingYear);
    QCOMPARE(result.partLabels, (QStringList{u"退休"_s, u"辞职"_s, u"合同到期"_s, u"下岗"_s, u"(未填)"_s}));
    // Both end years count, 2020 - 2010 + 1 = 11, and a year in which nobody left keeps its row,
    // as 2016 shows below.
    QCOMPARE(result.rows.size(), 11);
    QCOMPARE(result.rows.constFirst().label, u"2010"_s);
    QCOMPARE(result.rows.constLast().label, u"2020"_s);
    QHash<QString, QList<qint64>> parts;
    for (const ReportRow &row : result.rows) {
        parts.insert(row.label, row.parts);
        qint64 sum = 0;
        for (qint64 part : row.parts)
            sum += part;
        QCOMPARE(sum, row.count);
    }
    QCOMPARE(parts.value(u"2010"_s), (QList<qint64>{0, 2, 0, 0, 0}));
    // E02 is 退休, E07 is 下岗 and E10 has a blank, in the order of partLabels.
    QCOMPARE(parts.value(u"2015"_s), (QList<qint64>{1, 0, 0, 1, 1}));
    QCOMPARE(parts.value(u"2020"_s), (QList<qint64>{2, 0, 1, 0, 0}));
    QCOMPARE(parts.value(u"2016"_s), (QList<qint64>{0, 0, 0, 0, 0}));
    QCOMPARE(result.total, 8); // 2023 is outside the years, E04 has no date
    // The parts pick their employees: 2015's (未填) is E10, whose 离职类别 is a blank.
    const Selection blank2015 = result.rows.at(5).selection && result.partSelections.at(4);
    // Row 5 is 2010 + 5. The year alone would pick E02, E07 and E10, and (未填) alone E04 and E10;
    // only both conditions together leave E10.
    QCOMPARE(picked(*m_db, blank2015), QStringList{u"E10"_s});
}

void tst_StatisticsReport::sharesOfTheWhole()
{
    StatisticsReport report(*m_db);
    const ReportResult result = report.run(ReportKind::LeavingKind);
    QCOMPARE(result.total, 10);
    QList<double> shares;
    for (const ReportRow &row : result.rows)
        shares << row.share;
    // Shares are fractions of the total, not percentages: 4 of 10 is 0.4.
    QCOMPARE(shares, (QList<double>{0.4, 0.2, 0.1, 0.1, 0.2}));
    QCOMPARE(result.scopeText, u"全公司"_s);
}

void tst_StatisticsReport::rowsSelectTheirEmployees_data()
{
    QTest::addColumn<ReportKind>("kind");
    QTest::addColumn<int>("scope");
    // Relies on the kinds being numbered from 0 without gaps; a kind added that way is tested
    // without a new line here.
    for (int k = 0; k < ReportKindCount; ++k) {
        const auto kind = ReportKind(k);
        QTest::newRow(qPrintable(StatisticsReport::kindName(kind))) << kind << 0;
        QTest::newRow(qPrintable(StatisticsReport::kindName(kind) + u", 销售部"_s)) << kind << int(StatisticsCompany::Sales);
    }
}

void tst_StatisticsReport::rowsSelectTheirEmployees()
{
    // What a click on a row lists: its own employees, nobody twice, all of the report's total.
    QFETCH(ReportKind, kind);
    QFETCH(int, scope);
    StatisticsReport report(*m_db);
    // A fixed date and fixed years keep the result the same on whatever day the test runs.
    report.setDate(QDate(2024, 2, 29));
    report.setYears(2010, 2020);
    if (scope)
        report.setScope(scope);
    const ReportResult result = report.run(kind);
    QSet<QString> seen;
    qint64 listed = 0;
    for (const ReportRow &row : result.rows) {
        const QStringList numbers = picked(*m_db, row.selection);
        QCOMPARE(numbers.size(), row.count);
        for (const QString &number : numbers)
            QVERIFY2(!seen.contains(number), qPrintable(number + u" in two rows"_s));
        seen.unite(QSet<QString>(numbers.begin(), numbers.end()));
        listed += numbers.size();
    }
    // As nobody was seen twice, equal numbers mean that the rows together account for the whole
    // total. For the leaving years of the company that is 8, not 10: E04 and E08 are in no row.
    QCOMPARE(listed, result.total);
}

void tst_StatisticsReport::departmentGone()
{
    StatisticsReport report(*m_db);
    // The company's ids end at 6. This call stands outside the try, so it is run() that has to
    // report the missing department.
    report.setScope(99);
    try {
        report.run(ReportKind::Sex);
        QFAIL("a report on a department that is gone ran");
    } catch (const RuntimeError &error) {
        // The text tells this error from any other RuntimeError, such as one from a failed query.
        QCOMPARE(error.description(), u"所选的部门已不存在。"_s);
    }
}

HV_TEST_MAIN(tst_StatisticsReport)
#include "tst_StatisticsReport.moc"
