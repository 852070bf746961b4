#include "Connection.h"

#include "ChangeLog.h"
#include "DatabaseHandle.h"
#include "PgSession.h"
#include "Pinyin.h"
#include "SchemaVersion.h"
#include "SearchIndex.h"
#include "SqlDialect.h"
#include "Value.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Engine {

void raise(ErrorNumber number)
{
    throw RuntimeError(number, describeError(number));
}

void raiseEngine(sqlite3 *db, int rc)
{
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw RuntimeError(ErrEngineBase + code, describeEngine(code, message));
}

void raiseEngine(sqlite3 *db)
{
    raiseEngine(db, sqlite3_errcode(db));
}

sqlite3 *liveDb(const std::shared_ptr<DatabaseHandle> &handle)
{
    if (handle && handle->server())
        throw RuntimeError(ErrIllegalOperation, QStringLiteral("数据库服务器上不能进行此操作。"));
    if (!handle || !handle->db())
        raise(ErrObjectClosed);
    return handle->db();
}

Statement prepare(sqlite3 *db, const QByteArray &sql, int *tail)
{
    sqlite3_stmt *stmt = nullptr;
    const char *rest = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, &rest);
    Statement holder(stmt);
    if (rc != SQLITE_OK)
        raiseEngine(db, rc);
    if (tail)
        *tail = rest ? int(rest - sql.constData()) : int(sql.size());
    return holder;
}

bool holdsStatement(sqlite3 *db, const QByteArray &sql)
{
    try {
        return prepare(db, sql) != nullptr;
    } catch (const RuntimeError &) {
        return true; // text the engine refuses is still a statement, one that would never run
    }
}

Statement prepareOne(sqlite3 *db, const QByteArray &sql, const QString &noneText, const QString &moreText)
{
    int tail = 0;
    Statement stmt = prepare(db, sql, &tail);
    if (!stmt)
        throw RuntimeError(ErrInvalidArgument, noneText);
    if (tail < sql.size() && holdsStatement(db, sql.mid(tail)))
        throw RuntimeError(ErrInvalidArgument, moreText);
    return stmt;
}

void bindValue(sqlite3 *db, sqlite3_stmt *stmt, int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (value.isNull() || (value.typeId() == QMetaType::QDate && !value.toDate().isValid())) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        const int type = value.typeId();
        if (Value::isIntegral(type)) {
            const bool wideUnsigned = type == QMetaType::ULong || type == QMetaType::ULongLong;
            rc = sqlite3_bind_int64(stmt, index,
                                    wideUnsigned ? sqlite3_int64(value.toULongLong()) : value.toLongLong());
        } else switch (type) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, value.toDouble());
            break;
        case QMetaType::QDate: {
            const QByteArray iso = value.toDate().toString(Qt::ISODate).toUtf8();
            rc = sqlite3_bind_text(stmt, index, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            const QByteArray iso = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            rc = sqlite3_bind_text(stmt, index, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        raiseEngine(db, rc);
}

void bind(sqlite3 *db, sqlite3_stmt *stmt, const QVariantList &params)
{
    if (sqlite3_bind_parameter_count(stmt) != params.size())
        throw RuntimeError(ErrInvalidArgument, QStringLiteral("参数的个数与语句中占位符的个数不符。"));
    for (int i = 0; i < params.size(); ++i)
        bindValue(db, stmt, i + 1, params[i]);
}

bool step(sqlite3 *db, sqlite3_stmt *stmt)
{
    if (!sqlite3_stmt_readonly(stmt))
        settleKeysets();
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    raiseEngine(db, rc);
}

void run(sqlite3 *db, const char *sql)
{
    settleKeysets();
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        raiseEngine(db, rc);
}

} // namespace Engine

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

namespace {

/// One "key=value" item of a connection string from pos on; pos moves past its ";". A value in
/// double or single quotes may hold ";" and its own quote doubled.
std::pair<QString, QString> nextItem(const QString &text, qsizetype &pos)
{
    const qsizetype eq = text.indexOf(u'=', pos);
    const qsizetype semicolon = text.indexOf(u';', pos);
    if (eq < 0 || (semicolon >= 0 && semicolon < eq)) {
        pos = semicolon < 0 ? text.size() : semicolon + 1;
        return {};
    }
    const QString key = text.mid(pos, eq - pos).trimmed();
    qsizetype i = eq + 1;
    while (i < text.size() && text[i].isSpace() && text[i] != u';')
        ++i;
    QString value;
    if (i < text.size() && (text[i] == u'"' || text[i] == u'\'')) {
        const QChar quote = text[i++];
        while (i < text.size()) {
            if (text[i] == quote) {
                if (i + 1 < text.size() && text[i + 1] == quote) {
                    value += quote;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += text[i++];
        }
        const qsizetype end = text.indexOf(u';', i);
        pos = end < 0 ? text.size() : end + 1;
    } else {
        const qsizetype end = text.indexOf(u';', i);
        value = text.mid(i, end < 0 ? -1 : end - i).trimmed();
        pos = end < 0 ? text.size() : end + 1;
    }
    return {key, value};
}

/// Whether a file or folder may be written: the process may write it, and its permissions
/// leave someone the right to (a file marked read-only stays unwritten even for an administrator).
bool writable(const QString &path)
{
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    return (permissions & QFileDevice::WriteUser)
        && (permissions & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

} // namespace

QString Connection::dataSource(const QString &connectionString)
{
    qsizetype pos = 0;
    while (pos < connectionString.size()) {
        const auto [key, value] = nextItem(connectionString, pos);
        if (key.compare(u"Data Source", Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString Connection::serverInfo(const QString &connectionString)
{
    qsizetype pos = 0;
    while (pos < connectionString.size()) {
        const auto [key, value] = nextItem(connectionString, pos);
        if (key.compare(u"Server", Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString Connection::quoteValue(const QString &value)
{
    const bool bare = !value.contains(u';') && !value.startsWith(u'"') && !value.startsWith(u'\'')
        && value.trimmed() == value;
    if (bare)
        return value;
    QString quoted = value;
    quoted.replace(u'"', u"\"\""_s);
    return u'"' + quoted + u'"';
}

void Connection::open(const QString &connectionString, const QString &, const QString &password)
{
    if (isOpen())
        Engine::raise(ErrObjectOpen);
    const QString server = serverInfo(connectionString);
    if (!server.isEmpty()) {
        std::unique_ptr<PgSession> session = PgSession::connect(server, password);
        PgResult found = session->runNative("SELECT to_regclass('员工详细资料') IS NOT NULL", {});
        if (PQntuples(found.get()) != 1 || PQgetvalue(found.get(), 0, 0)[0] != 't')
            throw RuntimeError(ErrForeign, QStringLiteral("数据库服务器上的数据库“%1”中没有本程序的表。")
                                               .arg(QString::fromUtf8(PQdb(session->conn()))));
        SchemaVersion::upgradeServer(session->conn(), QString::fromUtf8(PQdb(session->conn())));
        m_handle = std::make_shared<DatabaseHandle>(std::move(session));
        m_path.clear();
        return;
    }
    const QString path = dataSource(connectionString);
    if (path.isEmpty())
        throw RuntimeError(ErrCannotOpenDatabase, QStringLiteral("连接字符串中没有指定数据源。"));
    const QFileInfo info(path);
    if (!info.exists())
        throw RuntimeError(ErrFileNotFound, QStringLiteral("找不到文件“%1”。").arg(path));
    const QString notADatabase = QStringLiteral("不可识别的数据库格式“%1”。").arg(path);
    if (!info.isFile())
        throw RuntimeError(ErrNotADatabase, notADatabase);

    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    auto handle = std::make_shared<DatabaseHandle>(raw); // closes raw even when the open failed
    if (rc != SQLITE_OK) {
        const int code = raw ? sqlite3_extended_errcode(raw) : rc;
        const QString message = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(rc));
        throw RuntimeError(ErrCannotOpenDatabase,
                           QStringLiteral("不能打开数据库“%1”：%2").arg(path, describeEngine(code, message)));
    }
    sqlite3_busy_timeout(raw, 5000);
    sqlite3_extended_result_codes(raw, 1);
    // A double-quoted name that matches no column is an error, never a string literal: a list
    // sorted by a column the view lacks must fail, not come back unsorted.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    // Text is ordered and searched by pinyin in queries only; no schema object names these.
    Pinyin::registerOn(raw);

    // Reading the catalogue once makes a file that is not a database fail here, not at the
    // first query; a file without a single table is not a database of this program either.
    int tables = 0;
    try {
        auto stmt = Engine::prepare(raw, QByteArrayLiteral("SELECT count(*) FROM sqlite_master WHERE type='table'"));
        if (Engine::step(raw, stmt.get()))
            tables = sqlite3_column_int(stmt.get(), 0);
    } catch (const RuntimeError &error) {
        // Only a file the engine cannot read as a database is "not a database"; a file that
        // another program holds locked is a database in use.
        switch (int(error.number() - ErrEngineBase) & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw RuntimeError(ErrDatabaseInUse, QStringLiteral("不能使用“%1”；文件已在使用中。").arg(path));
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            throw RuntimeError(ErrNotADatabase, notADatabase);
        default:
            throw;
        }
    }
    if (tables == 0)
        throw RuntimeError(ErrNotADatabase, notADatabase);
    // A file of a newer program is refused before anything is written to it.
    SchemaVersion::refuseNewer(raw, path);

    // The program writes to its database: a file or folder that cannot be written is refused
    // now, not at the first save after a session of typing. (The journal is made beside the file.)
    if (sqlite3_db_readonly(raw, "main") == 1 || !writable(path))
        throw RuntimeError(ErrEngineBase + SQLITE_READONLY,
                           QStringLiteral("不能更新。数据库文件“%1”为只读。").arg(path));
    const QString folder = info.absolutePath();
    if (!writable(folder))
        throw RuntimeError(ErrEngineBase + SQLITE_READONLY_DIRECTORY,
                           QStringLiteral("不能更新。数据库文件所在的文件夹“%1”为只读。").arg(folder));
    Engine::run(raw, "PRAGMA journal_mode=DELETE");
    // An older file is brought up to date (after a dated copy of it in bak/).
    SchemaVersion::upgradeFile(raw, path);
    // An index that another program dropped is made again; without it searches scan.
    SearchIndex::ensure(raw);
    // Every write through this connection leaves its entries in the change log.
    ChangeLog::attach(raw);

    m_handle = std::move(handle);
    m_path = path;
}

void Connection::close()
{
    if (m_handle)
        m_handle->close();
    m_handle.reset();
}

bool Connection::isOpen() const
{
    return m_handle && m_handle->isOpen();
}

bool Connection::isServer() const
{
    return m_handle && m_handle->server();
}

namespace {

/// The server of an open connection; raises ErrObjectClosed once it has closed.
PgSession *liveServer(const std::shared_ptr<DatabaseHandle> &handle)
{
    if (!handle || !handle->isOpen())
        Engine::raise(ErrObjectClosed);
    return handle->server();
}

} // namespace

void Connection::beginTrans()
{
    if (PgSession *server = liveServer(m_handle)) {
        const int depth = m_handle->transactionDepth;
        server->command(depth == 0 ? QByteArray("BEGIN") : "SAVEPOINT hv_trans_" + QByteArray::number(depth));
        ++m_handle->transactionDepth;
        return;
    }
    sqlite3 *db = Engine::liveDb(m_handle);
    const int depth = m_handle->transactionDepth;
    if (depth == 0)
        Engine::run(db, "BEGIN");
    else
        Engine::run(db, QByteArray("SAVEPOINT hv_trans_" + QByteArray::number(depth)).constData());
    ++m_handle->transactionDepth;
}

void Connection::commitTrans()
{
    if (PgSession *server = liveServer(m_handle)) {
        const int depth = m_handle->transactionDepth;
        if (depth == 0 || !server->inTransaction()) {
            m_handle->transactionDepth = 0;
            Engine::raise(ErrNoTransaction);
        }
        server->command(depth == 1 ? QByteArray("COMMIT") : "RELEASE hv_trans_" + QByteArray::number(depth - 1));
        --m_handle->transactionDepth;
        return;
    }
    sqlite3 *db = Engine::liveDb(m_handle);
    const int depth = m_handle->transactionDepth;
    if (depth == 0 || sqlite3_get_autocommit(db)) {
        m_handle->transactionDepth = 0;
        Engine::raise(ErrNoTransaction);
    }
    if (depth == 1)
        Engine::run(db, "COMMIT");
    else
        Engine::run(db, QByteArray("RELEASE hv_trans_" + QByteArray::number(depth - 1)).constData());
    --m_handle->transactionDepth;
}

void Connection::rollbackTrans()
{
    if (PgSession *server = liveServer(m_handle)) {
        const int depth = m_handle->transactionDepth;
        if (depth == 0 || !server->inTransaction()) {
            m_handle->transactionDepth = 0;
            Engine::raise(ErrNoTransaction);
        }
        server->forgetLogContext();
        if (depth == 1) {
            server->command("ROLLBACK");
        } else {
            const QByteArray name = "hv_trans_" + QByteArray::number(depth - 1);
            server->command("ROLLBACK TO " + name + "; RELEASE " + name);
        }
        --m_handle->transactionDepth;
        return;
    }
    sqlite3 *db = Engine::liveDb(m_handle);
    const int depth = m_handle->transactionDepth;
    if (depth == 0 || sqlite3_get_autocommit(db)) {
        m_handle->transactionDepth = 0;
        Engine::raise(ErrNoTransaction);
    }
    if (depth == 1) {
        Engine::run(db, "ROLLBACK");
    } else {
        const QByteArray name = "hv_trans_" + QByteArray::number(depth - 1);
        Engine::run(db, QByteArray("ROLLBACK TO " + name + "; RELEASE " + name).constData());
    }
    --m_handle->transactionDepth;
}

bool Connection::inTransaction() const
{
    if (!isOpen() || m_handle->transactionDepth == 0)
        return false;
    if (PgSession *server = m_handle->server())
        return server->inTransaction();
    return !sqlite3_get_autocommit(m_handle->db());
}

int Connection::execute(const QString &sql, const QVariantList &params)
{
    if (PgSession *server = liveServer(m_handle)) {
        if (params.isEmpty() && sql.contains(u';') && !sql.trimmed().endsWith(u';')) {
            // Several statements without values: the server runs them as one text.
            server->prepareWrite();
            PgResult result(PQexec(server->conn(), SqlDialect::toServer(sql).text.constData()));
            const ExecStatusType status = PQresultStatus(result.get());
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
                server->raise(result.get());
            return PgSession::changes(result.get());
        }
        return PgSession::changes(server->run(sql, params).get());
    }
    sqlite3 *db = Engine::liveDb(m_handle);
    const QByteArray text = sql.toUtf8();
    int offset = 0;
    int changes = 0;
    bool first = true;
    while (offset < text.size()) {
        int tail = 0;
        auto stmt = Engine::prepare(db, text.mid(offset), &tail);
        offset += tail;
        if (!stmt) // only blanks or a comment were left
            break;
        if (first && !params.isEmpty() && offset < text.size()) {
            // Parameters belong to exactly one statement: refuse a second one before running any.
            if (Engine::holdsStatement(db, text.mid(offset)))
                throw RuntimeError(ErrInvalidArgument, QStringLiteral("带参数的命令只能包含一条语句。"));
        }
        Engine::bind(db, stmt.get(), first ? params : QVariantList());
        while (Engine::step(db, stmt.get())) {
        }
        changes = sqlite3_changes(db);
        first = false;
    }
    return changes;
}

Transaction::Transaction(Connection &connection) : m_connection(connection)
{
    m_connection.beginTrans();
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_connection.rollbackTrans();
        } catch (const RuntimeError &) {
        }
    }
}

void Transaction::commit()
{
    m_connection.commitTrans();
    m_done = true;
}

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}
