#include "WorkbookXml.h"

using namespace Qt::StringLiterals;

namespace WorkbookReader::detail {

namespace {

/// Whether text[at] starts an escape _xHHHH_; its code in code.
bool escapeAt(const QString &text, qsizetype at, ushort &code)
{
    if (at + 6 >= text.size() || text[at] != u'_' || text[at + 1] != u'x' || text[at + 6] != u'_')
        return false;
    bool ok = false;
    code = QStringView(text).mid(at + 2, 4).toUShort(&ok, 16);
    return ok;
}

/// Excel's escape of characters XML cannot carry: _xHHHH_ for a control character, and _x005F_

} // namespace

PartReader::TokenType PartReader::step()
{
    for (;;) {
        const TokenType type = readNext();
        if (m_stream && error() == PrematureEndOfDocumentError) {
            const QByteArray more = m_stream->next();
            if (!more.isEmpty()) {
                addData(more);
                continue;
            }
        }
        if (type == DTD || hasError())
            fail();
        return type;
    }
}

void PartReader::fail() const
{
    if (m_cellColumn > 0)
        m_package.damaged(m_place + u"单元格"_s + columnName(m_cellColumn) + QString::number(m_cellRow));
    m_package.damaged(m_place.isEmpty() ? m_part : m_place);
}

QString PartReader::elementText()
{
    QString collected;
    for (int depth = 1; depth > 0;) {
        switch (step()) {
        case Characters:
            if (collected.isEmpty())
                collected = text().toString();
            else
                collected += text();
            break;
        case StartElement:
            ++depth;
            break;
        case EndElement:
            --depth;
            break;
        case EndDocument:
            fail();
        default:
            break;
        }
    }
    return collected;
}

QString PartReader::relationshipId() const
{
    for (const QXmlStreamAttribute &a : attributes())
        if (a.name() == u"id" && !a.namespaceUri().isEmpty())
            return a.value().toString();
    return {};
}

/// for the "_" that begins a text which would read as such an escape. Other _xHHHH_ stay as
/// they are (a writer that escapes only control characters leaves them so).
QString unescape(QString text)
{
    if (!text.contains(u"_x"))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        ushort code = 0;
        ushort next = 0;
        if (escapeAt(text, i, code) && (code < 0x20 || (code == 0x5F && escapeAt(text, i + 6, next)))) {
            out.append(QChar(code));
            i += 6;
            continue;
        }
        out.append(text[i]);
    }
    return out;
}

/// The text of an <si> or <is> element: its own <t>, or the <t> of each run; phonetic runs
/// (<rPh>) are a reading aid and not part of the text. The reader stands on the start element.
QString richText(PartReader &xml)
{
    QString text;
    int depth = 1;
    bool inPhonetic = false;
    while (depth > 0) {
        const auto type = xml.step();
        if (type == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh") {
                inPhonetic = true;
                ++depth;
            } else if (xml.name() == u"t") {
                const QString piece = xml.elementText();
                if (!inPhonetic)
                    text += piece;
            } else {
                ++depth;
            }
        } else if (type == QXmlStreamReader::EndElement) {
            if (xml.name() == u"rPh")
                inPhonetic = false;
            --depth;
        } else if (type == QXmlStreamReader::EndDocument) {
            xml.fail();
        }
    }
    return unescape(text);
}

} // namespace WorkbookReader::detail
