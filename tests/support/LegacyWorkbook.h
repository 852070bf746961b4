#pragma once

// .xls files put together record by record (BIFF8 in a compound document), for sizes and lies
// that no spreadsheet program writes.

#include <QByteArray>
#include <QtEndian>

#include <vector>

namespace LegacyWorkbook {

/// One worksheet: the size its DIMENSION record claims and its number cells (row, column from 0).
struct Sheet {
    quint32 rows = 0;
    quint16 columns = 0;
    std::vector<std::tuple<quint16, quint16, double>> numbers;
    bool dimension = true; ///< false: no DIMENSION record at all
};

inline void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

inline void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

inline QByteArray record(quint16 type, const QByteArray &data)
{
    QByteArray out;
    put16(out, type);
    put16(out, quint16(data.size()));
    return out + data;
}

inline QByteArray bof(quint16 kind)
{
    QByteArray data;
    put16(data, 0x0600);
    put16(data, kind);
    put16(data, 0x0DBB);
    put16(data, 0x07CC);
    put32(data, 0);
    put32(data, 0x06);
    return record(0x0809, data);
}

/// The workbook stream: the globals with one BOUNDSHEET per entry of `listed` (offsets as the
/// sheets really lie unless `lyingOffset`), then each sheet's substream. Padded to more than a
/// mini stream holds unless `small`.
inline QByteArray stream(const std::vector<Sheet> &sheets, int listed = -1, bool lyingOffset = false, bool small = false)
{
    if (listed < 0)
        listed = int(sheets.size());
    QByteArray globals = bof(0x0005) + record(0x0042, QByteArray("\xB0\x04", 2)); // CODEPAGE 1200
    // One cell format for every cell (FreeXL looks the cells' formats up).
    QByteArray xf(20, '\0');
    for (int i = 0; i < 16; ++i)
        globals += record(0x00E0, xf);
    // Filler, so that the stream is too long for the mini stream.
    for (int i = 0; i < (small ? 0 : 40); ++i)
        globals += record(0x005C, QByteArray(112, ' '));
    std::vector<qsizetype> offsetFields;
    for (int i = 0; i < listed; ++i) {
        QByteArray data;
        offsetFields.push_back(globals.size() + 4);
        put32(data, 0);
        put16(data, 0);
        const QByteArray name = "S" + QByteArray::number(i + 1);
        data.append(char(name.size()));
        data.append('\0');
        data.append(name);
        globals += record(0x0085, data);
    }
    globals += record(0x000A, {});

    QByteArray out = globals;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (int(i) < listed)
            qToLittleEndian(quint32(lyingOffset ? 0 : out.size()), out.data() + offsetFields[i]);
        const Sheet &sheet = sheets[i];
        out += bof(0x0010);
        if (sheet.dimension) {
            QByteArray data;
            put32(data, 0);
            put32(data, sheet.rows);
            put16(data, 0);
            put16(data, sheet.columns);
            put16(data, 0);
            out += record(0x0200, data);
        }
        for (const auto &[row, column, value] : sheet.numbers) {
            QByteArray data;
            put16(data, row);
            put16(data, column);
            put16(data, 15);
            char b[8];
            qToLittleEndian(value, b);
            data.append(b, 8);
            out += record(0x0203, data);
        }
        out += record(0x000A, {});
    }
    return out;
}

/// A compound document of 512-byte sectors holding `workbook` as its stream "Workbook"; a
/// stream shorter than 4,096 bytes goes into the mini stream, as the format asks. The directory
/// states the stream's size, or statedSize when given (a lie).
inline QByteArray compound(const QByteArray &workbook, qint64 statedSize = -1)
{
    constexpr int Sector = 512;
    constexpr int MiniSector = 64;
    const bool mini = workbook.size() < 4096;
    QByteArray body = workbook;
    body.append(QByteArray(((mini ? MiniSector : Sector) - body.size() % (mini ? MiniSector : Sector))
                               % (mini ? MiniSector : Sector),
                           '\0'));
    const quint32 miniSectors = mini ? quint32(body.size() / MiniSector) : 0;
    const qsizetype miniLength = body.size();
    body.append(QByteArray((Sector - body.size() % Sector) % Sector, '\0'));
    const quint32 streamSectors = quint32(body.size() / Sector);
    // Sectors: the allocation table first, then the directory, the mini table, then the stream
    // (or the mini stream's container).
    const quint32 miniFatSectors = mini ? 1 : 0;
    quint32 fatSectors = 1;
    while (fatSectors * (Sector / 4) < fatSectors + 1 + miniFatSectors + streamSectors)
        ++fatSectors;
    const quint32 directory = fatSectors;
    const quint32 miniFat = directory + 1;
    const quint32 first = directory + 1 + miniFatSectors;

    QByteArray header;
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0'));
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 9);
    put16(header, 6);
    header.append(QByteArray(6, '\0'));
    put32(header, 0);
    put32(header, fatSectors);
    put32(header, directory);
    put32(header, 0);
    put32(header, 4096);
    put32(header, mini ? miniFat : 0xFFFFFFFE);
    put32(header, miniFatSectors);
    put32(header, 0xFFFFFFFE);
    put32(header, 0);
    for (quint32 i = 0; i < 109; ++i)
        put32(header, i < fatSectors ? i : 0xFFFFFFFF);

    const auto chainTo = [](QByteArray &table, quint32 from, quint32 count) {
        for (quint32 i = 0; i < count; ++i)
            put32(table, i + 1 < count ? from + i + 1 : 0xFFFFFFFE);
    };
    QByteArray fat;
    for (quint32 i = 0; i < fatSectors; ++i)
        put32(fat, 0xFFFFFFFD);
    put32(fat, 0xFFFFFFFE);
    if (mini)
        put32(fat, 0xFFFFFFFE);
    chainTo(fat, first, streamSectors);
    while (fat.size() < qsizetype(fatSectors) * Sector)
        put32(fat, 0xFFFFFFFF);
    QByteArray miniTable;
    if (mini) {
        chainTo(miniTable, 0, miniSectors);
        while (miniTable.size() < Sector)
            put32(miniTable, 0xFFFFFFFF);
    }

    const auto entry = [](const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e;
        for (QChar c : name)
            put16(e, c.unicode());
        e.append(QByteArray(64 - e.size(), '\0'));
        put16(e, quint16(name.isEmpty() ? 0 : (name.size() + 1) * 2));
        e.append(char(type));
        e.append(char(1));
        put32(e, 0xFFFFFFFF);
        put32(e, 0xFFFFFFFF);
        put32(e, child);
        e.append(QByteArray(16 + 4 + 16, '\0'));
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 1, mini ? first : 0xFFFFFFFE, mini ? quint32(miniLength) : 0)
        + entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, mini ? 0 : first,
                quint32(statedSize >= 0 ? statedSize : workbook.size()));
    while (dir.size() < Sector)
        dir += entry(QString(), 0, 0xFFFFFFFF, 0, 0);
    return header + fat + dir + miniTable + body;
}

} // namespace LegacyWorkbook
