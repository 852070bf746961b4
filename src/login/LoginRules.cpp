/*
 * Decides a login from the account table and the typed text, and reports the outcome as a Verdict
 * instead of showing anything. The question about the initial password is split in two: a read of
 * the stored value, which needs the connection, and a static comparison that touches no shared
 * state and so can run on another thread.
 */
#include "LoginRules.h"

#include "data/Connection.h"
#include "text/Password.h"
#include "data/Recordset.h"
#include "data/Schema.h"

using namespace Qt::StringLiterals;

QString LoginRules::initialAccount()
{
    return u"admin"_s;
}

QString LoginRules::initialHint()
{
    return u"默认帐号密码 "_s + initialAccount() + u' ' + QString::fromUtf16(Schema::DefaultAdminPassword);
}

LoginRules::Verdict LoginRules::check(Recordset &accounts, const QString &name, const QString &typed) const
{
    Verdict verdict;
    // Blanks count as characters here; they are trimmed only when the password is compared.
    if (typed.isEmpty()) {
        verdict.kind = Verdict::EmptyPassword;
        verdict.message = u"输入密码不能为空!"_s;
        return verdict;
    }
    if (accounts.isOpen())
        accounts.close();
    accounts.open(u"select * from 系统管理员 where 用户名 = ?"_s, m_connection, CursorType::Dynamic,
                  LockType::Pessimistic, {name});
    // eof is tested first, since without a row there is no 密码 to read. An unknown account and a
    // wrong password end in the same verdict and message.
    if (accounts.eof() || !Password::verify(accounts.field(u"密码"_s).text(), typed)) {
        verdict.kind = Verdict::WrongPassword;
        verdict.message = u"密码错误!"_s;
        return verdict;
    }
    verdict.kind = Verdict::Accepted;
    verdict.isSuper = accounts.field(u"权限"_s).toBool();
    verdict.userName = name.trimmed();
    return verdict;
}

std::optional<QString> LoginRules::initialAccountPassword() const
{
    try {
        Recordset rs;
        // The stored name is trimmed in the query, so blanks saved around it do not hide the
        // account.
        rs.open(u"select 密码 from 系统管理员 where trim(用户名) = ?"_s, m_connection, CursorType::Static,
                LockType::ReadOnly, {initialAccount()});
        if (rs.eof())
            return std::nullopt;
        return rs.field(u"密码"_s).text();
    } catch (const std::exception &) {
        return std::nullopt; // no hint is better than a wrong one
    }
}

bool LoginRules::takesInitialPassword(const QString &stored)
{
    return Password::verify(stored, QString::fromUtf16(Schema::DefaultAdminPassword));
}
