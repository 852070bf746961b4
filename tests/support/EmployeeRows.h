#pragma once

#include "data/Connection.h"
#include "data/Recordset.h"

#include <QString>
#include <QVariant>

#include <optional>

/// The stored value of column for the employee with this number, read through the test's own
/// connection; nullopt when there is no such employee.
inline std::optional<QVariant> storedEmployeeValue(Connection &db, const QString &number, const QString &column)
{
    Recordset rs;
    rs.open(QStringLiteral("select * from 员工详细资料 where 员工编号 = ?"), db, CursorType::Dynamic,
            LockType::ReadOnly, {number});
    if (rs.eof())
        return std::nullopt;
    return rs.field(column).value();
}

/// How many employee rows the file holds.
inline int employeeRows(Connection &db)
{
    Recordset rs;
    rs.open(QStringLiteral("select 员工编号 from 员工详细资料"), db, CursorType::Dynamic, LockType::ReadOnly);
    return rs.recordCount();
}
