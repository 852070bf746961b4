/*
 * Tests the account rules straight against a small database, with no window in play. Before every
 * test function and data row, init() builds a new folder, connection and three accounts in a fixed
 * order, on which the later checks by position depend. The tests then fill an AccountRules::Save
 * and either ask checkSave() or checkDelete() for a refusal, or let write() change a Recordset and
 * read the table back through a second one. Refusals are compared as a whole: the message, the
 * field it points to, and whether that field is to be cleared.
 */
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/Connection.h"
#include "text/Password.h"
#include "data/Recordset.h"
#include "users/AccountRules.h"

#include <QtTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(AccountRules::Field)

/// The checks of the accounts without the window: clerk (ordinary), admin and boss (super users).
class tst_AccountRules : public QObject {
    Q_OBJECT

private slots:
    void init();
    // The connection goes before the folder, because its database was opened from a connection
    // string of that folder.
    void cleanup() { m_db.reset(); m_dir.reset(); }

    void checkSave_data();
    void checkSave();
    void lastSuperUser_data();
    void lastSuperUser();
    void storedFormTrimmedAndSalted();
    void write_data();
    void write();
    void failedWriteLeavesNothingPending();

private:
    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<Connection> m_db;
    // The very text stored for admin, handed to checkSave() through storedPassword so that no test
    // has to read it back.
    QString m_adminHash;
};

void tst_AccountRules::init()
{
    m_dir = std::make_unique<TestProgramDir>();
    m_db = std::make_unique<Connection>();
    m_db->open(m_dir->connectionString());
    // Emptied first, so that the row counts and the stored order below depend on these three
    // accounts alone.
    m_db->execute(u"delete from 系统管理员"_s);
    m_adminHash = Password::hash(u"pelko"_s);
    // The order counts: write() takes one step from the first row to reach admin, and its expected
    // lists begin clerk, admin, boss.
    for (const auto &[name, hash, super] : {std::tuple{u"clerk"_s, Password::hash(u"c1"_s), 0},
                                            std::tuple{u"admin"_s, m_adminHash, 1}, std::tuple{u"boss"_s, Password::hash(u"b1"_s), 1}})
        m_db->execute(u"insert into 系统管理员 (用户名, 密码, 权限) values (?, ?, ?)"_s, {name, hash, super});
}

// Several rows are wrong in more than one way, which pins the order of the checks: blank name,
// taken name, old password, new password.
void tst_AccountRules::checkSave_data()
{
    using F = AccountRules::Field;
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<AccountRules::Field>("field");
    QTest::addColumn<bool>("clear");
    const QString taken = u"用户名[%1]已存在,请换个用户名!"_s;
    const QString oldWrong = u"旧密码输入不正确或为空,请重新输入!"_s;
    const QString mismatch = u"新密码与确认密码输入不一致或都为空,请重新输入新密码!"_s;
    // The blanks round the name and the old password do not count: " admin " is still the
    // account's own name and " pelko " still matches its hash.
    QTest::newRow("all fine") << false << u" admin "_s << u" pelko "_s << u"n"_s << u"n"_s << QString() << F::None << false;
    QTest::newRow("own name in capitals") << false << u"ADMIN"_s << u"pelko"_s << u"n"_s << u"n"_s << QString() << F::None << false;
    // The old password is empty and the new ones differ as well, yet the name is what gets
    // reported.
    QTest::newRow("blank name before all else") << false << u"  "_s << u""_s << u""_s << u"x"_s << u"用户名不能为空,请重新输入!"_s << F::Name << false;
    // Boss collides with the stored boss because case is ignored, while the message quotes the
    // name as typed.
    QTest::newRow("another's name in other case, before the password") << false << u"Boss"_s << u"wrong"_s << u""_s << u""_s << taken.arg(u"Boss"_s) << F::Name << true;
    QTest::newRow("adding a taken name") << true << u" clerk"_s << u""_s << u"n"_s << u"n"_s << taken.arg(u"clerk"_s) << F::Name << true;
    QTest::newRow("adding needs no old password") << true << u"张三"_s << u""_s << u"n"_s << u"n"_s << QString() << F::None << false;
    QTest::newRow("old password empty") << false << u"admin"_s << u"   "_s << u"n"_s << u"n"_s << oldWrong << F::OldPassword << true;
    QTest::newRow("old password wrong, before the new ones") << false << u"admin"_s << u"pelk0"_s << u""_s << u""_s << oldWrong << F::OldPassword << true;
    // The two entries are equal, but nothing is left of them without their blanks, so they count
    // as empty.
    QTest::newRow("new password blanks only") << false << u"admin"_s << u"pelko"_s << u"  "_s << u"  "_s << mismatch << F::NewPassword << true;
    // The two are compared with their blanks: trimmed first, "abc" and "abc " would be equal and
    // the save would pass.
    QTest::newRow("confirmation a blank longer") << false << u"admin"_s << u"pelko"_s << u"abc"_s << u"abc "_s << mismatch << F::NewPassword << true;
}

void tst_AccountRules::checkSave()
{
    QFETCH(bool, adding);
    QFETCH(QString, name);
    QFETCH(QString, old);
    QFETCH(QString, fresh);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    QFETCH(AccountRules::Field, field);
    QFETCH(bool, clear);
    AccountRules::Save save;
    save.adding = adding;
    save.oldName = adding ? QString() : u"admin"_s;
    save.name = name;
    // Admin's hash suits every row: the changing ones all edit admin, and the adding ones need no
    // old password.
    save.storedPassword = [this] { return m_adminHash; };
    save.oldPassword = old;
    save.newPassword = fresh;
    save.confirmation = confirmation;
    // With the type set to Super below, nobody is demoted here, so the rule about the last super
    // user cannot interfere.
    save.wasSuper = !adding;
    save.type = AccountRules::Super;
    const AccountRules::Refusal refusal = AccountRules(*m_db).checkSave(save);
    QCOMPARE(refusal.message, message);
    QCOMPARE(refusal.field, field);
    QCOMPARE(refusal.clear, clear);
}

void tst_AccountRules::lastSuperUser_data()
{
    QTest::addColumn<int>("supers"); ///< super users left in the table: admin, then boss
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("isSuper");
    QTest::addColumn<QString>("deleteRefusal");
    QTest::addColumn<QString>("demoteRefusal");
    const QString lastDelete = u"不能删除最后一个超级用户!"_s;
    const QString lastDemote = u"最后一个超级用户不能改为普通用户!"_s;
    QTest::newRow("own account") << 2 << u" admin "_s << true << u"不能删除当前登录的用户!"_s << QString();
    QTest::newRow("another super user of two") << 2 << u"boss"_s << true << QString() << QString();
    // Both reasons against deleting apply here; the one about the account logged in is given
    // first.
    QTest::newRow("the last super user") << 1 << u"admin"_s << true << u"不能删除当前登录的用户!"_s << lastDemote;
    // The same data as the row above except for the user logged in, which lastSuperUser() takes
    // from the end of this row's name.
    QTest::newRow("the last super user, not logged in") << 1 << u"admin"_s << true << lastDelete << lastDemote;
    QTest::newRow("an ordinary account") << 1 << u"clerk"_s << false << QString() << QString();
}

void tst_AccountRules::lastSuperUser()
{
    QFETCH(int, supers);
    QFETCH(QString, account);
    QFETCH(bool, isSuper);
    QFETCH(QString, deleteRefusal);
    QFETCH(QString, demoteRefusal);
    // Boss is demoted rather than deleted, so the table keeps three rows and admin is the one
    // super user left.
    if (supers < 2)
        m_db->execute(u"update 系统管理员 set 权限 = 0 where 用户名 = 'boss'"_s);
    const AccountRules rules(*m_db);
    QCOMPARE(rules.superUsers(), supers);
    // The row's name is part of the test data: renaming it so that it no longer ends in "not
    // logged in" makes admin the user again.
    const QString loggedIn = QString::fromUtf8(QTest::currentDataTag()).endsWith(u"not logged in"_s) ? u"clerk"_s : u"admin"_s;
    QCOMPARE(rules.checkDelete(account, isSuper, loggedIn), deleteRefusal);

    // A change to an ordinary user with the right old password and matching new ones, so that the
    // type is the one thing left to refuse.
    AccountRules::Save save;
    save.oldName = account.trimmed();
    save.name = account;
    save.storedPassword = [this] { return m_adminHash; };
    save.oldPassword = u"pelko"_s;
    save.newPassword = save.confirmation = u"p2"_s;
    save.wasSuper = isSuper;
    save.type = AccountRules::Ordinary;
    if (account.trimmed() != u"admin"_s)
        return; // the other accounts' own passwords are not the one given here
    const AccountRules::Refusal refusal = rules.checkSave(save);
    QCOMPARE(refusal.message, demoteRefusal);
    QCOMPARE(refusal.field, demoteRefusal.isEmpty() ? AccountRules::Field::None : AccountRules::Field::Type);
}

void tst_AccountRules::storedFormTrimmedAndSalted()
{
    const QString first = AccountRules::storedForm(u" Secret-1 "_s);
    const QString second = AccountRules::storedForm(u"Secret-1"_s);
    // Trimmed, both inputs are the same password, so the difference can come only from the salt.
    QVERIFY(first != second);
    QVERIFY(Password::verify(first, u"Secret-1"_s));
    QVERIFY(Password::verify(second, u"  Secret-1"_s));
    QVERIFY(!first.contains(u"Secret"_s, Qt::CaseInsensitive));
}

void tst_AccountRules::write_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("accounts"); ///< 用户名:权限 of every row in stored order after the write
    QTest::newRow("adding, name trimmed") << true << u"  张三 "_s << int(AccountRules::Ordinary)
                                          << QStringList{u"clerk:0"_s, u"admin:1"_s, u"boss:1"_s, u"张三:0"_s};
    // Seventeen letters, a to q, go in and sixteen, a to p, are stored.
    QTest::newRow("adding, name cut to the column") << true << u"abcdefghijklmnopq"_s << int(AccountRules::Super)
                                                    << QStringList{u"clerk:0"_s, u"admin:1"_s, u"boss:1"_s,
                                                                   u"abcdefghijklmnop:1"_s};
    QTest::newRow("changing the current row") << false << u" 管理员 "_s << int(AccountRules::Ordinary)
                                              << QStringList{u"clerk:0"_s, u"管理员:0"_s, u"boss:1"_s};
}

void tst_AccountRules::write()
{
    QFETCH(bool, adding);
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QStringList, accounts);
    Recordset rs;
    rs.open(u"select * from 系统管理员"_s, *m_db, CursorType::Dynamic, LockType::Pessimistic);
    // A Recordset opens on its first row, clerk; one step makes admin the row that a change writes
    // to.
    rs.moveNext(); // admin
    AccountRules::Save save;
    save.adding = adding;
    save.name = name;
    // The outer blanks are dropped and the inner one stays, so the stored form has to verify with
    // "neu 1".
    save.newPassword = save.confirmation = u" neu 1 "_s;
    save.type = AccountRules::Type(type);
    AccountRules::write(rs, save);

    // A second Recordset shows what reached the database, not what rs still holds.
    Recordset check;
    check.open(u"select * from 系统管理员"_s, *m_db, CursorType::Static, LockType::ReadOnly);
    QStringList stored;
    for (; !check.eof(); check.moveNext()) {
        stored << check.field(u"用户名"_s).text() + u':' + QString::number(check.field(u"权限"_s).toBool());
        const QString password = check.field(u"密码"_s).text();
        // The written account is entry 3 when adding, after the three seeded ones, and entry 1
        // when admin is changed. Just that row may verify with the new password, so a write to
        // another row fails here.
        const bool written = check.field(u"用户名"_s).text() == accounts.value(adding ? 3 : 1).section(u':', 0, 0);
        QCOMPARE(Password::verify(password, u"neu 1"_s), written);
        QVERIFY(!password.contains(u"neu"_s));
    }
    QCOMPARE(stored, accounts);
}

void tst_AccountRules::failedWriteLeavesNothingPending()
{
    // Makes the insert fail inside the database, after write() has begun. A temporary SQLite
    // trigger ends with its connection, so cleanup() removes it too.
    m_db->execute(u"create temp trigger refuse before insert on 系统管理员 begin select raise(abort, 'refused'); end"_s);
    Recordset rs;
    rs.open(u"select * from 系统管理员"_s, *m_db, CursorType::Dynamic, LockType::Pessimistic);
    AccountRules::Save save;
    save.adding = true;
    save.name = u"张三"_s;
    save.newPassword = save.confirmation = u"n"_s;
    QVERIFY_THROWS_EXCEPTION(std::exception, AccountRules::write(rs, save));
    // The row begun must be given up as well: a pending one would leave rs in an edit mode or
    // count as a fourth record.
    QCOMPARE(rs.editMode(), EditMode::None);
    QCOMPARE(rs.recordCount(), 3);
    Recordset check;
    check.open(u"select count(*) from 系统管理员"_s, *m_db, CursorType::Static, LockType::ReadOnly);
    QCOMPARE(check.field(0).value().toInt(), 3);
}

HV_TEST_MAIN(tst_AccountRules)
#include "tst_AccountRules.moc"
