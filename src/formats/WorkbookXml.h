#pragma once

// The XML of a workbook part, read with document type declarations refused, and the texts
// of its string elements.

#include "WorkbookPackage.h"

#include <QXmlStreamReader>

namespace WorkbookReader::detail {

/// A stream reader that refuses document type declarations (no workbook part has one, and
/// entity declarations are how a small part grows without bound).
class PartReader : public QXmlStreamReader {
public:
    PartReader(const QByteArray &bytes, const Package &package, QString part)
        : QXmlStreamReader(bytes), m_package(package), m_part(std::move(part)) {}
    /// Reads the part as it unpacks, a chunk at a time.
    PartReader(Package::Stream &stream, const Package &package)
        : m_package(package), m_part(stream.part()), m_stream(&stream) {}
    PartReader(const PartReader &) = delete;
    PartReader &operator=(const PartReader &) = delete;

    /// The next token; raises for malformed XML or a DTD.
    TokenType step();
    /// Refuses the part as damaged, naming the place set last (a sheet cell) or else the part.
    [[noreturn]] void fail() const;
    void setPlace(QString place)
    {
        m_place = std::move(place);
        m_cellColumn = 0;
    }
    /// The place is cell (column, row) of the place set last: written out only when the part fails.
    void setCell(int column, int row)
    {
        m_cellColumn = column;
        m_cellRow = row;
    }
    void clearCell() { m_cellColumn = 0; }
    /// The text of the current element (which it consumes); raises on malformed XML.
    QString elementText();
    QStringView attribute(QLatin1StringView name) const { return attributes().value(name); }
    /// The r:id of a sheet: an attribute named id in any namespace.
    QString relationshipId() const;

private:
    const Package &m_package;
    QString m_part;
    QString m_place;
    int m_cellColumn = 0, m_cellRow = 0; ///< the cell within m_place, none when the column is 0
    Package::Stream *m_stream = nullptr;
};

/// Excel's escape of characters XML cannot carry (_xHHHH_), undone.
QString unescape(QString text);
/// The text of an <si> or <is> element; the reader stands on the start element.
QString richText(PartReader &xml);

} // namespace WorkbookReader::detail
