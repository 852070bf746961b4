#pragma once

#include "core/Value.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <vector>

class Connection;

/// Reads a query's rows once, front to back, holding only the current row: for reading every
/// row of a large result (an export, a list) without a copy of them all. Values read as a
/// record set reads them. The statement stays open (and the file read-locked) until the end is
/// reached or the reader is destroyed.
class RowReader {
public:
    /// Prepares sql, which must be exactly one query; raises when it does not prepare.
    RowReader(Connection &connection, const QString &sql, const QVariantList &params = {});
    ~RowReader();
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    /// Moves to the next row (the first on the first call); false after the last.
    bool next();
    int fieldCount() const { return int(m_names.size()); }
    QString fieldName(int column) const { return m_names.at(std::size_t(column)); }
    /// The current row's value; NULL outside the rows.
    QVariant value(int column) const;
    QString text(int column) const { return Value::toText(value(column)); }

private:
    struct State;
    std::unique_ptr<State> d;
    std::vector<QString> m_names;
};
