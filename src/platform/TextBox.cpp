#include "TextBox.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TextBox::TextBox(Lines lines, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (lines == Lines::Multi) {
        m_memo = new QPlainTextEdit(this);
        m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab moves on to the next field, as in a one-line box.
        m_memo->setTabChangesFocus(true);
        layout->addWidget(m_memo);
        connect(m_memo, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_setting)
                emit edited();
        });
    } else {
        m_line = new QLineEdit(this);
        layout->addWidget(m_line);
        connect(m_line, &QLineEdit::textEdited, this, &TextBox::edited);
    }
    setFocusPolicy(editor()->focusPolicy());
    setFocusProxy(editor());
}

QString TextBox::text() const
{
    return m_memo ? m_memo->toPlainText() : m_line->text();
}

void TextBox::setText(const QString &text)
{
    if (m_memo) {
        m_setting = true;
        m_memo->setPlainText(text);
        m_setting = false;
    } else {
        m_line->setText(text);
        m_line->setCursorPosition(0); // a long value shows from its beginning
    }
}

void TextBox::setReadOnly(bool readOnly)
{
    if (m_memo)
        m_memo->setReadOnly(readOnly);
    else
        m_line->setReadOnly(readOnly);
}

bool TextBox::isReadOnly() const
{
    return m_memo ? m_memo->isReadOnly() : m_line->isReadOnly();
}

QWidget *TextBox::editor() const
{
    return m_memo ? static_cast<QWidget *>(m_memo) : m_line;
}

QSize TextBox::sizeHint() const
{
    return editor()->sizeHint();
}

QSize TextBox::minimumSizeHint() const
{
    return editor()->minimumSizeHint();
}
