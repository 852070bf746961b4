#include "TextBox.h"

#include "core/Value.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

/// The character limit of a one-line box. The box's own maxLength is set to twice the limit, the
/// most units that many characters can take, so that only this one cuts.
class CharacterLimit : public QValidator {
public:
    CharacterLimit(int limit, QObject *parent) : QValidator(parent), m_limit(limit) {}
    int limit() const { return m_limit; }
    void setLimit(int limit) { m_limit = limit; }

    State validate(QString &input, int &pos) const override
    {
        qsizetype excess = Value::characterCount(input) - m_limit;
        if (excess <= 0)
            return Acceptable;
        // What was just typed or pasted ends at the cursor: cut it from there backwards.
        const qsizetype end = std::clamp<qsizetype>(pos, 0, input.size());
        qsizetype start = end;
        for (; excess > 0 && start > 0; --excess)
            start -= start >= 2 && input[start - 1].isLowSurrogate() && input[start - 2].isHighSurrogate() ? 2 : 1;
        input.remove(start, end - start);
        pos = int(start);
        if (excess > 0) {
            input = Value::leftWhole(input, m_limit);
            pos = std::min(pos, int(input.size()));
        }
        return Acceptable;
    }

private:
    int m_limit;
};

// The editor ends a paragraph with this character in its raw text.
constexpr char16_t ParagraphEnd = u'\u2029';
constexpr char16_t LineSeparator = u'\u2028';

/// A line break of the text as set, at pos: its length (CR LF is two), 0 when none starts there.
qsizetype breakAt(const QString &text, qsizetype pos)
{
    const QChar c = text[pos];
    if (c == u'\r')
        return pos + 1 < text.size() && text[pos + 1] == u'\n' ? 2 : 1;
    if (c == u'\n' || c == ParagraphEnd || c == u'\uFDD0' || c == u'\uFDD1')
        return 1;
    return 0;
}

} // namespace

void setMaxCharacters(QLineEdit *box, int characters)
{
    characters = std::max(characters, 0);
    auto *limit = dynamic_cast<CharacterLimit *>(const_cast<QValidator *>(box->validator()));
    if (!limit) {
        limit = new CharacterLimit(characters, box);
        box->setValidator(limit);
    }
    limit->setLimit(characters);
    box->setMaxLength(characters > std::numeric_limits<int>::max() / 2 ? std::numeric_limits<int>::max() : 2 * characters);
    if (Value::characterCount(box->text()) > characters)
        box->setText(Value::leftWhole(box->text(), characters)); // a shorter limit cuts what the box holds
}

int maxCharacters(const QLineEdit *box)
{
    if (const auto *limit = dynamic_cast<const CharacterLimit *>(box->validator()))
        return limit->limit();
    return box->maxLength();
}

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
    if (!m_memo)
        return m_line->text();
    const QString now = m_memo->document()->toRawText();
    if (now == m_shown)
        return m_set;

    // What lies before and after the change keeps the characters it was set with; the changed
    // middle is what the user typed, its line breaks written as the text writes its own.
    qsizetype head = 0;
    qsizetype tail = 0;
    if (m_mapped) {
        const qsizetype limit = std::min(now.size(), m_shown.size());
        while (head < limit && now[head] == m_shown[head])
            ++head;
        while (tail < limit - head && now[now.size() - 1 - tail] == m_shown[m_shown.size() - 1 - tail])
            ++tail;
    }
    const QString lineBreak = m_set.contains(u"\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString typed = now.mid(head, now.size() - head - tail);
    typed.replace(QChar(ParagraphEnd), lineBreak);
    typed.replace(QChar(LineSeparator), lineBreak);
    if (!m_mapped)
        return typed;
    return m_set.left(m_map[std::size_t(head)]) + typed + m_set.mid(m_map[std::size_t(m_shown.size() - tail)]);
}

void TextBox::setText(const QString &text)
{
    if (!m_memo) {
        // A stored value is shown whole, however long.
        if (const qsizetype length = Value::characterCount(text); length > maxCharacters(m_line))
            setMaxCharacters(m_line, int(length));
        m_line->setText(text);
        m_line->setCursorPosition(0); // a long value shows from its beginning
        return;
    }
    m_setting = true;
    m_memo->setPlainText(text);
    m_setting = false;
    m_set = text;
    m_shown = m_memo->document()->toRawText();

    // Pair each character the editor holds with the characters of the text it came from.
    m_map.assign(std::size_t(m_shown.size()) + 1, 0);
    qsizetype from = 0;
    m_mapped = true;
    for (qsizetype i = 0; i < m_shown.size() && m_mapped; ++i) {
        m_map[std::size_t(i)] = from;
        if (from >= text.size()) {
            m_mapped = false;
        } else if (m_shown[i] == ParagraphEnd) {
            const qsizetype length = breakAt(text, from);
            m_mapped = length > 0;
            from += length;
        } else {
            m_mapped = m_shown[i] == text[from];
            ++from;
        }
    }
    m_mapped = m_mapped && from == text.size();
    m_map[std::size_t(m_shown.size())] = from;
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
