#include "support/ChildWindowCase.h"
#include "support/FixedDialogCheck.h"
#include "support/TestMain.h"

#include "connection/frmConnection.h"
#include "data/ServerSetting.h"
#include "platform/Fonts.h"
#include "shell/modManage.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The expected messages in full. save also uses Saved and NoServer to tell the outcome of a row,
// so these texts decide which checks run.
const QString Saved = u"设置已保存，重新登录后生效。"_s;
const QString NoServer = u"请输入数据库服务器的连接参数或服务名。"_s;
const QString PasswordRefused = u"连接参数中不能包含密码。程序不保存密码，请把密码写入 ~/.pgpass 文件（权限 0600）。"_s;

} // namespace

class tst_frmConnection : public QObject, public ChildWindowCase<> {
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init before each test and each data row. Setting gIsSuper here undoes what
        // ordinaryUserCannotSave changes, whatever the order of the tests.
        startCase();
        m_main = std::make_unique<MainStandIn>();
        gIsSuper = true;
    }
    void cleanup() { endCase(); }

    void windowAndControls()
    {
        frmConnection *f = open();
        QCOMPARE(f->windowTitle(), u"数据库连接"_s);
        QCOMPARE(fixedDialogFault(f, 6600, 3900), QString());
        QCOMPARE(f->font().family(), Fonts::song(9).family());
        QCOMPARE(f->fraWhere->title(), u"数据位置"_s);
        QCOMPARE(f->optWhere[0]->text(), u"本机数据文件 (Data.mdb)"_s);
        QCOMPARE(f->optWhere[1]->text(), u"数据库服务器"_s);
        QCOMPARE(f->lblServer->text(), u"连接参数(&P):"_s);
        QCOMPARE(f->lblServer->buddy(), f->txtServer);
        QCOMPARE(f->lblInfo->text(), u"填写服务名（pg_service.conf 中的名称），或 host=服务器 port=端口 dbname=数据库 user=用户。"
                                     "程序不保存密码：请把密码写入 ~/.pgpass 文件（权限 0600），或在登录时输入。"_s);
        QCOMPARE(f->cmdTest->text(), u"测试连接(&T)"_s);
        QCOMPARE(f->cmdSave->text(), u"保存(&S)"_s);
        QCOMPARE(f->cmdCancel->text(), u"取消(&C)"_s);
        QCOMPARE(f->defaultButton(), f->cmdSave);
        QCOMPARE(f->cancelButton(), f->cmdCancel);
        // Without a setting the data is the file; the server's box waits for its choice.
        QVERIFY(f->optWhere[0]->isChecked());
        QVERIFY(!f->txtServer->isEnabled());
        QVERIFY(!f->cmdTest->isEnabled());
        // The main window is held while this one is open; the check after the click on cancel
        // shows that it is released again.
        QVERIFY(!m_main->frame.isEnabled());
        choose(f, 1);
        QVERIFY(f->txtServer->isEnabled());
        QVERIFY(f->cmdTest->isEnabled());
        QTest::mouseClick(f->cmdCancel, Qt::LeftButton);
        QVERIFY(f->isUnloaded());
        QVERIFY(m_main->frame.isEnabled());
        // Switching to the server and then cancelling must leave no settings file behind.
        QVERIFY(!QFile::exists(iniPath()));
    }

    void showsTheStoredServer()
    {
        // Stored before the window opens, because the test expects the choice and the text to be
        // there as soon as it is shown.
        ServerSetting::save(m_app->dir.path(), u"host=/run/pg dbname=人事 user=hr"_s);
        frmConnection *f = open();
        QVERIFY(f->optWhere[1]->isChecked());
        QVERIFY(f->txtServer->isEnabled());
        QCOMPARE(f->txtServer->text(), u"host=/run/pg dbname=人事 user=hr"_s);
    }

    void save_data()
    {
        QTest::addColumn<QString>("before");   // the stored server before; empty: none
        QTest::addColumn<bool>("server");      // the choice: the server (else the file)
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");   // the server stored after; empty: the file

        // A single word is taken as a service name and stored as service= with that word; the next
        // row, with its keys written out, is stored as typed apart from the outer spaces.
        QTest::newRow("service name") << QString() << true << u"halvenor"_s << Saved << u"service=halvenor"_s;
        QTest::newRow("conninfo") << QString() << true << u" host=/run/pg port=5433 dbname=hr user=hr "_s << Saved
                                  << u"host=/run/pg port=5433 dbname=hr user=hr"_s;
        // Choosing the file removes the stored server, so the expected value is empty although one
        // was set before.
        QTest::newRow("back to the file") << u"service=old"_s << false << u"service=old"_s << Saved << QString();
        // A refused password must also leave the former setting in place. The next row hides the
        // password in a URI, where no password key appears.
        QTest::newRow("password key") << u"service=old"_s << true << u"host=db user=hr password=secret"_s
                                      << PasswordRefused << u"service=old"_s;
        QTest::newRow("password in a URI") << QString() << true << u"postgresql://hr:secret@db/hr"_s << PasswordRefused
                                           << QString();
        QTest::newRow("nothing typed") << QString() << true << u"  "_s << NoServer << QString();
        // The quote is opened and never closed. The words after the colon are libpq's own and are
        // compared exactly.
        QTest::newRow("unreadable") << QString() << true << u"host='db"_s
                                    << u"连接参数有误：unterminated quoted string in connection info string"_s << QString();
    }

    void save()
    {
        QFETCH(QString, before);
        QFETCH(bool, server);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        if (!before.isEmpty())
            ServerSetting::save(m_app->dir.path(), before);
        // Taken after the optional save above, so it holds either the earlier setting or nothing.
        // A refused save has to leave exactly these bytes.
        const QByteArray iniBefore = iniBytes();

        frmConnection *f = open();
        choose(f, server ? 1 : 0);
        // A stored server already fills the box, and typed keys would be added to it.
        f->txtServer->clear();
        QTest::keyClicks(f->txtServer, typed);
        QTest::mouseClick(f->cmdSave, Qt::LeftButton);

        QCOMPARE(desk().messages.size(), 1);
        QCOMPARE(desk().lastMessage().text, message);
        QCOMPARE(desk().lastMessage().title, u"Halvenor"_s);
        const bool saved = message == Saved;
        // Three icons for three kinds of outcome: information when saved, critical when nothing
        // was typed, exclamation for text that was refused.
        QCOMPARE(desk().lastMessage().icon,
                 saved ? MsgIcon::Information : message == NoServer ? MsgIcon::Critical : MsgIcon::Exclamation);
        QCOMPARE(f->isUnloaded(), saved);
        QCOMPARE(ServerSetting::server(m_app->dir.path()), stored);
        if (!saved) {
            QCOMPARE(iniBytes(), iniBefore); // nothing written
            return;
        }
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(iniPath()).constData(), &info), 0);
        // The mask drops the file type from st_mode and keeps the permission bits with setuid,
        // setgid and sticky. Only the owner may read and write the file.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        // The next start connects where the window said.
        windowFactories().showLogin = [] {};
        // Main is run with a login that does nothing, so no window waits for input. The factory is
        // emptied again afterwards so that the stub does not reach later cases.
        Main();
        windowFactories().showLogin = {};
        // A stored service=hr is expected as Server=service=hr; and an empty value as the
        // connection string for the data file in the directory.
        QCOMPARE(gConnString, stored.isEmpty() ? connectionStringFor(m_app->dir.path()) : u"Server="_s + stored + u';');
    }

    void testConnection_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // exact, or the start when named is given
        QTest::addColumn<QString>("named");   // a text the server's reason holds
        // The row for a real server exists only when the variable is set, so the other rows can
        // run on a machine without one.
        const QString server = qEnvironmentVariable("HALVENOR_TEST_PG");
        if (!server.isEmpty())
            QTest::newRow("the test server") << server << u"连接成功。"_s << QString();
        // The reason follows in the language libpq speaks here; any language names the socket.
        QTest::newRow("no server there") << u"host=/nonexistent/halvenor port=5999 dbname=hr"_s
                                         << u"数据库服务器没有运行，或不接受连接。\r\n服务器的回答："_s
                                         << u"/nonexistent/halvenor/.s.PGSQL.5999"_s;
        QTest::newRow("password typed") << u"host=db password=x"_s << PasswordRefused << QString();
    }

    void testConnection()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, named);
        frmConnection *f = open();
        choose(f, 1);
        QTest::keyClicks(f->txtServer, typed);
        QTest::mouseClick(f->cmdTest, Qt::LeftButton);
        QCOMPARE(desk().messages.size(), 1);
        const QString shown = desk().lastMessage().text;
        // Without named, the message must match in full. Otherwise only its start is fixed and the
        // rest must contain the socket path, which libpq forms from the directory and port:
        // .s.PGSQL.5999.
        if (named.isEmpty()) {
            QCOMPARE(shown, message);
        } else {
            QVERIFY2(shown.startsWith(message) && shown.contains(named), qPrintable(shown));
        }
        QCOMPARE(desk().lastMessage().icon, message == u"连接成功。"_s ? MsgIcon::Information : MsgIcon::Exclamation);
        // A test stores nothing and keeps the window open.
        QVERIFY(f->isLoaded());
        QVERIFY(!QFile::exists(iniPath()));
    }

    void ordinaryUserCannotSave()
    {
        // Lowered before the window opens, so the whole case runs as an ordinary user.
        gIsSuper = false;
        frmConnection *f = open();
        choose(f, 1);
        QTest::keyClicks(f->txtServer, u"service=hr"_s);
        QTest::mouseClick(f->cmdSave, Qt::LeftButton);
        QCOMPARE(desk().lastMessage().text, u"只有超级用户可以设置数据库连接"_s);
        QVERIFY(!QFile::exists(iniPath()));
    }

private:
    /// Clicks the choice on its circle, where a user aims (the button is wider than its text).
    static void choose(frmConnection *f, int index)
    {
        QRadioButton *option = f->optWhere[index];
        // Half the height serves for both coordinates: a button 20 pixels high is clicked at
        // 10,10, close to its left edge. The middle of a wide button could lie beyond the text,
        // where a click may not count.
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(option->height() / 2, option->height() / 2));
    }
    frmConnection *open()
    {
        auto *f = new frmConnection;
        f->showForm();
        return f;
    }
    QString iniPath() const { return ServerSetting::filePath(m_app->dir.path()); }
    QByteArray iniBytes() const
    {
        QFile file(iniPath());
        // A missing file reads as empty, so two empty results also match when no file existed
        // before or after.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code would be missing at link time.
HV_TEST_MAIN(tst_frmConnection)
#include "tst_frmConnection.moc"
