/*
 * Tells which numbers of a workbook are dates and turns such numbers into dates. readStyles walks
 * the styles part once and puts each cell format through formatKind, so that a cell's style index
 * looks its kind up directly in the returned vector. dateFromSerial stands apart from the formats:
 * it converts a serial number in either date system and answers an invalid QVariant for one that
 * is no date. Nothing is kept between calls.
 */
#include "WorkbookStyles.h"

#include "WorkbookXml.h"

#include <QDateTime>
#include <QHash>

#include <cmath>

using namespace Qt::StringLiterals;

namespace WorkbookReader {

namespace detail {

/// The kind of each cell style (index = the cell's s attribute).
std::vector<WorkbookReader::FormatKind> readStyles(Package &package, const QString &part)
{
    using WorkbookReader::FormatKind;
    std::vector<FormatKind> kinds;
    const QByteArray bytes = part.isEmpty() ? QByteArray() : package.read(part, false);
    if (bytes.isEmpty())
        return kinds;
    // Filled before it is needed, since numFmt elements stand ahead of cellXfs in a styles part.
    // An id that is missing here yields an empty code, which makes formatKind judge by the id
    // alone.
    QHash<int, QString> custom;
    PartReader xml(bytes, package, part);
    // Other lists in the part hold xf elements too, such as cellStyleXfs. Counting those would
    // shift the indexes that cells refer to.
    bool inCellXfs = false;
    while (xml.step() != QXmlStreamReader::EndDocument) {
        if (xml.isStartElement()) {
            if (xml.name() == u"numFmt") {
                custom.insert(xml.attribute("numFmtId"_L1).toInt(), xml.attribute("formatCode"_L1).toString());
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == u"xf") {
                const int id = xml.attribute("numFmtId"_L1).toInt();
                kinds.push_back(WorkbookReader::formatKind(id, custom.value(id)));
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    return kinds;
}

} // namespace detail

QVariant dateFromSerial(double serial, bool date1904)
{
    // A coarse bound that also keeps the conversion to qint64 in range; 2958465 is 9999-12-31 in
    // the 1900 system. The year check below draws the exact line for both systems.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return {};
    double whole = std::floor(serial);
    qint64 ms = qRound64((serial - whole) * 86400000.0);
    // A fraction just below 1 can round up to a full day, which QTime cannot hold, so it is
    // carried into the next date. 0.75 gives 64800000 ms, which is 18:00.
    if (ms >= 86400000) {
        whole += 1;
        ms = 0;
    }
    const qint64 days = qint64(whole);
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else {
        // Day 1 is 1900-01-01; day 60 is the 1900-02-29 that never was, so later days count
        // from one day earlier.
        if (days < 1 || days == 60)
            return {};
        // Day 59 gives 1900-02-28 and day 61 gives 1900-03-01.
        date = days < 60 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
    }
    if (!date.isValid() || date.year() > 9999)
        return {};
    if (ms == 0)
        return date;
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

FormatKind formatKind(int numFmtId, const QString &formatCode)
{
    if (formatCode.isEmpty()) {
        if ((numFmtId >= 14 && numFmtId <= 17) || (numFmtId >= 27 && numFmtId <= 36) || (numFmtId >= 50 && numFmtId <= 58))
            return FormatKind::Date;
        if ((numFmtId >= 18 && numFmtId <= 21) || (numFmtId >= 45 && numFmtId <= 47))
            return FormatKind::Time;
        if (numFmtId == 22)
            return FormatKind::DateTime;
        return FormatKind::Number;
    }
    // The first section of the code, without quoted text, escaped characters, fill and padding
    // characters and bracketed parts (colours, locales, conditions); elapsed times [h] count.
    bool date = false, time = false;
    QString bare;
    for (qsizetype i = 0; i < formatCode.size(); ++i) {
        const QChar c = formatCode[i];
        if (c == u';')
            break;
        if (c == u'"') {
            const qsizetype close = formatCode.indexOf(u'"', i + 1);
            i = close < 0 ? formatCode.size() : close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // The character after the sign is skipped with it, so the d in \d does not count as a
            // day.
            ++i;
        } else if (c == u'[') {
            const qsizetype close = formatCode.indexOf(u']', i + 1);
            const QString inside = formatCode.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            // Only a bracket made of one repeated letter is an elapsed time: [hh] counts, [red]
            // does not.
            if (!inside.isEmpty() && (inside.count(u'h') == inside.size() || inside.count(u'm') == inside.size()
                                      || inside.count(u's') == inside.size()))
                time = true;
            else if (inside.startsWith(u"$-") && inside.contains(u"f800"))
                date = true;
            else if (inside.startsWith(u"$-") && inside.contains(u"f400"))
                time = true;
            i = close < 0 ? formatCode.size() : close;
        } else {
            bare.append(c.toLower());
        }
    }
    if (bare.contains(u"am/pm") || bare.contains(u"a/p")) {
        time = true;
        bare.remove(u"am/pm"_s).remove(u"a/p"_s);
    }
    // "yyyy-mm-dd hh:mm" sets both flags, "mm:ss" only time, and "mmm" only date.
    if (bare.contains(u'y') || bare.contains(u'd'))
        date = true;
    if (bare.contains(u'h') || bare.contains(u's'))
        time = true;
    else if (!time && bare.contains(u'm'))
        date = true; // m without hours or seconds is the month
    if (date && time)
        return FormatKind::DateTime;
    if (date)
        return FormatKind::Date;
    if (time)
        return FormatKind::Time;
    return FormatKind::Number;
}

} // namespace WorkbookReader
