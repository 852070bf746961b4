/*
 * Moves text between a record set's current row and a window's controls, with each label's caption
 * choosing the column. Loading and saving both go through the same per-widget text access, so a
 * widget kind handled in one direction needs its counterpart in the other. Saving changes only the
 * current row's fields; the caller still has to run Update.
 */
#include "LabelBinding.h"

#include "data/Recordset.h"
#include "core/RuntimeError.h"
#include "core/Value.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace LabelBinding {

QString columnOf(const QLabel *label)
{
    return label->text().trimmed();
}

QString controlText(const QWidget *control)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(control))
        return line->text();
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(control))
        return memo->toPlainText();
    if (const auto *box = qobject_cast<const QComboBox *>(control))
        return box->currentText();
    // Other widgets are reached through their text property; an invalid variant means there is
    // none.
    const QVariant text = control->property("text");
    if (!text.isValid())
        throw RuntimeError(ErrTypeMismatch, u"类型不匹配。"_s);
    return text.toString();
}

void setControlText(QWidget *control, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(control)) {
        line->setText(text);
        line->setCursorPosition(0);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
        memo->setPlainText(text);
    } else if (auto *box = qobject_cast<QComboBox *>(control)) {
        // The index is set first because changing it overwrites the edit text. A value missing
        // from the list gives index -1, and the next line still shows it.
        box->setCurrentIndex(text.isEmpty() ? -1 : box->findText(text));
        box->setEditText(text);
    } else if (!control->setProperty("text", text)) {
        throw RuntimeError(ErrTypeMismatch, u"类型不匹配。"_s);
    }
}

void fill(Recordset &rs, const QList<Pair> &pairs, Read read)
{
    for (const Pair &pair : pairs) {
        const QString text = rs.field(columnOf(pair.label)).text();
        setControlText(pair.control, read == Read::Trimmed ? text.trimmed() : text);
    }
}

void store(Recordset &rs, const QList<Pair> &pairs)
{
    const bool adding = rs.editMode() == EditMode::Adding;
    for (const Pair &pair : pairs) {
        Field field = rs.field(columnOf(pair.label));
        // Trimming comes before the cut so that outer blanks use up no width: at width 4, "  abcd"
        // gives "abcd", not "  ab".
        const QString value = field.fitted(controlText(pair.control).trimmed());
        // Clearing a column that held "x" still writes "", since only a NULL column is skipped.
        if (value.isEmpty() && !adding && field.isNull())
            continue; // nothing to write: the column keeps its NULL
        field = QVariant(value);
    }
}

} // namespace LabelBinding
