#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

class CommonDialog;
class ImageList;
class QObject;
class QTabWidget;
class QWidget;
class TreeView;

/// What the grid of the main window shows, for reading the same rows again: the WHERE clause
/// (empty: every employee) with its parameters, and the ORDER BY terms in the grid's order.
struct ShownList {
    QString where;
    QVariantList params;
    QString orderBy;
};

/// The people of the department selected in the tree, with 含下属部门 those of every department
/// the tree shows below it too: a WHERE clause on the view's 隶属部门 with its parameters, and
/// the scope as the list's status text names it ("行政中心", "行政中心及下属部门").
struct TreeScope {
    QString clause;
    QVariantList params;
    QString name;
};

/// What the other windows may ask of the main window.
class MainServices {
public:
    virtual ~MainServices() = default;

    virtual QWidget *window() = 0;     ///< to enable and disable it
    virtual void ManageLoad(qint16 mode) = 0;
    virtual void AddTreeView() = 0;
    virtual TreeView &tvwManage() = 0; ///< nodes by key ("A", "C1", ...) or by position (root 1)
    virtual void setStatusPanel3(const QString &text) = 0;
    virtual const ImageList &iltPic() = 0;
    virtual CommonDialog &cdgMain() = 0;
    virtual void mnuPopMenuA_Click(int index) = 0;
    /// Whether the department nodes carry head counts ("显示人数"); windows that rewrite a
    /// node's text follow it.
    virtual bool showsHeadCounts() { return true; }
    /// Lists in the grid every employee of the view that passes clause (a WHERE clause with "?"
    /// placeholders for params), all columns; the list's status text names title.
    virtual void listSelection([[maybe_unused]] const QString &title, [[maybe_unused]] const QString &clause,
                               [[maybe_unused]] const QVariantList &params)
    {
    }
    /// The list the grid shows, as its last load read it; nullopt before the first load.
    virtual std::optional<ShownList> shownList() { return std::nullopt; }
    /// The department selected in the tree as a scope; nullopt for the company.
    virtual std::optional<TreeScope> treeScope() { return std::nullopt; }
    /// Opens the employee of number in the employee form, as a double click in the grid does.
    virtual void openEmployee([[maybe_unused]] const QString &number) {}
    /// Registers the deaths of numbers in the death window (modal); true when it changed them.
    virtual bool registerDeath([[maybe_unused]] const QStringList &numbers) { return false; }
    /// Lists the contracts due by today in the grid, as the query bar's 合同时间列表 does.
    virtual void showContractList() {}
    /// Lists in the grid the employees of the view that pass clause, with the columns 员工编号,
    /// 隶属部门, 姓名 followed by the other columns named (each once, names of the view only);
    /// status panel 1 reads "查询 [" + title + "] 找到符合条件的记录N条".
    /// conditions: the query's conditions as one line, for the scope a roster prints.
    virtual void listQuery([[maybe_unused]] const QString &title, [[maybe_unused]] const QStringList &columns,
                           [[maybe_unused]] const QString &clause, [[maybe_unused]] const QVariantList &params,
                           [[maybe_unused]] const QString &conditions = {})
    {
    }
};

/// The main window while it is loaded, else nullptr.
MainServices *mainWindow();
void setMainWindow(MainServices *window);
/// A window disables the main window while it is open (enabled false) and lets it go again
/// (true); the main window, if loaded, is enabled only when no window holds it. So a window
/// opened from another one, such as the department editor from the properties window, leaves
/// the main window disabled behind the first when it closes.
void enableMainWindow(bool enabled, QObject *holder);
/// Gives the first page of tab the picture of the main window's image list; without a main
/// window, or when the picture cannot be had, the tab stays without one.
void setTabPicture(QTabWidget *tab, int picture);
