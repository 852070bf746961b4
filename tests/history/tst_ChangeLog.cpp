/*
 * Checks the change log kept beside the data: which entries a write leaves, which writes leave
 * none, how entries are searched and shown, and how deleted employees are rebuilt from them. A
 * typical test notes the highest log id, writes through the program's classes or plain SQL, and
 * compares the entries after that id as joined text. Entries of one write share an event number,
 * and a restore starts from that number. Most tests use the departments and employees that init
 * adds to a new store; the two deletedEmployeesComeBack tests build their own. Some tests run on
 * the file database alone because they need its dialect or its file.
 */
#include "support/Departments.h"
#include "support/EmployeeRows.h"
#include "support/EngineStore.h"
#include "../data/ErrorOf.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/RowReader.h"
#include "core/RuntimeError.h"
#include "data/Schema.h"
#include "employee/EmployeeSave.h"
#include "exchange/EmployeeImport.h"
#include "organisation/DepartmentRules.h"
#include "users/AccountRules.h"

#include <QFile>

#include <sqlite3.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

using Write = std::function<void(Connection &)>;
// QtTest keeps the values of its data tables by meta type, so the function type has to be declared
// before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(Write)

namespace {

// Handed out by the account source set in init. Entries are checked against it, and the filters
// test searches under a different account to find nothing.
const QString Account = u"录入员"_s;

/// The fields of an employee as the form shows them after a load of E001.
EmployeeFields shownE001()
{
    // These texts have to agree with the row init inserts, in the form's notation: the date is
    // 1970-5-1 here and 1970-05-01 in the table, and the department is given by its id. If they
    // drift apart, an edit is compared with something the row does not hold.
    return {{u"隶属部门"_s, WriteRule::Department, u"1"_s},  {u"员工编号"_s, WriteRule::Text, u"E001"_s},
            {u"姓名"_s, WriteRule::Text, u"张三"_s},          {u"出生日期"_s, WriteRule::Date, u"1970-5-1"_s},
            {u"年龄"_s, WriteRule::Number, u"45"_s},          {u"地址"_s, WriteRule::Text, u"北京路1号"_s},
            {u"离职类别"_s, WriteRule::AsTyped, u"退休"_s}};
}

/// Saves E001 with one box changed to text.
Write changeE001(const QString &column, const QString &text)
{
    // The write runs later, from the data table, so it holds copies of both arguments. A column
    // that shownE001() does not list would leave the fields equal, and the save would then have
    // nothing to change.
    return [column, text](Connection &db) {
        const EmployeeFields shown = shownE001();
        EmployeeFields now = shown;
        for (EmployeeField &field : now)
            if (field.column == column)
                field.text = text;
        // The number passed last stays E001 even when the changed box is the number itself: the
        // row is found by its old number, while the fields carry the new one, such as E100.
        EmployeeSave(db, now, EmployeeSave::shownOf(shown), false, u"E001"_s).write();
    };
}

DepartmentRules::Edit departmentEdit(Connection &db, int id)
{
    Recordset rs;
    rs.open(u"select * from 隶属部门 where id = ?"_s, db, CursorType::ForwardOnly, LockType::ReadOnly, {id});
    // Starts from the department as stored, so a case alters just what it is about. The id must
    // exist. topLevel follows from the parent: id 2 has an empty parent and gives true, id 3 has
    // 研发部 and gives false.
    DepartmentRules::Edit edit;
    edit.id = id;
    edit.oldName = rs.field(u"隶属部门"_s).text();
    edit.name = edit.oldName;
    edit.parent = rs.field(u"上层部门"_s).text();
    edit.topLevel = edit.parent.isEmpty();
    edit.level = rs.field(u"层次"_s).text();
    edit.duties = rs.field(u"部门职责"_s).text();
    return edit;
}

void saveDepartment(Connection &db, const DepartmentRules::Edit &edit)
{
    DepartmentRules rules(db);
    const DepartmentRules::Plan plan = rules.plan(edit);
    // A failed QVERIFY2 leaves this helper but not its caller. A refused plan is therefore not
    // saved, the test counts as failed, and the calling code goes on.
    QVERIFY2(plan.refusal.isEmpty(), qPrintable(plan.refusal));
    rules.save(plan);
}

SheetRow sheetRow(int number, const QStringList &values)
{
    SheetRow row;
    row.number = number;
    // Sheet columns count from 1: three values become the cells 1, 2 and 3.
    for (int i = 0; i < values.size(); ++i)
        row.cells.push_back({i + 1, values[i]});
    return row;
}


/// An employee's stored row, each value with its kind, and its row number.
QStringList storedRow(Connection &c, const QString &number)
{
    // A value reads like 隶属部门=int:2, so a number that came back as text would show as a
    // difference. The row number is the first element, which callers rely on when they skip or
    // compare it. An unknown employee gives an empty list.
    RowReader rows(c, u"select rowid as r, * from 员工详细资料 where 员工编号 = ?"_s, {number});
    QStringList cells;
    if (rows.next())
        for (int i = 0; i < rows.fieldCount(); ++i)
            cells << rows.fieldName(i) + u'=' + QString::fromLatin1(rows.value(i).typeName()) + u':' + rows.text(i);
    return cells;
}

/// The employee's row as stored, without its row number: on the file each value's storage class
/// and quoted form; on the server, which has no quote(), each value's kind and text.
QStringList rowOf(Connection &c, const QString &number)
{
    // mid(1) drops the row number, so two rows with equal contents compare equal even if one was
    // stored again under a different number.
    return onServer() ? storedRow(c, number).mid(1) : employeeRowBytes(c, number);
}
} // namespace


/// A new employee's entry as entriesAfter shows it: the row's JSON, every column in the table's
/// order, those not given null.
QString wholeRowEntry(const QString &number, const QList<std::pair<QString, QString>> &given)
{
    // The given values are JSON as it will appear, so a text brings its own quotation marks and a
    // number stands bare: "\"E010\"" but "30". Their order does not matter, since the table's
    // columns set it. A name that is no column of the table is silently left out, which shows up
    // as a mismatch in the test.
    QStringList fields;
    for (const QString &column : Schema::employeeColumns()) {
        QString json = u"null"_s;
        for (const auto &[name, value] : given)
            if (name == column)
                json = value;
        fields << u"\""_s + column + u"\":"_s + json;
    }
    // Both parts go into one call of arg, which fills them in a single pass; a percent sign inside
    // a value is not taken for another placeholder. The empty place between the bars is the field
    // name, which an entry for a whole row does not have.
    return u"新增|员工详细资料|%1||NULL|'{%2}'"_s.arg(number, fields.join(u','));
}

class tst_ChangeLog : public QObject {
    Q_OBJECT

private slots:
    // Global data: QtTest runs each test function once for each row added here, multiplied by the
    // rows of the function's own table if it has one.
    void initTestCase_data() { engineRows(); }
    void init();
    void cleanup();

    // Each on a data set of its own.
    void wideTableLogsFieldByField();
    void deletedEmployeesComeBack();
    void deletedEmployeesComeBackFromTheLog();


    void writesAndTheirEntries_data();
    void writesAndTheirEntries();
    void oneEventPerWrite();
    void failedHalfWayLeavesNeitherChangeNorEntry();
    void unchangedSaveWritesNothing();
    void logCannotBeChanged();
    void deletedEmployeeRestoredExactly();
    void departmentsPeopleRestoredTogether();
    void restoreRefusedWhenNumberTaken();
    void historyFollowsRenames();
    void departmentsShownByTheirNames();
    void filters_data();
    void filters();
    void createdInAnOlderFile();

private:
    /// The entries after id, "类别|表名|记录键|字段|旧值|新值" with the values quoted as stored.
    QStringList entriesAfter(qint64 id);
    qint64 lastId();

    // Declared before the connection, so that it is destroyed after it; cleanup keeps the same
    // order. Both stay null in tests that build their own store.
    std::unique_ptr<EngineStore> m_store;
    std::unique_ptr<Connection> m_db;
};

void tst_ChangeLog::init()
{
    SKIP_WITHOUT_SERVER();
    // Set before the early return below, because the tests that leave there write log entries as
    // well.
    ChangeLog::setAccountSource([] { return Account; });
    // Goes by the start of the name, so it covers both deletedEmployeesComeBack tests. A test
    // renamed to or from this beginning gains or loses the rows below.
    if (QByteArray(QTest::currentTestFunction()).startsWith("deletedEmployeesComeBack"))
        return;
    m_store = std::make_unique<EngineStore>();
    m_db = std::make_unique<Connection>();
    m_db->open(m_store->connectionString);
    // A sub-department names its parent by text, not by id. 研发一组 hangs under 研发部 this way, which
    // is why renaming or deleting 研发部 also changes the row of 研发一组.
    addDepartments(*m_db, {{1, u"销售部"_s, {}, 1}, {2, u"研发部"_s, {}, 1}, {3, u"研发一组"_s, u"研发部"_s, 2}});
    // These inserts are logged too, so a test starts with a log that is not empty. 状态 and 照片路径 are
    // empty texts here, while the columns E003 is not given show up as null in the entries.
    m_db->execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 出生日期, 年龄, 地址, 离职类别, 状态, 照片路径) "
                  "values ('E001', 1, '张三', '1970-05-01', 45, '北京路1号', '退休', '', '')"_s);
    // On the file E002 holds what only a file can hold: a fraction in a SMALLINT, bytes in a text.
    m_db->execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 配偶年龄, 备注, 照片路径) "
                  "values ('E002', 2, '李四', %1, '')"_s.arg(onServer() ? u"3, '备注二'"_s : u"3.5, x'00ff'"_s));
    m_db->execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E003', 2, '王五')"_s);
}

void tst_ChangeLog::cleanup()
{
    // The connection goes before the store it was opened on. Resetting a null pointer does
    // nothing, so this also suits skipped tests and those with their own store.
    m_db.reset();
    m_store.reset();
}

qint64 tst_ChangeLog::lastId()
{
    Recordset rs;
    // max() over no rows is null; coalesce turns that into 0, and entriesAfter(0) then covers the
    // whole log. Take the id before the write under test, or its entries are missed.
    rs.open(u"select coalesce(max(id), 0) from 变更记录"_s, *m_db, CursorType::ForwardOnly, LockType::ReadOnly);
    return rs.field(0).value().toLongLong();
}

QStringList tst_ChangeLog::entriesAfter(qint64 id)
{
    // Each value as the file's quote() writes it, whatever engine holds it.
    const auto quoted = [](const QVariant &value) {
        // Null is sorted out first, so that it reads NULL and stays distinct from an empty text,
        // which reads ''. Many expected entries hang on that difference.
        if (value.isNull())
            return u"NULL"_s;
        switch (value.typeId()) {
        case QMetaType::QByteArray:
            return u"X'"_s + QString::fromLatin1(value.toByteArray().toHex().toUpper()) + u'\'';
        // Numbers stay without quotes, so 45 and the text '45' differ in the comparison. Bytes
        // become hexadecimal, 00 ff giving X'00FF', and the remaining kinds are quoted as text
        // with inner quotes doubled.
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            return value.toString();
        default:
            return u'\'' + value.toString().replace(u'\'', u"''"_s) + u'\'';
        }
    };
    Recordset rs;
    // Ordering by id gives the order of writing, so the expected lists fix the sequence as well as
    // the contents.
    rs.open(u"select 类别, 表名, 记录键, 字段, 旧值, 新值 from 变更记录 where id > ? order by id"_s, *m_db,
            CursorType::ForwardOnly, LockType::ReadOnly, {id});
    QStringList entries;
    for (; !rs.eof(); rs.moveNext())
        entries << QStringList{rs.field(0).text(), rs.field(1).text(), rs.field(2).text(), rs.field(3).text(),
                               quoted(rs.field(4).value()), quoted(rs.field(5).value())}
                       .join(u'|');
    return entries;
}

void tst_ChangeLog::writesAndTheirEntries_data()
{
    QTest::addColumn<Write>("write");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("add an employee")
        << Write([](Connection &db) {
               // The values show what the save does to typed text: " 30 " is stored as the number
               // 30, the address of two spaces as null, and the empty photo path as an empty text.
               // The department is given as id 2 and logged by its name.
               EmployeeFields fields{{u"隶属部门"_s, WriteRule::Department, u"2"_s},
                                     {u"员工编号"_s, WriteRule::Text, u"E010"_s},
                                     {u"姓名"_s, WriteRule::Text, u"新人"_s},
                                     {u"年龄"_s, WriteRule::Number, u" 30 "_s},
                                     {u"地址"_s, WriteRule::Text, u"  "_s},
                                     {u"照片路径"_s, WriteRule::Photo, u""_s}};
               EmployeeSave(db, fields, {}, true, QString()).write();
           })
        << QStringList{wholeRowEntry(u"E010"_s, {{u"员工编号"_s, u"\"E010\""_s}, {u"隶属部门"_s, u"\"研发部\""_s},
                                                {u"姓名"_s, u"\"新人\""_s}, {u"年龄"_s, u"30"_s}, {u"照片路径"_s, u"\"\""_s}})};
    QTest::newRow("text column") << changeE001(u"姓名"_s, u"张三丰"_s)
                                 << QStringList{u"修改|员工详细资料|E001|姓名|'张三'|'张三丰'"_s};
    QTest::newRow("date column") << changeE001(u"出生日期"_s, u"1971/6/2"_s)
                                 << QStringList{u"修改|员工详细资料|E001|出生日期|'1970-05-01'|'1971-06-02'"_s};
    // The box text differs from the shown 1970-5-1, but both mean the same day, so no entry may
    // appear.
    QTest::newRow("same date typed otherwise") << changeE001(u"出生日期"_s, u"1970-05-01"_s) << QStringList{};
    QTest::newRow("number column") << changeE001(u"年龄"_s, u"46"_s)
                                   << QStringList{u"修改|员工详细资料|E001|年龄|45|46"_s};
    // A lone space counts as empty and becomes null under the Text rule. The next case empties an
    // AsTyped column, which keeps an empty text instead.
    QTest::newRow("text emptied") << changeE001(u"地址"_s, u" "_s)
                                  << QStringList{u"修改|员工详细资料|E001|地址|'北京路1号'|NULL"_s};
    QTest::newRow("never-null column emptied") << changeE001(u"离职类别"_s, u""_s)
                                               << QStringList{u"修改|员工详细资料|E001|离职类别|'退休'|''"_s};
    // The column holds the ids 1 and 2, but the entry of a change records the departments' names.
    QTest::newRow("department move") << changeE001(u"隶属部门"_s, u"2"_s)
                                     << QStringList{u"修改|员工详细资料|E001|隶属部门|'销售部'|'研发部'"_s};
    // The entry is filed under the new number, and its old value leads back to the earlier one.
    // historyFollowsRenames depends on this link.
    QTest::newRow("number change")
        << changeE001(u"员工编号"_s, u"E100"_s) << QStringList{u"修改|员工详细资料|E100|员工编号|'E001'|'E100'"_s};
    // A delete leaves one entry for each column that is not null, an empty text included. The
    // department is logged as its id here, not its name, since a restore has to put that id back.
    QTest::newRow("delete an employee")
        << Write([](Connection &db) { QVERIFY(EmployeeSave::remove(db, u"E002"_s)); })
        << QStringList{u"删除|员工详细资料|E002|员工编号|'E002'|NULL"_s, u"删除|员工详细资料|E002|隶属部门|2|NULL"_s,
                       u"删除|员工详细资料|E002|姓名|'李四'|NULL"_s,    u"删除|员工详细资料|E002|配偶年龄|3.5|NULL"_s,
                       u"删除|员工详细资料|E002|照片路径|''|NULL"_s,    u"删除|员工详细资料|E002|备注|X'00FF'|NULL"_s};
    // Two rows change, because the sub-department refers to its parent by name. Employees refer to
    // the department by id, so a rename leaves no entries for them.
    QTest::newRow("department rename")
        << Write([](Connection &db) {
               DepartmentRules::Edit edit = departmentEdit(db, 2);
               edit.name = u"研发中心"_s;
               saveDepartment(db, edit);
           })
        << QStringList{u"修改|隶属部门|研发中心|隶属部门|'研发部'|'研发中心'"_s,
                       u"修改|隶属部门|研发一组|上层部门|'研发部'|'研发中心'"_s};
    QTest::newRow("department move to the top")
        << Write([](Connection &db) {
               DepartmentRules::Edit edit = departmentEdit(db, 3);
               edit.topLevel = true;
               saveDepartment(db, edit);
           })
        << QStringList{u"修改|隶属部门|研发一组|上层部门|'研发部'|''"_s, u"修改|隶属部门|研发一组|层次|2|1"_s};
    // The order is the order of the writes: the department's own row, its sub-department raised to
    // the top level, then its people. That makes 5 + 2 + 6 + 3 = 16 entries, the number
    // oneEventPerWrite counts under a single event.
    QTest::newRow("department delete")
        << Write([](Connection &db) { DepartmentRules(db).remove(2); })
        << QStringList{u"删除|隶属部门|研发部|id|2|NULL"_s,
                       u"删除|隶属部门|研发部|隶属部门|'研发部'|NULL"_s,
                       u"删除|隶属部门|研发部|上层部门|''|NULL"_s,
                       u"删除|隶属部门|研发部|部门职责|''|NULL"_s,
                       u"删除|隶属部门|研发部|层次|1|NULL"_s,
                       u"修改|隶属部门|研发一组|上层部门|'研发部'|''"_s,
                       u"修改|隶属部门|研发一组|层次|2|1"_s,
                       u"删除|员工详细资料|E002|员工编号|'E002'|NULL"_s,
                       u"删除|员工详细资料|E002|隶属部门|2|NULL"_s,
                       u"删除|员工详细资料|E002|姓名|'李四'|NULL"_s,
                       u"删除|员工详细资料|E002|配偶年龄|3.5|NULL"_s,
                       u"删除|员工详细资料|E002|照片路径|''|NULL"_s,
                       u"删除|员工详细资料|E002|备注|X'00FF'|NULL"_s,
                       u"删除|员工详细资料|E003|员工编号|'E003'|NULL"_s,
                       u"删除|员工详细资料|E003|隶属部门|2|NULL"_s,
                       u"删除|员工详细资料|E003|姓名|'王五'|NULL"_s};
    // The user window's write: the name, a new stored password, the type.
    QTest::newRow("account change")
        << Write([](Connection &db) {
               // For a password the log says that it changed, without the old or the new stored
               // form. The key is the name after the change. 权限 is assigned as well, but no entry
               // is expected for it.
               Recordset rs;
               rs.open(u"select * from 系统管理员 where 用户名 = 'admin'"_s, db);
               rs.field(u"用户名"_s) = QVariant(u"boss"_s);
               rs.field(u"密码"_s) = QVariant(AccountRules::storedForm(u"secret"_s));
               rs.field(u"权限"_s) = QVariant(1);
               rs.update();
           })
        << QStringList{u"修改|系统管理员|boss|用户名|'admin'|'boss'"_s, u"修改|系统管理员|boss|密码|NULL|'密码已修改'"_s};
    QTest::newRow("account added")
        << Write([](Connection &db) {
               // 权限 is 0 and still gets an entry: zero is a value, unlike null or an empty text.
               db.execute(u"insert into 系统管理员 (用户名, 密码, 权限) values ('li', ?, 0)"_s,
                          {AccountRules::storedForm(u"pw"_s)});
           })
        << QStringList{u"新增|系统管理员|li|用户名|NULL|'li'"_s, u"新增|系统管理员|li|密码|NULL|'密码已修改'"_s,
                       u"新增|系统管理员|li|权限|NULL|0"_s};
    // A picture's bytes are never kept: the log names the change.
    QTest::newRow("photo added")
        << Write([](Connection &db) {
               // The length is passed because the last of the five bytes is zero, and a
               // constructor that looks for the terminator would stop before it.
               db.execute(u"insert into 员工照片 (员工编号, 照片, 格式, 宽度, 高度) values ('E001', ?, 'PNG', 3, 4)"_s,
                          {QByteArray("\x89PNG\0", 5)});
           })
        << QStringList{u"新增|员工照片|E001|员工编号|NULL|'E001'"_s, u"新增|员工照片|E001|照片|NULL|'照片已修改'"_s,
                       u"新增|员工照片|E001|格式|NULL|'PNG'"_s, u"新增|员工照片|E001|宽度|NULL|3"_s,
                       u"新增|员工照片|E001|高度|NULL|4"_s};
    QTest::newRow("photo replaced, then removed")
        << Write([](Connection &db) {
               db.execute(u"insert into 员工照片 (员工编号, 照片, 格式, 宽度, 高度) values ('E001', ?, 'PNG', 3, 4)"_s,
                          {QByteArray("\x89PNG\0", 5)});
               db.execute(u"update 员工照片 set 照片 = ? where 员工编号 = 'E001'"_s, {QByteArray("\xff\xd8", 2)});
               // Sets the picture to itself, which must leave no entry. The ten expected entries
               // are five for the insert, one for the real replacement and four for the delete,
               // which has none for the picture.
               db.execute(u"update 员工照片 set 照片 = 照片 where 员工编号 = 'E001'"_s);
               db.execute(u"delete from 员工照片 where 员工编号 = 'E001'"_s);
           })
        << QStringList{u"新增|员工照片|E001|员工编号|NULL|'E001'"_s, u"新增|员工照片|E001|照片|NULL|'照片已修改'"_s,
                       u"新增|员工照片|E001|格式|NULL|'PNG'"_s, u"新增|员工照片|E001|宽度|NULL|3"_s,
                       u"新增|员工照片|E001|高度|NULL|4"_s, u"修改|员工照片|E001|照片|NULL|'照片已修改'"_s,
                       u"删除|员工照片|E001|员工编号|'E001'|NULL"_s, u"删除|员工照片|E001|格式|'PNG'|NULL"_s,
                       u"删除|员工照片|E001|宽度|3|NULL"_s, u"删除|员工照片|E001|高度|4|NULL"_s};
    // The lists editor's write of the first column.
    QTest::newRow("list value changed")
        << Write([](Connection &db) {
               // The value is also the record's key, so the entry is filed under 专科, the value
               // after the change.
               Recordset rs;
               rs.open(u"select * from 学历 where 学历 = '大专'"_s, db);
               rs.field(0) = QVariant(u"专科"_s);
               rs.update();
           })
        << QStringList{u"修改|学历|专科|学历|'大专'|'专科'"_s};
    // 商标 is given as an empty text and gets no entry: where a new row is logged field by field,
    // empty values are left out.
    QTest::newRow("company row")
        << Write([](Connection &db) { db.execute(u"insert into 公司信息 (公司名称, 商标) values ('某公司', '')"_s); })
        << QStringList{u"新增|公司信息|某公司|公司名称|NULL|'某公司'"_s};
    QTest::newRow("notice changed")
        << Write([](Connection &db) {
               db.execute(u"insert into Note (ID, Note, isDay) values (7, '停电', '2024-01-02')"_s);
               db.execute(u"update Note set Note = '周五停电' where ID = 7"_s);
           })
        << QStringList{u"新增|Note|7|ID|NULL|7"_s, u"新增|Note|7|Note|NULL|'停电'"_s,
                       u"新增|Note|7|isDay|NULL|'2024-01-02'"_s, u"修改|Note|7|Note|'停电'|'周五停电'"_s};
    QTest::newRow("import")
        << Write([](Connection &db) {
               // Row 1 holds the headings, from which the columns are matched; the employee is in
               // row 2. The sheet has three columns, yet the expected row also has 离职类别, 状态 and
               // 照片路径 as empty texts, not nulls.
               SheetData sheet;
               sheet.rows.push_back(sheetRow(1, {u"员工编号"_s, u"隶属部门"_s, u"姓名"_s}));
               sheet.rows.push_back(sheetRow(2, {u"E050"_s, u"销售部"_s, u"赵六"_s}));
               EmployeeImport import(std::move(sheet), db);
               // A named local, so it still exists while write runs. entriesAfter does not read
               // 说明, so the note's text plays no part in this comparison.
               const ChangeLog::Note note(db, u"导入/tmp/a.xlsx"_s);
               QVERIFY(import.write(db, {}));
           })
        << QStringList{wholeRowEntry(u"E050"_s, {{u"员工编号"_s, u"\"E050\""_s}, {u"隶属部门"_s, u"\"销售部\""_s},
                                                {u"姓名"_s, u"\"赵六\""_s}, {u"离职类别"_s, u"\"\""_s},
                                                {u"状态"_s, u"\"\""_s}, {u"照片路径"_s, u"\"\""_s}})};
    QTest::newRow("restore of a deleted employee")
        << Write([](Connection &db) {
               QVERIFY(EmployeeSave::remove(db, u"E003"_s));
               Recordset rs;
               // The delete was the latest write, so the highest event number is its own.
               rs.open(u"select max(事件) from 变更记录"_s, db, CursorType::ForwardOnly, LockType::ReadOnly);
               const qint64 event = rs.field(0).value().toLongLong();
               ChangeLog::restoreEmployees(db, event, ChangeLog::deletedEmployees(db, event));
           })
        << QStringList{u"删除|员工详细资料|E003|员工编号|'E003'|NULL"_s, u"删除|员工详细资料|E003|隶属部门|2|NULL"_s,
                       u"删除|员工详细资料|E003|姓名|'王五'|NULL"_s,
                       wholeRowEntry(u"E003"_s, {{u"员工编号"_s, u"\"E003\""_s}, {u"隶属部门"_s, u"\"研发部\""_s},
                                                 {u"姓名"_s, u"\"王五\""_s}})};
}

void tst_ChangeLog::writesAndTheirEntries()
{
    QFETCH(Write, write);
    QFETCH(QStringList, entries);
    // The search texts include the field names and bars, so just these two values of E002 are
    // exchanged. Cases without them pass through unchanged.
    if (onServer()) // E002 as the server holds it
        entries.replaceInStrings(u"|配偶年龄|3.5|"_s, u"|配偶年龄|3|"_s).replaceInStrings(u"|备注|X'00FF'|"_s, u"|备注|'备注二'|"_s);
    const qint64 before = lastId();
    write(*m_db);
    QCOMPARE(entriesAfter(before), entries);

    // Each names the account and the time of its write.
    Recordset rs;
    // "is not" also counts entries whose account is null, which a plain <> would skip. Each
    // underscore stands for one character, so the time must have the shape of 2024-01-02 03:04:05.
    rs.open(u"select count(*) from 变更记录 where id > ? and (帐号 is not ? or 时间 not like '____-__-__ __:__:__')"_s,
            *m_db, CursorType::ForwardOnly, LockType::ReadOnly, {before, Account});
    QCOMPARE(rs.field(0).value().toInt(), 0);
}

void tst_ChangeLog::oneEventPerWrite()
{
    const qint64 before = lastId();
    DepartmentRules(*m_db).remove(2);
    changeE001(u"姓名"_s, u"张三丰"_s)(*m_db);
    Recordset rs;
    // min and max ignore nulls, so coalesce marks a missing note with '-'. Equal results for both
    // then prove that the whole event carries one note; a mixture would show two different texts.
    rs.open(u"select 事件, count(*), min(coalesce(说明, '-')), max(coalesce(说明, '-')) from 变更记录 where id > ? "
            "group by 事件 order by 事件"_s,
            *m_db, CursorType::ForwardOnly, LockType::ReadOnly, {before});
    QStringList events;
    for (; !rs.eof(); rs.moveNext())
        events << rs.field(1).text() + u' ' + rs.field(2).text() + u'/' + rs.field(3).text();
    QCOMPARE(events, QStringList({u"16 删除部门研发部/删除部门研发部"_s, u"1 -/-"_s}));
}

void tst_ChangeLog::failedHalfWayLeavesNeitherChangeNorEntry()
{
    FILE_ONLY("the failure is planted with a temporary trigger in the file's dialect");
    // The department's row and its sub-department are written before its people go; the first
    // employee's delete fails.
    m_db->execute(u"create temp trigger 中途失败 before delete on main.员工详细资料 "
                  "begin select raise(abort, '中途失败'); end"_s);
    const qint64 before = lastId();
    // Called on the spot to keep the state before the attempt, one text for each department, such
    // as 3|研发一组|研发部|2. It is compared with the same query after the failure.
    const QStringList departments = [this] {
        Recordset rs;
        rs.open(u"select id || '|' || 隶属部门 || '|' || 上层部门 || '|' || 层次 from 隶属部门 order by id"_s, *m_db,
                CursorType::ForwardOnly, LockType::ReadOnly);
        QStringList rows;
        for (; !rs.eof(); rs.moveNext())
            rows << rs.field(0).text();
        return rows;
    }();
    bool raised = false;
    try {
        DepartmentRules(*m_db).remove(2);
    } catch (const RuntimeError &) {
        raised = true;
    }
    QVERIFY(raised);
    // The entries belong to the same transaction as the changes, so undoing one undoes the other.
    QCOMPARE(entriesAfter(before), QStringList());
    Recordset rs;
    rs.open(u"select id || '|' || 隶属部门 || '|' || 上层部门 || '|' || 层次 from 隶属部门 order by id"_s, *m_db,
            CursorType::ForwardOnly, LockType::ReadOnly);
    QStringList after;
    for (; !rs.eof(); rs.moveNext())
        after << rs.field(0).text();
    QCOMPARE(after, departments);
    QCOMPARE(employeeRows(*m_db), 3);
    // A transaction left open after the error would take in later writes on this connection.
    QVERIFY(!m_db->inTransaction());
}

void tst_ChangeLog::unchangedSaveWritesNothing()
{
    if (onServer()) { // no file to compare: the row and the log stay as they were
        const QStringList row = rowOf(*m_db, u"E001"_s);
        const qint64 before = lastId();
        const EmployeeFields shown = shownE001();
        EmployeeSave(*m_db, shown, EmployeeSave::shownOf(shown), false, u"E001"_s).write();
        QCOMPARE(rowOf(*m_db, u"E001"_s), row);
        QCOMPARE(lastId(), before);
        return;
    }
    const QString path = Connection::dataSource(m_store->connectionString);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Comparing the bytes is stricter than comparing rows and log: a write that stored equal
    // values could still alter the file.
    const QByteArray bytes = file.readAll();
    file.close();
    const EmployeeFields shown = shownE001();
    EmployeeSave(*m_db, shown, EmployeeSave::shownOf(shown), false, u"E001"_s).write();
    // Opened anew, so reading starts at the beginning of the file and not where the first read
    // ended.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void tst_ChangeLog::logCannotBeChanged()
{
    // The inserts of init are already in the log, so both statements below have rows to act on.
    const QStringList before = entriesAfter(0);
    for (const QString &sql : {u"update 变更记录 set 旧值 = 'x'"_s, u"delete from 变更记录"_s}) {
        bool raised = false;
        try {
            m_db->execute(sql);
        } catch (const RuntimeError &) {
            raised = true;
        }
        QVERIFY2(raised, qPrintable(sql));
    }
    QCOMPARE(entriesAfter(0), before);
}

void tst_ChangeLog::deletedEmployeeRestoredExactly()
{
    const QStringList stored = rowOf(*m_db, u"E002"_s);
    // Gives -1 for an unknown employee. rowOf leaves out the row number, so it is compared
    // separately.
    const auto rowidOf = [this](const QString &number) {
        Recordset rs;
        rs.open(u"select rowid as r from 员工详细资料 where 员工编号 = ?"_s, *m_db, CursorType::ForwardOnly, LockType::ReadOnly,
                {number});
        return rs.eof() ? -1 : rs.field(0).value().toLongLong();
    };
    const qint64 rowid = rowidOf(u"E002"_s);
    QVERIFY(EmployeeSave::remove(*m_db, u"E002"_s));
    QCOMPARE(rowOf(*m_db, u"E002"_s), QStringList());

    // The filter takes, in this order, first day, last day, account, table, record and text, and
    // an empty one does not restrict. The newest entry comes first; for E002 that is the delete,
    // not the insert made by init.
    const QList<ChangeLog::Entry> found = ChangeLog::search(*m_db, {{}, {}, {}, u"员工详细资料"_s, u"E002"_s, {}});
    QVERIFY(!found.isEmpty());
    const QList<ChangeLog::DeletedEmployee> people = ChangeLog::deletedEmployees(*m_db, found.first().event);
    QCOMPARE(people.size(), 1);
    QCOMPARE(people.first().name, u"李四"_s);
    QVERIFY(people.first().departmentExists);
    ChangeLog::restoreEmployees(*m_db, found.first().event, people);
    // On the file this covers the fraction 3.5 in a whole-number column and the bytes 00 ff in a
    // text column: both must return with their kind, not converted.
    QCOMPARE(rowOf(*m_db, u"E002"_s), stored);
    QCOMPARE(rowidOf(u"E002"_s), rowid);
}

void tst_ChangeLog::departmentsPeopleRestoredTogether()
{
    QStringList stored = rowOf(*m_db, u"E002"_s) + rowOf(*m_db, u"E003"_s);
    DepartmentRules(*m_db).remove(2);
    const QList<ChangeLog::Entry> found = ChangeLog::search(*m_db, {{}, {}, {}, u"员工详细资料"_s, u"E003"_s, {}});
    const qint64 event = found.first().event;
    const QList<ChangeLog::DeletedEmployee> people = ChangeLog::deletedEmployees(*m_db, event);
    QCOMPARE(people.size(), 2);
    QVERIFY(!people.first().departmentExists);

    // Without a department to go to nothing is written.
    bool raised = false;
    try {
        ChangeLog::restoreEmployees(*m_db, event, people);
    } catch (const RuntimeError &) {
        raised = true;
    }
    QVERIFY(raised);
    // Just E001 is left: the refused restore has brought neither of the two back.
    QCOMPARE(employeeRows(*m_db), 1);

    ChangeLog::restoreEmployees(*m_db, event, people, 1);
    const QString kind = onServer() ? u"int"_s : u"integer"_s;
    // The expected rows differ from the old ones in the department alone, now 1 instead of 2. The
    // kind is spelled differently because rowOf reads the two engines in different ways.
    stored.replaceInStrings(u"隶属部门=%1:2"_s.arg(kind), u"隶属部门=%1:1"_s.arg(kind));
    QCOMPARE(rowOf(*m_db, u"E002"_s) + rowOf(*m_db, u"E003"_s), stored);
}

void tst_ChangeLog::restoreRefusedWhenNumberTaken()
{
    DepartmentRules(*m_db).remove(2);
    // The number is taken in lower case, and E003 must still count as used, so numbers are
    // compared without regard to case.
    m_db->execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('e003', 1, '后来的人')"_s);
    // Found through the department's entry, not the employees': the delete is one event, so its
    // number leads to the people as well.
    const qint64 event = ChangeLog::search(*m_db, {{}, {}, {}, u"隶属部门"_s, u"研发部"_s, {}}).first().event;
    const QList<ChangeLog::DeletedEmployee> people = ChangeLog::deletedEmployees(*m_db, event);
    QCOMPARE(ChangeLog::takenNumbers(*m_db, people), QStringList({u"E003"_s}));
    const qint64 before = lastId();
    QString message;
    try {
        ChangeLog::restoreEmployees(*m_db, event, people, 1);
    } catch (const RuntimeError &error) {
        message = error.description();
    }
    QCOMPARE(message, u"员工编号E003已被其他员工使用,不能恢复!"_s);
    // E001 and the later e003. The number E002 was free, but its employee is not restored either,
    // since one conflict stops the whole restore.
    QCOMPARE(employeeRows(*m_db), 2);
    QCOMPARE(lastId(), before);
}

void tst_ChangeLog::historyFollowsRenames()
{
    changeE001(u"姓名"_s, u"张三丰"_s)(*m_db);
    changeE001(u"员工编号"_s, u"E100"_s)(*m_db);
    QStringList shown;
    // Asked with the new number alone. The entries written under E001 have to be reached through
    // the logged change of number.
    for (const ChangeLog::Entry &e : ChangeLog::employeeHistory(*m_db, u"E100"_s))
        shown << e.kind + u'|' + e.field + u'|' + ChangeLog::shown(e.oldValue) + u'|' + ChangeLog::shown(e.newValue);
    // Newest first, back to the row the fixture added.
    QCOMPARE(shown.mid(0, 2), QStringList({u"修改|员工编号|E001|E100"_s, u"修改|姓名|张三|张三丰"_s}));
    // The added row is one entry, shown as its fields in the table's order without the empty ones
    // (状态 and 照片路径).
    QCOMPARE(shown.size(), 3);
    QVERIFY2(shown[2].startsWith(u"新增|(整行)||员工编号：E001；隶属部门：销售部；姓名：张三；出生日期：1970-05-01；年龄：45；"_s),
             qPrintable(shown[2]));
    QVERIFY2(shown[2].endsWith(u"；离职类别：退休"_s), qPrintable(shown[2]));
}

void tst_ChangeLog::departmentsShownByTheirNames()
{
    // E002 deleted while 研发部 stands; 研发一组 deleted with E004, then a new department takes
    // the freed name's place.
    m_db->execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E004', 3, '赵六')"_s);
    QVERIFY(EmployeeSave::remove(*m_db, u"E002"_s));
    DepartmentRules(*m_db).remove(3);
    // Collects the department from both forms of entry. In a whole row, the first section() keeps
    // what follows the label and the second cuts at the next separator: "隶属部门：研发一组；姓名：赵六" gives
    // 研发一组.
    const auto departmentOf = [this](const QString &number) {
        QStringList shown;
        for (const ChangeLog::Entry &e : ChangeLog::search(*m_db, {{}, {}, {}, u"员工详细资料"_s, number, {}}))
            if (e.field == u"隶属部门")
                shown << e.kind + u'|' + ChangeLog::shown(e.oldValue) + u'|' + ChangeLog::shown(e.newValue);
            else if (e.field == QString::fromUtf16(ChangeLog::WholeRow)) // the department's name when it was added
                shown << e.kind + u"||"_s + ChangeLog::shown(e.newValue).section(u"隶属部门："_s, 1).section(u'；', 0, 0);
        return shown;
    };
    // Newest first. The delete's entry holds the id 2, and shown() must turn it into the name. For
    // E004 below this has to work although department 3 no longer exists.
    QCOMPARE(departmentOf(u"E002"_s), QStringList({u"删除|研发部|"_s, u"新增||研发部"_s}));
    QCOMPARE(departmentOf(u"E004"_s), QStringList({u"删除|研发一组|"_s, u"新增||研发一组"_s}));
    QStringList history;
    for (const ChangeLog::Entry &e : ChangeLog::employeeHistory(*m_db, u"E004"_s))
        if (e.field == u"隶属部门")
            history << ChangeLog::shown(e.oldValue) + u'|' + ChangeLog::shown(e.newValue);
    QCOMPARE(history, QStringList({u"研发一组|"_s}));
    // The log itself keeps the id, from which a restore puts the row back.
    Recordset rs;
    rs.open(u"select max(事件) from 变更记录 where 记录键 = 'E004'"_s, *m_db, CursorType::ForwardOnly, LockType::ReadOnly);
    const QList<ChangeLog::DeletedEmployee> people = ChangeLog::deletedEmployees(*m_db, rs.field(0).value().toLongLong());
    QCOMPARE(people.size(), 1);
    QCOMPARE(people.first().department.toLongLong(), 3);
    QVERIFY(!people.first().departmentExists);
}

void tst_ChangeLog::filters_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    // New departments are logged field by field without empty values: id, name and level for each
    // of the two top ones, and the parent as well for 研发一组, so 3 + 3 + 4 = 10.
    QTest::newRow("table") << u"隶属部门"_s << QString() << QString() << 10;
    QTest::newRow("record") << QString() << u"E00"_s << QString() << 3; // the three rows added, one entry each
    // The name is found inside the entry that holds E001's whole row.
    QTest::newRow("text in a value") << QString() << QString() << u"张三"_s << 1;
    // Taken as a wildcard, the sign would match entries instead of none.
    QTest::newRow("percent is no wildcard") << QString() << QString() << u"%"_s << 0;
}

void tst_ChangeLog::filters()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(int, count);
    QCOMPARE(ChangeLog::search(*m_db, {{}, {}, {}, table, key, text}).size(), count);
    // The entries carry the time of this run, so a range in the year 2000 must exclude them
    // whatever the other filters find. The next line does the same with another account.
    QCOMPARE(ChangeLog::search(*m_db, {u"2000-01-01"_s, u"2000-12-31"_s, {}, table, key, text}).size(), 0);
    QCOMPARE(ChangeLog::search(*m_db, {{}, {}, u"别人"_s, table, key, text}).size(), 0);
}

void tst_ChangeLog::createdInAnOlderFile()
{
    FILE_ONLY("an older file without the log; a server database is made with it");
    // A file of the schema without the log gets it on its first open; the stock client reads it.
    m_db.reset();
    const QString path = Connection::dataSource(m_store->connectionString);
    QFile::remove(path);
    Schema::createDatabase(path);
    m_db = std::make_unique<Connection>();
    m_db->open(m_store->connectionString);
    // The query itself would fail without the log table, so 0 shows both that opening created it
    // and that it is empty.
    QCOMPARE(lastId(), 0);
    m_db.reset();
    sqlite3 *raw = nullptr;
    // Opened with the SQLite library directly, so nothing that Connection sets up is present. m_db
    // is closed by now.
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Without the program's functions a write still goes through: the triggers are the program's own.
    QCOMPARE(sqlite3_exec(raw, "update 员工详细资料 set 姓名 = 姓名", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(raw, "select count(*) from sqlite_master where name like '变更记录%'", -1, &stmt, nullptr);
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(stmt, 0), 3);
    // The statement has to be finalized first; with one still pending, sqlite3_close refuses and
    // the handle stays open.
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}

void tst_ChangeLog::wideTableLogsFieldByField()
{
    FILE_ONLY("a file whose employees have columns of their own");
    // A new row of more columns than the engine's JSON function takes is logged field by field.
    m_db.reset();
    const QString path = Connection::dataSource(m_store->connectionString);
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The columns are added while the program's connection is closed, so the open that follows
    // already meets the wide table.
    for (int i = 1; i <= 20; ++i)
        QCOMPARE(sqlite3_exec(raw, u"alter table 员工详细资料 add column 自定义%1 text"_s.arg(i).toUtf8().constData(), nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
    sqlite3_close(raw);
    m_db = std::make_unique<Connection>();
    m_db->open(m_store->connectionString);
    const qint64 before = lastId();
    // The last added column is filled, so the check reaches the end of the table. The department
    // is logged by name, as in the entry of a whole row.
    m_db->execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 自定义20) values ('E090', 1, '宽表', '末列')"_s);
    QCOMPARE(entriesAfter(before), (QStringList{u"新增|员工详细资料|E090|员工编号|NULL|'E090'"_s,
                                                u"新增|员工详细资料|E090|隶属部门|NULL|'销售部'"_s,
                                                u"新增|员工详细资料|E090|姓名|NULL|'宽表'"_s,
                                                u"新增|员工详细资料|E090|自定义20|NULL|'末列'"_s}));
}

void tst_ChangeLog::deletedEmployeesComeBack()
{
    // Declared before the connection, which therefore closes first when the test ends.
    TwoDepartments store;
    Connection c;
    c.open(store.connectionString);
    c.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 出生日期, 年龄, 备注, 离职类别) "
              "values ('E1', 2, '张三', '1970-05-01', 45, '第一行\r\n第二行', '')"_s);
    store.addEmployee(c, u"E2"_s, u"李四"_s, 1);
    store.addEmployee(c, u"E3"_s, u"王五"_s);
    const QString row = u"select rowid as k, 员工编号, 隶属部门, 姓名, 出生日期, 年龄, 备注, 离职类别, 状态 "
                        "from 员工详细资料 where 员工编号 = ?"_s;
    // The positions matter below: 0 is the row number, 2 the department and 4 the birth date. An
    // unknown employee gives an empty list.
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
    // Inside one transaction the deletes form one event, which is why a single event number later
    // yields both employees.
    c.execute(u"delete from 员工详细资料 where 员工编号 in ('E1', 'E2')"_s);
    c.execute(u"delete from 隶属部门 where id = 1"_s);
    c.commitTrans();
    c.execute(u"update 员工详细资料 set rowid = ? where 员工编号 = 'E3'"_s, {second.at(0)});

    Recordset found;
    found.open(u"select max(事件) from 变更记录 where 类别 = '删除'"_s, c, CursorType::ForwardOnly, LockType::ReadOnly);
    const qint64 event = found.field(0).value().toLongLong();
    const QList<ChangeLog::DeletedEmployee> people = ChangeLog::deletedEmployees(c, event);
    QCOMPARE(people.size(), 2);
    QCOMPARE(people.at(0).number + u'|' + people.at(0).name, u"E1|张三"_s);
    QVERIFY(people.at(0).departmentExists);
    QVERIFY(!people.at(1).departmentExists);
    // E1 could go back to its department, but E2 has none, so the call must fail as a whole and
    // leave E1 out too.
    QCOMPARE(descriptionOf([&] { ChangeLog::restoreEmployees(c, event, people); }),
             u"员工E2原来的部门已不存在,请选择部门。"_s);
    QVERIFY(stored(u"E1"_s).isEmpty());

    // Each value of its own kind again, the row number too where it is free; E2 into department 2.
    ChangeLog::restoreEmployees(c, event, people, 2);
    QCOMPARE(stored(u"E1"_s), first);
    QVariantList moved = stored(u"E2"_s);
    QVERIFY(moved.at(0) != second.at(0));
    QCOMPARE(moved.at(2), QVariant(2));
    // The row number was taken by E3 and the department is gone, so these two values have to
    // differ. Putting the old ones back into the copy lets a single comparison cover the rest.
    moved[0] = second.at(0);
    moved[2] = second.at(2);
    QCOMPARE(moved, second);
    Recordset logged;
    // An empty 字段 marks the entry of a whole row. One is expected for each of the two people, with
    // the restore's own note.
    logged.open(u"select count(*) from 变更记录 where 类别 = '新增' and 字段 = '' and 说明 = ?"_s, c,
                CursorType::ForwardOnly, LockType::ReadOnly, {u"恢复事件%1删除的人员"_s.arg(event)});
    QCOMPARE(logged.field(0).value().toInt(), 2);
}

void tst_ChangeLog::deletedEmployeesComeBackFromTheLog()
{
    TwoDepartments store;
    Connection c;
    c.open(store.connectionString);
    const QString insert = u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 出生日期, 年龄, 配偶年龄, 备注) values (?, ?, ?, ?, ?, ?, ?)"_s;
    // The note holds a line break, quotation marks and a backslash, which JSON has to escape. E8
    // has a 0 beside nulls, and the restore must keep the two apart.
    c.execute(insert, {u"E7"_s, 2, u"王五"_s, QDate(1979, 2, 28), 45, 40, u"第一行\n\"引号\" \\"_s});
    c.execute(insert, {u"E8"_s, 2, u"赵六"_s, QVariant(), 30, 0, QVariant()});
    const QStringList e7 = storedRow(c, u"E7"_s), e8 = storedRow(c, u"E8"_s);
    QVERIFY(!e7.isEmpty() && !e8.isEmpty());

    c.execute(u"delete from 员工详细资料 where 员工编号 = 'E7'"_s);
    // The search reads numbers by their digits; the delete's entries keep the values' kinds.
    const QList<ChangeLog::Entry> found = ChangeLog::search(c, {{}, {}, {}, u"员工详细资料"_s, {}, u"45"_s});
    // E7 is found twice: in the entry of the row added, where 45 is part of the JSON, and in the
    // delete's entry for the age. The delete is newer and comes first.
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.first().kind, u"删除"_s);
    QCOMPARE(found.first().oldValue, QVariant(45));
    // In the stored JSON the quotation marks are escaped, yet the search must find the text as
    // typed, there and in the delete's entry for the note.
    QCOMPARE(ChangeLog::search(c, {{}, {}, {}, {}, {}, u"\"引号\""_s}).size(), 2);
    const qint64 event = found.first().event;
    const QList<ChangeLog::DeletedEmployee> people = ChangeLog::deletedEmployees(c, event);
    QCOMPARE(people.size(), 1);
    QCOMPARE(people.first().number, u"E7"_s);
    QCOMPARE(people.first().name, u"王五"_s);
    QCOMPARE(people.first().department, QVariant(2));
    QVERIFY(people.first().departmentExists);
    ChangeLog::restoreEmployees(c, event, people);
    // This list begins with the row number, so the comparison also proves that the free number was
    // given back.
    QCOMPARE(storedRow(c, u"E7"_s), e7);

    // Its department gone and its row number taken: elsewhere, under a new number.
    c.execute(u"delete from 员工详细资料 where 员工编号 = 'E8'"_s);
    const qint64 gone = ChangeLog::search(c, {{}, {}, {}, {}, u"E8"_s, {}}).first().event;
    c.execute(u"delete from 隶属部门 where id = 2"_s);
    // The first element of e8 ends in its row number after the colon. E9 is stored under that
    // number, so E8 cannot have it again.
    c.execute(u"insert into 员工详细资料 (rowid, 员工编号, 隶属部门, 姓名) values (?, 'E9', 1, '孙七')"_s,
              {e8.first().section(u':', 1).toLongLong()});
    const QList<ChangeLog::DeletedEmployee> moved = ChangeLog::deletedEmployees(c, gone);
    QCOMPARE(moved.size(), 1);
    QVERIFY(!moved.first().departmentExists);
    ChangeLog::restoreEmployees(c, gone, moved, 1);
    QStringList expected = e8;
    // The kind is "int" for both engines here, since storedRow names the kind of the value as the
    // program reads it. The row number is checked to differ and then skipped.
    expected.replaceInStrings(u"隶属部门=int:2"_s, u"隶属部门=int:1"_s);
    const QStringList restored = storedRow(c, u"E8"_s);
    QVERIFY(restored.first() != e8.first());
    QCOMPARE(restored.mid(1), expected.mid(1));
}

HV_TEST_MAIN(tst_ChangeLog)
#include "tst_ChangeLog.moc"
