#include "data/file/SchemaCheck.h"

#include "data/file/FileHandle.h"
#include "data/Schema.h"

#include <QHash>
#include <QList>

using namespace Qt::StringLiterals;

namespace SchemaCheck {

namespace {

struct Column {
    QString name, type, notNull, defaultValue, key;
};

/// One entry of a file's catalogue.
struct Object {
    QString type; ///< table, index, view or trigger
    QString name;
    QString sql;  ///< normalised
    QList<Column> columns; ///< tables only
};

QString key(const QString &type, const QString &name)
{
    // Identifiers compare without regard to ASCII case, as the engine compares them.
    return type + u'/' + name.toLower();
}

QString textAt(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)));
}

/// Copies the rest of the string literal whose opening quote is at i, its closing quote
/// included; i is left on that quote.
void copyLiteral(const QString &sql, qsizetype &i, QString &out)
{
    for (++i; i < sql.size(); ++i) {
        out += sql.at(i);
        if (sql.at(i) == u'\'') {
            if (i + 1 < sql.size() && sql.at(i + 1) == u'\'')
                out += sql.at(++i);
            else
                break;
        }
    }
}

/// The statement text with layout and identifier quoting taken out and keywords in one case,
/// so that the same definition compares equal however it was typed; string literals stay as
/// they are.
QString normalised(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    bool pendingSpace = false;
    const auto isTight = [](QChar c) { return QStringView(u"(),;=.").contains(c); };
    const auto append = [&](QChar c) {
        if (pendingSpace && !out.isEmpty() && !isTight(out.back()) && !isTight(c))
            out += u' ';
        pendingSpace = false;
        out += c;
    };
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            pendingSpace = true;
        } else if (c == u'\'') {
            append(c);
            copyLiteral(sql, i, out);
        } else if (c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? u']' : c;
            QString name;
            for (++i; i < sql.size(); ++i) {
                if (sql.at(i) == close) {
                    if (close != u']' && i + 1 < sql.size() && sql.at(i + 1) == close)
                        name += sql.at(++i);
                    else
                        break;
                } else {
                    name += sql.at(i);
                }
            }
            for (QChar n : std::as_const(name))
                append(n.toLower());
        } else {
            append(c.unicode() < 0x80 ? c.toLower() : c);
        }
    }
    return out;
}

/// A column's default as the engine takes it: a quoted name there is a text value, so it is
/// written as one before the layout and the letter case of keywords are taken out.
QString defaultForm(const QString &value)
{
    QString text;
    text.reserve(value.size() + 2);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\'') { // a literal: copied as it stands
            text += c;
            copyLiteral(value, i, text);
        } else if (c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? u']' : c;
            text += u'\'';
            for (++i; i < value.size(); ++i) {
                if (value.at(i) == close) {
                    if (close != u']' && i + 1 < value.size() && value.at(i + 1) == close)
                        ++i;
                    else
                        break;
                }
                if (value.at(i) == u'\'')
                    text += u'\'';
                text += value.at(i);
            }
            text += u'\'';
        } else {
            text += c;
        }
    }
    return normalised(text);
}

QList<Column> columnsOf(sqlite3 *db, const QString &table)
{
    auto stmt = Engine::prepare(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_xinfo(?)");
    Engine::bind(db, stmt.get(), {table});
    QList<Column> columns;
    while (Engine::step(db, stmt.get()))
        columns.append({textAt(stmt.get(), 0), textAt(stmt.get(), 1), textAt(stmt.get(), 2), textAt(stmt.get(), 3),
                        textAt(stmt.get(), 4)});
    return columns;
}

/// The engine's own bookkeeping tables (sequence numbers, statistics) and the indexes it makes
/// for a table's own constraints, which the table's definition already accounts for.
bool isEngineObject(const QString &type, const QString &name, const QString &sql)
{
    if (type == u"table")
        return QStringList({u"sqlite_sequence"_s, u"sqlite_stat1"_s, u"sqlite_stat4"_s}).contains(name.toLower());
    return type == u"index" && sql.isEmpty() && name.startsWith(u"sqlite_autoindex_"_s, Qt::CaseInsensitive);
}

QList<Object> catalogueOf(sqlite3 *db)
{
    auto stmt = Engine::prepare(db, "SELECT type, name, sql FROM sqlite_master ORDER BY rowid");
    QList<Object> objects;
    while (Engine::step(db, stmt.get())) {
        Object object{textAt(stmt.get(), 0), textAt(stmt.get(), 1), textAt(stmt.get(), 2), {}};
        if (isEngineObject(object.type, object.name, object.sql))
            continue;
        object.sql = normalised(object.sql);
        objects.append(std::move(object));
    }
    for (Object &object : objects) {
        if (object.type == u"table")
            object.columns = columnsOf(db, object.name);
    }
    return objects;
}

/// The program's own objects: those every file has, then those that later versions may add,
/// each as made now and as earlier versions made it (the definition of now first).
struct Reference {
    QList<Object> required;
    QHash<QString, QList<Object>> optional;
};

QList<Object> catalogueOfStatements(const QStringList &statements)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
    FileHandle handle(raw);
    if (!raw)
        throw RuntimeError(ErrCannotOpenDatabase, u"内存不足。"_s);
    for (const QString &statement : statements)
        Engine::run(raw, statement.toUtf8().constData());
    return catalogueOf(raw);
}

QString kindOf(const QString &type)
{
    if (type == u"table")
        return u"表"_s;
    if (type == u"view")
        return u"查询"_s;
    if (type == u"index")
        return u"索引"_s;
    if (type == u"trigger")
        return u"触发器"_s;
    return u"对象"_s;
}

QString columnDifference(const Object &wanted, const Object &present)
{
    for (const Column &column : wanted.columns) {
        const auto found = std::find_if(present.columns.begin(), present.columns.end(), [&](const Column &c) {
            return c.name.compare(column.name, Qt::CaseInsensitive) == 0;
        });
        if (found == present.columns.end())
            return u"表“%1”缺少列“%2”"_s.arg(wanted.name, column.name);
        if (found->type.compare(column.type, Qt::CaseInsensitive) != 0)
            return u"表“%1”的列“%2”类型为“%3”，应为“%4”"_s.arg(wanted.name, column.name, found->type, column.type);
        if (found->notNull != column.notNull)
            return column.notNull == u"1"
                ? u"表“%1”的列“%2”可以为空，应为不可为空"_s.arg(wanted.name, column.name)
                : u"表“%1”的列“%2”不可为空，应为可以为空"_s.arg(wanted.name, column.name);
        if (defaultForm(found->defaultValue) != defaultForm(column.defaultValue)) {
            const auto shown = [](const QString &value) { return value.isEmpty() ? u"（无）"_s : value; };
            return u"表“%1”的列“%2”默认值为“%3”，应为“%4”"_s.arg(wanted.name, column.name, shown(found->defaultValue),
                                                                 shown(column.defaultValue));
        }
        if (found->key != column.key)
            return column.key != u"0"
                ? u"表“%1”的列“%2”不是主键，应为主键"_s.arg(wanted.name, column.name)
                : u"表“%1”的列“%2”是主键，本程序的不是"_s.arg(wanted.name, column.name);
    }
    for (const Column &column : present.columns) {
        const bool known = std::any_of(wanted.columns.begin(), wanted.columns.end(), [&](const Column &c) {
            return c.name.compare(column.name, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            return u"表“%1”有本程序没有的列“%2”"_s.arg(wanted.name, column.name);
    }
    return {};
}

/// What differs between the program's definition of an object and the file's, or empty.
QString objectDifference(const Object &wanted, const Object &present)
{
    if (wanted.type == u"table") {
        const QString columns = columnDifference(wanted, present);
        if (!columns.isEmpty())
            return columns;
    }
    if (wanted.sql != present.sql)
        return u"%1“%2”的定义与本程序的不同"_s.arg(kindOf(wanted.type), wanted.name);
    return {};
}

const Reference &reference()
{
    static const Reference built = [] {
        Reference r;
        r.required = catalogueOfStatements(Schema::schemaStatements());
        QHash<QString, bool> isRequired;
        for (const Object &object : std::as_const(r.required))
            isRequired.insert(key(object.type, object.name), true);
        for (const QStringList &later : {Schema::laterObjectStatements(), Schema::formerObjectStatements()}) {
            for (const Object &object : catalogueOfStatements(Schema::schemaStatements() + later)) {
                if (isRequired.contains(key(object.type, object.name)))
                    continue;
                QList<Object> &definitions = r.optional[key(object.type, object.name)];
                const bool known = std::any_of(definitions.cbegin(), definitions.cend(), [&](const Object &o) {
                    return o.sql == object.sql && objectDifference(o, object).isEmpty();
                });
                if (!known)
                    definitions.append(object);
            }
        }
        return r;
    }();
    return built;
}

} // namespace

QString difference(sqlite3 *db)
{
    const Reference &ours = reference();
    const QList<Object> present = catalogueOf(db);
    QHash<QString, const Object *> byKey;
    for (const Object &object : present)
        byKey.insert(key(object.type, object.name), &object);

    // Tables first, so that a missing table is named before the view or index that needs it.
    for (const QString &type : {u"table"_s, u"view"_s, u"index"_s, u"trigger"_s}) {
        for (const Object &wanted : ours.required) {
            if (wanted.type != type)
                continue;
            const Object *found = byKey.value(key(wanted.type, wanted.name));
            if (!found)
                return u"缺少%1“%2”"_s.arg(kindOf(wanted.type), wanted.name);
            const QString differs = objectDifference(wanted, *found);
            if (!differs.isEmpty())
                return differs;
        }
    }
    QHash<QString, bool> required;
    for (const Object &object : ours.required)
        required.insert(key(object.type, object.name), true);
    for (const Object &object : present) {
        const QString k = key(object.type, object.name);
        if (required.contains(k))
            continue;
        const auto later = ours.optional.constFind(k);
        if (later == ours.optional.cend())
            return u"含有本程序没有的%1“%2”"_s.arg(kindOf(object.type), object.name);
        const bool matches = std::any_of(later->cbegin(), later->cend(), [&](const Object &definition) {
            return objectDifference(definition, object).isEmpty();
        });
        if (!matches)
            return objectDifference(later->constFirst(), object);
    }
    return {};
}

bool hasSuperUser(sqlite3 *db)
{
    auto stmt = Engine::prepare(
        db, "SELECT count(*) FROM 系统管理员 WHERE 权限 <> 0 AND trim(coalesce(用户名, '')) <> ''");
    return Engine::step(db, stmt.get()) && sqlite3_column_int(stmt.get(), 0) > 0;
}

} // namespace SchemaCheck
