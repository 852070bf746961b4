/*
 * Checks whole SQLite files and replaces one with a copy of another. verify opens a path, runs the
 * engine's own check and looks for the tables and the view the program needs; its failures carry
 * numbers that isDamage and isUnrecognised sort for callers. copyOver builds on it: the bytes go
 * to a temporary file beside the target, that copy must pass verify, and only then do the old
 * companions and the target give way by renames. When a rename fails, the ones before it are
 * undone.
 */
#include "DatabaseFile.h"

#include "DatabaseHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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
    // Extended codes carry the basic code in their low byte: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff gives 10, SQLITE_IOERR. The default branch reports the code unmasked.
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

void verify(const QString &path, Depth depth, const QString &shownName, bool readWrite)
{
    // Messages should name the file the user knows: copyOver checks a temporary copy but passes
    // the source's name.
    const QString name = shownName.isEmpty() ? path : shownName;
    const QFileInfo info(path);
    if (!info.exists())
        throw RuntimeError(ErrFileNotFound, u"找不到文件“%1”。"_s.arg(shown(name)));
    if (!info.isFile())
        engineFailure(SQLITE_NOTADB, name);

    sqlite3 *raw = nullptr;
    // Neither mode includes SQLITE_OPEN_CREATE, so a file that vanished since the test above is
    // not created empty. SQLite can return a connection even when opening fails, which is why raw
    // goes into the handle before rc is examined.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                   readWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr);
    DatabaseHandle handle(raw);
    if (rc != SQLITE_OK)
        engineFailure(raw ? sqlite3_extended_errcode(raw) : rc, name);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 2000);

    try {
        // The argument 1 stops at the first problem, so a single row tells the outcome: the text
        // ok, or a description of the defect.
        auto check = Engine::prepare(raw, depth == Depth::Quick ? "PRAGMA quick_check(1)" : "PRAGMA integrity_check(1)");
        if (!Engine::step(raw, check.get()))
            damaged(name);
        const auto *result = reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0));
        if (!result || qstrcmp(result, "ok") != 0)
            damaged(name);

        auto catalogue = Engine::prepare(raw, "SELECT type, name FROM sqlite_master WHERE type IN ('table','view')");
        QStringList tables, views;
        while (Engine::step(raw, catalogue.get())) {
            const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(catalogue.get(), 0)));
            // Lower case on both sides lets a table created as NOTE satisfy the required Note;
            // SQLite ignores case in such names too.
            const QString object = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(catalogue.get(), 1)));
            (type == u"view" ? views : tables).append(object.toLower());
        }
        const auto lacking = [&](const QString &wanted, const QStringList &present) {
            return !present.contains(wanted.toLower());
        };
        for (const QString &table : RequiredTables) {
            if (lacking(table, tables))
                throw RuntimeError(ErrForeign,
                                   u"文件“%1”不是本程序的数据库（缺少表“%2”）。"_s.arg(shown(name), table));
        }
        if (lacking(RequiredView, views))
            throw RuntimeError(ErrForeign,
                               u"文件“%1”不是本程序的数据库（缺少查询“%2”）。"_s.arg(shown(name), RequiredView));
    } catch (const RuntimeError &error) {
        // Engine errors carry ErrEngineBase plus the engine's code: ErrEngineBase + 11 becomes 11,
        // SQLITE_CORRUPT, and is reported as damage. Numbers outside the range pass through
        // unchanged.
        if (error.number() >= ErrEngineBase && error.number() < ErrEngineBase + 0x10000)
            engineFailure(int(error.number() - ErrEngineBase), name);
        throw;
    }
}

bool isDamage(const RuntimeError &error)
{
    return error.number() == ErrDamaged;
}

bool isUnrecognised(const RuntimeError &error)
{
    return error.number() == ErrNotADatabase;
}

// The order counts: copyOver pairs two of these lists by index.
QStringList companionFiles(const QString &path)
{
    return {path + u"-journal"_s, path + u"-wal"_s, path + u"-shm"_s};
}

void copyOver(const QString &source, const QString &target, const QString &keepOldAs)
{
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
        // The file must outlive this object, as it holds the unique name until the copy is
        // written; copyGuard does the removing instead. It lies in the target's folder because
        // rename(2) can't cross file systems.
        reserve.setAutoRemove(false);
        if (!reserve.open())
            cannotWrite(target);
        copyPath = reserve.fileName();
    }
    RemoveUnlessKept copyGuard(copyPath);
    {
        QFile out(copyPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            cannotWrite(target);
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (;;) {
            // read gives -1 on failure and 0 at the end. A file of 2.5 MiB takes two full reads of
            // 1048576 bytes, one of 524288 and a last one of 0.
            const qint64 n = in.read(buffer.data(), buffer.size());
            if (n < 0)
                throw RuntimeError(ErrFileAccess, u"不能读取文件“%1”。"_s.arg(shown(source)));
            if (n == 0)
                break;
            if (out.write(buffer.constData(), n) != n)
                cannotWrite(target);
        }
        // The data goes to disk before the rename, or a power cut could leave target's name on a
        // file whose contents never arrived. A buffered write may also fail only at this flush,
        // hence the error test after it.
        syncFile(out);
        if (out.error() != QFileDevice::NoError)
            cannotWrite(target);
        if (out.size() != in.size())
            throw RuntimeError(ErrFileAccess, u"文件“%1”没有完整复制。"_s.arg(shown(source)));
    }
    in.close();
    // The new file keeps the permissions of the file it replaces (of the source when new).
    QFile::setPermissions(copyPath, QFileInfo::exists(target) ? QFile::permissions(target) : QFile::permissions(source));

    // 2. The copy must be a sound database of this program (a defect is the source's).
    verify(copyPath, Depth::Full, source);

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
    // Companions follow the name of their database: kept as b.db, the old file finds its journal
    // at b.db-journal. Without keepOldAs they wait under the copy's unique name plus .old.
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
    // On failure the old file returns to target first, then its companions. With keepOldAs empty
    // the old file has stayed at target, and this rename replaces it in one step.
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

} // namespace DatabaseFile
