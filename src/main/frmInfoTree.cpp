// The main window: the department tree, its head counts and the company totals.
#include "frmInfo.h"

#include "StatusPanels.h"
#include "frmInfoShared.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/RowReader.h"
#include "core/Value.h"
#include "employee/EmployeeSave.h"
#include "platform/Desktop.h"
#include "platform/Settings.h"
#include "platform/TreeView.h"
#include "shell/NodeText.h"
#include "shell/modManage.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QHash>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTreeWidgetItem>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;
using namespace frmInfoShared;

namespace {

/// The text ends with a parenthesised part: "(" somewhere before a final ")".
bool hasParenthesisedEnding(const QString &text)
{
    return text.size() >= 2 && text.endsWith(u')') && text.lastIndexOf(u'(', text.size() - 2) >= 0;
}

} // namespace

void frmInfo::AddTreeView()
{
    TreeView &tree = *m_tvwManage;
    tree.setUpdatesEnabled(false);
    tree.setVisible(false);
    const auto showTree = [&tree] {
        tree.setUpdatesEnabled(true);
        tree.setVisible(true);
    };
    try {
        buildTree();
        ManageLoad(1);
        showTree();
    } catch (const std::exception &error) {
        showTree();
        // The list was not reloaded: 修改 and 删除 follow what the grid shows.
        const bool rows = mrsList && mrsList->isOpen() && mRowCount > 0;
        cmdButton[1]->setEnabled(rows);
        cmdButton[2]->setEnabled(rows);
        ReportError(error);
    }
}

void frmInfo::refreshFromDatabase()
{
    TreeView &tree = *m_tvwManage;
    const QString key = tree.currentItem() ? TreeView::key(tree.currentItem()) : QString();
    try {
        {
            const QSignalBlocker quiet(&tree);
            buildTree();
            if (QTreeWidgetItem *again = key.isEmpty() ? nullptr : tree.findNode(key)) {
                tree.setCurrentItem(again);
                gSelNode = again;
            }
        }
        ManageLoad(mLoadMode);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void frmInfo::buildTree()
{
    TreeView &tree = *m_tvwManage;
    gTotals = {0, 0};
    if (gRecordset->isOpen())
        gRecordset->close();
    gSelNode = nullptr;
    tree.clearNodes();
    m_deptIdKeys.clear();
    m_deptNames.clear();
    // The head counts come from one grouped query, run when the first count is needed, so
    // that a failure shows where the count of the first department would have failed.
    std::optional<HeadCounts> counts;
    const auto headCounts = [&]() -> const HeadCounts & {
        if (!counts)
            counts = readHeadCounts();
        return *counts;
    };

    {
        // The nodes join the tree once they are all built, or when the build fails.
        const TreeView::Batch batch(tree);
        gRecordset->open(u"select * from 公司信息"_s, *gConnection);
        QString company;
        if (!gRecordset->eof())
            company = gRecordset->field(u"公司名称"_s).text().trimmed();
        tree.addNode({}, u"A"_s, company.isEmpty() ? u"公司"_s : company, 1);
        gRecordset->close();

        gRecordset->open(u"select * from 隶属部门 order by 层次,id"_s, *gConnection);
        qint16 level = 1;
        int sequence = 1;
        QString prefix = u"C"_s;
        QString fallback = u"A"_s;
        QStringList keys;
        keys.reserve(gRecordset->recordCount());
        // Name, trimmed -> the first position (0-based) it was read at. Names and parents are
        // matched trimmed, as the department editor matches them, so that a blank stored around
        // either by another tool does not lose the parent.
        QHash<QString, qsizetype> firstWithName;
        firstWithName.reserve(gRecordset->recordCount());
        const int levelField = gRecordset->fieldIndex(u"层次"_s);
        const int nameField = gRecordset->fieldIndex(u"隶属部门"_s);
        const int parentField = gRecordset->fieldIndex(u"上层部门"_s);
        const int idField = gRecordset->fieldIndex(u"id"_s);
        for (; !gRecordset->eof(); gRecordset->moveNext()) {
            ++gTotals[0];
            if (gRecordset->field(levelField).toInt16() != level) {
                sequence = 1;
                prefix += u'C';
                fallback = prefix + u'1';
                ++level;
            }
            const QString key = prefix + QString::number(sequence);
            const QString name = gRecordset->field(nameField).text();
            keys.append(key);
            if (!firstWithName.contains(name.trimmed()))
                firstWithName.insert(name.trimmed(), keys.size() - 1);

            // The first department read so far (this one included) with the parent's name; a
            // department without a parent is a top-level one at whatever level it is stored.
            const QString parent = gRecordset->field(parentField).text().trimmed();
            const qsizetype parentAt = parent.isEmpty() ? -1 : firstWithName.value(parent, -1);
            const QString parentKey = parentAt >= 0 ? keys.at(parentAt) : parent.isEmpty() ? u"A"_s : fallback;

            QString text = name.trimmed();
            if (mShowCount)
                text += u'(' + QString::number(headCounts().byName.value(name, 0)) + u')';
            tree.addNode(parentKey, key, text, level + 1);
            m_deptIdKeys.insert(gRecordset->field(idField).value().toLongLong(), key);
            m_deptNames.insert(key, name.trimmed());
            ++sequence;
        }
        gRecordset->close();
    }

    gTotals[1] = headCounts().total;

    tree.node(u"A"_s)->setExpanded(true);
    staInfo->setText(2, u"公司部门数:"_s + QString::number(gTotals[0]) + u'个');
    staInfo->setText(3, u"公司员工数:"_s + QString::number(gTotals[1]) + u'个');
}

frmInfo::HeadCounts frmInfo::readHeadCounts()
{
    // Kept as rows change where the engine keeps them: a small table, whatever the company's size.
    if (const std::optional<DepartmentHeads> kept = gConnection->keptHeads())
        return {kept->byName, kept->total};
    RowReader rows(*gConnection, u"select 隶属部门, count(*) from v员工详细资料 group by 隶属部门"_s);
    HeadCounts counts;
    while (rows.next()) {
        const QVariant name = rows.value(0);
        const qint64 heads = rows.value(1).toLongLong();
        counts.total += heads;
        // A department count matches the name as stored; employees of a department without a
        // name count only towards the company.
        if (!name.isNull())
            counts.byName.insert(Value::toText(name), heads);
    }
    return counts;
}

qint64 frmInfo::headCount(const QString &department)
{
    if (mrsTemp->isOpen())
        mrsTemp->close();
    mrsTemp->open(u"select 员工编号,隶属部门,姓名 from v员工详细资料 where 隶属部门 = ?"_s, *gConnection,
                  CursorType::Dynamic, LockType::Pessimistic, {department});
    qint64 count = 0;
    if (!mrsTemp->eof()) {
        mrsTemp->moveLast();
        count = mrsTemp->recordCount();
    }
    mrsTemp->close();
    return count;
}

void frmInfo::setDepartmentNode(qint64 id)
{
    const QString key = m_deptIdKeys.value(id);
    QTreeWidgetItem *node = key.isEmpty() ? nullptr : m_tvwManage->findNode(key);
    if (!node || id < std::numeric_limits<qint16>::min() || id > std::numeric_limits<qint16>::max())
        return;
    // Another clerk may have renamed the department since the tree was built: the name as
    // stored, which the view's count matches.
    const std::optional<QString> name = EmployeeSave::departmentName(*gConnection, qint16(id));
    if (!name)
        return;
    m_deptNames.insert(key, name->trimmed());
    TreeView::setText(node, name->trimmed() + u'(' + QString::number(headCount(*name)) + u')');
}

void frmInfo::chkCount_Click()
{
    mShowCount = chkCount->isChecked();
    AddTreeView();
}

void frmInfo::chkSub_Click()
{
    mSubDepts = chkSub->isChecked();
    skipOnError([this] { SaveSetting(appTitle(), SettingsSection, SubDeptsKey, mSubDepts ? u"1"_s : u"0"_s); });
    // The list on screen follows the new scope: a department's list, or the query bar's query
    // while a department is selected.
    if (mLoadMode != 0)
        return;
    if (mWhere.origin == ListFilter::Origin::Department && gSelNode && TreeView::key(gSelNode).startsWith(u'C')) {
        skipOnError([this] {
            mWhere = departmentFilter(gSelNode, gCurDept);
            ManageLoad(0);
        });
    } else if (mWhere.origin == ListFilter::Origin::QueryBar) {
        cmdFind_Click();
    }
}

ListFilter frmInfo::departmentFilter(QTreeWidgetItem *node, const QString &name) const
{
    ListFilter filter;
    filter.origin = ListFilter::Origin::Department;
    if (!mSubDepts || !node) {
        filter.clause = quoteIdentifier(u"隶属部门"_s) + u" = ?"_s;
        filter.params = {name};
        return filter;
    }
    // The department and every node the tree shows below it, each name once; the tree placed
    // them by its own parent rule.
    QVariantList names{name};
    QSet<QString> seen{name};
    QList<QTreeWidgetItem *> pending;
    for (int i = 0; i < node->childCount(); ++i)
        pending.append(node->child(i));
    while (!pending.isEmpty()) {
        QTreeWidgetItem *below = pending.takeFirst();
        const QString belowName = m_deptNames.value(TreeView::key(below));
        if (!belowName.isNull() && !seen.contains(belowName)) {
            seen.insert(belowName);
            names.append(belowName);
        }
        for (int i = 0; i < below->childCount(); ++i)
            pending.append(below->child(i));
    }
    QStringList marks(names.size(), u"?"_s);
    filter.clause = quoteIdentifier(u"隶属部门"_s) + u" in ("_s + marks.join(u',') + u')';
    filter.params = names;
    filter.scope = name + u"及下属部门"_s;
    return filter;
}

QTreeWidgetItem *frmInfo::queryScopeNode() const
{
    if (!mSubDepts || !gSelNode || !TreeView::key(gSelNode).startsWith(u'C'))
        return nullptr;
    return gSelNode;
}

QString frmInfo::departmentShown() const
{
    return mWhere.scope.isEmpty() ? gCurDept : mWhere.scope;
}

void frmInfo::tvwManage_MouseDown(int button, QPoint)
{
    mTreeButton = qint16(button);
}

void frmInfo::tvwManage_NodeClick(QTreeWidgetItem *node)
{
    skipOnError([this, node] {
        gSelNode = node;
        if (mTreeButton != 1)
            return; // a right-click only selects the node for the pop-up menu
        const QString key = TreeView::key(node);
        if (key == u"A") {
            ManageLoad(1);
            return;
        }
        mColumns = AllColumns;
        // The name the build gave the node; the text carries a count while counts are shown.
        QString name = m_deptNames.value(key);
        if (name.isNull()) {
            name = TreeView::text(node);
            const qsizetype suffix = NodeText::countStart(name);
            if (mShowCount && key.startsWith(u'C') && hasParenthesisedEnding(name) && suffix >= 0)
                name = name.left(suffix);
        }
        gCurDept = name;
        mWhere = departmentFilter(node, gCurDept);
        ManageLoad(0);
    });
}

void frmInfo::tvwManage_KeyDown(int)
{
    // A move with the keyboard loads the list of the node it reaches, as a left click does.
    mTreeButton = 1;
}

void frmInfo::tvwManage_MouseUp(int button, QPoint position)
{
    if (button != 2)
        return;
    const QString text = TreeView::text(gSelNode);
    const bool department =
        gSelNode && TreeView::key(gSelNode).startsWith(u'C') && mShowCount && hasParenthesisedEnding(text);
    mnuPopUp[department ? 0 : 1]->popup(m_tvwManage->viewport()->mapToGlobal(position));
}
