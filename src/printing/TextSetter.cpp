/*
 * Measures, wraps and draws cell text in one face and size fixed at construction. Each of these
 * steps goes through shape(), which leaves glyphs, advances and start positions in shared scratch
 * members that hold only until its next call. Where shape() returns false, Qt's own text classes
 * do the same work. wrap() returns positions in the original string, so draw() needs that same
 * string with them. draw() queues the glyphs of shaped text, and these reach the page only when
 * flush() runs.
 */
#include "TextSetter.h"

#include "PdfTextLayer.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == QChar(0x3000);
}

/// CJK characters, full-width forms and everything beyond the basic plane (emoji) may be
/// broken before and after.
bool isWide(QChar c)
{
    return c.unicode() >= 0x2E80 || c.isSurrogate();
}

/// Closing punctuation stays with the character before it, opening punctuation with the one
/// after it.
bool noBreakBefore(QChar c)
{
    static const QString closing = QStringLiteral(u"，。、；：？！）》」』】〕,.;:?!)]}%”’…");
    return closing.contains(c);
}

bool noBreakAfter(QChar c)
{
    static const QString opening = QStringLiteral(u"（《「『【〔([{“‘");
    return opening.contains(c);
}

/// A line may start at position i of text (i > 0).
bool canBreakBefore(const QString &text, qsizetype i)
{
    const QChar prev = text.at(i - 1);
    const QChar cur = text.at(i);
    if (isBlank(cur) || isBlank(prev))
        return true;
    // Between two narrow characters there is no break; the punctuation lists are looked at only
    // next to a wide one.
    if (!isWide(prev) && !isWide(cur))
        return false;
    // Beside a wide character a break is refused only where it would part punctuation from its
    // text: it may fall between 中 and 国, but not between 中 and ， or between （ and 中.
    return !noBreakBefore(cur) && !noBreakAfter(prev);
}

/// The hard lines of text, [start, end) each, without their line-break characters.
template <class F>
void forEachHardLine(const QString &text, F &&f)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        qsizetype stop = end < 0 ? text.size() : end;
        if (stop > start && text.at(stop - 1) == u'\r')
            --stop;
        // "a\r\nb" gives the calls (0, 1) and (3, 1). A text that is empty or ends in \n still
        // gives a last line of length 0.
        f(start, stop - start);
        if (end < 0)
            return;
        start = end + 1;
    }
}

// Only trailing blanks go; those that open a hard line stay as indentation.
TextLine trimmed(const QString &text, qsizetype start, qsizetype end)
{
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return {start, end - start};
}

} // namespace

TextSetter::TextSetter(const QFont &font, int pixelSize) : m_font(font), m_pixelSize(qMax(1, pixelSize))
{
    // Emoji and other symbols from an outline face that a PDF can embed (a colour emoji face
    // cannot be); the face's own glyphs come first.
    m_font.setFamilies(m_font.families() << QStringLiteral("Symbola"));
    m_font.setPixelSize(m_pixelSize);
    m_font.setHintingPreference(QFont::PreferNoHinting);
    // shapeFromCache() relies on this: a glyph's advance must not depend on its neighbours.
    m_font.setKerning(false);
    m_raw = QRawFont::fromFont(m_font);
    m_raw.setPixelSize(m_pixelSize);
    const qreal ink = m_raw.ascent() + m_raw.descent();
    // A little air between the lines of a wrapped cell; the glyphs sit in the middle of it.
    m_lineHeight = ink * 1.15;
    // Half of the added air goes above the ink: with ascent 80 and descent 20 the line is 115 high
    // and its baseline 87.5 below the top.
    m_ascent = m_raw.ascent() + (m_lineHeight - ink) / 2;
}

// After false the scratch members may be half filled and must not be read. Length 0 returns true
// while m_glyphs keeps one entry, so callers test the length, not the glyph count.
bool TextSetter::shape(const QString &text, qsizetype from, qsizetype length)
{
    m_glyphs.resize(qMax<qsizetype>(length, 1));
    m_starts.resize(length);
    int count = int(length);
    if (length == 0) {
        m_advances.clear();
        return true;
    }
    if (!m_raw.isValid())
        return false;
    if (shapeFromCache(text, from, length))
        return true;
    if (!m_raw.glyphIndexesForChars(text.constData() + from, int(length), m_glyphs.data(), &count))
        return false;
    qsizetype n = 0;
    for (qsizetype i = from; i < from + length; ++i) {
        m_starts[n++] = i;
        if (text.at(i).isHighSurrogate() && i + 1 < from + length && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    // Glyph k and start k must belong to the same code point, or later breaks would fall at the
    // wrong characters.
    if (n != count)
        return false;
    m_starts.resize(n);
    for (int k = 0; k < count; ++k) {
        // Glyph 0 means the face lacks the character; a single one sends the whole text to the
        // fallback.
        if (m_glyphs[k] == 0)
            return false;
    }
    m_glyphs.resize(count);
    m_advances.resize(count);
    m_raw.advancesForGlyphIndexes(m_glyphs.constData(), m_advances.data(), count);
    return true;
}

bool TextSetter::shapeFromCache(const QString &text, qsizetype from, qsizetype length)
{
    // A character of the basic plane maps to one glyph of one advance, whatever stands beside
    // it (no kerning): each is looked up in the face once, the same cells asked again and again.
    if (m_cachedGlyph.isEmpty()) {
        // Indexed by UTF-16 unit. Unknown means not asked yet, while 0 remembers that the face
        // lacks the character.
        m_cachedGlyph.fill(Unknown, 0x10000);
        m_cachedAdvance.resize(0x10000);
    }
    m_starts.resize(length);
    m_glyphs.resize(length);
    m_advances.resize(length);
    for (qsizetype k = 0; k < length; ++k) {
        const QChar c = text.at(from + k);
        if (c.isSurrogate())
            return false;
        quint32 &glyph = m_cachedGlyph[c.unicode()];
        if (glyph == Unknown) {
            quint32 index = 0;
            int one = 1;
            if (!m_raw.glyphIndexesForChars(&c, 1, &index, &one) || one != 1)
                index = 0;
            QPointF advance;
            if (index != 0)
                m_raw.advancesForGlyphIndexes(&index, &advance, 1);
            glyph = index;
            m_cachedAdvance[c.unicode()] = advance;
        }
        if (glyph == 0)
            return false;
        m_starts[k] = from + k;
        m_glyphs[k] = glyph;
        m_advances[k] = m_cachedAdvance.at(c.unicode());
    }
    return true;
}

qreal TextSetter::naturalWidth(const QString &text)
{
    qreal widest = 0;
    forEachHardLine(text, [&](qsizetype start, qsizetype length) {
        widest = qMax(widest, lineWidth(text, {start, length}));
    });
    return widest;
}

qreal TextSetter::lineWidth(const QString &text, TextLine line)
{
    if (shape(text, line.start, line.length)) {
        qreal width = 0;
        for (const QPointF &advance : std::as_const(m_advances))
            width += advance.x();
        return width;
    }
    return QFontMetricsF(m_font).horizontalAdvance(text.mid(line.start, line.length));
}

// Sums advances, starting again from zero wherever canBreakBefore() allows a break, and keeps the
// largest sum. With letters 6 wide and CJK characters 10, "ABC 中文" gives 18, and "中，" gives 20
// because the comma may not start a line. Blanks add nothing, as wrap() drops them at a break.
qreal TextSetter::minimumWidth(const QString &text)
{
    qreal widest = 0;
    const QFontMetricsF metrics(m_font);
    forEachHardLine(text, [&](qsizetype start, qsizetype length) {
        const bool shaped = shape(text, start, length);
        qreal piece = 0;
        qsizetype i = start;
        for (qsizetype k = 0; i < start + length; ++k) {
            const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < start + length ? 2 : 1;
            if (i > start && canBreakBefore(text, i))
                piece = 0;
            if (!isBlank(text.at(i)))
                piece += shaped ? m_advances[k].x() : metrics.horizontalAdvance(text.mid(i, width));
            widest = qMax(widest, piece);
            i += width;
        }
    });
    return widest;
}

// Fills each line with as many glyphs as fit. With glyphs 10 wide and width 25, "中国，人" becomes 中,
// 国， and 人: the comma overflows the first line and takes 国 down with it.
QList<TextLine> TextSetter::wrap(const QString &text, qreal width)
{
    QList<TextLine> lines;
    forEachHardLine(text, [&](qsizetype from, qsizetype length) {
        if (!shape(text, from, length)) {
            lines += wrapFallback(text, from, length, width);
            return;
        }
        const qsizetype n = m_glyphs.size();
        const qsizetype end = from + length;
        if (length == 0) {
            lines.append({from, 0});
            return;
        }
        qsizetype k = 0;
        while (k < n) {
            const qsizetype first = k;
            qsizetype breakAt = -1;
            qsizetype stop = n;
            qreal x = 0;
            for (qsizetype j = first; j < n; ++j) {
                const qreal advance = m_advances[j].x();
                // The first glyph of a line is taken whatever its width, so the loop advances even
                // at width 0. The 0.01 absorbs rounding when width equals the text's own.
                if (j > first && x + advance > width + 0.01) {
                    // An overflowing blank ends the line where it stands. Otherwise the last
                    // allowed break is used; without one, the word is cut before the glyph that
                    // did not fit.
                    if (isBlank(text.at(m_starts[j])))
                        stop = j;
                    else
                        stop = breakAt > first ? breakAt : j;
                    break;
                }
                x += advance;
                if (j + 1 < n && canBreakBefore(text, m_starts[j + 1]))
                    breakAt = j + 1;
            }
            lines.append(trimmed(text, m_starts[first], stop < n ? m_starts[stop] : end));
            k = stop;
            // When the blanks run to the end of the text, k reaches n and no empty line is added.
            while (k < n && isBlank(text.at(m_starts[k])))
                ++k;
        }
    });
    return lines;
}

// Qt chooses the breaks here, not canBreakBefore(). The layout works on a copy that starts at 0,
// so from is added to bring its positions back into text.
QList<TextLine> TextSetter::wrapFallback(const QString &text, qsizetype from, qsizetype length, qreal width)
{
    QTextLayout layout(text.mid(from, length), m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<TextLine> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(trimmed(text, from + line.textStart(), from + line.textStart() + line.textLength()));
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append({from, 0});
    return lines;
}

void TextSetter::draw(QPainter &painter, const QString &text, TextLine line, QPointF origin)
{
    if (line.length == 0)
        return;
    if (shape(text, line.start, line.length)) {
        // One entry per code point: a letter and a surrogate pair have length 3 but two entries.
        if (m_starts.size() != line.length) // a character beyond the basic plane
            PdfTextLayer::noteDrawn(text.mid(line.start, line.length), m_font);
        qreal x = origin.x();
        for (qsizetype k = 0; k < m_glyphs.size(); ++k) {
            m_batchGlyphs.append(m_glyphs[k]);
            m_batchPositions.append(QPointF(x, origin.y()));
            x += m_advances[k].x();
        }
        return;
    }
    PdfTextLayer::noteDrawn(text.mid(line.start, line.length), m_font);
    QTextLayout layout(text.mid(line.start, line.length), m_font);
    layout.beginLayout();
    QTextLine only = layout.createLine();
    layout.endLayout();
    // QTextLayout places a line by its top, so the ascent is taken off to put the baseline at
    // origin. This text is painted at once, not queued.
    if (only.isValid())
        layout.draw(&painter, QPointF(origin.x(), origin.y() - only.ascent()));
}

// Uses the pen and transform the painter has now, not those it had in draw(), so flush before
// changing either. Queued text also lands on top of whatever was painted since it was queued.
void TextSetter::flush(QPainter &painter)
{
    if (m_batchGlyphs.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(m_raw);
    run.setGlyphIndexes(m_batchGlyphs);
    run.setPositions(m_batchPositions);
    painter.drawGlyphRun(QPointF(), run);
    m_batchGlyphs.clear();
    m_batchPositions.clear();
}
