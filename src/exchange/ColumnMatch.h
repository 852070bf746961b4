#pragma once

#include "formats/WorkbookReader.h"

#include <QHash>
#include <QString>
#include <QStringList>

/// How the headers of a clerk's workbook are matched to the columns of the employees: by the
/// column's own name, then by the common names offices give it (工号, 部门, 出生年月, ...),
/// comparing without blanks, with full-width forms as their plain ones, 账 as 帐, square and
/// lenticular brackets as round ones, and without a trailing colon.
namespace ColumnMatch {

/// The header as matching compares it: full-width letters, digits and signs as their plain
/// forms, no blanks of any kind (also full-width blanks and tabs), no trailing colon, ASCII
/// letters in lower case, 账 as 帐, 【】〔〕[] as ().
QString normalised(const QString &header);

/// The column of `columns` (the view's, in its spelling) that header names; "" when none.
QString column(const QString &header, const QStringList &columns);

/// The synonyms table: normalised common name -> column name.
const QHash<QString, QString> &synonyms();

/// How many of the first rows are searched for the header row.
constexpr int HeaderSearchRows = WorkbookReader::HeaderRows;

/// The number of the header row: the first among rows 1 to 10 whose texts name at least
/// 员工编号 and 姓名 (after synonyms); 0 when none does.
int headerRow(const SheetData &sheet, const QStringList &columns);

/// Of the sheets of a workbook (their top rows are enough), the index of the first that has a
/// header row; 0 when none has.
int firstTable(const std::vector<SheetData> &sheets);

} // namespace ColumnMatch
