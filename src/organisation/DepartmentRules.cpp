#include "DepartmentRules.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "core/RuntimeError.h"
#include "core/Value.h"

#include <QList>
#include <QSet>

#include <vector>

using namespace Qt::StringLiterals;

const QString DepartmentRules::NoParent = u"无上层"_s;

namespace {

const QString TooDeep = u"部门层次不能超过5层!"_s;

/// One department as the hierarchy checks see it: names trimmed.
struct Department {
    int id;
    QString name;
    QString parent;
    int level;
};

std::vector<Department> readDepartments(Connection &connection)
{
    Recordset rs;
    rs.open(u"select * from 隶属部门 order by id"_s, connection, CursorType::Dynamic, LockType::ReadOnly);
    std::vector<Department> all;
    for (; !rs.eof(); rs.moveNext())
        all.push_back({rs.field(u"id"_s).toInt16(), rs.field(u"隶属部门"_s).text().trimmed(),
                       rs.field(u"上层部门"_s).text().trimmed(), Value::toInt16(rs.field(u"层次"_s).value())});
    return all;
}

/// The descendants of the department named root, each with its distance below it (children 1).
/// A department already met is not followed again, so a stored cycle cannot loop.
QHash<int, int> descendantsOf(const std::vector<Department> &all, const QString &root, int rootId)
{
    QHash<int, int> depth;
    QSet<int> seen{rootId};
    QList<std::pair<QString, int>> todo{{root, 0}};
    while (!todo.isEmpty()) {
        const auto [name, d] = todo.takeFirst();
        for (const Department &dept : all) {
            if (dept.parent != name || seen.contains(dept.id))
                continue;
            seen.insert(dept.id);
            depth.insert(dept.id, d + 1);
            todo.append({dept.name, d + 1});
        }
    }
    return depth;
}

/// A trimmed text cut to its column. A stored text that trims to the same value, or a NULL
/// where the value is empty, stays as stored, so that a row saved unchanged keeps its bytes.
void storeText(Recordset &rs, const QString &column, const QString &text, bool adding)
{
    Field field = rs.field(column);
    const QString value = field.fitted(text.trimmed());
    if (!adding && (field.isNull() ? value.isEmpty() : field.text().trimmed() == value))
        return;
    field = QVariant(value);
}

/// Opens rs afresh on the connection, for editing.
Recordset &openOn(Recordset &rs, Connection &connection, const QString &sql, const QVariantList &params = {})
{
    rs.close();
    rs.open(sql, connection, CursorType::Dynamic, LockType::Pessimistic, params);
    return rs;
}

DepartmentRules::Plan refused(QString message, DepartmentRules::Plan::Focus focus = DepartmentRules::Plan::Focus::None)
{
    DepartmentRules::Plan plan;
    plan.refusal = std::move(message);
    plan.focus = focus;
    return plan;
}

} // namespace

DepartmentRules::Plan DepartmentRules::plan(const Edit &edit) const
{
    using Focus = Plan::Focus;
    const QString name = edit.name.trimmed();
    if (name.isEmpty())
        return refused(u"未输入部门名称!"_s, Focus::Name);

    // The departments as stored now: another program may have changed them since the editor
    // read its parent list.
    const std::vector<Department> all = readDepartments(m_connection);
    if (!edit.adding && !edit.id)
        throw RuntimeError(ErrNoCurrentRecord, describeError(ErrNoCurrentRecord));
    const bool self = !edit.adding;
    bool taken = name == NoParent;
    for (const Department &dept : all)
        if (dept.name == name && !(self && dept.id == *edit.id))
            taken = true;
    if (taken) {
        Plan plan = refused(name + u"已在隶属部门中存在,请重新输入!"_s, Focus::Name);
        plan.clearName = true;
        return plan;
    }

    Plan plan;
    plan.adding = edit.adding;
    plan.name = name;
    plan.parent = edit.topLevel ? QString(u""_s) : edit.parent.trimmed();
    plan.duties = edit.duties;

    // The department as stored, and the ones below it.
    const Department *stored = nullptr;
    if (!edit.adding) {
        plan.id = *edit.id;
        for (const Department &dept : all)
            if (dept.id == plan.id)
                stored = &dept;
        if (stored)
            plan.below = descendantsOf(all, stored->name, plan.id);
        // A department cannot hang below itself or below one of its own sub-departments.
        if (!edit.topLevel) {
            bool cycle = stored && plan.parent == stored->name;
            for (auto it = plan.below.cbegin(); it != plan.below.cend() && !cycle; ++it)
                for (const Department &dept : all)
                    if (dept.id == it.key() && dept.name == plan.parent)
                        cycle = true;
            if (cycle)
                return refused(u"上层部门不能是本部门或它的下层部门,请重新选择!"_s, Focus::Parent);
        }
    }

    // The level is the parent's stored level plus one, as stored now, not as the field shows it.
    int level = 1;
    if (!edit.topLevel) {
        const Department *parent = nullptr;
        for (const Department &dept : all)
            if (dept.name == plan.parent && !(stored && dept.id == stored->id))
                parent = &dept;
        if (!parent)
            return refused(u"上层部门["_s + plan.parent + u"]已不存在,请重新选择!"_s, Focus::Parent);
        level = levelBelow(qint16(parent->level));
    }
    if (level > MaxLevel)
        return refused(TooDeep);
    plan.level = QString::number(level);

    // A move takes the sub-departments along: each one level below its parent. A department
    // that keeps its parent but gets another level (its parent's changed) moves as well.
    const bool moved = stored && (stored->parent != plan.parent || stored->level != level);
    if (moved) {
        for (auto it = plan.below.cbegin(); it != plan.below.cend(); ++it) {
            if (level + it.value() > MaxLevel)
                return refused(TooDeep);
            plan.newLevels.insert(it.key(), level + it.value());
        }
    }

    plan.renames = !edit.adding && name != edit.oldName;
    plan.oldName = stored ? stored->name : edit.oldName;
    return plan;
}

void DepartmentRules::save(const Plan &plan) const
{
    Transaction transaction(m_connection);
    Recordset rs;
    openOn(rs, m_connection, u"select * from 隶属部门 where id = ?"_s, {plan.adding ? -1 : plan.id});
    if (plan.adding)
        rs.addNew();
    else if (rs.eof())
        throw RuntimeError(ErrRecordDeleted, describeError(ErrRecordDeleted));
    storeText(rs, u"隶属部门"_s, plan.name, plan.adding);
    storeText(rs, u"部门职责"_s, plan.duties, plan.adding);
    if (plan.adding || rs.field(u"上层部门"_s).text().trimmed() != plan.parent)
        rs.field(u"上层部门"_s) = QVariant(plan.parent);
    if (plan.adding || rs.field(u"层次"_s).text() != plan.level)
        rs.field(u"层次"_s) = QVariant(plan.level);
    try {
        rs.update();
    } catch (...) {
        // Nothing of the refused write may reach the table later.
        dropPendingChange(rs);
        throw;
    }

    // The direct sub-departments name their parent by name; the levels below follow a move.
    if (plan.renames || !plan.newLevels.isEmpty()) {
        openOn(rs, m_connection, u"select id, 上层部门, 层次 from 隶属部门 order by id"_s);
        for (; !rs.eof(); rs.moveNext()) {
            const int row = rs.field(u"id"_s).toInt16();
            if (plan.renames && plan.below.value(row) == 1 && rs.field(u"上层部门"_s).text().trimmed() == plan.oldName)
                rs.field(u"上层部门"_s) = QVariant(plan.name);
            if (plan.newLevels.contains(row) && Value::toInt16(rs.field(u"层次"_s).value()) != plan.newLevels.value(row))
                rs.field(u"层次"_s) = QVariant(QString::number(plan.newLevels.value(row)));
            rs.update();
        }
    }
    transaction.commit();
}

int DepartmentRules::headCount(int id) const
{
    Recordset rs;
    rs.open(u"select count(*) from 员工详细资料 where 隶属部门 = ?"_s, m_connection, CursorType::ForwardOnly,
            LockType::ReadOnly, {id});
    return rs.field(0).value().toInt();
}

QStringList DepartmentRules::subDepartments(int id) const
{
    QStringList names;
    Recordset rs;
    openOn(rs, m_connection, u"select 隶属部门 from 隶属部门 where id = ?"_s, {id});
    if (rs.eof())
        return names;
    const QString name = rs.field(0).text().trimmed();
    // The delete compares trimmed names: the question names the same departments.
    openOn(rs, m_connection, u"select 隶属部门, 上层部门 from 隶属部门 order by 层次, id"_s);
    for (; !rs.eof(); rs.moveNext())
        if (rs.field(1).text().trimmed() == name)
            names << rs.field(0).text().trimmed();
    return names;
}

QString DepartmentRules::deleteQuestion(int id) const
{
    const QString people = u"如果删除此部门,则隶属于此部门的%1名人员都将同时被清除,"_s.arg(headCount(id));
    const QStringList below = subDepartments(id);
    if (below.isEmpty())
        return people + u"确认吗?"_s;
    return people + u"其下属部门%1将成为顶层部门。确认吗?"_s.arg(below.join(u"、"_s));
}

void DepartmentRules::remove(int id) const
{
    Transaction transaction(m_connection);
    Recordset rs;
    openOn(rs, m_connection, u"select * from 隶属部门 where id = ?"_s, {id});
    if (rs.eof())
        throw RuntimeError(ErrRecordDeleted, describeError(ErrRecordDeleted));
    const QString name = rs.field(u"隶属部门"_s).text().trimmed();
    // The department, its people and the sub-departments it lets go are one event of the log.
    ChangeLog::Note note(m_connection, u"删除部门"_s + name);
    rs.deleteCurrent();

    // The direct sub-departments become top-level ones; theirs keep parent and level.
    openOn(rs, m_connection, u"select id, 上层部门, 层次 from 隶属部门 order by id"_s);
    for (; !rs.eof(); rs.moveNext()) {
        if (rs.field(u"上层部门"_s).text().trimmed() != name)
            continue;
        rs.field(u"上层部门"_s) = QVariant(u""_s);
        rs.field(u"层次"_s) = QVariant(u"1"_s);
        rs.update();
    }
    // The department's own employees go with it, their pictures too (a later employee of the
    // same number must not show them).
    m_connection.execute(u"delete from %1 where 员工编号 in (select 员工编号 from 员工详细资料 where 隶属部门 = ?)"_s.arg(
                             Schema::photoTable().name),
                         {id});
    openOn(rs, m_connection, u"select 员工编号, 隶属部门 from 员工详细资料 where 隶属部门 = ?"_s, {id});
    while (!rs.eof()) {
        rs.deleteCurrent();
        rs.moveNext();
    }
    transaction.commit();
}
