/*
 * Keeps each account's choice of roster columns as one tab-separated setting and turns the names
 * into column positions for RosterReport.
 */
#include "RosterColumns.h"

#include "RosterReport.h"
#include "platform/Settings.h"
#include "platform/Desktop.h"

using namespace Qt::StringLiterals;

namespace {

const QString Section = u"Roster"_s;

} // namespace

namespace RosterColumns {

QStringList defaults()
{
    return {RowNumber, u"员工编号"_s, u"姓名"_s, u"性别"_s, u"出生日期"_s, u"年龄"_s, u"隶属部门"_s,
            u"职务"_s, u"离职类别"_s, u"离职日期"_s, u"联系电话"_s, u"身份证号"_s};
}

QStringList remembered(const QString &account)
{
    const QString stored = GetSetting(appTitle(), Section, u"Columns_"_s + account);
    const QStringList names = stored.split(u'\t', Qt::SkipEmptyParts);
    // An account with nothing stored, or with an empty list remembered, gets the usual columns.
    return names.isEmpty() ? defaults() : names;
}

void remember(const QString &account, const QStringList &names)
{
    SaveSetting(appTitle(), Section, u"Columns_"_s + account, names.join(u'\t'));
}

QList<int> positions(const QStringList &names, const QStringList &fields)
{
    QList<int> out;
    // 序号 is tested first, so it gives the row-number mark even where a field has that name.
    for (const QString &name : names) {
        if (name == RowNumber)
            out.append(RosterReport::RowNumber);
        else if (const qsizetype at = fields.indexOf(name); at >= 0)
            out.append(int(at));
    }
    return out;
}

} // namespace RosterColumns
