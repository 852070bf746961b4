#include "data/file/FileChangeLog.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/Schema.h"
#include "data/file/FileHandle.h"

#include <QHash>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

const QString LogTable = u"变更记录"_s;
const QString Columns = u"事件, 时间, 帐号, 类别, 表名, 记录键, 字段, 旧值, 新值, 行号, 说明"_s;
const QString Now = u"strftime('%Y-%m-%d %H:%M:%S','now','localtime')"_s;
const QString PasswordMark = u"密码已修改"_s;
const QString PhotoMark = QString::fromUtf16(Schema::PhotoChangedMark);
/// The most arguments the engine's functions take (SQLITE_MAX_FUNCTION_ARG as built).
constexpr qsizetype JsonArguments = 127;

/// What the log functions of one connection know.
struct Context {
    qint64 event = 0; ///< the event of the open transaction; 0 before its first entry
    QString note;
};

// The registry below is never destroyed: a connection held by a global closes after static
// objects are gone, and its close still looks its context up.
std::mutex contextsLock;
QHash<sqlite3 *, Context *> &contexts()
{
    static auto *all = new QHash<sqlite3 *, Context *>;
    return *all;
}

Context *contextOf(sqlite3 *db)
{
    std::lock_guard guard(contextsLock);
    return contexts().value(db);
}

QString literal(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', u"''"_s);
    return u'\'' + quoted + u'\'';
}

void resultText(sqlite3_context *result, const QString &text)
{
    if (text.isNull()) {
        sqlite3_result_null(result);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    sqlite3_result_text(result, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

void eventFunction(sqlite3_context *result, int, sqlite3_value **)
{
    auto *context = static_cast<Context *>(sqlite3_user_data(result));
    if (context->event == 0) {
        sqlite3 *db = sqlite3_context_db_handle(result);
        sqlite3_stmt *stmt = nullptr;
        qint64 next = 1;
        if (sqlite3_prepare_v2(db, "SELECT coalesce(max(事件), 0) + 1 FROM main.变更记录", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            next = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        context->event = next;
    }
    sqlite3_result_int64(result, context->event);
}

void accountFunction(sqlite3_context *result, int, sqlite3_value **)
{
    resultText(result, ChangeLog::currentAccount());
}

void noteFunction(sqlite3_context *result, int, sqlite3_value **)
{
    auto *context = static_cast<Context *>(sqlite3_user_data(result));
    resultText(result, context->note.isEmpty() ? QString() : context->note);
}

int endOfTransaction(void *data)
{
    static_cast<Context *>(data)->event = 0;
    return 0;
}

void rolledBack(void *data)
{
    static_cast<Context *>(data)->event = 0;
}

void dropContext(void *data)
{
    auto *context = static_cast<Context *>(data);
    {
        std::lock_guard guard(contextsLock);
        for (auto it = contexts().begin(); it != contexts().end();) {
            if (it.value() == context)
                it = contexts().erase(it);
            else
                ++it;
        }
    }
    delete context;
}

QStringList columnsOf(sqlite3 *db, const QString &table)
{
    QStringList names;
    auto stmt = Engine::prepare(db, u"SELECT name FROM pragma_table_info(?, 'main')"_s.toUtf8());
    Engine::bind(db, stmt.get(), {table});
    while (Engine::step(db, stmt.get()))
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0)));
    return names;
}

bool tableExists(sqlite3 *db, const QString &table)
{
    auto stmt = Engine::prepare(db, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?");
    Engine::bind(db, stmt.get(), {table});
    return Engine::step(db, stmt.get());
}

/// A table the log follows: its key column, and what its values need.
struct Followed {
    QString table;
    QString key;
};

/// One statement of a trigger body: the entry of one column, written when the condition holds.
QString entryStatement(const QString &kind, const QString &table, const QString &key, const QString &row,
                       const QString &field, const QString &oldValue, const QString &newValue, const QString &when)
{
    return u"INSERT INTO %1 (%2) SELECT hv_log_event(), %3, hv_log_account(), %4, %5, %6, %7, %8, %9, %10, "
           "hv_log_note() WHERE %11;"_s
        .arg(quoteIdentifier(LogTable), Columns, Now, literal(kind), literal(table), key, literal(field), oldValue,
             newValue)
        .arg(row, when);
}

/// One statement that writes the entries of a whole row (an insert or a delete): the context
/// (event, time, account, note) read once, then one entry per field that passes its test, in
/// the order of fields. arms: per field "SELECT <field>, <old>, <new> WHERE <test>".
QString rowEntries(const QString &kind, const QString &table, const QString &key, const QString &row,
                   const QStringList &arms)
{
    return u"INSERT INTO %1 (%2) SELECT c.e, c.t, c.a, %3, %4, %5, f.字段, f.旧值, f.新值, %6, c.n "
           "FROM (SELECT hv_log_event() AS e, %7 AS t, hv_log_account() AS a, hv_log_note() AS n LIMIT 1) AS c, "
           "(%8) AS f;"_s
        .arg(quoteIdentifier(LogTable), Columns, literal(kind), literal(table), key, row, Now, arms.join(u" UNION ALL "_s));
}

/// One arm of rowEntries. The arms of a UNION ALL are read in their order, so the entries are
/// written in the order of the fields (without a sort, which would cost more than the entries).
QString entryArm(const QString &field, const QString &oldValue, const QString &newValue, const QString &when)
{
    return u"SELECT %1 AS 字段, %2 AS 旧值, %3 AS 新值 WHERE %4"_s.arg(literal(field), oldValue, newValue, when);
}

void createTriggers(sqlite3 *db, const Followed &followed)
{
    const QStringList columns = columnsOf(db, followed.table);
    if (columns.isEmpty())
        return;
    const QString table = quoteIdentifier(followed.table);
    const bool accounts = followed.table == u"系统管理员";
    const bool employees = followed.table == u"员工详细资料";
    const bool photos = followed.table == Schema::photoTable().name;
    QStringList inserted, deleted, updated, wholeRow;
    for (const QString &name : columns) {
        const QString column = quoteIdentifier(name);
        const QString before = u"old."_s + column;
        const QString after = u"new."_s + column;
        const QString changed = u"(%1 IS NOT %2 OR typeof(%1) <> typeof(%2))"_s.arg(before, after);
        // A password is never kept, neither in clear nor as its stored form.
        // A picture's bytes are not kept either.
        if ((accounts && name == u"密码") || (photos && name == u"照片")) {
            const QString mark = literal(accounts ? PasswordMark : PhotoMark);
            inserted << entryArm(name, u"NULL"_s, mark, after + u" IS NOT NULL"_s);
            updated << entryStatement(u"修改"_s, followed.table, u"new."_s + quoteIdentifier(followed.key), u"new.rowid"_s,
                                      name, u"NULL"_s, mark, changed);
            continue;
        }
        QString shownBefore = before, shownAfter = after;
        // An employee's department is stored as its id; a move is shown by the departments' names.
        if (employees && name == u"隶属部门") {
            const QString nameOf = u"coalesce((SELECT d.隶属部门 FROM main.隶属部门 AS d WHERE d.id = %1), %1)"_s;
            shownBefore = nameOf.arg(before);
            shownAfter = nameOf.arg(after);
        }
        // JSON holds no bytes: a value stored as bytes is shown in its SQL form (X'..').
        wholeRow << literal(name) << u"CASE WHEN typeof(%1) = 'blob' THEN quote(%1) ELSE %2 END"_s.arg(after, shownAfter);
        // A new row's empty texts are no change worth an entry.
        inserted << entryArm(name, u"NULL"_s, shownAfter, u"%1 IS NOT NULL AND %1 IS NOT ''"_s.arg(after));
        updated << entryStatement(u"修改"_s, followed.table, u"new."_s + quoteIdentifier(followed.key), u"new.rowid"_s,
                                  name, shownBefore, shownAfter, changed);
        // A removed row keeps every value exactly as stored, so that it can be put back.
        deleted << entryArm(name, before, u"NULL"_s, before + u" IS NOT NULL"_s);
    }
    const QString base = u"变更记录_"_s + followed.table;
    const auto create = [&](const QString &suffix, const QString &event, const QString &body) {
        const QString sql = u"CREATE TEMP TRIGGER %1 AFTER %2 ON main.%3 BEGIN %4 END"_s.arg(
            quoteIdentifier(base + suffix), event, table, body);
        Engine::run(db, sql.toUtf8().constData());
    };
    // An insert and a delete log their whole row in one statement (the context read once). A new
    // employee is one entry whose value is the row (an import adds thousands); its later changes
    // and its delete are logged field by field.
    // (json_object takes at most 127 arguments: a table grown beyond 63 columns logs a new row
    // field by field, as the other tables do.)
    if (employees && wholeRow.size() <= JsonArguments)
        create(u"_新增"_s, u"INSERT"_s,
               u"INSERT INTO %1 (%2) VALUES (hv_log_event(), %3, hv_log_account(), '新增', %4, new.%5, '', NULL, "
               "json_object(%6), new.rowid, hv_log_note());"_s
                   .arg(quoteIdentifier(LogTable), Columns, Now, literal(followed.table), quoteIdentifier(followed.key),
                        wholeRow.join(u", "_s)));
    else
        create(u"_新增"_s, u"INSERT"_s,
               rowEntries(u"新增"_s, followed.table, u"new."_s + quoteIdentifier(followed.key), u"new.rowid"_s, inserted));
    create(u"_删除"_s, u"DELETE"_s,
           rowEntries(u"删除"_s, followed.table, u"old."_s + quoteIdentifier(followed.key), u"old.rowid"_s, deleted));
    // One trigger per column, so that a statement carries the entries only of the columns it sets.
    for (qsizetype i = 0; i < columns.size(); ++i)
        create(u"_修改_"_s + columns[i], u"UPDATE OF "_s + quoteIdentifier(columns[i]), updated[i]);
}

} // namespace

namespace ChangeLog {

void createTable(sqlite3 *db)
{
    if (!tableExists(db, LogTable))
        for (const QString &statement : objectStatements())
            Engine::run(db, statement.toUtf8().constData());
}

void attach(sqlite3 *db)
{
    if (!tableExists(db, LogTable)) {
        Engine::run(db, "BEGIN IMMEDIATE");
        try {
            if (!tableExists(db, LogTable))
                for (const QString &statement : objectStatements())
                    Engine::run(db, statement.toUtf8().constData());
            Engine::run(db, "COMMIT");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    auto *context = new Context;
    {
        std::lock_guard guard(contextsLock);
        contexts().insert(db, context);
    }
    // The event function owns the context: it goes when the connection closes.
    const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
    if (sqlite3_create_function_v2(db, "hv_log_event", 0, flags, context, eventFunction, nullptr, nullptr, dropContext)
            != SQLITE_OK
        || sqlite3_create_function_v2(db, "hv_log_account", 0, flags, context, accountFunction, nullptr, nullptr, nullptr)
            != SQLITE_OK
        || sqlite3_create_function_v2(db, "hv_log_note", 0, flags, context, noteFunction, nullptr, nullptr, nullptr)
            != SQLITE_OK)
        Engine::raiseEngine(db);
    sqlite3_commit_hook(db, endOfTransaction, context);
    sqlite3_rollback_hook(db, rolledBack, context);

    QList<Followed> followed{
        {u"员工详细资料"_s, u"员工编号"_s}, {u"隶属部门"_s, u"隶属部门"_s}, {u"公司信息"_s, u"公司名称"_s},
        {u"系统管理员"_s, u"用户名"_s},     {u"Note"_s, u"ID"_s},    {Schema::photoTable().name, u"员工编号"_s},
        {QString::fromUtf16(Schema::CertificationTable), u"员工编号"_s},
        {QString::fromUtf16(Schema::DeathTable), u"员工编号"_s},
    };
    // The reference lists the lists editor may change, each keyed by its value.
    if (tableExists(db, u"可查询列表清单"_s)) {
        auto stmt = Engine::prepare(db, "SELECT DISTINCT trim(TableName) FROM main.可查询列表清单");
        QStringList lists;
        while (Engine::step(db, stmt.get()))
            if (const auto *text = sqlite3_column_text(stmt.get(), 0))
                lists << QString::fromUtf8(reinterpret_cast<const char *>(text));
        stmt.reset();
        for (const QString &list : std::as_const(lists)) {
            bool known = false;
            for (const Followed &f : std::as_const(followed))
                known = known || f.table.compare(list, Qt::CaseInsensitive) == 0 || list == LogTable;
            const QStringList columns = known ? QStringList() : columnsOf(db, list);
            if (!columns.isEmpty())
                followed.append({list, columns.first()});
        }
    }
    for (const Followed &f : std::as_const(followed))
        createTriggers(db, f);

    // The log is only ever added to.
    Engine::run(db, "CREATE TEMP TRIGGER 变更记录_不改 BEFORE UPDATE ON main.变更记录 "
                    "BEGIN SELECT RAISE(ABORT, '变更记录不能修改。'); END");
    Engine::run(db, "CREATE TEMP TRIGGER 变更记录_不删 BEFORE DELETE ON main.变更记录 "
                    "BEGIN SELECT RAISE(ABORT, '变更记录不能删除。'); END");
}

QString swapNote(sqlite3 *db, const QString &note)
{
    Context *context = contextOf(db);
    if (!context)
        return {};
    QString previous = context->note;
    context->note = note;
    return previous;
}

} // namespace ChangeLog
