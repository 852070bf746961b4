#pragma once

#include <QString>

#include <optional>

class Connection;
class Recordset;

/// The rules of logging in on the accounts of table 系统管理员: the check of a typed password and
/// whether the delivered account still takes its initial password. No widgets: the login window
/// hands over what its fields hold and shows what comes back.
class LoginRules {
public:
    explicit LoginRules(Connection &connection) : m_connection(connection) {}

    /// The account the database is delivered with.
    static QString initialAccount();
    /// The login window's hint naming that account and its initial password.
    static QString initialHint();

    /// What a login attempt comes to.
    struct Verdict {
        enum Kind { Accepted, EmptyPassword, WrongPassword };
        Kind kind = WrongPassword;
        QString message;  ///< what the window shows when refused
        QString userName; ///< the account's name without blanks around it, once accepted
        bool isSuper = false;
        bool accepted() const { return kind == Accepted; }
    };

    /// Checks the password typed for the account chosen by name, in order: nothing typed (blanks
    /// count as typed), then the account and its stored password (the typed text trimmed).
    /// accounts is opened on the chosen account, as the shared record set of the window is.
    Verdict check(Recordset &accounts, const QString &name, const QString &typed) const;

    /// The stored password of the delivered account, or nothing when there is no such account
    /// or it cannot be read.
    std::optional<QString> initialAccountPassword() const;
    /// The stored form accepts the initial password. Slow (a password hash) and free of the
    /// database: it may run beside the window.
    static bool takesInitialPassword(const QString &stored);

private:
    Connection &m_connection;
};
