/*
 * Builds the birthday, elderly and uncertified lists from one shared query, read. Each list
 * supplies its own age expression, condition and order; read adds the condition for the living and
 * the scope from setScope, which therefore has to be set before a list is asked for. The birthday
 * and elderly lists then fill in day and mark, which read leaves empty.
 */
#include "YearRound.h"

#include "core/RuntimeError.h"
#include "core/Value.h"
#include "data/Connection.h"
#include "data/RowReader.h"
#include "statistics/StatisticsReport.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

/// The day of the birthday of someone born on birth in year: 29 February is 1 March of a
/// common year, when the statistics' rule makes them a year older.
QDate birthdayIn(const QDate &birth, int year)
{
    // Born on 29 February 1944: 29 February in 2024, but 1 March in 2023.
    const QDate day(year, birth.month(), birth.day());
    return day.isValid() ? day : QDate(year, 3, 1);
}

QString birthdayMark(int age)
{
    if (age > 100)
        return u"百岁以上"_s;
    if (age == 100)
        return u"百岁"_s;
    if (age == 70 || age == 80 || age == 90)
        return u"整寿"_s;
    return {};
}

} // namespace

QStringList ElderlyList::bandLabels()
{
    return {u"80-89岁"_s, u"90-99岁"_s, u"100岁及以上"_s};
}

QString YearLists::livingClause()
{
    // In SQL a comparison with NULL is not true, so without coalesce people with no 状态 would
    // vanish. A single NULL in the subquery would likewise make "not in" reject everybody.
    return u"coalesce(状态, '') <> '去世' and 员工编号 not in (select 员工编号 from 去世登记 where 员工编号 is not null)"_s;
}

QList<YearPerson> YearLists::read(const QString &select, const QVariantList &selectParams, const QString &where,
                                  const QVariantList &whereParams, const QString &orderBy)
{
    QString clause = livingClause() + u" and ("_s + where + u')';
    // The values must follow the order of the "?" marks in the statement: select, where, then
    // scope.
    QVariantList params = selectParams + whereParams;
    if (!m_scope.clause.isEmpty()) {
        clause += u" and ("_s + m_scope.clause + u')';
        params += m_scope.params;
    }
    RowReader rows(m_connection,
                   u"select 员工编号, 姓名, 隶属部门, 出生日期, "_s + select + u" from v员工详细资料 where "_s + clause
                       + u" order by "_s + orderBy,
                   params);
    QList<YearPerson> people;
    while (rows.next()) {
        YearPerson person;
        person.number = rows.text(0);
        person.name = rows.text(1);
        person.department = rows.text(2);
        person.birth = Value::parseDate(rows.text(3)).value_or(QDate());
        person.age = rows.value(4).toInt();
        people.append(std::move(person));
    }
    return people;
}

QList<YearPerson> YearLists::birthdays(const QDate &first, int days)
{
    if (days < 1 || days > MaxDays)
        throw RuntimeError(ErrInvalidArgument, u"提前天数应在 1 到 %1 之间。"_s.arg(MaxDays));
    // The first day counts, so 10 days from 28 December end on 6 January.
    const QDate last = first.addDays(days - 1);
    // A birthday on a day of the window makes the age on its last day one more than on the day
    // before its first.
    const Selection atEnd = StatisticsReport::ageOn(last);
    const Selection before = StatisticsReport::ageOn(first.addDays(-1));
    // The age clause of the last day appears twice, in the select and in the condition, so its
    // parameters are passed twice, ahead of those of before.
    QList<YearPerson> people = read(atEnd.clause, atEnd.params, atEnd.clause + u" > "_s + before.clause,
                                    atEnd.params + before.params, u"员工编号"_s);
    for (YearPerson &person : people) {
        person.day = birthdayIn(person.birth, first.year());
        // In a window from 28 December, a birthday on 3 January first falls before the window and
        // so moves to the next year.
        if (person.day < first)
            person.day = birthdayIn(person.birth, first.year() + 1);
        person.mark = birthdayMark(person.age);
    }
    // A stable sort keeps the query's order by 员工编号 among people with the same day.
    std::stable_sort(people.begin(), people.end(),
                     [](const YearPerson &a, const YearPerson &b) { return a.day < b.day; });
    return people;
}

ElderlyList YearLists::elderly(const QDate &day)
{
    const Selection age = StatisticsReport::ageOn(day);
    ElderlyList list;
    // Column 5 is the age, which read selects after its four fixed columns.
    list.people = read(age.clause, age.params, age.clause + u" >= 80"_s, age.params,
                       u"5 desc, 员工编号"_s);
    const QStringList labels = ElderlyList::bandLabels();
    for (YearPerson &person : list.people) {
        // The query lets through nobody under 80, so band 0 is exactly 80 to 89; an age of 95
        // gives band 1.
        const int band = person.age >= 100 ? 2 : person.age >= 90 ? 1 : 0;
        person.day = day;
        person.mark = labels.at(band);
        ++list.bands[std::size_t(band)];
    }
    return list;
}

QList<YearPerson> YearLists::uncertified(int year)
{
    // This list has no age, but read expects a fifth column, so null fills the place.
    return read(u"null"_s, {},
                u"员工编号 not in (select 员工编号 from 资格认证 where 认证年度 = ? and 员工编号 is not null)"_s,
                {year}, u"隶属部门, 员工编号"_s);
}
