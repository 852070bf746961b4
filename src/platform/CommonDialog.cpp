#include "CommonDialog.h"

#include "Desktop.h"
#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QString FolderSection = u"LastFolder"_s;

/// The kind of file a filter offers, as a settings key: its patterns' extensions ("xlsx",
/// "bmp,ico,jpg,gif"); "*" for any file.
QString kindKey(const QString &vbFilter)
{
    const QStringList parts = vbFilter.split(u'|');
    QStringList extensions;
    for (qsizetype i = 1; i < parts.size(); i += 2)
        for (const QString &pattern : parts.at(i).split(u';', Qt::SkipEmptyParts)) {
            const QString extension = pattern.trimmed().section(u'.', -1).toLower();
            if (!extension.isEmpty() && !extensions.contains(extension))
                extensions << extension;
        }
    QString key = extensions.isEmpty() ? u"*"_s : extensions.join(u',');
    return key.replace(u'/', u'_').replace(u'\\', u'_');
}

bool show(CommonDialog &dialog, FileDialogRequest::Kind kind)
{
    FileDialogRequest request;
    request.kind = kind;
    request.title = dialog.DialogTitle;
    request.filter = dialog.Filter;
    request.filterIndex = dialog.FilterIndex;
    request.fileName = dialog.FileName;
    request.initialDir = dialog.InitDir;
    // Without a folder of its own the dialog opens where a file of its kind was last chosen.
    const QString key = kindKey(dialog.Filter);
    if (request.initialDir.isEmpty() && !QDir::fromNativeSeparators(request.fileName).contains(u'/')) {
        const QString last = GetSetting(appTitle(), FolderSection, key);
        if (!last.isEmpty() && QFileInfo(last).isDir())
            request.initialDir = last;
    }
    const std::optional<QString> chosen = desktop().fileDialog(request);
    if (!chosen)
        return false; // cancelled: FileName keeps what it held
    dialog.FileName = *chosen;
    SaveSetting(appTitle(), FolderSection, key, QDir::toNativeSeparators(QFileInfo(*chosen).absolutePath()));
    return true;
}

} // namespace

bool CommonDialog::showOpen()
{
    return show(*this, FileDialogRequest::Open);
}

bool CommonDialog::showSave()
{
    return show(*this, FileDialogRequest::Save);
}

QString qtFileFilter(const QString &vbFilter)
{
    // "description|pattern|description|pattern|": one Qt filter per pair. Qt reads the patterns
    // from the parenthesised end of each filter, separated by blanks.
    const QStringList parts = vbFilter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        QString pattern = i + 1 < parts.size() ? parts.at(i + 1).trimmed() : QString{};
        // A closing "|" leaves one empty part after the last pair; it is dropped here.
        if (description.isEmpty() && pattern.isEmpty())
            continue;
        if (pattern.isEmpty())
            pattern = u"*"_s;
        const QString spaced = pattern.split(u';', Qt::SkipEmptyParts).join(u' ');
        // "Pictures(*.bmp;*.gif)" with "*.bmp;*.gif" already names its pattern, so that ending is
        // replaced and gives "Pictures(*.bmp *.gif)" instead of showing it twice. "Text" with
        // "*.txt" becomes "Text (*.txt)".
        const QString shown = u'(' + pattern + u')';
        if (description.endsWith(shown))
            filters.append(description.chopped(shown.size()) + u'(' + spaced + u')');
        else if (description.isEmpty())
            filters.append(spaced);
        else
            filters.append(description + u" ("_s + spaced + u')');
    }
    return filters.join(u";;"_s);
}
