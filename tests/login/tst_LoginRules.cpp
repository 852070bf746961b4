#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/Connection.h"
#include "text/Password.h"
#include "data/Recordset.h"
#include "login/LoginRules.h"

#include <QtTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(LoginRules::Verdict::Kind)

/// The login's rules without the window, on the delivered admin (super user, initial password),
/// clerk with a blank after the name (ordinary) and guest with the empty password.
class tst_LoginRules : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_db.reset(); m_dir.reset(); }

    void check_data();
    void check();
    void initialPassword_data();
    void initialPassword();

private:
    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<Connection> m_db;
};

void tst_LoginRules::init()
{
    m_dir = std::make_unique<TestProgramDir>();
    m_db = std::make_unique<Connection>();
    m_db->open(m_dir->connectionString());
    for (const auto &[name, password] : {std::pair{u"clerk "_s, u"secret"_s}, std::pair{u"guest"_s, QString()}})
        m_db->execute(u"insert into 系统管理员 (用户名, 密码, 权限) values (?, ?, 0)"_s, {name, Password::hash(password)});
}

void tst_LoginRules::check_data()
{
    using K = LoginRules::Verdict::Kind;
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<K>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("super");
    const QString wrong = u"密码错误!"_s;
    QTest::newRow("nothing typed, before the account") << u"nobody"_s << QString() << K::EmptyPassword
                                                       << u"输入密码不能为空!"_s << QString() << false;
    QTest::newRow("delivered password") << u"admin"_s << u"pelko"_s << K::Accepted << QString() << u"admin"_s << true;
    QTest::newRow("blanks around the password") << u"admin"_s << u" pelko  "_s << K::Accepted << QString()
                                                << u"admin"_s << true;
    QTest::newRow("blanks compare as the empty password") << u"admin"_s << u"   "_s << K::WrongPassword << wrong
                                                          << QString() << false;
    QTest::newRow("blanks open the empty password") << u"guest"_s << u"  "_s << K::Accepted << QString()
                                                    << u"guest"_s << false;
    QTest::newRow("letter case counts") << u"admin"_s << u"PELKO"_s << K::WrongPassword << wrong << QString() << false;
    QTest::newRow("another account's password") << u"clerk "_s << u"pelko"_s << K::WrongPassword << wrong
                                                << QString() << false;
    QTest::newRow("no such account") << u"Admin"_s << u"pelko"_s << K::WrongPassword << wrong << QString() << false;
    QTest::newRow("ordinary user, name trimmed") << u"clerk "_s << u"secret"_s << K::Accepted << QString()
                                                 << u"clerk"_s << false;
}

void tst_LoginRules::check()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(LoginRules::Verdict::Kind, kind);
    QFETCH(QString, message);
    QFETCH(QString, user);
    QFETCH(bool, super);
    Recordset accounts;
    accounts.open(u"select * from 系统管理员"_s, *m_db, CursorType::Dynamic, LockType::Pessimistic);
    const LoginRules::Verdict verdict = LoginRules(*m_db).check(accounts, name, typed);
    QCOMPARE(verdict.kind, kind);
    QCOMPARE(verdict.message, message);
    QCOMPARE(verdict.userName, user);
    QCOMPARE(verdict.isSuper, super);
    // The record set is left on the chosen account once the password was compared.
    if (kind == LoginRules::Verdict::EmptyPassword)
        QCOMPARE(accounts.recordCount(), 3);
    else if (kind == LoginRules::Verdict::Accepted)
        QCOMPARE(accounts.field(u"用户名"_s).text(), name);
}

void tst_LoginRules::initialPassword_data()
{
    QTest::addColumn<QString>("sql"); ///< run on the accounts first
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("takes");
    QTest::newRow("as delivered") << QString() << QVariantList() << true << true;
    QTest::newRow("set again with blanks around it") << u"update 系统管理员 set 密码 = ? where 用户名 = 'admin'"_s
                                                     << QVariantList{Password::hash(u" pelko "_s)} << true << true;
    QTest::newRow("changed") << u"update 系统管理员 set 密码 = ? where 用户名 = 'admin'"_s
                             << QVariantList{Password::hash(u"另一个密码"_s)} << true << false;
    QTest::newRow("name with blanks after it") << u"update 系统管理员 set 用户名 = 'admin  ' where 用户名 = 'admin'"_s
                                               << QVariantList() << true << true;
    QTest::newRow("stored in the clear") << u"update 系统管理员 set 密码 = 'pelko' where 用户名 = 'admin'"_s
                                         << QVariantList() << true << false;
    QTest::newRow("no such account") << u"delete from 系统管理员 where 用户名 = 'admin'"_s << QVariantList() << false
                                     << false;
    QTest::newRow("no account table") << u"drop table 系统管理员"_s << QVariantList() << false << false;
}

void tst_LoginRules::initialPassword()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(bool, found);
    QFETCH(bool, takes);
    if (!sql.isEmpty())
        m_db->execute(sql, params);
    QCOMPARE(LoginRules::initialHint(), u"默认帐号密码 admin pelko"_s);
    const std::optional<QString> stored = LoginRules(*m_db).initialAccountPassword();
    QCOMPARE(stored.has_value(), found);
    QCOMPARE(stored && LoginRules::takesInitialPassword(*stored), takes);
}

HV_TEST_MAIN(tst_LoginRules)
#include "tst_LoginRules.moc"
