#include "DatabaseBackup.h"

#include "modManage.h"

#include "data/Connection.h"
#include "data/DatabaseFile.h"
#include "platform/Desktop.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

/// A free name beside path for a damaged file: Data.mdb.损坏-20081231-235959 (then -2, -3, ...).
QString damagedName(const QString &path)
{
    const QString base = path + u".损坏-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + u'-' + QString::number(n);
    return name;
}

} // namespace

QString databaseFile()
{
    return Connection::dataSource(gConnString);
}

QString backupFile()
{
    return QDir(desktop().programDirectory()).filePath(u"bak/人力资源.bak"_s);
}

void backupDatabase()
{
    const QString target = backupFile();
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw RuntimeError(DatabaseFile::ErrFileAccess,
                           u"不能创建文件夹“%1”。"_s.arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath())));
    DatabaseFile::copyOver(databaseFile(), target);
}

void restoreDatabase()
{
    const QString source = backupFile();
    DatabaseFile::verify(source, DatabaseFile::Depth::Full);
    DatabaseFile::copyOver(source, databaseFile());
}

void checkDatabaseAtStart()
{
    const QString path = databaseFile();
    bool unrecognised = false;
    try {
        DatabaseFile::verify(path, DatabaseFile::Depth::Quick, {}, true);
        return;
    } catch (const RuntimeError &error) {
        unrecognised = DatabaseFile::isUnrecognised(error);
        if (!DatabaseFile::isDamage(error) && !unrecognised)
            return;
    }

    const QString shownPath = QDir::toNativeSeparators(path);
    const QString backup = backupFile();
    bool backupSound = true;
    try {
        DatabaseFile::verify(backup, DatabaseFile::Depth::Full);
    } catch (const RuntimeError &) {
        backupSound = false;
    }
    if (!backupSound) {
        // A file that is no database at all fails to open anyway, and is reported as such.
        if (unrecognised)
            return;
        throw RuntimeError(DatabaseFile::ErrDamaged,
                           u"数据库文件“%1”已损坏，也没有可用的备份。"_s.arg(shownPath));
    }

    const QString keptAs = damagedName(path);
    const QString question =
        u"数据库文件“%1”已损坏，不能使用。\r\n\r\n是否用备份文件“%2”（备份于%3）恢复数据库?\r\n损坏的文件将改名保存为“%4”。"_s
            .arg(shownPath, QDir::toNativeSeparators(backup),
                 QFileInfo(backup).lastModified().toString(u"yyyy-MM-dd HH:mm"_s),
                 QFileInfo(keptAs).fileName());
    if (MsgBox(question, MsgButtons::YesNo, MsgIcon::Information) != MsgResult::Yes)
        throw RuntimeError(DatabaseFile::ErrDamaged, u"数据库文件“%1”已损坏。"_s.arg(shownPath));
    try {
        DatabaseFile::copyOver(backup, path, keptAs);
    } catch (const RuntimeError &error) {
        throw RuntimeError(error.number(), u"用备份恢复数据库失败：%1"_s.arg(error.description()));
    }
    MsgBox(u"恢复成功!\r\n损坏的文件已改名保存为“%1”。"_s.arg(QFileInfo(keptAs).fileName()), MsgButtons::Ok,
           MsgIcon::Information);
}
