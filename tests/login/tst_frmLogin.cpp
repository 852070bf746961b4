#include "support/AppFixture.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include "data/Connection.h"
#include "text/Password.h"
#include "data/Recordset.h"
#include "data/server/ServerSchema.h"
#include "login/frmLogin.h"
#include "platform/Twips.h"
#include "shell/DataLocation.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

#include <libpq-fe.h>
#include <QScopeGuard>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Stands in lblTitle from the start until the tick has run, so the cases read it as the sign that
// connecting is still ahead.
const QString Greeting = u"欢迎使用Halvenor!\r\n正在检测网络..."_s;
const QString AboutText =
    u"此版本为测试版,目前数据库结构设计很简单,程序代码未优化,能完成基本的人事录入、查询、导出功能!\r\n"_s;
// Last line of a connection failure message, after the error number and its description.
const QString ConnectionAdvice = u"请设置数据库连接项或与网络管理员联系!"_s;

/// The world of one case: a program directory, the real login factory, a recording main-window
/// factory.
struct LoginFixture : AppFixture {
    // withDatabase = false is for the cases that want no database file, or put a broken one in its
    // place.
    explicit LoginFixture(bool withDatabase = true) : AppFixture(withDatabase)
    {
        // The form is made without an owner here; the cases hold it by QPointer to see that it is
        // deleted after it closes.
        windowFactories().showLogin = [] { (new frmLogin)->showForm(); };
        // Counts instead of opening a window, so a login that succeeds shows as mainShows == 1.
        // The lambda holds this fixture's address.
        windowFactories().showMain = [this] { ++mainShows; };
    }
    // The factories are global and one of them captures this, so they must be emptied before the
    // fixture is gone.
    ~LoginFixture() { windowFactories() = {}; }

    /// Starts the program as the process does and returns its login window.
    frmLogin *start()
    {
        // Main runs the login factory set above. With no form open, value(0) gives null and so
        // does the cast, which callers check.
        Main();
        return qobject_cast<frmLogin *>(Form::forms().value(0));
    }
    /// Starts and waits for the connecting tick.
    frmLogin *startAndConnect()
    {
        // The wait ends when lblName shows, which happens only after the tick has connected. Its
        // result is dropped: on a timeout the window is still returned, so callers test lblName
        // themselves.
        frmLogin *login = start();
        if (login)
            (void)QTest::qWaitFor([login] { return login->lblName->isVisible(); });
        return login;
    }
    /// Runs a statement on a connection of its own.
    void execute(const QString &sql, const QVariantList &params = {})
    {
        // A separate connection leaves gConnection alone, so the accounts can be changed before
        // the program has connected, and the later checks on gConnection see only the program's
        // own work.
        Connection own;
        own.open(dir.connectionString());
        own.execute(sql, params);
    }
    void addAccount(const QString &name, const QString &password, bool super)
    {
        // The password goes in as a hash and the name exactly as given, trailing blanks included;
        // "clerk " relies on that. 权限 is 1 for a super user, 0 for others.
        execute(u"insert into 系统管理员 (用户名, 密码, 权限) values (?, ?, ?)"_s,
                {name, Password::hash(password), super ? 1 : 0});
    }

    int mainShows = 0;
};

/// The main window as the About box sees it; registered while it lives.
class FakeMain : public MainServices {
public:
    // Registration follows the object's lifetime, so a case has a main window just as long as its
    // FakeMain stands.
    FakeMain() { setMainWindow(this); }
    ~FakeMain() override { setMainWindow(nullptr); }
    QWidget *window() override { return &widget; }
    void ManageLoad(qint16) override {}
    void AddTreeView() override {}
    // This and the two other accessors that throw return references for which there is no object
    // here; a call fails the case with an error instead of going on with a made-up one.
    TreeView &tvwManage() override { throw RuntimeError(ErrInvalidArgument, u"not used"_s); }
    void setStatusPanel3(const QString &) override {}
    const ImageList &iltPic() override { throw RuntimeError(ErrInvalidArgument, u"not used"_s); }
    CommonDialog &cdgMain() override { throw RuntimeError(ErrInvalidArgument, u"not used"_s); }
    void mnuPopMenuA_Click(int) override {}

    // Owner of the About box; its enabled state shows whether the box blocks the main window and
    // releases it again.
    QWidget widget;
};

// Width is the same in all states, only the height differs: 1600 twips connecting, 2600 with the
// account fields, 3780 as About box. A failed QCOMPARE leaves this helper only; the calling case
// runs on, but is reported as failed.
void checkFixedDialog(frmLogin *login, int heightTwips)
{
    // The outer size, frame included.
    QCOMPARE(login->outerGeometry().size(), QSize(Twips::toPx(4575), Twips::toPx(heightTwips)));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    QCOMPARE(login->minimumSize(), login->maximumSize());
    const Qt::WindowFlags flags = login->windowFlags();
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowSystemMenuHint));
}

} // namespace

// Lets a test table hold a MsgIcon column and QFETCH read it back. It must stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(MsgIcon)


class tst_frmLogin : public QObject {
    Q_OBJECT
private slots:
    void connectionFailure_data();
    void connectionFailure();
    void connectingThenCredentials();
    void login_data();
    void login();
    void emptyAccountTable();
    void exitEndsProcess();
    void aboutBox_data();
    void aboutBox();
    void hintOnlyWhileTheInitialPasswordWorks_data();
    void hintOnlyWhileTheInitialPasswordWorks();
    void serverAsksForItsPassword_data();
    void serverAsksForItsPassword();
    void iniHoldingPasswordRefused_data();
    void iniHoldingPasswordRefused();
    void firstStartInANamedFolder_data();
    void firstStartInANamedFolder();
};

void tst_frmLogin::connectionFailure_data()
{
    // A key that selects how the case damages the database, not a file name.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error"); // number and description; %1 the file, %2 its folder; empty: as probed
    QTest::newRow("Data.mdb missing") << u"missing"_s << QString();
    QTest::newRow("not a database") << u"garbage"_s << QString();
    QTest::newRow("no account table") << u"no accounts"_s << u"-2147216999\r\n找不到表或查询“系统管理员”。"_s;
    // Number and text are written out here, since a comparison with the probe alone would also
    // pass if the data layer reported the wrong error.
    QTest::newRow("read-only file") << u"read-only file"_s << u"-2147216992\r\n不能更新。数据库文件“%1”为只读。"_s;
    QTest::newRow("read-only folder") << u"read-only folder"_s
                                      << u"-2147215456\r\n不能更新。数据库文件所在的文件夹“%2”为只读。"_s;
}

void tst_frmLogin::connectionFailure()
{
    QFETCH(QString, file);
    QFETCH(QString, error);
    // "missing" and "garbage" start without a database: the first stays so, the second gets its
    // file below. The other rows need a real one to alter.
    LoginFixture fx(file != u"missing"_s && file != u"garbage"_s);
    // A file or folder that cannot be written is refused at start, before any typing.
    const QString readOnly = file == u"read-only file"_s ? fx.dir.databasePath()
        : file == u"read-only folder"_s                  ? fx.dir.path()
                                                         : QString();
    // Read before the change, so that the guard can put back exactly these permissions.
    const QFileDevice::Permissions writable = readOnly.isEmpty() ? QFileDevice::Permissions() : QFile::permissions(readOnly);
    // The execute bit matters for the folder row: without it the files inside could not be reached
    // at all, and the error would be a different one.
    if (!readOnly.isEmpty())
        QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Declared after fx, so it runs before fx is destroyed and the program directory is writable
    // again by then, also when a check leaves the case early.
    const auto restore = qScopeGuard([&] {
        if (!readOnly.isEmpty())
            QFile::setPermissions(readOnly, writable);
    });
    if (file == u"garbage"_s) {
        QFile garbage(fx.dir.databasePath());
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x': the file exists and is not empty, yet holds no database.
        garbage.write(QByteArray(4096, 'x'));
    } else if (file == u"no accounts"_s) {
        fx.execute(u"drop table 系统管理员"_s);
    }

    // What the data layer says about this file, as the window must pass it on.
    QString expected;
    // Opens the same connection string and reads the account table as a reference. For the row
    // without that table the result is "错误:-2147216999", the description and the advice, each on
    // its own line.
    try {
        Connection probe;
        probe.open(gConnString);
        Recordset accounts;
        accounts.open(u"select * from 系统管理员 order by 用户名"_s, probe);
        QFAIL("the file opened");
    } catch (const RuntimeError &e) {
        expected = u"错误:"_s + QString::number(e.number()) + u"\r\n"_s + e.description() + u"\r\n"_s + ConnectionAdvice;
    }
    // Rows with a fixed text check the probe too. %1 and %2 are filled in here because the
    // directory is known only once the fixture exists.
    if (!error.isEmpty())
        QCOMPARE(expected, u"错误:"_s + QString(error).replace(u"%1"_s, fx.dir.databasePath()).replace(u"%2"_s, fx.dir.path()) + u"\r\n"_s + ConnectionAdvice);

    QPointer<frmLogin> login = fx.start();
    QVERIFY(login);
    // Connecting: the greeting shows, nothing has been tried yet.
    QVERIFY(login->lblTitle->isVisible());
    QCOMPARE(login->lblTitle->text(), Greeting);
    QVERIFY(fx.desktop.messages.isEmpty());

    // Spins the event loop until the tick has tried the connection and failed.
    QTRY_COMPARE(fx.desktop.messages.size(), 1);
    const MessageRecord box = fx.desktop.lastMessage();
    QCOMPARE(box.text, expected);
    QCOMPARE(box.icon, MsgIcon::Exclamation);
    QCOMPARE(box.buttons, MsgButtons::Ok);
    QCOMPARE(box.title, u"Halvenor"_s);
    QVERIFY(gConnFailed);
    QVERIFY(Form::forms().isEmpty());

    // More time for events: a second tick would show here as a second message or a second end of
    // the program, and a closed form gets the chance to be deleted.
    AppFixture::pump(100);
    QCOMPARE(fx.desktop.messages.size(), 1);
    QCOMPARE(fx.desktop.endCount, 1);
    QVERIFY(!login);
    QCOMPARE(fx.mainShows, 0);
}

void tst_frmLogin::connectingThenCredentials()
{
    LoginFixture fx;
    // Added out of order, so the list cannot come out right by chance. By code value Bob would
    // precede admin and 张三 (5F20) would precede 李四 (674E); the order checked below is the reverse
    // in both pairs.
    fx.addAccount(u"zhang"_s, u"z"_s, false);
    fx.addAccount(u"Bob"_s, u"b"_s, false);
    fx.addAccount(u"张三"_s, u"z"_s, false);
    fx.addAccount(u"李四"_s, u"l"_s, false);

    frmLogin *login = fx.start();
    QVERIFY(login);
    QVERIFY(login->windowTitle().isEmpty());
    checkFixedDialog(login, 1600);
    for (QWidget *w : std::initializer_list<QWidget *>{login->Label1, login->lblTitle})
        QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    QVERIFY(!login->Label2->isVisible()); // until the initial password is seen to work
    for (QWidget *w : std::initializer_list<QWidget *>{login->lblName, login->cboName, login->lblPassword,
                                                       login->txtPassword, login->cmdOK, login->cmdExit,
                                                       login->fraInfo, login->cmdCancel})
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    QCOMPARE(login->Label1->text(), u"Halvenor系统"_s);
    QCOMPARE(login->Label2->text(), u"默认帐号密码 admin pelko"_s);
    QCOMPARE(login->lblTitle->text(), Greeting);
    // Both states count as not connected: no connection object yet, or one that is not open.
    QVERIFY(gConnection.isNothing() || !gConnection->isOpen());

    QTRY_VERIFY(login->lblName->isVisible());
    // A timer still active after the tick could fire again and connect a second time.
    QVERIFY(!login->tmrLoad->isActive());
    QVERIFY(gConnection->isOpen());
    checkFixedDialog(login, 2600);
    QVERIFY(!login->lblTitle->isVisible());
    // The check of the initial password ends some time after the fields appear. Label2 is in the
    // list below, so looking at once could find it still hidden.
    QTRY_VERIFY(login->initialPasswordChecked());
    for (QWidget *w : std::initializer_list<QWidget *>{login->Label1, login->Label2, login->lblName, login->cboName,
                                                       login->lblPassword, login->txtPassword, login->cmdOK,
                                                       login->cmdExit})
        QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    QVERIFY(!login->fraInfo->isVisible());
    QVERIFY(!login->cmdCancel->isVisible());

    // The names in pinyin order (Latin first, case second), the first selected, pick-only.
    QStringList names;
    for (int i = 0; i < login->cboName->count(); ++i)
        names.append(login->cboName->itemText(i));
    QCOMPARE(names, (QStringList{u"admin"_s, u"Bob"_s, u"zhang"_s, u"李四"_s, u"张三"_s}));
    QCOMPARE(login->cboName->currentIndex(), 0);
    QVERIFY(!login->cboName->isEditable());
    QCOMPARE(login->focusWidget(), login->txtPassword);
    QCOMPARE(login->lblName->buddy(), login->cboName);
    QCOMPARE(login->lblPassword->buddy(), login->txtPassword);

    // The password shows as one asterisk per character and takes at most 50.
    QTest::keyClicks(login->txtPassword, u"pelk"_s);
    QCOMPARE(login->txtPassword->displayText(), u"****"_s);
    // 4 characters stand in the box already; of these 60 only 46 fit, which makes 50.
    QTest::keyClicks(login->txtPassword, QString(60, u'x'));
    QCOMPARE(login->txtPassword->text().size(), 50);
    QCOMPARE(fx.desktop.messages.size(), 0);
}

void tst_frmLogin::login_data()
{
    // An empty message marks a row whose login must succeed; only then are user and super
    // compared. Refused rows leave them blank, and the case demands that both globals stay unset.
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("viaEnter");
    QTest::addColumn<QString>("message");
    QTest::addColumn<MsgIcon>("icon");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("super");

    const QString wrong = u"密码错误!"_s;
    QTest::newRow("empty password") << u"admin"_s << QString() << false << u"输入密码不能为空!"_s << MsgIcon::None
                                    << QString() << false;
    // Three blanks get past the test for an empty box, which has its own message, and are then
    // refused as a wrong password. The next row types the same blanks and gets in, because guest's
    // password is the empty one.
    QTest::newRow("blanks are not empty, but compare as empty")
        << u"admin"_s << u"   "_s << false << wrong << MsgIcon::Critical << QString() << false;
    QTest::newRow("blanks open an account with the empty password")
        << u"guest"_s << u"   "_s << false << QString() << MsgIcon::None << u"guest"_s << false;
    // The trailing blank belongs to the stored name and shows in the list, so the row must select
    // it with the blank.
    QTest::newRow("another account's password") << u"clerk "_s << u"pelko"_s << false << wrong << MsgIcon::Critical
                                                 << QString() << false;
    QTest::newRow("wrong letter case") << u"admin"_s << u"PELKO"_s << false << wrong << MsgIcon::Critical
                                       << QString() << false;
    QTest::newRow("delivered password") << u"admin"_s << u"pelko"_s << false << QString() << MsgIcon::None
                                        << u"admin"_s << true;
    QTest::newRow("blanks around the password") << u"admin"_s << u"  pelko  "_s << false << QString()
                                                << MsgIcon::None << u"admin"_s << true;
    QTest::newRow("Enter logs in") << u"admin"_s << u"pelko"_s << true << QString() << MsgIcon::None << u"admin"_s
                                   << true;
    // Selected as "clerk ", but gUserName must hold "clerk".
    QTest::newRow("ordinary user, stored name trimmed")
        << u"clerk "_s << u"secret"_s << false << QString() << MsgIcon::None << u"clerk"_s << false;
}

void tst_frmLogin::login()
{
    QFETCH(QString, account);
    QFETCH(QString, typed);
    QFETCH(bool, viaEnter);
    QFETCH(QString, message);
    QFETCH(MsgIcon, icon);
    QFETCH(QString, user);
    QFETCH(bool, super);

    LoginFixture fx;
    fx.addAccount(u"clerk "_s, u"secret"_s, false);
    fx.addAccount(u"guest"_s, QString(), false);
    QPointer<frmLogin> login = fx.startAndConnect();
    QVERIFY(login && login->lblName->isVisible());

    // findText gives -1 for a name not in the list, which clears the selection; the comparison on
    // the next line then stops the case.
    login->cboName->setCurrentIndex(login->cboName->findText(account));
    QCOMPARE(login->cboName->currentText(), account);
    QTest::keyClicks(login->txtPassword, typed);
    if (viaEnter)
        QTest::keyClick(login->txtPassword, Qt::Key_Return);
    else
        QTest::mouseClick(login->cmdOK, Qt::LeftButton);

    if (message.isEmpty()) {
        QVERIFY(fx.desktop.messages.isEmpty());
        QCOMPARE(fx.mainShows, 1);
        QCOMPARE(gUserName, user);
        QCOMPARE(gIsSuper, super);
        // The form must be off the list at once, but its deletion may wait for the event loop, so
        // the pointer is checked after pumping.
        QVERIFY(Form::forms().isEmpty());
        AppFixture::pump();
        QVERIFY(!login);
        return;
    }

    QCOMPARE(fx.desktop.messages.size(), 1);
    const MessageRecord &box = fx.desktop.lastMessage();
    QCOMPARE(box.text, message);
    QCOMPARE(box.icon, icon);
    QCOMPARE(box.buttons, MsgButtons::Ok);
    QCOMPARE(box.title, u"Halvenor"_s);
    QCOMPARE(fx.mainShows, 0);
    QVERIFY(gUserName.isEmpty());
    QVERIFY(!gIsSuper);
    // Ready for another attempt: the name stays, the box is empty and has the focus.
    QVERIFY(login->isVisible());
    QCOMPARE(login->cboName->currentText(), account);
    QVERIFY(login->txtPassword->text().isEmpty());
    QCOMPARE(login->focusWidget(), login->txtPassword);

    // The next attempt works as the first.
    fx.desktop.clear();
    // Only admin and "clerk " have refused rows, so two passwords are enough here. The box was
    // emptied by the refusal, otherwise this text would be added to the wrong one.
    QTest::keyClicks(login->txtPassword, account == u"admin"_s ? u"pelko"_s : u"secret"_s);
    QTest::mouseClick(login->cmdOK, Qt::LeftButton);
    QVERIFY(fx.desktop.messages.isEmpty());
    QCOMPARE(fx.mainShows, 1);
    QCOMPARE(gUserName, account.trimmed());
}

void tst_frmLogin::emptyAccountTable()
{
    LoginFixture fx;
    fx.execute(u"delete from 系统管理员"_s);
    frmLogin *login = fx.startAndConnect();
    QVERIFY(login && login->lblName->isVisible());
    QCOMPARE(login->cboName->count(), 0);
    QVERIFY(fx.desktop.messages.isEmpty());

    // With no account to compare, a typed text and a single blank both give the wrong-password
    // message, not the one for an empty box. Messages are cleared on each pass, so the count of 1
    // applies to that attempt.
    for (const QString &typed : {u"pelko"_s, u" "_s}) {
        fx.desktop.clear();
        QTest::keyClicks(login->txtPassword, typed);
        QTest::mouseClick(login->cmdOK, Qt::LeftButton);
        QCOMPARE(fx.desktop.messages.size(), 1);
        QCOMPARE(fx.desktop.lastMessage().text, u"密码错误!"_s);
        QCOMPARE(fx.desktop.lastMessage().icon, MsgIcon::Critical);
    }
    QCOMPARE(fx.mainShows, 0);
}

void tst_frmLogin::exitEndsProcess()
{
    LoginFixture fx;
    QPointer<frmLogin> login = fx.startAndConnect();
    QVERIFY(login && login->lblName->isVisible());

    QTest::mouseClick(login->cmdExit, Qt::LeftButton);
    QVERIFY(Form::forms().isEmpty());
    // The connection is released by the click itself, before any further events run.
    QVERIFY(gConnection.isNothing());
    AppFixture::pump();
    QVERIFY(!login);
    QCOMPARE(fx.desktop.endCount, 1);
    QVERIFY(fx.desktop.messages.isEmpty());
    QCOMPARE(fx.mainShows, 0);
}

void tst_frmLogin::aboutBox_data()
{
    QTest::addColumn<bool>("closedByDesktop");
    QTest::newRow("关闭 button") << false;
    // Without a control box the desktop can still close the window (Alt+F4): the main window
    // must not stay disabled.
    QTest::newRow("closed by the desktop") << true;
}

void tst_frmLogin::aboutBox()
{
    QFETCH(bool, closedByDesktop);
    LoginFixture fx;
    FakeMain main;
    // Forces a native window for a widget that is not shown. Without it windowHandle() would be
    // null and the check of the transient parent would have nothing to compare with.
    main.widget.winId();
    // Set before the form is made: with the main window up, the same form has to open as the About
    // box.
    gMainShown = true;

    QPointer<frmLogin> login = new frmLogin;
    login->showForm();
    QVERIFY(login->isAboutBox());
    QCOMPARE(login->windowTitle(), u"关于..."_s);
    // A dialog the main window owns.
    QVERIFY(login->windowFlags() & Qt::Dialog);
    QVERIFY(login->windowHandle());
    QCOMPARE(login->windowHandle()->transientParent(), main.widget.windowHandle());
    checkFixedDialog(login, 3780);
    QCOMPARE(login->lblInfo[1]->text(), AboutText);
    QVERIFY(login->lblInfo[0]->text().isEmpty());
    QVERIFY(login->fraInfo->isVisible());
    QVERIFY(login->cmdCancel->isVisible());
    QCOMPARE(login->cmdCancel->text(), u"关闭(&C)"_s);
    QVERIFY(login->lblTitle->text().isEmpty());
    for (QWidget *w : std::initializer_list<QWidget *>{login->lblName, login->cboName, login->lblPassword,
                                                       login->txtPassword, login->cmdOK, login->cmdExit})
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    QVERIFY(!main.widget.isEnabled());

    // No connection is opened in this mode.
    QVERIFY(!login->tmrLoad->isActive());
    // Leaves time for a tick that should not come; a connection or a message would show up after
    // it.
    AppFixture::pump(100);
    QVERIFY(gConnection.isNothing());
    QVERIFY(fx.desktop.messages.isEmpty());
    QVERIFY(login->isVisible());

    if (closedByDesktop)
        login->close();
    else
        QTest::mouseClick(login->cmdCancel, Qt::LeftButton);
    // Both ways of closing must enable the main window again.
    QVERIFY(main.widget.isEnabled());
    QVERIFY(Form::forms().isEmpty());
    QCOMPARE(fx.mainShows, 0);
}

void tst_frmLogin::hintOnlyWhileTheInitialPasswordWorks_data()
{
    // "rename", "delete" and "damage" select a statement, an empty text changes nothing, and any
    // other text is itself the new password, stored as a hash.
    QTest::addColumn<QString>("change"); ///< run on the accounts before the window loads
    QTest::addColumn<bool>("hint");
    QTest::newRow("as delivered") << QString() << true;
    QTest::newRow("initial password typed again with blanks") << u" pelko "_s << true;
    QTest::newRow("password changed") << u"另一个密码"_s << false;
    // The stored name becomes "admin" with two blanks after it and must still be taken for the
    // admin account.
    QTest::newRow("blank-padded name, initial password") << u"rename"_s << true;
    QTest::newRow("no admin account") << u"delete"_s << false;
    // The column then holds the plain text pelko instead of a hash. It equals the initial password
    // letter by letter, yet must not count as a match.
    QTest::newRow("stored form damaged") << u"damage"_s << false;
}

void tst_frmLogin::hintOnlyWhileTheInitialPasswordWorks()
{
    QFETCH(QString, change);
    QFETCH(bool, hint);
    LoginFixture fx;
    if (change == u"rename"_s)
        fx.execute(u"update 系统管理员 set 用户名 = 'admin  ' where 用户名 = 'admin'"_s);
    else if (change == u"delete"_s)
        fx.execute(u"delete from 系统管理员 where 用户名 = 'admin'"_s);
    else if (change == u"damage"_s)
        fx.execute(u"update 系统管理员 set 密码 = 'pelko' where 用户名 = 'admin'"_s);
    else if (!change.isEmpty())
        fx.execute(u"update 系统管理员 set 密码 = ? where 用户名 = 'admin'"_s, {Password::hash(change)});

    frmLogin *login = fx.start();
    QVERIFY(login);
    QTRY_VERIFY(login->lblName->isVisible());
    // Label2 starts hidden, so without this wait the rows that expect no hint would pass before
    // the check had decided anything.
    QTRY_VERIFY(login->initialPasswordChecked());
    QCOMPARE(login->Label2->isVisible(), hint);
    QCOMPARE(login->Label2->text(), u"默认帐号密码 admin pelko"_s);
    // The check waits for nobody: the password box takes typing at once.
    QCOMPARE(login->focusWidget(), login->txtPassword);
}

void tst_frmLogin::serverAsksForItsPassword_data()
{
    QTest::addColumn<int>("answer"); // 0 the right password, 1 a wrong one, 2 取消
    QTest::newRow("right password") << 0;
    QTest::newRow("wrong password") << 1;
    QTest::newRow("cancelled") << 2;
}

void tst_frmLogin::serverAsksForItsPassword()
{
    QFETCH(int, answer);
    // The test cluster's role hv_password must give a password; libpq finds none for it.
    const QString secret = qEnvironmentVariable("HALVENOR_TEST_PG_PASSWORD");
    if (!TestServer::conninfo() || secret.isEmpty())
        QSKIP("没有要求密码的测试服务器帐号（HALVENOR_TEST_PG_PASSWORD）");
    qputenv("PGPASSFILE", "/nonexistent");
    const QString admin = TestServer::freshDatabase(u"hv_login_password"_s);
    PGconn *conn = PQconnectdb(admin.toUtf8().constData());
    ServerSchema::create(conn, Password::hash(u"pelko"_s));
    PQfinish(conn);

    LoginFixture fx;
    gConnString = u"Server="_s + Connection::quoteValue(admin + u" user=hv_password"_s) + u';';
    fx.desktop.passwordAnswers = {answer == 0 ? std::optional(secret)
                                  : answer == 1 ? std::optional(u"not-it"_s)
                                                : std::nullopt};
    // Main builds the string from the program folder: the server is given after it.
    windowFactories().showLogin = [] { (new frmLogin)->showForm(); };
    frmLogin *login = new frmLogin;
    login->showForm();
    if (answer == 0) {
        QTRY_VERIFY(login->lblName->isVisible());
        QCOMPARE(fx.desktop.passwordPrompts, QStringList{u"请输入数据库服务器的密码:"_s});
        QVERIFY(!gConnection->can(EngineFeature::SingleFile));
        QCOMPARE(login->cboName->itemText(0), u"admin"_s);
        QVERIFY(fx.desktop.messages.isEmpty());
        return;
    }
    QTRY_COMPARE(fx.desktop.messages.size(), 1);
    QCOMPARE(fx.desktop.passwordPrompts.size(), 1);
    const QString text = fx.desktop.lastMessage().text;
    const QString head = answer == 1 ? u"错误:3151\r\n不能连接数据库服务器："_s : u"错误:3029\r\n数据库服务器要求输入密码："_s;
    QVERIFY2(text.startsWith(head), qPrintable(text));
    QVERIFY2(text.endsWith(u"\r\n"_s + ConnectionAdvice), qPrintable(text));
    QVERIFY(!text.contains(u"not-it"_s));
    QVERIFY(gConnFailed);
}

void tst_frmLogin::iniHoldingPasswordRefused_data()
{
    // Halvenor.ini as a hand wrote it, past the connection window that would have refused it.
    QTest::addColumn<QByteArray>("ini");
    QTest::newRow("password key") << QByteArray("[Database]\nServer=\"host=/nonexistent dbname=hr user=hr password=secret\"\n");
    QTest::newRow("URI with a password") << QByteArray("[Database]\nServer=postgresql://hr:secret@localhost/hr\n");
}

void tst_frmLogin::iniHoldingPasswordRefused()
{
    QFETCH(QByteArray, ini);
    LoginFixture fx;
    QFile file(QDir(fx.dir.path()).filePath(u"Halvenor.ini"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini);
    file.close();
    frmLogin *login = fx.start();
    QVERIFY(login);
    QTRY_COMPARE(fx.desktop.messages.size(), 1);
    QCOMPARE(fx.desktop.lastMessage().text,
             u"错误:3001\r\n连接参数中不能包含密码。程序不保存密码，请把密码写入 ~/.pgpass 文件（权限 0600）。\r\n"_s
                 + ConnectionAdvice);
    QVERIFY(!gConnection->isOpen());
    QCOMPARE(fx.mainShows, 0);
}

void tst_frmLogin::firstStartInANamedFolder_data()
{
    QTest::addColumn<bool>("byOption"); ///< --data, else the environment variable
    QTest::newRow("--data") << true;
    QTest::newRow("HALVENOR_DATA_DIR") << false;
}

void tst_frmLogin::firstStartInANamedFolder()
{
    QFETCH(bool, byOption);
    LoginFixture fx(false);
    const QString folder = QDir(fx.dir.path()).filePath(u"档案/数据"_s);
    const QString path = QDir(folder).filePath(u"Data.mdb"_s);
    if (byOption)
        DataLocation::setDataFolder(folder);
    else
        qputenv(DataLocation::FolderVariable, folder.toUtf8());
    const auto restore = qScopeGuard([] {
        DataLocation::setDataFolder({});
        qunsetenv(DataLocation::FolderVariable);
    });
    QCOMPARE(DataLocation::dataFolder(), folder);
    QCOMPARE(DataLocation::configFolder(), fx.dir.path()); // Halvenor.ini stays beside the program

    frmLogin *login = fx.start();
    QVERIFY(login);
    QCOMPARE(Connection::dataSource(gConnString), path);
    QCOMPARE(QFile::permissions(path),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    QCOMPARE(QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    QTRY_VERIFY(login->lblName->isVisible());
    QVERIFY(login->Label2->isVisible());
    // A path too long for the window is shortened in its middle; the tip holds it whole.
    QCOMPARE(login->Label2->toolTip(), u"已新建数据库 %1"_s.arg(path));
    const QString shown = login->Label2->text();
    QVERIFY2(shown.startsWith(u"已新建数据库 /"_s) && shown.endsWith(u"/数据/Data.mdb\n默认帐号密码 admin pelko"_s),
             qPrintable(shown));
    QVERIFY(login->Label2->geometry().right() < login->width());

    // Said once: the next start finds the file and shows the usual hint.
    login->unload();
    login = fx.start();
    QVERIFY(login);
    QTRY_VERIFY(login->lblName->isVisible());
    QTRY_VERIFY(login->initialPasswordChecked());
    QCOMPARE(login->Label2->text(), u"默认帐号密码 admin pelko"_s);
    QVERIFY(login->Label2->isVisible());
}

HV_TEST_MAIN(tst_frmLogin)
#include "tst_frmLogin.moc"
