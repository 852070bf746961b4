#include "data/DatabaseFile.h"

#include "data/file/FileHandle.h"
#include "data/file/FileSchemaVersion.h"
#include "data/file/SchemaCheck.h"
#include "text/Password.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace DatabaseFile {

namespace {

// Tables and the view without which the program cannot work with a file.
const QStringList RequiredTables = {u"系统管理员"_s, u"员工详细资料"_s, u"隶属部门"_s,
                                    u"公司信息"_s,   u"可查询列表清单"_s, u"Note"_s};
const QString RequiredView = u"v员工详细资料"_s;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void damaged(const QString &name)
{
    throw RuntimeError(ErrDamaged, u"文件“%1”已损坏，不能作为数据库使用。"_s.arg(shown(name)));
}

/// Maps an engine failure while reading the file to the program's own report.
[[noreturn]] void engineFailure(int code, const QString &name)
{
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
        damaged(name);
    case SQLITE_NOTADB:
        throw RuntimeError(ErrNotADatabase, u"文件“%1”不是数据库，或已严重损坏。"_s.arg(shown(name)));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw RuntimeError(ErrDatabaseInUse, u"文件“%1”正被其他程序使用。"_s.arg(shown(name)));
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
    case SQLITE_READONLY:
        throw RuntimeError(ErrFileAccess, u"不能读取文件“%1”。"_s.arg(shown(name)));
    default:
        throw RuntimeError(ErrCannotOpenDatabase, u"不能打开数据库“%1”（错误代码 %2）。"_s.arg(shown(name)).arg(code));
    }
}

[[noreturn]] void cannotWrite(const QString &name)
{
    throw RuntimeError(ErrFileAccess, u"不能写入文件“%1”，磁盘可能已满或没有写入权限。"_s.arg(shown(name)));
}

bool renameOver(const QString &from, const QString &to)
{
    // rename(2) replaces an existing target in one step.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void syncFile(QFile &file)
{
    file.flush();
    ::fsync(file.handle());
}

/// Removes a file when the scope ends unless dismissed.
class RemoveUnlessKept {
public:
    explicit RemoveUnlessKept(QString path) : m_path(std::move(path)) {}
    ~RemoveUnlessKept()
    {
        if (!m_kept)
            QFile::remove(m_path);
    }
    void keep() { m_kept = true; }

private:
    QString m_path;
    bool m_kept = false;
};

} // namespace

namespace {

/// Opens path for a check; read-only opens treat the file as one that nothing else changes, so
/// the engine makes no shared-memory or log file beside it and reads no journal found there.
std::unique_ptr<FileHandle> openForCheck(const QString &path, const QString &name, bool readWrite)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw RuntimeError(ErrFileNotFound, u"找不到文件“%1”。"_s.arg(shown(name)));
    if (!info.isFile())
        engineFailure(SQLITE_NOTADB, name);

    QByteArray target = QFile::encodeName(path);
    int flags = SQLITE_OPEN_READWRITE;
    if (!readWrite) {
        target = QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded() + "?mode=ro&immutable=1";
        flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    }
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(target.constData(), &raw, flags, nullptr);
    auto handle = std::make_unique<FileHandle>(raw);
    if (rc != SQLITE_OK)
        engineFailure(raw ? sqlite3_extended_errcode(raw) : rc, name);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 2000);
    return handle;
}

/// Runs a check, reporting the engine's failures in the program's words.
template <class F>
void checked(const QString &name, F &&check)
{
    try {
        check();
    } catch (const RuntimeError &error) {
        if (error.number() >= ErrEngineBase && error.number() < ErrEngineBase + 0x10000)
            engineFailure(int(error.number() - ErrEngineBase), name);
        throw;
    }
}

[[noreturn]] void foreign(const QString &name, const QString &what)
{
    throw RuntimeError(ErrForeign, u"文件“%1”不是本程序的数据库（%2）。"_s.arg(shown(name), what));
}

/// A file in write-ahead-log mode says so in bytes 18 and 19 of its header (2, 2); without its
/// log the file is whole in itself, and marked for a rollback journal (1, 1) it opens without one.
void switchToRollbackJournal(QFile &file)
{
    if (!file.seek(0))
        return;
    QByteArray header = file.read(20);
    if (header.size() == 20 && header.startsWith("SQLite format 3") && header.at(18) == 2 && header.at(19) == 2) {
        file.seek(18);
        file.write("\x01\x01", 2);
    }
    file.seek(file.size());
}

/// Whether a named super user of the file has a password the login can check (a well-formed
/// stored form; an empty, plain-text or cut one lets no one in).
bool hasUsableSuperUser(sqlite3 *db)
{
    auto stmt = Engine::prepare(
        db, "SELECT 密码 FROM 系统管理员 WHERE 权限 <> 0 AND trim(coalesce(用户名, '')) <> '' AND 密码 IS NOT NULL");
    while (Engine::step(db, stmt.get())) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0));
        if (text && Password::isUsable(QString::fromUtf8(text)))
            return true;
    }
    return false;
}

} // namespace

void verify(const QString &path, Depth depth, const QString &shownName, bool readWrite, Contents contents)
{
    const QString name = shownName.isEmpty() ? path : shownName;
    const auto handle = openForCheck(path, name, readWrite);
    sqlite3 *raw = handle->db();

    checked(name, [&] {
        auto check = Engine::prepare(raw, depth == Depth::Quick ? "PRAGMA quick_check(1)" : "PRAGMA integrity_check(1)");
        if (!Engine::step(raw, check.get()))
            damaged(name);
        const auto *result = reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0));
        if (!result || qstrcmp(result, "ok") != 0)
            damaged(name);

        // Every version the program can bring up to date passes; a newer one is refused.
        FileSchemaVersion::refuseNewer(raw, name);

        if (contents == Contents::Exact) {
            const QString differs = SchemaCheck::difference(raw);
            if (!differs.isEmpty())
                foreign(name, differs);
            if (!SchemaCheck::hasSuperUser(raw))
                throw RuntimeError(ErrNoSuperUser,
                                   u"文件“%1”中没有超级用户帐号，用它将无人能管理用户。"_s.arg(shown(name)));
            if (!hasUsableSuperUser(raw))
                throw RuntimeError(ErrNoSuperUser,
                                   u"文件“%1”中没有可以登录的超级用户帐号，恢复后将无人能登录。"_s.arg(shown(name)));
            return;
        }

        auto catalogue = Engine::prepare(raw, "SELECT type, name FROM sqlite_master WHERE type IN ('table','view')");
        QStringList tables, views;
        while (Engine::step(raw, catalogue.get())) {
            const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(catalogue.get(), 0)));
            const QString object = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(catalogue.get(), 1)));
            (type == u"view" ? views : tables).append(object.toLower());
        }
        for (const QString &table : RequiredTables) {
            if (!tables.contains(table.toLower()))
                foreign(name, u"缺少表“%1”"_s.arg(table));
        }
        if (!views.contains(RequiredView.toLower()))
            foreign(name, u"缺少查询“%1”"_s.arg(RequiredView));
    });
}

Counts countsOf(const QString &path)
{
    const auto handle = openForCheck(path, path, false);
    Counts counts;
    checked(path, [&] {
        const auto count = [&](const char *sql) {
            auto stmt = Engine::prepare(handle->db(), sql);
            return Engine::step(handle->db(), stmt.get()) ? sqlite3_column_int(stmt.get(), 0) : 0;
        };
        counts.employees = count("SELECT count(*) FROM 员工详细资料");
        counts.departments = count("SELECT count(*) FROM 隶属部门");
    });
    return counts;
}

bool isDamage(const RuntimeError &error)
{
    return error.number() == ErrDamaged;
}

bool isUnrecognised(const RuntimeError &error)
{
    return error.number() == ErrNotADatabase;
}

QStringList companionFiles(const QString &path)
{
    return {path + u"-journal"_s, path + u"-wal"_s, path + u"-shm"_s};
}

qint64 pagesLength(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo(path).size();
    const qint64 size = file.size();
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith("SQLite format 3"))
        return size;
    const auto be = [&header](int at, int bytes) {
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | quint8(header.at(at + i));
        return v;
    };
    const quint32 pageSize = be(16, 2) == 1 ? 65536 : be(16, 2);
    const quint32 pages = be(28, 4);
    // The count holds only when the change counter (24) equals the version-valid-for number (92),
    // as an older writer that did not keep the count leaves them apart.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || pages == 0 || be(24, 4) != be(92, 4))
        return size;
    return std::min(size, qint64(pages) * pageSize);
}

namespace {

/// Copies the first length bytes of in to out.
void copyBytes(QFile &in, QFile &out, qint64 length, const QString &source, const QString &target)
{
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 left = length; left > 0;) {
        const qint64 n = in.read(buffer.data(), std::min<qint64>(buffer.size(), left));
        if (n < 0)
            throw RuntimeError(ErrFileAccess, u"不能读取文件“%1”。"_s.arg(shown(source)));
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n)
            cannotWrite(target);
        left -= n;
    }
}

} // namespace

void copyPages(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw RuntimeError(ErrFileAccess, u"不能读取文件“%1”。"_s.arg(shown(source)));
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        cannotWrite(target);
    const qint64 length = pagesLength(source);
    copyBytes(in, out, length, source, target);
    out.close();
    if (out.error() != QFileDevice::NoError || QFileInfo(target).size() != length)
        cannotWrite(target);
}

void copyOver(const QString &source, const QString &target, const CopyOptions &options)
{
    const QString &keepOldAs = options.keepOldAs;
    QFile in(source);
    if (!QFileInfo::exists(source))
        throw RuntimeError(ErrFileNotFound, u"找不到文件“%1”。"_s.arg(shown(source)));
    if (!in.open(QIODevice::ReadOnly))
        throw RuntimeError(ErrFileAccess, u"不能读取文件“%1”。"_s.arg(shown(source)));

    // 1. The bytes into a temporary file beside the target.
    const QFileInfo targetInfo(target);
    QString copyPath;
    {
        QTemporaryFile reserve(targetInfo.absoluteDir().filePath(targetInfo.fileName() + u".XXXXXX"_s));
        reserve.setAutoRemove(false);
        if (!reserve.open())
            cannotWrite(target);
        copyPath = reserve.fileName();
    }
    RemoveUnlessKept copyGuard(copyPath);
    // Whatever a check of the copy might leave beside it goes too.
    std::vector<std::unique_ptr<RemoveUnlessKept>> companionGuards;
    for (const QString &companion : companionFiles(copyPath))
        companionGuards.push_back(std::make_unique<RemoveUnlessKept>(companion));
    {
        QFile out(copyPath);
        if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate))
            cannotWrite(target);
        // Only the pages: whatever runs on past them (a sparse tail) is no part of the database.
        const qint64 length = pagesLength(source);
        copyBytes(in, out, length, source, target);
        if (out.size() != length)
            throw RuntimeError(ErrFileAccess, u"文件“%1”没有完整复制。"_s.arg(shown(source)));
        switchToRollbackJournal(out);
        syncFile(out);
        if (out.error() != QFileDevice::NoError)
            cannotWrite(target);
    }
    in.close();
    // Backups are the owner's alone; a replaced file keeps its permissions (the source's when new).
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser;
    QFile::setPermissions(copyPath, options.ownerOnly ? ownerOnly
                                   : QFileInfo::exists(target) ? QFile::permissions(target)
                                                               : QFile::permissions(source));

    // A copy of an earlier version lands up to date, its dated copy of before kept under the
    // target's name, as the target's own open would have kept it.
    {
        sqlite3 *raw = nullptr;
        const int rc = sqlite3_open_v2(copyPath.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        FileHandle handle(raw);
        // A copy that is no database of a version this program knows is left to the check.
        int version = SchemaVersion::Current;
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(raw, 5000);
            try {
                version = FileSchemaVersion::fileVersion(raw);
            } catch (const RuntimeError &) {
            }
        }
        if (version < SchemaVersion::Current)
            FileSchemaVersion::upgradeFile(raw, copyPath, target);
    }
    if (options.beforeCheck)
        options.beforeCheck(copyPath);

    // 2. The copy must be a sound database of this program (a defect is the source's).
    verify(copyPath, Depth::Full, source, false, options.contents);

    // 3. The old file's journal and its other companions step aside, so that they can neither
    //    be played into the copy nor be lost if the last step fails.
    struct Moved {
        QString from, to;
    };
    QList<Moved> moved;
    const auto putBack = [&moved] {
        for (const Moved &m : moved)
            renameOver(m.to, m.from);
    };
    const QString aside = keepOldAs.isEmpty() ? copyPath + u".old"_s : keepOldAs;
    const QStringList companions = companionFiles(target);
    const QStringList asideCompanions = companionFiles(aside);
    for (qsizetype i = 0; i < companions.size(); ++i) {
        if (!QFileInfo::exists(companions.at(i)))
            continue;
        if (!renameOver(companions.at(i), asideCompanions.at(i))) {
            putBack();
            cannotWrite(target);
        }
        moved.append({companions.at(i), asideCompanions.at(i)});
    }

    // 4. The copy takes the target's place; a kept old file moves aside first.
    bool oldKept = false;
    if (!keepOldAs.isEmpty() && QFileInfo::exists(target)) {
        if (!renameOver(target, keepOldAs)) {
            putBack();
            cannotWrite(target);
        }
        oldKept = true;
    }
    if (!renameOver(copyPath, target)) {
        if (oldKept)
            renameOver(keepOldAs, target);
        putBack();
        cannotWrite(target);
    }
    copyGuard.keep();
    if (keepOldAs.isEmpty()) {
        for (const Moved &m : moved)
            QFile::remove(m.to);
    }
}

void removeStaleCopies(const QString &folder, const QString &targetPattern)
{
    // target.XXXXXX as QTemporaryFile names it, the .old beside it, and their companions.
    const QRegularExpression stale(u"^(?:"_s + targetPattern
                                   + u")\\.[A-Za-z0-9]{6}(\\.old)?(-journal|-wal|-shm)?$"_s);
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (stale.match(name).hasMatch())
            dir.remove(name);
    }
}

} // namespace DatabaseFile
