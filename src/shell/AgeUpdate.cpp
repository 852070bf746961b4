#include "shell/AgeUpdate.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "text/Age.h"

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

int updateStoredAges(Connection &connection, const QDate &day)
{
    std::vector<std::pair<QVariant, int>> stale; // 员工编号, the age it should show
    {
        Recordset rs;
        rs.open(u"select 员工编号, 出生日期, 年龄 from 员工详细资料"_s, connection, CursorType::ForwardOnly,
                LockType::ReadOnly);
        for (; !rs.eof(); rs.moveNext()) {
            const std::optional<int> age = Age::on(rs.field(1).value(), day);
            if (!age)
                continue;
            const QVariant stored = rs.field(2).value();
            if (!stored.isNull() && stored.toInt() == *age)
                continue;
            stale.emplace_back(rs.field(0).value(), *age);
        }
    }
    if (stale.empty())
        return 0;
    Transaction transaction(connection);
    ChangeLog::Note note(connection, u"年龄更新：%1人"_s.arg(stale.size()));
    for (const auto &[number, age] : stale)
        connection.execute(u"update 员工详细资料 set 年龄 = ? where 员工编号 = ?"_s, {age, number});
    transaction.commit();
    return int(stale.size());
}
