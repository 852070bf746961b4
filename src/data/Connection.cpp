#include "Connection.h"

#include "DatabaseHandle.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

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
    case ErrRecordDeleted:
        return QStringLiteral("记录已被删除。");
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

namespace {

struct EngineText {
    int code; ///< an extended result code, or a primary one standing for all its extended codes
    const char16_t *text;
};

// The engine's result codes as the user reads them. An extended code is looked up first, then
// its primary code; the number reported stays the engine's own.
const EngineText engineTexts[] = {
    {SQLITE_READONLY_DIRECTORY, u"不能更新。数据库文件所在的文件夹为只读。"},
    {SQLITE_READONLY, u"不能更新。数据库或对象为只读。"},
    {SQLITE_BUSY, u"数据库正被其他程序使用，暂时不能访问。请稍后再试。"},
    {SQLITE_LOCKED, u"数据库中的表已被锁定，暂时不能访问。请稍后再试。"},
    {SQLITE_FULL, u"磁盘已满，不能写入数据库。"},
    {SQLITE_CORRUPT, u"数据库文件已损坏。"},
    {SQLITE_NOTADB, u"不可识别的数据库格式。"},
    {SQLITE_TOOBIG, u"文本或数据太大，超出了数据库允许的长度。"},
    {SQLITE_IOERR, u"读写数据库文件时发生磁盘或网络错误。"},
    {SQLITE_CANTOPEN, u"不能打开数据库文件。"},
    {SQLITE_PERM, u"没有访问数据库文件的权限。"},
    {SQLITE_NOMEM, u"内存不足。"},
    {SQLITE_CONSTRAINT_UNIQUE, u"索引中出现重复的值，更改未能保存。"},
    {SQLITE_CONSTRAINT_PRIMARYKEY, u"主关键字中出现重复的值，更改未能保存。"},
    {SQLITE_CONSTRAINT_NOTNULL, u"必填字段不能为空，更改未能保存。"},
    {SQLITE_CONSTRAINT, u"数据不符合数据库的规则，更改未能保存。"},
    {SQLITE_MISMATCH, u"数据类型不匹配。"},
    {SQLITE_INTERRUPT, u"操作已被中断。"},
    {SQLITE_ABORT, u"操作已被取消，更改未能保存。"},
    {SQLITE_SCHEMA, u"数据库的结构已改变，请再试一次。"},
    {SQLITE_PROTOCOL, u"数据库的锁定出错，请稍后再试。"},
    {SQLITE_NOLFS, u"系统不支持这样大的数据库文件。"},
    {SQLITE_AUTH, u"没有执行该操作的权限。"},
    {SQLITE_RANGE, u"参数的序号超出范围。"},
    {SQLITE_MISUSE, u"数据库接口使用不当。"},
    {SQLITE_INTERNAL, u"数据库引擎内部错误。"},
};

/// The part of an engine message after "prefix", or a null string when it does not start so.
QString after(const QString &message, QLatin1String prefix)
{
    return message.startsWith(prefix) ? message.mid(prefix.size()).trimmed() : QString();
}

} // namespace

QString describeEngine(int code, const QString &message)
{
    if ((code & 0xff) == SQLITE_ERROR) {
        // The generic code: the engine's message says which statement error it is.
        if (QString name = after(message, "no such table: "_L1); !name.isNull())
            return QStringLiteral("找不到表或查询“%1”。").arg(name);
        if (QString name = after(message, "no such view: "_L1); !name.isNull())
            return QStringLiteral("找不到表或查询“%1”。").arg(name);
        if (QString name = after(message, "no such column: "_L1); !name.isNull())
            return QStringLiteral("找不到字段“%1”。").arg(name);
        if (QString name = after(message, "no such function: "_L1); !name.isNull())
            return QStringLiteral("表达式中有未定义的函数“%1”。").arg(name);
        if (message.startsWith("LIKE or GLOB pattern too complex"_L1))
            return QStringLiteral("LIKE 的匹配模式太复杂。");
        if (message.contains("syntax error"_L1) || message == "incomplete input"_L1)
            return QStringLiteral("SQL 语句的语法错误。");
        if (message.startsWith("ambiguous column name"_L1))
            return QStringLiteral("字段名称不明确，它属于多个表。");
        return QStringLiteral("SQL 语句不能执行（%1）。").arg(message);
    }
    for (const EngineText &entry : engineTexts)
        if (entry.code == code)
            return QString::fromUtf16(entry.text);
    for (const EngineText &entry : engineTexts)
        if (entry.code == (code & 0xff))
            return QString::fromUtf16(entry.text);
    return message;
}

void raise(ErrorNumber number)
{
    throw RuntimeError(number, describe(number));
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

QString describeError(ErrorNumber number)
{
    return Engine::describe(number);
}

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
        const int code = raw ? sqlite3_extended_errcode(raw) : rc;
        const QString message = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(rc));
        throw RuntimeError(ErrCannotOpenDatabase,
                           QStringLiteral("不能打开数据库“%1”：%2").arg(path, Engine::describeEngine(code, message)));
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
