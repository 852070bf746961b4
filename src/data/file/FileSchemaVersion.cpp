#include "data/file/FileSchemaVersion.h"

#include "data/Schema.h"

#include "data/file/FileChangeLog.h"
#include "data/file/FileHandle.h"
#include "data/file/KeptCounts.h"
#include "data/file/SearchIndex.h"
#include "data/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace FileSchemaVersion {

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

/// What each version's step does on a file.
std::function<void(sqlite3 *)> fileStep(int version)
{
    switch (version) {
    case 1:
        return [](sqlite3 *db) { ChangeLog::createTable(db); };
    case 2:
        return [](sqlite3 *db) { SearchIndex::build(db); };
    case 3: // the server's search indexes: a file has its own since step 2
        return [](sqlite3 *) {};
    case 4:
        return [](sqlite3 *db) { KeptCounts::build(db); };
    case 5:
        return [](sqlite3 *db) {
            // A file made with them and its version lost has them already.
            auto found = Engine::prepare(db, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?");
            Engine::bind(db, found.get(), {QString::fromUtf16(Schema::CertificationTable)});
            if (Engine::step(db, found.get()))
                return;
            found.reset();
            for (const QString &statement : Schema::laterTableStatements())
                Engine::run(db, statement.toUtf8().constData());
        };
    case 6:
        return [](sqlite3 *db) {
            // A file that recorded no version may hold the table already.
            auto found = Engine::prepare(db, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?");
            Engine::bind(db, found.get(), {Schema::photoTable().name});
            const bool there = Engine::step(db, found.get());
            found.reset();
            if (!there)
                Engine::run(db, Schema::photoTableStatement().toUtf8().constData());
        };
    case 7: // the server's pinyin readings: a file reads pinyin in the program
    case 8: // the server's kept counts and short-search indexes: a file has its own since step 4
    case 9: // the pieces of the server's pinyin keys: a file matches pinyin in the program
        return [](sqlite3 *) {};
    }
    // A step the file engine does not know would leave a file claiming a schema it lacks.
    qFatal("The file engine has no part for schema step %d", version);
}

/// Copies path to bak/<name>.版本<from>-yyyyMMdd-HHmmss beside it (-2, -3, ... when taken),
/// readable by its owner only; the copy is whole on disk before the upgrade writes.
QString copyBeforeUpgrade(const QString &path, const QString &copyAs, int from)
{
    const QFileInfo info(copyAs);
    const QString folder = info.absoluteDir().filePath(u"bak"_s);
    // The copies hold personal data: a folder made here opens for its owner only. The data
    // folder above it holds the file itself, so it is there.
    if (!QFileInfo(folder).isDir()
        && !QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw RuntimeError(ErrFileAccess, u"不能创建文件夹“%1”。"_s.arg(shown(folder)));
    const QString base = QDir(folder).filePath(u"%1.版本%2-%3"_s.arg(info.fileName()).arg(from).arg(
        QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s)));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + u'-' + QString::number(n);

    QFile in(path);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly))
        throw RuntimeError(ErrFileAccess, u"不能读取文件“%1”。"_s.arg(shown(path)));
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw RuntimeError(ErrFileAccess, u"不能写入文件“%1”。"_s.arg(shown(target)));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    bool whole = true;
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        if (out.write(buffer.constData(), n) != n) {
            whole = false;
            break;
        }
    }
    whole = whole && out.flush() && ::fsync(out.handle()) == 0 && out.size() == in.size();
    out.close();
    if (!whole) {
        QFile::remove(target);
        throw RuntimeError(ErrFileAccess, u"不能写入文件“%1”，磁盘可能已满。"_s.arg(shown(target)));
    }
    return target;
}

void recordCurrent(sqlite3 *db)
{
    Engine::run(db, QByteArray("PRAGMA main.user_version = " + QByteArray::number(SchemaVersion::Current)).constData());
}

} // namespace

const QList<Step> &steps()
{
    static const QList<Step> all = SchemaVersion::withEngineParts<sqlite3>(fileStep);
    return all;
}

int fileVersion(sqlite3 *db)
{
    auto stmt = Engine::prepare(db, "PRAGMA main.user_version");
    return Engine::step(db, stmt.get()) ? sqlite3_column_int(stmt.get(), 0) : 0;
}

void refuseNewer(sqlite3 *db, const QString &name)
{
    const int version = fileVersion(db);
    if (version > SchemaVersion::Current)
        SchemaVersion::raiseNewer(shown(name), version);
}

QString upgradeFile(sqlite3 *db, const QString &path, const QString &copyAs)
{
    return upgradeFile(db, path, steps(), copyAs);
}

QString upgradeFile(sqlite3 *db, const QString &path, const QList<Step> &through, const QString &copyAs)
{
    refuseNewer(db, path);
    if (fileVersion(db) == SchemaVersion::Current)
        return {};

    int from = fileVersion(db);
    QString copy;
    const Step *running = nullptr;
    try {
        // The write lock first: no other writer can change the file between its copy and the
        // upgrade, and a second copy of the program opening it at the same time waits, then
        // finds it done.
        Engine::run(db, "BEGIN IMMEDIATE");
        from = fileVersion(db);
        if (from >= SchemaVersion::Current) {
            Engine::run(db, "COMMIT");
            refuseNewer(db, path);
            return {};
        }
        copy = copyBeforeUpgrade(path, copyAs.isEmpty() ? path : copyAs, from);
        for (const Step &step : through) {
            if (step.version <= from)
                continue;
            running = &step;
            step.apply(db);
        }
        running = nullptr;
        recordCurrent(db);
        Engine::run(db, "COMMIT");
    } catch (const RuntimeError &error) {
        if (error.number() == ErrForeign)
            throw;
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!copy.isEmpty())
            QFile::remove(copy);
        SchemaVersion::raiseFailed(shown(path), from, running ? running->what : QString(), error.description());
    }
    return copy;
}

void markNewFile(sqlite3 *db)
{
    recordCurrent(db);
}

} // namespace FileSchemaVersion
