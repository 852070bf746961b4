#pragma once

#include "data/Connection.h"
#include "data/Recordset.h"

#include <QStringList>

/// The rows of a query, each row its values joined by "|" (a NULL as "NULL").
inline QStringList queryRows(Connection &db, const QString &sql, const QVariantList &params = {})
{
    Recordset rs;
    rs.open(sql, db, CursorType::Static, LockType::ReadOnly, params);
    QStringList out;
    for (; !rs.eof(); rs.moveNext()) {
        QStringList values;
        for (int i = 0; i < rs.fieldCount(); ++i)
            values << (rs.field(i).value().isNull() ? QStringLiteral("NULL") : rs.field(i).text());
        out << values.join(u'|');
    }
    return out;
}
