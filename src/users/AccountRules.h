#pragma once

#include <QString>

#include <functional>

class Connection;
class Recordset;

/// The rules of the accounts in table 系统管理员: what a save checks and in which order, who may
/// be deleted, and the stored form of a password (only through data/Password). No widgets: the
/// user window hands over what its fields hold.
class AccountRules {
public:
    enum Type { Ordinary = 0, Super = 1 };

    explicit AccountRules(Connection &connection) : m_connection(connection) {}

    /// A save as the window asks for it.
    struct Save {
        bool adding = false;
        /// The trimmed name of the account being changed (left out of the name check).
        QString oldName;
        QString name;          ///< as typed
        /// The stored 密码 of the account being changed, read when the old password is checked.
        std::function<QString()> storedPassword;
        QString oldPassword;   ///< as typed
        QString newPassword;   ///< as typed
        QString confirmation;  ///< as typed
        /// The account being changed is a super user now; the type chosen for it.
        bool wasSuper = false;
        Type type = Ordinary;
    };

    /// The field a refused save points the user to.
    enum class Field { None, Name, OldPassword, NewPassword, Type };
    struct Refusal {
        QString message; ///< empty: the save may go on
        Field field = Field::None;
        /// What was typed there is emptied (both new-password boxes for NewPassword).
        bool clear = false;
        explicit operator bool() const { return !message.isEmpty(); }
    };

    /// The checks of a save, in order: a name, not another account's (letter case aside), the old
    /// password of the account when changing it, the new password twice, and the last super user
    /// kept.
    Refusal checkSave(const Save &save) const;
    /// Why an account may not be deleted, or empty: the logged-in user's own, the last super user.
    QString checkDelete(const QString &name, bool isSuper, const QString &loggedIn) const;

    /// Writes a save the checks let through into accounts: a new row when adding, else its
    /// current row; the name trimmed and cut to the column's width, the new password only in its
    /// stored form, the type. A failed write leaves no change pending on accounts.
    static void write(Recordset &accounts, const Save &save);

    /// The stored form of a new password, with a salt of its own.
    static QString storedForm(const QString &password);
    /// Super users among all accounts.
    int superUsers() const;

private:
    Connection &m_connection;
};
