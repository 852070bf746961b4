#include "ConditionQuery.h"

#include "data/Connection.h"
#include "text/Pinyin.h"
#include "data/Recordset.h"
#include "core/RuntimeError.h"
#include "shell/modManage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

const std::array<QString, 7> OperatorSql = {u"like"_s, u"="_s, u"<"_s, u">"_s, u"<="_s, u">="_s, u"<>"_s};

} // namespace

ViewColumns ViewColumns::read(Connection &connection)
{
    Recordset rs;
    rs.open(u"select * from v员工详细资料 where 0"_s, connection, CursorType::ForwardOnly, LockType::ReadOnly);
    ViewColumns columns;
    for (int i = 0; i < rs.fieldCount(); ++i) {
        columns.names.append(rs.fieldName(i));
        columns.types.insert(rs.fieldName(i), rs.columnType(i));
    }
    return columns;
}

const std::array<QString, 8> &ConditionQuery::operatorEntries()
{
    static const std::array<QString, 8> entries = {u"Like "_s, u"= "_s, u" < "_s, u" > "_s,
                                                   u"<="_s,   u">="_s, u"<>"_s,  u"拼音 "_s};
    return entries;
}

ConditionQuery::Filter ConditionQuery::single(const QString &column, int op, const QString &text) const
{
    if (!m_columns.types.contains(column))
        throw RuntimeError(ErrElementNotFound, u"没有名为“"_s + column + u"”的字段!"_s);
    if (op == PinyinLetters) {
        const std::optional<QString> letters = Pinyin::normalizeTyped(text);
        if (!letters)
            throw RuntimeError(ErrInvalidArgument, u"拼音查询只能输入字母!"_s);
        if (letters->isEmpty())
            return {};
        if (const auto indexed = m_connection.indexedPinyin(column, *letters))
            return {indexed->clause, indexed->params};
        return {u"pinyin_match("_s + quoteIdentifier(column) + u", ?)"_s, {*letters}};
    }
    if (text.isEmpty())
        return {};
    if (op <= Like || op > NotEqual)
        return contains(column, text);
    return {quoteIdentifier(column) + u' ' + OperatorSql.at(std::size_t(op)) + u" ?"_s,
            {comparisonValue(column, text)}};
}

ConditionQuery::Filter ConditionQuery::contains(const QString &column, const QString &text) const
{
    // The search index answers for the view's text columns that are the table's own; it finds
    // the same rows as the plain LIKE below.
    const FieldKind kind = m_columns.types.value(column).kind;
    if (kind == FieldKind::Text || kind == FieldKind::Memo)
        if (const auto indexed = m_connection.indexedContains(column, text))
            return {indexed->clause, indexed->params};
    // A date is searched in the form the grid shows it (2008-5-1), not as it is stored.
    const QString quoted = quoteIdentifier(column);
    const QString searched = kind == FieldKind::Date ? Value::shownDateSql(quoted) : quoted;
    return {searched + u" like ?"_s, {u'%' + text + u'%'}};
}

QVariant ConditionQuery::comparisonValue(const QString &column, const QString &text) const
{
    // The typed text is compared as a value of the column's kind: a number column with a number,
    // a date column with a date typed in any accepted form (dates are kept as yyyy-MM-dd and
    // shown as 2008-5-1). Text that does not convert raises a type mismatch rather than
    // comparing text with numbers and quietly finding nothing.
    const ColumnType type = m_columns.types.value(column);
    switch (type.kind) {
    case FieldKind::Integer16:
    case FieldKind::Integer32:
    case FieldKind::Real:
        return Value::convertForColumn(text, {FieldKind::Real, 8});
    case FieldKind::Date:
    case FieldKind::YesNo:
        return Value::convertForColumn(text, type);
    default:
        return text;
    }
}

ConditionQuery::Filter ConditionQuery::build(const ConditionSet &set) const
{
    // Each condition in brackets, joined in order by and / or: SQL's own precedence then lets
    // 且 bind tighter than 或, as the window says.
    Filter filter;
    for (qsizetype i = 0; i < set.size(); ++i) {
        const Condition &c = set.at(i);
        const QString place = u"第%1个条件"_s.arg(i + 1);
        const QString text = c.value.trimmed();
        if (text.isEmpty())
            throw RuntimeError(ErrInvalidArgument, place + u"未输入查询内容!"_s);
        Filter one;
        try {
            one = single(c.column, c.op, text);
        } catch (const std::exception &error) {
            const RuntimeError why = errorOf(error);
            throw RuntimeError(why.number(), place + u'：' + why.description());
        }
        if (one.clause.isEmpty()) // letters only blanks: refused above as blank
            throw RuntimeError(ErrInvalidArgument, place + u"未输入查询内容!"_s);
        if (!filter.clause.isEmpty())
            filter.clause += c.orBefore ? u" or "_s : u" and "_s;
        filter.clause += u'(' + one.clause + u')';
        filter.params += one.params;
    }
    return filter;
}

QString ConditionQuery::describe(const ConditionSet &set)
{
    QString line;
    for (qsizetype i = 0; i < set.size(); ++i) {
        const Condition &c = set.at(i);
        if (i > 0)
            line += c.orBefore ? u" 或 "_s : u" 且 "_s;
        const QString op = c.op >= 0 && c.op < 8 ? operatorEntries().at(std::size_t(c.op)).trimmed() : QString();
        line += c.column + u' ' + op + u' ' + c.value.trimmed();
    }
    return line;
}

QString ConditionQuery::toText(const ConditionSet &set)
{
    QJsonArray rows;
    for (const Condition &c : set)
        rows.append(QJsonObject{{u"column"_s, c.column}, {u"op"_s, c.op}, {u"value"_s, c.value}, {u"or"_s, c.orBefore}});
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

ConditionSet ConditionQuery::fromText(const QString &text)
{
    ConditionSet set;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    for (const QJsonValue &row : document.array()) {
        const QJsonObject o = row.toObject();
        const int op = o.value(u"op"_s).toInt(-1);
        if (o.value(u"column"_s).toString().isEmpty() || op < 0 || op > 7)
            return {};
        set.append({o.value(u"column"_s).toString(), op, o.value(u"value"_s).toString(), o.value(u"or"_s).toBool()});
    }
    return set;
}
