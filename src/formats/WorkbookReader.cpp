#include "WorkbookReader.h"

#include "WorkbookCells.h"
#include "WorkbookParts.h"
#include "WorkbookStyles.h"
#include "WorkbookXml.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

QVariant SheetRow::value(int column) const
{
    const auto it = std::lower_bound(cells.begin(), cells.end(), column,
                                     [](const std::pair<int, QVariant> &cell, int c) { return cell.first < c; });
    return it != cells.end() && it->first == column ? it->second : QVariant();
}

namespace WorkbookReader {

using namespace detail;

SheetData readFirstSheet(const QString &path, const Progress &progress, const Limits &limits)
{
    Package package(path, limits);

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
    bool date1904 = false;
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

    // The first sheet that is a worksheet (a chart sheet holds no cells).
    QString sheetPart, sheetName;
    for (const auto &[name, id] : sheets) {
        const auto it = byId.constFind(id);
        if (it != byId.constEnd() && it->type == u"worksheet") {
            sheetPart = it->target;
            sheetName = name;
            break;
        }
    }
    if (sheetPart.isEmpty())
        package.damaged(u"没有工作表"_s);

    const std::vector<QString> strings = readSharedStrings(package, sharedStringsPart);
    const std::vector<FormatKind> styles = readStyles(package, stylesPart);
    SheetData sheet = readSheet(package, sheetPart, SheetContext{strings, styles, date1904}, progress);
    sheet.name = sheetName;
    return sheet;
}

} // namespace WorkbookReader
