// The main window: the department tree, its head counts and the company totals.
#include "frmInfo.h"

#include "StatusPanels.h"
#include "frmInfoShared.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Value.h"
#include "platform/Desktop.h"
#include "platform/TreeView.h"
#include "shell/modManage.h"

#include <QCheckBox>
#include <QMenu>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;
using namespace frmInfoShared;

namespace {

/// The text ends with a parenthesised part: "(" somewhere before a final ")".
bool hasParenthesisedEnding(const QString &text)
{
    return text.size() >= 2 && text.endsWith(u')') && text.lastIndexOf(u'(', text.size() - 2) >= 0;
}

/// Position of the shortest suffix of at least three characters that begins with "(" and ends
/// with ")", or -1.
qsizetype countSuffixStart(const QString &text)
{
    if (!text.endsWith(u')'))
        return -1;
    for (qsizetype i = text.size() - 3; i >= 0; --i)
        if (text.at(i) == u'(')
            return i;
    return -1;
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
        gTotals = {0, 0};
        if (gRecordset->isOpen())
            gRecordset->close();
        gSelNode = nullptr;
        tree.clearNodes();
        m_deptKeys.clear();
        m_deptNames.clear();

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
        QStringList keys, names;
        keys.reserve(gRecordset->recordCount());
        names.reserve(gRecordset->recordCount());
        const int levelField = gRecordset->fieldIndex(u"层次"_s);
        const int nameField = gRecordset->fieldIndex(u"隶属部门"_s);
        const int parentField = gRecordset->fieldIndex(u"上层部门"_s);
        for (; !gRecordset->eof(); gRecordset->moveNext()) {
            gTotals[0] = add16(gTotals[0], 1);
            if (gRecordset->field(levelField).toInt16() != level) {
                sequence = 1;
                prefix += u'C';
                fallback = prefix + u'1';
                ++level;
            }
            const QString key = prefix + QString::number(sequence);
            const QString name = gRecordset->field(nameField).text();
            keys.append(key);
            names.append(name);

            // The first department read so far (this one included) with the parent's name.
            const qsizetype parentAt = names.indexOf(gRecordset->field(parentField).text());
            const QString parentKey = parentAt >= 0 ? keys.at(parentAt) : fallback;

            QString text = name.trimmed();
            if (mShowCount)
                text += u'(' + QString::number(headCount(name)) + u')';
            tree.addNode(parentKey, key, text, level + 1);
            m_deptKeys.insert(name.trimmed(), key);
            m_deptNames.insert(key, name.trimmed());
            ++sequence;
        }
        gRecordset->close();

        if (mrsTemp->isOpen())
            mrsTemp->close();
        mrsTemp->open(u"select 员工编号 from v员工详细资料"_s, *gConnection);
        if (!mrsTemp->eof()) {
            mrsTemp->moveLast();
            gTotals[1] = Value::toInt16(mrsTemp->recordCount());
        }
        mrsTemp->close();

        tree.node(u"A"_s)->setExpanded(true);
        staInfo->setText(2, u"公司部门数:"_s + QString::number(gTotals[0]) + u'个');
        staInfo->setText(3, u"公司员工数:"_s + QString::number(gTotals[1]) + u'个');
        ManageLoad(1);
        showTree();
    } catch (const std::exception &error) {
        showTree();
        ReportError(error);
    }
}

qint16 frmInfo::headCount(const QString &department)
{
    if (mrsTemp->isOpen())
        mrsTemp->close();
    mrsTemp->open(u"select 员工编号,隶属部门,姓名 from v员工详细资料 where 隶属部门 = ?"_s, *gConnection,
                  CursorType::Dynamic, LockType::Pessimistic, {department});
    qint16 count = 0;
    if (!mrsTemp->eof()) {
        mrsTemp->moveLast();
        count = Value::toInt16(mrsTemp->recordCount());
    }
    mrsTemp->close();
    return count;
}

void frmInfo::chkCount_Click()
{
    mShowCount = chkCount->isChecked();
    AddTreeView();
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
            const qsizetype suffix = countSuffixStart(name);
            if (mShowCount && key.startsWith(u'C') && hasParenthesisedEnding(name) && suffix >= 0)
                name = name.left(suffix);
        }
        gCurDept = name;
        mWhere = {quoteIdentifier(u"隶属部门"_s) + u" = ?"_s, {gCurDept}};
        ManageLoad(0);
    });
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
