/*
 * Carries the fields of a CommonDialog to the desktop's file dialog and brings the chosen path
 * back, and rewrites filter strings from the "description|pattern|" form into the form Qt expects.
 */
#include "CommonDialog.h"

#include "Desktop.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
// Open and save differ in the kind alone. Of the dialog's fields just FileName is written back;
// the filter index stays as the caller set it.
bool show(CommonDialog &dialog, FileDialogRequest::Kind kind)
{
    FileDialogRequest request;
    request.kind = kind;
    request.title = dialog.DialogTitle;
    request.filter = dialog.Filter;
    request.filterIndex = dialog.FilterIndex;
    request.fileName = dialog.FileName;
    request.initialDir = dialog.InitDir;
    const std::optional<QString> chosen = desktop().fileDialog(request);
    if (!chosen)
        return false; // cancelled: FileName keeps what it held
    dialog.FileName = *chosen;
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
