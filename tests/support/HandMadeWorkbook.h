/*
 * Builds a small workbook in memory as a map from part name to bytes, and writes such a map to
 * disk with libzip. handMade wraps the caller's XML fragments in fixed parts, and a test can
 * change, add or drop entries in the returned map before writeZip stores it. Neither function
 * parses or escapes the XML, so malformed content reaches the file unchanged.
 */
#pragma once

// Workbooks put together part by part, for the cases no spreadsheet program would write.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

#include <zip.h>

#include <map>

using Parts = std::map<QString, QByteArray>;

/// Zips parts into a file as they stand (the tests' own hand-made workbooks).
inline void writeZip(const QString &path, const Parts &parts)
{
    int code = 0;
    // ZIP_TRUNCATE discards the entries of an archive already at path, so the file ends up with
    // these parts alone.
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    QVERIFY(zip);
    for (const auto &[name, bytes] : parts) {
        // The final 0 leaves the bytes owned by the map. libzip reads them only in zip_close, so
        // parts must stay unchanged until then.
        zip_source_t *source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        QVERIFY(source);
        QVERIFY(zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE) >= 0);
    }
    // The archive is written here, so errors in reading the sources or writing the file surface at
    // this point.
    QCOMPARE(zip_close(zip), 0);
}

/// A minimal workbook around a sheet's <sheetData> content.
inline Parts handMade(const QByteArray &sheetData, const QByteArray &workbookPr = {}, const QByteArray &styles = {},
               const QByteArray &sharedStrings = {})
{
    Parts parts;
    parts[QStringLiteral("[Content_Types].xml")] = R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
    parts[QStringLiteral("_rels/.rels")] = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
    // The chart sheet comes first and the worksheet second, with sheetId values in the opposite
    // order. The data is reached by following rId1, not by taking the first sheet or a usual file
    // name.
    parts[QStringLiteral("xl/workbook.xml")] = R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        + workbookPr + R"(<sheets><sheet name="图表" sheetId="2" r:id="rId9"/><sheet name="员工" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    QByteArray rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.xml"/><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/data.xml"/>)";
    // Relationship and part are added together: with empty styles the package has neither, and the
    // same goes for sharedStrings.
    if (!styles.isEmpty()) {
        rels += R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
        parts[QStringLiteral("xl/styles.xml")] = R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + styles + "</styleSheet>";
    }
    if (!sharedStrings.isEmpty()) {
        rels += R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
        parts[QStringLiteral("xl/sharedStrings.xml")] = R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" + sharedStrings + "</sst>";
    }
    parts[QStringLiteral("xl/_rels/workbook.xml.rels")] = rels + "</Relationships>";
    parts[QStringLiteral("xl/worksheets/data.xml")] = R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" + sheetData
        + "</sheetData></worksheet>";
    return parts;
}

