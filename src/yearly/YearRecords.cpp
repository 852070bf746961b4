/*
 * Records yearly certifications and deaths, each batch in one transaction that is committed only
 * after its last number. Both record functions check the date first and then each number through
 * statusOf, so an exception for one number leaves before the commit. A death registration saves
 * the employee's previous 状态 in its own row, and undo depends on that copy to put the status back.
 */
#include "YearRecords.h"

#include "core/RuntimeError.h"
#include "core/Value.h"
#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/RowReader.h"

using namespace Qt::StringLiterals;

namespace {

void refuseFuture(const QDate &date, const QDate &today, const QString &what)
{
    // Tested first because an invalid date is not later than today and would pass the next check.
    // Today itself is accepted.
    if (!date.isValid())
        throw RuntimeError(ErrInvalidArgument, u"请输入%1。"_s.arg(what));
    if (date > today)
        throw RuntimeError(ErrInvalidArgument, u"%1不能晚于今天。"_s.arg(what));
}

/// The stored 状态 of number; raises when no employee has it.
QVariant statusOf(Connection &connection, const QString &number)
{
    RowReader rows(connection, u"select 状态 from 员工详细资料 where 员工编号 = ?"_s, {number});
    if (!rows.next())
        throw RuntimeError(ErrInvalidArgument, u"找不到员工编号为“%1”的员工。"_s.arg(number));
    return rows.value(0);
}

bool exists(Connection &connection, const QString &sql, const QVariantList &params)
{
    RowReader rows(connection, sql, params);
    return rows.next();
}

} // namespace

namespace Certification {

CertifyResult record(Connection &connection, const QStringList &numbers, const QDate &date, const QString &way,
                     const QString &note, const QDate &today)
{
    refuseFuture(date, today, u"认证日期"_s);
    if (!certificationWays().contains(way))
        throw RuntimeError(ErrInvalidArgument, u"认证方式应为%1之一。"_s.arg(certificationWays().join(u'、')));
    CertifyResult result;
    Transaction transaction(connection);
    for (const QString &number : numbers) {
        // Called only for its exception when no employee has the number; the status is not used.
        statusOf(connection, number);
        // Also catches a number listed twice: the second time it finds the row just inserted and
        // goes to already.
        if (isCertified(connection, number, date.year())) {
            result.already << number;
            continue;
        }
        // A blank note is stored as NULL, any other exactly as typed, with its outer spaces.
        connection.execute(u"insert into 资格认证 (员工编号, 认证年度, 认证日期, 认证方式, 备注, 登记人) values (?, ?, ?, ?, ?, ?)"_s,
                           {number, date.year(), date, way, note.trimmed().isEmpty() ? QVariant() : QVariant(note),
                            ChangeLog::currentAccount()});
        ++result.added;
    }
    transaction.commit();
    return result;
}

bool isCertified(Connection &connection, const QString &number, int year)
{
    return exists(connection, u"select 1 from 资格认证 where 员工编号 = ? and 认证年度 = ?"_s, {number, year});
}

} // namespace Certification

namespace DeathRegister {

void record(Connection &connection, const QStringList &numbers, const QDate &date, const QString &note,
            const QDate &today)
{
    refuseFuture(date, today, u"去世日期"_s);
    const QString dead = QString::fromUtf16(DeadStatus);
    Transaction transaction(connection);
    for (const QString &number : numbers) {
        // Read before the update below; afterwards it would be 去世, and undo would have no former
        // status to restore.
        const QVariant status = statusOf(connection, number);
        // A number listed twice raises here on its second turn and ends the whole batch, unlike a
        // repeated certification.
        if (of(connection, number))
            throw RuntimeError(ErrInvalidArgument, u"员工编号为“%1”的员工已登记去世。"_s.arg(number));
        connection.execute(u"insert into 去世登记 (员工编号, 去世日期, 备注, 原状态, 登记人) values (?, ?, ?, ?, ?)"_s,
                           {number, date, note.trimmed().isEmpty() ? QVariant() : QVariant(note), status,
                            ChangeLog::currentAccount()});
        connection.execute(u"update 员工详细资料 set 状态 = ? where 员工编号 = ?"_s, {dead, number});
    }
    if (!exists(connection, u"select 1 from 状态 where 状态 = ?"_s, {dead}))
        connection.execute(u"insert into 状态 (状态) values (?)"_s, {dead});
    transaction.commit();
}

std::optional<DeathEntry> of(Connection &connection, const QString &number)
{
    RowReader rows(connection, u"select 去世日期, 备注, 原状态 from 去世登记 where 员工编号 = ?"_s, {number});
    if (!rows.next())
        return std::nullopt;
    // A date that cannot be parsed becomes a null date, but the entry is still returned, so record
    // still sees the death as registered.
    return DeathEntry{Value::parseDate(rows.text(0)).value_or(QDate()), rows.text(1), rows.text(2)};
}

void undo(Connection &connection, const QString &number)
{
    Transaction transaction(connection);
    QVariant former;
    {
        // The value is kept as a QVariant rather than text, so that NULL stays distinct from an
        // empty status.
        RowReader rows(connection, u"select 原状态 from 去世登记 where 员工编号 = ?"_s, {number});
        if (!rows.next())
            throw RuntimeError(ErrInvalidArgument, u"员工编号为“%1”的员工没有去世登记。"_s.arg(number));
        former = rows.value(0);
    }
    // The status as it was stored, NULL too.
    connection.execute(u"update 员工详细资料 set 状态 = ? where 员工编号 = ? and 状态 = ?"_s,
                       {former, number, QString::fromUtf16(DeadStatus)});
    // Runs whether or not the update matched: if 状态 was changed since, that status stays and only
    // the registration goes.
    connection.execute(u"delete from 去世登记 where 员工编号 = ?"_s, {number});
    transaction.commit();
}

} // namespace DeathRegister
