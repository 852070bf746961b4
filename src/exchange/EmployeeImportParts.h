#pragma once

// Inside the import only: what the files of EmployeeImport share.

#include "core/Value.h"

#include <QString>

namespace EmployeeImportParts {

inline const QString NumberName = QStringLiteral("员工编号");
inline const QString DepartmentName = QStringLiteral("隶属部门");
inline const QString PersonName = QStringLiteral("姓名");

/// Columns the employee form writes as "" when empty, never NULL.
inline bool neverNull(const QString &column)
{
    return column == u"离职类别" || column == u"状态" || column == u"照片路径";
}

/// An employee number as matching compares it: ASCII letters in one case, nothing else changed.
inline QString matchKey(const QString &number)
{
    return Value::asciiLower(number);
}

} // namespace EmployeeImportParts
