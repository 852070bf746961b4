#pragma once

// Part names and the relationships between parts.

#include "WorkbookPackage.h"

#include <vector>

namespace WorkbookReader::detail {

/// Part names relative to the folder of the part that names them ("worksheets/sheet1.xml" from
/// "xl/workbook.xml"), or absolute ("/xl/worksheets/sheet1.xml").
QString resolve(const QString &fromPart, const QString &target);
/// The relationships file of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
QString relsOf(const QString &part);

struct Relationship {
    QString id;
    QString type; ///< the last segment of the type URI: worksheet, sharedStrings, styles, ...
    QString target;
};

/// The relationships of a part (of the package itself for an empty name); external targets
/// are left out.
std::vector<Relationship> readRelationships(Package &package, const QString &ofPart);

} // namespace WorkbookReader::detail
