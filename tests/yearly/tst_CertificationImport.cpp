/*
 * Checks how CertificationImport judges a worksheet against the stored people: each row is new,
 * already certified, or refused with a reason. A case builds a real workbook in a temporary
 * directory, reads it back through WorkbookReader and hands it to the import, so cell types pass
 * through the file format as well. The verdicts exist once the import is constructed, and write()
 * then stores the new rows. A header that can't be used makes the constructor throw instead. The
 * expected texts depend on the people, the certification and the death that init stores, and on
 * the fixed Today.
 */
#include "support/EngineStore.h"
#include "support/TestMain.h"

#include "core/RuntimeError.h"
#include "data/RowReader.h"
#include "exchange/CertificationImport.h"
#include "formats/Workbook.h"
#include "yearly/YearRecords.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Passed to the import as its current day, so the limit on future dates does not move with the
// clock: 2027-3-15 is accepted and 2027-3-16 refused.
const QDate Today(2027, 3, 15);

/// A workbook of the rows given (row 1 the header), each cell a text, a date or empty.
QString workbook(const QTemporaryDir &dir, const QList<QVariantList> &rows)
{
    Workbook book;
    Worksheet &sheet = book.worksheet(1);
    // Lists count from 0 and sheet cells from 1. An invalid QVariant sets no cell at all, which is
    // how a row leaves a column empty.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (rows[r][c].isValid())
                sheet.setValue(r + 1, c + 1, rows[r][c]);
    // Every call uses the same file name within m_dir, so a workbook has to be read before the
    // next one is built.
    const QString path = dir.filePath(u"认证.xlsx"_s);
    book.saveAs(path);
    return path;
}

QString outcomes(const CertificationImport &import)
{
    QStringList out;
    // One line per row: sheet row, outcome, number, reason. The filter keeps parts with at least
    // one character, so a row without a number gives "2 拒绝 找不到…" and one without a reason "2 新增
    // E01", with no doubled blanks.
    for (const CertificationRow &row : import.rows())
        out << QStringList{QString::number(row.sheetRow), CertificationImport::outcomeText(row.outcome), row.number, row.reason}
                   .filter(QRegularExpression(u"."_s))
                   .join(u' ');
    return out.join(u'\n');
}

} // namespace

class tst_CertificationImport : public QObject {
    Q_OBJECT

private slots:
    // As global data, the engine rows make QtTest run every test function once per engine, on top
    // of the function's own rows.
    void initTestCase_data() { engineRows(); }
    void init();
    void cleanup();

    void rows_data();
    void rows();
    void headerRefused_data();
    void headerRefused();
    void writeRefusedAndLog();

private:
    std::unique_ptr<TwoDepartments> m_store;
    std::unique_ptr<Connection> m_db;
    QTemporaryDir m_dir;
};

void tst_CertificationImport::init()
{
    SKIP_WITHOUT_SERVER();
    m_store = std::make_unique<TwoDepartments>();
    m_db = std::make_unique<Connection>();
    m_db->open(m_store->connectionString);
    // The cards are chosen for the lookups: E02 ends in a small x, E03 has none, and E05 and E06
    // share one, so that number alone can't tell who is meant.
    const QList<std::pair<QString, QString>> people = {
        {u"E01"_s, u"110101194501010011"_s}, {u"E02"_s, u"11010119460202002x"_s}, {u"E03"_s, QString()},
        {u"E04"_s, u"110101194804040044"_s}, {u"E05"_s, u"110101194905050055"_s}, {u"E06"_s, u"110101194905050055"_s}};
    // A missing card is stored as NULL rather than as an empty text.
    for (const auto &[number, card] : people)
        m_db->execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 身份证号, 状态) values (?, 2, ?, ?, '退休')"_s,
                      {number, u"姓名"_s + number, card.isEmpty() ? QVariant() : QVariant(card)});
    // E03 is certified for 2027 and E04 is dead before any sheet is read; the rows 已认证 and 已登记去世
    // below rest on this.
    Certification::record(*m_db, {u"E03"_s}, QDate(2027, 1, 5), u"本人到场"_s, QString(), Today);
    DeathRegister::record(*m_db, {u"E04"_s}, QDate(2027, 2, 1), QString(), Today);
}

void tst_CertificationImport::cleanup()
{
    // The connection goes before the store whose database it has open.
    m_db.reset();
    m_store.reset();
}

void tst_CertificationImport::rows_data()
{
    QTest::addColumn<QList<QVariantList>>("sheet");
    QTest::addColumn<QString>("expected");
    const QVariant none;
    const QVariantList header{u"身份证号"_s, u"员工编号"_s, u"认证日期"_s, u"认证方式"_s, u"备注"_s};
    // E03 is new here although init certified it, because that was for 2027 and this row's date
    // falls in 2026. The date of row 3 is text, not a date cell, and is still understood.
    QTest::newRow("by 身份证号, by 员工编号, letter case and blanks aside")
        << QList<QVariantList>{header,
                               {u"110101194501010011"_s, none, QDate(2027, 3, 1), u"视频认证"_s},
                               {u" 11010119460202002X "_s, none, u"2027-3-2"_s, u"上门认证"_s},
                               {none, u"e03"_s, QDate(2026, 12, 30), u"其他"_s}}
        << u"2 新增 E01\n3 新增 E02\n4 新增 E03"_s;
    // Each row fails at finding its person. In row 5 both numbers exist, but one belongs to E01
    // and the other to E02, so neither is preferred.
    QTest::newRow("unknown, ambiguous, and two numbers of different people")
        << QList<QVariantList>{header,
                               {u"999999999999999999"_s, none, QDate(2027, 3, 1), u"其他"_s},
                               {u"110101194905050055"_s, none, QDate(2027, 3, 1), u"其他"_s},
                               {none, u"X01"_s, QDate(2027, 3, 1), u"其他"_s},
                               {u"110101194501010011"_s, u"E02"_s, QDate(2027, 3, 1), u"其他"_s},
                               {none, none, QDate(2027, 3, 1), u"其他"_s}}
        << u"2 拒绝 找不到身份证号为“999999999999999999”的员工\n"
           u"3 拒绝 身份证号为“110101194905050055”的员工有2人，不能确定是谁\n"
           u"4 拒绝 找不到员工编号为“X01”的员工\n"
           u"5 拒绝 身份证号“110101194501010011”与员工编号“E02”不是同一人\n"
           u"6 拒绝 没有身份证号或员工编号"_s;
    // The year comes from the certification date. Row 4 names E01 by card and row 3 by employee
    // number, yet they count as the same person and year; row 5, dated 2026, is free again.
    QTest::newRow("already certified: in the database, on an earlier row; another year is new")
        << QList<QVariantList>{header,
                               {none, u"E03"_s, QDate(2027, 2, 1), u"本人到场"_s},
                               {none, u"E01"_s, QDate(2027, 2, 1), u"本人到场"_s},
                               {u"110101194501010011"_s, none, QDate(2027, 3, 1), u"视频认证"_s},
                               {none, u"E01"_s, QDate(2026, 3, 1), u"视频认证"_s}}
        << u"2 已认证 E03 2027年度已认证\n3 新增 E01\n4 已认证 E01 第3行已有2027年度的认证\n5 新增 E01"_s;
    // The rows dated 2027-3-15 are refused for their way or for the death, not for the date, so
    // today itself passes the date check.
    QTest::newRow("dates and ways refused, a death")
        << QList<QVariantList>{header,
                               {none, u"E01"_s, QDate(2027, 3, 16), u"本人到场"_s},
                               {none, u"E01"_s, u"三月"_s, u"本人到场"_s},
                               {none, u"E01"_s, none, u"本人到场"_s},
                               {none, u"E01"_s, QDate(2027, 3, 15), u"电话"_s},
                               {none, u"E01"_s, QDate(2027, 3, 15), none},
                               {none, u"E04"_s, QDate(2027, 3, 15), u"本人到场"_s}}
        << u"2 拒绝 E01 认证日期2027-3-16晚于今天\n3 拒绝 E01 认证日期“三月”不是日期\n4 拒绝 E01 没有认证日期\n"
           u"5 拒绝 E01 认证方式“电话”不是本人到场、视频认证、上门认证、其他之一\n6 拒绝 E01 没有认证方式\n"
           u"7 拒绝 E04 姓名E04已登记去世"_s;
    // The title takes row 1 and the header row 2, so the first person is reported as row 3.
    QTest::newRow("titles above the header, columns in any order")
        << QList<QVariantList>{{u"2027年资格认证"_s},
                               {u"认证方式"_s, u"认证日期"_s, u"员工编号"_s},
                               {u"本人到场"_s, QDate(2027, 3, 1), u"E05"_s}}
        << u"3 新增 E05"_s;
}

void tst_CertificationImport::rows()
{
    QFETCH(QList<QVariantList>, sheet);
    QFETCH(QString, expected);
    const CertificationImport import(WorkbookReader::readFirstSheet(workbook(m_dir, sheet)), *m_db, Today);
    QCOMPARE(outcomes(import), expected);

    // Only the new ones are written, each once.
    const auto stored = [this] {
        RowReader rows(*m_db, u"select count(*) from 资格认证"_s);
        rows.next();
        return rows.value(0).toInt();
    };
    // The count does not start at 0, since init stored E03's certification: in the first case it
    // goes from 1 to 4 with three new rows.
    const int before = stored();
    import.write(*m_db);
    QCOMPARE(stored(), before + import.count(CertificationRow::Outcome::Add));
}

void tst_CertificationImport::headerRefused_data()
{
    QTest::addColumn<QVariantList>("header");
    QTest::addColumn<QString>("message");
    // The date column is what marks a row as the header, so without it the message speaks of the
    // rows searched; the other refusals speak of the header row found.
    QTest::newRow("no 认证日期") << QVariantList{u"员工编号"_s, u"认证方式"_s}
                             << u"工作簿的前10行中没有“认证日期”列。"_s;
    QTest::newRow("nobody named") << QVariantList{u"姓名"_s, u"认证日期"_s, u"认证方式"_s}
                                  << u"标题行中没有“身份证号”或“员工编号”列。"_s;
    QTest::newRow("no way") << QVariantList{u"员工编号"_s, u"认证日期"_s} << u"标题行中没有“认证方式”列。"_s;
    QTest::newRow("a column twice") << QVariantList{u"员工编号"_s, u"认证日期"_s, u"认证方式"_s, u"员工编号"_s}
                                    << u"标题行中“员工编号”列出现了两次。"_s;
}

void tst_CertificationImport::headerRefused()
{
    QFETCH(QVariantList, header);
    QFETCH(QString, message);
    try {
        CertificationImport import(WorkbookReader::readFirstSheet(workbook(m_dir, {header})), *m_db, Today);
        // Reached only if the constructor did not throw. Without it, an accepted header would let
        // the case pass unnoticed.
        QFAIL("the header was taken");
    } catch (const RuntimeError &error) {
        QCOMPARE(error.description(), message);
    }
}

void tst_CertificationImport::writeRefusedAndLog()
{
    FILE_ONLY("the files written do not depend on the engine");
    // One row of each outcome: X9 is unknown, E01 is new and E03 has its 2027 certification from
    // init.
    const CertificationImport import(
        WorkbookReader::readFirstSheet(workbook(
            m_dir, {{u"员工编号"_s, u"认证日期"_s, u"认证方式"_s},
                    {u"X9"_s, QDate(2027, 3, 1), u"其他"_s},
                    {u"E01"_s, QDate(2027, 3, 1), u"其他"_s},
                    {u"E03"_s, QDate(2027, 3, 1), u"其他"_s}})),
        *m_db, Today);
    const QString refused = m_dir.filePath(u"认证-未导入.xlsx"_s);
    import.writeRefused(refused);
    const SheetData back = WorkbookReader::readFirstSheet(refused);
    // The header and X9's row. E03, already certified, is not among the refused.
    QCOMPARE(int(back.rows.size()), 2);
    // The reason is put in front as column 1, so the sheet's own columns move one to the right:
    // the date goes from column 2 to 3 and is still a date there.
    QCOMPARE(back.rows[0].text(1), u"未导入原因"_s);
    QCOMPARE(back.rows[0].text(2), u"员工编号"_s);
    QCOMPARE(back.rows[1].text(1), u"找不到员工编号为“X9”的员工"_s);
    QCOMPARE(back.rows[1].text(2), u"X9"_s);
    QCOMPARE(back.rows[1].value(3).toDate(), QDate(2027, 3, 1));

    const QStringList log = import.logText(u"/tmp/认证.xlsx"_s, QDateTime(QDate(2027, 3, 15), QTime(9, 30)), u"admin"_s)
                                .split(u'\n');
    // write() was not called, so these counts come from judging the rows, not from storing them.
    QCOMPARE(log.first(), u"2027-03-15 09:30:00 资格认证 /tmp/认证.xlsx：新增1条，已认证1条，拒绝1条"_s);
    QVERIFY(log.contains(u"第2行 拒绝：找不到员工编号为“X9”的员工"_s));
    QVERIFY(log.contains(u"第4行 已认证：2027年度已认证"_s));
}

HV_TEST_MAIN(tst_CertificationImport)
#include "tst_CertificationImport.moc"
