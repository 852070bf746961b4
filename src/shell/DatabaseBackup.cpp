#include "DatabaseBackup.h"

#include "Rights.h"
#include "DataLocation.h"
#include "modManage.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "copy/DataCopy.h"
#include "data/DatabaseFile.h"
#include "data/ServerSetting.h"
#include "formats/PrivateFiles.h"
#include "platform/Desktop.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr auto DatedPattern = u"yyyyMMdd-HHmmss";
constexpr int DefaultBackupsKept = 10;

/// A free name beside path for a damaged file: Data.mdb.损坏-20081231-235959 (then -2, -3, ...).
QString damagedName(const QString &path)
{
    const QString base = path + u".损坏-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + u'-' + QString::number(n);
    return name;
}

QString backupFolder()
{
    return QFileInfo(backupFile()).absolutePath();
}

QString datedName(const QDateTime &taken)
{
    return u"人力资源-"_s + taken.toString(QString::fromUtf16(DatedPattern)) + u".bak"_s;
}

/// The dated copies in the folder, newest first.
QList<BackupCopy> datedCopies()
{
    static const QRegularExpression dated(u"^人力资源-(\\d{8}-\\d{6})\\.bak$"_s);
    QList<BackupCopy> copies;
    const QDir folder(backupFolder());
    for (const QFileInfo &info : folder.entryInfoList(QDir::Files, QDir::Name | QDir::Reversed)) {
        const auto match = dated.match(info.fileName());
        if (!match.hasMatch())
            continue;
        const QDateTime taken = QDateTime::fromString(match.captured(1), QString::fromUtf16(DatedPattern));
        if (taken.isValid())
            copies.append({info.absoluteFilePath(), taken, info.size()});
    }
    return copies;
}

bool sameContent(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    }
    return true;
}

/// The copies a restore can choose from, newest first, without their counts.
QList<BackupCopy> candidates()
{
    QList<BackupCopy> copies = datedCopies();
    const QFileInfo fixed(backupFile());
    if (fixed.isFile() && (copies.isEmpty() || !sameContent(fixed.absoluteFilePath(), copies.first().path)))
        copies.prepend({fixed.absoluteFilePath(), fixed.lastModified(), fixed.size()});
    return copies;
}

/// Removes the dated copies beyond the newest backupsKept().
void pruneDatedCopies()
{
    const QList<BackupCopy> copies = datedCopies();
    for (qsizetype i = backupsKept(); i < copies.size(); ++i)
        QFile::remove(copies.at(i).path);
}

[[noreturn]] void cannotWrite(const QString &path)
{
    throw RuntimeError(DatabaseFile::ErrFileAccess,
                       u"不能写入文件“%1”，磁盘可能已满或没有写入权限。"_s.arg(QDir::toNativeSeparators(path)));
}

[[noreturn]] void cannotRead(const QString &path)
{
    throw RuntimeError(DatabaseFile::ErrFileAccess, u"不能读取文件“%1”。"_s.arg(QDir::toNativeSeparators(path)));
}

/// A free name beside path of the kind copyOver gives its temporary files (path.XXXXXX), which
/// the start removes when a kill left one.
QString temporaryBeside(const QString &path)
{
    QTemporaryFile reserve(path + u".XXXXXX"_s);
    if (!reserve.open())
        cannotWrite(path);
    return reserve.fileName(); // removed again as reserve goes: the caller makes the file anew
}

/// A backup of data that is not one file (a server's): one snapshot of it written into a new
/// file of the program's own format, which must pass every check of a restore before it takes
/// the name path.
void backupSnapshot(const QString &path)
{
    const QString written = temporaryBeside(path);
    DataCopy::copy({true, Connection::serverInfo(gConnString)}, {false, written});
    try {
        DatabaseFile::verify(written, DatabaseFile::Depth::Full);
    } catch (const RuntimeError &) {
        QFile::remove(written);
        throw;
    }
    if (!QFile::rename(written, path)) {
        QFile::remove(written);
        cannotWrite(path);
    }
}

/// The file a restore reads: the chosen copy itself, or for bak/人力资源.bak, which the save of
/// the current data replaces, a copy of it taken first beside it, removed when the restore ends.
class RestoreSource {
public:
    explicit RestoreSource(const QString &copy) : m_path(copy)
    {
        if (QFileInfo(copy).absoluteFilePath() != QFileInfo(backupFile()).absoluteFilePath() || !QFileInfo::exists(copy))
            return;
        const QString aside = temporaryBeside(copy);
        try {
            DatabaseFile::copyPages(copy, aside);
        } catch (const RuntimeError &) {
            QFile::remove(aside);
            cannotRead(copy);
        }
        m_path = m_aside = aside;
    }
    ~RestoreSource()
    {
        if (!m_aside.isEmpty())
            QFile::remove(m_aside);
    }
    RestoreSource(const RestoreSource &) = delete;
    RestoreSource &operator=(const RestoreSource &) = delete;

    const QString &path() const { return m_path; }

private:
    QString m_path;
    QString m_aside;
};

/// The restored file keeps its own log, the restore itself its newest entry: written into the
/// copy before it takes the database file's place, so the file that lands already holds it.
std::function<void(const QString &)> logRestoreInto(const QString &copy)
{
    return [shownCopy = QDir::toNativeSeparators(copy)](const QString &landing) {
        Connection restored;
        restored.open(connectionStringForFile(landing));
        ChangeLog::recordDatabaseRestore(restored, shownCopy);
    };
}

/// Makes the bak folder when missing, readable by its owner only (the copies hold personal data).
void makeBackupFolder(const QString &folder)
{
    if (!PrivateFiles::makeFolder(folder))
        throw RuntimeError(DatabaseFile::ErrFileAccess,
                           u"不能创建文件夹“%1”。"_s.arg(QDir::toNativeSeparators(folder)));
}

} // namespace

QString databaseFile()
{
    return Connection::dataSource(gConnString);
}

QString backupFile()
{
    return QDir(DataLocation::dataFolder()).filePath(u"bak/人力资源.bak"_s);
}

QList<BackupCopy> backupCopies()
{
    QList<BackupCopy> copies = candidates();
    for (BackupCopy &copy : copies) {
        skipOnError([&copy] {
            const DatabaseFile::Counts counts = DatabaseFile::countsOf(copy.path);
            copy.employees = counts.employees;
            copy.departments = counts.departments;
        });
    }
    return copies;
}

int backupsKept()
{
    bool ok = false;
    const int kept = GetSetting(appTitle(), u"Settings"_s, u"BackupsKept"_s).toInt(&ok);
    return ok && kept > 0 ? kept : DefaultBackupsKept;
}

bool mayRestore()
{
    return Rights::mayUse(SuperUse::Restore);
}

void refuseWhileWriting(const Connection &connection, const QString &action)
{
    if (connection.inTransaction())
        throw RuntimeError(ErrTransactionOpen,
                           u"正在写入数据（例如导入尚未结束），现在不能%1。请等写入结束后再试。"_s.arg(action));
}

QString backupDatabase(bool prune)
{
    const QString folder = backupFolder();
    makeBackupFolder(folder);
    // Two backups within one second get successive times, so that neither replaces the other.
    QDateTime taken = QDateTime::currentDateTime();
    while (QFileInfo::exists(QDir(folder).filePath(datedName(taken))))
        taken = taken.addSecs(1);
    const QString dated = QDir(folder).filePath(datedName(taken));

    DatabaseFile::CopyOptions options;
    // A backup saves what the program works on, even where another version left objects of its own.
    options.contents = DatabaseFile::Contents::Tables;
    options.ownerOnly = true;
    if (Connection::namesOneFile(gConnString))
        DatabaseFile::copyOver(databaseFile(), dated, options);
    else
        backupSnapshot(dated);
    DatabaseFile::copyOver(dated, backupFile(), options);
    if (prune)
        pruneDatedCopies();
    return dated;
}

QString restoreDatabase(const QString &copy)
{
    // Nothing is written before the copy has passed every check; what was checked is what is
    // put back.
    const RestoreSource source(copy);
    DatabaseFile::verify(source.path(), DatabaseFile::Depth::Full, copy);
    // A database file that cannot be written is refused as at start, a server out of reach too.
    {
        Connection probe;
        probe.open(gConnString);
    }
    QString saved;
    try {
        saved = backupDatabase(false);
    } catch (const RuntimeError &error) {
        throw RuntimeError(error.number(), u"当前数据不能另存为备份：%1"_s.arg(error.description()));
    }
    if (Connection::namesOneFile(gConnString)) {
        DatabaseFile::CopyOptions options;
        options.beforeCheck = logRestoreInto(copy);
        DatabaseFile::copyOver(source.path(), databaseFile(), options);
        pruneDatedCopies();
        return saved;
    }
    // The server's rows are replaced in one transaction, the restore's log entry with them.
    DataCopy::Options options;
    options.replace = true;
    options.restoredFrom = QDir::toNativeSeparators(copy);
    DataCopy::copy({false, source.path()}, {true, Connection::serverInfo(gConnString)}, options);
    pruneDatedCopies();
    return saved;
}

void checkDatabaseAtStart()
{
    // No other copy of the program runs now, so no copy is under way.
    DatabaseFile::removeStaleCopies(backupFolder(), u"人力资源(-\\d{8}-\\d{6})?\\.bak"_s);
    // A server looks after its own data; a Halvenor.ini edited by hand is held to what the
    // connection window would write.
    if (!Connection::namesOneFile(gConnString)) {
        if (const std::optional<QString> refused = ServerSetting::refusal(Connection::serverInfo(gConnString)))
            throw RuntimeError(ErrInvalidArgument, *refused);
        return;
    }
    const QString path = databaseFile();
    DatabaseFile::removeStaleCopies(QFileInfo(path).absolutePath(),
                                    QRegularExpression::escape(QFileInfo(path).fileName()));

    bool unrecognised = false;
    try {
        DatabaseFile::verify(path, DatabaseFile::Depth::Quick, {}, true, DatabaseFile::Contents::Tables);
        return;
    } catch (const RuntimeError &error) {
        unrecognised = DatabaseFile::isUnrecognised(error);
        if (!DatabaseFile::isDamage(error) && !unrecognised)
            return;
    }

    // The newest copy that a restore would accept.
    const QString shownPath = QDir::toNativeSeparators(path);
    std::optional<BackupCopy> chosen;
    QString newestFault;
    for (const BackupCopy &copy : candidates()) {
        try {
            DatabaseFile::verify(copy.path, DatabaseFile::Depth::Full);
            chosen = copy;
            break;
        } catch (const RuntimeError &error) {
            if (newestFault.isEmpty())
                newestFault = error.description();
        }
    }
    if (!chosen) {
        // A file that is no database at all fails to open anyway, and is reported as such.
        if (unrecognised)
            return;
        QString text = u"数据库文件“%1”已损坏，也没有可用的备份。"_s.arg(shownPath);
        if (!newestFault.isEmpty())
            text += u"\r\n最新的备份不能使用：%1"_s.arg(newestFault);
        throw RuntimeError(DatabaseFile::ErrDamaged, text);
    }

    const QString keptAs = damagedName(path);
    const QString question =
        u"数据库文件“%1”已损坏，不能使用。\r\n\r\n是否用备份文件“%2”（备份于%3）恢复数据库?\r\n损坏的文件将改名保存为“%4”。"_s
            .arg(shownPath, QDir::toNativeSeparators(chosen->path), chosen->taken.toString(u"yyyy-MM-dd HH:mm"_s),
                 QFileInfo(keptAs).fileName());
    if (MsgBox(question, MsgButtons::YesNo, MsgIcon::Information) != MsgResult::Yes)
        throw RuntimeError(DatabaseFile::ErrDamaged, u"数据库文件“%1”已损坏。"_s.arg(shownPath));
    try {
        DatabaseFile::CopyOptions options;
        options.keepOldAs = keptAs;
        options.beforeCheck = logRestoreInto(chosen->path);
        DatabaseFile::copyOver(chosen->path, path, options);
    } catch (const RuntimeError &error) {
        throw RuntimeError(error.number(), u"用备份恢复数据库失败：%1"_s.arg(error.description()));
    }
    MsgBox(u"恢复成功!\r\n损坏的文件已改名保存为“%1”。"_s.arg(QFileInfo(keptAs).fileName()), MsgButtons::Ok,
           MsgIcon::Information);
}
