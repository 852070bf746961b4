#include "support/ChildWindowCase.h"
#include "support/Departments.h"
#include "support/EmployeeRows.h"
#include "support/FixedDialogCheck.h"
#include "support/Grids.h"
#include "support/MainStandIn.h"
#include "support/QueryRows.h"
#include "support/TestMain.h"
#include "support/Typing.h"

#include "data/Connection.h"
#include "employee/EmployeeSave.h"
#include "history/frmChangeLog.h"
#include "organisation/DepartmentRules.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

/// The 变更记录 window as a super user works it: the log of a delete found by its filters, the
/// employee put back from it as the file held the row.
class tst_frmChangeLog : public QObject, public ChildWindowCase<> {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void filterThenRestoreDeletedEmployee();
    void filtersOfDateKeyAndText_data();
    void filtersOfDateKeyAndText();
    void restoreDeletedDepartment();

private:
    frmChangeLog *open();
    QStringList departmentRows()
    {
        return queryRows(*m_db, u"select id, 隶属部门, 上层部门, 部门职责, 层次 from 隶属部门 order by id"_s);
    }
};

void tst_frmChangeLog::init()
{
    startCase();
    m_main = std::make_unique<MainStandIn>();
    gUserName = u"admin"_s;
    gIsSuper = true;
    addDepartments(*m_db, {{1, u"销售部"_s, {}, 1}, {2, u"研发部"_s, {}, 1}});
    // E002 holds a value of every kind a column can store: text, integer, real, blob and NULL.
    m_db->execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 出生日期, 年龄, 配偶年龄, 备注, 地址, 照片路径) "
                  "values ('E002', 2, '李四', '1960-03-01', 64, 3.5, x'00ff', ?, '')"_s,
                  {u"上海路2号"_s + QString(80, u'号')});
    m_db->execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('E001', 1, '张三')"_s);
}

void tst_frmChangeLog::cleanup()
{
    endCase();
}

frmChangeLog *tst_frmChangeLog::open()
{
    auto *f = new frmChangeLog;
    f->showForm();
    return f;
}

void tst_frmChangeLog::filterThenRestoreDeletedEmployee()
{
    // Two logged writes through the program's connection: E001 renamed, E002 deleted.
    const QStringList stored = employeeRowBytes(*m_db, u"E002"_s);
    QCOMPARE(stored.size(), 48);
    QVERIFY(stored.contains(u"配偶年龄=real:3.5"_s));
    QVERIFY(stored.contains(u"备注=blob:X'00FF'"_s));
    QVERIFY(stored.contains(u"年龄=integer:64"_s));
    QVERIFY(stored.contains(u"籍贯=null:NULL"_s));
    gConnection->execute(u"update 员工详细资料 set 姓名 = '张三丰' where 员工编号 = 'E001'"_s);
    QVERIFY(EmployeeSave::remove(*gConnection, u"E002"_s));
    QCOMPARE(employeeRowBytes(*m_db, u"E002"_s), QStringList());

    frmChangeLog *f = open();
    QCOMPARE(growingDialogFault(f, 14400, 8400), QString());
    QCOMPARE(f->windowTitle(), u"变更记录"_s);
    QVERIFY(!m_main->frame.isEnabled());
    QCOMPARE(itemsOf(f->cboAccount), QStringList({QString(), u"admin"_s}));
    // The seed, written through a connection of the program, is logged as well.
    QCOMPARE(itemsOf(f->cboTable), QStringList({QString(), u"员工详细资料"_s, u"隶属部门"_s}));
    QCOMPARE(itemsOf(f->cboDepartment), QStringList({u"销售部"_s, u"研发部"_s}));
    QStringList captions;
    for (int c = 0; c < f->grdLog->columnCount(); ++c)
        captions << f->grdLog->horizontalHeaderItem(c)->text();
    QCOMPARE(captions, QStringList({u"时间"_s, u"帐号"_s, u"类别"_s, u"表名"_s, u"记录"_s, u"字段"_s, u"旧值"_s,
                                    u"新值"_s, u"说明"_s}));
    // Newest first: the delete's entries, then the rename of E001.
    const int everything = f->grdLog->rowCount();
    QCOMPARE(f->grdLog->item(0, 2)->text(), u"删除"_s);
    QCOMPARE(f->grdLog->item(0, 4)->text(), u"E002"_s);
    const int renamed = int(columnTexts(f->grdLog, 2).indexOf(u"修改"_s));
    QVERIFY(renamed > 0);
    QCOMPARE(f->grdLog->item(renamed, 4)->text(), u"E001"_s);
    QCOMPARE(f->grdLog->item(renamed, 5)->text(), u"姓名"_s);
    QCOMPARE(f->grdLog->item(renamed, 6)->text(), u"张三"_s);
    QCOMPARE(f->grdLog->item(renamed, 7)->text(), u"张三丰"_s);
    // A long value keeps the columns after it in reach.
    for (int c = 0; c < f->grdLog->columnCount() - 1; ++c)
        QVERIFY(f->grdLog->columnWidth(c) <= 360);

    // Table and record filters, run with Enter: the delete of E002 above its insert, one entry
    // per stored value for the delete, one for the whole row added.
    f->cboTable->setCurrentIndex(1);
    f->txtKey->setFocus();
    typeText(f->txtKey, u"E002"_s);
    QTest::keyClick(f->txtKey, Qt::Key_Return);
    const int shown = f->grdLog->rowCount();
    QVERIFY(shown < everything);
    const int deleted = renamed;
    QCOMPARE(shown, deleted + 1);
    QCOMPARE(columnTexts(f->grdLog, 2), QStringList(deleted, u"删除"_s) + QStringList{u"新增"_s});
    QCOMPARE(columnTexts(f->grdLog, 4), QStringList(shown, u"E002"_s));
    QCOMPARE(columnTexts(f->grdLog, 1), QStringList(shown, u"admin"_s));
    QCOMPARE(columnTexts(f->grdLog, 3), QStringList(shown, u"员工详细资料"_s));
    // The deleted row's department is shown by its name, as the insert shows it.
    const int department = int(columnTexts(f->grdLog, 5).indexOf(u"隶属部门"_s));
    QCOMPARE(f->grdLog->item(department, 6)->text(), u"研发部"_s);
    QCOMPARE(f->grdLog->item(deleted, 5)->text(), u"(整行)"_s);
    const QString added = f->grdLog->item(deleted, 7)->text();
    QVERIFY2(added.startsWith(u"员工编号：E002；隶属部门：研发部；"_s), qPrintable(added));
    QVERIFY2(added.contains(u"；配偶年龄："_s), qPrintable(added));
    QVERIFY(columnTexts(f->grdLog, 5).contains(u"配偶年龄"_s));
    QVERIFY(desk().messages.isEmpty());

    // A date that is none is refused before anything is read.
    typeText(f->txtFrom, u"2024-2-30"_s);
    QTest::mouseClick(f->cmdFind, Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"日期不正确,请重新输入!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Critical);
    QCOMPARE(f->grdLog->rowCount(), shown);
    f->txtFrom->clear();

    // 恢复 on an entry that is no delete names what to choose; on one of the delete, the row
    // comes back as the file held it.
    clickCell(f->grdLog, deleted, 5);
    QTest::mouseClick(f->cmdRestore, Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 2);
    QCOMPARE(desk().lastMessage().text, u"请选择一条删除员工的记录!"_s);
    clickCell(f->grdLog, deleted / 2, 5);
    QTest::mouseClick(f->cmdRestore, Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 3);
    QCOMPARE(desk().lastMessage().text, u"恢复成功!已恢复1名人员。"_s);
    QCOMPARE(desk().lastMessage().buttons, MsgButtons::Ok);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Information);
    QCOMPARE(employeeRowBytes(*m_db, u"E002"_s), stored);
    QCOMPARE(m_main->treeBuilds, 1);
    // The grid is read again with the same filter: the restore's own entries are on top.
    QVERIFY(f->grdLog->rowCount() > deleted);
    QCOMPARE(f->grdLog->item(0, 4)->text(), u"E002"_s);
    QCOMPARE(f->grdLog->item(0, 2)->text(), u"新增"_s);

    QTest::mouseClick(f->cmdClose, Qt::LeftButton);
    QVERIFY(m_main->frame.isEnabled());
}

void tst_frmChangeLog::restoreDeletedDepartment()
{
    // 研发部 with two sub-departments and its one employee, deleted; 恢复 on its entry.
    addDepartments(*m_db, {{3, u"研发一组"_s, u"研发部"_s, 2}, {4, u"研发二组"_s, u"研发部"_s, 2}});
    const QStringList departmentsBefore = departmentRows();
    const QStringList stored = employeeRowBytes(*m_db, u"E002"_s);
    DepartmentRules(*gConnection).remove(2);
    QVERIFY(departmentRows() != departmentsBefore);

    frmChangeLog *f = open();
    f->cboTable->setCurrentIndex(int(itemsOf(f->cboTable).indexOf(u"隶属部门"_s)));
    QTest::mouseClick(f->cmdFind, Qt::LeftButton);
    const int deleted = int(columnTexts(f->grdLog, 2).indexOf(u"删除"_s));
    QVERIFY(deleted >= 0);
    clickCell(f->grdLog, deleted, 5);
    QTest::mouseClick(f->cmdRestore, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text,
             u"恢复成功!已恢复部门研发部及其1名人员。\r\n下属部门研发一组、研发二组已回到其下。"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Information);
    QCOMPARE(departmentRows(), departmentsBefore);
    QCOMPARE(employeeRowBytes(*m_db, u"E002"_s), stored);
    QCOMPARE(m_main->treeBuilds, 1);
}

void tst_frmChangeLog::filtersOfDateKeyAndText_data()
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys"); ///< the records found, each once
    const QStringList all{u"A_1"_s, u"AB1"_s, u"AC1"_s, u"E001"_s, u"E002"_s};
    QTest::newRow("from today to today") << today << today << u""_s << u""_s << all;
    QTest::newRow("from tomorrow") << tomorrow << u""_s << u""_s << u""_s << QStringList{};
    QTest::newRow("key A_1: the _ is no wildcard") << u""_s << u""_s << u"A_1"_s << u""_s << QStringList{u"A_1"_s};
    QTest::newRow("key with a trailing blank") << u""_s << u""_s << u"AB1 "_s << u""_s << QStringList{u"AB1"_s};
    QTest::newRow("text A_1: the _ is no wildcard") << u""_s << u""_s << u""_s << u"A_1"_s << QStringList{u"A_1"_s};
    QTest::newRow("text 50%: the % is no wildcard") << u""_s << u""_s << u""_s << u"50%"_s << QStringList{u"AB1"_s};
}

void tst_frmChangeLog::filtersOfDateKeyAndText()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QStringList, keys);
    gConnection->execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values ('A_1', 1, '甲')"_s);
    gConnection->execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 备注) values ('AB1', 1, '乙', '50%')"_s);
    gConnection->execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 备注) values ('AC1', 1, '丙', '5090')"_s);
    gConnection->execute(u"delete from 员工详细资料 where 员工编号 = 'AC1'"_s);
    frmChangeLog *f = open();
    f->cboTable->setCurrentIndex(f->cboTable->findText(u"员工详细资料"_s));
    typeText(f->txtFrom, from);
    typeText(f->txtTo, to);
    typeText(f->txtKey, key);
    typeText(f->txtText, text);
    QTest::mouseClick(f->cmdFind, Qt::LeftButton);
    QStringList found = columnTexts(f->grdLog, 4);
    found.removeDuplicates();
    found.sort();
    keys.sort();
    QCOMPARE(found, keys);
    QVERIFY(desk().messages.isEmpty());
}

HV_TEST_MAIN(tst_frmChangeLog)
#include "tst_frmChangeLog.moc"
