/*
 * Generates small company databases and reads them back through the program's own Connection and
 * Recordset. One test walks the departments in level order, remembers the level of every name, and
 * then uses those names to check each row of the employee view. The other reduces a whole view to
 * a digest, so that two databases can be compared in one step. Each test writes into
 * TestProgramDir objects of its own and shares no state with the other.
 */
#include "ErrorOf.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "Generator.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Schema.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {

/// Every value of the view, in a fixed order, as one digest.
QByteArray digestOfView(Connection &conn)
{
    Recordset rs;
    // The order by is what makes the digest comparable: without it SQLite may return the rows in
    // any order, and equal data could hash differently.
    rs.open(u"select * from v员工详细资料 order by 员工编号"_s, conn, CursorType::Dynamic, LockType::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The separator U+001F after each value keeps column borders in the hash, so "ab","c" and
    // "a","bc" give different digests.
    for (; !rs.eof(); rs.moveNext())
        for (int c = 0; c < rs.fieldCount(); ++c)
            hash.addData((rs.field(c).text() + u'\x1f').toUtf8());
    return hash.result();
}

} // namespace

class tst_Generator : public QObject {
    Q_OBJECT
private slots:
    void makesAConsistentCompany();
    void sameSeedSameCompany();
};

void tst_Generator::makesAConsistentCompany()
{
    TestProgramDir dir;
    generateCompany(dir.databasePath(), 400, 60, 3);
    Connection conn;
    conn.open(dir.connectionString());

    // Departments: unique names that fit, levels 1..5, each parent one level up.
    Recordset depts;
    // Sorting by level first puts every parent into levelOf before a child looks it up.
    depts.open(u"select * from 隶属部门 order by 层次, id"_s, conn);
    QCOMPARE(depts.recordCount(), 60);
    QHash<QString, int> levelOf;
    for (; !depts.eof(); depts.moveNext()) {
        const QString name = depts[u"隶属部门"_s].text();
        const int level = depts[u"层次"_s].toInt16();
        const QString parent = depts[u"上层部门"_s].text();
        QVERIFY2(!name.isEmpty() && name.size() <= 16, qPrintable(name));
        QVERIFY2(!levelOf.contains(name), qPrintable(name));
        QVERIFY(level >= 1 && level <= 5);
        // For an unknown parent levelOf.value() gives 0, while a child at level 2 expects 1, so a
        // missing parent fails as surely as one at the wrong level.
        if (level == 1)
            QVERIFY(parent.isEmpty());
        else
            QVERIFY2(levelOf.value(parent) == level - 1, qPrintable(name + u" / "_s + parent));
        QVERIFY(depts[u"id"_s].toInt16() <= 32767);
        levelOf.insert(name, level);
    }
    QCOMPARE(QSet<int>(levelOf.begin(), levelOf.end()), (QSet<int>{1, 2, 3, 4, 5}));

    // Employees: every one reaches the view; the values fit their columns and convert back.
    Recordset view;
    view.open(u"select * from v员工详细资料"_s, conn);
    QCOMPARE(view.recordCount(), 400);
    QSet<QString> numbers;
    const QStringList dates = {u"出生日期"_s, u"何时工作"_s, u"入本单位日期"_s, u"合同签订日期"_s, u"合同终止日期"_s};
    for (; !view.eof(); view.moveNext()) {
        // A set drops duplicates, so the size of 400 checked after the loop proves that no two
        // employees share a number.
        numbers.insert(view[u"员工编号"_s].text());
        QVERIFY(levelOf.contains(view[u"隶属部门"_s].text()));
        QVERIFY(!view[u"姓名"_s].text().isEmpty());
        QCOMPARE(view[u"身份证号"_s].text().size(), 18);
        for (const QString &date : dates)
            QVERIFY2(view[date].value().typeId() == QMetaType::QDate, qPrintable(date));
        QVERIFY(Value::isNumeric(view[u"年龄"_s].text()));
        for (int c = 0; c < view.fieldCount(); ++c) {
            if (view.field(c).kind() == FieldKind::Text)
                QVERIFY2(view.field(c).text().size() <= view.field(c).definedSize(), qPrintable(view.fieldName(c)));
        }
        QVERIFY(view[u"个人简历"_s].text().size() > 60);
    }
    QCOMPARE(numbers.size(), 400);
}

void tst_Generator::sameSeedSameCompany()
{
    // The third company differs from the first two in the seed alone, 12 instead of 11.
    TestProgramDir a, b, other;
    generateCompany(a.databasePath(), 150, 20, 11);
    generateCompany(b.databasePath(), 150, 20, 11);
    generateCompany(other.databasePath(), 150, 20, 12);
    Connection ca, cb, co;
    ca.open(a.connectionString());
    cb.open(b.connectionString());
    co.open(other.connectionString());
    QCOMPARE(digestOfView(ca), digestOfView(cb));
    QVERIFY(digestOfView(ca) != digestOfView(co));
}

HV_TEST_MAIN(tst_Generator)
#include "tst_Generator.moc"
