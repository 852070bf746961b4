#pragma once

#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Schema.h"

#include <QString>
#include <QStringList>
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

/// Every column of the employee's row as the file holds it, "column=type:quoted value" in the
/// table's order; empty when there is no such employee.
inline QStringList employeeRowBytes(Connection &db, const QString &number)
{
    QStringList parts;
    for (const QString &column : Schema::employeeColumns())
        parts << QStringLiteral("typeof(%1) || ':' || quote(%1)").arg(quoteIdentifier(column));
    Recordset rs;
    rs.open(QStringLiteral("select ") + parts.join(QStringLiteral(", ")) + QStringLiteral(" from 员工详细资料 where 员工编号 = ?"),
            db, CursorType::Dynamic, LockType::ReadOnly, {number});
    QStringList row;
    for (int i = 0; !rs.eof() && i < rs.fieldCount(); ++i)
        row << Schema::employeeColumns()[i] + u'=' + rs.field(i).text();
    return row;
}
