/*
 * Reads workbooks into rows of typed cells and turns the numbers in those rows back into decimal
 * text. For an .xlsx, the Book constructor resolves the workbook part, date system, sheet list,
 * shared strings and styles, and sheet() depends on all of them. readFirstSheet and readSheet go
 * through readChosenSheet, which like sheetTops hands an .xls to the legacy reader before a Book
 * is made. In SheetRow, value() and numberText() search lists sorted by column, and digits(),
 * text() and heldText() build on them and on plainDigits().
 */
#include "WorkbookReader.h"

#include "WorkbookCells.h"
#include "WorkbookLegacy.h"
#include "WorkbookParts.h"
#include "WorkbookStyles.h"
#include "WorkbookXml.h"

#include "core/Value.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

#include <algorithm>

using namespace Qt::StringLiterals;

QVariant SheetRow::value(int column) const
{
    // The search is only right while cells stays sorted by column. It stops at the first cell at
    // or after the column: with cells in columns 1 and 4, asking for 3 stops at 4, which does not
    // match, so the result is an invalid QVariant.
    const auto it = std::lower_bound(cells.begin(), cells.end(), column,
                                     [](const std::pair<int, QVariant> &cell, int c) { return cell.first < c; });
    return it != cells.end() && it->first == column ? it->second : QVariant();
}

namespace WorkbookReader {

using namespace detail;

namespace {

/// An .xlsx package opened for its worksheets: the parts every sheet needs, read once.
struct Book {
    Book(const QString &path, const Limits &limits, const Progress &progress);
    /// The worksheet at index, up to lastRow (0: every row).
    SheetData sheet(int index, Columns columns, int lastRow);

    // Held by reference, so the caller's Limits must outlive the Book.
    const Limits &limits;
    Package package;
    bool date1904 = false;
    /// The worksheets in workbook order (a chart sheet holds no cells): name and part.
    std::vector<std::pair<QString, QString>> worksheets;
    std::vector<QString> strings;
    std::vector<FormatKind> styles;
};

Book::Book(const QString &path, const Limits &limits, const Progress &progress)
    : limits(limits), package(path, limits, progress)
{
    // The package's own relationships name the workbook part.
    QString workbookPart;
    for (const Relationship &rel : readRelationships(package, {}))
        if (rel.type == u"officeDocument") {
            workbookPart = rel.target;
            break;
        }
    if (workbookPart.isEmpty())
        workbookPart = u"xl/workbook.xml"_s;
    if (!package.has(workbookPart))
        package.notAWorkbook();

    // The workbook: its date system and its sheets in order.
    std::vector<std::pair<QString, QString>> sheets; // name, relationship id
    {
        const QByteArray bytes = package.read(workbookPart, true);
        PartReader xml(bytes, package, workbookPart);
        bool sawWorkbook = false;
        while (xml.step() != QXmlStreamReader::EndDocument) {
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"workbook") {
                sawWorkbook = true;
            } else if (xml.name() == u"workbookPr") {
                const QStringView v = xml.attribute("date1904"_L1);
                // Both XML spellings of true count; without the attribute the 1900 system stays in
                // force.
                date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet") {
                sheets.emplace_back(xml.attribute("name"_L1).toString(), xml.relationshipId());
            }
        }
        if (!sawWorkbook)
            package.notAWorkbook();
    }

    QString sharedStringsPart, stylesPart;
    QHash<QString, Relationship> byId;
    for (const Relationship &rel : readRelationships(package, workbookPart)) {
        byId.insert(rel.id, rel);
        if (rel.type == u"sharedStrings")
            sharedStringsPart = rel.target;
        else if (rel.type == u"styles")
            stylesPart = rel.target;
    }
    // Sheets keep workbook order, and an id that does not resolve to a worksheet is passed over.
    // With a worksheet, a chart sheet and a worksheet, index 1 therefore means the third sheet.
    for (const auto &[name, id] : sheets) {
        const auto it = byId.constFind(id);
        if (it != byId.constEnd() && it->type == u"worksheet")
            worksheets.emplace_back(name, it->target);
    }
    if (worksheets.empty())
        package.damaged(u"没有工作表"_s);

    strings = readSharedStrings(package, sharedStringsPart);
    styles = readStyles(package, stylesPart);
}

SheetData Book::sheet(int index, Columns columns, int lastRow)
{
    if (index < 0 || std::size_t(index) >= worksheets.size())
        package.damaged(u"没有第%1个工作表"_s.arg(index + 1));
    const auto &[name, part] = worksheets[std::size_t(index)];
    SheetContext context{strings, styles, date1904, name, limits, columns, lastRow};
    SheetData sheet = readSheet(package, part, context);
    sheet.name = name;
    return sheet;
}

} // namespace

SheetData readFirstSheet(const QString &path, const Progress &progress, const Limits &limits, Columns columns)
{
    return readSheet(path, 0, progress, limits, columns);
}


SheetData readSheet(const QString &path, int index, const Progress &progress, const Limits &limits, Columns columns)
{
    return readChosenSheet(path, [index](const std::vector<SheetData> &) { return index; }, progress, limits, columns);
}

SheetData readChosenSheet(const QString &path, const SheetChoice &choose, const Progress &progress,
                          const Limits &limits, Columns columns)
{
    if (isLegacyWorkbook(path))
        return readLegacySheet(path, choose, progress, limits, columns);
    Book book(path, limits, progress);
    int index = 0;
    if (book.worksheets.size() > 1) {
        std::vector<SheetData> tops;
        // Each sheet is read here for its top rows only; the chosen one is read again below, this
        // time to its last row and with the caller's columns.
        for (int i = 0; i < int(book.worksheets.size()); ++i)
            tops.push_back(book.sheet(i, Columns::All, HeaderRows));
        index = choose(tops);
        if (index < 0)
            refuseCancelled(book.package.name());
    }
    SheetData sheet = book.sheet(index, columns, 0);
    book.package.finished();
    return sheet;
}

std::vector<SheetData> sheetTops(const QString &path, const Limits &limits)
{
    if (isLegacyWorkbook(path))
        return legacySheetTops(path, limits);
    Book book(path, limits, {});
    std::vector<SheetData> tops;
    for (int i = 0; i < int(book.worksheets.size()); ++i)
        tops.push_back(book.sheet(i, Columns::All, HeaderRows));
    return tops;
}

} // namespace WorkbookReader

// Works on the characters and not through a double, which would lose digits: it gathers the digits
// without the point, works out how far the point must move, and sets it back in place.
SheetRow::Digits WorkbookReader::plainDigits(QStringView stored)
{
    QStringView s = stored.trimmed();
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    QString digits;
    qsizetype fraction = 0, i = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isDigit() && c.unicode() < 128) {
            digits.append(c);
            fraction += point ? 1 : 0;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    qint64 exponent = 0;
    const bool hasExponent = i < s.size() && (s[i] == u'e' || s[i] == u'E');
    if (hasExponent)
        exponent = s.mid(i + 1).toLongLong();
    // Text that is no number comes back as stored, untrimmed and not marked rounded. The bound on
    // the exponent also limits the zeros filled in below to 400.
    if (digits.isEmpty() || (i < s.size() && !hasExponent) || exponent > 400 || exponent < -400)
        return {stored.toString(), false};
    // For "1.1010519500315E+17" the digits are 11010519500315, 13 of them after the point, so the
    // shift is 17 - 13 = 4 and four zeros follow: 110105195003150000.
    const qint64 shift = exponent - fraction; // value = digits * 10^shift

    // Place the decimal point, then drop the zeros that carry nothing.
    QString integer, decimals;
    if (shift >= 0) {
        integer = digits + QString(qsizetype(shift), u'0');
    } else {
        // This is how many digits stand before the point. "0.00012" has 6 digits and shift -5, so
        // one digit, the 0, goes before it; "1.5E-3" gives 2 - 4 = -2, so two zeros are put in
        // front and the decimals are 0015.
        const qsizetype at = digits.size() + qsizetype(shift);
        integer = at > 0 ? digits.left(at) : QString();
        decimals = at >= 0 ? digits.mid(at) : QString(-at, u'0') + digits;
    }
    while (integer.size() > 1 && integer.front() == u'0')
        integer.remove(0, 1);
    if (integer.isEmpty())
        integer = u"0"_s;
    while (!decimals.isEmpty() && decimals.back() == u'0')
        decimals.chop(1);

    // Significant positions: from the first non-zero digit to the last one the value needs.
    const QString all = integer + decimals;
    const qsizetype first = all.indexOf(QRegularExpression(u"[1-9]"_s));
    // Zeros filled in by an exponent count too, since the value needs them to reach its size:
    // "1E+17" has 18 significant positions and is marked rounded.
    const qsizetype significant = first < 0 ? 0 : all.size() - first;
    const bool writtenOut = !point && !hasExponent;
    SheetRow::Digits out;
    const bool zero = first < 0;
    // A zero loses its sign, so "-0.00" becomes "0".
    out.text = (negative && !zero ? u"-"_s : QString()) + integer + (decimals.isEmpty() ? QString() : u'.' + decimals);
    out.rounded = !writtenOut && significant > 15;
    return out;
}

SheetRow::Digits SheetRow::digits(int column) const
{
    if (const QString *kept = numberText(column))
        return WorkbookReader::plainDigits(*kept);
    const double number = value(column).toDouble();
    // Fifteen significant digits drop the noise of binary fractions, so 0.1 + 0.2 reads 0.3. Small
    // values may come out with an exponent, as 1e-05 does, which plainDigits writes out as
    // 0.00001.
    if (std::fabs(number) < 1e15)
        return WorkbookReader::plainDigits(QString::number(number, 'g', 15));
    // A large number with no stored text: exact only while a double holds every whole number.
    if (std::fabs(number) < 9007199254740992.0 && number == std::floor(number))
        return {QString::number(qint64(number)), false};
    return {QString::number(number, 'f', 0), true};
}

const QString *SheetRow::numberText(int column) const
{
    const auto kept = std::lower_bound(numberTexts.begin(), numberTexts.end(), column,
                                       [](const std::pair<int, QString> &cell, int c) { return cell.first < c; });
    // The pointer leads into numberTexts and holds only until that list changes.
    return kept != numberTexts.end() && kept->first == column ? &kept->second : nullptr;
}

QString SheetRow::heldText(int column) const
{
    const QString *kept = numberText(column);
    return kept ? *kept : text(column);
}

QString SheetRow::text(int column) const
{
    const QVariant cell = value(column);
    if (cell.typeId() == QMetaType::Double)
        return digits(column).text;
    return Value::toText(cell);
}
