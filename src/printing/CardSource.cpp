/*
 * Reads from the database what the cards print: the company's name and one CardRecord for each
 * employee number found. readCards uses one Recordset for two queries per number, details first
 * and photo second, so what the first row gives must be copied out before the second query opens.
 */
#include "CardSource.h"

#include "text/Age.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Schema.h"

using namespace Qt::StringLiterals;

QString companyName(Connection &connection)
{
    Recordset rs;
    rs.open(u"select 公司名称 from 公司信息"_s, connection, CursorType::Static, LockType::ReadOnly);
    return rs.eof() ? QString() : rs.field(0).text().trimmed();
}

QList<CardRecord> readCards(Connection &connection, const QStringList &numbers)
{
    QList<CardRecord> cards;
    cards.reserve(numbers.size());
    Recordset rs;
    for (const QString &number : numbers) {
        rs.open(u"select * from v员工详细资料 where 员工编号 = ?"_s, connection, CursorType::Static,
                LockType::ReadOnly, {number});
        if (!rs.eof()) {
            CardRecord card;
            const int fields = rs.fieldCount();
            for (int i = 0; i < fields; ++i)
                card.values.insert(rs.fieldName(i), rs.field(i).text());
            // Replaces the view's 年龄 with the age as of today, while the row with both raw values
            // is still open.
            if (card.values.contains(u"年龄"_s) && card.values.contains(u"出生日期"_s))
                card.values.insert(u"年龄"_s, Age::shown(rs.field(u"出生日期"_s).value(), rs.field(u"年龄"_s).value(),
                                                         QDate::currentDate()));
            card.photoPath = card.values.value(u"照片路径"_s).trimmed();
            cards.append(std::move(card));
            rs.close();
            rs.open(u"select 照片 from %1 where 员工编号 = ?"_s.arg(Schema::photoTable().name), connection,
                    CursorType::ForwardOnly, LockType::ReadOnly, {number});
            // The card has been moved into the list, so the photo goes to its last entry. Without
            // a photo row the card stays, with no photo set.
            if (!rs.eof())
                cards.last().photo = rs.field(0).value().toByteArray();
        }
        rs.close();
    }
    return cards;
}
