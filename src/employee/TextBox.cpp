/*
 * Puts a single-line or a multi-line Qt editor behind one text interface; the constructor creates
 * one of the two, and the other methods choose by whether m_memo is set.
 */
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
        // Tab moves on to the next field, as in every other box of the form.
        m_memo->setTabChangesFocus(true);
        layout->addWidget(m_memo);
    } else {
        m_line = new QLineEdit(this);
        layout->addWidget(m_line);
    }
    // Must come after the branch above, because editor() returns the box created there. The proxy
    // hands focus given to this wrapper on to that box.
    setFocusPolicy(editor()->focusPolicy());
    setFocusProxy(editor());
}

QString TextBox::text() const
{
    // The multi-line box joins its lines with \n, so text set with \r\n reads back different.
    return m_memo ? m_memo->toPlainText() : m_line->text();
}

void TextBox::setText(const QString &text)
{
    if (m_memo)
        m_memo->setPlainText(text);
    else {
        m_line->setText(text);
        m_line->setCursorPosition(0); // a long value shows from its beginning
    }
}

QWidget *TextBox::editor() const
{
    // The cast gives both branches one type; the two editor pointers do not convert to each other.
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
