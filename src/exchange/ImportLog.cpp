/*
 * Turns a finished import into readable text, stores it as a file and finds such files again.
 * text() only composes and touches no disk; write() saves its result under a name made from the
 * time. recent() relies on that name to order the logs, and summary() relies on the first line
 * that text() puts at the top, so the name pattern and the first line are shared formats. Logs
 * already in a folder are read by the same rules.
 */
#include "ImportLog.h"

#include "EmployeeImport.h"

#include "core/RuntimeError.h"
#include "formats/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace ImportLog {

namespace {
const QString Prefix = u"导入-"_s;
const QString Suffix = u".txt"_s;
// Bounds what summary() reads, so a file without line breaks is not loaded whole for one list
// entry.
constexpr qint64 SummaryBytes = 4096;
} // namespace

QString text(const EmployeeImport &import, const QString &source, const QString &sheet, const QDateTime &at,
             const QString &account)
{
    const int added = import.count(ImportOutcome::Add);
    const int updated = import.count(ImportOutcome::Update);
    const int same = import.count(ImportOutcome::Same);
    const int refused = import.count(ImportOutcome::Refuse);
    const int doubtful = import.doubtful();
    // Built once and used twice, in the first line and again after the column mapping, so the two
    // cannot differ. Unchanged and doubtful rows are named only when there are some.
    QString counts = u"新增%1人，更新%2人，"_s.arg(added).arg(updated);
    if (same > 0)
        counts += u"未改变%1人，"_s.arg(same);
    counts += u"未导入%1行"_s.arg(refused);
    if (doubtful > 0)
        counts += u"，存疑%1行"_s.arg(doubtful);
    QStringList lines;
    // The three values go in through one arg() call, which replaces them together; a file name
    // containing "%3" would be altered by chained calls.
    lines << u"%1 %2：%3"_s.arg(at.toString(u"yyyy-MM-dd HH:mm:ss"_s), QFileInfo(source).fileName(), counts);
    lines << u"时间：%1"_s.arg(at.toString(u"yyyy-MM-dd HH:mm:ss"_s));
    lines << u"操作员：%1"_s.arg(account);
    lines << u"文件：%1"_s.arg(QDir::toNativeSeparators(source));
    if (!sheet.isEmpty())
        lines << u"工作表：%1"_s.arg(sheet);
    lines << u"列名所在行：第%1行"_s.arg(import.headerRow());
    lines << u"列对应："_s;
    for (const EmployeeImport::HeaderMatch &match : import.headerMatches())
        lines << u"  %1 → %2"_s.arg(match.header, match.column.isEmpty() ? u"(不导入)"_s : match.column);
    if (const QStringList left = import.notImported(); !left.isEmpty())
        lines << u"以下各列没有导入："_s + left.join(u"、"_s);
    lines << counts + u"。"_s;
    // Per row what the clerk may want to check: refusals, updates and their changes, notes.
    if (refused > 0) {
        lines << u"未导入的行："_s;
        for (const ImportRow &row : import.rows())
            if (row.outcome == ImportOutcome::Refuse)
                lines << u"  第%1行：%2"_s.arg(row.sheetRow).arg(row.reason);
    }
    if (updated > 0) {
        lines << u"更新的行："_s;
        for (const ImportRow &row : import.rows()) {
            if (row.outcome != ImportOutcome::Update)
                continue;
            QStringList changes;
            for (const ImportChange &change : row.changes)
                changes << u"%1 %2 → %3"_s.arg(change.column, change.before.isEmpty() ? u"(空)"_s : change.before,
                                               change.after.isEmpty() ? u"(空)"_s : change.after);
            lines << u"  第%1行（%2）：%3"_s.arg(row.sheetRow).arg(row.number, changes.join(u"；"_s));
        }
    }
    if (doubtful > 0) {
        lines << u"存疑的行："_s;
        // Chosen by the note and not by the outcome, so a row listed above as refused or updated
        // appears here again when it also carries a note.
        for (const ImportRow &row : import.rows())
            if (!row.note.isEmpty())
                lines << u"  第%1行：%2"_s.arg(row.sheetRow).arg(row.note);
    }
    return lines.join(u'\n') + u'\n';
}

QString write(const QString &folder, const QString &text, const QDateTime &at)
{
    if (!PrivateFiles::makeFolder(folder))
        throw RuntimeError(ErrFileAccess, u"无法创建文件夹“%1”。"_s.arg(QDir::toNativeSeparators(folder)));
    const QString stem = folder + u'/' + Prefix + at.toString(u"yyyyMMdd-HHmmss"_s);
    QString path = stem + Suffix;
    // The first repeat within a second gets "-2", the next "-3", so an earlier log is not
    // overwritten.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + u"-%1"_s.arg(n) + Suffix;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it under the final name only in commit(); if a
    // step before that fails, no half-written log appears at path. The access restriction comes
    // before the first byte of text.
    if (!file.open(QIODevice::WriteOnly) || !PrivateFiles::restrict(file) || file.write(text.toUtf8()) < 0
        || !file.commit())
        throw RuntimeError(ErrFileAccess, u"无法写入文件“%1”。"_s.arg(QDir::toNativeSeparators(path)));
    return path;
}

QStringList recent(const QString &folder, int count)
{
    // The names sort as their times do; a repeat within one second ("-2") after its first.
    const QStringList names = QDir(folder).entryList({Prefix + u"*"_s + Suffix}, QDir::Files);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        // Prefix has 3 characters and the stamp "20240131-093015" has 15, so the first 18
        // characters hold the whole time and leave out a repeat number.
        const QString ta = a.left(Prefix.size() + 15), tb = b.left(Prefix.size() + 15);
        if (ta != tb)
            return ta > tb;
        // Within one second the longer name is the later one: "-10" comes before "-9", and
        // "-2.txt" before the plain ".txt". Comparing the text alone would fail here, since "-"
        // sorts below ".".
        return a.size() != b.size() ? a.size() > b.size() : a > b;
    });
    QStringList out;
    for (qsizetype i = 0; i < sorted.size() && i < count; ++i)
        out << folder + u'/' + sorted[i];
    return out;
}

QString summary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo(path).fileName();
    const QString first = QString::fromUtf8(file.readLine(SummaryBytes)).trimmed();
    return first.isEmpty() ? QFileInfo(path).fileName() : first;
}

} // namespace ImportLog
