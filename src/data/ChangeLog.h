#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class Connection;

/// The change log in the database file, table 变更记录: one entry per changed field of every
/// write (a new employee: one entry whose value is its whole row) to the employees, departments, the company row, the accounts, the reference lists and
/// the notices. The entries are written by triggers of the connection (temporary ones, kept out
/// of the file), inside the statement that makes the change: a change and its entries are
/// stored or rolled back together, and a write that changes nothing leaves no entry. The entries
/// of one transaction share an event number. Entries are only ever added.
namespace ChangeLog {

inline constexpr auto Table = u"变更记录";

/// The statements that create the log in a file (its table and indexes), exactly as run.
QStringList objectStatements();

/// Where the entries get their account from (the logged-in user); set once by the program.
void setAccountSource(std::function<QString()> source);
/// The account the source names now (empty without a source).
QString currentAccount();

/// While it lives, the entries written on connection carry text as their 说明 (an import and its
/// file, a department delete, a restore).
class Note {
public:
    Note(Connection &connection, const QString &text);
    ~Note();
    Note(const Note &) = delete;
    Note &operator=(const Note &) = delete;

private:
    Connection &m_connection;
    QString m_previous;
};

/// The field a new employee's entry shows: its one entry holds the whole row.
inline constexpr auto WholeRow = u"(整行)";

/// One entry as the windows show it.
struct Entry {
    qint64 id = 0;
    qint64 event = 0;
    QString time;    ///< yyyy-MM-dd HH:mm:ss, local time
    QString account;
    QString kind;    ///< 新增, 修改, 删除 or 恢复
    QString table;
    QString key;
    QString field;
    QVariant oldValue;
    QVariant newValue;
    qint64 row = 0;  ///< the rowid of the record in its table
    QString note;
};

/// A value of an entry as the windows show it: NULL as "", the rest as stored.
QString shown(const QVariant &value);

/// The entries of one employee, newest first: those under its number and under the numbers it
/// had before (followed back through the changes of 员工编号).
QList<Entry> employeeHistory(Connection &connection, const QString &number);

struct Filter {
    QString from;     ///< yyyy-MM-dd, inclusive; empty: no bound
    QString to;       ///< yyyy-MM-dd, inclusive
    QString account;  ///< exact; empty: any
    QString table;    ///< exact; empty: any
    QString key;      ///< part of the record's key
    QString text;     ///< part of the field, the old or new value or the note
};
/// The entries that pass the filter, newest first.
QList<Entry> search(Connection &connection, const Filter &filter);
/// Every account and table named in the log, for the filter lists.
QStringList accounts(Connection &connection);
QStringList tables(Connection &connection);

/// The texts of the entry of a restore of the whole database from file that brought back
/// employees people: 记录键, 新值 and 说明.
struct RestoreEntry {
    QString key;
    QString newValue;
    QString note;
};
RestoreEntry databaseRestoreEntry(const QString &file, qint64 employees);

/// Writes the entry of a restore of the whole database from file into the restored file.
void recordDatabaseRestore(Connection &connection, const QString &file);

/// Bringing deleted employees back from the log.
struct DeletedEmployee {
    qint64 row = 0;
    QString number;
    QString name;
    QVariant department;      ///< the stored 隶属部门 (a department id)
    bool departmentExists = false;
};
/// The employees deleted in event, or only the one of row when given.
QList<DeletedEmployee> deletedEmployees(Connection &connection, qint64 event, std::optional<qint64> row = {});
/// The numbers among them that an employee holds now (letter case aside).
QStringList takenNumbers(Connection &connection, const QList<DeletedEmployee> &employees);
/// Puts the employees back in one transaction, each row as it was stored (its rowid too when it
/// is free); those whose department is gone go to department. Raises and writes nothing when a
/// number is taken or a department is missing.
void restoreEmployees(Connection &connection, qint64 event, const QList<DeletedEmployee> &employees,
                      std::optional<int> department = {});

/// Bringing back a department deleted with its people, from the event of its delete.
struct DeletedDepartment {
    qint64 id = 0;
    QString name;
    QString parent;   ///< empty for a top-level department
    QString duties;
    int level = 1;
    /// The ids of the direct sub-departments the delete made top-level ones.
    QList<qint64> lifted;
};
/// The department deleted in event; nullopt when the event deleted none.
std::optional<DeletedDepartment> deletedDepartment(Connection &connection, qint64 event);

/// What a department's restore did.
struct DepartmentRestore {
    qint64 id = 0;       ///< the department's id now: its own when it was free
    int people = 0;
    QStringList movedBack; ///< the sub-departments under it again
    QStringList leftWhere; ///< those that have moved since the delete, left where they are
};
/// Puts the department back in one transaction, under its parent when it had one, with its
/// people, and its former direct sub-departments under it again where they are still top-level
/// departments of level 1 as the delete left them. Raises and writes nothing when its name is
/// taken, its parent is gone or full, or a number of its people is taken.
DepartmentRestore restoreDepartment(Connection &connection, qint64 event);

} // namespace ChangeLog
