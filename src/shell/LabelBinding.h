#pragma once

#include <QList>
#include <QString>

class Field;
class QLabel;
class QWidget;
class Recordset;

/// Field binding by label caption: each control is paired with a label whose caption is the
/// name of the column the control shows and writes. Windows keep their controls and labels in
/// arrays of the same index and hand the pairs over.
namespace LabelBinding {

struct Pair {
    const QLabel *label;
    QWidget *control; ///< a QLineEdit, QPlainTextEdit, editable QComboBox or a widget with a text property
};

/// The column a label names: its caption without surrounding blanks.
QString columnOf(const QLabel *label);

/// The text a control holds, and setting it (a long value shows from its beginning).
QString controlText(const QWidget *control);
void setControlText(QWidget *control, const QString &text);

enum class Read { AsStored, Trimmed };
/// Fills each control from its column of the record set's current row (NULL reads as "").
void fill(Recordset &rs, const QList<Pair> &pairs, Read read = Read::AsStored);

/// Text cut to the defined width of a text column, never splitting a character; other
/// kinds of column get the text unchanged.
QString cutToWidth(const QString &text, const Field &field);

/// Writes each control's trimmed text, cut to the width, into its column of the current row
/// (the change waits for Update). A stored row whose column holds NULL keeps it when the text
/// is empty, so a record saved unchanged stays as it was stored; a new row gets "".
void store(Recordset &rs, const QList<Pair> &pairs);

} // namespace LabelBinding
