#pragma once

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

/// A text box: one line, or several lines with a vertical scroll bar. Load, save and clear see
/// only its text, whichever kind it is.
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
};
