/*
 * Counts the rows of v员工详细资料 by a chosen property and gives each result row, beside its label and
 * count, the SQL condition that selects the same employees. run turns the chosen department into a
 * Selection (a clause with its parameters) and passes it to the report for the kind; the
 * department report works on the tree and on counts by name instead. The markers in the clauses
 * are positional, so wherever clauses are joined their parameters must be joined in the same
 * order. The department tree is read afresh for each run.
 */
#include "StatisticsReport.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "core/RuntimeError.h"
#include "core/Value.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

/// A column of the view counted by its values, and the list that gives their order.
struct ValueColumn {
    ReportKind kind;
    QString column;
    QString list; ///< the reference table named like the column; empty for 性别
};

// valueReport looks its kind up here and uses the match unchecked, so each kind that run leaves to
// its default branch needs an entry.
const std::array<ValueColumn, 6> ValueColumns = {{
    {ReportKind::LeavingKind, u"离职类别"_s, u"离职类别"_s},
    {ReportKind::Status, u"状态"_s, u"状态"_s},
    {ReportKind::Sex, u"性别"_s, {}},
    {ReportKind::Nation, u"民族"_s, u"民族"_s},
    {ReportKind::Political, u"政治面貌"_s, u"政治面貌"_s},
    {ReportKind::Education, u"学历"_s, u"学历"_s},
}};

/// The choices the employee form offers for 性别.
const QStringList SexChoices = {u"男"_s, u"女"_s};

/// A stored date that can be read by its parts: yyyy-MM-dd, possibly followed by a time.
const QString DateShape = u"'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'"_s;

/// Whole years on the day given by two parameters (the year, and month * 100 + day), from
/// 出生日期; NULL where the birth date is missing or cannot be read. The birthday counts on its
/// day; someone born on 29 February is a year older on 1 March of a common year.
const QString AgeSql = u"(case when 出生日期 glob "_s + DateShape
                       + u" then ? - cast(substr(出生日期, 1, 4) as integer)"
                         u" - (cast(substr(出生日期, 6, 2) || substr(出生日期, 9, 2) as integer) > ?) end)"_s;

/// The lower bounds of the age bands; the last band is open.
constexpr std::array<int, 6> BandFrom = {0, 60, 70, 80, 90, 100};

// The year stays text, so bounds and keys compared with it must be four-digit text too. It is a
// year only where HasLeftDateSql holds, hence the two are used together.
const QString LeftYearSql = u"substr(离职日期, 1, 4)"_s;
const QString HasLeftDateSql = u"离职日期 glob "_s + DateShape;

// One line of a grouped query; part stays null when the query has a single key.
struct Grouped {
    QVariant key;
    QVariant part;
    qint64 count = 0;
};

/// Rows of a grouped query: one or two keys, then the count.
QList<Grouped> grouped(Connection &connection, const QString &sql, const QVariantList &params, int keys)
{
    Recordset rs;
    rs.open(sql, connection, CursorType::ForwardOnly, LockType::ReadOnly, params);
    QList<Grouped> rows;
    rows.reserve(rs.recordCount());
    // The count follows the keys, so its column index equals their number: 1 after one key, 2
    // after two.
    for (int row = 0; row < rs.recordCount(); ++row)
        rows.append({rs.valueAt(row, 0), keys > 1 ? rs.valueAt(row, 1) : QVariant(),
                     rs.valueAt(row, keys).toLongLong()});
    rs.close();
    return rows;
}

QString whereOf(const Selection &selection)
{
    return selection.clause.isEmpty() ? QString() : u" where "_s + selection.clause;
}

// The column name goes into the SQL as it is, so the caller must quote it first. A value of blanks
// only counts as not filled, like NULL.
Selection notFilled(const QString &quotedColumn)
{
    return {u"("_s + quotedColumn + u" is null or trim("_s + quotedColumn + u") = '')"_s, {}};
}

/// Labels of a counted column in report order: the list's values in their order, then values
/// not in the list (most first), then "(未填)". Only labels that occur.
QStringList orderedLabels(const QStringList &list, const QHash<QString, qint64> &counts, bool unfilled)
{
    QStringList labels;
    QSet<QString> listed;
    for (const QString &value : list) {
        // A value that the list holds twice gets one label, at its first place.
        if (!listed.contains(value) && counts.value(value, 0) > 0)
            labels.append(value);
        listed.insert(value);
    }
    QStringList others;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (!listed.contains(it.key()) && it.value() > 0)
            others.append(it.key());
    // The hash gives its keys in no fixed order; comparing equal counts by text makes the order
    // the same on every run. Counts X 5, Y 5, Z 8 give Z, X, Y.
    std::sort(others.begin(), others.end(), [&counts](const QString &a, const QString &b) {
        const qint64 ca = counts.value(a), cb = counts.value(b);
        return ca != cb ? ca > cb : a < b;
    });
    labels += others;
    // valueReport and yearReport recognise this label by its last position, so nothing may be
    // appended after it.
    if (unfilled)
        labels.append(StatisticsReport::notFilledLabel());
    return labels;
}

void setShares(ReportResult &result)
{
    // The share is a fraction, 3 of 12 giving 0.25; an empty result gets 0 instead of a division
    // by zero.
    for (ReportRow &row : result.rows)
        row.share = result.total > 0 ? double(row.count) / double(result.total) : 0.0;
}

/// The value of a grouped key as a label: trimmed text, "" for NULL.
QString keyText(const QVariant &key)
{
    // The trimming has been done by the SQL that produced the key.
    return key.isNull() ? QString() : key.toString();
}

} // namespace

// An empty clause means no restriction and drops out. Otherwise both sides are put in parentheses,
// so an "or" inside one cannot reach into the other, and the parameters follow the text: "a = ?"
// with 1 and "b = ?" with 2 give "(a = ?) and (b = ?)" with 1, 2.
Selection Selection::operator&&(const Selection &other) const
{
    if (clause.isEmpty())
        return other;
    if (other.clause.isEmpty())
        return *this;
    return {u'(' + clause + u") and ("_s + other.clause + u')', params + other.params};
}

void StatisticsReport::setYears(int from, int to)
{
    // The bounds may come in either order; after the clamping from is not above to, so yearReport
    // has at least one year to show.
    m_fromYear = std::clamp(std::min(from, to), Value::MinYear, Value::MaxYear);
    m_toYear = std::clamp(std::max(from, to), Value::MinYear, Value::MaxYear);
}

Selection StatisticsReport::ageOn(const QDate &day)
{
    // The clause here is a value, not a condition; a comparison has to be added to it. For 5 March
    // 2024 the parameters are 2024 and 305: someone born on 1950-06-10 gives 2024 - 1950 - (610 >
    // 305), that is 73.
    return {AgeSql, {day.year(), day.month() * 100 + day.day()}};
}

QString StatisticsReport::kindName(ReportKind kind)
{
    switch (kind) {
    case ReportKind::LeavingKind: return u"按离职类别"_s;
    case ReportKind::Status: return u"按状态"_s;
    case ReportKind::Sex: return u"按性别"_s;
    case ReportKind::Nation: return u"按民族"_s;
    case ReportKind::Political: return u"按政治面貌"_s;
    case ReportKind::Education: return u"按学历"_s;
    case ReportKind::AgeBand: return u"按年龄段"_s;
    case ReportKind::Department: return u"按部门"_s;
    case ReportKind::LeavingYear: return u"按离职年份"_s;
    }
    return {};
}

QStringList StatisticsReport::ageBandLabels()
{
    // One label for each entry of BandFrom in the same order, then the one for a missing birth
    // date; ageReport picks them by band index.
    return {u"60岁以下"_s, u"60-69岁"_s, u"70-79岁"_s, u"80-89岁"_s, u"90-99岁"_s, u"100岁及以上"_s, u"(出生日期未填)"_s};
}

QList<DepartmentNode> StatisticsReport::departments()
{
    Recordset rs;
    rs.open(u"select id, 隶属部门, 上层部门, 层次 from 隶属部门 order by 层次,id"_s, m_connection,
            CursorType::ForwardOnly, LockType::ReadOnly);
    QList<DepartmentNode> nodes;
    nodes.reserve(rs.recordCount());
    QHash<QString, int> firstWithName;
    qint16 level = 1;
    int fallback = -1; // the company for the first level
    for (int row = 0; row < rs.recordCount(); ++row) {
        DepartmentNode node;
        node.id = rs.valueAt(row, 0).toInt();
        node.name = rs.textAt(row, 1);
        // Levels 1, 2, 2, 3 in rows 0 to 3 give the fallbacks -1, 1, 1, 3. The first row of a new
        // level therefore falls back to itself, which is caught below.
        if (Value::toInt16(rs.valueAt(row, 3)) != level) {
            ++level;
            fallback = row; // the first department of the new level
        }
        // Parents are given by name; where several departments share one, the first in tree order
        // gets the children.
        if (!firstWithName.contains(node.name))
            firstWithName.insert(node.name, row);
        // Only rows up to this one are in the hash, so a parent that is listed later counts as not
        // found. With the check below, parent is either -1 or a smaller index than the row's own,
        // which subtreeNames needs for its single pass.
        int parent = firstWithName.value(rs.textAt(row, 2), fallback);
        // A department that would hang under itself (it names itself, or it is the first of its
        // level and its parent is not found) breaks the tree build; here it counts under the company.
        if (parent == row)
            parent = -1;
        node.parent = parent;
        nodes.append(node);
    }
    return nodes;
}

QStringList StatisticsReport::subtreeNames(const QList<DepartmentNode> &nodes, int index)
{
    // Children always come after their parent in the tree's order, so one pass down the list
    // finds the whole subtree.
    QList<bool> inside(nodes.size(), false);
    // With the parents -1, 0, 0, 1 and index 1, nodes 1 and 3 are inside. Each name is listed
    // once, so a caller that adds up counts by name does not add the same one twice.
    inside[index] = true;
    QStringList names{nodes.at(index).name};
    QSet<QString> seen{nodes.at(index).name};
    for (int i = index + 1; i < nodes.size(); ++i) {
        const int parent = nodes.at(i).parent;
        if (parent >= 0 && inside.at(parent)) {
            inside[i] = true;
            if (!seen.contains(nodes.at(i).name)) {
                seen.insert(nodes.at(i).name);
                names.append(nodes.at(i).name);
            }
        }
    }
    return names;
}

std::pair<Selection, QString> StatisticsReport::scopeSelection(const QList<DepartmentNode> &nodes)
{
    if (!m_scope)
        return {{}, u"全公司"_s};
    // The department is kept by id and looked up in the tree just read, so one deleted since it
    // was chosen raises an error instead of widening the report to the company.
    const auto it = std::find_if(nodes.begin(), nodes.end(), [this](const DepartmentNode &n) { return n.id == *m_scope; });
    if (it == nodes.end())
        throw RuntimeError(ErrElementNotFound, u"所选的部门已不存在。"_s);
    const QStringList names = subtreeNames(nodes, int(it - nodes.begin()));
    // One marker for each name; the list holds at least the department's own name, so the "in"
    // list is never empty.
    QStringList marks(names.size(), u"?"_s);
    QVariantList params;
    for (const QString &name : names)
        params.append(name);
    return {{u"隶属部门 in ("_s + marks.join(u',') + u')', params}, it->name.trimmed() + u"及下属部门"_s};
}

QStringList StatisticsReport::listValues(const QString &table)
{
    Recordset rs;
    rs.open(u"select * from "_s + quoteIdentifier(table), m_connection, CursorType::ForwardOnly, LockType::ReadOnly);
    const int column = rs.fieldIndex(table);
    QStringList values;
    // Without a column named like the table the list is empty, and the report then orders its
    // values by count.
    if (column < 0)
        return values;
    for (int row = 0; row < rs.recordCount(); ++row) {
        const QString value = rs.textAt(row, column).trimmed();
        if (!value.isEmpty())
            values.append(value);
    }
    return values;
}

ReportResult StatisticsReport::run(ReportKind kind)
{
    // The department report fills in its scope text and shares itself.
    if (kind == ReportKind::Department)
        return departmentReport();
    const auto [scope, scopeText] = scopeSelection(departments());
    ReportResult result;
    switch (kind) {
    case ReportKind::AgeBand: result = ageReport(scope); break;
    case ReportKind::LeavingYear: result = yearReport(scope); break;
    default: result = valueReport(kind, scope); break;
    }
    // The reports above return a whole new result, so these fields are set after them; the shares
    // need the finished total.
    result.kind = kind;
    result.scopeText = scopeText;
    setShares(result);
    return result;
}

ReportResult StatisticsReport::valueReport(ReportKind kind, const Selection &scope)
{
    const auto column = *std::find_if(ValueColumns.begin(), ValueColumns.end(),
                                      [kind](const ValueColumn &c) { return c.kind == kind; });
    const QString quoted = quoteIdentifier(column.column);
    const QString trimmed = u"trim("_s + quoted + u')';
    const auto rows = grouped(m_connection,
                              u"select "_s + trimmed + u", count(*) from v员工详细资料"_s + whereOf(scope)
                                  + u" group by 1"_s,
                              scope.params, 1);
    QHash<QString, qint64> counts;
    qint64 unfilled = 0;
    ReportResult result;
    for (const Grouped &row : rows) {
        const QString value = keyText(row.key);
        if (value.isEmpty())
            unfilled += row.count;
        else
            counts[value] += row.count;
        result.total += row.count;
    }
    const QStringList list = column.list.isEmpty() ? SexChoices : listValues(column.list);
    const QStringList labels = orderedLabels(list, counts, unfilled > 0);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QString &label = labels.at(i);
        // Told by position and not by text, so that a stored value that reads just like the label
        // keeps its own count and condition.
        const bool isUnfilled = unfilled > 0 && i + 1 == labels.size(); // "(未填)" comes last
        ReportRow row;
        row.label = label;
        row.count = isUnfilled ? unfilled : counts.value(label);
        // Compared trimmed, as it was grouped, so the condition finds the very rows that were
        // counted.
        row.selection = scope && (isUnfilled ? notFilled(quoted) : Selection{trimmed + u" = ?"_s, {label}});
        result.rows.append(row);
    }
    return result;
}

ReportResult StatisticsReport::ageReport(const Selection &scope)
{
    const QVariantList dateParams = ageOn(m_date).params;
    // The markers of AgeSql stand in the select list, ahead of those in the where clause, so the
    // date parameters go first.
    const auto rows = grouped(m_connection,
                              u"select "_s + AgeSql + u", count(*) from v员工详细资料"_s + whereOf(scope)
                                  + u" group by 1"_s,
                              dateParams + scope.params, 1);
    // One slot more than there are bands, for employees without a readable birth date.
    std::array<qint64, BandFrom.size() + 1> bands{};
    ReportResult result;
    for (const Grouped &row : rows) {
        std::size_t band = BandFrom.size(); // no birth date
        if (!row.key.isNull()) {
            const qint64 age = row.key.toLongLong();
            band = 0;
            // Age 75 passes 60 and 70 and stops before 80, which gives band 2; 105 ends in the
            // last band. A birth date after the report's day gives a negative age, which stays in
            // band 0 and also meets that band's "< 60".
            while (band + 1 < BandFrom.size() && age >= BandFrom[band + 1])
                ++band;
        }
        bands[band] += row.count;
        result.total += row.count;
    }
    const QStringList labels = ageBandLabels();
    for (std::size_t band = 0; band < bands.size(); ++band) {
        // Age bands without employees stay as rows with count 0; only the row for missing birth
        // dates is left out when empty.
        const bool missing = band == BandFrom.size();
        if (missing && bands[band] == 0)
            continue;
        // These conditions repeat the bands in SQL: "between" includes both ends, so band 2 asks
        // for 70 and 79. For a NULL birth date glob gives NULL, and so would "not"; coalesce makes
        // it 0, so that the row is found.
        Selection who;
        if (missing)
            who = {u"not coalesce(出生日期 glob "_s + DateShape + u", 0)"_s, {}};
        else if (band == 0)
            who = {AgeSql + u" < ?"_s, dateParams + QVariantList{BandFrom[1]}};
        else if (band + 1 == BandFrom.size())
            who = {AgeSql + u" >= ?"_s, dateParams + QVariantList{BandFrom[band]}};
        else
            who = {AgeSql + u" between ? and ?"_s, dateParams + QVariantList{BandFrom[band], BandFrom[band + 1] - 1}};
        result.rows.append({labels.at(qsizetype(band)), bands[band], 0, scope && who, {}});
    }
    return result;
}

ReportResult StatisticsReport::departmentReport()
{
    const QList<DepartmentNode> nodes = departments();
    const auto [scope, scopeText] = scopeSelection(nodes);
    QHash<QString, qint64> byName;
    // Counted for the whole company by the name as stored; the scope takes effect through the
    // choice of departments below.
    for (const Grouped &row : grouped(m_connection, u"select 隶属部门, count(*) from v员工详细资料 group by 隶属部门"_s, {}, 1))
        if (!row.key.isNull())
            byName.insert(row.key.toString(), row.count);

    // The bars: the departments right below the scope, each with its whole subtree; within a
    // department's scope its own employees come first as a bar of their own.
    int scopeIndex = -1;
    // scopeSelection has already thrown if the id is not in the tree, so a set scope is found
    // here. Without a scope the index stays -1, which is also the parent of the top departments,
    // so the loop over the bars serves both cases.
    if (m_scope)
        for (int i = 0; i < nodes.size(); ++i)
            if (nodes.at(i).id == *m_scope) {
                scopeIndex = i;
                break;
            }
    ReportResult result;
    result.kind = ReportKind::Department;
    result.scopeText = scopeText;
    if (scopeIndex >= 0) {
        const QString name = nodes.at(scopeIndex).name;
        const qint64 own = byName.value(name, 0);
        if (own > 0)
            result.rows.append({name.trimmed() + u"(本部门)"_s, own, 0, {u"隶属部门 = ?"_s, {name}}, {}});
    }
    for (int i = 0; i < nodes.size(); ++i) {
        if (nodes.at(i).parent != scopeIndex || i == scopeIndex)
            continue;
        const QStringList names = subtreeNames(nodes, i);
        qint64 count = 0;
        QVariantList params;
        for (const QString &name : names) {
            count += byName.value(name, 0);
            params.append(name);
        }
        QStringList marks(names.size(), u"?"_s);
        result.rows.append({nodes.at(i).name.trimmed(), count, 0, {u"隶属部门 in ("_s + marks.join(u',') + u')', params}, {}});
    }
    // Bars with equal counts keep their tree order. The bar of the department's own employees is
    // sorted with the others and leads only when none has a larger count.
    std::stable_sort(result.rows.begin(), result.rows.end(),
                     [](const ReportRow &a, const ReportRow &b) { return a.count > b.count; });
    // The total is the sum of the bars, so an employee whose 隶属部门 is empty or names no department
    // in the tree is not in it.
    for (const ReportRow &row : result.rows)
        result.total += row.count;
    setShares(result);
    return result;
}

ReportResult StatisticsReport::yearReport(const Selection &scope)
{
    // Padded to four digits because the years are compared as text: 987 becomes "0987".
    const auto yearText = [](int year) { return QString::number(year).rightJustified(4, u'0'); };
    const Selection inRange{HasLeftDateSql + u" and "_s + LeftYearSql + u" between ? and ?"_s,
                            {yearText(m_fromYear), yearText(m_toYear)}};
    const Selection where = scope && inRange;
    const auto rows = grouped(m_connection,
                              u"select "_s + LeftYearSql + u", trim(离职类别), count(*) from v员工详细资料"_s
                                  + whereOf(where) + u" group by 1, 2"_s,
                              where.params, 2);
    // A first pass over the rows finds which categories occur in the period, since every year
    // needs the same parts in the same order before any is filled.
    QHash<QString, qint64> partTotals;
    qint64 unfilled = 0;
    for (const Grouped &row : rows) {
        const QString part = keyText(row.part);
        if (part.isEmpty())
            unfilled += row.count;
        else
            partTotals[part] += row.count;
    }
    ReportResult result;
    result.partLabels = orderedLabels(listValues(u"离职类别"_s), partTotals, unfilled > 0);
    const bool unfilledPart = unfilled > 0;
    for (qsizetype i = 0; i < result.partLabels.size(); ++i)
        result.partSelections.append(unfilledPart && i + 1 == result.partLabels.size()
                                         ? notFilled(quoteIdentifier(u"离职类别"_s))
                                         : Selection{u"trim(离职类别) = ?"_s, {result.partLabels.at(i)}});
    QHash<QString, int> partIndex;
    for (int i = 0; i < result.partLabels.size(); ++i)
        partIndex.insert(result.partLabels.at(i), i);
    // keyText gives an empty text for a missing category. Without this entry the lookup below
    // would return 0 and add those employees to the first part.
    if (unfilledPart)
        partIndex.insert(QString(), int(result.partLabels.size()) - 1);

    QHash<QString, int> yearRow;
    // Each year of the period gets a row, also one in which nobody left, so the years have no
    // gaps.
    for (int year = m_fromYear; year <= m_toYear; ++year) {
        ReportRow row;
        row.label = QString::number(year);
        row.parts = QList<qint64>(result.partLabels.size(), 0);
        row.selection = scope && Selection{HasLeftDateSql + u" and "_s + LeftYearSql + u" = ?"_s, {yearText(year)}};
        yearRow.insert(yearText(year), int(result.rows.size()));
        result.rows.append(row);
    }
    for (const Grouped &g : rows) {
        // The query keeps to the same year range, so each key has its row: with 2010 as the first
        // year, "2013" is row 3.
        ReportRow &row = result.rows[yearRow.value(g.key.toString())];
        row.count += g.count;
        row.parts[partIndex.value(keyText(g.part))] += g.count;
        result.total += g.count;
    }
    return result;
}

std::optional<std::pair<int, int>> StatisticsReport::leavingYears()
{
    Recordset rs;
    rs.open(u"select min("_s + LeftYearSql + u"), max("_s + LeftYearSql + u") from v员工详细资料 where "_s
                + HasLeftDateSql,
            m_connection, CursorType::ForwardOnly, LockType::ReadOnly);
    // min and max return one row even when no date matches, with NULL in it, so the row count
    // alone does not show that there are none.
    if (rs.recordCount() == 0 || rs.valueAt(0, 0).isNull())
        return std::nullopt;
    return std::pair{rs.valueAt(0, 0).toInt(), rs.valueAt(0, 1).toInt()};
}
