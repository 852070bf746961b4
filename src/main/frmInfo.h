#pragma once

#include "data/Recordset.h"
#include "platform/CommonDialog.h"
#include "platform/Form.h"
#include "platform/ImageList.h"
#include "query/ConditionQuery.h"
#include "shell/AutoNew.h"
#include "shell/MainServices.h"

#include <QHash>
#include <QRect>
#include <QString>
#include <QVariantList>

#include <array>
#include <memory>

class DataGrid;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;
class QTreeWidgetItem;
class StatusPanels;
class TreeView;

/// The filter of the employee list: a WHERE clause with "?" placeholders and its values.
struct ListFilter {
    QString clause;
    QVariantList params;
    QString title{}; ///< what a list of chosen employees shows in the status text, else empty
    /// The department and those below it that the list is limited to, as the status text names
    /// them ("行政中心及下属部门"); empty for a department's own list or a company-wide query.
    QString scope{};
    /// Where the filter came from, so that a change of scope can run it again.
    enum class Origin { Other, Department, QueryBar } origin = Origin::Other;
    bool isSet() const { return !clause.isEmpty(); }
};

// The main window: tree, grid, query bar, menus, toolbar, status bar.
// Controls and state are public so that the tests can drive and read them.
class frmInfo : public Form, public MainServices {
    Q_OBJECT
public:
    explicit frmInfo(QWidget *parent = nullptr);
    ~frmInfo() override;

    // MainServices
    QWidget *window() override { return this; }
    void ManageLoad(qint16 mode) override;
    void AddTreeView() override;
    /// F5: the tree, its counts and the list read anew, so that what other users stored shows;
    /// the department chosen and the list's condition stay.
    void refreshFromDatabase();
    /// AddTreeView up to the list: the nodes, the totals and their panels. Raises on failure,
    /// leaving the nodes added so far.
    void buildTree();
    TreeView &tvwManage() override { return *m_tvwManage; }
    void setStatusPanel3(const QString &text) override;
    const ImageList &iltPic() override { return m_iltPic; }
    CommonDialog &cdgMain() override { return m_cdgMain; }
    void mnuPopMenuA_Click(int index) override;
    bool showsHeadCounts() override { return mShowCount; }
    void listSelection(const QString &title, const QString &clause, const QVariantList &params) override;
    std::optional<ShownList> shownList() override { return m_shown; }
    void listQuery(const QString &title, const QStringList &columns, const QString &clause,
                   const QVariantList &params, const QString &conditions = {}) override;
    std::optional<TreeScope> treeScope() override;
    void openEmployee(const QString &number) override;
    bool registerDeath(const QStringList &numbers) override;
    void showContractList() override;

    // Controls. The client area (below the menu bar) holds everything else.
    QMenuBar *mnuBar;
    QWidget *picClient;
    QToolBar *tbrMenu;
    QGroupBox *fraFind;
    std::array<QComboBox *, 3> cboFind;
    QLineEdit *txtFind;
    QPushButton *cmdFind;
    QWidget *picMove;
    DataGrid *dgdmain;
    QGroupBox *fraTvw;
    QCheckBox *chkCount;
    /// 含下属部门: a department's list and a query typed while it is selected take in the
    /// departments below it.
    QCheckBox *chkSub;
    QGroupBox *fraEdit;
    std::array<QPushButton *, 4> cmdButton;
    StatusPanels *staInfo;
    std::array<QLabel *, 3> imgPic;
    std::array<QMenu *, 2> mnuPopUp;
    ImageList iltTool;

    // Menus and their items.
    QMenu *mnuSys;
    QMenu *mnuArchives;
    QMenu *mnuManage;
    QMenu *mnuHelp;
    QAction *mnuUser;
    /// 数据库连接...: where the data is (super users only; disabled for the others).
    QAction *mnuConnection;
    std::array<QAction *, 2> mnuExit;
    std::array<QAction *, 2> mnuEdit;
    QAction *mnuBasic;
    /// 统计分析...: the statistics window.
    QAction *mnuStatistics;
    /// 高级查询...: several conditions at once.
    QAction *mnuQuery;
    QAction *mnuNote;
    std::array<QAction *, 2> mnuOut;
    /// 导入资料...: employees from a workbook (super users only).
    QAction *mnuIn;
    QAction *mnuLog;
    QAction *mnuPrint;
    /// 打印花名册... (0) and 打印档案卡... (1): print preview of the grid's list, of the cards
    /// of its selected rows.
    std::array<QAction *, 2> mnuPrintReport{};
    /// 提醒... (0), 资格认证... (1) and 去世登记... (2), the last two for the grid's selected
    /// rows (also on the grid's context menu); 导入资格认证... (3) under 系统数据管理.
    std::array<QAction *, 4> mnuYear{};
    QAction *mnuAbout;
    std::array<QAction *, 2> mnuPopMenuA;
    std::array<QAction *, 2> mnuPopMenuB;
    /// Toolbar buttons by index 1..7 (3 and 5 are separators).
    QAction *tbrButton(int index) const;

    // State of the window.
    std::unique_ptr<Recordset> mrsList;
    AutoNew<Recordset> mrsTemp;
    qint64 mRowCount = 0;
    QString mOrderBy;
    qint16 mLoadMode = 0;
    qint16 mTreeButton = 2;
    std::array<qint16, 2> mFindGeom = {5820, 6760};
    ListFilter mWhere;
    QString mColumns;
    QString mQueryTitle;
    /// The conditions of the query listed, as one line (高级查询).
    QString mQueryConditions;
    bool mShowCount = true;
    bool mSubDepts = false;
    /// Empty until the first activation has shown the notices.
    QString tag;

    // Handlers.
    void tbrMenu_ButtonClick(int index);
    void mnuExit_Click(int index);
    void chkCount_Click();
    void chkSub_Click();
    void tvwManage_NodeClick(QTreeWidgetItem *node);
    void tvwManage_MouseDown(int button, QPoint position);
    void tvwManage_MouseUp(int button, QPoint position);
    void tvwManage_KeyDown(int keyCode);
    void mnuPopMenuB_Click(int index);
    void cboFind_Click(int index);
    void cmdFind_Click();
    void txtFind_Change();
    void txtFind_KeyPress(int keyAscii);
    void dgdmain_DblClick();
    void dgdmain_HeadClick(int column);
    void dgdmain_KeyPress(int keyAscii);
    void cmdButton_Click(int index);
    void mnuPrintReport_Click(int index);
    void mnuYear_Click(int index);
    /// The employee numbers of the grid's selected rows (the current row when none is), in the
    /// grid's order.
    QStringList selectedEmployeeNumbers() const;
    /// What the list shows, as the roster names it: the department, the query or the company.
    QString listScope() const;
    /// The splitter bar; x is the mouse position within the bar, in twips.
    void picMove_MouseDown(int button, int x);
    void picMove_MouseMove(int button, int x);
    void picMove_MouseUp(int button, int x);

    /// The geometry of the normal (not maximised) state, as the window stores it when it closes.
    QRect normalRect() const { return m_normalRect; }

    /// Width of the tree in twips: where the splitter left it, within the right limit of the
    /// window's present width.
    int treeWidthTwips() const;

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_QueryUnload(bool &cancel, UnloadMode mode) override;
    void Form_Unload(bool &cancel) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void createMenus();
    void createPrintEntries();
    void createYearEntries();
    /// The reminders at the first activation, after the notices, for an account that asked.
    void showRemindersAtLogin();
    void createToolbar();
    void createQueryBar();
    void createTreeSide();
    void createGridSide();
    void placeClient();
    void restoreGeometry();
    void saveGeometry();
    bool inNormalState() const;

    void mnuUser_Click();
    void mnuConnection_Click();
    void mnuEdit_Click(int index);
    void mnuBasic_Click();
    void mnuStatistics_Click();
    void mnuQuery_Click();
    void mnuNote_Click();
    void mnuOut_Click(int index);
    void mnuIn_Click();
    /// 变更记录...: the change log, for super users only.
    void mnuLog_Click();
    void mnuPrint_Click();
    void mnuAbout_Click();

    void openCurrentRecord();
    void deleteCurrentRecord();
    QString listStatusText() const;
    /// The ORDER BY term of a column: text by pinyin, other kinds as they are.
    QString orderTerm(const QString &column) const;
    qint64 headCount(const QString &department);
    /// Rewrites the node of the department of id with its name as stored now and its head count;
    /// a department the tree lacks, or gone meanwhile, leaves the tree as it is.
    void setDepartmentNode(qint64 id);
    /// The filter of the list of a department node: its own people, or with 含下属部门 those of
    /// every department the tree shows below it too.
    ListFilter departmentFilter(QTreeWidgetItem *node, const QString &name) const;
    /// The selected department node when queries are limited to it and below, else nullptr.
    QTreeWidgetItem *queryScopeNode() const;
    /// What a department list names in the status text: the department, or its scope.
    QString departmentShown() const;
    /// Employees of the view by department name as stored, and in all.
    struct HeadCounts {
        QHash<QString, qint64> byName;
        qint64 total = 0;
    };
    HeadCounts readHeadCounts();
    void setMoveLeft(int twips);
    void applyMinimumSize();

    TreeView *m_tvwManage;
    ImageList m_iltPic;
    CommonDialog m_cdgMain;
    std::array<QAction *, 8> m_tbrButtons {};
    /// Department id -> node key, and node key -> department name (trimmed), as the last build
    /// gave them (a node's name follows the stored one when a delete rewrites its count).
    QHash<qint64, QString> m_deptIdKeys;
    QHash<QString, QString> m_deptNames;
    /// The view's columns and their kinds, as the last kind change read them.
    ViewColumns m_viewColumns;
    /// The filter and order of the list the grid shows, from its last successful load.
    std::optional<ShownList> m_shown;
    int m_treeWidth = 2640;  ///< twips, where the splitter was released
    int m_moveLeft = 2640;   ///< twips, the splitter bar's left edge while it is dragged
    bool m_moving = false;   ///< the bar is dark grey: a drag is on
    QRect m_normalRect;      ///< px
};
