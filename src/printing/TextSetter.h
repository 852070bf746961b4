#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QVector>

class QPainter;

/// One line of a wrapped text: the characters [start, start + length).
struct TextLine {
    qsizetype start = 0;
    qsizetype length = 0;
};

/// Sets the short texts of a printed table in one face and size: widths, line breaks, drawing.
/// A text whose characters the face has is shaped straight from the face's character map and
/// its glyphs are collected, to be drawn as one glyph run per flush: a roster of a million cells
/// stays fast. A text with a character the face lacks (an emoji) goes through QTextLayout and
/// its font fallback.
class TextSetter {
public:
    /// pixelSize: the face's size in pixels of the device drawn on.
    TextSetter(const QFont &font, int pixelSize);

    int pixelSize() const { return m_pixelSize; }
    qreal lineHeight() const { return m_lineHeight; }
    qreal ascent() const { return m_ascent; }

    /// The width of the text's widest line, broken only at its line breaks.
    qreal naturalWidth(const QString &text);
    /// The width of the widest piece that wrapping keeps together: a run of Latin letters and
    /// digits, or one CJK character.
    qreal minimumWidth(const QString &text);
    /// The lines of text within width: broken at its line breaks, at blanks and between CJK
    /// characters, inside a word only where the word alone is wider than width. Nothing is
    /// dropped but the blanks at a break. An empty text is one empty line.
    QList<TextLine> wrap(const QString &text, qreal width);
    /// Draws one line of text with the left end of its baseline at origin.
    void draw(QPainter &painter, const QString &text, TextLine line, QPointF origin);
    /// The width of one line of text, as draw sets it.
    qreal lineWidth(const QString &text, TextLine line);
    /// Draws the glyphs collected since the last flush. Call before a new page and at the end.
    void flush(QPainter &painter);

private:
    /// Shapes text[from, from + length) into m_glyphs/m_advances/m_starts; false when the face
    /// lacks a character.
    bool shape(const QString &text, qsizetype from, qsizetype length);
    /// shape() for a text of the basic plane from the glyphs and advances already looked up;
    /// false for a text it cannot set that way.
    bool shapeFromCache(const QString &text, qsizetype from, qsizetype length);
    QList<TextLine> wrapFallback(const QString &text, qsizetype from, qsizetype length, qreal width);
    QFont m_font;
    QRawFont m_raw;
    int m_pixelSize;
    qreal m_lineHeight = 0;
    qreal m_ascent = 0;
    // Scratch of the last shape(): one entry per code point.
    QVector<quint32> m_glyphs;
    QVector<QPointF> m_advances;
    QVector<qsizetype> m_starts;
    // Glyph and advance of each character of the basic plane, once looked up.
    static constexpr quint32 Unknown = 0xffffffffu;
    QVector<quint32> m_cachedGlyph;
    QVector<QPointF> m_cachedAdvance;
    // Glyphs waiting for the next flush.
    QVector<quint32> m_batchGlyphs;
    QVector<QPointF> m_batchPositions;
};
