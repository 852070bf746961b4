// The main window: its frame, menus, toolbar, splitter, layout, geometry and closing.
#include "frmInfo.h"

#include "StatusPanels.h"
#include "frmInfoShared.h"

#include "core/Value.h"
#include "login/frmLogin.h"
#include "notices/frmView.h"
#include "platform/DataGrid.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/Settings.h"
#include "platform/TreeView.h"
#include "platform/Twips.h"
#include "shell/Rights.h"
#include "shell/modManage.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;
using namespace frmInfoShared;

namespace {

/// Heights of the frames, which the layout leaves as they are (twips).
constexpr int BottomBarHeight = 620;
constexpr int StatusBarHeight = 300;

/// The smallest outer size of the window (twips).
constexpr int MinWidth = 8400;
constexpr int MinHeight = 6400;

// Turns Qt's button flags into a bit sum: left 1, right 2, middle 4. Left and right held together
// give 3, which is why a drag tests the lowest bit, while the start of one asks for exactly 1.
int mouseButtonNumber(Qt::MouseButtons buttons)
{
    int number = 0;
    if (buttons & Qt::LeftButton)
        number |= 1;
    if (buttons & Qt::RightButton)
        number |= 2;
    if (buttons & Qt::MiddleButton)
        number |= 4;
    return number;
}


/// Assistive tools see the main window as an application window, not as the dialog it is built on.
QAccessibleInterface *mainWindowAccessible(const QString &className, QObject *object)
{
    // Qt asks with each class name up the inheritance chain. A null answer leaves the object to
    // the other factories, so the other widgets keep their usual interfaces.
    if (className == u"frmInfo" && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}
} // namespace

frmInfo::frmInfo(QWidget *parent) : Form(parent)
{
    setObjectName(u"frmInfo"_s);
    // The static local installs the factory once per process, however many main windows are built
    // after repeated logouts.
    static const bool accessibleAsWindow = (QAccessible::installFactory(mainWindowAccessible), true);
    Q_UNUSED(accessibleAsWindow);
    setWindowTitle(appTitle());
    setFont(Fonts::arial(9));
    m_iltPic = makeIltPic();
    iltTool = makeIltTool();

    mnuBar = new QMenuBar(this);
    // Created before the builders below, because the toolbar, tree, grid and status bar take it as
    // their parent and placeClient measures them against it.
    picClient = new QWidget(this);
    createQueryBar();
    createToolbar();
    createTreeSide();
    createGridSide();
    staInfo = new StatusPanels(picClient);
    staInfo->setText(2, u"公司部门数:"_s);
    staInfo->setText(3, u"公司员工数:"_s);
    // The menus come before the event filter is put on every control: eventFilter reads mnuUser,
    // mnuExit and mnuAbout on a key press. Controls created after that loop would not get the
    // filter from it.
    createMenus();

    // The menu shortcuts work wherever the focus is: no control of this window takes their keys
    // as its own (the query box would take Ctrl+X, Ctrl+A and Ctrl+U as text editing).
    for (QWidget *control : findChildren<QWidget *>())
        control->installEventFilter(this);

    setOuterSizeTwips(10620, 6495);
    applyMinimumSize();
}

frmInfo::~frmInfo()
{
    // The grid must not outlive its record set's announcements; unbind before the members go.
    dgdmain->setDataSource(nullptr);
    // Cleared only when this window is the registered one, so that destroying an old window cannot
    // unregister a newer one.
    if (mainWindow() == this)
        setMainWindow(nullptr);
    // gSelNode is global and would point at a deleted node once the tree goes. The nodes count
    // from 1, and only a node of this tree is cleared, so a selection in another window's tree
    // stays.
    for (int i = 1; i <= m_tvwManage->nodeCount(); ++i)
        if (m_tvwManage->nodeAt(i) == gSelNode)
            gSelNode = nullptr;
}

QAction *frmInfo::tbrButton(int index) const
{
    // Slot 0 is unused, as the buttons are numbered from 1. Separators hold numbers as well: 3 and
    // 5 return separator actions.
    if (index < 1 || index >= int(m_tbrButtons.size()))
        throw RuntimeError(ErrIndexOutOfBounds, u"索引超出范围"_s);
    return m_tbrButtons[std::size_t(index)];
}

// ---- building the controls -------------------------------------------------------------------

void frmInfo::createMenus()
{
    auto item = [this](QMenu *menu, const QString &caption, const QKeySequence &shortcut = {}) {
        QAction *action = menu->addAction(caption);
        if (!shortcut.isEmpty()) {
            action->setShortcut(shortcut);
            addAction(action); // the shortcut works wherever the focus is in this window
        }
        return action;
    };

    mnuSys = mnuBar->addMenu(u"系统(&S)"_s);
    mnuUser = item(mnuSys, u"用户..."_s, QKeySequence(Qt::CTRL | Qt::Key_U));
    mnuConnection = item(mnuSys, u"数据库连接..."_s);
    mnuSys->setToolTipsVisible(true); // why 数据库连接... is disabled
    mnuSys->addSeparator();
    mnuExit[0] = item(mnuSys, u"注销..."_s, QKeySequence(Qt::CTRL | Qt::Key_L));
    mnuExit[1] = item(mnuSys, u"退出"_s, QKeySequence(Qt::CTRL | Qt::Key_X));

    mnuArchives = mnuBar->addMenu(u"退休人员信息管理(&F)"_s);
    mnuEdit[0] = item(mnuArchives, u"企业信息"_s);
    mnuEdit[1] = item(mnuArchives, u"隶属部门"_s);
    mnuArchives->addSeparator();
    mnuBasic = item(mnuArchives, u"基本数据"_s);
    mnuStatistics = item(mnuArchives, u"统计分析..."_s);
    mnuQuery = item(mnuArchives, u"高级查询..."_s);
    createPrintEntries();

    mnuManage = mnuBar->addMenu(u"系统数据管理(&M)"_s);
    mnuNote = item(mnuManage, u"系统公告"_s);
    mnuOut[0] = item(mnuManage, u"备份与恢复..."_s);
    mnuOut[1] = item(mnuManage, u"导出资料..."_s);
    mnuIn = item(mnuManage, u"导入资料..."_s);
    mnuLog = item(mnuManage, u"变更记录..."_s);
    mnuManage->setToolTipsVisible(true); // why an entry is disabled
    createYearEntries();

    // F5 reads everything anew: other users' changes show (the menu bar stays as it was).
    auto *refresh = new QAction(this);
    // This action sits in no menu, so adding it to the window is what makes F5 work.
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    addAction(refresh);
    connect(refresh, &QAction::triggered, this, &frmInfo::refreshFromDatabase);

    // An action placed directly in the bar: a click runs it at once, without a list dropping down.
    mnuPrint = mnuBar->addAction(u"打印"_s);

    mnuHelp = mnuBar->addMenu(u"帮助(&H)"_s);
    mnuAbout = item(mnuHelp, u"关于"_s, QKeySequence(Qt::CTRL | Qt::Key_A));

    connect(mnuUser, &QAction::triggered, this, [this] { mnuUser_Click(); });
    connect(mnuConnection, &QAction::triggered, this, [this] { mnuConnection_Click(); });
    // The handlers take the index of the entry, as these entries come in pairs. It is captured by
    // value because the loop variable is gone by the time an action fires.
    for (int i = 0; i < 2; ++i) {
        connect(mnuExit[i], &QAction::triggered, this, [this, i] { mnuExit_Click(i); });
        connect(mnuEdit[i], &QAction::triggered, this, [this, i] { mnuEdit_Click(i); });
        connect(mnuOut[i], &QAction::triggered, this, [this, i] { mnuOut_Click(i); });
    }
    connect(mnuBasic, &QAction::triggered, this, [this] { mnuBasic_Click(); });
    connect(mnuStatistics, &QAction::triggered, this, [this] { mnuStatistics_Click(); });
    connect(mnuQuery, &QAction::triggered, this, [this] { mnuQuery_Click(); });
    connect(mnuNote, &QAction::triggered, this, [this] { mnuNote_Click(); });
    connect(mnuIn, &QAction::triggered, this, [this] { mnuIn_Click(); });
    connect(mnuLog, &QAction::triggered, this, [this] { mnuLog_Click(); });
    connect(mnuPrint, &QAction::triggered, this, [this] { mnuPrint_Click(); });
    connect(mnuAbout, &QAction::triggered, this, [this] { mnuAbout_Click(); });

    // The tree's pop-up menus.
    mnuPopUp[0] = new QMenu(this);
    mnuPopMenuA[0] = mnuPopUp[0]->addAction(u"部门编辑(&E)..."_s);
    mnuPopMenuA[1] = mnuPopUp[0]->addAction(u"属性(&R)"_s);
    mnuPopUp[1] = new QMenu(this);
    mnuPopMenuB[0] = mnuPopUp[1]->addAction(u"企业属性(&R)..."_s);
    mnuPopMenuB[1] = mnuPopUp[1]->addAction(u"部门编辑(&E)..."_s);
    for (int i = 0; i < 2; ++i) {
        connect(mnuPopMenuA[i], &QAction::triggered, this, [this, i] { mnuPopMenuA_Click(i); });
        connect(mnuPopMenuB[i], &QAction::triggered, this, [this, i] { mnuPopMenuB_Click(i); });
    }
}

void frmInfo::createToolbar()
{
    tbrMenu = new QToolBar(picClient);
    tbrMenu->setMovable(false);
    tbrMenu->setFloatable(false);
    tbrMenu->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbrMenu->setIconSize(QSize(24, 24));

    struct Button {
        int index;
        const char16_t *caption;
        const char16_t *tip;
        int image;
    };
    // The rows must stay in ascending order of index. A gap in the numbers becomes a separator:
    // after 2 comes 4, so slot 3 is filled with one before the button is added, and slot 5
    // likewise before 6.
    const Button buttons[] = {
        {1, u"企业", u"企业信息", 1},      {2, u"部门", u"隶属部门信息", 2},       {4, u"数据", u"基本数据", 3},
        {6, u"备份", u"备份数据与恢复数据", 4}, {7, u"导出", u"导出资料", 5},
    };
    int next = 1;
    for (const Button &button : buttons) {
        while (next < button.index)
            m_tbrButtons[std::size_t(next++)] = tbrMenu->addSeparator();
        QIcon icon;
        // The icon is declared outside the lookup, so a button whose picture cannot be fetched is
        // still added, with its caption alone.
        skipOnError([&] { icon = iltTool.icon(button.image); });
        QAction *action = tbrMenu->addAction(icon, QString::fromUtf16(button.caption));
        action->setToolTip(QString::fromUtf16(button.tip));
        // Copied out of the table, which is local to this method, because the connected lambda
        // outlives it.
        const int index = button.index;
        connect(action, &QAction::triggered, this, [this, index] { tbrMenu_ButtonClick(index); });
        m_tbrButtons[std::size_t(next++)] = action;
    }
}


void frmInfo::createTreeSide()
{
    m_tvwManage = new TreeView(picClient);
    m_tvwManage->setObjectName(u"tvwManage"_s);
    m_tvwManage->setAccessibleName(u"部门"_s);
    connect(m_tvwManage, &TreeView::NodeClick, this, [this](QTreeWidgetItem *node) { tvwManage_NodeClick(node); });
    connect(m_tvwManage, &TreeView::MouseDown, this,
            [this](int button, QPoint position) { tvwManage_MouseDown(button, position); });
    connect(m_tvwManage, &TreeView::KeyDown, this, [this](int keyCode) { tvwManage_KeyDown(keyCode); });
    connect(m_tvwManage, &TreeView::MouseUp, this,
            [this](int button, QPoint position) { tvwManage_MouseUp(button, position); });

    picMove = new QWidget(picClient);
    picMove->setObjectName(u"picMove"_s);
    picMove->setCursor(Qt::SizeHorCursor);
    picMove->setAutoFillBackground(true);
    // The strip is a plain widget without mouse signals of its own: eventFilter catches its
    // presses, moves and releases and hands them to the picMove handlers.
    picMove->installEventFilter(this);

    fraTvw = new QGroupBox(picClient);
    // Only the height counts here. placeClient sets position and width at each layout and passes
    // this height back unchanged.
    fraTvw->resize(fraTvw->width(), Twips::toPx(BottomBarHeight));
    imgPic[0] = makeImage(fraTvw, 120, 230);
    chkCount = new QCheckBox(u"显示人数"_s, fraTvw);
    // Checked before the signal is connected, so chkCount_Click does not run while the tree is
    // still empty. Form_Load sets mShowCount to match.
    chkCount->setChecked(true);
    connect(chkCount, &QCheckBox::toggled, this, [this] { chkCount_Click(); });
    chkSub = new QCheckBox(u"含下属部门"_s, fraTvw);
    // Both boxes side by side right after the picture, each as wide as its text, so that both
    // texts fit the tree's initial width.
    const auto drawnWidth = [](const QCheckBox *box) {
        // The width is the box, the gap and the text as the current style and font draw them, so
        // it follows a change of either.
        const QStyle *style = box->style();
        return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box)
            + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box)
            + box->fontMetrics().horizontalAdvance(box->text());
    };
    Twips::place(chkCount, 360, 180, 1800, 330);
    chkCount->resize(drawnWidth(chkCount), chkCount->height());
    // The same place as chkCount, to take over its top and height; the next statement moves the
    // box to the right of the first one. right() is the last pixel inside a rectangle, hence the 1
    // added: a box at 24 that is 80 wide has right() 103, and the free space starts at 104.
    Twips::place(chkSub, 360, 180, 1800, 330);
    chkSub->setGeometry(chkCount->geometry().right() + 1 + Twips::toPx(60), chkSub->y(), drawnWidth(chkSub),
                        chkSub->height());
    connect(chkSub, &QCheckBox::toggled, this, [this] { chkSub_Click(); });
}

void frmInfo::createGridSide()
{
    dgdmain = new DataGrid(picClient);
    dgdmain->setObjectName(u"dgdmain"_s);
    dgdmain->setAccessibleName(u"员工列表"_s);
    connect(dgdmain, &DataGrid::DblClick, this, [this] { dgdmain_DblClick(); });
    connect(dgdmain, &DataGrid::HeadClick, this, [this](int column) { dgdmain_HeadClick(column); });
    connect(dgdmain, &DataGrid::KeyPress, this, [this](int key) { dgdmain_KeyPress(key); });

    fraEdit = new QGroupBox(picClient);
    fraEdit->resize(fraEdit->width(), Twips::toPx(BottomBarHeight));
    imgPic[2] = makeImage(fraEdit, 120, 230);
    const char16_t *captions[4] = {u"添加(&A)", u"修改(&E)", u"删除(&D)", u"关闭(&C)"};
    for (int i = 0; i < 4; ++i) {
        cmdButton[i] = new QPushButton(QString::fromUtf16(captions[i]), fraEdit);
        // The horizontal places, 600, 1780, 2960 and 4140, are only provisional. placeClient lines
        // the buttons up from the right edge and keeps the top and size given here.
        Twips::place(cmdButton[i], 600 + 1180 * i, 150, Twips::ButtonWidth, Twips::EditorButtonHeight);
        cmdButton[i]->setAutoDefault(false); // the main window has no default button: Enter does nothing here
        connect(cmdButton[i], &QPushButton::clicked, this, [this, i] { cmdButton_Click(i); });
    }
}

// ---- load, activation, layout, closing ---------------------------------------------------------

void frmInfo::Form_Load()
{
    setMainWindow(this);
    skipOnError([this] { restoreGeometry(); });
    skipOnError([this] {
        imgPic[0]->setPixmap(m_iltPic.pixmap(6));
        imgPic[1]->setPixmap(m_iltPic.pixmap(13));
        imgPic[2]->setPixmap(m_iltPic.pixmap(14));
    });
    // Turned on at each load, because logging out turns it off to close the windows without a
    // second question.
    gAskOnExit = true;
    // From now on a frmLogin that loads becomes the About box instead of asking for an account.
    gMainShown = true;
    Rights::apply(mnuConnection, SuperUse::Connection);
    Rights::apply(mnuIn, SuperUse::Import);
    Rights::apply(mnuLog, SuperUse::ChangeLog);
    skipOnError([this] { m_tvwManage->setImageList(&m_iltPic); });
    skipOnError([this] {
        // The list's state is put back to its starting values before cboFind_Click and AddTreeView
        // run at the end of this block, so that they start from defaults.
        mrsTemp.release();
        mRowCount = 0;
        mOrderBy = u"员工编号"_s;
        mLoadMode = 0;
        mTreeButton = 2;
        mWhere = {};
        mColumns = AllColumns;
        mQueryTitle.clear();
        mQueryConditions.clear();
        mShowCount = true;
        // An empty tag marks the first activation still to come; Form_Activate fills it and then
        // shows the notices and reminders.
        tag.clear();
        // Only a stored "1" turns this on. A missing setting reads as "0", and any other text
        // counts as off too.
        mSubDepts = GetSetting(appTitle(), SettingsSection, SubDeptsKey, u"0"_s) == u"1";
        {
            // Without the blocker, ticking the box would run chkSub_Click before the tree is
            // filled. mSubDepts already holds the value.
            const QSignalBlocker block(chkSub);
            chkSub->setChecked(mSubDepts);
        }
        {
            const QSignalBlocker block(cboFind[0]);
            cboFind[0]->setCurrentIndex(0);
        }
        // Called directly, so it runs exactly once, whether or not entry 0 was already the current
        // one.
        cboFind_Click(0);
        AddTreeView();
    });
}

void frmInfo::restoreGeometry()
{
    const QString keys[4] = {u"MainLeft"_s, u"MainTop"_s, u"MainWidth"_s, u"MainHeight"_s};
    // With nothing stored, these defaults are valid numbers and take the first branch below. The
    // centred fallback is for stored text that is not a number.
    const QString defaults[4] = {u"1000"_s, u"1000"_s, u"6500"_s, u"6500"_s};
    int twips[4];
    // One unreadable value spoils all four, since a position without its size is of no use. The 0
    // put in its place is then never applied.
    bool numbers = true;
    for (int i = 0; i < 4; ++i) {
        const auto number = Value::parseNumber(GetSetting(appTitle(), SettingsSection, keys[i], defaults[i]));
        numbers = numbers && number.has_value();
        twips[i] = number ? int(*number) : 0;
    }
    if (numbers) {
        // Kept as stored even where it is below the minimum size, which applies when the
        // window comes back to it.
        m_normalRect = Twips::rect(twips[0], twips[1], twips[2], twips[3]);
        setGeometry(m_normalRect);
    } else {
        setOuterSizeTwips(10620, 6495);
        centre();
        // Remembered here as well, so that restoring the maximised window has a rectangle to
        // return to.
        m_normalRect = geometry();
    }
    // Must follow the setting of m_normalRect and precede the setGeometry to the whole screen:
    // once the window counts as maximised, moveEvent and Form_Resize leave m_normalRect alone, so
    // the screen's size is not taken for the normal one.
    setWindowState(windowState() | Qt::WindowMaximized);
    // The maximised size asked for directly too, for a desktop that does not maximise windows
    // itself; the normal geometry is kept apart and comes back when the window is restored.
    if (const QScreen *where = screen())
        setGeometry(where->availableGeometry());
}

// Stores the normal rectangle in twips, the unit restoreGeometry reads. A minimised window writes
// nothing and leaves the earlier values in place.
void frmInfo::saveGeometry()
{
    if (isMinimized())
        return;
    // geometry() would give the full screen while maximised. Qt's own normalGeometry is asked only
    // if no normal rectangle was ever noted.
    const QRect normal = m_normalRect.isValid() ? m_normalRect : normalGeometry();
    SaveSetting(appTitle(), SettingsSection, u"MainLeft"_s, QString::number(Twips::fromPx(normal.x())));
    SaveSetting(appTitle(), SettingsSection, u"MainTop"_s, QString::number(Twips::fromPx(normal.y())));
    SaveSetting(appTitle(), SettingsSection, u"MainWidth"_s, QString::number(Twips::fromPx(normal.width())));
    SaveSetting(appTitle(), SettingsSection, u"MainHeight"_s, QString::number(Twips::fromPx(normal.height())));
}

bool frmInfo::inNormalState() const
{
    return !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void frmInfo::changeEvent(QEvent *event)
{
    Form::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto old = static_cast<QWindowStateChangeEvent *>(event)->oldState();
    // Acts only on the step from maximised to normal. Going from maximised to minimised fails
    // inNormalState, and so does coming back from there to maximised. The rectangle is set by hand
    // because restoreGeometry also sized the window to the screen directly.
    if ((old & Qt::WindowMaximized) && inNormalState() && m_normalRect.isValid())
        setGeometry(m_normalRect);
}

void frmInfo::moveEvent(QMoveEvent *event)
{
    Form::moveEvent(event);
    // Moves while the window is hidden or maximised say nothing about where the user wants it, so
    // they are not remembered.
    if (isVisible() && inNormalState())
        m_normalRect = geometry();
}

void frmInfo::Form_Activate()
{
    // The steps below run once per load; later activations end here.
    if (!tag.isEmpty())
        return;
    // Set first: the activation that follows the viewer's closing must find it set.
    tag = u"11"_s;
    // The modal loop runs once the activation has been delivered, not inside it: a window that
    // the activation is still talking about may be deleted while the viewer is open.
    QTimer::singleShot(0, this, [this] {
        // The window may have been unloaded between the posting of this call and its run.
        if (isLoaded())
            skipOnError([] { (new frmView)->showForm(true); });
        // Asked again, because the window may also have been unloaded while the viewer was open.
        if (isLoaded())
            showRemindersAtLogin();
    });
}

void frmInfo::applyMinimumSize()
{
    // The window manager is told the minimum too, so that it never lays the window out smaller
    // than the contents were placed for.
    const QSize frame = frameSize();
    setMinimumSize(Twips::toPx(MinWidth) - frame.width(), Twips::toPx(MinHeight) - frame.height());
}

void frmInfo::Form_Resize()
{
    skipOnError([this] {
        // A maximised or minimised window is not corrected, as its size is the desktop's affair.
        // The return leaves only the lambda, so the layout at the end still runs in every state.
        if (!inNormalState())
            return;
        const QSize frame = frameSize();
        if (minimumSize() != QSize(Twips::toPx(MinWidth), Twips::toPx(MinHeight)) - frame)
            applyMinimumSize();
        const int minWidth = Twips::toPx(MinWidth), minHeight = Twips::toPx(MinHeight);
        const int outerWidth = width() + frame.width(), outerHeight = height() + frame.height();
        if (outerWidth < minWidth || outerHeight < minHeight)
            resize(qMax(outerWidth, minWidth) - frame.width(), qMax(outerHeight, minHeight) - frame.height());
    });
    if (isVisible() && inNormalState())
        m_normalRect = geometry();
    // Placed last, so the controls are laid out for the size left after any correction above.
    placeClient();
}

int frmInfo::treeWidthTwips() const
{
    // The splitter's right limit holds at every width: a window made narrower than the tree
    // allows takes the tree back with it, so the grid and its buttons stay inside.
    const int W = Twips::fromPx(picClient->width());
    // m_treeWidth is the wish and 6400 twips are kept for the grid. With a wish of 3000, a client
    // width of 10000 gives 3000 and one of 9000 gives 2600. The wish itself stays unchanged, so a
    // window made wider again gives the tree its 3000 back. Below 6400 the result is 0, not
    // negative.
    return qMax(0, qMin(m_treeWidth, W - 6400));
}

// Places everything inside the window; run after each resize and after a splitter drag. The bars
// are measured in pixels from their size hints, the rest is reckoned in twips. picClient must get
// its new size first, because the widths and heights below are read from it.
void frmInfo::placeClient()
{
    const int menuHeight = mnuBar->sizeHint().height();
    mnuBar->setGeometry(0, 0, width(), menuHeight);
    picClient->setGeometry(0, menuHeight, width(), qMax(0, height() - menuHeight));

    const int toolHeight = tbrMenu->sizeHint().height();
    tbrMenu->setGeometry(0, 0, picClient->width(), toolHeight);
    const int statusHeight = Twips::toPx(StatusBarHeight);
    staInfo->setGeometry(0, picClient->height() - statusHeight, picClient->width(), statusHeight);

    using Twips::toPx;
    const int W = Twips::fromPx(picClient->width());
    const int H = Twips::fromPx(picClient->height());
    const int T = Twips::fromPx(toolHeight);
    const int treeTop = T + 540;
    // The 860 leave room for the bottom frames and the status bar. With T = 700 and H = 6000 the
    // tree starts at 1240 and is 3900 high. The frames start 60 higher than its end, at 5080, and
    // with their 620 reach 5700, exactly where the 300 of the status bar begin. Changing
    // BottomBarHeight or StatusBarHeight means changing this number too.
    const int treeHeight = H - treeTop - 860;
    const int treeWidth = treeWidthTwips();
    const int moveLeft = treeWidth;
    const int gridLeft = moveLeft + 60;
    // The grid starts 60 right of moveLeft, after the splitter, so taking off 80 leaves 20 free at
    // the window's right edge. fraEdit adds those 20 back and reaches the edge.
    const int gridWidth = W - moveLeft - 80;
    const int bottomTop = treeTop + treeHeight - 60;

    skipOnError([&] { fraFind->setGeometry(0, toPx(T - 80), toPx(W), fraFind->height()); });
    skipOnError([&] { Twips::place(m_tvwManage, 0, treeTop, treeWidth, treeHeight); });
    skipOnError([&] { Twips::place(picMove, moveLeft, treeTop, 60, H - treeTop - 300); });
    skipOnError([&] {
        // mFindGeom[1] is the part of the client width the box does not get, so the box grows and
        // shrinks with the window. Top and height are already pixels and are passed through.
        txtFind->setGeometry(toPx(mFindGeom[0]), txtFind->y(), toPx(W - mFindGeom[1]), txtFind->height());
    });
    skipOnError([&] { cmdFind->move(toPx(W - 860), cmdFind->y()); });
    skipOnError([&] { Twips::place(dgdmain, gridLeft, treeTop, gridWidth, treeHeight); });
    skipOnError([&] { fraTvw->setGeometry(0, toPx(bottomTop), toPx(treeWidth), fraTvw->height()); });
    skipOnError([&] { fraEdit->setGeometry(toPx(gridLeft), toPx(bottomTop), toPx(gridWidth + 20), fraEdit->height()); });
    skipOnError([&] {
        // Filled from the last button leftwards, so the row keeps to the right edge. With the tree
        // at its limit gridWidth is 6320 and the lefts are 5120, 3940, 2760 and 1580.
        int left = gridWidth + 20 - 1220;
        for (int i = 3; i >= 0; --i, left -= 1180)
            cmdButton[i]->move(toPx(left), cmdButton[i]->y());
    });
    // fraFind starts 80 twips above the toolbar's lower edge, so the toolbar is raised to stay on
    // top where the two overlap.
    tbrMenu->raise();
    staInfo->raise();
}

void frmInfo::Form_QueryUnload(bool &cancel, UnloadMode)
{
    // The question comes for every way of closing while gAskOnExit is set, and any answer but Yes
    // keeps the window. cancel is only ever set, so a refusal made earlier is not undone.
    if (gAskOnExit
        && MsgBox(u"确认要退出吗?(Y/N)"_s, MsgButtons::YesNo, MsgIcon::Information) != MsgResult::Yes)
        cancel = true;
}

void frmInfo::Form_Unload(bool &)
{
    // The grid lets go of its data before the record sets are given up, so it never shows a set
    // that is gone.
    dgdmain->setDataSource(nullptr);
    mrsTemp.release();
    mrsList.reset();
    skipOnError([this] { saveGeometry(); });
    // Unregistered before the remaining windows are unloaded below, so they no longer find this
    // one as the main window.
    if (mainWindow() == this)
        setMainWindow(nullptr);
    gSelNode = nullptr; // the nodes go with the window
    UnloadAllForms(false);
}

// ---- splitter ---------------------------------------------------------------------------------

bool frmInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Left unaccepted, the key goes to the menu item's shortcut instead of the control.
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        // Other combinations, Ctrl+C for one, pass on and still edit text. A disabled entry does
        // not claim its key either.
        for (const QAction *item : {mnuUser, mnuExit[0], mnuExit[1], mnuAbout})
            if (item->isEnabled() && item->shortcut() == pressed)
                return true;
    }
    if (watched == picMove) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            picMove_MouseDown(mouseButtonNumber(mouse->button()), Twips::fromPx(mouse->position().toPoint().x()));
            return true;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // buttons() is used here because a move has no button of its own: button() is empty
            // for it, and what matters is which ones are held.
            picMove_MouseMove(mouseButtonNumber(mouse->buttons()), Twips::fromPx(mouse->position().toPoint().x()));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            picMove_MouseUp(mouseButtonNumber(mouse->button()), Twips::fromPx(mouse->position().toPoint().x()));
            return true;
        }
        default:
            break;
        }
    }
    return Form::eventFilter(watched, event);
}

void frmInfo::picMove_MouseDown(int button, int)
{
    if (button != 1)
        return;
    m_moving = true;
    // The drag starts from the width now shown, which can be less than m_treeWidth in a narrow
    // window.
    m_moveLeft = treeWidthTwips();
    // The strip stays dark while it is dragged; the release puts the default palette back.
    QPalette dark = picMove->palette();
    dark.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    picMove->setPalette(dark);
}

void frmInfo::picMove_MouseMove(int button, int x)
{
    if (!(button & 1) || !m_moving)
        return;
    // x counts from the strip's own left edge, and the strip moves along, so each offset is added
    // to the latest place and not to the starting one. At 3000 with the pointer at 150 the strip
    // goes to 3150, and the next offset counts from there.
    setMoveLeft(m_moveLeft + x);
}

// Moves the strip alone and without limits; the tree and the grid follow on release, when
// picMove_MouseUp brings the place within bounds.
void frmInfo::setMoveLeft(int twips)
{
    m_moveLeft = twips;
    picMove->move(Twips::toPx(twips), picMove->y());
}

void frmInfo::picMove_MouseUp(int, int)
{
    // A release without a drag, such as that of the right button, starts from the width shown.
    int left = m_moving ? m_moveLeft : treeWidthTwips();
    const int W = Twips::fromPx(picClient->width());
    if (left < 2000)
        left = 2000;
    // Checked after the lower limit, so the grid's room wins in a narrow window: with W = 8000 a
    // place of 1500 first becomes 2000 and then 1600. With W = 10000 a place of 4200 becomes 3600.
    if (left > W - 6400)
        left = W - 6400;
    m_moving = false;
    picMove->setPalette(QPalette());
    // Stored before placeClient, which reads it through treeWidthTwips.
    m_treeWidth = left;
    m_moveLeft = left;
    placeClient();
}

// ---- menus and toolbar ------------------------------------------------------------------------

void frmInfo::tbrMenu_ButtonClick(int index)
{
    // Each button runs the handler of the matching menu entry, so both ways do the same. The
    // numbers are those given in createToolbar; 3 and 5 are its separators.
    switch (index) {
    case 1:
        mnuEdit_Click(0);
        break;
    case 2:
        mnuEdit_Click(1);
        break;
    case 4:
        mnuBasic_Click();
        break;
    case 6:
        mnuOut_Click(0);
        break;
    case 7:
        mnuOut_Click(1);
        break;
    default:
        break;
    }
}

void frmInfo::mnuAbout_Click()
{
    // The main window stays disabled while the About box is open. frmLogin enables it again when
    // it closes, whichever way that happens.
    setEnabled(false);
    (new frmLogin)->showForm();
}

void frmInfo::mnuExit_Click(int index)
{
    if (index == 1) {
        // No question here: unloading brings up the one in Form_QueryUnload.
        unload(UnloadMode::Code);
        return;
    }
    if (MsgBox(u"确认要注销用户吗?(Y/N)"_s, MsgButtons::YesNo, MsgIcon::None) != MsgResult::Yes)
        return;
    // The user has just agreed, so Form_QueryUnload must not ask again. The next main window turns
    // the question back on when it loads.
    gAskOnExit = false;
    // This window is unloaded here along with the others, so nothing after this line may use its
    // members.
    UnloadAllForms(false);
    Main();
}

void frmInfo::setStatusPanel3(const QString &text)
{
    staInfo->setText(3, text);
}
