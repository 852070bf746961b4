/*
 * Runs the program's SQL on a PostgreSQL server over one libpq connection and turns the answers
 * into the same kinds of values the file engine gives. Program statements go through prepare,
 * which translates and caches them, then run; SQL already in the server's dialect goes through
 * runNative, runNativePrepared or command. All of these send by way of deliver, which notices a
 * broken connection, reconnects and decides whether the statement may be sent a second time. A
 * transaction lost with its connection is remembered in m_transactionLost, and statements are
 * refused until the caller ends it. Results are described by columns and read row by row by
 * capture.
 */
#include "data/server/PgSession.h"

#include "data/ChangeLog.h"
#include "data/file/FileHandle.h"
#include "data/Schema.h"
#include "data/server/ServerJson.h"
#include "data/server/SqlDialect.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// libpq's type numbers of the built-in types the program meets.
enum : Oid {
    BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, TextOid = 25, Float4Oid = 700,
    Float8Oid = 701, VarcharOid = 1043, DateOid = 1082, NumericOid = 1700,
};

/// A table or view column of the program's own schema: its name as the program spells it and
/// its declared type, by lower-cased table and column name (the server folds them so).
struct SchemaColumn {
    QString table;
    QString name;
    QByteArray declared;
};

// Learns the names and types by running the schema statements in an in-memory SQLite database and
// reading its catalogue back, so no second list has to be kept in step with them. It is built
// once, at the first call. Views are read too, because a server query on a view reports the view
// as the origin of its columns.
const QHash<QString, SchemaColumn> &programColumns()
{
    static const QHash<QString, SchemaColumn> columns = [] {
        QHash<QString, SchemaColumn> all;
        sqlite3 *db = nullptr;
        sqlite3_open(":memory:", &db);
        FileHandle holder(db);
        for (const QString &statement : Schema::schemaStatements() + Schema::laterTableStatements() + ChangeLog::objectStatements())
            Engine::run(db, statement.toUtf8().constData());
        auto objects = Engine::prepare(db, "SELECT name FROM sqlite_master WHERE type IN ('table','view')");
        while (Engine::step(db, objects.get())) {
            const QString table = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(objects.get(), 0)));
            auto info = Engine::prepare(db, "SELECT name, type FROM pragma_table_info(?)");
            Engine::bindValue(db, info.get(), 1, table);
            while (Engine::step(db, info.get())) {
                SchemaColumn column;
                column.table = table;
                column.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info.get(), 0)));
                column.declared = reinterpret_cast<const char *>(sqlite3_column_text(info.get(), 1));
                // The separator keeps the two names apart in the key: without it table "ab" with
                // column "c" and table "a" with column "bc" would share one entry. Lookups in
                // columns() build the key the same way.
                all.insert(table.toLower() + u'\x1f' + column.name.toLower(), column);
            }
        }
        return all;
    }();
    return columns;
}

/// The Chinese words for the server's classes of failure (SQLSTATE), before its own message.
QString describeState(const char *state)
{
    // A missing state becomes an empty code, which matches none of the tests and ends at the
    // general phrase.
    const QByteArray code(state ? state : "");
    if (code == "28P01" || code == "28000")
        return u"数据库服务器拒绝了登录（用户名或密码不正确，或没有登录权限）"_s;
    if (code.startsWith("08"))
        return u"与数据库服务器的连接已断开"_s;
    // Single codes are tested before the class they belong to. If the "23" prefix came first,
    // 23505 would be told as a general constraint failure; 57014 stands before "57" for the same
    // reason.
    if (code == "23505")
        return u"数据重复，违反了唯一性约束"_s;
    if (code.startsWith("23"))
        return u"数据违反了约束"_s;
    if (code == "22001")
        return u"文本太长，字段不能容纳"_s;
    if (code == "22003")
        return u"数值超出了字段的范围"_s;
    if (code == "22007" || code == "22008")
        return u"日期无效"_s;
    if (code.startsWith("22"))
        return u"数据格式不正确"_s;
    if (code == "40001" || code == "40P01")
        return u"与其他用户的修改冲突，请重试"_s;
    if (code == "42501")
        return u"没有操作此对象的权限"_s;
    if (code == "57014")
        return u"命令已被取消"_s;
    if (code.startsWith("42"))
        return u"命令文本有误"_s;
    if (code.startsWith("53"))
        return u"数据库服务器资源不足"_s;
    if (code.startsWith("57") || code.startsWith("58"))
        return u"数据库服务器不可用"_s;
    return u"数据库服务器返回错误"_s;
}

// A null message becomes empty, which lets raise fall back to the connection's message; trimming
// takes off the line break that libpq puts at the end.
QString serverMessage(const char *message)
{
    return QString::fromUtf8(message ? message : "").trimmed();
}

/// A parameter as text for the server (every value goes as text, its type inferred there),
/// or null for NULL; blobs go as bytea's hex form.
std::optional<QByteArray> textOf(const QVariant &value)
{
    // An invalid date counts as NULL, though its variant is not null itself. An empty string is
    // not NULL and goes on as an empty text.
    if (value.isNull() || (value.typeId() == QMetaType::QDate && !value.toDate().isValid()))
        return std::nullopt;
    const int type = value.typeId();
    if (Value::isIntegral(type)) {
        const bool wideUnsigned = type == QMetaType::ULong || type == QMetaType::ULongLong;
        return QByteArray::number(wideUnsigned ? qint64(value.toULongLong()) : value.toLongLong());
    }
    switch (type) {
    case QMetaType::Bool:
        // The text "1" or "0" is read by the server both as a boolean and as a number, so the same
        // parameter fits either type of column.
        return QByteArray(value.toBool() ? "1" : "0");
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits are enough for a double to come back with exactly the same
        // value.
        return QByteArray::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QDateTime:
        return value.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s).toUtf8();
    case QMetaType::QByteArray:
        // The bytes 01 AB go as \x01ab.
        return "\\x" + value.toByteArray().toHex();
    default:
        return value.toString().toUtf8();
    }
}

/// A parameter for a jsonb column (the change log's values): of the kind the file would store.
std::optional<QByteArray> jsonOf(const QVariant &value)
{
    // The result is SQL's NULL here, not the JSON value null.
    if (value.isNull() || (value.typeId() == QMetaType::QDate && !value.toDate().isValid()))
        return std::nullopt;
    const int type = value.typeId();
    // Plain digits are already valid JSON, so whole numbers go as they are and true goes as 1.
    if (Value::isIntegral(type) || type == QMetaType::Bool)
        return textOf(value);
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
        // JSON has no way to write infinity or NaN, so the value is refused before the server sees
        // it.
        if (!std::isfinite(value.toDouble()))
            throw RuntimeError(ErrTypeMismatch, u"变更记录的值不能是无穷大。"_s);
        return ServerJson::ofReal(value.toDouble());
    case QMetaType::QByteArray:
        throw RuntimeError(ErrTypeMismatch, u"服务器上的变更记录不能保存二进制数据。"_s);
    default:
        return ServerJson::ofText(*textOf(value));
    }
}

// Holds the parameters in the form libpq takes: an array of C strings that point into the byte
// arrays in texts. It has to outlive the call that sends them, so the callers make it outside the
// function they give to deliver, which may use it twice.
struct Bound {
    std::vector<QByteArray> texts;
    std::vector<const char *> values;
    /// description: the prepared statement's, whose parameter types say which go as JSON.
    explicit Bound(const QVariantList &params, const PGresult *description = nullptr)
    {
        texts.reserve(std::size_t(params.size()));
        values.reserve(std::size_t(params.size()));
        for (qsizetype i = 0; i < params.size(); ++i) {
            const bool json = description && PQparamtype(description, int(i)) == ServerJson::JsonbOid;
            const std::optional<QByteArray> text = json ? jsonOf(params[i]) : textOf(params[i]);
            texts.push_back(text.value_or(QByteArray()));
            // A null pointer is NULL to libpq, while an empty text gives a pointer to an empty
            // string; the two stay distinct.
            values.push_back(text ? texts.back().constData() : nullptr);
        }
    }
};

} // namespace

// Opens and sets up a session or throws.
std::unique_ptr<PgSession> PgSession::connect(const QString &conninfo, const QString &password)
{
    // libpq reads the password from ~/.pgpass (or PGPASSFILE); one the user typed goes to this
    // connection alone and is kept nowhere else (libpq keeps it with the connection, so that a
    // reconnection logs in the same way).
    const QByteArray info = conninfo.toUtf8();
    const QByteArray typed = password.toUtf8();
    // A server that does not answer is given up after 10 s rather than the system's TCP timeout
    // (the conninfo comes after the default, so its own connect_timeout wins).
    const char *keywords[] = {"connect_timeout", "dbname", password.isEmpty() ? nullptr : "password", nullptr};
    // With no typed password the null keyword in third place ends the list early. With one, it
    // comes after the conninfo and so wins over a password written there.
    const char *values[] = {"10", info.constData(), password.isEmpty() ? nullptr : typed.constData(), nullptr};
    // The last argument lets libpq take the value of dbname apart as a whole connection string
    // instead of a database's name.
    PGconn *conn = PQconnectdbParams(keywords, values, 1);
    // The session takes the connection before it is checked, so that a throw below still closes it
    // through the destructor. libpq wants PQfinish for a failed connection as well.
    std::unique_ptr<PgSession> session(new PgSession(conn));
    if (!conn)
        throw RuntimeError(ErrOutOfMemory, describeError(ErrOutOfMemory));
    if (PQstatus(conn) != CONNECTION_OK)
        throw ServerConnect::failure(conn);
    // The server's notices (a NOTICE from a function) are not the user's business.
    PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    session->setUp();
    return session;
}

// Settings belong to the server's session and are gone with it, which is why both connect and
// reconnect call this.
void PgSession::setUp()
{
    // All settings go in one string and one round trip; as it begins with SET, replayable lets it
    // be sent again. The rest of the code leans on them: names and texts are read as UTF-8, and
    // dates arrive as year-month-day text.
    command("SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; SET extra_float_digits = 1; "
            "SET application_name = 'Halvenor'; SET standard_conforming_strings = on; "
            // Each search is planned for the text typed: a trigram index helps three characters
            // or more, and a plan kept for one length would scan or search the index wrongly
            // for another.
            "SET plan_cache_mode = force_custom_plan");
    // Today's date and the log's times are the clerk's local ones, wherever the server stands.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (!zone.isEmpty()) {
        try {
            // SET takes no parameters, so the zone goes through set_config; false asks for the
            // session rather than the current transaction.
            runNative("SELECT set_config('TimeZone', $1, false)", {QString::fromLatin1(zone)});
        } catch (const RuntimeError &error) {
            // a zone the server does not know: its own stays
            if (error.number() == ErrServerAway || error.number() == ErrServerReconnected)
                throw;
        }
    }
}

namespace {
// A steady clock is used so that setting the system's time neither stretches nor cuts the quiet
// period.
qint64 steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
/// After a failed reconnection, the time in which statements fail at once instead of trying again.
constexpr qint64 QuietAfterFailure = 500;
} // namespace

// Forgets what the old session knew, then resets the same PGconn, which keeps its login data.
// Prepared objects move to m_retired instead of being freed, because run may still hold a
// reference to one and needs its SQL to prepare it again.
void PgSession::reconnect()
{
    // Everything prepared belonged to the session that is gone.
    for (auto it = m_prepared.cbegin(); it != m_prepared.cend(); ++it)
        m_retired.push_back(*it);
    m_prepared.clear();
    m_preparedNative.clear();
    m_contextSent = false;
    // Raised before the reset, so a statement prepared earlier is recognised as stale even if this
    // attempt fails and a later one succeeds.
    ++m_generation;
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // Starts the quiet period that ensureLive looks at; a successful reset sets it back to
        // zero.
        m_failedAt = steadyMilliseconds();
        throw RuntimeError(ErrServerAway, describeError(ErrServerAway));
    }
    m_failedAt = 0;
    setUp();
}

// Stands at the head of each delivery: brings back a broken connection, or throws if the statement
// must not go out.
void PgSession::ensureLive()
{
    if (PQstatus(m_conn) == CONNECTION_BAD) {
        // Keeps a row of statements from each waiting for a connection attempt. After a failure at
        // 10000 ms a statement at 10300 fails at once, and one at 10500 tries again.
        if (m_failedAt && steadyMilliseconds() - m_failedAt < QuietAfterFailure)
            throw RuntimeError(ErrServerAway, describeError(ErrServerAway));
        reconnect();
    }
    // Without this the rest of the caller's transaction would run on the new session outside a
    // transaction, each statement committed by itself.
    if (m_transactionLost)
        throw RuntimeError(ErrServerReconnected, describeError(ErrServerReconnected));
}

// Sends a statement through the given function and returns its result only when it succeeded. The
// function may be called twice, the second time with true and on another session, so it has to
// look up names of prepared statements at each call.
PgResult PgSession::deliver(Replay replay, const std::function<PGresult *(bool)> &send)
{
    ensureLive();
    // Read before sending, because a broken connection no longer tells whether a transaction was
    // open.
    const bool inBlock = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
    PgResult result(send(false));
    ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    // The connection still stands, so the server refused the statement itself; raise does not
    // return.
    if (PQstatus(m_conn) != CONNECTION_BAD)
        raise(result.get());
    // The session broke under the statement (a server restart, the backend ended, the network).
    if (inBlock)
        m_transactionLost = true;
    // The connection is renewed even when the statement will not be repeated, so that the caller
    // learns whether the server is back: reconnect throws ErrServerAway if it is not.
    reconnect();
    // The server may have carried out a write before its answer was lost, and adding 100 to a
    // salary twice would be wrong. Inside a transaction a read is not repeated either, since the
    // earlier statements it relied on are gone.
    if (replay == Replay::Never || inBlock)
        throw RuntimeError(ErrServerReconnected, describeError(ErrServerReconnected));
    result.reset(send(true));
    status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    // A second break is reported rather than tried again, so one call never loops on a failing
    // server.
    if (PQstatus(m_conn) == CONNECTION_BAD)
        throw RuntimeError(ErrServerReconnected, describeError(ErrServerReconnected));
    raise(result.get());
}

PgSession::~PgSession()
{
    if (m_conn)
        PQfinish(m_conn);
}

// Turns a failed result into a RuntimeError and never returns; deliver ends with this call and
// relies on that. The result may be null, in which case the text comes from the connection.
void PgSession::raise(const PGresult *result) const
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QString message = serverMessage(result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr);
    const QString text = message.isEmpty() ? serverMessage(PQerrorMessage(m_conn)) : message;
    // The connection is looked at before the code, so a lost connection is not mistaken for a
    // faulty statement.
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw RuntimeError(ErrServerConnection, u"与数据库服务器的连接已断开：%1"_s.arg(text));
    const QByteArray code(state ? state : "");
    // Three failures get error numbers of their own, for callers that tell them apart; the others
    // share ErrServerStatement and differ in their text.
    if (code == "23505")
        throw RuntimeError(ErrKeyNotUnique, u"%1：%2"_s.arg(describeState(state), text));
    if (code == "22001")
        throw RuntimeError(ErrFieldTooSmall, u"%1：%2"_s.arg(describeState(state), text));
    if (code == "22003")
        throw RuntimeError(ErrOverflow, u"%1：%2"_s.arg(describeState(state), text));
    throw RuntimeError(ErrServerStatement, u"%1：%2"_s.arg(describeState(state), text));
}

// Returns the statement for the program's SQL text, preparing it on the server the first time. The
// reference points at a shared object, so it holds when the hash grows and across reconnect, until
// makeRoom drops it.
const PgSession::Prepared &PgSession::prepare(const QString &sql)
{
    if (const auto found = m_prepared.constFind(sql); found != m_prepared.constEnd())
        return **found;
    makeRoom();
    const SqlDialect::ServerSql server = SqlDialect::toServer(sql);
    auto prepared = std::make_shared<Prepared>();
    prepared->sql = sql;
    // The counter is shared with runNativePrepared and does not start over, so a name is not used
    // twice within a session.
    prepared->name = "hv_" + QByteArray::number(++m_nextName);
    prepared->parameters = server.parameters;
    const QByteArray head = server.text.trimmed().left(6).toUpper();
    // Six letters tell the kinds apart: "VALUES" is the longest word looked for, and "with t as"
    // gives "WITH T", hence the prefix test. Whatever is not recognised as a read counts as a
    // write, which sends the log context first and rules out a replay.
    prepared->writes = head != "SELECT" && !head.startsWith("WITH") && !head.startsWith("VALUES");
    deliver(Replay::Read, [&](bool) { return PQprepare(m_conn, prepared->name.constData(), server.text.constData(), 0, nullptr); });
    // Taken after the delivery, which may itself have reconnected and raised the generation.
    prepared->generation = m_generation;
    // Not replayed, because the name would be unknown to a new session.
    prepared->description = deliver(Replay::Never, [&](bool) { return PQdescribePrepared(m_conn, prepared->name.constData()); });
    // The server's own count wins, as run checks the caller's values against it.
    if (PQnparams(prepared->description.get()) != server.parameters)
        prepared->parameters = PQnparams(prepared->description.get());
    return **m_prepared.insert(sql, std::move(prepared));
}

// Reads one column of keys in binary form, which spares parsing a number per row. At the first
// NULL it stops with hadNull set, and the keys returned are those of the rows before it.
std::vector<qint64> PgSession::runKeys(const QString &sql, const QVariantList &params, bool &hadNull)
{
    const Prepared &statement = prepare(sql);
    // Checked on the description, before anything runs: the loop below reads eight bytes per
    // value, which holds for int8 alone.
    if (PQnfields(statement.description.get()) != 1 || PQftype(statement.description.get(), 0) != Int8Oid)
        throw RuntimeError(ErrInvalidArgument, u"键的查询必须给出一个整数列。"_s);
    PgResult result = run(statement, params, true);
    const int n = PQntuples(result.get());
    std::vector<qint64> keys;
    keys.reserve(std::size_t(n));
    hadNull = false;
    for (int r = 0; r < n; ++r) {
        if (PQgetisnull(result.get(), r, 0)) {
            hadNull = true;
            break;
        }
        const auto *p = reinterpret_cast<const unsigned char *>(PQgetvalue(result.get(), r, 0));
        quint64 v = 0;
        // The server sends the highest byte first. A value ending in the bytes 01 02 becomes 1 *
        // 256 + 2 = 258, and eight bytes FF become -1 in the cast below.
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | p[i];
        keys.push_back(qint64(v));
    }
    return keys;
}

PgResult PgSession::run(const Prepared &statement, const QVariantList &params, bool binary)
{
    if (params.size() != statement.parameters)
        throw RuntimeError(ErrInvalidArgument, u"参数的个数与语句中占位符的个数不符。"_s);
    // The log context has to be in the session before the write goes out. Sending it can
    // reconnect, which is why the statement's generation is compared only inside the function
    // below.
    if (statement.writes)
        prepareWrite();
    const Bound bound(params, statement.description.get());
    return deliver(statement.writes ? Replay::Never : Replay::Read, [&](bool) {
        // Prepared again when the session was connected anew since (also by the context's write).
        const Prepared &current = statement.generation == m_generation ? statement : prepare(statement.sql);
        // Binary results are for runKeys; capture expects text.
        return PQexecPrepared(m_conn, current.name.constData(), int(params.size()), bound.values.data(), nullptr,
                              nullptr, binary ? 1 : 0);
    });
}

namespace {
/// Whether a statement in the server's own dialect only reads (or sets up the session), so that
/// it may be sent again on a new session.
bool replayable(const QByteArray &sql)
{
    // Ten letters just hold "DEALLOCATE". BEGIN has to stand alone to match, and "UPDATE t SET a =
    // 1" matches nothing, so it is sent once.
    const QByteArray head = sql.trimmed().left(10).toUpper();
    return head.startsWith("SELECT") || head.startsWith("SET ") || head.startsWith("DECLARE") || head == "BEGIN"
        || head.startsWith("DEALLOCATE") || head.startsWith("SHOW");
}
} // namespace

// For statements with $1 placeholders that are not worth keeping: parsed and run in one step.
// There is no description to consult, so no parameter is turned into JSON.
PgResult PgSession::runNative(const QByteArray &sql, const QVariantList &params)
{
    const Bound bound(params);
    return deliver(replayable(sql) ? Replay::Read : Replay::Never, [&](bool) {
        return PQexecParams(m_conn, sql.constData(), int(params.size()), nullptr, bound.values.data(), nullptr, nullptr, 0);
    });
}

void PgSession::makeRoom()
{
    // Both caches count together, since their statements fill the same session. The 512th may
    // still be added; the call after that empties everything.
    if (m_prepared.size() + m_preparedNative.size() < 512)
        return;
    // Texts the windows build anew (filters with their values bound) pile up: start over.
    command("DEALLOCATE ALL");
    // Cleared after the server agreed, so that a failure above leaves both sides as they were.
    // References from prepare and columnsOf end here.
    m_prepared.clear();
    m_retired.clear();
    m_preparedNative.clear();
    m_columns.clear();
}

PgResult PgSession::runNativePrepared(const QByteArray &sql, const QVariantList &params)
{
    const Bound bound(params);
    return deliver(replayable(sql) ? Replay::Read : Replay::Never, [&](bool) {
        // Looked up at each sending: a reconnection empties this cache, and the second call then
        // prepares the text again under a new name. A break while preparing is repaired by the
        // inner delivery, before the statement itself has been sent.
        auto found = m_preparedNative.constFind(sql);
        if (found == m_preparedNative.constEnd()) {
            makeRoom();
            const QByteArray name = "hv_" + QByteArray::number(++m_nextName);
            deliver(Replay::Read, [&](bool) { return PQprepare(m_conn, name.constData(), sql.constData(), 0, nullptr); });
            found = m_preparedNative.insert(sql, name);
        }
        return PQexecPrepared(m_conn, found->constData(), int(params.size()), bound.values.data(), nullptr, nullptr, 0);
    });
}

// Sends text without parameters, which may hold several statements.
PgResult PgSession::command(const QByteArray &sql)
{
    if (m_transactionLost) {
        // The caller ends the transaction the broken session took with it: nothing is left to
        // end on the new session. A commit reports that its writes are lost.
        const QByteArray head = sql.trimmed().toUpper();
        // Has to come before the test for ROLLBACK. Going back to a savepoint does not end the
        // transaction, so the flag stays and later statements are still refused.
        if (head.startsWith("ROLLBACK TO"))
            return {};
        if (head.startsWith("ROLLBACK") || head.startsWith("COMMIT")) {
            m_transactionLost = false;
            if (head.startsWith("COMMIT"))
                throw RuntimeError(ErrServerReconnected, describeError(ErrServerReconnected));
            return {};
        }
    }
    return deliver(replayable(sql) ? Replay::Read : Replay::Never, [&](bool) { return PQexec(m_conn, sql.constData()); });
}

bool PgSession::inTransaction() const
{
    if (m_transactionLost)
        return true; // until the caller ends the one the broken session took
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    // A transaction in which a statement failed still counts: the server waits for its ROLLBACK.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

int PgSession::changes(const PGresult *result)
{
    // libpq gives the count as text, "3" after an update of three rows and empty for a command
    // that counts none, which toInt makes 0.
    return QByteArray(PQcmdTuples(const_cast<PGresult *>(result))).toInt();
}

// Two tables have an id of their own; for the others it is the server's key column, which
// columns() marks as hidden.
QString PgSession::keyColumn(const QString &table)
{
    return table.compare(u"隶属部门"_s, Qt::CaseInsensitive) == 0 || table.compare(u"Note"_s, Qt::CaseInsensitive) == 0
        ? u"id"_s
        : QString::fromLatin1(ServerKeyColumn);
}

// Reads the name, kind and columns of a table or view once and keeps them by oid for the life of
// the session object, also across a reconnection. An oid with no rows in the catalogue gives an
// empty entry.
const PgSession::TableColumns &PgSession::tableColumns(unsigned oid)
{
    if (const auto found = m_tables.constFind(oid); found != m_tables.constEnd())
        return *found;
    TableColumns table;
    PgResult result = runNative("SELECT c.relname, a.attnum, a.attname, format_type(a.atttypid, a.atttypmod), c.relkind "
                                "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
                                "WHERE c.oid = $1 AND a.attnum > 0 ORDER BY a.attnum",
                                {qlonglong(oid)});
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        table.table = QString::fromUtf8(PQgetvalue(result.get(), r, 0));
        table.view = PQgetvalue(result.get(), r, 4)[0] == 'v';
        const int number = atoi(PQgetvalue(result.get(), r, 1));
        if (number > int(table.byNumber.size()))
            table.byNumber.resize(std::size_t(number));
        // Placed by the server's column number, which starts at 1, so column 3 lands at index 2.
        // PQftablecol gives the same number, and columns() looks it up that way.
        table.byNumber[std::size_t(number - 1)] = {QString::fromUtf8(PQgetvalue(result.get(), r, 2)),
                                                   QString::fromUtf8(PQgetvalue(result.get(), r, 3))};
    }
    return *m_tables.insert(oid, std::move(table));
}

// Describes result columns by tracing each to the table column it comes from and then to the
// program's schema, for the spelling and declared type the file would give.
std::vector<PgSession::Column> PgSession::columns(const PGresult *description)
{
    std::vector<Column> columns;
    const int n = PQnfields(description);
    columns.reserve(std::size_t(n));
    const QHash<QString, SchemaColumn> &program = programColumns();
    for (int i = 0; i < n; ++i) {
        Column column;
        column.name = QString::fromUtf8(PQfname(description, i));
        column.typeOid = PQftype(description, i);
        column.tableOid = PQftable(description, i);
        column.hidden = column.name == QLatin1StringView(ServerKeyColumn);
        const int number = PQftablecol(description, i);
        // A computed column has no table or number and keeps just its name and server type.
        if (column.tableOid != InvalidOid && number > 0) {
            const TableColumns &table = tableColumns(column.tableOid);
            column.fromView = table.view;
            if (std::size_t(number) <= table.byNumber.size()) {
                const QString &origin = table.byNumber[std::size_t(number - 1)].first;
                const auto known = program.constFind(table.table.toLower() + u'\x1f' + origin.toLower());
                if (known != program.constEnd()) {
                    column.table = known->table;
                    column.origin = known->name;
                    column.type = Value::columnType(known->declared.constData());
                    // The spelling is restored only where the query gave no alias: a column "Name"
                    // that the server folded to "name" becomes "Name" again, while "name as n"
                    // stays "n".
                    if (column.name == origin)
                        column.name = known->name;
                } else {
                    column.table = table.table;
                    column.origin = origin;
                }
            }
        }
        // A computed column has no declared kind, as on the file: its value passes as the server
        // gives it. A column of a table the program does not know takes its kind from its type.
        if (column.type.kind == FieldKind::Other && !column.table.isEmpty()) {
            switch (column.typeOid) {
            case Int2Oid:
                column.type = {FieldKind::Integer16, 2};
                break;
            case Int4Oid:
                column.type = {FieldKind::Integer32, 4};
                break;
            case VarcharOid: {
                const int modifier = PQfmod(description, i);
                // The modifier of varchar is its length plus 4, so varchar(50) gives 54 and a size
                // of 50. Without a length it is -1, and 255 is taken.
                column.type = {FieldKind::Text, modifier > 4 ? modifier - 4 : 255};
                break;
            }
            case TextOid:
                column.type = {FieldKind::Memo, MemoDefinedSize};
                break;
            case Float4Oid:
            case Float8Oid:
                column.type = {FieldKind::Real, 8};
                break;
            case DateOid:
                column.type = {FieldKind::Date, 8};
                break;
            case BoolOid:
                column.type = {FieldKind::YesNo, 2};
                break;
            default:
                break;
            }
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

const std::vector<PgSession::Column> &PgSession::columnsOf(const QString &sql)
{
    if (const auto found = m_columns.constFind(sql); found != m_columns.constEnd())
        return *found;
    // Made before the insertion, because prepare may call makeRoom and empty m_columns. The
    // returned reference lasts until the hash is next added to or cleared.
    std::vector<Column> made = columns(prepare(sql).description.get());
    return *m_columns.insert(sql, std::move(made));
}

// Packs the chosen columns of one text-format row, in the order given, with each cell tagged by
// the kind its server type calls for.
RowBuffer PgSession::capture(const PGresult *result, int row, const std::vector<int> &columns)
{
    return m_scratch.captureCells(int(columns.size()), [&](int i, RowCell &cell) {
        const int col = columns[std::size_t(i)];
        // Asked first, because PQgetvalue gives an empty string for NULL too.
        if (PQgetisnull(result, row, col)) {
            cell.tag = RowTag::Null;
            return;
        }
        const char *text = PQgetvalue(result, row, col);
        const int length = PQgetlength(result, row, col);
        switch (PQftype(result, col)) {
        case Int2Oid:
        case Int4Oid:
        case Int8Oid:
            cell.tag = RowTag::Integer;
            cell.integer = std::strtoll(text, nullptr, 10);
            return;
        case BoolOid:
            cell.tag = RowTag::Integer;
            cell.integer = text[0] == 't' ? 1 : 0;
            return;
        case NumericOid:
            // A numeric without a fraction becomes an integer: "42" is stored as 42 and "42.50" as
            // the real 42.5. "NaN" is left to strtod, and so is 9223372036854775808, which is one
            // too large for 64 bits and fails the conversion.
            if (!std::strchr(text, '.') && !std::strchr(text, 'e') && !std::strchr(text, 'N')) {
                bool ok = false;
                const qint64 whole = QByteArray::fromRawData(text, length).toLongLong(&ok);
                if (ok) {
                    cell.tag = RowTag::Integer;
                    cell.integer = whole;
                    return;
                }
            }
            [[fallthrough]];
        case Float4Oid:
        case Float8Oid:
            cell.tag = RowTag::Real;
            cell.real = std::strtod(text, nullptr);
            return;
        case ByteaOid: {
            size_t size = 0;
            unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
            cell.tag = RowTag::Blob;
            // Copied into the cell so that libpq's buffer can be freed at once; bytes is set
            // afterwards, when the copy has its final place.
            cell.owned.assign(reinterpret_cast<const char *>(bytes), size);
            PQfreemem(bytes);
            cell.bytes = cell.owned.data();
            cell.length = quint32(size);
            return;
        }
        case ServerJson::JsonbOid: {
            // The change log's values, each of the kind the file would hold.
            const ServerJson::Scalar scalar = ServerJson::read(text, length, cell.owned);
            switch (scalar.kind) {
            case ServerJson::Scalar::Null: cell.tag = RowTag::Null; return;
            case ServerJson::Scalar::Integer: cell.tag = RowTag::Integer, cell.integer = scalar.integer; return;
            case ServerJson::Scalar::Real: cell.tag = RowTag::Real, cell.real = scalar.real; return;
            case ServerJson::Scalar::Text:
            case ServerJson::Scalar::Other:
                cell.tag = RowTag::Text;
                cell.bytes = scalar.bytes;
                cell.length = quint32(scalar.length);
                return;
            }
            return;
        }
        default:
            cell.tag = RowTag::Text;
            // Points straight into the result, without a copy. Dates come this way as well, in the
            // ISO form setUp asks for.
            cell.bytes = text;
            cell.length = quint32(length);
            return;
        }
    });
}

void PgSession::prepareWrite()
{
    setLogContext(ChangeLog::currentAccount(), note);
}

void PgSession::setLogContext(const QString &account, const QString &note)
{
    // Saves a round trip per write while account and note stay the same. reconnect clears
    // m_contextSent, as a new session knows neither.
    if (m_contextSent && account == m_account && note == m_note)
        return;
    runNative("SELECT set_config('halvenor.account', $1, false), set_config('halvenor.note', $2, false)",
              {account, note.isNull() ? u""_s : note});
    // Recorded after the sending, so a failure leaves the context to be sent again. The order also
    // matters when runNative reconnects on the way: the flag cleared there is set again once the
    // new session has the values.
    m_account = account;
    m_note = note;
    m_contextSent = true;
}
