#include "WorkbookCells.h"

#include "WorkbookXml.h"

#include "core/RuntimeError.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace WorkbookReader::detail {

namespace {

/// "AB12" -> column 28, row 12; false for a malformed reference.
bool parseReference(QStringView ref, int &column, int &row)
{
    // Letters are digits in base 26 running from A = 1: for "AB12", A gives 1, then B gives 1 * 26
    // + 2 = 28. The limits are tested inside the loops, so a very long reference is refused before
    // the int can overflow. On false the outputs are untouched.
    qsizetype i = 0;
    int c = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        if (c > 16384)
            return false;
        ++i;
    }
    int r = 0;
    const qsizetype digitsFrom = i;
    while (i < ref.size() && ref[i] >= u'0' && ref[i] <= u'9') {
        r = r * 10 + (ref[i].unicode() - u'0');
        if (r > 1048576)
            return false;
        ++i;
    }
    // Anything left after the digits, as in "A1B", is malformed, and so is an empty reference.
    // Digits alone are refused by the last return, since the column is then 0.
    if (i != ref.size() || (c == 0 && i == digitsFrom))
        return false;
    column = c;
    row = digitsFrom == i ? 0 : r; // a reference without a row number keeps the row's
    return c > 0;
}

QVariant isoDateValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() <= 10) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    const QDateTime dt = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!dt.isValid())
        return {};
    if (dt.time() == QTime(0, 0))
        return dt.date();
    return QDateTime(dt.date(), dt.time());
}

/// The value of one <c> element; the reader stands on its start element. A number that a
/// double may not carry exactly leaves its stored text in storedNumber.
QVariant readCell(PartReader &xml, const SheetContext &context, QString &storedNumber)
{
    enum class Type { Number, Shared, Inline, Formula, Error, Boolean, Date, Unknown } type = Type::Number;
    int style = 0;
    {
        const QXmlStreamAttributes attributes = xml.attributes();
        const QStringView t = attributes.value("t"_L1);
        if (t.isEmpty() || t == u"n")
            type = Type::Number;
        else if (t == u"s")
            type = Type::Shared;
        else if (t == u"inlineStr")
            type = Type::Inline;
        else if (t == u"str")
            type = Type::Formula;
        else if (t == u"e")
            type = Type::Error;
        else if (t == u"b")
            type = Type::Boolean;
        else if (t == u"d")
            type = Type::Date;
        else
            type = Type::Unknown;
        // A missing style attribute converts to 0, so the cell takes the first style.
        style = attributes.value("s"_L1).toInt();
    }
    QString raw;
    bool haveValue = false;
    QVariant inline_;
    // depth counts the open elements other than v and is, starting with the cell itself, and
    // reaches 0 at its end tag. Other children, such as a formula, are stepped over, so a formula
    // cell yields its stored result.
    int depth = 1;
    while (depth > 0) {
        const auto token = xml.step();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"v") {
                raw = xml.elementText();
                haveValue = true;
            } else if (xml.name() == u"is") {
                inline_ = richText(xml);
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::EndDocument) {
            xml.fail();
        }
    }

    // An inline cell without an is element falls back to the text in v.
    if (type == Type::Inline)
        return inline_.isValid() ? inline_ : (haveValue ? QVariant(unescape(raw)) : QVariant());
    // Trimming serves the empty test and the parsing of indexes, truth values and numbers. Text
    // results are taken from raw, so their outer spaces survive.
    const QStringView trimmed = QStringView(raw).trimmed();
    // No value, or an empty one (a formula whose result was never computed): an empty cell.
    if (!haveValue || trimmed.isEmpty())
        return {};
    switch (type) {
    case Type::Shared: {
        bool ok = false;
        // A shared cell holds an index from 0 into the string table; one at or past the table's
        // end is an error, not an empty cell.
        const qulonglong index = trimmed.toULongLong(&ok);
        if (!ok || index >= context.strings.size())
            xml.fail();
        return context.strings[std::size_t(index)];
    }
    case Type::Formula:
        return unescape(raw);
    // An error cell is returned as its text, such as #N/A.
    case Type::Error:
        return raw;
    case Type::Boolean:
        if (trimmed == u"1" || trimmed == u"true")
            return true;
        if (trimmed == u"0" || trimmed == u"false")
            return false;
        xml.fail();
    case Type::Date: {
        const QVariant date = isoDateValue(raw);
        if (!date.isValid())
            xml.fail();
        return date;
    }
    case Type::Unknown:
        xml.fail();
    default:
        break;
    }
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        xml.fail();
    // From 1e15 on, a double may lose digits: 12345678901234567 reads as 12345678901234568. The
    // text as stored keeps them.
    if (std::fabs(number) >= 1e15)
        storedNumber = trimmed.toString();
    // A style index outside the table makes the cell a plain number.
    const FormatKind kind = style >= 0 && std::size_t(style) < context.styles.size() ? context.styles[std::size_t(style)]
                                                                                     : FormatKind::Number;
    if (kind == FormatKind::Number)
        return number;
    if (kind == FormatKind::Time && number >= 0 && number < 1) {
        // A time is a fraction of a day: 0.5 gives 43200000 ms, 12:00. A fraction just under 1 can
        // round up to the full 86400000, which QTime cannot hold, so it wraps to 00:00. Values of
        // 1 and above go on to the date conversion.
        const qint64 ms = qRound64(number * 86400000.0);
        return ms >= 86400000 ? QVariant(QTime(0, 0)) : QVariant(QTime::fromMSecsSinceStartOfDay(int(ms)));
    }
    QVariant date = WorkbookReader::dateFromSerial(number, context.date1904);
    if (!date.isValid())
        return number; // a number no date stands for stays the number it is
    // The value is now a date, so the text of a number no longer belongs to it.
    storedNumber.clear();
    // A format showing only the date drops the time part of the serial.
    if (kind == FormatKind::Date && date.typeId() == QMetaType::QDateTime)
        return date.toDateTime().date();
    return date;
}

} // namespace

SheetData readSheet(Package &package, const QString &part, const SheetContext &context)
{
    const std::unique_ptr<Package::Stream> stream = package.open(part, true);
    SheetData sheet;
    PartReader xml(*stream, package);
    const QString sheetPlace = u"工作表“%1”"_s.arg(context.sheetName);
    int rowNumber = 0;
    SheetRow *current = nullptr;
    int column = 0;
    bool sorted = true;
    std::size_t widest = 0; // cells of the widest row so far, reserved for the next
    int lastKeptColumn = 16384;
    bool sawTopRow = false; // with Columns::UpToHeader, the top rows narrow what is kept below
    qint64 cellsRead = 0, cellsKept = 0, charactersKept = 0;
    auto tooMany = [&] {
        refuseTooManyCells(package.name(), context.sheetName,
                           cellsRead > context.limits.cells ? context.limits.cells : context.limits.keptCells);
    };
    while (xml.step() != QXmlStreamReader::EndDocument) {
        if (xml.isStartElement()) {
            if (xml.name() == u"row") {
                bool ok = false;
                const int r = xml.attribute("r"_L1).toInt(&ok);
                if (ok && (r < 1 || r > 1048576)) {
                    xml.setPlace(sheetPlace + u"第%1行"_s.arg(xml.attribute("r"_L1)));
                    xml.fail();
                }
                rowNumber = ok ? r : rowNumber + 1;
                if (context.lastRow > 0 && rowNumber > context.lastRow)
                    break;
                if (!sheet.rows.empty() && rowNumber <= sheet.rows.back().number)
                    sorted = false;
                sheet.rows.push_back(SheetRow{rowNumber, {}, {}});
                current = &sheet.rows.back();
                current->cells.reserve(widest);
                column = 0;
            } else if (xml.name() == u"c") {
                if (!current)
                    xml.fail();
                if (++cellsRead > context.limits.cells)
                    tooMany();
                const QStringView ref = xml.attribute("r"_L1);
                if (ref.isEmpty()) {
                    ++column;
                } else {
                    int c = 0, r = 0;
                    if (!parseReference(ref, c, r) || (r != 0 && r != current->number)) {
                        xml.setPlace(sheetPlace + u"单元格"_s + ref.toString());
                        xml.fail();
                    }
                    column = c;
                }
                if (column > 16384) {
                    xml.setPlace(sheetPlace + u"第%1行"_s.arg(current->number));
                    xml.fail();
                }
                // Named only when the cell turns out damaged (a text per cell costs as much as its reading).
                xml.setPlace(sheetPlace);
                xml.setCell(column, current->number);
                QString stored;
                QVariant value = readCell(xml, context, stored);
                xml.clearCell();
                if (value.isValid() && (current->number <= WorkbookReader::HeaderRows || column <= lastKeptColumn)) {
                    if (++cellsKept > context.limits.keptCells)
                        tooMany();
                    if (value.typeId() == QMetaType::QString)
                        keepText(package.name(), value.toString().size(), charactersKept, context.limits, [&] {
                            return sheetPlace + u"单元格"_s + columnName(column) + QString::number(current->number);
                        });
                    if (!current->cells.empty() && column <= current->cells.back().first)
                        sorted = false;
                    current->cells.emplace_back(column, std::move(value));
                    if (!stored.isEmpty())
                        current->numberTexts.emplace_back(column, std::move(stored));
                }
            }
        } else if (xml.isEndElement() && xml.name() == u"row") {
            if (current) {
                widest = std::max(widest, current->cells.size());
                if (current->number <= WorkbookReader::HeaderRows && context.columns == WorkbookReader::Columns::UpToHeader) {
                    lastKeptColumn = sawTopRow ? std::max(lastKeptColumn, current->lastColumn()) : current->lastColumn();
                    sawTopRow = true;
                }
                if (current->cells.empty())
                    sheet.rows.pop_back();
            }
            current = nullptr;
        }
    }
    if (!sorted) {
        // Rows or cells written out of order: put them in order, merging repeats of a row.
        std::stable_sort(sheet.rows.begin(), sheet.rows.end(),
                         [](const SheetRow &a, const SheetRow &b) { return a.number < b.number; });
        std::vector<SheetRow> merged;
        for (SheetRow &row : sheet.rows) {
            if (!merged.empty() && merged.back().number == row.number) {
                std::move(row.cells.begin(), row.cells.end(), std::back_inserter(merged.back().cells));
                std::move(row.numberTexts.begin(), row.numberTexts.end(), std::back_inserter(merged.back().numberTexts));
            } else {
                merged.push_back(std::move(row));
            }
        }
        const auto byColumn = [](const auto &a, const auto &b) { return a.first < b.first; };
        for (SheetRow &row : merged) {
            std::stable_sort(row.cells.begin(), row.cells.end(), byColumn);
            std::stable_sort(row.numberTexts.begin(), row.numberTexts.end(), byColumn);
        }
        sheet.rows = std::move(merged);
    }
    return sheet;
}

} // namespace WorkbookReader::detail
