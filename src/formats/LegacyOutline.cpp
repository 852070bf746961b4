#include "LegacyOutline.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

namespace WorkbookReader::detail {

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr int HeaderDifatEntries = 109;
constexpr int DirectoryEntryBytes = 128;

quint16 u16(QByteArrayView bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

quint32 u32(QByteArrayView bytes, qsizetype at)
{
    return quint32(u16(bytes, at)) | quint32(u16(bytes, at + 2)) << 16;
}

/// The sectors of a compound document: its allocation table and the chains it links.
class Compound {
public:
    explicit Compound(QByteArrayView file) : m_file(file) {}

    bool load()
    {
        if (m_file.size() < 512 || !m_file.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
            return false;
        const int shift = u16(m_file, 0x1E);
        const int miniShift = u16(m_file, 0x20);
        if ((shift != 9 && shift != 12) || miniShift < 1 || miniShift >= shift)
            return false;
        m_sector = qsizetype(1) << shift;
        m_miniSector = qsizetype(1) << miniShift;
        m_cutoff = u32(m_file, 0x38);

        // The sectors of the allocation table: 109 in the header, the rest in a chain of its own.
        std::vector<quint32> fatSectors;
        for (int i = 0; i < HeaderDifatEntries; ++i) {
            const quint32 s = u32(m_file, 0x4C + 4 * i);
            if (s < EndOfChain - 2)
                fatSectors.push_back(s);
        }
        quint32 difat = u32(m_file, 0x44);
        const qsizetype perDifat = m_sector / 4 - 1;
        for (qsizetype steps = 0; difat < EndOfChain - 2; ++steps) {
            if (steps > sectorCount())
                return false;
            const qsizetype at = offsetOf(difat);
            if (at < 0)
                return false;
            for (qsizetype i = 0; i < perDifat; ++i) {
                const quint32 s = u32(m_file, at + 4 * i);
                if (s < EndOfChain - 2)
                    fatSectors.push_back(s);
            }
            difat = u32(m_file, at + 4 * perDifat);
        }
        if (qsizetype(fatSectors.size()) > sectorCount())
            return false;
        for (quint32 s : fatSectors) {
            const qsizetype at = offsetOf(s);
            if (at < 0)
                return false;
            for (qsizetype i = 0; i < m_sector / 4; ++i)
                m_fat.push_back(u32(m_file, at + 4 * i));
        }
        return true;
    }

    /// The bytes of the chain from start in the big sectors, at most limit of them.
    std::optional<QByteArray> chain(quint32 start, qint64 limit) const
    {
        QByteArray out;
        if (start == FreeSector)
            return out;
        for (quint32 s = start; s != EndOfChain && qint64(out.size()) < limit;) {
            const qsizetype at = offsetOf(s);
            if (at < 0 || s >= m_fat.size() || qint64(out.size()) > qint64(m_file.size()))
                return std::nullopt;
            out.append(m_file.sliced(at, m_sector));
            s = m_fat[s];
        }
        if (qint64(out.size()) > limit)
            out.truncate(qsizetype(limit));
        return out;
    }

    /// The bytes of the chain from start in the mini stream, to its end.
    std::optional<QByteArray> miniChain(quint32 start, const QByteArray &miniStream, const std::vector<quint32> &miniFat) const
    {
        QByteArray out;
        if (start == FreeSector)
            return out;
        for (quint32 s = start; s != EndOfChain;) {
            const qsizetype at = qsizetype(s) * m_miniSector;
            if (s >= miniFat.size() || at + m_miniSector > miniStream.size() || out.size() >= miniStream.size())
                return std::nullopt;
            out.append(QByteArrayView(miniStream).sliced(at, m_miniSector));
            s = miniFat[s];
        }
        return out;
    }

    /// Whether a stream of this size lies in the mini stream.
    bool inMiniStream(qint64 size) const { return size < m_cutoff; }

private:
    qsizetype sectorCount() const { return m_file.size() / m_sector; }
    /// Where sector s begins in the file; -1 when it lies beyond its end.
    qsizetype offsetOf(quint32 s) const
    {
        const qint64 at = (qint64(s) + 1) * m_sector;
        return at + m_sector <= qint64(m_file.size()) ? qsizetype(at) : -1;
    }

    QByteArrayView m_file;
    qsizetype m_sector = 512;
    qsizetype m_miniSector = 64;
    quint32 m_cutoff = 4096;
    std::vector<quint32> m_fat;
};

/// Adds the records of one workbook stream to the outline.
void walkRecords(QByteArrayView stream, LegacyOutline &outline)
{
    qint64 boundSheets = 0;
    qint64 substreams = -1; // the workbook globals come first
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint16 type = u16(stream, at);
        const quint16 length = u16(stream, at + 2);
        const qsizetype data = at + 4;
        if (data + length > stream.size())
            break;
        switch (type) {
        case 0x0809: // BOF, BIFF5 to BIFF8
        case 0x0409:
        case 0x0209:
        case 0x0009:
            ++substreams;
            break;
        case 0x0085: // BOUNDSHEET
            ++boundSheets;
            break;
        case 0x0200: // DIMENSION
        case 0x0000: { // DIMENSION of BIFF2
            qint64 claimed = 0;
            if (length >= 8)
                claimed = qint64(u16(stream, data + 2)) * u16(stream, data + 6);
            if (length >= 12)
                claimed = std::max(claimed, qint64(u32(stream, data + 4)) * u16(stream, data + 10));
            outline.cells += claimed;
            break;
        }
        default:
            break;
        }
        at = data + length;
    }
    outline.sheets += std::max(boundSheets, substreams);
}

} // namespace

LegacyOutline legacyOutline(QByteArrayView file)
{
    LegacyOutline outline;
    Compound compound(file);
    if (!compound.load())
        return outline;
    const auto directory = compound.chain(u32(file, 0x30), file.size());
    if (!directory || directory->size() < DirectoryEntryBytes)
        return outline;
    const QByteArrayView entries(*directory);
    const qsizetype count = entries.size() / DirectoryEntryBytes;

    // The root entry (the first) holds the mini stream; the mini allocation table has its own chain.
    const auto root = entries.first(DirectoryEntryBytes);
    const auto miniStream = compound.chain(u32(root, 0x74), file.size());
    const auto miniFatBytes = compound.chain(u32(file, 0x3C), file.size());
    if (!miniStream || !miniFatBytes)
        return outline;
    std::vector<quint32> miniFat;
    for (qsizetype i = 0; i + 4 <= miniFatBytes->size(); i += 4)
        miniFat.push_back(u32(*miniFatBytes, i));

    for (qsizetype i = 1; i < count; ++i) {
        const auto entry = entries.sliced(i * DirectoryEntryBytes, DirectoryEntryBytes);
        if (entry[0x42] != 2) // a stream
            continue;
        const int nameBytes = std::min<int>(u16(entry, 0x40), 64);
        QString name;
        for (int c = 0; c + 1 < nameBytes / 2; ++c)
            name.append(QChar(u16(entry, 2 * c)));
        if (name.compare(u"Workbook", Qt::CaseInsensitive) != 0 && name.compare(u"Book", Qt::CaseInsensitive) != 0)
            continue;
        // The chain is read to its end, whatever size the entry states, and in the other kind of
        // sectors too when it can be: the records of every reading count, the largest claim wins.
        const quint32 start = u32(entry, 0x74);
        const bool mini = compound.inMiniStream(qint64(u32(entry, 0x78)));
        const auto big = compound.chain(start, file.size());
        const auto small = compound.miniChain(start, *miniStream, miniFat);
        if (!(mini ? small : big))
            return outline;
        LegacyOutline readings[2];
        if (big)
            walkRecords(*big, readings[0]);
        if (small)
            walkRecords(*small, readings[1]);
        outline.sheets += std::max(readings[0].sheets, readings[1].sheets);
        outline.cells += std::max(readings[0].cells, readings[1].cells);
    }
    outline.readable = true;
    return outline;
}

} // namespace WorkbookReader::detail
