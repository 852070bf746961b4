// The schema as the file engine makes it: a new database file, and the objects the file holds
// beside the tables (its search index, the change log).
#include "data/Schema.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/file/FileHandle.h"
#include "data/file/KeptCounts.h"
#include "data/file/FileSchemaVersion.h"
#include "data/file/SearchIndex.h"
#include "text/Password.h"

#include <QFile>
#include <QFileInfo>

namespace {

/// Removes a half-made file unless dismissed.
class RemoveOnFailure {
public:
    explicit RemoveOnFailure(QString path) : m_path(std::move(path)) {}
    ~RemoveOnFailure()
    {
        if (!m_dismissed) {
            QFile::remove(m_path);
            QFile::remove(m_path + QStringLiteral("-journal"));
        }
    }
    void dismiss() { m_dismissed = true; }

private:
    QString m_path;
    bool m_dismissed = false;
};

} // namespace

namespace Schema {

QStringList laterObjectStatements()
{
    // The search index and its triggers (the engine adds the index's own tables with it), the
    // change log's table and indexes, the pictures, the yearly tables, then the kept counts.
    return SearchIndex::statements() + ChangeLog::objectStatements() + QStringList(photoTableStatement())
         + laterTableStatements() + KeptCounts::statements();
}

QStringList formerObjectStatements()
{
    return SearchIndex::formerStatements();
}

void createDatabase(const QString &path, const QString &adminPassword)
{
    if (path.isEmpty())
        throw RuntimeError(ErrInvalidArgument, QStringLiteral("没有指定数据库文件。"));
    if (QFileInfo::exists(path))
        throw RuntimeError(ErrFileAlreadyExists, QStringLiteral("文件“%1”已存在。").arg(path));
    // The password is compared trimmed, so the blanks around it need not be typed.
    if (Value::characterCount(adminPassword.trimmed()) > MaxPasswordLength)
        throw RuntimeError(ErrInvalidArgument,
                           QStringLiteral("初始密码不能超过 %1 个字符（登录窗口的密码框最多接受 %1 个字符）。")
                               .arg(MaxPasswordLength));

    // Hash before the file exists: a failure here leaves nothing behind.
    const QString stored = Password::hash(adminPassword);

    // The file holds ID numbers and bank accounts: it is made readable by its owner only, from
    // its first byte on (the engine's journal takes the same permissions).
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw RuntimeError(ErrCannotOpenDatabase,
                               QStringLiteral("不能创建数据库“%1”：%2").arg(path, file.errorString()));
    }
    RemoveOnFailure cleanup(path);

    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    FileHandle handle(raw);
    if (rc != SQLITE_OK) {
        const int code = raw ? sqlite3_extended_errcode(raw) : rc;
        const QString message = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(rc));
        throw RuntimeError(ErrCannotOpenDatabase,
                           QStringLiteral("不能创建数据库“%1”：%2").arg(path, describeEngine(code, message)));
    }
    sqlite3 *db = handle.db();
    Engine::run(db, "PRAGMA journal_mode=DELETE");
    Engine::run(db, "BEGIN");

    auto exec = [db](const QString &sql, const QVariantList &params = {}) {
        auto stmt = Engine::prepare(db, sql.toUtf8());
        Engine::bind(db, stmt.get(), params);
        while (Engine::step(db, stmt.get())) {
        }
    };
    for (const QString &statement : schemaStatements() + QStringList(photoTableStatement()) + SearchIndex::statements()
                                        + laterTableStatements() + KeptCounts::statements())
        exec(statement);

    exec(QStringLiteral("INSERT INTO 系统管理员 (用户名, 密码, 权限) VALUES (?, ?, 1)"),
         {QStringLiteral("admin"), stored});
    for (const ReferenceList &list : referenceLists()) {
        const QString &table = list.table;
        exec(QStringLiteral("INSERT INTO 可查询列表清单 (TableName) VALUES (?)"), {table});
        const QString insert = QStringLiteral("INSERT INTO %1 (%1) VALUES (?)").arg(quoteIdentifier(table));
        auto stmt = Engine::prepare(db, insert.toUtf8());
        for (const QString &entry : list.entries) {
            sqlite3_reset(stmt.get());
            Engine::bind(db, stmt.get(), {entry});
            Engine::step(db, stmt.get());
        }
    }
    FileSchemaVersion::markNewFile(db);
    Engine::run(db, "COMMIT");
    handle.close();
    cleanup.dismiss();
}

} // namespace Schema
