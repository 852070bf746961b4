#include "AccountRules.h"

#include "data/Connection.h"
#include "text/Password.h"
#include "data/Recordset.h"

#include <QVariantList>

using namespace Qt::StringLiterals;

AccountRules::Refusal AccountRules::checkSave(const Save &save) const
{
    // 1. A name.
    const QString name = save.name.trimmed();
    if (name.isEmpty())
        return {u"用户名不能为空,请重新输入!"_s, Field::Name};

    // 2. Not another account's name (letter case aside): the account being changed is left out.
    QString sql = u"select 用户名 from 系统管理员 where 用户名 = ? collate nocase"_s;
    QVariantList params{name};
    if (!save.adding) {
        sql += u" and 用户名 <> ?"_s;
        params << save.oldName;
    }
    Recordset check;
    check.open(sql, m_connection, CursorType::Dynamic, LockType::ReadOnly, params);
    if (!check.eof())
        return {u"用户名["_s + name + u"]已存在,请换个用户名!"_s, Field::Name, true};

    // 3. The account's own password, also when a super user changes another account.
    if (!save.adding) {
        const QString old = save.oldPassword.trimmed();
        if (old.isEmpty() || !Password::verify(save.storedPassword ? save.storedPassword() : QString(), old))
            return {u"旧密码输入不正确或为空,请重新输入!"_s, Field::OldPassword, true};
    }

    // 4. The new password twice, exactly as typed.
    if (save.newPassword.trimmed().isEmpty() || save.newPassword != save.confirmation)
        return {u"新密码与确认密码输入不一致或都为空,请重新输入新密码!"_s, Field::NewPassword, true};

    // Without a super user nobody could manage the accounts again.
    if (!save.adding && save.type == Ordinary && save.wasSuper && superUsers() <= 1)
        return {u"最后一个超级用户不能改为普通用户!"_s, Field::Type};
    return {};
}

QString AccountRules::checkDelete(const QString &name, bool isSuper, const QString &loggedIn) const
{
    // Nobody would be logged in as an account that is gone.
    if (name.trimmed() == loggedIn)
        return u"不能删除当前登录的用户!"_s;
    if (isSuper && superUsers() <= 1)
        return u"不能删除最后一个超级用户!"_s;
    return {};
}

void AccountRules::write(Recordset &accounts, const Save &save)
{
    const QString stored = storedForm(save.newPassword);
    try {
        if (save.adding)
            accounts.addNew();
        ::Field user = accounts.field(u"用户名"_s);
        user = user.fitted(save.name.trimmed());
        accounts.field(u"密码"_s) = stored;
        accounts.field(u"权限"_s) = int(save.type);
        accounts.update();
    } catch (...) {
        dropPendingChange(accounts);
        throw;
    }
}

QString AccountRules::storedForm(const QString &password)
{
    return Password::hash(password);
}

int AccountRules::superUsers() const
{
    Recordset rs;
    rs.open(u"select 权限 from 系统管理员"_s, m_connection, CursorType::Dynamic, LockType::ReadOnly);
    int count = 0;
    for (; !rs.eof(); rs.moveNext())
        if (rs.field(u"权限"_s).toBool())
            ++count;
    return count;
}
