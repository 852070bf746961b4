#include "data/file/FileHandle.h"

#include "data/Connection.h"
#include "data/file/FileChangeLog.h"
#include "data/file/FileSchemaVersion.h"
#include "data/file/FileRecordset.h"
#include "data/file/PinyinSql.h"
#include "data/file/KeptCounts.h"
#include "data/file/SearchIndex.h"
#include "data/RowStore.h"
#include "core/Value.h"

#include <utility>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Engine {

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

RowBuffer captureRow(RowCapture &capture, sqlite3_stmt *stmt, int first, int n)
{
    capture.start(n);
    for (int i = 0; i < n; ++i) {
        const int col = first + i;
        switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_INTEGER:
            capture.setInteger(i, sqlite3_column_int64(stmt, col));
            break;
        case SQLITE_FLOAT:
            capture.setReal(i, sqlite3_column_double(stmt, col));
            break;
        case SQLITE_TEXT:
            capture.setBytes(i, RowTag::Text, reinterpret_cast<const char *>(sqlite3_column_text(stmt, col)),
                             quint32(sqlite3_column_bytes(stmt, col)));
            break;
        case SQLITE_BLOB:
            capture.setBytes(i, RowTag::Blob, static_cast<const char *>(sqlite3_column_blob(stmt, col)),
                             quint32(sqlite3_column_bytes(stmt, col)));
            break;
        default:
            capture.setNull(i);
            break;
        }
    }
    return capture.finish(n);
}

} // namespace Engine

namespace {

/// Whether a file or folder may be written: the process may write it, and its permissions
/// leave someone the right to (a file marked read-only stays unwritten even for an administrator).
bool writable(const QString &path)
{
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    return (permissions & QFileDevice::WriteUser)
        && (permissions & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

/// A statement of the file prepared once.
class FilePrepared : public PreparedRun {
public:
    FilePrepared(std::shared_ptr<FileHandle> handle, Engine::Statement stmt)
        : m_handle(std::move(handle)), m_stmt(std::move(stmt)) {}
    int execute(const QVariantList &params) override
    {
        // A statement must not outlive its connection's handle: after a close it only refuses.
        sqlite3 *db = FileHandle::dbOf(m_handle.get());
        sqlite3_reset(m_stmt.get());
        sqlite3_clear_bindings(m_stmt.get());
        Engine::bind(db, m_stmt.get(), params);
        while (Engine::step(db, m_stmt.get())) {
        }
        const int changes = sqlite3_changes(db);
        sqlite3_reset(m_stmt.get());
        return changes;
    }

private:
    std::shared_ptr<FileHandle> m_handle;
    Engine::Statement m_stmt;
};

/// A query of the file read front to back; the read lock goes with the statement at the end.
class FileRows : public RowSource {
public:
    FileRows(std::shared_ptr<FileHandle> handle, Engine::Statement stmt)
        : m_handle(std::move(handle)), m_stmt(std::move(stmt))
    {
        const int columns = sqlite3_column_count(m_stmt.get());
        for (int i = 0; i < columns; ++i) {
            names.push_back(QString::fromUtf8(sqlite3_column_name(m_stmt.get(), i)));
            kinds.push_back(Value::columnType(sqlite3_column_decltype(m_stmt.get(), i)).kind);
        }
    }
    bool next(RowBuffer &row) override
    {
        if (!m_stmt)
            return false;
        sqlite3 *db = m_handle->db();
        if (!db)
            Engine::raise(ErrObjectClosed);
        if (Engine::step(db, m_stmt.get())) {
            row = Engine::captureRow(m_capture, m_stmt.get(), 0, int(names.size()));
            return true;
        }
        m_stmt.reset();
        return false;
    }

private:
    std::shared_ptr<FileHandle> m_handle;
    Engine::Statement m_stmt;
    RowCapture m_capture;
};

} // namespace

FileHandle::~FileHandle()
{
    close();
}

sqlite3 *FileHandle::dbOf(const DatabaseHandle *handle)
{
    const auto *file = dynamic_cast<const FileHandle *>(handle);
    if (handle && !file)
        throw RuntimeError(ErrIllegalOperation, QStringLiteral("数据库服务器上不能进行此操作。"));
    if (!file || !file->m_db)
        Engine::raise(ErrObjectClosed);
    return file->m_db;
}

void FileHandle::close()
{
    if (m_db) {
        try {
            Engine::settleKeysets();
        } catch (const RuntimeError &) {
            // the record set that could not read its keys raises it itself
        }
        sqlite3_close_v2(m_db);
    }
    m_db = nullptr;
    transactionDepth = 0;
}

bool FileHandle::can(EngineFeature feature) const
{
    switch (feature) {
    case EngineFeature::SingleFile:
        return true;
    case EngineFeature::SearchIndex:
        return m_db && SearchIndex::isPresent(m_db);
    case EngineFeature::LogValuesAsJson:
        return false;
    }
    return false;
}

std::shared_ptr<DatabaseHandle> FileHandle::open(const QString &connectionString)
{
    const QString path = Connection::dataSource(connectionString);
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
    auto handle = std::make_shared<FileHandle>(raw, path); // closes raw even when the open failed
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
    FileSchemaVersion::refuseNewer(raw, path);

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
    FileSchemaVersion::upgradeFile(raw, path);
    // An index that another program dropped is made again; without it searches scan.
    SearchIndex::ensure(raw);
    // The same for the kept counts: a file that lacks them gets them once; then they are read,
    // never counted, at an open.
    KeptCounts::ensure(raw);
    // Every write through this connection leaves its entries in the change log.
    ChangeLog::attach(raw);

    return handle;
}

int FileHandle::schemaVersion()
{
    return FileSchemaVersion::fileVersion(dbOf(this));
}

void FileHandle::beginTrans()
{
    sqlite3 *db = dbOf(this);
    const int depth = transactionDepth;
    if (depth == 0)
        Engine::run(db, "BEGIN");
    else
        Engine::run(db, QByteArray("SAVEPOINT hv_trans_" + QByteArray::number(depth)).constData());
    ++transactionDepth;
}

void FileHandle::commitTrans()
{
    sqlite3 *db = dbOf(this);
    const int depth = openDepth(!sqlite3_get_autocommit(db));
    if (m_bulkAfter && depth <= m_bulkDepth)
        endBulkAdd();
    if (depth == 1)
        Engine::run(db, "COMMIT");
    else
        Engine::run(db, QByteArray("RELEASE hv_trans_" + QByteArray::number(depth - 1)).constData());
    --transactionDepth;
}

void FileHandle::rollbackTrans()
{
    sqlite3 *db = dbOf(this);
    const int depth = openDepth(!sqlite3_get_autocommit(db));
    // The rollback takes back the trigger set aside along with the rows.
    if (depth <= m_bulkDepth) {
        m_bulkAfter.reset();
        m_indexAside = m_keptAside = false;
    }
    if (depth == 1) {
        Engine::run(db, "ROLLBACK");
    } else {
        const QByteArray name = "hv_trans_" + QByteArray::number(depth - 1);
        Engine::run(db, QByteArray("ROLLBACK TO " + name + "; RELEASE " + name).constData());
    }
    --transactionDepth;
}

void FileHandle::beginBulkAdd()
{
    sqlite3 *db = dbOf(this);
    // Outside a transaction each row commits alone, and so must its index entry.
    if (m_bulkAfter || !inTransaction())
        return;
    m_bulkAfter = SearchIndex::additionsStart(db);
    if (!m_bulkAfter)
        return;
    m_bulkDepth = transactionDepth;
    // The index and the kept counts catch up from the same rowid, each one when the file keeps it
    // (their triggers cost more than the rows).
    m_indexAside = SearchIndex::setAdditionsAside(db);
    m_keptAside = KeptCounts::setAdditionsAside(db);
    if (!m_indexAside && !m_keptAside)
        m_bulkAfter.reset();
}

void FileHandle::endBulkAdd()
{
    if (!m_bulkAfter)
        return;
    const qint64 after = *m_bulkAfter;
    m_bulkAfter.reset();
    if (std::exchange(m_indexAside, false))
        SearchIndex::indexAdditions(dbOf(this), after);
    if (std::exchange(m_keptAside, false))
        KeptCounts::countAdditions(dbOf(this), after, true);
}

bool FileHandle::inTransaction() const
{
    return m_db && transactionDepth > 0 && !sqlite3_get_autocommit(m_db);
}

int FileHandle::execute(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = dbOf(this);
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

std::unique_ptr<PreparedRun> FileHandle::prepare(const QString &sql)
{
    sqlite3 *db = dbOf(this);
    const QString refusal = QStringLiteral("带参数的命令只能包含一条语句。");
    return std::make_unique<FilePrepared>(std::static_pointer_cast<FileHandle>(shared_from_this()),
                                          Engine::prepareOne(db, sql.toUtf8(), refusal, refusal));
}

std::unique_ptr<RowSource> FileHandle::read(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = dbOf(this);
    Engine::Statement stmt = Engine::prepareOne(db, sql.toUtf8(), QStringLiteral("命令文本中没有语句。"),
                                                QStringLiteral("命令文本只能包含一条语句。"));
    Engine::bind(db, stmt.get(), params);
    return std::make_unique<FileRows>(std::static_pointer_cast<FileHandle>(shared_from_this()), std::move(stmt));
}

std::unique_ptr<Recordset::Impl> FileHandle::loadRecordset(const QString &sql, LockType lock, const QVariantList &params,
                                                           Bookmark firstBookmark, bool &returnsRows)
{
    return FileRecordset::load(shared_from_this(), sql, lock, params, firstBookmark, returnsRows);
}

QString FileHandle::swapLogNote(const QString &note)
{
    return ChangeLog::swapNote(dbOf(this), note);
}

std::optional<IndexedCondition> FileHandle::indexedContains(const QString &column, const QString &typed)
{
    if (auto indexed = SearchIndex::containsCondition(dbOf(this), column, typed))
        return indexed;
    return KeptCounts::shortCondition(dbOf(this), column, typed);
}

bool FileHandle::plainOrderIsPinyin(const QString &column)
{
    return column == u"员工编号" && KeptCounts::numbersSortAsPinyin(dbOf(this));
}

std::optional<DepartmentHeads> FileHandle::keptHeads()
{
    const std::optional<KeptCounts::Heads> kept = KeptCounts::heads(dbOf(this));
    if (!kept)
        return std::nullopt;
    return DepartmentHeads{kept->byName, kept->total};
}
