/*
 * Works the account window as a user would, with clicks and keystrokes, and compares what it
 * shows, what it says and what it stores. A typical test seeds the table, opens the window for a
 * given user, types, presses a button, then looks at the messages collected by desk(), at the
 * table through a Recordset of its own, and at gUserName and gIsSuper. Seeding comes before
 * opening, since the window loads its rows when shown. Row numbers in the tests refer to the
 * seeded order, and cmdEdit 0 to 4 are 添加, 删除, 保存, 取消 and 关闭.
 */
#include "support/AppFixture.h"
#include "support/ChildWindowCase.h"
#include "support/FixedDialogCheck.h"
#include "support/LayoutCheck.h"
#include "support/MainStandIn.h"
#include "support/MainWindowShown.h"
#include "support/NoticeCloser.h"
#include "support/TestMain.h"
#include "support/Typing.h"

#include "data/Connection.h"
#include "text/Password.h"
#include "data/Recordset.h"
#include "login/frmLogin.h"
#include "main/frmInfo.h"
#include "notices/frmView.h"
#include "platform/TextBox.h"
#include "platform/DataGrid.h"
#include "platform/Twips.h"
#include "shell/modManage.h"
#include "users/frmUser.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QWindow>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The password is in plain text here; seed() hashes it on the way into the table.
struct Account {
    QString name;
    QString password;
    bool super;
};

/// Stored order: clerk, admin, boss, so that the logged-in admin is not the first row.
const QList<Account> StandardAccounts = {
    {u"clerk"_s, u"c1"_s, false},
    {u"admin"_s, u"pelko"_s, true},
    {u"boss"_s, u"b1"_s, true},
};

/// The enabled state of grid, 添加, 删除, 保存, 取消 as "1" and "0".
QString stateOf(const frmUser *f)
{
    QString state;
    state += f->dgdUser->isEnabled() ? u'1' : u'0';
    // Stops before cmdEdit[4], 关闭, which is no part of the state. "11110" thus reads as everything
    // on but 取消, and "00011" as 保存 and 取消 alone.
    for (int i = 0; i < 4; ++i)
        state += f->cmdEdit[i]->isEnabled() ? u'1' : u'0';
    return state;
}

// What the table holds for one account: the password is the salted hash, to be checked with
// Password::verify() and not compared with typed text.
struct Stored {
    QString name;
    QString password;
    QVariant type;
};

} // namespace

Q_DECLARE_METATYPE(MsgResult)

class tst_frmUser : public QObject, public ChildWindowCase<> {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAndControls();
    void layoutFits();
    void ordinaryUserOnlyOwnAccount();
    void typeFollowsTheCurrentAccount();
    void nameCheck_data();
    void nameCheck();
    void oldPassword_data();
    void oldPassword();
    void newAndConfirmation_data();
    void newAndConfirmation();
    void addAccountThenSaveAgain();
    void storedFormFreshSaltAndLogin();
    void renameOwnAccount();
    void deleteAccount_data();
    void deleteAccount();
    void deleteTheLastRow();
    void lastSuperUserKept();
    void enterAndEscClose_data();
    void enterAndEscClose();
    void openedFromTheMainWindow();

private:
    frmUser *open(const QString &user, bool super);
    void seed(const QList<Account> &accounts = StandardAccounts);
    /// The stored row of an account; nullopt when there is none.
    std::optional<Stored> stored(const QString &name);
    QStringList names();
    void selectRow(frmUser *f, int row);
    /// Fills the three password boxes and presses 保存.
    void save(frmUser *f, const QString &oldPassword, const QString &newPassword, const QString &confirmation);
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
};

void tst_frmUser::init()
{
    startCase();
    // Stands for the main window, which frmUser disables while it is open and enables again on
    // closing.
    m_main = std::make_unique<MainStandIn>();
}

void tst_frmUser::cleanup()
{
    endCase();
}

void tst_frmUser::seed(const QList<Account> &accounts)
{
    m_db->execute(u"delete from 系统管理员"_s);
    // Inserted one by one in list order, which is the order the grid and names() are expected to
    // give.
    for (const Account &a : accounts)
        m_db->execute(u"insert into 系统管理员 (用户名, 密码, 权限) values (?, ?, ?)"_s,
                      {a.name, Password::hash(a.password), a.super ? 1 : 0});
}

frmUser *tst_frmUser::open(const QString &user, bool super)
{
    // The window learns from these two globals who is logged in and whether to list all accounts
    // or one, so they are set before it is made.
    gUserName = user;
    gIsSuper = super;
    auto *f = new frmUser;
    f->showForm();
    return f;
}

std::optional<Stored> tst_frmUser::stored(const QString &name)
{
    Recordset rs;
    // Read anew from the table at each call, so the result does not depend on what the window has
    // loaded.
    rs.open(u"select * from 系统管理员 where 用户名 = ?"_s, *m_db, CursorType::Dynamic, LockType::ReadOnly, {name});
    if (rs.eof())
        return std::nullopt;
    return Stored{rs.field(u"用户名"_s).text(), rs.field(u"密码"_s).text(), rs.field(u"权限"_s).value()};
}

QStringList tst_frmUser::names()
{
    Recordset rs;
    // There is no sorting, so the names come in stored order; the tests compare whole lists and
    // would notice a row that moved.
    rs.open(u"select 用户名 from 系统管理员"_s, *m_db, CursorType::Dynamic, LockType::ReadOnly);
    QStringList list;
    for (; !rs.eof(); rs.moveNext())
        list << rs.field(0).text();
    return list;
}

void tst_frmUser::selectRow(frmUser *f, int row)
{
    // Clicks the middle of the row's first cell, so the window reacts as it does to a real change
    // of row. The grid has to be enabled for this.
    const QModelIndex index = f->dgdUser->model()->index(row, 0);
    QTest::mouseClick(f->dgdUser->viewport(), Qt::LeftButton, {}, f->dgdUser->visualRect(index).center());
    QCOMPARE(f->dgdUser->currentIndex().row(), row);
}

void tst_frmUser::save(frmUser *f, const QString &oldPassword, const QString &newPassword,
                       const QString &confirmation)
{
    // An empty argument leaves its box empty, since retype() erases first and then types nothing.
    // A new name or type has to be entered before this call, which ends by pressing 保存.
    retype(f->txtPassword[0], oldPassword);
    retype(f->txtPassword[1], newPassword);
    retype(f->txtPassword[2], confirmation);
    click(f->cmdEdit[2]);
}

// ---------------------------------------------------------------------------------------------

void tst_frmUser::windowAndControls()
{
    seed();
    frmUser *f = open(u"admin"_s, true);
    QVERIFY(!m_main->frame.isEnabled());
    QCOMPARE(f->windowHandle()->transientParent(), m_main->frame.windowHandle());
    QCOMPARE(f->windowTitle(), u"当前用户:admin"_s);
    QCOMPARE(fixedDialogFault(f, 5295, 6075), QString());

    QCOMPARE(f->stbUser->count(), 1);
    QCOMPARE(f->stbUser->tabText(0), u" 用户属性"_s);
    // Icons cannot be compared as such, so both are drawn at the same size and compared as images.
    QCOMPARE(f->stbUser->tabIcon(0).pixmap(16).toImage(), m_main->images.pixmap(10).toImage());
    QCOMPARE(f->fraEdit->title(), u"编辑"_s);
    const QStringList labels = {u"用户名:"_s, u"用户类型:"_s, u"旧密码:"_s, u"新密码:"_s, u"确认密码:"_s};
    const QList<QWidget *> boxes = {f->txtUser, f->cboUser, f->txtPassword[0], f->txtPassword[1], f->txtPassword[2]};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(f->lblUser[i]->text(), labels[i]);
        QCOMPARE(f->lblUser[i]->buddy(), boxes[i]);
    }
    // The same sixteen that the notes beside the boxes announce, see layoutFits().
    QCOMPARE(maxCharacters(f->txtUser), 16);
    for (QLineEdit *box : f->txtPassword) {
        QCOMPARE(maxCharacters(box), 16);
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), int(u'*'));
    }
    QCOMPARE(f->cboUser->count(), 2);
    // The order is part of the stored format: the index in this list is what goes into 权限, 0 for
    // 普通用户 and 1 for 超级用户.
    QCOMPARE(f->cboUser->itemText(0), u"普通用户"_s);
    QCOMPARE(f->cboUser->itemText(1), u"超级用户"_s);
    const QStringList captions = {u"添加(&A)"_s, u"删除(&D)"_s, u"保存(&S)"_s, u"取消"_s, u"关闭(&C)"_s};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(f->cmdEdit[i]->text(), captions[i]);
        // The first four buttons belong to the edit frame; 关闭 stands outside it.
        QCOMPARE(f->fraEdit->isAncestorOf(f->cmdEdit[i]), i < 4);
    }
    // As the default button, 关闭 is what Enter presses from a text box, see enterAndEscClose().
    QVERIFY(f->cmdEdit[4]->isDefault());
    // Tab runs through the fields in their order, then to the buttons.
    f->txtUser->setFocus(Qt::MouseFocusReason);
    // The focus starts on the first box, so mid(1) leaves four boxes to reach, and a fifth Tab
    // lands on 添加.
    for (QWidget *next : boxes.mid(1) + QList<QWidget *>{f->cmdEdit[0]}) {
        QTest::keyClick(f->focusWidget(), Qt::Key_Tab);
        QCOMPARE(f->focusWidget(), next);
    }

    // Every account, each type in words; the super user's own account is current.
    QCOMPARE(f->dgdUser->columnCaption(0), u"管理员"_s);
    QCOMPARE(f->dgdUser->columnCaption(1), u"权限"_s);
    QAbstractItemModel *model = f->dgdUser->model();
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->rowCount(), 3);
    const QStringList cells = {u"clerk"_s, u"普通用户"_s, u"admin"_s, u"超级用户"_s, u"boss"_s, u"超级用户"_s};
    // The list runs row by row with two cells each: entry 3 is row 1, column 1, the type of admin.
    for (int i = 0; i < cells.size(); ++i)
        QCOMPARE(model->index(i / 2, i % 2).data().toString(), cells[i]);
    // Admin is the second row, so this tells the user's own account from a grid that just stays on
    // its first row.
    QCOMPARE(f->dgdUser->currentIndex().row(), 1);
    QCOMPARE(f->strOldName, u"admin"_s);
    QCOMPARE(f->txtUser->text(), u"admin"_s);
    QCOMPARE(f->cboUser->currentText(), u"超级用户"_s);
    QVERIFY(f->cboUser->isEnabled());
    QCOMPARE(stateOf(f), u"11110"_s);
    QVERIFY(!f->blnAdding);

    click(f->cmdEdit[4]);
    // The form object is still asked after closing, so a closed window must not be destroyed at
    // once.
    QVERIFY(!f->isLoaded());
    QVERIFY(m_main->frame.isEnabled());
    // Closing the window must leave this shared Recordset open.
    QVERIFY(gRecordset2->isOpen());
}

void tst_frmUser::layoutFits()
{
    frmUser *f = open(u"admin"_s, true);
    QWidget *frame = f->fraEdit;
    QCOMPARE(childrenPlacingFault(frame, 17), QString());
    for (QLabel *label : frame->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    // The & marks the shortcut and is not drawn, so it is left out of the measured text; 8 more
    // pixels are asked for beside it.
    for (QPushButton *button : frame->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
        QVERIFY(button->width() >= button->fontMetrics().horizontalAdvance(button->text().remove(u'&')) + 8);
    // Labels right-aligned in one column, boxes lined up beside them, each note on its box's row.
    const QList<QWidget *> boxes = {f->txtUser, f->cboUser, f->txtPassword[0], f->txtPassword[1], f->txtPassword[2]};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(f->lblUser[i]->geometry().right(), f->lblUser[0]->geometry().right());
        QCOMPARE(boxes[i]->x(), f->txtUser->x());
        QCOMPARE(boxes[i]->width(), f->txtUser->width());
        // Centres are whole pixels, so a label and a box of different heights may be one apart and
        // still share a row.
        QVERIFY(qAbs(f->lblUser[i]->geometry().center().y() - boxes[i]->geometry().center().y()) <= 1);
    }
    // The notes are not numbered like the boxes: 0 and 1 belong to the old and the new password, 2
    // to the user name.
    const QList<QWidget *> noted = {f->txtPassword[0], f->txtPassword[1], f->txtUser};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(f->lblInfo[i]->text(), u"(16位以内)"_s);
        QVERIFY(f->lblInfo[i]->x() > noted[i]->geometry().right());
        QVERIFY(qAbs(f->lblInfo[i]->geometry().center().y() - noted[i]->geometry().center().y()) <= 1);
    }
    // The grid shows a few accounts; 关闭 sits below the tab, inside the window.
    QVERIFY(f->dgdUser->height() > 4 * f->dgdUser->rowHeight(0));
    QVERIFY(f->rect().contains(f->cmdEdit[4]->geometry()));
    QVERIFY(f->cmdEdit[4]->y() > f->stbUser->geometry().bottom());
}

void tst_frmUser::ordinaryUserOnlyOwnAccount()
{
    seed();
    frmUser *f = open(u"clerk"_s, false);
    QCOMPARE(f->windowTitle(), u"当前用户:clerk"_s);
    // The other two accounts are in the table but must not be listed for an ordinary user.
    QCOMPARE(f->dgdUser->model()->rowCount(), 1);
    QCOMPARE(f->dgdUser->model()->index(0, 0).data().toString(), u"clerk"_s);
    QCOMPARE(f->txtUser->text(), u"clerk"_s);
    QCOMPARE(f->cboUser->currentText(), u"普通用户"_s);
    QVERIFY(!f->cboUser->isEnabled());
    // 保存 alone is on: with one account of their own to edit, the user has nothing to select, add
    // or delete.
    QCOMPARE(stateOf(f), u"00010"_s);

    // Its name and password change; its type never does.
    retype(f->txtUser, u"clerk2"_s);
    save(f, u"c1"_s, u"n1"_s, u"n1"_s);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Information);
    QCOMPARE(desk().lastMessage().title, u"Halvenor"_s);
    const auto account = stored(u"clerk2"_s);
    QVERIFY(account);
    QCOMPARE(account->type.toInt(), 0);
    QVERIFY(Password::verify(account->password, u"n1"_s));
    // The old name is gone and there are still three rows, so the row was changed and not added
    // beside the old one.
    QVERIFY(!stored(u"clerk"_s));
    QCOMPARE(names().size(), 3);
    // The name of the logged-in user follows the change, and the caption with it.
    QCOMPARE(gUserName, u"clerk2"_s);
    QCOMPARE(f->windowTitle(), u"当前用户:clerk2"_s);
    // The closing step: the grid comes on, 添加 and 删除 stay off.
    QCOMPARE(stateOf(f), u"10010"_s);
    QVERIFY(!gIsSuper);
}

void tst_frmUser::typeFollowsTheCurrentAccount()
{
    seed();
    frmUser *f = open(u"admin"_s, true);
    // Moving to another row has to refill the name, the type and strOldName, by which the window
    // knows the account being edited.
    selectRow(f, 0);
    QCOMPARE(f->strOldName, u"clerk"_s);
    QCOMPARE(f->txtUser->text(), u"clerk"_s);
    QCOMPARE(f->cboUser->currentText(), u"普通用户"_s);
    selectRow(f, 2);
    QCOMPARE(f->txtUser->text(), u"boss"_s);
    QCOMPARE(f->cboUser->currentText(), u"超级用户"_s);

    // A new password for clerk keeps clerk an ordinary user; gUserName and the caption stay.
    selectRow(f, 0);
    // The old password asked for is that of the account being edited, c1, and not that of the
    // admin who is logged in.
    save(f, u"c1"_s, u"新的"_s, u"新的"_s);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(stored(u"clerk"_s)->type.toInt(), 0);
    QVERIFY(Password::verify(stored(u"clerk"_s)->password, u"新的"_s));
    // The account saved is not the user's own, so the session keeps its name.
    QCOMPARE(gUserName, u"admin"_s);
    QCOMPARE(f->windowTitle(), u"当前用户:admin"_s);

    // Chosen on purpose, the type is written as the index of the list.
    QTest::keyClick(f->cboUser, Qt::Key_Down);
    QCOMPARE(f->cboUser->currentText(), u"超级用户"_s);
    // The old password is by now the one stored by the save above. Down moved the list from index
    // 0 to 1, and 1 is what the table must hold.
    save(f, u"新的"_s, u"c2"_s, u"c2"_s);
    QCOMPARE(stored(u"clerk"_s)->type.toInt(), 1);
    // The grid shows the new type without the window being opened again.
    QCOMPARE(f->dgdUser->model()->index(0, 1).data().toString(), u"超级用户"_s);
}

void tst_frmUser::nameCheck_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); ///< empty: saved
    QTest::addColumn<QString>("storedAs");
    // The account's own row must not count as a name already taken.
    QTest::newRow("unchanged name") << false << u"admin"_s << QString() << u"admin"_s;
    QTest::newRow("another account's name") << false << u"clerk"_s << u"用户名[clerk]已存在,请换个用户名!"_s << QString();
    QTest::newRow("empty") << false << QString() << u"用户名不能为空,请重新输入!"_s << QString();
    // The blank in front is dropped before the name is looked up, and the message quotes it
    // without the blank.
    QTest::newRow("adding a taken name") << true << u" admin"_s << u"用户名[admin]已存在,请换个用户名!"_s << QString();
    QTest::newRow("adding a new name") << true << u"张三"_s << QString() << u"张三"_s;
}

void tst_frmUser::nameCheck()
{
    QFETCH(bool, adding);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, storedAs);
    seed();
    frmUser *f = open(u"admin"_s, true);
    // 添加 empties the boxes, so it has to be pressed before the name is typed.
    if (adding)
        click(f->cmdEdit[0]);
    retype(f->txtUser, typed);
    // The name is checked first: a wrong old password is not looked at yet.
    save(f, message.isEmpty() ? u"pelko"_s : u"wrong"_s, u"p2"_s, u"p2"_s);

    // One message either way: a success says so once, and a refusal stops at the first thing
    // wrong.
    QCOMPARE(desk().messages.size(), 1);
    if (message.isEmpty()) {
        QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
        QVERIFY(stored(storedAs));
        // Adding makes four rows of the three; a change keeps three.
        QCOMPARE(names().size(), adding ? 4 : 3);
        return;
    }
    QCOMPARE(desk().lastMessage().text, message);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Critical);
    QCOMPARE(desk().lastMessage().buttons, MsgButtons::Ok);
    QCOMPARE(desk().lastMessage().title, u"Halvenor"_s);
    QCOMPARE(f->focusWidget(), f->txtUser);
    // A taken name is erased so that another can be typed at once. In the other refusal the box
    // was empty from the start.
    if (message.contains(u"已存在"_s))
        QVERIFY(f->txtUser->text().isEmpty());
    // A refused save leaves all names in place and admin's password as it was.
    QCOMPARE(names(), QStringList({u"clerk"_s, u"admin"_s, u"boss"_s}));
    QVERIFY(Password::verify(stored(u"admin"_s)->password, u"pelko"_s));
}

void tst_frmUser::oldPassword_data()
{
    QTest::addColumn<bool>("super");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("old");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("own, right") << true << 1 << u"pelko"_s << true;
    QTest::newRow("own, empty") << true << 1 << QString() << false;
    // Row 0 is clerk, so a super user too has to give the password of the account being changed.
    QTest::newRow("another's, its own password") << true << 0 << u"c1"_s << true;
    // The text is admin's password, which is right for another account and must not open this one.
    // The row number is not used here.
    QTest::newRow("ordinary user, wrong") << false << 0 << u"pelko"_s << false;
}

void tst_frmUser::oldPassword()
{
    QFETCH(bool, super);
    QFETCH(int, row);
    QFETCH(QString, old);
    QFETCH(bool, accepted);
    seed();
    frmUser *f = open(super ? u"admin"_s : u"clerk"_s, super);
    // An ordinary user's grid is disabled and holds their own account alone, so there is nothing
    // to click.
    if (super)
        selectRow(f, row);
    const QString account = f->strOldName;
    const QString before = stored(account)->password;
    save(f, old, u"new"_s, u"new"_s);

    QCOMPARE(desk().messages.size(), 1);
    if (accepted) {
        QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
        QVERIFY(Password::verify(stored(account)->password, u"new"_s));
        return;
    }
    QCOMPARE(desk().lastMessage().text, u"旧密码输入不正确或为空,请重新输入!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Critical);
    QCOMPARE(f->focusWidget(), f->txtPassword[0]);
    QVERIFY(f->txtPassword[0]->text().isEmpty());
    // Each write makes a new salt, so an equal text proves that the row was not written at all,
    // not even with the same password.
    QCOMPARE(stored(account)->password, before);
}

void tst_frmUser::newAndConfirmation_data()
{
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("verifies"); ///< empty: refused
    QTest::newRow("both empty") << QString() << QString() << QString();
    QTest::newRow("differ") << u"abc"_s << u"abd"_s << QString();
    // The two entries match with their blanks, and the password stored is the one without them.
    QTest::newRow("same, blanks around") << u" abc "_s << u" abc "_s << u"abc"_s;
    // As long as the boxes allow, and in characters that take several bytes each in UTF-8; none of
    // it may be lost.
    QTest::newRow("Chinese, sixteen long") << u"一二三四五六七八九十一二三四五六"_s << u"一二三四五六七八九十一二三四五六"_s
                                           << u"一二三四五六七八九十一二三四五六"_s;
}

void tst_frmUser::newAndConfirmation()
{
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, verifies);
    seed();
    frmUser *f = open(u"admin"_s, true);
    save(f, u"pelko"_s, newPassword, confirmation);

    QCOMPARE(desk().messages.size(), 1);
    // The local variable hides the method of the same name, even within its own initialiser, hence
    // this->.
    const QString stored = this->stored(u"admin"_s)->password;
    if (!verifies.isEmpty()) {
        QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
        QVERIFY(Password::verify(stored, verifies));
        QVERIFY(!Password::verify(stored, u"pelko"_s));
        // Nothing typed stays in the boxes.
        for (QLineEdit *box : f->txtPassword)
            QVERIFY(box->text().isEmpty());
        return;
    }
    QCOMPARE(desk().lastMessage().text, u"新密码与确认密码输入不一致或都为空,请重新输入新密码!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Critical);
    QCOMPARE(f->focusWidget(), f->txtPassword[1]);
    QVERIFY(f->txtPassword[1]->text().isEmpty());
    // Both new entries are wiped while the old password, already found right, stays, so just the
    // wrong part has to be typed again.
    QVERIFY(f->txtPassword[2]->text().isEmpty());
    QCOMPARE(f->txtPassword[0]->text(), u"pelko"_s);
    QVERIFY(Password::verify(stored, u"pelko"_s));
}

void tst_frmUser::addAccountThenSaveAgain()
{
    seed();
    frmUser *f = open(u"admin"_s, true);
    click(f->cmdEdit[0]);
    QVERIFY(f->blnAdding);
    // While adding, the grid, 添加 and 删除 are off; the way out is 取消, which is on in this state.
    QCOMPARE(stateOf(f), u"00011"_s);
    QVERIFY(f->txtUser->text().isEmpty());
    // The type goes back to the first entry although the account shown before, admin, was a super
    // user.
    QCOMPARE(f->cboUser->currentText(), u"普通用户"_s);
    for (QLineEdit *box : f->txtPassword)
        QVERIFY(box->text().isEmpty());

    typeText(f->txtUser, u" 李四 "_s);
    // A new account has no old password, so the empty one must not be refused.
    save(f, QString(), u"l4"_s, u"l4"_s);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    const auto account = stored(u"李四"_s);
    QVERIFY(account);
    QCOMPARE(account->type.toInt(), 0);
    QVERIFY(Password::verify(account->password, u"l4"_s));
    // The new account is stored behind the others and appears in the grid as row 3.
    QCOMPARE(names(), QStringList({u"clerk"_s, u"admin"_s, u"boss"_s, u"李四"_s}));
    QCOMPARE(f->dgdUser->model()->rowCount(), 4);
    QCOMPARE(f->dgdUser->model()->index(3, 1).data().toString(), u"普通用户"_s);
    // Still adding: the name stays, and saving again finds the account just added.
    QVERIFY(f->blnAdding);
    QCOMPARE(stateOf(f), u"00011"_s);
    QCOMPARE(f->txtUser->text(), u" 李四 "_s);
    QCOMPARE(gUserName, u"admin"_s);
    QCOMPARE(f->windowTitle(), u"当前用户:admin"_s);
    save(f, QString(), u"l5"_s, u"l5"_s);
    // The refusal also empties the name box, which is why the next name can be typed without
    // erasing this one.
    QCOMPARE(desk().lastMessage().text, u"用户名[李四]已存在,请换个用户名!"_s);
    QCOMPARE(names().size(), 4);

    // A super user added as such.
    typeText(f->txtUser, u"王五"_s);
    // The list still stands on 普通用户, so one step down gives 超级用户.
    QTest::keyClick(f->cboUser, Qt::Key_Down);
    save(f, QString(), u"w5"_s, u"w5"_s);
    QCOMPARE(stored(u"王五"_s)->type.toInt(), 1);

    click(f->cmdEdit[3]);
    QVERIFY(!f->blnAdding);
    // 取消 ends the adding and brings back the state the window opened with.
    QCOMPARE(stateOf(f), u"11110"_s);
}

void tst_frmUser::storedFormFreshSaltAndLogin()
{
    seed();
    frmUser *f = open(u"admin"_s, true);
    save(f, u"pelko"_s, u"Secret-1"_s, u"Secret-1"_s);
    const QString first = stored(u"admin"_s)->password;
    // Here the old and the new password are the same text, which is allowed; it isolates the salt
    // as the one thing that differs.
    save(f, u"Secret-1"_s, u"Secret-1"_s, u"Secret-1"_s);
    const QString second = stored(u"admin"_s)->password;
    // The same password gets a salt of its own each time; the text never appears in it.
    QVERIFY(first != second);
    for (const QString &form : {first, second}) {
        QVERIFY(Password::verify(form, u"Secret-1"_s));
        QVERIFY(!form.contains(u"Secret-1"_s));
        QVERIFY(!form.contains(u"Secret"_s, Qt::CaseInsensitive));
    }
    // The account window is closed before the login begins from a clean state.
    click(f->cmdEdit[4]);

    // The login window lets admin in with the new password only.
    int mainShows = 0;
    // Runs also when a failing check leaves the test early. Without it, later tests could call
    // showMain, whose reference to mainShows would then point to a variable that is gone.
    const auto restore = qScopeGuard([] { windowFactories() = {}; });
    windowFactories().showLogin = [] { (new frmLogin)->showForm(); };
    windowFactories().showMain = [&mainShows] { ++mainShows; };
    resetApplicationState();
    // Points the program at this test's own database; set after the reset and before Main(), which
    // brings up the login window.
    gConnString = connectionStringFor(m_app->dir.path());
    Main();
    // value(0) gives null when no form is open, so a missing login window fails at the check below
    // instead of crashing.
    auto *login = qobject_cast<frmLogin *>(Form::forms().value(0));
    QVERIFY(login);
    QTRY_VERIFY(login->cboName->isVisible());
    login->cboName->setCurrentIndex(login->cboName->findText(u"admin"_s));
    // The two saves above left messages of their own, and the count below is about the login
    // alone.
    desk().clear();
    // The old password is tried first and refused; the new one is then typed without erasing
    // anything, so the login window itself has to make room for it.
    for (const QString &typed : {u"pelko"_s, u"Secret-1"_s}) {
        QTest::keyClicks(login->txtPassword, typed);
        QTest::mouseClick(login->cmdOK, Qt::LeftButton);
    }
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"密码错误!"_s);
    // Two attempts with one message and one main window: the first was refused, the second let in.
    QCOMPARE(mainShows, 1);
    QCOMPARE(gUserName, u"admin"_s);
    QVERIFY(gIsSuper);
}

void tst_frmUser::renameOwnAccount()
{
    seed();
    frmUser *f = open(u"admin"_s, true);
    retype(f->txtUser, u"root"_s);
    save(f, u"pelko"_s, u"r1"_s, u"r1"_s);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(gUserName, u"root"_s);
    QCOMPARE(f->windowTitle(), u"当前用户:root"_s);
    // The account keeps its row, the second, under its new name.
    QCOMPARE(f->dgdUser->model()->index(1, 0).data().toString(), u"root"_s);

    // Renamed again without moving: the account is the one now called root.
    retype(f->txtUser, u"管理员"_s);
    // The lookup must go by the new name root here: a strOldName left at admin would no longer
    // find the account. The old password is now r1.
    save(f, u"r1"_s, u"r2"_s, u"r2"_s);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    QCOMPARE(gUserName, u"管理员"_s);
    QCOMPARE(f->windowTitle(), u"当前用户:管理员"_s);
    QCOMPARE(names(), QStringList({u"clerk"_s, u"管理员"_s, u"boss"_s}));

    // Renaming another account leaves the user as they are.
    selectRow(f, 2);
    retype(f->txtUser, u"boss2"_s);
    save(f, u"b1"_s, u"b2"_s, u"b2"_s);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    // The user's own name changes with their own account alone, not with that of boss.
    QCOMPARE(gUserName, u"管理员"_s);
    QCOMPARE(f->windowTitle(), u"当前用户:管理员"_s);
    QCOMPARE(names(), QStringList({u"clerk"_s, u"管理员"_s, u"boss2"_s}));
}

void tst_frmUser::deleteAccount_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<MsgResult>("answer");
    QTest::addColumn<QString>("message"); ///< after the question; empty: none
    QTest::addColumn<QStringList>("left");
    const QStringList all = {u"clerk"_s, u"admin"_s, u"boss"_s};
    QTest::newRow("ordinary account") << 0 << MsgResult::Yes << u"删除成功!"_s << QStringList({u"admin"_s, u"boss"_s});
    QTest::newRow("another super user") << 2 << MsgResult::Yes << u"删除成功!"_s << QStringList({u"clerk"_s, u"admin"_s});
    QTest::newRow("answered no") << 0 << MsgResult::No << QString() << all;
    // The question comes first even for the own account: the user answers yes and is refused
    // afterwards.
    QTest::newRow("own account") << 1 << MsgResult::Yes << u"不能删除当前登录的用户!"_s << all;
}

void tst_frmUser::deleteAccount()
{
    QFETCH(int, row);
    QFETCH(MsgResult, answer);
    QFETCH(QString, message);
    QFETCH(QStringList, left);
    seed();
    frmUser *f = open(u"admin"_s, true);
    selectRow(f, row);
    // Read before the deletion, while the row below is still there: row 0 gives admin, and the
    // last row, 2, gives an empty text.
    const QString next = row + 1 < 3 ? f->dgdUser->model()->index(row + 1, 0).data().toString() : QString();
    // The answer is laid ready before the click, because the question is asked and answered while
    // the click is handled.
    desk().answers = {answer};
    click(f->cmdEdit[1]);

    QCOMPARE(desk().messages.first().text, u"确认要删除此用户吗?"_s);
    QCOMPARE(desk().messages.first().buttons, MsgButtons::YesNo);
    QCOMPARE(desk().messages.first().icon, MsgIcon::Information);
    QCOMPARE(desk().messages.first().title, u"Halvenor"_s);
    // Answering no ends with the question itself; answering yes brings a second message, success
    // or refusal.
    QCOMPARE(desk().messages.size(), message.isEmpty() ? 1 : 2);
    if (!message.isEmpty()) {
        QCOMPARE(desk().lastMessage().text, message);
        QCOMPARE(desk().lastMessage().icon, message == u"删除成功!"_s ? MsgIcon::Information : MsgIcon::Critical);
    }
    QCOMPARE(names(), left);
    // Deleting clerk, for example, makes admin current. For boss nothing follows, and
    // deleteTheLastRow() covers that case.
    if (message == u"删除成功!"_s && !next.isEmpty()) {
        // On the account that followed.
        QCOMPARE(f->strOldName, next);
        QCOMPARE(f->txtUser->text(), next);
    }
    QCOMPARE(gUserName, u"admin"_s);
}

void tst_frmUser::deleteTheLastRow()
{
    seed();
    frmUser *f = open(u"admin"_s, true);
    selectRow(f, 2);
    // No answer is queued, so the test counts on the one desk() gives by itself leading to the
    // deletion.
    click(f->cmdEdit[1]);
    QCOMPARE(desk().lastMessage().text, u"删除成功!"_s);
    QCOMPARE(names(), QStringList({u"clerk"_s, u"admin"_s}));
    // Nothing follows the row at the end: 删除 and 保存 are off.
    QCOMPARE(stateOf(f), u"11000"_s);
    // No row may stay marked, since there is no current account left to edit or delete.
    QVERIFY(f->dgdUser->selectionModel()->selectedRows().isEmpty());
}

void tst_frmUser::lastSuperUserKept()
{
    // A session whose user is no longer a super user in the table: admin is the last one.
    seed({{u"clerk"_s, u"c1"_s, false}, {u"admin"_s, u"pelko"_s, true}});
    // Clerk is opened as a super user against what the table says. Admin is then not the user's
    // own account, so the refusal to delete it can come only from the rule about the last super
    // user.
    frmUser *f = open(u"clerk"_s, true);
    selectRow(f, 1);
    click(f->cmdEdit[1]);
    QCOMPARE(desk().lastMessage().text, u"不能删除最后一个超级用户!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Critical);
    QCOMPARE(names(), QStringList({u"clerk"_s, u"admin"_s}));
    click(f->cmdEdit[4]);

    // Nor can the last super user become an ordinary one; with a second one it can.
    desk().clear();
    f = open(u"admin"_s, true);
    // One step up takes the list from 超级用户, index 1, to 普通用户, index 0.
    QTest::keyClick(f->cboUser, Qt::Key_Up);
    QCOMPARE(f->cboUser->currentText(), u"普通用户"_s);
    save(f, u"pelko"_s, u"p2"_s, u"p2"_s);
    QCOMPARE(desk().lastMessage().text, u"最后一个超级用户不能改为普通用户!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Critical);
    // The focus goes to the list that caused the refusal, not to a password box.
    QCOMPARE(f->focusWidget(), f->cboUser);
    QCOMPARE(stored(u"admin"_s)->type.toInt(), 1);
    // The new password was acceptable but is not stored either: a refusal holds for the whole
    // save.
    QVERIFY(Password::verify(stored(u"admin"_s)->password, u"pelko"_s));

    // Clerk is promoted behind the window's back while it stays open, so the super users have to
    // be counted at the time of saving, not when the window was loaded.
    m_db->execute(u"update 系统管理员 set 权限 = 1 where 用户名 = 'clerk'"_s);
    save(f, u"pelko"_s, u"p2"_s, u"p2"_s);
    QCOMPARE(desk().lastMessage().text, u"保存成功!"_s);
    // The type chosen before the refusal was kept, so the second save demotes admin without
    // choosing it again.
    QCOMPARE(stored(u"admin"_s)->type.toInt(), 0);
}

void tst_frmUser::enterAndEscClose_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void tst_frmUser::enterAndEscClose()
{
    QFETCH(int, key);
    frmUser *f = open(u"admin"_s, true);
    // The key is sent to a text box, where it would be pressed in practice, rather than to the
    // button or the window.
    f->txtPassword[1]->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(f->txtPassword[1], Qt::Key(key));
    QVERIFY(!f->isLoaded());
    QVERIFY(m_main->frame.isEnabled());
    // Closing asks nothing and reports nothing.
    QVERIFY(desk().messages.isEmpty());
}

void tst_frmUser::openedFromTheMainWindow()
{
    m_main.reset();
    gUserName = u"admin"_s;
    gIsSuper = true;
    frmInfo *w = showMainWindow();
    // Nothing modal may be open before the menu is used, so what blocks the main window later is
    // the account window.
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    w->mnuUser->trigger();
    frmUser *f = nullptr;
    // The menu action hands back no pointer, so the window is looked up among the open forms by
    // its type; f stays null if it did not open.
    for (Form *form : Form::forms())
        if (auto *user = qobject_cast<frmUser *>(form))
            f = user;
    QVERIFY(f && f->isVisible());
    QVERIFY(!w->isEnabled());
    QCOMPARE(f->windowTitle(), u"当前用户:admin"_s);
    QCOMPARE(f->stbUser->tabIcon(0).pixmap(16).toImage(), w->iltPic().pixmap(10).toImage());
    click(f->cmdEdit[4]);
    // Closing the window must give the main window back to the user.
    QVERIFY(w->isEnabled());
}

HV_TEST_MAIN(tst_frmUser)
#include "tst_frmUser.moc"
