#pragma once

#include "core/Value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>

class Connection;

/// One condition of a query: a column of the view, an operator of the query bar's list and the
/// typed value.
struct Condition {
    QString column;
    int op = 0;             ///< entry of the operator list: 0 "Like " ... 7 "拼音 "
    QString value;          ///< as typed
    bool orBefore = false;  ///< joined to the condition before it by 或 (else 且); unused on the first
    bool operator==(const Condition &) const = default;
};
using ConditionSet = QList<Condition>;

/// The view's columns by name with their kinds, and in the view's order.
struct ViewColumns {
    QStringList names;
    QHash<QString, ColumnType> types;
    /// The columns of v员工详细资料, read from the view itself.
    static ViewColumns read(Connection &connection);
};

/// Builds the WHERE clause of conditions on v员工详细资料: values always as parameters, a column
/// only when it is one of the view's, the operators as the query bar reads them.
class ConditionQuery {
public:
    enum Operator { Like = 0, Equal, Less, Greater, AtMost, AtLeast, NotEqual, PinyinLetters };
    /// The operator list as the query bar and the advanced query show it.
    static const std::array<QString, 8> &operatorEntries();

    struct Filter {
        QString clause; ///< empty: no condition
        QVariantList params;
    };

    ConditionQuery(Connection &connection, ViewColumns columns)
        : m_connection(connection), m_columns(std::move(columns))
    {
    }

    /// One condition of the query bar; text is trimmed by the caller. Empty text gives no
    /// condition. Raises when the column is not the view's, pinyin is asked for with other than
    /// letters, or the text does not convert to the column's kind.
    Filter single(const QString &column, int op, const QString &text) const;

    /// All conditions of a set, 且 binding tighter than 或 as in SQL. Raises, naming the
    /// condition by its place ("第2个条件：..."), when one is blank or cannot be built.
    Filter build(const ConditionSet &set) const;

    /// The set as one line: "离职类别 = 退休 且 离职日期 >= 2026-1-1".
    static QString describe(const ConditionSet &set);
    /// The set as stored text and back; a text that does not read gives an empty set.
    static QString toText(const ConditionSet &set);
    static ConditionSet fromText(const QString &text);

    const ViewColumns &columns() const { return m_columns; }

private:
    Filter contains(const QString &column, const QString &text) const;
    QVariant comparisonValue(const QString &column, const QString &text) const;

    Connection &m_connection;
    ViewColumns m_columns;
};
