#pragma once

#include <QFont>
#include <QList>
#include <QSet>
#include <QString>

class QIODevice;

/// Completes the text layer of a PDF that Qt wrote. Qt's PDF writer maps the glyphs of each
/// embedded font back to characters of the basic plane only: a glyph drawn for a character beyond
/// it (𠮷, an emoji) shows on the page, but searching or copying the text loses it.
///
/// While a layer is alive, the characters beyond the basic plane that the printing code draws are
/// noted with it (noteDrawn), with the font they are drawn in. Once the file is written,
/// complete() finds the glyphs of the embedded fonts that no character maps to, tells which noted
/// character each draws by comparing its outline with the noted characters' glyphs, and appends an
/// incremental update (the original bytes untouched) that replaces the font's ToUnicode map with a
/// complete one, the new characters as surrogate pairs. A file it does not understand, or one with
/// nothing to add, stays as Qt wrote it.
class PdfTextLayer {
public:
    /// The new layer takes the notes of this thread's drawing until it goes.
    PdfTextLayer();
    ~PdfTextLayer();
    PdfTextLayer(const PdfTextLayer &) = delete;
    PdfTextLayer &operator=(const PdfTextLayer &) = delete;

    /// Notes the characters beyond the basic plane of text, drawn in font, with the layer of this
    /// thread, if there is one. Cheap for a text of the basic plane.
    static void noteDrawn(const QString &text, const QFont &font);

    /// Appends the update to the PDF open for reading and writing; false when it stays as it was.
    bool complete(QIODevice &pdf) const;
    /// complete() on the file at path.
    bool complete(const QString &path) const;

private:
    struct Noted {
        QFont font;
        QSet<char32_t> characters;
    };
    void note(const QString &text, const QFont &font);
    QList<Noted> m_noted;
    qsizetype m_notedCount = 0;
    PdfTextLayer *m_previous;
};
