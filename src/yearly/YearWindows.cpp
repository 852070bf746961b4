/*
 * Builds the small pieces that the certification and death forms share: a date box, a label tied
 * to its field, the line naming the people concerned and the message for a failed write. Nothing
 * is kept between calls; widgets belong to the parent passed in, and names are read through the
 * caller's connection.
 */
#include "YearWindows.h"

#include "core/RuntimeError.h"
#include "core/Value.h"
#include "data/Connection.h"
#include "data/RowReader.h"
#include "platform/Desktop.h"
#include "shell/modManage.h"

#include <QDate>
#include <QDateEdit>
#include <QHash>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace YearWindows {

QDateEdit *dateBox(QWidget *parent, const QString &name)
{
    auto *box = new QDateEdit(QDate::currentDate(), parent);
    box->setObjectName(name);
    box->setDisplayFormat(u"yyyy-M-d"_s);
    box->setCalendarPopup(true);
    box->setDateRange(Value::minDate(), Value::maxDate());
    return box;
}

QLabel *buddyLabel(const QString &caption, QWidget *field, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    label->setBuddy(field);
    return label;
}

QString whoText(Connection &connection, const QStringList &numbers)
{
    if (numbers.isEmpty())
        return {};
    // The names of the first few; the rest are counted.
    constexpr int Named = 3;
    const QStringList first = numbers.mid(0, Named);
    QHash<QString, QString> names;
    // One placeholder for each number asked for: three numbers give in (?,?,?). The rows come in
    // no fixed order, so the names are kept by number and put in order below.
    RowReader rows(connection,
                   u"select 员工编号, 姓名 from 员工详细资料 where 员工编号 in ("_s
                       + QStringList(first.size(), u"?"_s).join(u',') + u')',
                   QVariantList(first.cbegin(), first.cend()));
    while (rows.next())
        names.insert(rows.text(0), rows.text(1));
    if (numbers.size() == 1)
        return (numbers.first() + u' ' + names.value(numbers.first())).trimmed();
    QStringList shown;
    // A number without a row is shown as itself, so nobody drops out of the line.
    for (const QString &number : first)
        shown << names.value(number, number);
    if (numbers.size() <= Named)
        return shown.join(u'、') + u" 共 %1 人"_s.arg(numbers.size());
    // Five numbers give three names and 等 5 人; two give both names and 共 2 人.
    return shown.join(u'、') + u"等 %1 人"_s.arg(numbers.size());
}

void reportRefusal(const std::exception &error)
{
    const auto *runtime = dynamic_cast<const RuntimeError *>(&error);
    if (runtime && runtime->number() == ErrInvalidArgument) {
        MsgBox(runtime->description(), MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    ReportError(error);
}

} // namespace YearWindows
