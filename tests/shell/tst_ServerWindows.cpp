// The real windows on a PostgreSQL server: each window's main path with the shared connection on
// the server, the stored values read back through a connection of the test's own; two program
// copies on one employee, and twenty copies adding employees at the same time.

#include "main/MainFixture.h"
#include "notices/NoteFixture.h"
#include "support/NoticeCloser.h"
#include "support/OpenWindow.h"
#include "support/QueryRows.h"
#include "support/TestServer.h"

#include "data/Password.h"
#include "data/RuntimeError.h"
#include "data/ServerSchema.h"
#include "data/ServerSetting.h"
#include "employee/EmployeeSave.h"
#include "organisation/frmCroInfo.h"
#include "organisation/frmManage.h"
#include "query/frmQuery.h"
#include "reference/frmBasic.h"
#include "users/frmUser.h"

#include <QProcess>
#include <QTableWidget>

#include <libpq-fe.h>

namespace {

const QString ServerDatabase = u"hv_windows"_s;

/// One case's world on a fresh server database: the program's schema and the standard company
/// (departments 1-4 and E001-E008, as the file cases seed it), Halvenor.ini beside the program
/// naming the server, the shared connection on it, a connection of the test's own, and the
/// notice viewer closed whenever it shows.
struct ServerWorld : AppFixture {
    ServerWorld()
    {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, appTitle(), appTitle()).clear();
        conninfo = TestServer::freshDatabase(ServerDatabase);
        PGconn *conn = PQconnectdb(conninfo.toUtf8().constData());
        ServerSchema::create(conn, Password::hash(u"pelko"_s));
        PQfinish(conn);
        ServerSetting::save(dir.path(), conninfo);
        gConnString = serverConnectionString(conninfo);
        own.open(gConnString);
        // In id order without ids: the server numbers them itself, as it does for the windows.
        for (const Dept &d : StandardDepts)
            own.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values (?, ?, '', ?)"_s,
                        {d.name, d.parent, d.level});
        for (const Employee &e : standardEmployees())
            own.execute(u"insert into 员工详细资料 (员工编号, 姓名, 隶属部门, 职务, 合同终止日期, 离职类别, 状态, 照片路径) "
                        "values (?, ?, ?, ?, ?, '', '', '')"_s,
                        {e.number, e.name, e.dept, e.post, e.contractEnd});
        gUserName = u"admin"_s;
        gIsSuper = true;
    }

    /// Opens the main window as the login does, once its notices have come and gone.
    frmInfo *openMain()
    {
        connect();
        auto *w = new frmInfo;
        w->showForm();
        (void)QTest::qWaitFor([this] { return notices.shows() >= 1 && QApplication::activeModalWidget() == nullptr; });
        return w;
    }

    /// The employee form, opened with 修改 on a row of the main window's grid.
    static frmEdit *editRow(frmInfo *w, int row)
    {
        clickRow(w, row);
        QTest::mouseClick(w->cmdButton[1], Qt::LeftButton);
        return openEditForm();
    }

    QStringList rows(const QString &sql, const QVariantList &params = {}) { return queryRows(own, sql, params); }

    template <class W>
    static W *find() { return openWindow<W>(); }

    QString conninfo;
    Connection own;
    NoticeCloser notices;
};

#define SKIP_WITHOUT_SERVER()                                                                                  \
    if (!TestServer::conninfo())                                                                               \
    QSKIP(qPrintable(u"没有可用的 PostgreSQL 服务器："_s + TestServer::reason()))

/// The fields the employee form writes for a new employee of department 1.
EmployeeFields newEmployee(const QString &number, const QString &name)
{
    return {{u"隶属部门"_s, WriteRule::Department, u"1"_s},
            {u"员工编号"_s, WriteRule::Text, number},
            {u"姓名"_s, WriteRule::Text, name}};
}

/// A program copy of its own adding employees, as a clerk at another machine: numbers
/// prefix0001.. prefixNNNN, each checked for being taken and written by EmployeeSave. Prints
/// "saved N refused M" and returns 0, or prints the error and returns 1.
int addEmployeesAsAnotherCopy(const QString &conninfo, const QString &prefix, int count)
{
    try {
        Connection connection;
        connection.open(serverConnectionString(conninfo));
        int saved = 0;
        int refused = 0;
        for (int n = 1; n <= count; ++n) {
            const QString number = prefix + QString::number(n).rightJustified(4, u'0');
            EmployeeSave save(connection, newEmployee(number, u"新员工"_s + QString::number(n)), {}, true, QString());
            if (save.numberTaken()) {
                ++refused;
                continue;
            }
            try {
                save.write();
                ++saved;
            } catch (const RuntimeError &error) {
                ++refused;
                std::printf("error %s\n", error.description().toUtf8().constData());
            }
        }
        std::printf("saved %d refused %d\n", saved, refused);
        return 0;
    } catch (const std::exception &error) {
        std::printf("failed %s\n", error.what());
        return 1;
    }
}

} // namespace

class tst_ServerWindows : public QObject {
    Q_OBJECT

private slots:
    void init() { SKIP_WITHOUT_SERVER(); }

    void loginListsAccountsAndLogsIn();
    void mainWindowTreeListsSearchAndF5();
    void employeeFormLoadSaveAddDelete();
    void departmentEditorAddsADepartment();
    void companyInformationSaved();
    void referenceListGainsAnEntry();
    void userAccountAddedWithItsPasswordHashed();
    void noticeEditedAndViewed();
    void advancedQueryOfTwoConditions();
    void changeLogShowsTheEntriesOfASave();
    void secondCopysSaveRefusedAndShownAgain();
    void twentyCopiesAddAtOnce();
};

void tst_ServerWindows::loginListsAccountsAndLogsIn()
{
    ServerWorld fx;
    fx.own.execute(u"insert into 系统管理员 (用户名, 密码, 权限) values (?, ?, 0)"_s, {u"张三"_s, Password::hash(u"z3"_s)});
    fx.own.execute(u"insert into 系统管理员 (用户名, 密码, 权限) values (?, ?, 0)"_s, {u"Bob"_s, Password::hash(u"b"_s)});
    int mainShows = 0;
    windowFactories().showLogin = [] { (new frmLogin)->showForm(); };
    windowFactories().showMain = [&mainShows] { ++mainShows; };
    const auto restore = qScopeGuard([] { windowFactories() = {}; });
    gConnString.clear();
    Main();
    // The start reads the server from Halvenor.ini beside the program.
    QCOMPARE(gConnString, serverConnectionString(fx.conninfo));
    auto *login = qobject_cast<frmLogin *>(Form::forms().value(0));
    QVERIFY(login);
    QTRY_VERIFY(login->lblName->isVisible());
    QVERIFY(gConnection->isServer());
    QStringList names;
    for (int i = 0; i < login->cboName->count(); ++i)
        names << login->cboName->itemText(i);
    QCOMPARE(names, (QStringList{u"admin"_s, u"Bob"_s, u"张三"_s}));

    login->cboName->setCurrentIndex(2);
    QTest::keyClicks(login->txtPassword, u"z3"_s);
    QTest::mouseClick(login->cmdOK, Qt::LeftButton);
    QVERIFY(fx.desktop.messages.isEmpty());
    QCOMPARE(mainShows, 1);
    QCOMPARE(gUserName, u"张三"_s);
    QVERIFY(!gIsSuper);
}

void tst_ServerWindows::mainWindowTreeListsSearchAndF5()
{
    ServerWorld fx;
    frmInfo *w = fx.openMain();
    QVERIFY(w);
    QCOMPARE(TreeView::text(node(w, u"C1"_s)), u"销售部(3)"_s);
    QCOMPARE(TreeView::text(node(w, u"C2"_s)), u"研发(北京)(4)"_s);
    QCOMPARE(TreeView::text(node(w, u"CC1"_s)), u"测试组(1)"_s);
    QCOMPARE(panel(w, 3), u"公司员工数:8个"_s);
    // The company's list, then one department's.
    QCOMPARE(gridNumbers(w), (QStringList{u"E001"_s, u"E002"_s, u"E003"_s, u"E004"_s, u"E005"_s, u"E006"_s,
                                          u"E007"_s, u"E008"_s}));
    clickNode(w, node(w, u"C1"_s));
    QCOMPARE(gridNumbers(w), (QStringList{u"E001"_s, u"E002"_s, u"E003"_s}));
    QCOMPARE(panel(w, 1), u"[部门:销售部]共有3个人"_s);
    // The query bar's Like search.
    chooseColumn(w, u"姓名"_s, 0);
    w->txtFind->setText(u"王"_s);
    QCOMPARE(gridNumbers(w), (QStringList{u"E001"_s, u"E003"_s, u"E005"_s}));
    QCOMPARE(panel(w, 1), u"查询 [员工详细资料-姓名] 找到符合条件的记录3条"_s);

    // Another copy adds one to 研发(北京); F5 shows it.
    clickNode(w, node(w, u"C2"_s));
    fx.own.execute(u"insert into 员工详细资料 (员工编号, 姓名, 隶属部门) values ('E100', '新人', 2)"_s);
    QCOMPARE(gridNumbers(w), (QStringList{u"E004"_s, u"E005"_s, u"E006"_s, u"E007"_s}));
    QApplication::setActiveWindow(w);
    w->dgdmain->setFocus();
    QTRY_VERIFY(w->dgdmain->hasFocus());
    QTest::keyClick(w->dgdmain, Qt::Key_F5);
    QCOMPARE(gridNumbers(w), (QStringList{u"E004"_s, u"E005"_s, u"E006"_s, u"E007"_s, u"E100"_s}));
    QCOMPARE(TreeView::text(node(w, u"C2"_s)), u"研发(北京)(5)"_s);
    QCOMPARE(panel(w, 3), u"公司员工数:9个"_s);
    QVERIFY(fx.desktop.messages.isEmpty());
}

void tst_ServerWindows::employeeFormLoadSaveAddDelete()
{
    ServerWorld fx;
    frmInfo *w = fx.openMain();
    frmEdit *f = ServerWorld::editRow(w, 1); // E002 李四
    QVERIFY(f);
    QCOMPARE(f->TxtPersonal[21]->text(), u"E002"_s);
    QCOMPARE(f->TxtPersonal[18]->text(), u"李四"_s);
    QCOMPARE(f->cboManage->currentText(), u"销售部"_s);
    QCOMPARE(f->txtDate[0]->text(), QString());

    f->TxtPersonal[18]->setText(u"李四光"_s);
    f->txtDate[0]->setText(u"1980-2-29"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(fx.desktop.lastMessage().text, u"保存成功!"_s);
    QCOMPARE(fx.rows(u"select 姓名, 出生日期, 隶属部门 from 员工详细资料 where 员工编号 = 'E002'"_s),
             QStringList{u"李四光|1980-2-29|1"_s});

    // Add one to 研发(北京).
    QTest::mouseClick(f->cmdEdit[0], Qt::LeftButton);
    f->cboManage->setCurrentIndex(f->cboManage->findText(u"研发(北京)"_s));
    f->TxtPersonal[21]->setText(u"E200"_s);
    f->TxtPersonal[18]->setText(u"周九"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(fx.desktop.lastMessage().text, u"保存成功!"_s);
    QCOMPARE(fx.rows(u"select 姓名, 隶属部门, 照片路径 from 员工详细资料 where 员工编号 = 'E200'"_s),
             QStringList{u"周九|2|"_s});
    QCOMPARE(TreeView::text(node(w, u"C2"_s)), u"研发(北京)(5)"_s);
    QCOMPARE(panel(w, 3), u"公司员工数:9个"_s);

    // And delete it again.
    fx.desktop.answers = {MsgResult::Yes};
    QTest::mouseClick(f->cmdEdit[3], Qt::LeftButton);
    QCOMPARE(fx.desktop.lastMessage().text, u"删除成功!"_s);
    QCOMPARE(fx.rows(u"select count(*) from 员工详细资料 where 员工编号 = 'E200'"_s), QStringList{u"0"_s});
    QCOMPARE(TreeView::text(node(w, u"C2"_s)), u"研发(北京)(4)"_s);
    QCOMPARE(panel(w, 3), u"公司员工数:8个"_s);
}

void tst_ServerWindows::departmentEditorAddsADepartment()
{
    ServerWorld fx;
    frmInfo *w = fx.openMain();
    w->tbrButton(2)->trigger();
    auto *f = ServerWorld::find<frmManage>();
    QVERIFY(f);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    f->nameBox()->setFocus();
    typeText(f->nameBox(), u"前端组"_s);
    const int parent = f->cboUser->findText(u"研发(北京)"_s);
    QVERIFY(parent >= 0);
    f->cboUser->setCurrentIndex(parent);
    emit f->cboUser->activated(parent);
    QTest::mouseClick(f->cmdEdit[3], Qt::LeftButton);
    QCOMPARE(fx.desktop.lastMessage().text, u"保存成功!"_s);
    QCOMPARE(fx.rows(u"select id, 隶属部门, 上层部门, 部门职责, 层次 from 隶属部门 order by id"_s),
             (QStringList{u"1|销售部|||1"_s, u"2|研发(北京)|||1"_s, u"3|测试组|研发(北京)||2"_s, u"4|空部门|||1"_s,
                          u"5|前端组|研发(北京)||2"_s}));
    QCOMPARE(TreeView::text(node(w, u"CC2"_s)), u"前端组(0)"_s);
    QCOMPARE(w->staInfo->text(2), u"公司部门数:5个"_s);
}

void tst_ServerWindows::companyInformationSaved()
{
    ServerWorld fx;
    frmInfo *w = fx.openMain();
    w->tbrButton(1)->trigger();
    auto *c = ServerWorld::find<frmCroInfo>();
    QVERIFY(c);
    c->txtInfo[0]->setText(u"  华夏公司  "_s);
    c->txtInfo[2]->setText(u" 010-1234 "_s);
    QTest::mouseClick(c->cmdEdit[0], Qt::LeftButton);
    QVERIFY(fx.desktop.messages.isEmpty());
    QCOMPARE(fx.rows(u"select 公司名称, 法人代表, 电话, 商标 from 公司信息"_s), QStringList{u"华夏公司||010-1234|"_s});
    QCOMPARE(TreeView::text(node(w, u"A"_s)), u"华夏公司"_s);
    c->txtInfo[1]->setText(u"李总"_s);
    QTest::mouseClick(c->cmdEdit[0], Qt::LeftButton);
    QCOMPARE(fx.rows(u"select 公司名称, 法人代表, 电话 from 公司信息"_s), QStringList{u"华夏公司|李总|010-1234"_s});
}

void tst_ServerWindows::referenceListGainsAnEntry()
{
    ServerWorld fx;
    frmInfo *w = fx.openMain();
    w->mnuBasic->trigger();
    auto *f = ServerWorld::find<frmBasic>();
    QVERIFY(f);
    // With the keyboard, as a user picks from the list.
    const int table = f->cboFind->findText(u"学历"_s);
    QVERIFY(table >= 0);
    f->cboFind->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(f->cboFind, Qt::Key_Home);
    for (int i = 0; i < table; ++i)
        QTest::keyClick(f->cboFind, Qt::Key_Down);
    QCOMPARE(f->cboFind->currentText(), u"学历"_s);
    const QStringList before = fx.rows(u"select * from 学历"_s);
    QVERIFY(!before.isEmpty());
    QTest::mouseClick(f->cmdEdit[0], Qt::LeftButton);
    typeText(f->txtFind, u"  博士后 "_s);
    QTest::mouseClick(f->cmdEdit[2], Qt::LeftButton);
    QCOMPARE(fx.desktop.lastMessage().text, u"保存成功!"_s);
    QCOMPARE(fx.rows(u"select * from 学历"_s), before + QStringList{u"博士后"_s});
    QCOMPARE(f->dgdFind->model()->rowCount(), before.size() + 1);
    // The first entry changed in place keeps its place in the list.
    clickCell(f->dgdFind, 0);
    f->txtFind->setFocus(Qt::MouseFocusReason);
    f->txtFind->selectAll();
    typeText(f->txtFind, u"小学毕业"_s);
    QTest::mouseClick(f->cmdEdit[2], Qt::LeftButton);
    QStringList changed = before + QStringList{u"博士后"_s};
    changed[0] = u"小学毕业"_s;
    QCOMPARE(fx.rows(u"select * from 学历"_s), changed);
    QCOMPARE(columnTexts(f->dgdFind, 0), changed);
}

void tst_ServerWindows::userAccountAddedWithItsPasswordHashed()
{
    ServerWorld fx;
    frmInfo *w = fx.openMain();
    w->mnuUser->trigger();
    auto *f = ServerWorld::find<frmUser>();
    QVERIFY(f);
    QTest::mouseClick(f->cmdEdit[0], Qt::LeftButton);
    f->txtUser->setFocus();
    typeText(f->txtUser, u"李四"_s);
    f->txtPassword[1]->setText(u"l4"_s);
    f->txtPassword[2]->setText(u"l4"_s);
    QTest::mouseClick(f->cmdEdit[2], Qt::LeftButton);
    QCOMPARE(fx.desktop.lastMessage().text, u"保存成功!"_s);
    const QStringList stored = fx.rows(u"select 用户名, 密码, 权限 from 系统管理员 where 用户名 = '李四'"_s);
    QCOMPARE(stored.size(), 1);
    const QStringList parts = stored[0].split(u'|');
    QCOMPARE(parts[0], u"李四"_s);
    QCOMPARE(fx.rows(u"select 权限 + 0 from 系统管理员 where 用户名 = '李四'"_s), QStringList{u"0"_s});
    QVERIFY(parts[1].startsWith(u"$argon2id$"_s));
    QCOMPARE(parts[1].size(), 97);
    QVERIFY(Password::verify(parts[1], u"l4"_s));
    QCOMPARE(f->dgdUser->model()->rowCount(), 2);
}

void tst_ServerWindows::noticeEditedAndViewed()
{
    ServerWorld fx;
    for (const Notice &notice : ThreeNotices)
        fx.own.execute(u"insert into [Note] (Note, isDay) values (?, ?)"_s, {notice.note, notice.isDay});
    fx.connect();
    auto *w = new frmNote;
    w->showForm();
    QCOMPARE(w->grdDataGrid->model()->rowCount(), 3);
    w->cmdFirst_Click();
    click(w->cmdNext);
    click(w->cmdEdit);
    retype(noteBox(w), u"周五下午\n全体开会（改在二楼）"_s);
    click(w->cmdUpdate);
    QVERIFY(fx.desktop.messages.isEmpty());
    QCOMPARE(fx.rows(u"select id, Note, isDay from [Note] order by id"_s),
             (QStringList{u"1|五一放假三天|2008-5-1"_s, u"2|周五下午\r\n全体开会（改在二楼）|2009-10-1"_s,
                          u"3|食堂装修|NULL"_s}));
    // 刷新 reads the board again in its order, the changed notice where it was.
    click(w->cmdRefresh);
    QCOMPARE(columnTexts(w->grdDataGrid, 0), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    // Added: the number and the day from the server.
    click(w->cmdAdd);
    typeInto(noteBox(w), u"元旦联欢"_s);
    click(w->cmdUpdate);
    QCOMPARE(fx.rows(u"select id, Note, isDay from [Note] where id = 4"_s),
             QStringList{u"4|元旦联欢|"_s + QDate::currentDate().toString(u"yyyy-M-d"_s)});
    w->unload();

    auto *view = new frmView;
    view->showForm();
    const QString rule(42, u'-');
    QCOMPARE(view->noticeText(),
             QDate::currentDate().toString(u"yyyy-M-d"_s) + rule + u"\r\n元旦联欢\r\n\r\n"_s + rule
                 + u"\r\n食堂装修\r\n\r\n"_s + u"2009-10-1"_s + rule + u"\r\n周五下午\r\n全体开会（改在二楼）\r\n\r\n"_s
                 + u"2008-5-1"_s + rule + u"\r\n五一放假三天\r\n\r\n"_s);
}

void tst_ServerWindows::advancedQueryOfTwoConditions()
{
    ServerWorld fx;
    frmInfo *w = fx.openMain();
    w->mnuQuery->trigger();
    auto *q = ServerWorld::find<frmQuery>();
    QVERIFY(q);
    q->cboField[0]->setCurrentText(u"姓名"_s);
    q->cboOp[0]->setCurrentIndex(0);
    typeText(q->txtValue[0], u"王"_s);
    QTest::mouseClick(q->cmdAdd, Qt::LeftButton);
    q->cboJoin[1]->setCurrentText(u"且"_s);
    q->cboField[1]->setCurrentText(u"职务"_s);
    q->cboOp[1]->setCurrentIndex(1);
    typeText(q->txtValue[1], u"工程师"_s);
    QTest::keyClick(q->txtValue[1], Qt::Key_Return);
    QTRY_VERIFY(!q->isVisible());
    QCOMPARE(gridNumbers(w), QStringList{u"E005"_s});
    QCOMPARE(panel(w, 1), u"查询 [高级查询] 找到符合条件的记录1条"_s);
    QVERIFY(fx.desktop.messages.isEmpty());
}

void tst_ServerWindows::changeLogShowsTheEntriesOfASave()
{
    ServerWorld fx;
    frmInfo *w = fx.openMain();
    frmEdit *f = ServerWorld::editRow(w, 0); // E001 王小明
    QVERIFY(f);
    f->TxtPersonal[18]->setText(u"王晓明"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(fx.desktop.lastMessage().text, u"保存成功!"_s);
    QTest::mouseClick(f->cmdEdit[4], Qt::LeftButton);

    w->mnuLog->trigger();
    auto *log = ServerWorld::find<frmChangeLog>();
    QVERIFY(log);
    QCOMPARE(log->grdLog->item(0, 1)->text(), u"admin"_s);
    QCOMPARE(log->grdLog->item(0, 2)->text(), u"修改"_s);
    QCOMPARE(log->grdLog->item(0, 3)->text(), u"员工详细资料"_s);
    QCOMPARE(log->grdLog->item(0, 4)->text(), u"E001"_s);
    QCOMPARE(log->grdLog->item(0, 5)->text(), u"姓名"_s);
    QCOMPARE(log->grdLog->item(0, 6)->text(), u"王小明"_s);
    QCOMPARE(log->grdLog->item(0, 7)->text(), u"王晓明"_s);
    QCOMPARE(fx.rows(u"select count(*) from 变更记录 where 类别 = '修改'"_s), QStringList{u"1"_s});
}

void tst_ServerWindows::secondCopysSaveRefusedAndShownAgain()
{
    ServerWorld fx;
    frmInfo *w = fx.openMain();
    frmEdit *f = ServerWorld::editRow(w, 3); // E004 张三
    QVERIFY(f);
    QCOMPARE(f->TxtPersonal[18]->text(), u"张三"_s);

    // The other copy saves the same employee first, through its own connection.
    Connection other;
    other.open(serverConnectionString(fx.conninfo));
    EmployeeFields fields = newEmployee(u"E004"_s, u"张三"_s);
    fields[0].text = u"2"_s;
    const ShownFields shown = EmployeeSave::shownOf(fields);
    fields[2].text = u"张叁"_s;
    fields.push_back({u"职务"_s, WriteRule::Text, u"主任"_s});
    ShownFields before = shown;
    before.insert(u"职务"_s, u"工程师"_s);
    EmployeeSave theirs(other, fields, before, false, u"E004"_s);
    theirs.expectStored(EmployeeSave::storedRow(other, u"E004"_s));
    QCOMPARE(theirs.write(), u"E004"_s);

    // This copy's save is refused and shows the record as the other copy stored it.
    f->TxtPersonal[18]->setText(u"张三丰"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(fx.desktop.messages.size(), 1);
    expectMessage(fx.desktop.lastMessage(), u"记录已被其他用户修改,请重新打开后再修改。"_s, MsgButtons::Ok,
                  MsgIcon::Exclamation);
    QCOMPARE(f->TxtPersonal[18]->text(), u"张叁"_s);
    const QStringList stored = fx.rows(u"select 姓名, 职务 from 员工详细资料 where 员工编号 = 'E004'"_s);
    QCOMPARE(stored, QStringList{u"张叁|主任"_s});
    // Both copies read the same row.
    Recordset mine;
    mine.open(u"select 姓名, 职务 from 员工详细资料 where 员工编号 = 'E004'"_s, *gConnection, CursorType::Static,
              LockType::ReadOnly);
    QCOMPARE(mine.field(0).text() + u'|' + mine.field(1).text(), stored[0]);
    QCOMPARE(EmployeeSave::storedRow(other, u"E004"_s), EmployeeSave::storedRow(*gConnection, u"E004"_s));

    // Saved again after the refresh, the change goes in.
    f->TxtPersonal[18]->setText(u"张三丰"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(fx.desktop.lastMessage().text, u"保存成功!"_s);
    QCOMPARE(fx.rows(u"select 姓名, 职务 from 员工详细资料 where 员工编号 = 'E004'"_s), QStringList{u"张三丰|主任"_s});
}

void tst_ServerWindows::twentyCopiesAddAtOnce()
{
    ServerWorld fx;
    constexpr int Copies = 20;
    constexpr int Each = 25;
    std::vector<std::unique_ptr<QProcess>> copies;
    const auto start = [&](const QString &prefix, int count) {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setArguments({u"--add-employees"_s, fx.conninfo, prefix, QString::number(count)});
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start();
        copies.push_back(std::move(process));
    };
    for (int c = 0; c < Copies; ++c)
        start(u"K%1-"_s.arg(c, 2, 10, QChar(u'0')), Each);
    // Two copies that both add the same number.
    start(u"DUP"_s, 1);
    start(u"DUP"_s, 1);
    QStringList outputs;
    for (const auto &process : copies) {
        QVERIFY(process->waitForFinished(120000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        const QString out = QString::fromUtf8(process->readAll()).trimmed();
        QVERIFY2(process->exitCode() == 0, qPrintable(out));
        outputs << out;
    }
    for (int c = 0; c < Copies; ++c)
        QCOMPARE(outputs[c], u"saved %1 refused 0"_s.arg(Each));
    // One of the pair stored it, the other was refused: by the check, or by the server's unique
    // index with the program's Chinese text.
    const QStringList pair = {outputs[Copies], outputs[Copies + 1]};
    QCOMPARE(pair.count(u"saved 1 refused 0"_s), 1);
    const QString refused = pair[pair[0] == u"saved 1 refused 0"_s ? 1 : 0];
    QVERIFY2(refused == u"saved 0 refused 1"_s || refused.startsWith(u"error "_s), qPrintable(refused));
    if (refused.startsWith(u"error "_s))
        QVERIFY2(refused.endsWith(u"saved 0 refused 1"_s), qPrintable(refused));

    QCOMPARE(fx.rows(u"select count(*) from 员工详细资料"_s), QStringList{QString::number(8 + Copies * Each + 1)});
    QCOMPARE(fx.rows(u"select count(*) from 员工详细资料 where 员工编号 = 'DUP0001'"_s), QStringList{u"1"_s});
    QCOMPARE(fx.rows(u"select count(distinct 员工编号) from 员工详细资料"_s),
             QStringList{QString::number(8 + Copies * Each + 1)});
    for (int c = 0; c < Copies; ++c)
        QCOMPARE(fx.rows(u"select count(*) from 员工详细资料 where 员工编号 like ?"_s, {u"K%1-%"_s.arg(c, 2, 10, QChar(u'0'))}),
                 QStringList{QString::number(Each)});
    QCOMPARE(fx.rows(u"select 隶属部门, count(*) from v员工详细资料 group by 隶属部门 order by 隶属部门 collate pinyin"_s),
             (QStringList{u"测试组|1"_s, u"销售部|"_s + QString::number(3 + Copies * Each + 1), u"研发(北京)|4"_s}));
    frmInfo *w = fx.openMain();
    QCOMPARE(TreeView::text(node(w, u"C1"_s)), u"销售部(%1)"_s.arg(3 + Copies * Each + 1));
    QCOMPARE(panel(w, 3), u"公司员工数:%1个"_s.arg(8 + Copies * Each + 1));
}

int main(int argc, char **argv)
{
    // A program copy of its own, started by twentyCopiesAddAtOnce.
    if (argc == 5 && qstrcmp(argv[1], "--add-employees") == 0) {
        QCoreApplication app(argc, argv);
        return addEmployeesAsAnotherCopy(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                         QString::fromLocal8Bit(argv[4]).toInt());
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(u"config"_s).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    tst_ServerWindows tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_ServerWindows.moc"
