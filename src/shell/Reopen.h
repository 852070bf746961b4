#pragma once

#include <QString>
#include <QVariantList>

class Recordset;

/// Opens rs afresh on the shared connection, closing what it held first, with the dynamic cursor
/// and the pessimistic lock the windows edit through. Returns rs.
Recordset &reopen(Recordset &rs, const QString &sql, const QVariantList &params = {});
