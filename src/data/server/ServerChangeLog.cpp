// The change log on the server: the same entries as the file's triggers write (ChangeLog.cpp),
// from plpgsql triggers. The account and the note come from the session settings
// halvenor.account and halvenor.note; the entries of one transaction share an event number.
#include "data/server/ServerSchemaParts.h"

#include "data/ChangeLog.h"
#include "data/Schema.h"
#include "data/Connection.h"
#include "data/file/FileChangeLog.h"
#include "data/file/FileHandle.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

const QString PasswordMark = u"密码已修改"_s;
const QString PhotoMark = QString::fromUtf16(Schema::PhotoChangedMark);
const QString Columns = u"事件, 时间, 帐号, 类别, 表名, 记录键, 字段, 旧值, 新值, 行号, 说明"_s;

QString literal(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', u"''"_s);
    return u'\'' + quoted + u'\'';
}

/// A followed table and the column that names a record in the log.
struct Followed {
    QString table;
    QString key;
};

QList<Followed> followed()
{
    QList<Followed> all{
        {u"员工详细资料"_s, u"员工编号"_s}, {u"隶属部门"_s, u"隶属部门"_s}, {u"公司信息"_s, u"公司名称"_s},
        {u"系统管理员"_s, u"用户名"_s},     {u"Note"_s, u"ID"_s},    {Schema::photoTable().name, u"员工编号"_s},
        {QString::fromUtf16(Schema::CertificationTable), u"员工编号"_s},
        {QString::fromUtf16(Schema::DeathTable), u"员工编号"_s},
    };
    for (const Schema::ReferenceList &list : Schema::referenceLists())
        all.append({list.table, list.table});
    return all;
}

/// A value of the column's kind, the first or (second) another one.
QString sample(const Schema::Column &column, bool second)
{
    if (column.type.startsWith(u"DATE"))
        return second ? u"'2000-01-02'"_s : u"'2000-01-01'"_s;
    if (column.type.startsWith(u"VARCHAR") || column.type.startsWith(u"LONGTEXT"))
        return second ? u"'b'"_s : u"'a'"_s;
    if (column.type == u"BLOB")
        return second ? u"x'02'"_s : u"x'01'"_s;
    return second ? u"2"_s : u"1"_s;
}

/// The order in which the file's triggers write the entries of one update, per table. The file
/// has one trigger per column, and the engine fires them in the order of its own list of the
/// connection's triggers, not in column order: the order is read off a file made in memory.
QHash<QString, QStringList> fileUpdateOrder(const QList<Schema::Table> &tables, const QList<Followed> &followed)
{
    sqlite3 *raw = nullptr;
    sqlite3_open(":memory:", &raw);
    FileHandle handle(raw);
    sqlite3 *db = handle.db();
    for (const QString &statement : Schema::schemaStatements() + QStringList(Schema::photoTableStatement()) + Schema::laterTableStatements())
        Engine::run(db, statement.toUtf8().constData());
    for (const Schema::ReferenceList &list : Schema::referenceLists())
        Engine::run(db, u"INSERT INTO 可查询列表清单 (TableName) VALUES (%1)"_s.arg(literal(list.table)).toUtf8().constData());
    ChangeLog::attach(db);
    QHash<QString, QStringList> order;
    for (const Followed &f : followed) {
        for (const Schema::Table &table : tables) {
            if (table.name != f.table)
                continue;
            QStringList names, first, sets;
            for (const Schema::Column &column : table.columns) {
                names << quoteIdentifier(column.name);
                first << sample(column, false);
                sets << quoteIdentifier(column.name) + u" = "_s + sample(column, true);
            }
            Engine::run(db, u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quoteIdentifier(table.name), names.join(u", "_s), first.join(u", "_s))
                                .toUtf8().constData());
            Engine::run(db, u"UPDATE %1 SET %2"_s.arg(quoteIdentifier(table.name), sets.join(u", "_s)).toUtf8().constData());
            auto stmt = Engine::prepare(db, "SELECT 字段 FROM 变更记录 WHERE 类别 = '修改' AND 表名 = ? ORDER BY id");
            Engine::bind(db, stmt.get(), {table.name});
            while (Engine::step(db, stmt.get()))
                order[table.name] << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0)));
        }
    }
    return order;
}

/// A value as the log keeps it: of its own kind, as the file keeps it (a number a JSON number, a
/// text or a date, which the file stores as yyyy-MM-dd text, a JSON string; NULL stays NULL).
QString logged(const QString &value)
{
    return u"to_jsonb(%1)"_s.arg(value);
}

QString triggerFunction(const Schema::Table &table, const QString &key, const QStringList &updateOrder)
{
    using ServerSchema::serverName;
    const bool accounts = table.name == u"系统管理员";
    const bool employees = table.name == u"员工详细资料";
    const bool photos = table.name == Schema::photoTable().name;
    const QString row = ServerSchema::rowKey(table);
    QStringList inserted, updated, deleted, wholeRow;
    int order = 0;
    const auto updatePosition = [&](const QString &name) {
        const qsizetype at = updateOrder.indexOf(name);
        return at < 0 ? int(updateOrder.size()) + order : int(at) + 1;
    };
    for (const Schema::Column &column : table.columns) {
        ++order;
        const QString name = serverName(column.name);
        const QString before = logged(u"OLD."_s + name);
        const QString after = logged(u"NEW."_s + name);
        const QString changed = u"OLD.%1 IS DISTINCT FROM NEW.%1"_s.arg(name);
        const QString field = literal(column.name);
        // A password is never kept, neither in clear nor as its stored form; a picture's bytes
        // are not kept either.
        if ((accounts && column.name == u"密码") || (photos && column.name == u"照片")) {
            const QString mark = logged(literal(accounts ? PasswordMark : PhotoMark) + u"::text"_s);
            inserted << u"(%1, %2, CASE WHEN NEW.%3 IS NOT NULL THEN %4 END)"_s.arg(order).arg(field, name, mark);
            updated << u"(%1, %2, NULL::jsonb, %3, %4)"_s.arg(updatePosition(column.name)).arg(field, mark, changed);
            continue;
        }
        QString shownBefore = before, shownAfter = after;
        // An employee's department is stored as its id; a move is shown by the departments' names.
        if (employees && column.name == u"隶属部门") {
            const QString nameOf = u"coalesce((SELECT to_jsonb(d.隶属部门) FROM 隶属部门 AS d WHERE d.id = %1.隶属部门), %2)"_s;
            shownBefore = nameOf.arg(u"OLD"_s, before);
            shownAfter = nameOf.arg(u"NEW"_s, after);
        }
        inserted << u"(%1, %2, %3)"_s.arg(order).arg(field, shownAfter);
        // The row's JSON written out as the file's json_object writes it (keys in column order, no
        // blanks), so that the entry's text is the same on both engines.
        wholeRow << u"'%1\"%2\":' || coalesce((%3)::text, 'null')"_s.arg(wholeRow.isEmpty() ? u"{"_s : u","_s,
                                                                            QString(column.name).replace(u'\'', u"''"_s),
                                                                            shownAfter);
        updated << u"(%1, %2, %3, %4, %5)"_s.arg(updatePosition(column.name)).arg(field, shownBefore, shownAfter, changed);
        // A removed row keeps every value exactly as stored, so that it can be put back.
        deleted << u"(%1, %2, %3)"_s.arg(order).arg(field, before);
    }
    const QString function = u"hv_logged_"_s + serverName(table.name);
    const QString entry = u"INSERT INTO 变更记录 (%1) SELECT hv_log_event(), hv_log_time(), hv_log_account(), %2, %3, "
                          "%4.%5::text, v.f, %6, %7, %4.%8, hv_log_note() FROM (VALUES %9) AS v(%10) WHERE %11 ORDER BY v.o;"_s;
    const QString tableName = literal(table.name);
    const QString keyName = serverName(key);
    // A new employee is one entry whose value is the row, as in the file: its JSON as a text.
    const QString insertEntry = employees
        ? u"INSERT INTO 变更记录 (%1) VALUES (hv_log_event(), hv_log_time(), hv_log_account(), '新增', %2, NEW.%3::text, "
          "'', NULL, to_jsonb(%4 || '}'), NEW.%5, hv_log_note());"_s.arg(Columns, tableName, keyName,
                                                                          wholeRow.join(u" || "_s), row)
        : entry.arg(Columns, literal(u"新增"_s), tableName, u"NEW"_s, keyName, u"NULL"_s, u"v.b"_s, row,
                    inserted.join(u", "_s))
              .arg(u"o, f, b"_s, u"v.b IS NOT NULL AND v.b <> '\"\"'::jsonb"_s);
    return u"CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n"
           "    IF TG_OP = 'INSERT' THEN\n        %2\n"
           "    ELSIF TG_OP = 'UPDATE' THEN\n        %3\n"
           "    ELSE\n        %4\n    END IF;\n    RETURN NULL;\nEND $$"_s
        .arg(function, insertEntry,
             entry.arg(Columns, literal(u"修改"_s), tableName, u"NEW"_s, keyName, u"v.a"_s, u"v.b"_s, row,
                       updated.join(u", "_s))
                 .arg(u"o, f, a, b, changed"_s, u"v.changed"_s),
             entry.arg(Columns, literal(u"删除"_s), tableName, u"OLD"_s, keyName, u"v.a"_s, u"NULL"_s, row,
                       deleted.join(u", "_s))
                 .arg(u"o, f, a"_s, u"v.a IS NOT NULL"_s));
}

} // namespace

namespace ServerSchema {

QStringList changeLogStatements()
{
    QStringList all;
    all << u"CREATE TABLE 变更记录 (id bigint generated by default as identity not null unique, 事件 bigint NOT NULL, "
           "时间 text NOT NULL, 帐号 text, 类别 text NOT NULL, 表名 text NOT NULL, 记录键 text, 字段 text, 旧值 jsonb, "
           "新值 jsonb, 行号 bigint, 说明 text, hv_rowid bigint generated by default as identity primary key)"_s;
    all << u"CREATE INDEX 变更记录事件索引 ON 变更记录 (事件)"_s;
    all << u"CREATE INDEX 变更记录记录索引 ON 变更记录 (表名, 记录键)"_s;
    all << u"CREATE SEQUENCE hv_log_events"_s;
    // The event of the open transaction, taken at its first entry; never below the log's
    // highest (a log copied from a file brings its own numbers).
    all << uR"sql(CREATE FUNCTION hv_log_event() RETURNS bigint LANGUAGE plpgsql VOLATILE AS $$
DECLARE
    current text := current_setting('halvenor.event', true);
    taken bigint;
    highest bigint;
BEGIN
    IF current IS NOT NULL AND current <> '' THEN
        RETURN current::bigint;
    END IF;
    taken := nextval('hv_log_events');
    SELECT max(事件) INTO highest FROM 变更记录;
    IF highest IS NOT NULL AND taken <= highest THEN
        taken := highest + 1;
        PERFORM setval('hv_log_events', taken);
    END IF;
    PERFORM set_config('halvenor.event', taken::text, true);
    RETURN taken;
END $$)sql"_s;
    all << u"CREATE FUNCTION hv_log_account() RETURNS text LANGUAGE sql STABLE AS "
           "$$ SELECT nullif(current_setting('halvenor.account', true), '') $$"_s;
    all << u"CREATE FUNCTION hv_log_note() RETURNS text LANGUAGE sql STABLE AS "
           "$$ SELECT nullif(current_setting('halvenor.note', true), '') $$"_s;
    all << u"CREATE FUNCTION hv_log_time() RETURNS text LANGUAGE sql STABLE AS "
           "$$ SELECT to_char(statement_timestamp(), 'YYYY-MM-DD HH24:MI:SS') $$"_s;
    // The log is only ever added to.
    all << u"CREATE FUNCTION hv_log_refuse() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n"
           "    IF TG_OP = 'UPDATE' THEN RAISE EXCEPTION '变更记录不能修改。'; END IF;\n"
           "    RAISE EXCEPTION '变更记录不能删除。';\nEND $$"_s;
    return all;
}

QStringList tableTriggers(const QList<Schema::Table> &tables)
{
    QStringList all;
    const QList<Followed> logged = followed();
    const QHash<QString, QStringList> updateOrder = fileUpdateOrder(tables, logged);
    for (const Followed &f : logged) {
        for (const Schema::Table &table : tables) {
            if (table.name != f.table)
                continue;
            all << triggerFunction(table, f.key, updateOrder.value(table.name));
            all << u"CREATE TRIGGER hv_log AFTER INSERT OR UPDATE OR DELETE ON %1 FOR EACH ROW EXECUTE FUNCTION hv_logged_%1()"_s.arg(
                serverName(table.name));
        }
    }
    return all;
}

QStringList photoTriggerStatements()
{
    return tableTriggers({Schema::photoTable()});
}

QStringList triggerStatements(const QList<Schema::Table> &tables)
{
    QStringList all = tableTriggers(tables);
    all << u"CREATE TRIGGER hv_log_refuse BEFORE UPDATE OR DELETE ON 变更记录 FOR EACH ROW EXECUTE FUNCTION hv_log_refuse()"_s;
    return all;
}

} // namespace ServerSchema
