#include "shell/AgeUpdate.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/PreparedStatement.h"
#include "data/RowReader.h"
#include "text/Age.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

int updateStoredAges(Connection &connection, const QDate &day)
{
    std::vector<std::pair<QVariant, int>> stale; // 员工编号, the age it should show
    {
        RowReader rows(connection, u"select 员工编号, 出生日期, 年龄 from 员工详细资料"_s);
        while (rows.next()) {
            const std::optional<int> age = Age::on(rows.value(1), day);
            if (!age)
                continue;
            const QVariant stored = rows.value(2);
            if (!stored.isNull() && stored.toInt() == *age)
                continue;
            stale.emplace_back(rows.value(0), *age);
        }
    }
    if (stale.empty())
        return 0;
    Transaction transaction(connection);
    ChangeLog::Note note(connection, u"年龄更新：%1人"_s.arg(stale.size()));
    // After years unopened nearly every stored age is stale: the ages are written a few hundred
    // people to a statement, prepared once, so that neither preparing an update of a table with
    // triggers nor a server's round trip is paid for every person.
    constexpr std::size_t PerStatement = 500;
    const auto statementFor = [](std::size_t people) {
        QString sql = u"update 员工详细资料 set 年龄 = case 员工编号"_s;
        for (std::size_t i = 0; i < people; ++i)
            sql += u" when ? then cast(? as integer)"_s;
        sql += u" end where 员工编号 in (?"_s + u", ?"_s.repeated(qsizetype(people) - 1) + u')';
        return sql;
    };
    std::optional<PreparedStatement> full;
    for (std::size_t start = 0; start < stale.size(); start += PerStatement) {
        const std::size_t people = std::min(PerStatement, stale.size() - start);
        QVariantList params;
        params.reserve(qsizetype(people) * 3);
        for (std::size_t i = start; i < start + people; ++i)
            params << stale[i].first << stale[i].second;
        for (std::size_t i = start; i < start + people; ++i)
            params << stale[i].first;
        if (people < PerStatement) {
            connection.execute(statementFor(people), params);
            continue;
        }
        if (!full)
            full.emplace(connection, statementFor(PerStatement));
        full->execute(params);
    }
    transaction.commit();
    return int(stale.size());
}
