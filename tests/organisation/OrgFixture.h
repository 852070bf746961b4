#pragma once

#include "support/Departments.h"
#include "support/LoggedInFixture.h"
#include "support/NoticeCloser.h"
#include "support/OpenWindow.h"
#include "support/QueryRows.h"
#include "support/Typing.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "main/frmInfo.h"
#include "notices/frmView.h"
#include "platform/TreeView.h"
#include "shell/MainServices.h"

#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

/// An employee row as the tests seed it.
struct Employee {
    QString number;
    QString name;
    int dept;
    QString post = {};
};

/// One case's world for the organisation windows: a fresh program directory, a connection of
/// the test's own to check the database, the shared connection open, and the real main window
/// (its notice viewer closed whenever it appears).
struct OrgFixture : LoggedInFixture {
    OrgFixture()
    {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, appTitle(), appTitle()).clear();
    }

    void seed(const QList<Dept> &depts, const QList<Employee> &employees = {})
    {
        addDepartments(own, depts);
        for (const Employee &e : employees)
            own.execute(u"insert into 员工详细资料 (员工编号, 姓名, 隶属部门, 职务, 离职类别, 状态, 照片路径) "
                        "values (?, ?, ?, ?, '', '', '')"_s,
                        {e.number, e.name, e.dept, e.post});
    }

    /// Opens the main window as the login does and waits until its notices have come and gone.
    frmInfo *openMain()
    {
        auto *w = new frmInfo;
        w->showForm();
        (void)QTest::qWaitFor([this] { return notices.shows() >= 1 && QApplication::activeModalWidget() == nullptr; });
        return w;
    }

    /// The rows of a query on the test's own connection, each row its values joined by "|".
    QStringList rows(const QString &sql, const QVariantList &params = {}) { return queryRows(own, sql, params); }

    /// Every department as id|name|parent|duties|level, by id.
    QStringList departments()
    {
        return rows(u"select id, 隶属部门, 上层部门, 部门职责, 层次 from 隶属部门 order by id"_s);
    }

    /// The open window of a kind, or nullptr.
    template <class W>
    static W *find() { return openWindow<W>(); }

    NoticeCloser notices;
};

/// Every node under the root as "  " per depth + text, in tree order.
inline QStringList treeOutline(frmInfo *w)
{
    QStringList out;
    std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int depth) {
        out << QString(2 * depth, u' ') + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    QTreeWidgetItem *root = w->tvwManage().findNode(u"A"_s);
    for (int i = 0; root && i < root->childCount(); ++i)
        walk(root->child(i), 0);
    return out;
}

/// A right-click on a department node, as the user does it; true when the department menu
/// came up (it is closed again, with gSelNode on the node).
inline bool popUpDepartmentMenu(frmInfo *w, const QString &key)
{
    QTreeWidgetItem *item = w->tvwManage().findNode(key);
    if (!item)
        return false;
    for (QTreeWidgetItem *up = item->parent(); up; up = up->parent())
        up->setExpanded(true);
    TreeView &tree = w->tvwManage();
    tree.scrollToItem(item);
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(item).center());
    if (!QTest::qWaitFor([w] { return w->mnuPopUp[0]->isVisible(); }))
        return false;
    w->mnuPopUp[0]->close();
    return true;
}
