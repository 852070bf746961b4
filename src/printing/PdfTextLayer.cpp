/*
 * Gives the text of a PDF written by Qt the characters beyond the basic plane that its ToUnicode
 * maps leave out. During printing, noteDrawn gathers such characters per font in the innermost
 * layer of the thread; complete then runs on the finished file. PdfReader finds the fonts through
 * the cross-reference table, parseCMap shows which glyphs have no text, and picture and difference
 * match those glyphs with the noted characters by shape. The changed maps from writeCMap are
 * appended behind the original bytes, under their old object numbers. Reading and matching come
 * before the first write, so giving up on the way leaves the file unchanged.
 */
#include "PdfTextLayer.h"

#include <QFile>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QtEndian>

#include <optional>

namespace {

// Head of a chain of layers linked by m_previous. Being per thread, it keeps drawing on one thread
// out of a layer created on another.
thread_local PdfTextLayer *currentLayer = nullptr;

// Bounds of what the update reads: a file beyond them stays as it was.
constexpr qint64 MostObjects = 4'000'000;
// Also the amount read for the trailer. A longer object comes back from dictionary() cut off, and
// stream() then turns it down because no stream keyword stands at the computed place.
constexpr qint64 MostDictionary = 8 * 1024;
constexpr qint64 MostFontFile = 64 * 1024 * 1024;
constexpr qint64 MostCMap = 8 * 1024 * 1024;
constexpr int MostFonts = 512;
constexpr qsizetype MostNoted = 1024; // characters beyond the basic plane, all fonts together
// Each unmapped glyph is charged with the number of candidates: 1024 candidates leave room for 195
// glyphs, since 195 * 1024 = 199,680.
constexpr qint64 MostComparisons = 200'000; // glyph pictures compared, all fonts together

/// An object's number and generation.
struct Reference {
    int number = 0;
    int generation = 0;
};

// The key goes into the pattern as a regular expression, so a caller may pass one, as for
// /DescendantFonts with its bracket. The word boundary after it keeps /Length from matching
// /Length1. "/Root 12 0 R" gives number 12 and generation 0; a direct value such as "/Length 345"
// gives nullopt.
std::optional<Reference> reference(const QByteArray &dictionary, const char *key)
{
    const QRegularExpression pattern(QLatin1StringView(key) + QStringLiteral("\\b\\s*(\\d+)\\s+(\\d+)\\s+R"));
    const auto match = pattern.match(QString::fromLatin1(dictionary));
    if (!match.hasMatch())
        return std::nullopt;
    return Reference{match.captured(1).toInt(), match.captured(2).toInt()};
}

// Latin-1 turns each byte into exactly one character, so bytes beyond ASCII are neither lost nor
// merged before matching.
bool has(const QByteArray &dictionary, const char *pattern)
{
    return QRegularExpression(QLatin1StringView(pattern)).match(QString::fromLatin1(dictionary)).hasMatch();
}

/// The PDF as Qt writes it: one classic cross-reference table and its trailer at the end, objects
/// found by their offsets. Reads only the parts asked for.
class PdfReader {
public:
    explicit PdfReader(QIODevice &device) : m_device(device) {}

    /// Reads the cross-reference table; false for a file not written that way.
    bool open()
    {
        // Set first, because read() returns nothing at or beyond m_size, which is 0 until here.
        m_size = m_device.size();
        if (m_size < 64 || read(0, 5) != "%PDF-")
            return false;
        const qint64 tailSize = qMin<qint64>(m_size, 1024);
        const QByteArray tail = read(m_size - tailSize, tailSize);
        // The last startxref counts: the number on the line after it is the offset of the
        // cross-reference table.
        const qsizetype at = tail.lastIndexOf("startxref");
        if (at < 0)
            return false;
        bool ok = false;
        m_xrefOffset = tail.mid(at + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
        if (!ok || m_xrefOffset <= 0 || m_xrefOffset >= m_size)
            return false;
        QByteArray head = read(m_xrefOffset, 64);
        // Numbering has to start at 0, as m_offsets is indexed by object number directly. This
        // also turns down a file that complete() has already extended, whose last section begins
        // at the number of a replaced map.
        const QRegularExpression section(QStringLiteral("^xref\\s*\\n(\\d+) (\\d+)\\s*\\n"));
        const auto match = section.match(QString::fromLatin1(head));
        if (!match.hasMatch() || match.captured(1).toInt() != 0)
            return false;
        const qint64 count = match.captured(2).toLongLong();
        // Checked before the table is read and m_offsets is sized: 4,000,000 entries of 20 bytes
        // already make 80 MB.
        if (count < 1 || count > MostObjects)
            return false;
        const qint64 entriesAt = m_xrefOffset + match.capturedEnd();
        // An entry takes exactly 20 bytes: a ten-digit offset, a space, a five-digit generation, a
        // space, n or f, and two bytes of line end. The fixed width lets entry i be cut out at i *
        // 20.
        const QByteArray entries = read(entriesAt, count * 20);
        if (entries.size() != count * 20)
            return false;
        m_offsets.resize(count);
        for (qint64 i = 0; i < count; ++i) {
            const QByteArray entry = entries.mid(i * 20, 20);
            if (entry.at(10) != ' ' || entry.at(16) != ' ' || (entry.at(17) != 'n' && entry.at(17) != 'f'))
                return false;
            // Free entries become -1, which dictionary() treats as an absent object.
            m_offsets[i] = entry.at(17) == 'n' ? entry.left(10).toLongLong() : -1;
        }
        // The trailer: a single section (no earlier update), its root and information.
        m_trailer = read(entriesAt + count * 20, MostDictionary);
        if (!m_trailer.trimmed().startsWith("trailer"))
            return false;
        m_trailer = m_trailer.left(m_trailer.indexOf("startxref"));
        // /Prev would mean older sections with objects this table does not list, and encrypted
        // streams could not be decoded here.
        if (m_trailer.contains("/Prev") || m_trailer.contains("/Encrypt") || !reference(m_trailer, "/Root"))
            return false;
        return true;
    }

    qint64 size() const { return m_size; }
    qint64 xrefOffset() const { return m_xrefOffset; }
    const QByteArray &trailer() const { return m_trailer; }
    qsizetype objectCount() const { return m_offsets.size(); }

    /// The object's dictionary, up to its stream or its end; its first `most` bytes when it is
    /// longer (a font's table of widths). Empty when the object is not there.
    QByteArray dictionary(int number, qint64 most = MostDictionary)
    {
        // Number 0 heads the list of free entries and is no object.
        if (number <= 0 || number >= m_offsets.size() || m_offsets[number] < 0)
            return {};
        QByteArray text = read(m_offsets[number], most);
        // The header is compared in full, so an offset that points elsewhere, or an object of a
        // generation other than 0, gives an empty result.
        const QByteArray header = QByteArray::number(number) + " 0 obj";
        if (!text.startsWith(header))
            return {};
        text = text.mid(header.size());
        const qsizetype end = text.indexOf("endobj");
        // Whichever keyword comes first ends the text; with neither among the bytes read, the text
        // is returned as far as it was read.
        const qsizetype stream = text.indexOf("stream");
        qsizetype stop = end;
        if (stream >= 0 && (end < 0 || stream < end))
            stop = stream;
        return stop < 0 ? text : text.left(stop);
    }

    /// The decoded bytes of a stream object, at most `most`; nullopt when they cannot be read.
    std::optional<QByteArray> stream(int number, qint64 most)
    {
        const QByteArray dict = dictionary(number);
        if (dict.isEmpty())
            return std::nullopt;
        qint64 length = -1;
        // The length may stand in an object of its own, which dictionary() returns as bare text
        // with line breaks around the number, hence the trimming.
        if (const auto indirect = reference(dict, "/Length")) {
            length = dictionary(indirect->number).trimmed().toLongLong();
        } else {
            const auto match = QRegularExpression(QStringLiteral("/Length\\s+(\\d+)")).match(QString::fromLatin1(dict));
            if (match.hasMatch())
                length = match.captured(1).toLongLong();
        }
        // A length that was not found is still -1 here, and one that is no number has become 0.
        if (length <= 0 || length > most)
            return std::nullopt;
        // dictionary() returned the bytes right behind the header, so header plus dictionary leads
        // to the stream keyword. The header is the digits plus 6 characters for " 0 obj": object
        // 12 with a dictionary of 50 bytes has its keyword 2 + 6 + 50 = 58 bytes after its start.
        const qint64 headerSize = QByteArray::number(number).size() + 6 + dict.size();
        qint64 at = m_offsets[number] + headerSize;
        // Also the test that the dictionary was read whole.
        const QByteArray keyword = read(at, 8);
        if (keyword.startsWith("stream\r\n"))
            at += 8;
        else if (keyword.startsWith("stream\n"))
            at += 7;
        else
            return std::nullopt;
        QByteArray data = read(at, length);
        if (data.size() != length)
            return std::nullopt;
        // Only a single deflate filter without parameters is undone; a filter array or another
        // filter gives nullopt.
        if (dict.contains("/Filter")) {
            if (!has(dict, "/Filter\\s*/FlateDecode\\b") || has(dict, "/DecodeParms"))
                return std::nullopt;
            // qUncompress wants the size first; a wrong guess only costs it a second try.
            qint64 expected = most;
            const auto match = QRegularExpression(QStringLiteral("/Length1\\s+(\\d+)")).match(QString::fromLatin1(dict));
            if (match.hasMatch())
                expected = match.captured(1).toLongLong();
            if (expected <= 0 || expected > most)
                return std::nullopt;
            // qUncompress expects the size as four big-endian bytes before the zlib data: 1000
            // becomes 00 00 03 E8.
            QByteArray sized(4, '\0');
            qToBigEndian(quint32(expected), sized.data());
            data = qUncompress(sized + data);
            if (data.isEmpty() || data.size() > most)
                return std::nullopt;
        }
        return data;
    }

private:
    // Returns fewer bytes than asked for at the end of the file, and none outside it or when
    // seeking fails. Callers that need the full length compare sizes.
    QByteArray read(qint64 at, qint64 length)
    {
        if (at < 0 || at >= m_size || !m_device.seek(at))
            return {};
        return m_device.read(qMin(length, m_size - at));
    }

    // Borrowed: the device has to stay open for as long as the reader is used.
    QIODevice &m_device;
    qint64 m_size = 0;
    qint64 m_xrefOffset = 0;
    QByteArray m_trailer;
    QList<qint64> m_offsets;
};

/// What a ToUnicode map says: the text of each glyph (CID) it names.
using CMap = QMap<quint16, QString>;

// Two bytes make one UTF-16 unit, high byte first, so D842DFB7 becomes the surrogate pair of
// U+20BB7. A single byte left over is dropped.
QString fromUtf16Hex(const QByteArray &hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(quint16((quint8(bytes[i]) << 8) | quint8(bytes[i + 1]))));
    return text;
}

/// Reads the bfchar and bfrange sections of a ToUnicode map with codes of two bytes; nullopt for
/// a map written otherwise.
std::optional<CMap> parseCMap(const QByteArray &text)
{
    // The text is cut into tokens first: strings in angle brackets, square brackets and bare
    // words. The double angle brackets of the header's dictionary come out as odd tokens, which
    // does not matter because only what stands inside the two kinds of section is interpreted.
    QList<QByteArray> tokens;
    for (qsizetype i = 0; i < text.size();) {
        const char c = text.at(i);
        if (c == '<') {
            const qsizetype end = text.indexOf('>', i);
            if (end < 0)
                return std::nullopt;
            tokens.append(text.mid(i, end - i + 1));
            i = end + 1;
        } else if (c == '[' || c == ']') {
            tokens.append(QByteArray(1, c));
            ++i;
        } else if (QChar::isSpace(uchar(c))) {
            ++i;
        } else {
            qsizetype end = i;
            while (end < text.size() && !QChar::isSpace(uchar(text.at(end))) && text.at(end) != '<'
                   && text.at(end) != '[')
                ++end;
            tokens.append(text.mid(i, qMax<qsizetype>(end - i, 1)));
            i = qMax(end, i + 1);
        }
    }
    // Six characters are the angle brackets and four hex digits, which is one code of two bytes. A
    // code such as <41> inside a section makes the whole map nullopt, and complete() then leaves
    // that font alone.
    const auto code = [](const QByteArray &token) -> std::optional<quint16> {
        if (token.size() != 6 || !token.startsWith('<'))
            return std::nullopt;
        bool ok = false;
        const uint value = token.mid(1, 4).toUInt(&ok, 16);
        return ok ? std::optional<quint16>(quint16(value)) : std::nullopt;
    };
    const auto isHex = [](const QByteArray &token) { return token.startsWith('<') && token.endsWith('>'); };
    const auto hexOf = [](const QByteArray &token) { return token.mid(1, token.size() - 2); };
    CMap map;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == "beginbfchar") {
            // Takes pairs of code and text up to endbfchar; the count written before beginbfchar
            // is not used.
            for (++i; i < tokens.size() && tokens[i] != "endbfchar"; i += 2) {
                const auto from = code(tokens[i]);
                if (!from || i + 1 >= tokens.size() || !isHex(tokens[i + 1]))
                    return std::nullopt;
                map.insert(*from, fromUtf16Hex(hexOf(tokens[i + 1])));
            }
        } else if (tokens[i] == "beginbfrange") {
            for (++i; i < tokens.size() && tokens[i] != "endbfrange";) {
                const auto low = code(tokens[i]);
                const auto high = i + 1 < tokens.size() ? code(tokens[i + 1]) : std::nullopt;
                if (!low || !high || *high < *low || i + 2 >= tokens.size())
                    return std::nullopt;
                i += 2;
                if (tokens[i] == "[") {
                    // The array form gives each code its own text: <0005> <0006> [<0041> <0042>]
                    // maps 5 to A and 6 to B. An array with more entries than the range has codes
                    // is refused.
                    uint cid = *low;
                    for (++i; i < tokens.size() && tokens[i] != "]"; ++i, ++cid) {
                        if (!isHex(tokens[i]) || cid > *high)
                            return std::nullopt;
                        map.insert(quint16(cid), fromUtf16Hex(hexOf(tokens[i])));
                    }
                    ++i;
                } else if (isHex(tokens[i])) {
                    QString first = fromUtf16Hex(hexOf(tokens[i]));
                    if (first.isEmpty())
                        return std::nullopt;
                    // A plain string belongs to the first code, and its last unit counts up from
                    // there: <0010> <0012> <0061> gives a, b and c. The counter is wider than 16
                    // bits because, for a range ending at FFFF, a 16-bit one would wrap round to 0
                    // and the loop would not end.
                    for (uint cid = *low; cid <= *high; ++cid) {
                        map.insert(quint16(cid), first);
                        first.back() = QChar(quint16(first.back().unicode() + 1));
                    }
                    ++i;
                } else {
                    return std::nullopt;
                }
            }
        }
    }
    return map;
}

QByteArray utf16Hex(const QString &text)
{
    QByteArray hex;
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex;
}

/// A ToUnicode map as Qt writes its header, every glyph named by a bfchar of its own.
QByteArray writeCMap(const CMap &map)
{
    QByteArray out = "/CIDInit /ProcSet findresource begin\n"
                     "12 dict begin\n"
                     "begincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n"
                     "/CMapType 2 def\n"
                     "1 begincodespacerange\n"
                     "<0000> <FFFF>\n"
                     "endcodespacerange\n";
    // Gathered first, since each section states the number of its entries ahead of them. Glyphs
    // with no text or only U+0000 are left out, the same ones that complete() counts as unmapped.
    QList<QByteArray> entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().isEmpty() || it.value() == QString(QChar(0)))
            continue;
        // Glyph 26 drawn for U+20BB7 becomes "<001A> <D842DFB7>": codes are padded to four digits,
        // which parseCMap also insists on.
        entries.append('<' + QByteArray::number(it.key(), 16).rightJustified(4, '0').toUpper() + "> <"
                       + utf16Hex(it.value()) + ">\n");
    }
    // A section holds at most 100 entries.
    for (qsizetype i = 0; i < entries.size(); i += 100) {
        const qsizetype n = qMin<qsizetype>(100, entries.size() - i);
        out += QByteArray::number(n) + " beginbfchar\n";
        for (qsizetype k = i; k < i + n; ++k)
            out += entries[k];
        out += "endbfchar\n";
    }
    out += "endcmap\n"
           "CMapName currentdict /CMap defineresource pop\n"
           "end\n"
           "end\n";
    return out;
}

/// The number of glyphs of a TrueType font (its maxp table); 0 when the data is no such font.
int glyphCount(const QByteArray &font)
{
    // The font header takes 12 bytes, with the number of tables at 4. A record of 16 bytes follows
    // for each table, holding its tag at 0 and its offset at 8.
    if (font.size() < 12)
        return 0;
    const auto u16 = [&](qsizetype at) { return qFromBigEndian<quint16>(font.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromBigEndian<quint32>(font.constData() + at); };
    const int tables = u16(4);
    if (12 + qsizetype(tables) * 16 > font.size())
        return 0;
    for (int t = 0; t < tables; ++t) {
        const qsizetype entry = 12 + t * 16;
        if (font.mid(entry, 4) != "maxp")
            continue;
        const quint32 at = u32(entry + 8);
        // maxp starts with a version of 4 bytes, then the glyph count in 2, so 6 bytes have to lie
        // within the data.
        if (qsizetype(at) + 6 > font.size())
            return 0;
        return u16(at + 4);
    }
    return 0;
}

/// A glyph drawn for a noted character.
struct Candidate {
    QRawFont font;
    quint32 glyph;
    char32_t character;
};

// The glyphs are compared as pictures of this size, at a face of this many pixels.
constexpr int PictureSize = 64;
constexpr int PicturePixels = 64;
constexpr qreal SameGlyph = 0.12;      // at most this share of the ink differs between the same glyph
constexpr qreal ClearlyBetter = 0.15;  // the next best differs by at least this much more

/// The glyph's outline drawn to fill the picture: the PDF's copy of a glyph may be scaled
/// differently from the face's own.
QImage picture(QRawFont font, quint32 glyph)
{
    // font is a copy, so the caller's face keeps its own size.
    font.setPixelSize(PicturePixels);
    const QPainterPath path = font.pathForGlyph(glyph);
    QImage image(PictureSize, PictureSize, QImage::Format_Grayscale8);
    image.fill(0);
    const QRectF box = path.boundingRect();
    // A glyph without an outline, such as a space, gives a picture that is black all over.
    if (path.isEmpty() || box.width() <= 0 || box.height() <= 0)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal margin = 4;
    // Width and height are stretched separately to 64 - 2 * 4 = 56 pixels, so a box of 20 by 40 is
    // scaled by 2.8 and 1.4. The calls act on the path in reverse: its corner moves to the origin,
    // then it is scaled, then the margin is added.
    painter.translate(margin, margin);
    painter.scale((PictureSize - 2 * margin) / box.width(), (PictureSize - 2 * margin) / box.height());
    painter.translate(-box.topLeft());
    painter.fillPath(path, Qt::white);
    painter.end();
    return image;
}

/// The share of the ink of two pictures that differs: 0 for the same glyph.
qreal difference(const QImage &a, const QImage &b)
{
    // Each pixel adds its difference in brightness to differs and the brighter value to ink: 255
    // against 55 adds 200 and 255. The result lies between 0 and 1, and is 1 when the shapes share
    // no inked pixel.
    qint64 differs = 0;
    qint64 ink = 0;
    for (int y = 0; y < PictureSize; ++y) {
        const uchar *pa = a.constScanLine(y);
        const uchar *pb = b.constScanLine(y);
        for (int x = 0; x < PictureSize; ++x) {
            differs += qAbs(int(pa[x]) - int(pb[x]));
            ink += qMax(pa[x], pb[x]);
        }
    }
    // Two blank pictures would otherwise divide 0 by 0.
    return ink == 0 ? 0 : qreal(differs) / ink;
}

} // namespace

// Layers nest: the new one takes over, and its destructor hands back to the one before. They
// therefore have to end in reverse order of creation, on the thread that created them.
PdfTextLayer::PdfTextLayer() : m_previous(currentLayer)
{
    currentLayer = this;
}

PdfTextLayer::~PdfTextLayer()
{
    currentLayer = m_previous;
}

void PdfTextLayer::noteDrawn(const QString &text, const QFont &font)
{
    if (currentLayer)
        currentLayer->note(text, font);
}

void PdfTextLayer::note(const QString &text, const QFont &font)
{
    // Looked up only at the first surrogate pair, so a text without one costs a scan and no font
    // comparison. The pointer stays valid for the rest of the call because m_noted grows at most
    // once, before the pointer into it is taken.
    QSet<char32_t> *characters = nullptr;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        // A lone surrogate is no character and is passed over.
        if (!text.at(i).isHighSurrogate() || !text.at(i + 1).isLowSurrogate())
            continue;
        const char32_t character = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
        ++i;
        if (!characters) {
            for (Noted &noted : m_noted) {
                if (noted.font == font)
                    characters = &noted.characters;
            }
            if (!characters) {
                m_noted.append({font, {}});
                characters = &m_noted.back().characters;
            }
        }
        // The count runs over all fonts, so a character drawn in two of them counts twice. At the
        // limit further characters are dropped without disturbing the drawing.
        if (m_notedCount < MostNoted && !characters->contains(character)) {
            characters->insert(character);
            ++m_notedCount;
        }
    }
}

bool PdfTextLayer::complete(const QString &path) const
{
    if (m_noted.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return complete(file);
}

bool PdfTextLayer::complete(QIODevice &device) const
{
    if (m_noted.isEmpty())
        return false;
    PdfReader pdf(device);
    if (!pdf.open())
        return false;

    // The glyph each noted character is drawn with, as the text layout picks its face.
    QList<Candidate> candidates;
    QList<QImage> pictures;
    for (const Noted &noted : m_noted) {
        for (const char32_t character : noted.characters) {
            // Glyph runs exist only for lines that were laid out, hence the one line created for
            // each character.
            QTextLayout layout(QString::fromUcs4(&character, 1), noted.font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            for (const QGlyphRun &run : layout.glyphRuns()) {
                // Glyph 0 stands for a character the font lacks, and several glyphs give no single
                // picture to compare; both are left out.
                if (run.glyphIndexes().size() != 1 || run.glyphIndexes().front() == 0)
                    continue;
                // Both lists grow together, as the matching below uses one index for the two.
                candidates.append({run.rawFont(), run.glyphIndexes().front(), character});
                pictures.append(picture(run.rawFont(), run.glyphIndexes().front()));
            }
        }
    }
    if (candidates.isEmpty())
        return false;

    // Each embedded font whose ToUnicode map leaves glyphs without a character.
    QMap<int, QByteArray> replaced; // ToUnicode object -> its new map
    int fonts = 0;
    qint64 comparisons = 0;
    for (int number = 1; number < pdf.objectCount(); ++number) {
        // Only the first 512 bytes of an object are looked at, since this runs over the whole
        // table. The plain contains() comes first to spare other objects the regular expression.
        const QByteArray font = pdf.dictionary(number, 512);
        if (!font.contains("/Type0") || !has(font, "/Subtype\\s*/Type0\\b"))
            continue;
        // Too many fonts give up the whole file, whereas running out of comparisons below keeps
        // the matches found so far.
        if (++fonts > MostFonts)
            return false;
        const auto toUnicode = reference(font, "/ToUnicode");
        const auto descendant = reference(font, "/DescendantFonts\\s*\\[");
        // Identity-H together with an identity CIDToGIDMap makes the code in the text, the CID and
        // the glyph index in the font file one and the same number, so a glyph index can go into
        // the map as its code. The generation has to be 0 because the update writes the map back
        // with that generation.
        if (!toUnicode || !descendant || toUnicode->generation != 0 || !has(font, "/Encoding\\s*/Identity-H\\b"))
            continue;
        const QByteArray cidFont = pdf.dictionary(descendant->number);
        const auto descriptor = reference(cidFont, "/FontDescriptor");
        if (!descriptor || !has(cidFont, "/CIDToGIDMap\\s*/Identity\\b"))
            continue;
        const auto fontFile = reference(pdf.dictionary(descriptor->number), "/FontFile2");
        if (!fontFile)
            continue;
        const auto cmapText = pdf.stream(toUnicode->number, MostCMap);
        if (!cmapText)
            continue;
        auto cmap = parseCMap(*cmapText);
        if (!cmap)
            continue;
        const auto fontData = pdf.stream(fontFile->number, MostFontFile);
        // Without font data the count is 0, so unmapped stays empty and the loop moves on before
        // fontData is dereferenced.
        const int glyphs = fontData ? glyphCount(*fontData) : 0;
        QList<quint16> unmapped;
        for (int cid = 1; cid < glyphs; ++cid) {
            const QString text = cmap->value(quint16(cid));
            if (text.isEmpty() || text == QString(QChar(0)))
                unmapped.append(quint16(cid));
        }
        if (unmapped.isEmpty())
            continue;
        const QRawFont subset(*fontData, PicturePixels);
        if (!subset.isValid())
            continue;
        bool added = false;
        for (const quint16 cid : std::as_const(unmapped)) {
            comparisons += candidates.size();
            // Once over the limit the sum stays there, so later fonts stop at their first unmapped
            // glyph.
            if (comparisons > MostComparisons)
                break;
            const QImage glyph = picture(subset, cid);
            // The noted character whose glyph looks most like it, if no other comes close.
            QHash<char32_t, qreal> closest;
            // Kept per character, not per candidate, with the smaller difference counting: a
            // character noted in two fonts must not become its own runner-up.
            for (qsizetype k = 0; k < candidates.size(); ++k) {
                const qreal d = difference(glyph, pictures[k]);
                auto it = closest.find(candidates[k].character);
                if (it == closest.end())
                    closest.insert(candidates[k].character, d);
                else
                    *it = qMin(*it, d);
            }
            char32_t character = 0;
            // 2 lies above any possible difference, so with a single noted character runnerUp
            // stays 2 and SameGlyph alone decides.
            qreal best = 2;
            qreal runnerUp = 2;
            for (auto it = closest.cbegin(); it != closest.cend(); ++it) {
                if (it.value() < best) {
                    runnerUp = best;
                    best = it.value();
                    character = it.key();
                } else if (it.value() < runnerUp) {
                    runnerUp = it.value();
                }
            }
            // With a best of 0.05 the next has to be at about 0.20 or beyond: 0.30 accepts the
            // match, while 0.18 leaves the glyph unmapped.
            if (best > SameGlyph || runnerUp < best + ClearlyBetter)
                continue;
            cmap->insert(cid, QString::fromUcs4(&character, 1));
            added = true;
        }
        if (added)
            replaced.insert(toUnicode->number, writeCMap(*cmap));
    }
    if (replaced.isEmpty())
        return false;

    // The update: the new maps under their old numbers, their cross-reference section, and a
    // trailer that leads back to the original one.
    const qint64 start = pdf.size();
    QByteArray update;
    // The first object has to begin on a new line. The added line break is part of update, so the
    // offsets below include it.
    if (!device.seek(start - 1) || device.read(1) != "\n")
        update += '\n';
    QMap<int, qint64> offsets;
    for (auto it = replaced.cbegin(); it != replaced.cend(); ++it) {
        offsets.insert(it.key(), start + update.size());
        // /Length counts the map alone, without the line break before endstream.
        update += QByteArray::number(it.key()) + " 0 obj\n<< /Length " + QByteArray::number(it.value().size())
            + " >>\nstream\n" + it.value() + "\nendstream\nendobj\n";
    }
    const qint64 xref = start + update.size();
    update += "xref\n";
    // Each object gets a subsection of its own, so the numbers need not be adjacent. Offset 1234
    // is written 0000001234, and the ten bytes after it complete the 20 of an entry.
    for (auto it = offsets.cbegin(); it != offsets.cend(); ++it)
        update += QByteArray::number(it.key()) + " 1\n" + QByteArray::number(it.value()).rightJustified(10, '0')
            + " 00000 n \n";
    // /Size stays the same because the update only reuses existing numbers.
    QByteArray trailer = "trailer\n<<\n/Size " + QByteArray::number(pdf.objectCount()) + "\n";
    for (const char *key : {"/Root", "/Info"}) {
        if (const auto ref = reference(pdf.trailer(), key))
            trailer += QByteArray(key) + ' ' + QByteArray::number(ref->number) + ' '
                + QByteArray::number(ref->generation) + " R\n";
    }
    const auto id = QRegularExpression(QStringLiteral("/ID\\s*\\[[^\\]]*\\]")).match(QString::fromLatin1(pdf.trailer()));
    if (id.hasMatch())
        trailer += id.captured(0).toLatin1() + '\n';
    // /Prev sends a reader to the original table for the objects not replaced here.
    trailer += "/Prev " + QByteArray::number(pdf.xrefOffset()) + "\n>>\n";
    update += trailer + "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";

    // A file that took only part of the update is cut back to its original length.
    if (!device.seek(start) || device.write(update) != update.size()) {
        if (auto *file = qobject_cast<QFileDevice *>(&device))
            file->resize(start);
        return false;
    }
    // Buffered bytes can still fail to reach the file; flushing now shows that while the update
    // can be taken back.
    if (auto *file = qobject_cast<QFileDevice *>(&device); file && !file->flush()) {
        file->resize(start);
        return false;
    }
    return true;
}
