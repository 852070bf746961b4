/*
 * Tests the save and the delete of an employee record against a real database that is set up anew
 * for each row. A typical test builds the form's fields with identity(), records with shownOf()
 * what the form showed at the load, constructs an EmployeeSave from both, and calls write() or one
 * of the checks. Saves go through one connection and the results are read through a second one, so
 * what is compared has really reached the database. The second connection also plays the other
 * user who changes or deletes a record between load and save.
 */
#include "support/EmployeeRows.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "core/RuntimeError.h"
#include "data/Schema.h"
#include "employee/EmployeeSave.h"

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// Lets addColumn<WriteRule>() and QFETCH carry a rule as a table cell.
Q_DECLARE_METATYPE(WriteRule)

namespace {

/// The three columns every save needs, with a department id, a number and a name.
EmployeeFields identity(const QString &department, const QString &number, const QString &name)
{
    // The department is handed over as the text of its id, not as its name. The three entries take
    // the indexes 0 to 2, which onlyChangedColumnsWritten() counts on when it addresses a later
    // field by its index.
    return {{u"隶属部门"_s, WriteRule::Department, department},
            {u"员工编号"_s, WriteRule::Text, number},
            {u"姓名"_s, WriteRule::Text, name}};
}

} // namespace

// Qt Test calls init() before and cleanup() after each row of each test, so a row finds the two
// departments and no employee, whatever ran before it.
class tst_EmployeeSave : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void checksInOrder_data();
    void checksInOrder();
    void writeRule_data();
    void writeRule();
    void numberKeyAndTaken_data();
    void numberKeyAndTaken();
    void onlyChangedColumnsWritten_data();
    void onlyChangedColumnsWritten();
    void changedNumberRenames();
    void failedWriteStoresNothing_data();
    void failedWriteStoresNothing();
    void remove_data();
    void remove();
    void refusesOverAnotherUsersChange_data();
    void refusesOverAnotherUsersChange();
    void idCardDoubts_data();
    void idCardDoubts();

private:
    void insertEmployee(const QString &number, const QString &name, int departmentId);
    /// Every column of the employee's row as the file holds it, read through the other connection.
    QStringList rowBytes(const QString &number);

    // Declared before the connections, so even without cleanup() it would be destroyed after them.
    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<Connection> m_db;    // the one the saves go through
    std::unique_ptr<Connection> m_other; // the one the checks read through
};

void tst_EmployeeSave::init()
{
    m_dir = std::make_unique<TestProgramDir>();
    m_db = std::make_unique<Connection>();
    m_db->open(m_dir->connectionString());
    m_other = std::make_unique<Connection>();
    m_other->open(m_dir->connectionString());
    // The tests refer to these departments by id, 1 and 2. remove() also asks for the second one
    // by its name.
    const QString insert = u"insert into 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) values (?, ?, '', '', 1)"_s;
    m_db->execute(insert, {1, u"销售部"_s});
    m_db->execute(insert, {2, u"研发部"_s});
}

void tst_EmployeeSave::cleanup()
{
    // The connections go before the directory with their database, because some platforms do not
    // delete a file that is still open.
    m_other.reset();
    m_db.reset();
    m_dir.reset();
}

void tst_EmployeeSave::insertEmployee(const QString &number, const QString &name, int departmentId)
{
    // The kind of leaving, the status and the photo path are stored as empty text and not as NULL.
    // refusesOverAnotherUsersChange() needs this, since one of its rows changes such an empty text
    // to NULL. Columns not named here keep their default.
    m_db->execute(u"insert into 员工详细资料 (员工编号, 姓名, 隶属部门, 离职类别, 状态, 照片路径) values (?, ?, ?, '', '', '')"_s,
                  {number, name, departmentId});
}

QStringList tst_EmployeeSave::rowBytes(const QString &number)
{
    return employeeRowBytes(*m_other, number);
}

// The order of the checks is department, number, name, and only the first failure is reported.
// With all three empty the message is therefore about the department; with number and name empty
// it is about the number.
void tst_EmployeeSave::checksInOrder_data()
{
    QTest::addColumn<QString>("department");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message"); // empty: the checks pass
    QTest::addColumn<QString>("column");

    const QString noDepartment = u"隶属部门不能为空,请重新输入!"_s;
    const QString noNumber = u"员工编号不能为空,请重新输入!"_s;
    const QString noName = u"员工姓名不能为空,请重新输入!"_s;
    QTest::newRow("all there") << u"1"_s << u"E1"_s << u"张三"_s << QString() << QString();
    QTest::newRow("no department") << u""_s << u"E1"_s << u"张三"_s << noDepartment << u"隶属部门"_s;
    QTest::newRow("nothing at all") << u""_s << u""_s << u""_s << noDepartment << u"隶属部门"_s;
    QTest::newRow("no number") << u"1"_s << u""_s << u"张三"_s << noNumber << u"员工编号"_s;
    // Tabs and spaces count as nothing, so a number made up of them is refused as if the box were
    // empty.
    QTest::newRow("blank number") << u"1"_s << u" \t "_s << u"张三"_s << noNumber << u"员工编号"_s;
    QTest::newRow("neither number nor name") << u"1"_s << u""_s << u""_s << noNumber << u"员工编号"_s;
    QTest::newRow("no name") << u"1"_s << u"E1"_s << u""_s << noName << u"姓名"_s;
    QTest::newRow("blank name") << u"1"_s << u"E1"_s << u"   "_s << noName << u"姓名"_s;
}

void tst_EmployeeSave::checksInOrder()
{
    QFETCH(QString, department);
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QString, column);
    // Set up as a new record: nothing was shown before, adding is true and there is no current
    // number.
    const EmployeeSave save(*m_db, identity(department, number, name), {}, true, QString());
    const auto refusal = save.check();
    // An empty message stands for a passed check, for which check() returns an empty optional.
    QCOMPARE(refusal.has_value(), !message.isEmpty());
    if (refusal) {
        QCOMPARE(refusal->text, message);
        QCOMPARE(refusal->column, column);
    }
}

// Each row puts one value into one column under a given rule and states the exact storage type and
// content. That makes NULL (null:NULL) and empty text (text:'') distinguishable, which a
// comparison of plain text would not.
void tst_EmployeeSave::writeRule_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<WriteRule>("rule");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // typeof:quote as the file holds it

    // The Text rule keeps outer blanks when there is other text, but turns a text of blanks alone
    // into NULL.
    QTest::newRow("text as typed") << u"地址"_s << WriteRule::Text << u" 北京 朝阳 "_s << u"text:' 北京 朝阳 '"_s;
    QTest::newRow("empty text is NULL") << u"地址"_s << WriteRule::Text << u""_s << u"null:NULL"_s;
    QTest::newRow("blank text is NULL") << u"地址"_s << WriteRule::Text << u" \t "_s << u"null:NULL"_s;
    // A text too long for its column is cut here, while Value::fromInput() refuses it. The first
    // ten characters, "1000832008", remain.
    QTest::newRow("text cut to its width") << u"邮编"_s << WriteRule::Text << u"1000832008-5-1"_s << u"text:'1000832008'"_s;
    // Characters, not UTF-16 units: a character outside the BMP counts once and is never halved.
    QTest::newRow("two-unit character at the width") << u"性别"_s << WriteRule::Text << u"男\U00020000"_s
                                                     << u"text:'男\U00020000'"_s;
    // The typed text has three characters in five UTF-16 units. Two characters are kept, which are
    // four units.
    QTest::newRow("cut after a whole pair") << u"性别"_s << WriteRule::Text << u"\U00020BB7😀女"_s
                                            << u"text:'\U00020BB7😀'"_s;
    QTest::newRow("emoji in a 20-wide column") << u"民族"_s << WriteRule::Text << u"😀"_s.repeated(21)
                                               << u"text:'"_s + u"😀"_s.repeated(20) + u"'"_s;
    QTest::newRow("Extension B in a 20-wide column") << u"民族"_s << WriteRule::Text << u"𠮷"_s.repeated(20)
                                                     << u"text:'"_s + u"𠮷"_s.repeated(20) + u"'"_s;
    // 身份证号 is stored as it was checked, without the blanks around it, check character kept.
    QTest::newRow("ID number trimmed") << u"身份证号"_s << WriteRule::Text << u" 11010519491231002X "_s
                                       << u"text:'11010519491231002X'"_s;
    QTest::newRow("ID number inner blank kept") << u"身份证号"_s << WriteRule::Text << u"\t110105 491231002 "_s
                                                << u"text:'110105 491231002'"_s;
    QTest::newRow("multi-line text") << u"备注"_s << WriteRule::Text << u"一\r\n二"_s << u"text:'一\r\n二'"_s;
    // The date is written in ISO form with padded month and day, whatever form was typed.
    QTest::newRow("date converted") << u"出生日期"_s << WriteRule::Date << u"2008-5-1"_s << u"text:'2008-05-01'"_s;
    QTest::newRow("year below 1000") << u"出生日期"_s << WriteRule::Date << u"0198-5-1"_s << u"text:'0198-05-01'"_s;
    QTest::newRow("blank date is NULL") << u"合同终止日期"_s << WriteRule::Date << u"  "_s << u"null:NULL"_s;
    QTest::newRow("number trimmed") << u"年龄"_s << WriteRule::Number << u" 45 "_s << u"integer:45"_s;
    QTest::newRow("blank number is NULL") << u"配偶年龄"_s << WriteRule::Number << u"   "_s << u"null:NULL"_s;
    // Photo and AsTyped store empty text where Text would store NULL. AsTyped even keeps a value
    // that consists of blanks, as the last row shows.
    QTest::newRow("no photo is empty text") << u"照片路径"_s << WriteRule::Photo << QString() << u"text:''"_s;
    QTest::newRow("photo path") << u"照片路径"_s << WriteRule::Photo << u"/照片/张三.jpg"_s << u"text:'/照片/张三.jpg'"_s;
    QTest::newRow("empty kind of leaving is empty text") << u"离职类别"_s << WriteRule::AsTyped << QString() << u"text:''"_s;
    QTest::newRow("blank status as typed") << u"状态"_s << WriteRule::AsTyped << u"  "_s << u"text:'  '"_s;
}

void tst_EmployeeSave::writeRule()
{
    QFETCH(QString, column);
    QFETCH(WriteRule, rule);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    EmployeeFields fields = identity(u"2"_s, u"E100"_s, u"张三"_s);
    fields.push_back({column, rule, typed});
    EmployeeSave save(*m_db, fields, {}, true, QString());
    QCOMPARE(save.write(), u"E100"_s);

    const QStringList row = rowBytes(u"E100"_s);
    // The pattern is anchored at the start of the entry because one column name can be the end of
    // another: 年龄 alone would also match 配偶年龄. Comparing with a list of one entry proves that the
    // column occurs exactly once.
    QCOMPARE(row.filter(QRegularExpression(u"^"_s + column + u"="_s)), QStringList{column + u'=' + stored});
    // The fields from identity() have to arrive along with the one under test; the department
    // typed as "2" is stored as the integer 2.
    QVERIFY(row.contains(u"隶属部门=integer:2"_s));
    QVERIFY(row.contains(u"姓名=text:'张三'"_s));
}

// Covers the key a record will be saved under and whether another record already holds it. Letter
// case is ignored when looking for a number already taken, but the key itself keeps the case as
// typed.
void tst_EmployeeSave::numberKeyAndTaken_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("current"); // the number loaded
    QTest::addColumn<QString>("shown");   // what the number box showed at the load
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");     // number()
    QTest::addColumn<bool>("taken");

    // The number has 22 characters, an E, 19 sevens and "89". The expected key is its first 20, so
    // the last two digits are lost.
    const QString overlong = u"E"_s + QString(19, u'7') + u"89"_s;
    const QString cut = u"E"_s + QString(19, u'7');
    QTest::newRow("new, free") << true << QString() << QString() << u"E005"_s << u"E005"_s << false;
    QTest::newRow("new, blanks around") << true << QString() << QString() << u" E005 "_s << u"E005"_s << false;
    QTest::newRow("new, cut to its column") << true << QString() << QString() << overlong << cut << false;
    QTest::newRow("new, taken") << true << QString() << QString() << u"E002"_s << u"E002"_s << true;
    QTest::newRow("new, taken in other letter case") << true << QString() << QString() << u"e002"_s << u"e002"_s << true;
    // A new record has no number of its own, so even the number that was on show counts as taken.
    QTest::newRow("new, own letter case of the shown one") << true << u"E001"_s << u"E001"_s << u"e001"_s << u"e001"_s << true;
    QTest::newRow("changed to a taken one") << false << u"E001"_s << u"E001"_s << u" E002 "_s << u"E002"_s << true;
    QTest::newRow("changed, other letter case of a taken one") << false << u"E001"_s << u"E001"_s << u"e002"_s << u"e002"_s << true;
    // The only match is the record being edited, and a record does not stand in its own way.
    QTest::newRow("changed only in letter case") << false << u"E001"_s << u"E001"_s << u"e001"_s << u"e001"_s << false;
    QTest::newRow("changed to a free one") << false << u"E001"_s << u"E001"_s << u"E009"_s << u"E009"_s << false;
    // An untouched number stays the key the record was loaded by, blanks and all.
    QTest::newRow("untouched") << false << u" E003"_s << u" E003"_s << u" E003"_s << u" E003"_s << false;
}

void tst_EmployeeSave::numberKeyAndTaken()
{
    QFETCH(bool, adding);
    QFETCH(QString, current);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QFETCH(bool, taken);
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    insertEmployee(u"E002"_s, u"李四"_s, 2);
    // Stored with a leading blank on purpose. If the key of an untouched record were trimmed, it
    // would be E003 and would no longer match this row.
    insertEmployee(u" E003"_s, u"王五"_s, 2);
    // While adding, before stays empty and the shown column of the table is not used, although
    // current is still passed to the constructor.
    ShownFields before;
    if (!adding)
        before = EmployeeSave::shownOf(identity(u"1"_s, shown, u"张三"_s));
    EmployeeSave save(*m_db, identity(u"1"_s, typed, u"张三"_s), before, adding, current);
    QCOMPARE(save.number(), key);
    QCOMPARE(save.numberTaken(), taken);
}

// A null telephone leaves the field as loaded, so that nothing at all may be written.
void tst_EmployeeSave::onlyChangedColumnsWritten_data()
{
    QTest::addColumn<QString>("telephone"); // typed into 联系电话; null: untouched
    QTest::addColumn<QStringList>("changed");
    QTest::newRow("untouched") << QString() << QStringList();
    QTest::newRow("one field changed") << u"010-12345678"_s << QStringList{u"联系电话"_s};
}

void tst_EmployeeSave::onlyChangedColumnsWritten()
{
    QFETCH(QString, telephone);
    QFETCH(QStringList, changed);
    // Values the form's own boxes would not write so, stored by another program.
    insertEmployee(u"E001"_s, u"张三"_s, 2);
    // These values would change if they were written again under their rules: '2008-5-1' would
    // become '2008-05-01', and the NULLs in 离职类别 and 照片路径 would become empty text. Any column
    // rewritten without need therefore shows up in the comparison of the rows.
    m_db->execute(u"update 员工详细资料 set 年龄 = 1234, 配偶年龄 = 45.5, 出生日期 = '0198-05-01', 何时工作 = '2008-5-1', "
                  u"地址 = '  北京  ', 离职类别 = NULL, 照片路径 = NULL where 员工编号 = 'E001'"_s);
    const QStringList before = rowBytes(u"E001"_s);
    // As the form shows the row.
    EmployeeFields fields = identity(u"2"_s, u"E001"_s, u"张三"_s);
    fields.push_back({u"年龄"_s, WriteRule::Number, u"1234"_s});
    fields.push_back({u"配偶年龄"_s, WriteRule::Number, u"45.5"_s});
    fields.push_back({u"出生日期"_s, WriteRule::Date, u"0198-5-1"_s});
    fields.push_back({u"何时工作"_s, WriteRule::Date, u"2008-5-1"_s});
    fields.push_back({u"地址"_s, WriteRule::Text, u"  北京  "_s});
    fields.push_back({u"联系电话"_s, WriteRule::Text, QString()});
    fields.push_back({u"照片路径"_s, WriteRule::Photo, QString()});
    fields.push_back({u"离职类别"_s, WriteRule::AsTyped, QString()});
    // Has to be taken before the telephone is put in. Afterwards the recorded state would already
    // contain the new text, and the save would find no change.
    const ShownFields shown = EmployeeSave::shownOf(fields);
    // Index 8 is 联系电话: three fields from identity() and five pushed ahead of it. A field inserted
    // earlier in the list would shift it.
    if (!telephone.isNull())
        fields[8].text = telephone;

    EmployeeSave save(*m_db, fields, shown, false, u"E001"_s);
    QCOMPARE(save.changedColumns(), changed);
    QCOMPARE(save.hasChanges(), !changed.isEmpty());
    // write() returns the number even when no column has changed.
    QCOMPARE(save.write(), u"E001"_s);

    // The expected row is the old one with only the telephone entry replaced, so each other column
    // has to be identical down to its storage type.
    QStringList expected = before;
    if (!telephone.isNull())
        expected.replaceInStrings(u"联系电话=null:NULL"_s, u"联系电话=text:'%1'"_s.arg(telephone));
    QCOMPARE(rowBytes(u"E001"_s), expected);
    // While adding every column counts as changed.
    QCOMPARE(EmployeeSave(*m_db, fields, shown, true, QString()).changedColumns().size(), qsizetype(fields.size()));
}

void tst_EmployeeSave::changedNumberRenames()
{
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    const EmployeeFields loaded = identity(u"1"_s, u"E001"_s, u"张三"_s);
    // The new number is trimmed like a first entry, and E001 is still passed as the number under
    // which the stored row is found.
    EmployeeSave save(*m_db, identity(u"1"_s, u" E009 "_s, u"张三"_s), EmployeeSave::shownOf(loaded), false, u"E001"_s);
    QCOMPARE(save.changedColumns(), QStringList{u"员工编号"_s});
    QCOMPARE(save.write(), u"E009"_s);
    // Still one row: the record was updated under its new number, not inserted a second time.
    QCOMPARE(employeeRows(*m_other), 1);
    QVERIFY(!storedEmployeeValue(*m_other, u"E001"_s, u"姓名"_s));
    QCOMPARE(storedEmployeeValue(*m_other, u"E009"_s, u"姓名"_s)->toString(), u"张三"_s);
    // The certifications and the death go with the number.
    m_db->execute(u"insert into 资格认证 (员工编号, 认证年度, 认证日期, 认证方式) values ('E009', 2026, '2026-3-1', '其他')"_s);
    m_db->execute(u"insert into 去世登记 (员工编号, 去世日期) values ('E009', '2026-5-1')"_s);
    // The second rename comes after rows have been added to the two dependent tables, which now
    // have to follow from E009 to E010.
    EmployeeSave again(*m_db, identity(u"1"_s, u"E010"_s, u"张三"_s),
                       EmployeeSave::shownOf(identity(u"1"_s, u"E009"_s, u"张三"_s)), false, u"E009"_s);
    QCOMPARE(again.write(), u"E010"_s);
    Recordset rs;
    // Each subselect can do without a condition because its table holds a single row. If either
    // row were lost, its NULL would make the whole concatenation NULL and the comparison would
    // fail.
    rs.open(u"select (select 员工编号 from 资格认证) || '/' || (select 员工编号 from 去世登记)"_s, *m_other,
            CursorType::ForwardOnly, LockType::ReadOnly);
    QCOMPARE(rs.field(0).text(), u"E010/E010"_s);
}

// A null date does not mean an empty box here. It selects the case in which the record is deleted
// before the save.
void tst_EmployeeSave::failedWriteStoresNothing_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("date"); // typed into 出生日期
    QTest::addColumn<long>("error");
    QTest::addColumn<QString>("description");
    QTest::newRow("new, no such date") << true << u"2008-13-45"_s << long(ErrTypeMismatch) << describeError(ErrTypeMismatch);
    QTest::newRow("changed, no such date") << false << u"2008-13-45"_s << long(ErrTypeMismatch) << describeError(ErrTypeMismatch);
    QTest::newRow("changed, deleted meanwhile") << false << QString() << long(ErrRecordDeleted) << u"记录已被删除。"_s;
}

void tst_EmployeeSave::failedWriteStoresNothing()
{
    QFETCH(bool, adding);
    QFETCH(QString, date);
    QFETCH(long, error);
    QFETCH(QString, description);
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    const QStringList before = rowBytes(u"E001"_s);
    // The deletion goes through the other connection before the save is built, so the UPDATE finds
    // no row under E001.
    if (date.isNull())
        m_other->execute(u"delete from 员工详细资料 where 员工编号 = 'E001'"_s);

    // Department and name differ from the stored row too, so a partial write would be visible in
    // the row afterwards.
    EmployeeFields fields = identity(u"2"_s, adding ? u"E100"_s : u"E001"_s, u"张三丰"_s);
    fields.push_back({u"出生日期"_s, WriteRule::Date, date});
    EmployeeSave save(*m_db, fields, {}, adding, adding ? QString() : u"E001"_s);
    try {
        save.write();
        QFAIL("the write did not raise");
    } catch (const RuntimeError &raised) {
        QCOMPARE(raised.number(), error);
        QCOMPARE(raised.description(), description);
    }
    // An error must not leave the transaction open, or later work on this connection would become
    // part of it.
    QVERIFY(!m_db->inTransaction());
    // With a refused date only E001 remains, whether the save was to change it or to add E100. In
    // the deleted case the table is empty: the save must not bring the record back.
    QCOMPARE(employeeRows(*m_other), date.isNull() ? 0 : 1);
    if (!date.isNull())
        QCOMPARE(rowBytes(u"E001"_s), before);
}

// The updates have no condition because the table holds a single employee. What counts is the
// stored value, not the fact of a write: the same name written again is no conflict, while empty
// text replaced by NULL is one.
void tst_EmployeeSave::refusesOverAnotherUsersChange_data()
{
    QTest::addColumn<QString>("meanwhile"); // what another user writes after the load; empty: nothing
    QTest::addColumn<bool>("refused");
    QTest::newRow("nothing changed") << QString() << false;
    QTest::newRow("another column changed") << u"update 员工详细资料 set 联系电话 = '010-1'"_s << true;
    QTest::newRow("the same value written") << u"update 员工详细资料 set 姓名 = '张三'"_s << false;
    QTest::newRow("a blank set to NULL") << u"update 员工详细资料 set 离职类别 = NULL"_s << true;
}

void tst_EmployeeSave::refusesOverAnotherUsersChange()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, refused);
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    // Read before the other user writes, as a form would do at the load; expectStored() later
    // gives the save this state to compare with.
    const QVariantList loaded = EmployeeSave::storedRow(*m_db, u"E001"_s);
    QCOMPARE(loaded.size(), Schema::employeeColumns().size());
    if (!meanwhile.isEmpty())
        m_other->execute(meanwhile);
    // Taken after the other user's change. In the refused case the row must still look like this,
    // which proves that the change was not overwritten.
    const QStringList before = rowBytes(u"E001"_s);

    const EmployeeFields shown = identity(u"1"_s, u"E001"_s, u"张三"_s);
    EmployeeSave save(*m_db, identity(u"1"_s, u"E001"_s, u"张三丰"_s), EmployeeSave::shownOf(shown), false, u"E001"_s);
    // The typed change is only in the name, so a change to the telephone is noticed through this
    // whole-row comparison and not through the fields of the form.
    save.expectStored(loaded);
    try {
        save.write();
        // Reached only if write() did not raise, so a conflict that goes unnoticed fails here.
        QVERIFY(!refused);
        QCOMPARE(storedEmployeeValue(*m_other, u"E001"_s, u"姓名"_s)->toString(), u"张三丰"_s);
    } catch (const RuntimeError &raised) {
        QVERIFY(refused);
        QCOMPARE(raised.description(), u"记录已被其他用户修改,请重新打开后再修改。"_s);
        QCOMPARE(rowBytes(u"E001"_s), before);
    }
    QVERIFY(!m_db->inTransaction());

    // The delete asks the same of the stored row.
    const QVariantList now = EmployeeSave::storedRow(*m_db, u"E001"_s);
    // The row kept in now was read before this update, so the delete works with an outdated state
    // and has to raise.
    m_other->execute(u"update 员工详细资料 set 备注 = '调岗'"_s);
    try {
        EmployeeSave::remove(*m_db, u"E001"_s, now);
        QFAIL("the delete did not raise");
    } catch (const RuntimeError &raised) {
        QCOMPARE(raised.number(), long(ErrRowChanged));
    }
    QCOMPARE(employeeRows(*m_other), 1);
    // With the row read afresh the delete goes through. The 1 is the id of the department the
    // employee belonged to, not a count of deleted rows.
    QCOMPARE(EmployeeSave::remove(*m_db, u"E001"_s, EmployeeSave::storedRow(*m_db, u"E001"_s)), std::optional<qint16>(1));
}

// remove() compares the number exactly, so e002 does not delete E002. numberTaken() is looser and
// treats the two as the same number.
void tst_EmployeeSave::remove_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("department"); // -1: none found
    QTest::newRow("found") << u"E002"_s << 2;
    QTest::newRow("not found") << u"E009"_s << -1;
    QTest::newRow("other letter case is another number") << u"e002"_s << -1;
}

void tst_EmployeeSave::remove()
{
    QFETCH(QString, number);
    QFETCH(int, department);
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    insertEmployee(u"E002"_s, u"李四"_s, 2);
    // Without the third argument the row is deleted with no comparison to an earlier state. The
    // result is the department id of the deleted employee, or empty if none was found.
    const std::optional<qint16> id = EmployeeSave::remove(*m_db, number);
    QCOMPARE(id.has_value(), department >= 0);
    if (id)
        QCOMPARE(int(*id), department);
    // Of the two employees one remains after a hit and both after a miss. E001 has to survive in
    // either case.
    QCOMPARE(employeeRows(*m_other), department >= 0 ? 1 : 2);
    QVERIFY(storedEmployeeValue(*m_other, u"E001"_s, u"姓名"_s));
    // headCount() takes the name of the department. E002 is the only one in it, so the count falls
    // from 1 to 0 when that employee is deleted.
    QCOMPARE(EmployeeSave::headCount(*m_db, u"研发部"_s), department >= 0 ? 0 : 1);
}

void tst_EmployeeSave::idCardDoubts_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("birth");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QStringList>("doubts");
    QTest::addColumn<QString>("holder");
    // In an 18-digit number, digits 7 to 14 are the date of birth, here 19800501, and an odd 17th
    // digit, here 1, means male. The rows below compare both with the boxes of the form.
    const QString male1980 = u"440301198005010015"_s;
    QTest::newRow("blank") << u"  "_s << QString() << QString() << QStringList() << QString();
    QTest::newRow("agrees") << male1980 << u"1980-5-1"_s << u"男"_s << QStringList() << QString();
    QTest::newRow("too short") << u"4403011980"_s << QString() << QString()
                               << QStringList{u"身份证号应为18位(旧号码为15位),现在是10位。"_s} << QString();
    // Both contradictions are reported, the date of birth before the sex, so the check does not
    // stop at the first one.
    QTest::newRow("disagrees with both") << male1980 << u"1980-5-2"_s << u"女"_s
                                         << QStringList{u"身份证号中的出生日期是1980-5-1,与出生日期1980-5-2不符。"_s,
                                                        u"身份证号表明性别为男,与性别女不符。"_s}
                                         << QString();
    // The 18-digit number has to match a holder stored with the old 15-digit form. Without the
    // century 19 and the final check character, 11010519491231002x becomes 110105491231002, which
    // is what E002 has.
    QTest::newRow("held by another, x in lower case") << u"11010519491231002x"_s << QString() << QString() << QStringList()
                                                       << u"员工编号为E002的员工李四"_s;
}

void tst_EmployeeSave::idCardDoubts()
{
    QFETCH(QString, number);
    QFETCH(QString, birth);
    QFETCH(QString, sex);
    QFETCH(QStringList, doubts);
    QFETCH(QString, holder);
    insertEmployee(u"E001"_s, u"张三"_s, 1);
    insertEmployee(u"E002"_s, u"李四"_s, 1);
    // E002 gets its number by direct SQL in the old 15-digit form, so a match depends on comparing
    // the two forms and not the plain texts.
    m_db->execute(u"update 员工详细资料 set 身份证号 = '110105491231002' where 员工编号 = 'E002'"_s);
    EmployeeFields fields = identity(u"1"_s, u"E001"_s, u"张三"_s);
    fields.push_back({u"身份证号"_s, WriteRule::Text, number});
    fields.push_back({u"出生日期"_s, WriteRule::Date, birth});
    fields.push_back({u"性别"_s, WriteRule::Text, sex});
    const EmployeeSave save(*m_db, fields, {}, false, u"E001"_s);
    // Doubts come back as a list of messages and raise nothing; a blank number gives none. The
    // holder is asked for separately, so a number without doubts can still belong to someone else.
    QCOMPARE(save.idCardDoubts(), doubts);
    QCOMPARE(save.idCardHolder(), holder);
}

HV_TEST_MAIN(tst_EmployeeSave)
#include "tst_EmployeeSave.moc"
