#include "shell/AgeUpdate.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/PreparedStatement.h"
#include "data/RowReader.h"
#include "text/Age.h"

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
    // Prepared once: after years unopened nearly every stored age is stale, and preparing an
    // update of a table with triggers costs more than running it.
    PreparedStatement update(connection, u"update 员工详细资料 set 年龄 = ? where 员工编号 = ?"_s);
    for (const auto &[number, age] : stale)
        update.execute({age, number});
    transaction.commit();
    return int(stale.size());
}
