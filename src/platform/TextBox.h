#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QLineEdit;
class QPlainTextEdit;

/// Lets box take at most this many characters, counted as a user counts them: QLineEdit's own
/// maxLength counts UTF-16 units, so that an emoji or 𠮷 would count twice. What is typed or
/// pasted past the limit is cut where it went in, as maxLength cuts it, never inside a pair.
void setMaxCharacters(QLineEdit *box, int characters);
/// The limit setMaxCharacters gave box, else its maxLength.
int maxCharacters(const QLineEdit *box);

/// A text box: one line, or several lines with a vertical scroll bar.
/// Load, save and clear see only its text, whichever kind it is. The text comes back exactly as
/// it was set where the user did not change it (line breaks CR LF, LF, CR or U+2029, the line
/// separator U+2028, no-break spaces); what the user typed comes back as typed, a typed line break
/// in the form the text's own breaks have.
class TextBox : public QWidget {
    Q_OBJECT
public:
    enum class Lines { Single, Multi };
    explicit TextBox(Lines lines, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    bool isMultiLine() const { return m_memo != nullptr; }
    /// A read-only box shows its text and takes no typing.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;

    /// The editor inside, which takes the focus and the keys.
    QWidget *editor() const;
    QLineEdit *lineEdit() const { return m_line; }
    QPlainTextEdit *plainTextEdit() const { return m_memo; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    /// The user changed the text (typing, pasting, undo); not raised by setText.
    void edited();

private:
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    bool m_setting = false;

    // Multi-line: the text as set, the editor's raw text right after, and for each position of
    // that raw text the position in the text as set where it begins (one more at the end).
    QString m_set;
    QString m_shown;
    std::vector<qsizetype> m_map{0};
    bool m_mapped = true;
};
