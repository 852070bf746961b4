#include "Connection.h"

#include "DatabaseHandle.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

namespace Engine {

QString describe(ErrorNumber number)
{
    switch (number) {
    case ErrOverflow:
        return QStringLiteral("溢出");
    case ErrTypeMismatch:
        return QStringLiteral("类型不匹配。");
    case ErrFileNotFound:
        return QStringLiteral("文件未找到。");
    case ErrFileAlreadyExists:
        return QStringLiteral("文件已存在。");
    case ErrNoCurrentRecord:
        return QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前的记录已被删除，所需的操作要求一个当前的记录。");
    case ErrFieldTooSmall:
        return QStringLiteral("字段太小而不能接受所要添加的数据的数量。试着插入或粘贴较少的数据。");
    case ErrNotUpdatable:
        return QStringLiteral("当前记录集不支持更新。这可能是提供程序的限制，也可能是选定锁定类型的限制。");
    case ErrItemNotFound:
        return QStringLiteral("在对应所需名称或序数的集合中，未找到项目。");
    case ErrInvalidArgument:
        return QStringLiteral("参数类型不正确，或不在可以接受的范围之内，或与其他参数冲突。");
    case ErrObjectClosed:
        return QStringLiteral("对象关闭时，不允许操作。");
    case ErrObjectOpen:
        return QStringLiteral("对象打开时，不允许操作。");
    case ErrNoTransaction:
        return QStringLiteral("没有活动的事务，不能提交或回滚。");
    case ErrCannotOpenDatabase:
        return QStringLiteral("不能打开数据库。");
    case ErrNotADatabase:
        return QStringLiteral("不可识别的数据库格式。");
    case ErrDatabaseInUse:
        return QStringLiteral("文件已在使用中。");
    default:
        return QStringLiteral("数据访问错误。");
    }
}

void raise(ErrorNumber number)
{
    throw RuntimeError(number, describe(number));
}

namespace {

/// What the generic engine error names, after a fixed beginning of its message.
struct NamedError {
    QLatin1StringView prefix;
    const char16_t *text; ///< %1: the name
};

/// The engine's errors in the program's language: by result code, and for the generic error by
/// what its message says. An error this table does not know keeps the engine's own message.
QString engineDescription(int code, const QString &message)
{
    switch (code & 0xff) {
    case SQLITE_ERROR: {
        static const NamedError named[] = {
            {QLatin1StringView("no such table: "), u"找不到表或查询“%1”。请确认它存在，并且名称拼写正确。"},
            {QLatin1StringView("no such column: "), u"找不到字段“%1”。"},
            {QLatin1StringView("ambiguous column name: "), u"字段名“%1”不明确。"},
        };
        for (const NamedError &error : named)
            if (message.startsWith(error.prefix))
                return QString::fromUtf16(error.text).arg(message.mid(error.prefix.size()));
        if (message.contains(QLatin1StringView("syntax error")))
            return QStringLiteral("SQL 语句的语法错误。");
        if (message.contains(QLatin1StringView("pattern too complex")))
            return QStringLiteral("匹配模式太复杂。");
        return message;
    }
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("没有访问数据库的权限。");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据库正被另一个程序使用，请稍后再试。");
    case SQLITE_NOMEM:
        return QStringLiteral("内存不足。");
    case SQLITE_READONLY:
        return QStringLiteral("数据库是只读的，不能更新。");
    case SQLITE_INTERRUPT:
        return QStringLiteral("操作被中断。");
    case SQLITE_IOERR:
        return QStringLiteral("读写数据库文件时发生磁盘错误。");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("数据库文件已损坏或不是可识别的数据库格式。");
    case SQLITE_FULL:
        return QStringLiteral("磁盘已满，不能写入数据库。");
    case SQLITE_CANTOPEN:
        return QStringLiteral("不能打开数据库文件。");
    case SQLITE_SCHEMA:
        return QStringLiteral("数据库的结构已被更改，请重试。");
    case SQLITE_TOOBIG:
        return QStringLiteral("字符串或数据太大。");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("操作违反了数据库的约束条件，数据未保存。");
    case SQLITE_MISMATCH:
        return QStringLiteral("数据类型不匹配。");
    case SQLITE_RANGE:
        return QStringLiteral("参数的序号超出范围。");
    default:
        return message;
    }
}

} // namespace

void raiseEngine(sqlite3 *db, int rc)
{
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw RuntimeError(ErrEngineBase + code, engineDescription(code, message));
}

void raiseEngine(sqlite3 *db)
{
    raiseEngine(db, sqlite3_errcode(db));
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

void bindValue(sqlite3 *db, sqlite3_stmt *stmt, int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (value.isNull() || (value.typeId() == QMetaType::QDate && !value.toDate().isValid())) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(stmt, index, sqlite3_int64(value.toULongLong()));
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
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    raiseEngine(db, rc);
}

void run(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        raiseEngine(db, rc);
}

} // namespace Engine

namespace {

sqlite3 *openDb(const std::shared_ptr<DatabaseHandle> &handle)
{
    if (!handle || !handle->db())
        Engine::raise(ErrObjectClosed);
    return handle->db();
}

} // namespace

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

QString Connection::dataSource(const QString &connectionString)
{
    const QStringList parts = connectionString.split(u';');
    for (const QString &part : parts) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0)
            continue;
        if (part.left(eq).trimmed().compare(u"Data Source", Qt::CaseInsensitive) != 0)
            continue;
        QString value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && ((value.startsWith(u'"') && value.endsWith(u'"'))
                                  || (value.startsWith(u'\'') && value.endsWith(u'\''))))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

void Connection::open(const QString &connectionString, const QString &, const QString &)
{
    if (isOpen())
        Engine::raise(ErrObjectOpen);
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
        const QString message = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(rc));
        throw RuntimeError(ErrCannotOpenDatabase, QStringLiteral("不能打开数据库“%1”：%2").arg(path, message));
    }
    sqlite3_busy_timeout(raw, 5000);
    sqlite3_extended_result_codes(raw, 1);
    // A double-quoted name that matches no column is an error, never a string literal: a list
    // sorted by a column the view lacks must fail, not come back unsorted.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);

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
    Engine::run(raw, "PRAGMA journal_mode=DELETE");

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
    return m_handle && m_handle->db();
}

void Connection::beginTrans()
{
    sqlite3 *db = openDb(m_handle);
    const int depth = m_handle->transactionDepth;
    if (depth == 0)
        Engine::run(db, "BEGIN");
    else
        Engine::run(db, QByteArray("SAVEPOINT hv_trans_" + QByteArray::number(depth)).constData());
    ++m_handle->transactionDepth;
}

void Connection::commitTrans()
{
    sqlite3 *db = openDb(m_handle);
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
    sqlite3 *db = openDb(m_handle);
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
    return isOpen() && m_handle->transactionDepth > 0 && !sqlite3_get_autocommit(m_handle->db());
}

int Connection::execute(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = openDb(m_handle);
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
            bool more = true;
            try {
                more = Engine::prepare(db, text.mid(offset)) != nullptr;
            } catch (const RuntimeError &) {
            }
            if (more)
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
