/*
 * Reads the change log back for display and rebuilds deleted employees and departments from it.
 * The display queries all run through entriesOf, which fills the entries and then replaces
 * department ids and JSON rows by readable text. For a restore, the entries of one delete event,
 * one per field, are gathered into records, checked against what the tables hold now, and inserted
 * within one transaction under a Note. Where the connection has LogValuesAsJson, the logged values
 * are JSON on a server and need unpacking; otherwise they are plain values in the file.
 */
#include "data/ChangeLog.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "core/RuntimeError.h"
#include "data/Schema.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

const QString Employees = u"员工详细资料"_s;
// entriesOf reads these columns by position, 0 to 11, so a change of order here must be made there
// too.
const QString EntryColumns = u"id, 事件, 时间, 帐号, 类别, 表名, 记录键, 字段, 旧值, 新值, 行号, 说明"_s;

/// The name of department id: its name now, or for a department since deleted its name when
/// it was deleted; empty when neither is known.
QString departmentName(Connection &connection, qint64 id)
{
    Recordset rs;
    rs.open(u"select 隶属部门 from 隶属部门 where id = ?"_s, connection, CursorType::ForwardOnly, LockType::ReadOnly, {id});
    if (!rs.eof())
        return rs.field(0).text();
    rs.close();
    // On the server, #>> '{}' takes the whole JSON value out as text, so the id is compared, and
    // bound below, as text; in the file it is compared as a number.
    const QString value = connection.can(EngineFeature::LogValuesAsJson) ? u"旧值 #>> '{}' = ?"_s : u"旧值 = ?"_s;
    // The delete's entry for the field id holds the number in 旧值 and the department's name as its
    // record key. The same id can be deleted more than once, for instance after a restore, so the
    // newest entry decides.
    rs.open(u"select 记录键 from 变更记录 where 表名 = '隶属部门' and 类别 = '删除' and 字段 = 'id' and %1 "
            "order by id desc limit 1"_s.arg(value),
            connection, CursorType::ForwardOnly, LockType::ReadOnly,
            {connection.can(EngineFeature::LogValuesAsJson) ? QVariant(QString::number(id)) : QVariant(id)});
    return rs.eof() ? QString() : rs.field(0).text();
}

/// An employee's department logged as its stored id (a removed row keeps its values as stored)
/// is shown by the department's name, as the other entries show it.
void showDepartmentNames(Connection &connection, QList<ChangeLog::Entry> &entries)
{
    // Remembers each id's name for this call, the empty answer included, so an id that occurs in
    // many entries is looked up once.
    QHash<qint64, QString> names;
    const auto named = [&](QVariant &value) {
        // Only a number is taken for an id; text is left alone, as it already names the
        // department.
        const int type = value.typeId();
        if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::Double)
            return;
        const qint64 id = value.toLongLong();
        auto found = names.constFind(id);
        if (found == names.cend())
            found = names.insert(id, departmentName(connection, id));
        // An id whose name is not known stays visible as the number.
        if (!found->isEmpty())
            value = *found;
    };
    for (ChangeLog::Entry &e : entries) {
        if (e.table != Employees || e.field != u"隶属部门")
            continue;
        named(e.oldValue);
        named(e.newValue);
    }
}

/// A new employee's entry holds the whole row as a JSON object: it is shown as its fields in the
/// table's order, "列：值" joined by "；", the empty ones left out.
void showWholeRows(QList<ChangeLog::Entry> &entries)
{
    QStringList columns;
    for (ChangeLog::Entry &e : entries) {
        // Only an entry that adds an employee, with no field name and a text value, can hold a
        // whole row. A value that turns out not to be a JSON object is left as it is.
        if (e.kind != u"新增" || e.table != Employees || !e.field.isEmpty() || e.newValue.typeId() != QMetaType::QString)
            continue;
        const QJsonDocument row = QJsonDocument::fromJson(e.newValue.toString().toUtf8());
        if (!row.isObject())
            continue;
        // Fetched at most once, and only when some entry needs it.
        if (columns.isEmpty())
            columns = Schema::employeeColumns();
        const QJsonObject values = row.object();
        QStringList shown;
        for (const QString &column : std::as_const(columns)) {
            const QJsonValue value = values.value(column);
            QString text;
            // JSON null, a missing column and an empty string all leave text empty and are
            // dropped. Seventeen significant digits are enough to tell any two doubles apart, and
            // a whole number such as 42 still shows as 42.
            if (value.isString())
                text = value.toString();
            else if (value.isDouble())
                text = QString::number(value.toDouble(), 'g', 17);
            if (!text.isEmpty())
                shown << column + u"："_s + text;
        }
        e.field = QString::fromUtf16(ChangeLog::WholeRow);
        e.newValue = shown.join(u"；"_s);
    }
}

// The statement must select EntryColumns in their order. The log is read to its end before the
// display steps run, because showDepartmentNames makes queries of its own on the same connection.
QList<ChangeLog::Entry> entriesOf(Connection &connection, const QString &sql, const QVariantList &params)
{
    Recordset rs;
    rs.open(sql, connection, CursorType::ForwardOnly, LockType::ReadOnly, params);
    QList<ChangeLog::Entry> entries;
    for (; !rs.eof(); rs.moveNext()) {
        ChangeLog::Entry e;
        e.id = rs.field(0).value().toLongLong();
        e.event = rs.field(1).value().toLongLong();
        e.time = rs.field(2).text();
        e.account = rs.field(3).text();
        e.kind = rs.field(4).text();
        e.table = rs.field(5).text();
        e.key = rs.field(6).text();
        e.field = rs.field(7).text();
        e.oldValue = rs.field(8).value();
        e.newValue = rs.field(9).value();
        e.row = rs.field(10).value().toLongLong();
        e.note = rs.field(11).text();
        entries.append(e);
    }
    showDepartmentNames(connection, entries);
    showWholeRows(entries);
    return entries;
}

// The column name is put into the SQL unquoted, four times, so pass only fixed names, as accounts
// and tables do.
QStringList distinctOf(Connection &connection, const QString &column)
{
    Recordset rs;
    rs.open(u"select distinct %1 from 变更记录 where %1 is not null and %1 <> '' order by %1"_s.arg(column), connection,
            CursorType::ForwardOnly, LockType::ReadOnly);
    QStringList values;
    for (; !rs.eof(); rs.moveNext())
        values << rs.field(0).text();
    return values;
}

/// The employees' columns and their declared types: the file's own, the program's on the server.
QList<std::pair<QString, QString>> storedColumns(Connection &connection)
{
    // restoreRows builds its insert from this list, so a column left out here would not be brought
    // back.
    QList<std::pair<QString, QString>> columns;
    if (connection.can(EngineFeature::LogValuesAsJson)) {
        for (const Schema::Table &table : Schema::tables())
            if (table.name == Employees)
                for (const Schema::Column &column : table.columns)
                    columns.append({column.name, column.type});
        return columns;
    }
    Recordset rs;
    rs.open(u"select name, type from pragma_table_info('员工详细资料')"_s, connection, CursorType::ForwardOnly,
            LockType::ReadOnly);
    for (; !rs.eof(); rs.moveNext())
        columns.append({rs.field(0).text(), rs.field(1).text()});
    return columns;
}

/// The server's type a logged value goes back to, for a declared type (a text of any width
/// goes as text: the column checks its width).
QString serverCast(const QString &declared)
{
    // Cuts at the first blank and then at the first parenthesis: "VARCHAR(16)" becomes VARCHAR and
    // goes as text, while "INTEGER PRIMARY KEY" becomes INTEGER and goes as bigint.
    const QString base = declared.section(u' ', 0, 0).section(u'(', 0, 0).toUpper();
    if (base == u"SMALLINT" || base == u"BIT")
        return u"smallint"_s;
    if (base == u"INTEGER")
        return u"bigint"_s;
    if (base == u"DATE")
        return u"date"_s;
    return u"text"_s;
}

/// "%text%" for a LIKE with "\" as its escape: the user's % and _ stand for themselves.
QString containing(const QString &text)
{
    QString escaped = text;
    // The backslash must be doubled first; done last, it would also double the ones just added
    // before % and _. The input 50%_ becomes %50\%\_% in the end.
    escaped.replace(u'\\', u"\\\\"_s).replace(u'%', u"\\%"_s).replace(u'_', u"\\_"_s);
    return u'%' + escaped + u'%';
}

} // namespace

namespace ChangeLog {

QString shown(const QVariant &value)
{
    if (value.isNull())
        return {};
    // Binary data is shown by its size in bytes only.
    if (value.typeId() == QMetaType::QByteArray)
        return u"(%1 字节)"_s.arg(value.toByteArray().size());
    return value.toString();
}

QList<Entry> employeeHistory(Connection &connection, const QString &number)
{
    // The numbers the employee had: each change of 员工编号 leads to the one before.
    QStringList keys{number};
    QSet<QString> seen{number};
    Recordset rs;
    // keys grows while it is walked, hence the index. An employee renumbered from 001 to 002 to
    // 003 is found by 003: its change entry yields 002, whose entry yields 001. seen stops the
    // walk when a number was given back, as in 001 to 002 to 001, which would otherwise loop for
    // ever.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        rs.close();
        rs.open(u"select 旧值 from 变更记录 where 表名 = ? and 记录键 = ? and 字段 = '员工编号' and 类别 = '修改'"_s,
                connection, CursorType::ForwardOnly, LockType::ReadOnly, {Employees, keys[i]});
        for (; !rs.eof(); rs.moveNext()) {
            const QString before = rs.field(0).text();
            if (!seen.contains(before)) {
                seen.insert(before);
                keys << before;
            }
        }
    }
    // Builds one mark for each key, so three numbers give "?, ?, ?". keys holds at least the
    // number asked for, so the list in the statement is not empty. The order of params must follow
    // the marks: the table first, then the keys.
    QString marks = u"?"_s;
    QVariantList params{Employees, keys.first()};
    for (qsizetype i = 1; i < keys.size(); ++i) {
        marks += u", ?"_s;
        params << keys[i];
    }
    return entriesOf(connection,
                     u"select %1 from 变更记录 where 表名 = ? and 记录键 in (%2) order by id desc"_s.arg(EntryColumns, marks),
                     params);
}

QList<Entry> search(Connection &connection, const Filter &filter)
{
    // The condition that is always true lets each filter below append its own "and". Each appended
    // mark needs its parameter added in the same order.
    QString sql = u"select %1 from 变更记录 where 1 = 1"_s.arg(EntryColumns);
    QVariantList params;
    if (!filter.from.isEmpty()) {
        // The times are compared as text, which works because yyyy-MM-dd HH:mm:ss sorts by time. A
        // bare day sorts before every time on that day, so the first day is included.
        sql += u" and 时间 >= ?"_s;
        params << filter.from;
    }
    if (!filter.to.isEmpty()) {
        // The last day is included by stopping before the next one: to 2008-05-31 means earlier
        // than 2008-06-01.
        sql += u" and 时间 < date(?, '+1 day')"_s;
        params << filter.to;
    }
    if (!filter.account.isEmpty()) {
        sql += u" and 帐号 = ?"_s;
        params << filter.account;
    }
    if (!filter.table.isEmpty()) {
        sql += u" and 表名 = ?"_s;
        params << filter.table;
    }
    if (!filter.key.trimmed().isEmpty()) {
        sql += u" and 记录键 like ? escape '\\'"_s;
        params << containing(filter.key.trimmed());
    }
    if (!filter.text.trimmed().isEmpty()) {
        // LIKE reads a number by its digits, on the file and on the server.
        // A new employee's row is kept as JSON, where quotes, backslashes and line breaks are
        // escaped: ?2 is the text as it reads there.
        sql += u" and (字段 like ?1 escape '\\' or 旧值 like ?1 escape '\\' "
               "or 新值 like ?1 escape '\\' or 说明 like ?1 escape '\\' or 新值 like ?2 escape '\\')"_s;
        // ?1 and ?2 name the text once for all columns; the other marks are numbered after them.
        QString numbered;
        // A mark already followed by a digit is left alone; the others count on from 3, so with an
        // account and a table filter they become ?3 and ?4. The SQL must hold no question mark
        // other than marks, and a clause added after this loop would miss the numbering.
        int n = 2;
        for (qsizetype i = 0; i < sql.size(); ++i) {
            if (sql[i] == u'?' && (i + 1 >= sql.size() || !sql[i + 1].isDigit())) {
                numbered += u'?' + QString::number(++n);
                continue;
            }
            numbered += sql[i];
        }
        sql = numbered;
        // The text is written as a one-element JSON array and the two characters at each end,
        // bracket and quote, are cut off. The text a"b gives ["a\"b"], eight characters, of which
        // mid(2, 4) keeps a\"b. containing then escapes that backslash for LIKE.
        const QString asJson = QString::fromUtf8(QJsonDocument(QJsonArray{filter.text.trimmed()}).toJson(QJsonDocument::Compact));
        // Prepended in reverse, so that the plain text ends up first as ?1, the JSON form second
        // as ?2, and the other parameters from ?3 on.
        params.prepend(containing(asJson.mid(2, asJson.size() - 4)));
        params.prepend(containing(filter.text.trimmed()));
    }
    sql += u" order by id desc"_s;
    return entriesOf(connection, sql, params);
}

QStringList accounts(Connection &connection)
{
    return distinctOf(connection, u"帐号"_s);
}

QStringList tables(Connection &connection)
{
    return distinctOf(connection, u"表名"_s);
}

RestoreEntry databaseRestoreEntry(const QString &file, qint64 employees)
{
    return {file, u"%1名人员"_s.arg(employees), u"从备份文件恢复数据库"_s};
}

void recordDatabaseRestore(Connection &connection, const QString &file)
{
    Transaction transaction(connection);
    Recordset rs;
    // count(*) gives a row even for an empty table, so no eof test is needed. The count is that of
    // the file as restored.
    rs.open(u"select count(*) from 员工详细资料"_s, connection, CursorType::ForwardOnly, LockType::ReadOnly);
    const RestoreEntry entry = databaseRestoreEntry(file, rs.field(0).value().toLongLong());
    // The entry concerns the whole database, so table and field are empty, the row number is NULL,
    // and the backup file stands as the record's key.
    connection.execute(u"insert into 变更记录 (事件, 时间, 帐号, 类别, 表名, 记录键, 字段, 旧值, 新值, 行号, 说明) "
                       "values (hv_log_event(), strftime('%Y-%m-%d %H:%M:%S','now','localtime'), hv_log_account(), "
                       "'恢复', '', ?, '', null, ?, null, ?)"_s,
                       {entry.key, entry.newValue, entry.note});
    transaction.commit();
}

QList<DeletedEmployee> deletedEmployees(Connection &connection, qint64 event, std::optional<qint64> row)
{
    // A deleted row is logged as one entry per field. Grouping by row number folds them into one
    // record: each case yields 旧值 only for its own field and NULL for the others, which max
    // ignores. Entries for row 7 with 员工编号 001 and 隶属部门 3 thus give one line with 7, 001 and 3; a
    // field without an entry comes out NULL.
    QString sql = u"select 行号, max(case when 字段 = '员工编号' then 旧值 end), max(case when 字段 = '姓名' then 旧值 end), "
                  "max(case when 字段 = '隶属部门' then 旧值 end) from 变更记录 "
                  "where 事件 = ? and 表名 = ? and 类别 = '删除'"_s;
    QVariantList params{event, Employees};
    if (row) {
        sql += u" and 行号 = ?"_s;
        params << *row;
    }
    // The smallest entry id of each group keeps the employees in the order in which they were
    // logged.
    sql += u" group by 行号 order by min(id)"_s;
    Recordset rs;
    rs.open(sql, connection, CursorType::ForwardOnly, LockType::ReadOnly, params);
    QList<DeletedEmployee> employees;
    for (; !rs.eof(); rs.moveNext())
        employees.append({rs.field(0).value().toLongLong(), rs.field(1).text(), rs.field(2).text(), rs.field(3).value()});
    Recordset department;
    for (DeletedEmployee &e : employees) {
        department.close();
        department.open(u"select id from 隶属部门 where id = ?"_s, connection, CursorType::ForwardOnly, LockType::ReadOnly,
                        {e.department});
        // An employee stored without a department counts as having none that exists, so a restore
        // will ask for one.
        e.departmentExists = !e.department.isNull() && !department.eof();
    }
    return employees;
}

QStringList takenNumbers(Connection &connection, const QList<DeletedEmployee> &employees)
{
    QStringList taken;
    Recordset rs;
    for (const DeletedEmployee &e : employees) {
        rs.close();
        // The comparison ignores the case of ASCII letters, so a deleted a01 clashes with a
        // present A01. The list names the deleted employee's spelling.
        rs.open(u"select 员工编号 from 员工详细资料 where 员工编号 = ? collate nocase"_s, connection, CursorType::ForwardOnly,
                LockType::ReadOnly, {e.number});
        if (!rs.eof())
            taken << e.number;
    }
    return taken;
}

/// Inserts the logged rows of employees deleted in event, without a transaction of its own;
/// those whose department is gone go to department.
static void restoreRows(Connection &connection, qint64 event, const QList<DeletedEmployee> &employees,
                        std::optional<int> department)
{
    // Every column from its entry, copied inside the engine so that each value keeps its kind;
    // a column without an entry was NULL. The server keeps the entries' values as JSON: each
    // goes back to its column's type there.
    const bool server = connection.can(EngineFeature::LogValuesAsJson);
    // The caller must hold a transaction and have checked the numbers with takenNumbers. A raise
    // in the loop below can come after some rows are already inserted, and only that transaction
    // can undo them.
    const QList<std::pair<QString, QString>> columns = storedColumns(connection);
    QStringList names, values;
    for (const auto &[name, declared] : columns) {
        names << quoteIdentifier(name);
        // One subquery per column fetches its logged value. ?1 is the event, ?2 the row number in
        // the log and ?3 a replacement department; the numbered marks let all columns share them.
        // Quotes in the column name are doubled, as it stands inside an SQL string.
        QString stored = u"(select 旧值 from 变更记录 where 事件 = ?1 and 行号 = ?2 and 表名 = '员工详细资料' "
                         "and 类别 = '删除' and 字段 = '%1')"_s.arg(QString(name).replace(u'\'', u"''"_s));
        // #>> '{}' unwraps the JSON to text, which is then cast, for example to smallint for a BIT
        // column.
        if (server)
            stored = u"(%1 #>> '{}')::%2"_s.arg(stored, serverCast(declared));
        // When ?3 is NULL, coalesce falls through to the logged department; when it is given, it
        // wins over the logged one.
        values << (name == u"隶属部门" ? u"coalesce(?3, %1)"_s.arg(stored) : stored);
    }
    // The row gets its rowid back unless another row holds it now (else the next free one: the
    // server takes no NULL for its key).
    const QString fresh = server ? u"nextval(pg_get_serial_sequence('员工详细资料', 'hv_rowid'))"_s : u"null"_s;
    const QString insert =
        u"insert into 员工详细资料 (rowid, %1) select case when exists (select 1 from 员工详细资料 where rowid = ?2) "
        "then %3 else ?2 end, %2"_s.arg(names.join(u", "_s), values.join(u", "_s), fresh);

    for (const DeletedEmployee &e : employees) {
        // Stays null for an employee whose department exists, who therefore keeps it even when the
        // caller passed a department for the others.
        QVariant target;
        if (!e.departmentExists) {
            if (!department)
                throw RuntimeError(ErrInvalidArgument, u"员工%1原来的部门已不存在,请选择部门。"_s.arg(e.number));
            target = *department;
        }
        connection.execute(insert, {event, e.row, target});
    }
}

// Takes departmentExists from the list as the caller read it and does not look it up again. The
// numbers are checked for all employees before the first insert, so the message can name every
// clash at once.
void restoreEmployees(Connection &connection, qint64 event, const QList<DeletedEmployee> &employees,
                      std::optional<int> department)
{
    Transaction transaction(connection);
    if (const QStringList taken = takenNumbers(connection, employees); !taken.isEmpty())
        throw RuntimeError(ErrInvalidArgument,
                           u"员工编号%1已被其他员工使用,不能恢复!"_s.arg(taken.join(u"、"_s)));
    // Must be alive while the rows are inserted, so that their log entries carry this text.
    Note note(connection, u"恢复事件%1删除的人员"_s.arg(event));
    restoreRows(connection, event, employees, department);
    transaction.commit();
}

std::optional<DeletedDepartment> deletedDepartment(Connection &connection, qint64 event)
{
    const QString old = connection.can(EngineFeature::LogValuesAsJson) ? u"旧值 #>> '{}'"_s : u"旧值"_s;
    Recordset rs;
    rs.open(u"select 行号, 字段, %1 from 变更记录 where 事件 = ? and 表名 = '隶属部门' and 类别 = '删除' "
            "order by id"_s.arg(old),
            connection, CursorType::ForwardOnly, LockType::ReadOnly, {event});
    if (rs.eof())
        return std::nullopt;
    DeletedDepartment d;
    // The first entry fixes which department is meant. Its fields are then collected from the
    // entries with the same row number; a field with no entry keeps the default of
    // DeletedDepartment.
    d.id = rs.field(0).value().toLongLong();
    for (; !rs.eof(); rs.moveNext()) {
        if (rs.field(0).value().toLongLong() != d.id)
            continue; // a delete takes one department
        const QString field = rs.field(1).text();
        const QString value = rs.field(2).text();
        if (field == u"隶属部门")
            d.name = value.trimmed();
        else if (field == u"上层部门")
            d.parent = value.trimmed();
        else if (field == u"部门职责")
            d.duties = value;
        else if (field == u"层次")
            d.level = value.toInt();
    }
    rs.close();
    // The sub-departments it let go: their parent was its name and became empty.
    rs.open(u"select 行号 from 变更记录 where 事件 = ? and 表名 = '隶属部门' and 类别 = '修改' and 字段 = '上层部门' "
            "order by id"_s,
            connection, CursorType::ForwardOnly, LockType::ReadOnly, {event});
    for (; !rs.eof(); rs.moveNext())
        d.lifted.append(rs.field(0).value().toLongLong());
    return d;
}

DepartmentRestore restoreDepartment(Connection &connection, qint64 event)
{
    const std::optional<DeletedDepartment> d = deletedDepartment(connection, event);
    if (!d)
        throw RuntimeError(ErrInvalidArgument, u"此事件没有删除部门。"_s);
    Transaction transaction(connection);
    Recordset rs;
    // All lookups share one Recordset. Each call closes the result before it, so a returned
    // reference must be read before the next look or rs.close().
    const auto look = [&](const QString &sql, const QVariantList &params) -> Recordset & {
        rs.close();
        rs.open(sql, connection, CursorType::ForwardOnly, LockType::ReadOnly, params);
        return rs;
    };
    if (!look(u"select id from 隶属部门 where 隶属部门 = ?"_s, {d->name}).eof())
        throw RuntimeError(ErrInvalidArgument, u"部门名称%1已被其他部门使用,不能恢复!"_s.arg(d->name));
    // The level is worked out from the parent as it stands now, not taken from the log: under a
    // parent at level 3 the department returns at level 4. A parent at level 5 would give 6 and is
    // refused.
    int level = 1;
    if (!d->parent.isEmpty()) {
        Recordset &parent = look(u"select 层次 from 隶属部门 where 隶属部门 = ?"_s, {d->parent});
        if (parent.eof())
            throw RuntimeError(ErrInvalidArgument, u"上层部门%1已不存在,部门%2不能恢复!"_s.arg(d->parent, d->name));
        level = parent.field(0).value().toInt() + 1;
        if (level > 5)
            throw RuntimeError(ErrInvalidArgument, u"上层部门%1已在第5层,部门%2不能恢复!"_s.arg(d->parent, d->name));
    }
    // The people are checked before anything is written, so a taken number stops the restore of
    // the department as well.
    const QList<DeletedEmployee> people = deletedEmployees(connection, event);
    if (const QStringList taken = takenNumbers(connection, people); !taken.isEmpty())
        throw RuntimeError(ErrInvalidArgument,
                           u"员工编号%1已被其他员工使用,部门%2不能恢复!"_s.arg(taken.join(u"、"_s), d->name));

    Note note(connection, u"恢复事件%1删除的部门"_s.arg(event));
    DepartmentRestore done;
    // The old id is used again only when no department holds it now. Otherwise the insert leaves
    // the id to the database, and it is read back by name, which is unambiguous because the name
    // was found free above.
    const bool idFree = look(u"select id from 隶属部门 where id = ?"_s, {d->id}).eof();
    rs.close();
    if (idFree) {
        connection.execute(u"insert into 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) values (?, ?, ?, ?, ?)"_s,
                           {d->id, d->name, d->parent, d->duties, QString::number(level)});
        done.id = d->id;
    } else {
        connection.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values (?, ?, ?, ?)"_s,
                           {d->name, d->parent, d->duties, QString::number(level)});
        done.id = look(u"select id from 隶属部门 where 隶属部门 = ?"_s, {d->name}).field(0).value().toLongLong();
        rs.close();
    }

    // Its people, each row as it was stored, in the department as it is now.
    if (!people.isEmpty()) {
        QList<DeletedEmployee> moved = people;
        // Marks every department as gone, so that restoreRows puts done.id in place of the logged
        // id. Without this, when the old id now belongs to another department, the people would
        // return to that one.
        for (DeletedEmployee &e : moved)
            e.departmentExists = false;
        restoreRows(connection, event, moved, int(done.id));
    }
    done.people = int(people.size());

    // The sub-departments it let go, where they still are as the delete left them.
    for (const qint64 id : d->lifted) {
        Recordset &child = look(u"select 隶属部门, 上层部门, 层次 from 隶属部门 where id = ?"_s, {id});
        if (child.eof())
            continue; // deleted since: nothing to move back
        // Copied, together with the test below, before rs.close(), since child refers to rs.
        const QString name = child.field(0).text().trimmed();
        const bool asLeft = child.field(1).text().isEmpty() && child.field(2).value().toInt() == 1;
        rs.close();
        // A sub-department that has since gained a parent or another level stays where it is. So
        // does each one when the restored department sits at level 5, as its children would need
        // level 6.
        if (!asLeft || level + 1 > 5) {
            done.leftWhere << name;
            continue;
        }
        // The child goes under the name of the restored department, one level below it: level 3
        // for a department back at level 2.
        connection.execute(u"update 隶属部门 set 上层部门 = ?, 层次 = ? where id = ?"_s,
                           {d->name, QString::number(level + 1), id});
        done.movedBack << name;
    }
    // Commits last, so a raise at any step above leaves the department, its people and the moves
    // uncommitted together.
    transaction.commit();
    return done;
}

} // namespace ChangeLog
