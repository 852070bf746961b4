#include "support/AppFixture.h"
#include "support/MainStandIn.h"
#include "support/TestMain.h"

#include "data/Recordset.h"
#include "data/Schema.h"
#include "platform/Form.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QPointer>
#include <QTreeWidgetItem>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

/// A window that can refuse to close and can run code from its Unload handler.
class TestForm : public Form {
public:
    explicit TestForm(const QString &name) { setObjectName(name); }

    bool refuse = false;
    std::function<void()> onUnload;
    int queryUnloads = 0;
    int unloads = 0;

protected:
    void Form_QueryUnload(bool &cancel, UnloadMode) override
    {
        ++queryUnloads;
        cancel = refuse;
    }
    void Form_Unload(bool &) override
    {
        ++unloads;
        if (onUnload)
            onUnload();
    }
};

TestForm *openForm(const QString &name, bool refuse = false)
{
    auto *form = new TestForm(name);
    form->refuse = refuse;
    form->showForm();
    return form;
}

QStringList openNames()
{
    QStringList names;
    for (Form *form : Form::forms())
        names.append(form->objectName());
    return names;
}

/// Lets every refusing window go when the case ends (also when it fails), so that the
/// fixture, destroyed after it, can close everything.
struct ReleaseRefusals {
    ~ReleaseRefusals()
    {
        for (Form *form : Form::forms())
            if (auto *test = dynamic_cast<TestForm *>(form))
                test->refuse = false;
    }
};

} // namespace

class tst_modManage : public QObject {
    Q_OBJECT
private slots:
    void unloadAllForms_data();
    void unloadAllForms();
    void unloadFromMainWindowUnload_data();
    void unloadFromMainWindowUnload();
    void mainRefusesSecondCopy();
    void mainBuildsConnectionAndShowsLogin();
    void dataMdbOfAnyProgramFolder_data();
    void dataMdbOfAnyProgramFolder();
    void mainReadsServerSetting_data();
    void mainReadsServerSetting();
    void reportError_data();
    void reportError();
    void resetRestoresStartValues();
    void mainWindowEnabledWhenNoWindowHoldsIt();
};

void tst_modManage::unloadAllForms_data()
{
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("refuser");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<int>("endsAtOnce");
    QTest::addColumn<int>("endsAfterEvents");

    // A refusal stops the walk: the refusing window and the older ones stay, the process runs.
    QTest::newRow("refused") << false << u"B"_s << QStringList{u"A"_s, u"B"_s} << 0 << 0;
    // With force the walk goes on past a refusal and the process ends regardless.
    QTest::newRow("refused, forced") << true << u"B"_s << QStringList{u"B"_s} << 1 << 1;
    // All closed: the routine returns, and the process ends because no window is left.
    QTest::newRow("all close") << false << QString() << QStringList{} << 0 << 1;
    QTest::newRow("all close, forced") << true << QString() << QStringList{} << 1 << 1;
}

void tst_modManage::unloadAllForms()
{
    QFETCH(bool, force);
    QFETCH(QString, refuser);
    QFETCH(QStringList, remaining);
    QFETCH(int, endsAtOnce);
    QFETCH(int, endsAfterEvents);

    AppFixture fx;
    ReleaseRefusals release;
    fx.connect();
    gRecordset->open(u"select * from 系统管理员"_s, *gConnection);
    gRecordset2->open(u"select * from 隶属部门"_s, *gConnection);

    QPointer<TestForm> a = openForm(u"A"_s, refuser == u"A"_s);
    QPointer<TestForm> b = openForm(u"B"_s, refuser == u"B"_s);
    QPointer<TestForm> c = openForm(u"C"_s, refuser == u"C"_s);

    UnloadAllForms(force);

    QCOMPARE(openNames(), remaining);
    QVERIFY(gConnection.isNothing());
    QVERIFY(gRecordset.isNothing());
    QVERIFY(gRecordset2.isNothing());
    QCOMPARE(fx.desktop.endCount, endsAtOnce);
    // The newest window is asked first; after a refusal without force, older ones are not asked.
    QCOMPARE(c ? c->queryUnloads : 1, 1);
    if (!force && !refuser.isEmpty())
        QCOMPARE(a->queryUnloads, 0);

    AppFixture::pump();
    QCOMPARE(fx.desktop.endCount, endsAfterEvents);
    QVERIFY(fx.desktop.messages.isEmpty());
}

void tst_modManage::unloadFromMainWindowUnload_data()
{
    QTest::addColumn<bool>("viaLogout");
    // Exit: the main window itself is closed and closes the others from its Unload handler.
    QTest::newRow("main window closed") << false;
    // Logout: the routine is called from outside and meets the main window on its way.
    QTest::newRow("logout") << true;
}

void tst_modManage::unloadFromMainWindowUnload()
{
    QFETCH(bool, viaLogout);
    AppFixture fx;
    fx.connect();

    QPointer<TestForm> main = openForm(u"main"_s);
    QPointer<TestForm> edit = openForm(u"edit"_s);
    QPointer<TestForm> notes = openForm(u"notes"_s);
    int innerCalls = 0;
    main->onUnload = [&innerCalls] {
        ++innerCalls;
        UnloadAllForms(false);
    };

    if (viaLogout)
        UnloadAllForms(false);
    else
        QVERIFY(main->unload(UnloadMode::ControlMenu));

    QVERIFY(Form::forms().isEmpty());
    QCOMPARE(innerCalls, 1);
    QCOMPARE(main->unloads, 1);
    QCOMPARE(edit->unloads, 1);
    QCOMPARE(notes->unloads, 1);
    QVERIFY(gConnection.isNothing());
    // Nothing ended yet: the caller decides what comes next.
    QCOMPARE(fx.desktop.endCount, 0);

    if (viaLogout) {
        // Logout shows the login window again before the event loop runs: the process lives on.
        windowFactories().showLogin = [] { openForm(u"login"_s); };
        Main();
        windowFactories().showLogin = {};
        AppFixture::pump();
        QCOMPARE(openNames(), QStringList{u"login"_s});
        QCOMPARE(fx.desktop.endCount, 0);
    } else {
        AppFixture::pump();
        QCOMPARE(fx.desktop.endCount, 1);
    }
}

void tst_modManage::mainRefusesSecondCopy()
{
    AppFixture fx;
    fx.desktop.otherInstance = true;
    bool loginShown = false;
    windowFactories().showLogin = [&loginShown] { loginShown = true; };
    gConnString = u"before"_s;
    gMainShown = true;

    Main();
    windowFactories().showLogin = {};

    QCOMPARE(fx.desktop.messages.size(), 1);
    const MessageRecord &box = fx.desktop.lastMessage();
    QCOMPARE(box.text, u"程序已经运行，不能再次装载。"_s);
    QCOMPARE(box.icon, MsgIcon::Exclamation);
    QCOMPARE(box.buttons, MsgButtons::Ok);
    QCOMPARE(box.title, u"Halvenor"_s);
    QCOMPARE(fx.desktop.endCount, 1);
    QVERIFY(!loginShown);
    // No other step ran.
    QCOMPARE(gConnString, u"before"_s);
    QVERIFY(gMainShown);
}

void tst_modManage::mainBuildsConnectionAndShowsLogin()
{
    AppFixture fx;
    gConnString.clear();
    gMainShown = true;
    gConnFailed = true;
    gUserName = u"张三"_s;
    gCurDept = u"研发部"_s;

    QString stringSeenByLogin;
    bool mainShownSeenByLogin = true;
    int logins = 0;
    windowFactories().showLogin = [&] {
        ++logins;
        stringSeenByLogin = gConnString;
        mainShownSeenByLogin = gMainShown;
    };
    Main();
    windowFactories().showLogin = {};

    QCOMPARE(logins, 1);
    QVERIFY(!mainShownSeenByLogin);
    QVERIFY(!gConnFailed);
    QCOMPARE(stringSeenByLogin, u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s + fx.dir.path()
                                    + u"/Data.mdb;Persist Security Info=True"_s);
    QCOMPARE(gConnString, stringSeenByLogin);
    // The rest of the state survives a new start (a logout keeps the user and the department).
    QCOMPARE(gUserName, u"张三"_s);
    QCOMPARE(gCurDept, u"研发部"_s);
    QVERIFY(fx.desktop.messages.isEmpty());
    QCOMPARE(fx.desktop.endCount, 0);
    // Main opens nothing itself, and the string names the real file.
    QVERIFY(gConnection.isNothing());
    Connection probe;
    probe.open(gConnString);
    QVERIFY(probe.isOpen());
}

void tst_modManage::mainReadsServerSetting_data()
{
    QTest::addColumn<QByteArray>("ini"); // Halvenor.ini as a hand wrote it; null: no file
    QTest::addColumn<QString>("expected"); // empty: Data.mdb beside the program

    QTest::newRow("no file") << QByteArray() << QString();
    QTest::newRow("no key") << QByteArray("[Database]\n") << QString();
    QTest::newRow("empty") << QByteArray("[Database]\nServer=\n") << QString();
    QTest::newRow("blanks") << QByteArray("[Database]\nServer=\"   \"\n") << QString();
    QTest::newRow("other section") << QByteArray("[General]\nServer=service=hr\n") << QString();
    QTest::newRow("service") << QByteArray("[Database]\nServer=service=halvenor\n") << u"Server=service=halvenor;"_s;
    QTest::newRow("conninfo") << QByteArray("[Database]\nServer=\"host=/run/pg port=5433 dbname=人事 user=hr\"\n")
                              << u"Server=host=/run/pg port=5433 dbname=人事 user=hr;"_s;
    // A value holding ";" is quoted, so that the string still names the one server.
    QTest::newRow("semicolon") << QByteArray("[Database]\nServer=\"dbname='a;b' user=hr\"\n")
                               << u"Server=\"dbname='a;b' user=hr\";"_s;
}

void tst_modManage::mainReadsServerSetting()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    AppFixture fx;
    if (!ini.isNull()) {
        QFile file(QDir(fx.dir.path()).filePath(u"Halvenor.ini"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }
    windowFactories().showLogin = [] {};
    Main();
    windowFactories().showLogin = {};
    QCOMPARE(gConnString, expected.isEmpty() ? connectionStringFor(fx.dir.path()) : expected);
}

void tst_modManage::dataMdbOfAnyProgramFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("semicolon") << u"档案;备份"_s;
    QTest::newRow("semicolon and a second source") << u"程序;Data Source=other;x"_s;
    QTest::newRow("double quotes") << u"\"人事\" 档案"_s;
    QTest::newRow("single quote first") << u"'人事;档案"_s;
    QTest::newRow("blanks around") << u" 人事 "_s;
}

void tst_modManage::dataMdbOfAnyProgramFolder()
{
    QFETCH(QString, folder);
    AppFixture fx;
    // Beside the program folder lies another database the string must not name.
    QDir root(fx.dir.path());
    QVERIFY(root.mkpath(u"other"_s));
    Schema::createDatabase(root.filePath(u"other/Data.mdb"_s));
    QVERIFY(root.mkpath(folder));
    const QString program = root.filePath(folder);
    const QString file = QDir(program).filePath(u"Data.mdb"_s);
    Schema::createDatabase(file);
    fx.desktop.programDir = program;

    windowFactories().showLogin = [] {};
    Main();
    windowFactories().showLogin = {};
    QCOMPARE(Connection::dataSource(gConnString), file);

    // The connection opens and writes that file, and no other.
    gConnection->open(gConnString);
    QCOMPARE(gConnection->path(), file);
    gConnection->execute(u"insert into 隶属部门 (隶属部门, 上层部门, 层次) values ('人事部', '', 1)"_s);
    gConnection.release();
    for (const auto &[path, rows] : {std::pair{file, 1}, std::pair{root.filePath(u"other/Data.mdb"_s), 0}}) {
        Connection check;
        check.open(u"Data Source="_s + Connection::quoteValue(path));
        Recordset rs;
        rs.open(u"select count(*) from 隶属部门"_s, check, CursorType::Dynamic, LockType::ReadOnly);
        QCOMPARE(rs.field(0).value().toInt(), rows);
    }
}

void tst_modManage::reportError_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");

    QTest::newRow("runtime error") << u"runtime"_s << u"错误：3021\r\n当前记录已被删除。"_s;
    QTest::newRow("runtime error seen as std::exception") << u"runtime as std"_s << u"错误：3021\r\n当前记录已被删除。"_s;
    QTest::newRow("other exception") << u"other"_s << u"错误：51\r\n磁盘已满"_s;
    QTest::newRow("out of memory") << u"memory"_s << u"错误：7\r\n内存不足"_s;
}

void tst_modManage::reportError()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    AppFixture fx(false);

    const RuntimeError runtime(ErrNoCurrentRecord, u"当前记录已被删除。"_s);
    if (kind == u"runtime"_s)
        ReportError(runtime);
    else if (kind == u"runtime as std"_s)
        ReportError(static_cast<const std::exception &>(runtime));
    else if (kind == u"other"_s)
        ReportError(std::runtime_error("磁盘已满"));
    else
        ReportError(std::bad_alloc());

    QCOMPARE(fx.desktop.messages.size(), 1);
    const MessageRecord &box = fx.desktop.lastMessage();
    QCOMPARE(box.text, expected);
    QCOMPARE(box.icon, MsgIcon::Exclamation);
    QCOMPARE(box.buttons, MsgButtons::Ok);
    QCOMPARE(box.title, u"运行错误"_s);
}

void tst_modManage::resetRestoresStartValues()
{
    AppFixture fx;
    fx.connect();
    gRecordset->open(u"select * from 系统管理员"_s, *gConnection);
    gRecordset2->open(u"select * from 隶属部门"_s, *gConnection);
    gConnFailed = gIsSuper = gMainShown = gAskOnExit = true;
    gUserName = u"admin"_s;
    gCurDept = u"财务部"_s;
    gCurEmpNo = u"0001"_s;
    gTotals = {3, 120};
    QTreeWidgetItem node;
    gSelNode = &node;

    resetApplicationState();

    QVERIFY(gConnString.isEmpty());
    QVERIFY(gConnection.isNothing());
    QVERIFY(gRecordset.isNothing());
    QVERIFY(gRecordset2.isNothing());
    QVERIFY(!gConnFailed && !gIsSuper && !gMainShown && !gAskOnExit);
    QVERIFY(gUserName.isEmpty() && gCurDept.isEmpty() && gCurEmpNo.isEmpty());
    QCOMPARE(gTotals[0], qint64(0));
    QCOMPARE(gTotals[1], qint64(0));
    QCOMPARE(gSelNode, nullptr);
}

void tst_modManage::mainWindowEnabledWhenNoWindowHoldsIt()
{
    MainStandIn main;
    QObject first;
    auto *second = new QObject;
    enableMainWindow(false, &first);
    enableMainWindow(false, second);
    enableMainWindow(false, second); // held once, however often it asks
    QVERIFY(!main.frame.isEnabled());
    enableMainWindow(true, second);
    QVERIFY(!main.frame.isEnabled()); // the first window still holds it
    enableMainWindow(false, second);
    delete second; // gone without letting go
    QVERIFY(!main.frame.isEnabled());
    enableMainWindow(true, &first);
    QVERIFY(main.frame.isEnabled());
    enableMainWindow(true, &first); // letting go twice changes nothing
    QVERIFY(main.frame.isEnabled());
    enableMainWindow(false, &first);
    QVERIFY(!main.frame.isEnabled());
}

HV_TEST_MAIN(tst_modManage)
#include "tst_modManage.moc"
