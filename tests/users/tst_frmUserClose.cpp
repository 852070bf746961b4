// The user window closed while it holds changes, and the own account stored with blanks.
#include "support/ChildWindowCase.h"
#include "support/MainStandIn.h"
#include "support/CloseWays.h"
#include "support/TestMain.h"
#include "support/Typing.h"

#include "text/Password.h"
#include "data/Recordset.h"
#include "platform/DataGrid.h"
#include "shell/modManage.h"
#include "users/frmUser.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

// The answers column of closeWithChanges holds QList<MsgResult>, and QtTest keeps table cells by
// their meta-type.
Q_DECLARE_METATYPE(MsgResult)

namespace {
const QString CloseQuestion = u"数据已修改,是否保存?"_s;
}

// Each case starts with the same three accounts, opens the window as admin and then compares the
// messages shown, the window's state and the stored accounts. The accounts are read back from the
// database, so a change left only in the window's fields would not pass as saved.
class tst_frmUserClose : public QObject, public ChildWindowCase<> {
    Q_OBJECT

private slots:
    void init()
    {
        startCase();
        m_main = std::make_unique<MainStandIn>();
        m_db->execute(u"delete from 系统管理员"_s);
        // The second name carries two trailing blanks while open() logs in as plain "admin", so
        // the window has to match the two in spite of the blanks. The insertion order matters too:
        // the expected lists and the row checked below follow it.
        for (const auto &[name, password, super] : {std::tuple{u"clerk"_s, u"c1"_s, 0}, std::tuple{u"admin  "_s, u"pelko"_s, 1},
                                                    std::tuple{u"boss"_s, u"b1"_s, 1}})
            m_db->execute(u"insert into 系统管理员 (用户名, 密码, 权限) values (?, ?, ?)"_s,
                          {name, Password::hash(password), super});
    }
    void cleanup() { endCase(); }

    void closeWithChanges_data();
    void closeWithChanges();
    void ownBlankPaddedAccountNotDeleted();

private:
    // The login globals are set before the window is built, so that it finds its user from the
    // start. The window must outlive its own closing, since closeWithChanges still asks it
    // isUnloaded() afterwards.
    frmUser *open()
    {
        gUserName = u"admin"_s;
        gIsSuper = true;
        auto *f = new frmUser;
        f->showForm();
        return f;
    }
    /// Every account as name|type|the password that verifies ("?" for none of those tried).
    QStringList accounts()
    {
        Recordset rs;
        // quote() gives the type as an SQL literal, so a 1 stored as text would come out in
        // quotation marks and fail the comparison.
        rs.open(u"select 用户名, quote(权限), 密码 from 系统管理员"_s, *m_db, CursorType::Static, LockType::ReadOnly);
        QStringList out;
        for (; !rs.eof(); rs.moveNext()) {
            QString password = u"?"_s;
            // The column holds a hash that can't be turned back into text, so each password the
            // cases use is tried against it.
            for (const QString &tried : {u"c1"_s, u"pelko"_s, u"b1"_s, u"new"_s})
                if (Password::verify(rs.field(2).text(), tried))
                    password = tried;
            out << rs.field(0).text() + u'|' + rs.field(1).text() + u'|' + password;
        }
        return out;
    }
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
};

void tst_frmUserClose::closeWithChanges_data()
{
    QTest::addColumn<QString>("change"); ///< none, passwords, add, add nothing typed
    QTest::addColumn<QString>("how");    ///< 关闭, Esc, Enter, close box
    QTest::addColumn<QList<MsgResult>>("answers");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("accounts");
    using R = MsgResult;
    const QStringList stored = {u"clerk|0|c1"_s, u"admin  |1|pelko"_s, u"boss|1|b1"_s};
    QTest::newRow("unchanged, 关闭: no question") << u"none"_s << u"关闭"_s << QList<R>{} << QStringList{} << true << stored;
    QTest::newRow("adding, nothing typed, Esc: no question")
        << u"add nothing typed"_s << u"Esc"_s << QList<R>{} << QStringList{} << true << stored;
    // Saving also writes the name without its blanks: 'admin  ' with pelko becomes 'admin' with
    // new.
    QTest::newRow("new password typed, 关闭, 是: saved")
        << u"passwords"_s << u"关闭"_s << QList<R>{R::Yes} << QStringList{CloseQuestion, u"保存成功!"_s} << true
        << QStringList{u"clerk|0|c1"_s, u"admin|1|new"_s, u"boss|1|b1"_s};
    QTest::newRow("new password typed, Enter, 否: closed, nothing written")
        << u"passwords"_s << u"Enter"_s << QList<R>{R::No} << QStringList{CloseQuestion} << true << stored;
    QTest::newRow("new password typed, close box, 取消: stays")
        << u"passwords"_s << u"close box"_s << QList<R>{R::Cancel} << QStringList{CloseQuestion} << false << stored;
    QTest::newRow("adding, 是: the account added")
        << u"add"_s << u"Esc"_s << QList<R>{R::Yes} << QStringList{CloseQuestion, u"保存成功!"_s} << true
        << stored + QStringList{u"张三|0|new"_s};
    // Answering 是 is not enough to close: the refused save adds a second message, the window stays
    // open and the table is as before.
    QTest::newRow("adding, 是 refused (no confirmation): stays")
        << u"add unconfirmed"_s << u"关闭"_s << QList<R>{R::Yes}
        << QStringList{CloseQuestion, u"新密码与确认密码输入不一致或都为空,请重新输入新密码!"_s} << false << stored;
}

void tst_frmUserClose::closeWithChanges()
{
    QFETCH(QString, change);
    QFETCH(QString, how);
    QFETCH(QList<MsgResult>, answers);
    QFETCH(QStringList, messages);
    QFETCH(bool, closed);
    QFETCH(QStringList, accounts);

    frmUser *f = open();
    if (change.startsWith(u"add"_s))
        click(f->cmdEdit[0]);
    // "add unconfirmed" gets a name and a new password like "add", but txtPassword[2], the
    // confirmation, is left empty.
    if (change == u"add"_s || change == u"add unconfirmed"_s) {
        f->txtUser->setFocus();
        typeText(f->txtUser, u"张三"_s);
    }
    if (change == u"passwords"_s)
        retype(f->txtPassword[0], u"pelko"_s);
    if (change == u"passwords"_s || change == u"add"_s || change == u"add unconfirmed"_s)
        retype(f->txtPassword[1], u"new"_s);
    if (change == u"passwords"_s || change == u"add"_s)
        retype(f->txtPassword[2], u"new"_s);

    // The answers must be queued before the closing starts, because the question is asked during
    // it.
    desk().answers = answers;
    closeTheWay(f, how, f->cmdEdit[4], f->txtPassword[1]);
    QCOMPARE(messageTexts(desk()), messages);
    QCOMPARE(f->isUnloaded(), closed);
    // The main frame is disabled while the window is open, so it must be enabled again exactly
    // when the window has closed.
    QCOMPARE(m_main->frame.isEnabled(), closed);
    // The fetched column hides the method of the same name, hence this->.
    QCOMPARE(this->accounts(), accounts);
}

void tst_frmUserClose::ownBlankPaddedAccountNotDeleted()
{
    // The logged-in admin is stored as 'admin  ': the window stands on it and will not delete it.
    frmUser *f = open();
    QCOMPARE(f->dgdUser->currentIndex().row(), 1);
    QCOMPARE(f->strOldName, u"admin"_s);
    // One answer serves the confirmation; the refusal is the second of the two messages counted
    // below.
    desk().answers = {MsgResult::Yes};
    click(f->cmdEdit[1]);
    QCOMPARE(desk().messages.size(), 2);
    QCOMPARE(desk().lastMessage().text, u"不能删除当前登录的用户!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Critical);
    QCOMPARE(accounts(), (QStringList{u"clerk|0|c1"_s, u"admin  |1|pelko"_s, u"boss|1|b1"_s}));
}

HV_TEST_MAIN(tst_frmUserClose)
#include "tst_frmUserClose.moc"
