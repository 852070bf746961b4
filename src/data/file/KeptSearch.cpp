#include "data/file/KeptCounts.h"
#include "data/file/KeptCountsParts.h"

#include "data/file/SearchIndex.h"

#include <QHash>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

// The short searches of the query bar served through the kept tables, and the counts and keys
// read from them in place of the rows.
namespace KeptCounts {

using namespace Parts;

namespace {

/// The literal stretches of typed between the wildcards % and _, as characters.
QList<QList<char32_t>> stretchesOf(const QString &typed)
{
    QList<QList<char32_t>> all(1);
    for (const char32_t c : typed.toUcs4()) {
        if (c == U'%' || c == U'_')
            all.append(QList<char32_t>());
        else
            all.last().append(c);
    }
    return all;
}

/// c folded as LIKE folds it: ASCII letters only.
char32_t folded(char32_t c)
{
    return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

QString foldedText(const QList<char32_t> &stretch)
{
    QList<char32_t> f;
    for (const char32_t c : stretch)
        f.append(folded(c));
    return QString::fromUcs4(f.constData(), f.size());
}

QString nameClause()
{
    return u"%1 like ? and (员工编号 in (select 员工编号 from %2 where 词 = ?) or 员工编号 is null)"_s.arg(
        quoteIdentifier(NameColumn), NameGrams);
}

/// The names holding one or two characters typed without wildcards: the kept table answers alone
/// (ASCII letters fold the same in a value's pieces as in the whole), and in the number's order.
QString nameOnlyClause()
{
    return u"员工编号 in (select 员工编号 from %1 where 词 = ?)"_s.arg(NameGrams);
}

QString plainClause(const QString &column)
{
    return quoteIdentifier(column) + u" like ?"_s;
}

/// The typed text of a pattern "%typed%" when it is one or two characters without wildcards.
std::optional<QString> shortLiteral(const QVariant &pattern)
{
    if (pattern.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString p = pattern.toString();
    if (p.size() < 3 || !p.startsWith(u'%') || !p.endsWith(u'%'))
        return std::nullopt;
    const QString typed = p.mid(1, p.size() - 2);
    const QList<QList<char32_t>> stretches = stretchesOf(typed);
    if (stretches.size() != 1 || stretches.first().isEmpty() || stretches.first().size() > 2)
        return std::nullopt;
    return foldedText(stretches.first());
}

/// Whether the short counts are kept for every employee (no value too long to split).
bool shortKept(sqlite3 *db)
{
    return one(db, u"SELECT count(*) FROM %1 WHERE 列 = '' AND 词 = '' AND 人数 > 0"_s.arg(Grams)) == 0;
}

/// Whether the short counts are kept for every employee, and whether every employee has a
/// number, read together.
struct Standing {
    bool split = false;
    bool numbered = false;
};

Standing standing(sqlite3 *db)
{
    auto stmt = Engine::prepare(db, u"SELECT (SELECT count(*) FROM %1 WHERE 列 = '' AND 词 = '' AND 人数 > 0), "
                                     "(SELECT count(*) FROM %2 WHERE 员工编号 IS NULL)"_s.arg(Grams, Employees).toUtf8());
    if (!Engine::step(db, stmt.get()))
        return {};
    return {sqlite3_column_int64(stmt.get(), 0) == 0, sqlite3_column_int64(stmt.get(), 1) == 0};
}

/// The employees the view leaves out (no department, or one that does not exist).
qint64 outsideTheView(sqlite3 *db)
{
    return one(db, u"SELECT (SELECT coalesce(sum(人数), 0) FROM %1) - (SELECT coalesce(sum(c.人数), 0) FROM %1 AS c "
                    "JOIN 隶属部门 AS d ON c.部门 = d.id)"_s.arg(HeadTable));
}

/// The employees (in the view or not) whose value of column holds gram; the short counts must be kept.
qint64 heldBy(sqlite3 *db, const QString &column, const QString &gram)
{
    return one(db, u"SELECT coalesce((SELECT 人数 FROM %1 WHERE 列 = ? AND 词 = ?), 0)"_s.arg(Grams), {column, gram});
}

std::optional<qint64> gramCount(sqlite3 *db, const QString &column, const QString &gram)
{
    if (!shortKept(db) || outsideTheView(db) != 0)
        return std::nullopt;
    return heldBy(db, column, gram);
}

/// Terms of the trigram index asked for at most for one piece.
constexpr qsizetype MostTerms = 200;

/// The trigrams that hold piece (one or two characters, folded) in a value of column of three
/// characters or more, made from the pairs of characters the column holds, by where the piece
/// stands in them: a value that holds the piece holds one of them, and most such values one of
/// each group. Empty when the column holds a pair the engine splits otherwise.
std::optional<QList<QStringList>> trigramsHolding(sqlite3 *db, const QString &column, const QList<char32_t> &piece)
{
    QHash<char32_t, QList<char32_t>> after, before;
    auto pairs = Engine::prepare(db, u"SELECT 词 FROM %1 WHERE 列 = ? AND length(词) = 2 AND 人数 > 0"_s.arg(Grams).toUtf8());
    Engine::bind(db, pairs.get(), {column});
    while (Engine::step(db, pairs.get())) {
        const QList<uint> pair = textAt(pairs.get(), 0).toUcs4();
        if (pair.size() != 2)
            return std::nullopt;
        after[char32_t(pair[0])].append(char32_t(pair[1]));
        before[char32_t(pair[1])].append(char32_t(pair[0]));
    }
    QList<QStringList> groups;
    const auto group = [&groups] { groups.append(QStringList()); };
    const auto add = [&groups](char32_t a, char32_t b, char32_t c) {
        const char32_t trigram[3] = {a, b, c};
        QString term = QString::fromUcs4(trigram, 3);
        term.replace(u'"', u"\"\""_s);
        groups.last().append(u'"' + term + u'"');
    };
    if (piece.size() == 2) {
        group();
        for (const char32_t y : after.value(piece[1]))
            add(piece[0], piece[1], y);
        group();
        for (const char32_t x : before.value(piece[0]))
            add(x, piece[0], piece[1]);
    } else {
        const char32_t a = piece[0];
        group();
        for (const char32_t y : after.value(a))
            for (const char32_t z : after.value(y))
                add(a, y, z);
        group();
        for (const char32_t x : before.value(a))
            for (const char32_t z : after.value(a))
                add(x, a, z);
        group();
        for (const char32_t y : before.value(a))
            for (const char32_t x : before.value(y))
                add(x, y, a);
    }
    return groups;
}

/// A piece held by few employees is looked for through the trigram index: its trigrams from the
/// pairs the column holds, taken only when they reach every employee the kept count says holds
/// the piece (values of fewer than three characters have no trigram). Each lookup of a term
/// costs about the same: the smallest group of them that reaches everyone is taken, else all.
std::optional<IndexedCondition> rareThroughIndex(sqlite3 *db, const QString &column, const QString &typed,
                                                 const QList<char32_t> &piece, qint64 holders, bool numbered)
{
    const qint64 employees = one(db, u"SELECT coalesce(sum(人数), 0) FROM %1"_s.arg(HeadTable));
    // Past this the list's first screen comes sooner from the number's order, checking each row
    // (about 7,000 of a million employees on a 15-core machine).
    if (holders * 200 > employees || !SearchIndex::isPresent(db))
        return std::nullopt;
    std::optional<QList<QStringList>> groups = trigramsHolding(db, column, piece);
    if (!groups)
        return std::nullopt;
    QStringList all;
    for (const QStringList &terms : *groups)
        all += terms;
    all.removeDuplicates();
    std::sort(groups->begin(), groups->end(), [](const QStringList &a, const QStringList &b) { return a.size() < b.size(); });
    groups->append(all);
    const QString c = quoteIdentifier(column);
    const QString reach = u"SELECT count(*) FROM %1 WHERE rowid IN (SELECT rowid FROM %2 WHERE %3 MATCH ?) AND %3 LIKE ?"_s.arg(
        Employees, QString::fromUtf16(SearchIndex::Table), c);
    for (const QStringList &terms : std::as_const(*groups)) {
        if (terms.isEmpty() || terms.size() > MostTerms)
            continue;
        const QString query = terms.join(u" OR "_s);
        if (one(db, reach, {query, u'%' + foldedText(piece) + u'%'}) == holders)
            return SearchIndex::candidatesCondition(column, typed, query, numbered);
    }
    return std::nullopt;
}

} // namespace

std::optional<IndexedCondition> shortCondition(sqlite3 *db, const QString &column, const QString &typed)
{
    if (!shortColumns().contains(column) || !isPresent(db))
        return std::nullopt;
    const QList<QList<char32_t>> stretches = stretchesOf(typed);
    qsizetype longest = 0;
    for (const QList<char32_t> &stretch : stretches)
        longest = std::max(longest, stretch.size());
    // Three characters or more are the trigram index's; wildcards alone match nearly everybody.
    if (longest == 0 || longest > 2)
        return std::nullopt;
    const QString pattern = u'%' + typed + u'%';
    const bool name = column == NameColumn;
    const Standing now = standing(db);
    if (!now.split) {
        if (name || stretches.size() != 1)
            return std::nullopt;
        return IndexedCondition{plainClause(column), {pattern}};
    }
    // Every piece between the wildcards must be in a value that matches: the one held by the
    // fewest employees narrows the rows, and one held by nobody leaves none.
    QList<char32_t> rarest; // folded
    qint64 fewest = std::numeric_limits<qint64>::max();
    for (const QList<char32_t> &stretch : stretches) {
        if (stretch.isEmpty())
            continue;
        const qint64 holders = heldBy(db, column, foldedText(stretch));
        if (holders == 0)
            return IndexedCondition{plainClause(column) + u" and 0"_s, {pattern}};
        if (holders < fewest) {
            fewest = holders;
            rarest.clear();
            for (const char32_t c : stretch)
                rarest.append(folded(c));
        }
    }
    if (name) {
        if (stretches.size() == 1 && now.numbered)
            return IndexedCondition{nameOnlyClause(), {foldedText(rarest)}};
        return IndexedCondition{nameClause(), {pattern, foldedText(rarest)}};
    }
    if (auto indexed = rareThroughIndex(db, column, typed, rarest, fewest, now.numbered))
        return indexed;
    if (stretches.size() != 1)
        return std::nullopt;
    return IndexedCondition{plainClause(column), {pattern}};
}

bool numbersSortAsPinyin(sqlite3 *db)
{
    try {
        return isPresent(db)
            && one(db, u"SELECT coalesce((SELECT 人数 FROM %1 WHERE 列 = '员工编号' AND 词 = ''), 0)"_s.arg(Grams)) == 0;
    } catch (const RuntimeError &) {
        return false;
    }
}

std::optional<qint64> countOf(sqlite3 *db, const QByteArray &from, const QVariantList &params)
{
    const QString text = QString::fromUtf8(from).simplified();
    const QString view = u"from v员工详细资料"_s;
    if (!text.startsWith(view, Qt::CaseInsensitive))
        return std::nullopt;
    const QString rest = text.mid(view.size()).trimmed();
    try {
        if (rest.isEmpty()) {
            if (!params.isEmpty())
                return std::nullopt;
            const std::optional<Heads> counted = heads(db);
            return counted ? std::optional<qint64>(counted->total) : std::nullopt;
        }
        if (!rest.startsWith(u"where "_s, Qt::CaseInsensitive) || params.isEmpty() || !isPresent(db))
            return std::nullopt;
        const QString clause = rest.mid(6);
        // A piece held by nobody: nothing matches.
        for (const QString &column : shortColumns())
            if (clause == plainClause(column) + u" and 0"_s && params.size() == 1)
                return 0;
        if (clause == nameOnlyClause() && params.size() == 1) {
            const QString typed = params.first().toString();
            if (typed.isEmpty() || typed.toUcs4().size() > 2)
                return std::nullopt;
            const Standing now = standing(db);
            if (!now.split || !now.numbered || outsideTheView(db) != 0)
                return std::nullopt;
            return heldBy(db, NameColumn, typed);
        }
        const std::optional<QString> gram = shortLiteral(params.first());
        if (!gram)
            return std::nullopt;
        for (const QString &column : shortColumns()) {
            const bool name = column == NameColumn;
            if (clause != (name ? nameClause() : plainClause(column)) || params.size() != (name ? 2 : 1))
                continue;
            if (name && params.at(1).toString() != *gram)
                return std::nullopt;
            return gramCount(db, column, *gram);
        }
    } catch (const RuntimeError &) {
    }
    return std::nullopt;
}

std::optional<KeptKeyset> keysetOf(sqlite3 *db, const QByteArray &key, const QByteArray &from, const QVariantList &params)
{
    const QString number = quoteIdentifier(u"员工编号"_s);
    const QString text = QString::fromUtf8(from).simplified();
    const auto is = [&text](const QString &order) {
        return text.compare(u"from v员工详细资料 where %1 order by %2"_s.arg(nameOnlyClause(), order), Qt::CaseInsensitive) == 0;
    };
    if (params.size() != 1 || QString::fromUtf8(key) != number || !(is(number) || is(u"员工编号"_s)))
        return std::nullopt;
    try {
        // Every employee numbered, split and in the view once (the view joins each to an existing
        // department): the kept rows of the piece are then exactly the view's rows, and both
        // sort their numbers by their bytes.
        if (!isPresent(db))
            return std::nullopt;
        const Standing now = standing(db);
        if (!now.split || !now.numbered || outsideTheView(db) != 0)
            return std::nullopt;
    } catch (const RuntimeError &) {
        return std::nullopt;
    }
    // The rows of a page are looked up by their keys, each checked against the kept table: the
    // condition as typed would read every number of the piece first.
    return KeptKeyset{u"SELECT 员工编号 FROM %1 WHERE 词 = ? ORDER BY 员工编号"_s.arg(NameGrams).toUtf8(),
                      u"FROM v员工详细资料 WHERE EXISTS (SELECT 1 FROM %1 AS s WHERE s.词 = ? "
                      "AND s.员工编号 = v员工详细资料.员工编号)"_s.arg(NameGrams).toUtf8()};
}

} // namespace KeptCounts
