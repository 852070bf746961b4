#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// The tables, the view v员工详细资料 and the starter content of Data.mdb.
namespace Schema {

/// The initial password of the account admin; the make-database tool takes another as a setting.
inline constexpr auto DefaultAdminPassword = u"pelko";

/// The most characters the login window's password box takes.
inline constexpr int MaxPasswordLength = 50;

/// Creates a new database file at path (which must not exist), readable and writable by its
/// owner only, with every table, the view, the indexes and the starter content: the account admin
/// with the given password (at most MaxPasswordLength characters without the blanks around it,
/// or it could never be typed),
/// the list of reference tables and a starter list in each reference table.
void createDatabase(const QString &path, const QString &adminPassword = QString::fromUtf16(DefaultAdminPassword));

/// A column as the file declares it: its name and its declared type with key and default.
struct Column {
    QString name;
    QString type;
};

struct Table {
    QString name;
    QList<Column> columns;
};

/// The file's tables in the order they are created (the change log and the search index aside),
/// the reference tables among them; the server's schema is made from the same list.
QList<Table> tables();

/// A reference table: one column named like the table, its width, and its starter list.
struct ReferenceList {
    QString table;
    int width = 0;
    QStringList entries;
};
QList<ReferenceList> referenceLists();

/// The employees' pictures, one row per employee keyed by 员工编号: the encoded bytes, their
/// format (JPEG or PNG) and their size in pixels. Files of earlier versions lack it (an upgrade
/// step adds it), so it stands apart from tables(); every new database has it.
Table photoTable();
/// The file's statement that creates photoTable().
QString photoTableStatement();
/// What the change log keeps of a changed picture in place of its bytes.
inline constexpr auto PhotoChangedMark = u"照片已修改";

/// The fourteen reference tables, in the order 可查询列表清单 lists them.
QStringList referenceTables();

/// The columns of 员工详细资料 in table order (the view has the same names in the same order).
QStringList employeeColumns();

/// The text columns of 员工详细资料 (VARCHAR and LONGTEXT), in table order.
QStringList employeeTextColumns();

/// The long text columns of 员工详细资料 (LONGTEXT), in table order.
QStringList employeeLongTextColumns();

/// The yearly certifications (资格认证) and the deaths registered (去世登记).
inline constexpr auto CertificationTable = u"资格认证";
inline constexpr auto DeathTable = u"去世登记";

/// The tables of tables() that files and server databases made before them lack: a new database
/// has them, an older one gets them when it is brought up to date.
QStringList laterTables();
/// Their indexes, one statement each.
QStringList laterTableIndexes();
/// The statements that create them and their indexes in a file.
QStringList laterTableStatements();

/// The statements that create the first schema without content (for tests that need a bare
/// file): the tables of laterTables() are not among them.
QStringList schemaStatements();

/// The objects that later versions of the program add to a file of this schema (a search index,
/// a change log, their triggers), one statement each. A file may hold any of them, each exactly
/// as created here; a restore refuses any other object. Register a new object of the program here.
QStringList laterObjectStatements();

/// Definitions of those objects that earlier versions made and that a file may still hold
/// instead (the program replaces them when it opens the file), one statement each.
QStringList formerObjectStatements();

} // namespace Schema
