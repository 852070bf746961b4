#pragma once
// The main window's world for a test case: a seeded company, the window opened as the login
// opens it, and the helpers that click, type and read it.

#include "support/AppFixture.h"
#include "support/Grids.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "core/Value.h"
#include "employee/frmEdit.h"
#include "login/frmLogin.h"
#include "main/StatusPanels.h"
#include "main/frmInfo.h"
#include "history/frmChangeLog.h"
#include "notices/frmNote.h"
#include "notices/frmView.h"
#include "platform/DataGrid.h"
#include "platform/Settings.h"
#include "platform/TreeView.h"
#include "platform/Twips.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
using namespace Qt::StringLiterals;

namespace {

struct Dept {
    int id;
    QString name;
    QString parent;
    int level;
};

struct Employee {
    QString number;
    QString name;
    int dept;
    QVariant post = {};        ///< 职务
    QVariant contractEnd = {}; ///< 合同终止日期
};

/// The company most cases work on: 销售部 3, 研发(北京) 4 (with 测试组 1 below it), 空部门 0.
const QList<Dept> StandardDepts = {
    {1, u"销售部"_s, u""_s, 1},
    {2, u"研发(北京)"_s, u""_s, 1},
    {3, u"测试组"_s, u"研发(北京)"_s, 2},
    {4, u"空部门"_s, u""_s, 1},
};

inline QList<Employee> standardEmployees()
{
    const QDate today = QDate::currentDate();
    return {
        {u"E001"_s, u"王小明"_s, 1, u"经理"_s, QDate(2000, 1, 1)},
        {u"E002"_s, u"李四"_s, 1, {}, QDate(2999, 12, 31)},
        {u"E003"_s, u"王芳"_s, 1},
        {u"E004"_s, u"张三"_s, 2, u"工程师"_s, today},
        {u"E005"_s, u"王五"_s, 2, u"工程师"_s, today.addDays(1)},
        {u"E006"_s, u"赵六"_s, 2},
        {u"E007"_s, u"钱七"_s, 2},
        {u"E008"_s, u"孙八"_s, 3},
    };
}

/// One case's world: a program directory with its own settings, a data connection of the test's
/// own, the shared connection open, login and main-window factories, and the notice viewer
/// closed (and counted) whenever it appears.
struct MainFixture : AppFixture {
    MainFixture()
    {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, appTitle(), appTitle()).clear();
        own.open(dir.connectionString());
        connect();
        gUserName = u"admin"_s;
        gIsSuper = true;
        windowFactories().showLogin = [this] {
            ++loginShows;
            connect();
            windowFactories().showMain();
        };
        windowFactories().showMain = [] { (new frmInfo)->showForm(); };
        viewerCloser.setInterval(1);
        QObject::connect(&viewerCloser, &QTimer::timeout, [this] {
            for (Form *form : Form::forms())
                if (auto *view = qobject_cast<frmView *>(form); view && view->isVisible()) {
                    ++viewerShows;
                    viewerWasModal = view->isModal();
                    viewerFrame = view->frameGeometry();
                    view->unload();
                }
        });
        viewerCloser.start();
    }
    ~MainFixture()
    {
        viewerCloser.stop();
        windowFactories() = {};
    }

    void seed(const QList<Dept> &depts = StandardDepts, const QList<Employee> &employees = standardEmployees())
    {
        for (const Dept &d : depts)
            own.execute(u"insert into 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) values (?, ?, ?, '', ?)"_s,
                        {d.id, d.name, d.parent, d.level});
        for (const Employee &e : employees)
            own.execute(u"insert into 员工详细资料 (员工编号, 姓名, 隶属部门, 职务, 合同终止日期) values (?, ?, ?, ?, ?)"_s,
                        {e.number, e.name, e.dept, e.post, e.contractEnd});
    }

    /// Opens the main window as the login does and waits for its first activation to be over.
    frmInfo *open()
    {
        windowFactories().showMain();
        return current();
    }
    /// The main window now loaded, once the notices of its first activation have come and gone.
    frmInfo *current()
    {
        frmInfo *window = mainWindow() ? qobject_cast<frmInfo *>(mainWindow()->window()) : nullptr;
        const int expected = ++mainWindowsOpened;
        if (window)
            (void)QTest::qWaitFor([this, expected] {
                return viewerShows >= expected && QApplication::activeModalWidget() == nullptr;
            });
        return window;
    }

    int count(const QString &sql, const QVariantList &params = {})
    {
        Recordset rs;
        rs.open(sql, own, CursorType::Static, LockType::ReadOnly, params);
        return rs.field(0).value().toInt();
    }

    Connection own;
    QTimer viewerCloser;
    int viewerShows = 0;
    QRect viewerFrame; ///< where the last viewer was shown, frame included
    bool viewerWasModal = false;
    int loginShows = 0;
    int mainWindowsOpened = 0;
};

inline QTreeWidgetItem *node(frmInfo *w, const QString &key)
{
    return w->tvwManage().findNode(key);
}

/// A click on a node's text with the given button, as the user does it.
inline void clickNode(frmInfo *w, QTreeWidgetItem *item, Qt::MouseButton button = Qt::LeftButton)
{
    QVERIFY(item);
    for (QTreeWidgetItem *up = item->parent(); up; up = up->parent())
        up->setExpanded(true);
    TreeView &tree = w->tvwManage();
    tree.scrollToItem(item);
    const QRect rect = tree.visualItemRect(item);
    QVERIFY(rect.isValid());
    QTest::mouseClick(tree.viewport(), button, {}, rect.center());
}

/// The first column (员工编号) of every grid row, in grid order.
inline QStringList gridNumbers(frmInfo *w)
{
    return columnTexts(w->dgdmain, 0);
}

inline QStringList gridHeaders(frmInfo *w)
{
    QStringList headers;
    const QAbstractItemModel *model = w->dgdmain->model();
    for (int col = 0; col < model->columnCount(); ++col)
        headers << model->headerData(col, Qt::Horizontal).toString();
    return headers;
}

inline QString panel(frmInfo *w, int index)
{
    return w->staInfo->text(index);
}

/// Types text into a box one character at a time (Chinese too).
inline void typeText(QWidget *box, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

inline void clickRow(frmInfo *w, int row)
{
    QVERIFY(w->dgdmain->model()->index(row, 0).isValid());
    clickCell(w->dgdmain, row);
}

inline void chooseColumn(frmInfo *w, const QString &column, int op = 0)
{
    const int at = w->cboFind[1]->findText(column);
    QVERIFY2(at >= 0, qPrintable(column));
    w->cboFind[1]->setCurrentIndex(at);
    w->cboFind[2]->setCurrentIndex(op);
}

inline bool sameImage(const QIcon &icon, const ImageList &list, int index)
{
    return icon.pixmap(16).toImage() == list.pixmap(index).toImage();
}

inline void expectMessage(const MessageRecord &box, const QString &text, MsgButtons buttons, MsgIcon icon,
                   const QString &title = u"Halvenor"_s)
{
    QCOMPARE(box.text, text);
    QCOMPARE(box.buttons, buttons);
    QCOMPARE(box.icon, icon);
    QCOMPARE(box.title, title);
}

inline frmEdit *openEditForm()
{
    for (Form *form : Form::forms())
        if (auto *edit = qobject_cast<frmEdit *>(form))
            return edit;
    return nullptr;
}

/// The main window of a seeded company in its normal state at the given inner size.
inline frmInfo *openNormal(MainFixture &fx, int widthTwips, int heightTwips)
{
    fx.seed();
    frmInfo *w = fx.open();
    w->showNormal();
    w->resize(Twips::toPx(widthTwips), Twips::toPx(heightTwips));
    return w;
}

} // namespace

Q_DECLARE_METATYPE(QList<Dept>)
