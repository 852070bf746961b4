#pragma once

#include "data/Connection.h"

#include <QString>
#include <QStringList>
#include <QVariant>

/// A small fixed company for the statistics, its counts worked out by hand in the tests.
///
/// Departments in the tree's order (层次, id): 总部, 销售部 (level 1); 华东销售 (under 销售部),
/// 财务部 (under 总部), 孤儿部 (level 2, its parent 不存在 is no department, so the tree hangs it
/// under the first department of its level, 华东销售); 上海组 (level 3, under 华东销售).
/// Ids in order of creation: 总部 1, 销售部 2, 华东销售 3, 上海组 4, 财务部 5, 孤儿部 6.
///
/// Every stored 年龄 is 50: the age bands must come from 出生日期.
namespace StatisticsCompany {

enum Department { HQ = 1, Sales = 2, SalesEast = 3, Shanghai = 4, Finance = 5, Orphan = 6 };

inline void fill(Connection &db)
{
    using namespace Qt::StringLiterals;
    const QList<QVariantList> departments = {
        {u"总部"_s, u""_s, 1}, {u"销售部"_s, u""_s, 1}, {u"华东销售"_s, u"销售部"_s, 2},
        {u"上海组"_s, u"华东销售"_s, 3}, {u"财务部"_s, u"总部"_s, 2}, {u"孤儿部"_s, u"不存在"_s, 2},
    };
    for (const QVariantList &d : departments)
        db.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values (?, ?, '', ?)"_s, d);
    const QVariant null;
    // A blank text in a date column, as old files hold it; the server's date column holds none.
    const QVariant blankDate = !db.can(EngineFeature::SingleFile) ? null : QVariant(u""_s);
    // 员工编号, 隶属部门, 姓名, 性别, 出生日期, 民族, 政治面貌, 学历, 离职类别, 离职日期, 状态
    const QList<QVariantList> employees = {
        {u"E01"_s, HQ, u"张一"_s, u"男"_s, u"1964-05-10"_s, u"汉族"_s, u"中共党员"_s, u"本科"_s, u"退休"_s, u"2020-05-10"_s, u"退休"_s},
        {u"E02"_s, HQ, u"王二"_s, u"女"_s, u"1954-05-10"_s, u"回族"_s, u"群众"_s, u"高中"_s, u"退休"_s, u"2015-06-01"_s, u"退休"_s},
        {u"E03"_s, Sales, u"李三"_s, u"男"_s, u"1944-02-29"_s, u"汉族"_s, u"中共党员"_s, u"大专"_s, u"辞职"_s, u"2010-03-15"_s, u"离职"_s},
        {u"E04"_s, SalesEast, u"赵四"_s, u"女"_s, u"1934-03-01"_s, u"满族"_s, null, u"初中"_s, u""_s, null, u"退休"_s},
        {u"E05"_s, Shanghai, u"钱五"_s, u"男"_s, u"1924-12-31"_s, u"火星族"_s, u"无党派人士"_s, u"小学"_s, u"退休"_s, u"2020-01-01"_s, u"返聘"_s},
        {u"E06"_s, Finance, u"孙六"_s, null, null, u"汉族"_s, u"群众"_s, u"本科"_s, u"合同到期"_s, u"2020-12-31"_s, u"离职"_s},
        {u"E07"_s, Orphan, u"周七"_s, u"女"_s, blankDate, u""_s, u"共青团员"_s, u"博士后"_s, u"下岗"_s, u"2015-07-01"_s, u"  "_s},
        {u"E08"_s, Shanghai, u"吴八"_s, u"男"_s, u"1963-02-28"_s, u"汉族"_s, u"中共党员"_s, u"本科"_s, u"退休"_s, u"2023-02-28"_s, u"退休"_s},
        {u"E09"_s, Sales, u"郑九"_s, u"女"_s, u"1994-01-01"_s, u"蒙古族"_s, u"群众"_s, u"博士后"_s, u"辞职"_s, u"2010-08-08"_s, u"离职"_s},
        {u"E10"_s, Finance, u"冯十"_s, u"未知"_s, u"1956-02-29"_s, u"汉族"_s, u"群众"_s, u"扫盲班"_s, u" "_s, u"2015-02-02"_s, u"内退"_s},
    };
    for (const QVariantList &e : employees)
        db.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 性别, 出生日期, 民族, 政治面貌, 学历, "
                   "离职类别, 离职日期, 状态, 年龄) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 50)"_s,
                   e);
}

} // namespace StatisticsCompany
