/*
 * Closes a record set if open, then runs a new query on gConnection.
 */
#include "Reopen.h"

#include "data/Recordset.h"
#include "modManage.h"

Recordset &reopen(Recordset &rs, const QString &sql, const QVariantList &params)
{
    if (rs.isOpen())
        rs.close();
    rs.open(sql, *gConnection, CursorType::Dynamic, LockType::Pessimistic, params);
    return rs;
}
