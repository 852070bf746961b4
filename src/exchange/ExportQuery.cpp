/*
 * Builds the SQL text of the export and runs none of it. rows() and count() both take their
 * condition from from(), so one parameter list serves both statements. The positions given by
 * ageField() and birthField() follow the column order that columnList() and rows() write, so these
 * must change together.
 */
#include "ExportQuery.h"

#include "data/Connection.h"
#include "text/Pinyin.h"

using namespace Qt::StringLiterals;

namespace {

QString listedColumn(const QString &name)
{
    const qsizetype open = name.indexOf(u'(');
    // A "]" inside the name would end the bracket early, so such a name is quoted instead.
    if (open >= 0 && name.indexOf(u')', open + 1) > open && !name.contains(u']'))
        return u'[' + name + u']';
    return quoteIdentifier(name);
}

} // namespace

ExportQuery::ExportQuery(const QStringList &chosen)
    : m_chosen(chosen),
      m_orderBy(Pinyin::orderTerm(u"隶属部门"_s) + u", "_s + Pinyin::orderTerm(u"员工编号"_s))
{
}

void ExportQuery::restrictTo(const QString &where, const QVariantList &params, const QString &orderBy)
{
    m_where = where;
    m_params = params;
    m_orderBy = orderBy;
}

QString ExportQuery::columnList() const
{
    QString list = u"员工编号,隶属部门,姓名"_s;
    for (const QString &name : m_chosen)
        list += u',' + listedColumn(name);
    return list;
}

QString ExportQuery::from() const
{
    QString from = u" from v员工详细资料"_s;
    if (!m_where.isEmpty())
        from += u" where "_s + m_where;
    return from;
}

QString ExportQuery::rows() const
{
    const bool birthAdded = ageField() >= 0 && !m_chosen.contains(u"出生日期"_s);
    return u"select "_s + columnList() + (birthAdded ? u",出生日期"_s : QString()) + from() + u" order by "_s
        + m_orderBy;
}

int ExportQuery::ageField() const
{
    const qsizetype at = m_chosen.indexOf(u"年龄"_s);
    return at < 0 ? -1 : FixedColumns + int(at);
}

int ExportQuery::birthField() const
{
    if (ageField() < 0)
        return -1;
    const qsizetype at = m_chosen.indexOf(u"出生日期"_s);
    // With two names chosen, 年龄 second and 出生日期 absent, the age is field 4 and the added birth
    // date field 5, just past the written ones.
    return FixedColumns + int(at < 0 ? m_chosen.size() : at);
}

QString ExportQuery::count() const
{
    return u"select count(*)"_s + from();
}
