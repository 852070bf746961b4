#pragma once

// Inside the file engine only: what the kept counts' upkeep (KeptCounts.cpp) and the searches
// through them (KeptSearch.cpp) share.

#include "data/file/FileHandle.h"

#include <QString>
#include <QVariantList>

namespace KeptCounts::Parts {

using namespace Qt::StringLiterals;

inline const QString Employees = u"员工详细资料"_s;
inline const QString HeadTable = u"部门人数"_s;
inline const QString Grams = u"短词计数"_s;
inline const QString NameGrams = u"姓名短词"_s;
inline const QString NameColumn = u"姓名"_s;

inline QString textAt(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)));
}

inline qint64 one(sqlite3 *db, const QString &sql, const QVariantList &params = {})
{
    auto stmt = Engine::prepare(db, sql.toUtf8());
    Engine::bind(db, stmt.get(), params);
    return Engine::step(db, stmt.get()) ? sqlite3_column_int64(stmt.get(), 0) : 0;
}

} // namespace KeptCounts::Parts
