#include "frmInfo.h"

#include "StatusPanels.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Value.h"
#include "employee/frmEdit.h"
#include "login/frmLogin.h"
#include "notices/frmView.h"
#include "platform/DataGrid.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/Settings.h"
#include "platform/TreeView.h"
#include "platform/Twips.h"
#include "shell/modManage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;

namespace {

const QString SettingsSection = u"Settings"_s;

/// Column lists of the queries.
const QString AllColumns = u"*"_s;
const QString NameColumns = u"员工编号,隶属部门,姓名"_s;
const QString ContractColumns = u"员工编号,隶属部门,姓名,合同号,合同签订日期,合同终止日期"_s;

/// The comparison of each entry of the operator list, in list order (entry 0 is the LIKE search).
const std::array<QString, 7> OperatorEntries = {u"Like "_s, u"= "_s, u" < "_s, u" > "_s, u"<="_s, u">="_s, u"<>"_s};
const std::array<QString, 7> OperatorSql = {u"like"_s, u"="_s, u"<"_s, u">"_s, u"<="_s, u">="_s, u"<>"_s};

/// Heights of the frames, which the layout leaves as they are (twips).
constexpr int FindBarHeight = 600;
constexpr int BottomBarHeight = 620;
constexpr int StatusBarHeight = 300;

/// A 16-bit counter moved by delta; beyond the 16-bit range it raises instead of wrapping.
qint16 add16(qint16 value, int delta)
{
    return Value::toInt16(int(value) + delta);
}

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

/// The employee form: the open one, or a new one.
frmEdit *employeeForm()
{
    for (Form *form : Form::forms())
        if (auto *edit = qobject_cast<frmEdit *>(form); edit && edit->isLoaded())
            return edit;
    return new frmEdit;
}

QLabel *makeImage(QWidget *parent, int left, int top)
{
    auto *image = new QLabel(parent);
    image->setGeometry(Twips::toPx(left), Twips::toPx(top), 16, 16);
    return image;
}

} // namespace

frmInfo::frmInfo(QWidget *parent) : Form(parent)
{
    setObjectName(u"frmInfo"_s);
    setWindowTitle(appTitle());
    setFont(Fonts::arial(9));
    m_iltPic = makeIltPic();
    iltTool = makeIltTool();

    mnuBar = new QMenuBar(this);
    picClient = new QWidget(this);
    createQueryBar();
    createToolbar();
    createTreeSide();
    createGridSide();
    staInfo = new StatusPanels(picClient);
    staInfo->setText(2, u"公司部门数:"_s);
    staInfo->setText(3, u"公司员工数:"_s);
    createMenus();

    setOuterSizeTwips(10620, 6495);
}

frmInfo::~frmInfo()
{
    // The grid must not outlive its record set's announcements; unbind before the members go.
    dgdmain->setDataSource(nullptr);
    if (mainWindow() == this)
        setMainWindow(nullptr);
    for (int i = 1; i <= m_tvwManage->nodeCount(); ++i)
        if (m_tvwManage->nodeAt(i) == gSelNode)
            gSelNode = nullptr;
}

QAction *frmInfo::tbrButton(int index) const
{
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
    mnuSys->addSeparator();
    mnuExit[0] = item(mnuSys, u"注销..."_s, QKeySequence(Qt::CTRL | Qt::Key_L));
    mnuExit[1] = item(mnuSys, u"退出"_s, QKeySequence(Qt::CTRL | Qt::Key_X));

    mnuArchives = mnuBar->addMenu(u"退休人员信息管理(&F)"_s);
    mnuEdit[0] = item(mnuArchives, u"企业信息"_s);
    mnuEdit[1] = item(mnuArchives, u"隶属部门"_s);
    mnuArchives->addSeparator();
    mnuBasic = item(mnuArchives, u"基本数据"_s);

    mnuManage = mnuBar->addMenu(u"系统数据管理(&M)"_s);
    mnuNote = item(mnuManage, u"系统公告"_s);
    mnuOut[0] = item(mnuManage, u"备份与恢复..."_s);
    mnuOut[1] = item(mnuManage, u"导出资料..."_s);
    mnuIn = item(mnuManage, u"导入资料..."_s);

    mnuPrint = mnuBar->addAction(u"打印"_s);

    mnuHelp = mnuBar->addMenu(u"帮助(&H)"_s);
    mnuAbout = item(mnuHelp, u"关于"_s, QKeySequence(Qt::CTRL | Qt::Key_A));

    connect(mnuUser, &QAction::triggered, this, [this] { mnuUser_Click(); });
    for (int i = 0; i < 2; ++i) {
        connect(mnuExit[i], &QAction::triggered, this, [this, i] { mnuExit_Click(i); });
        connect(mnuEdit[i], &QAction::triggered, this, [this, i] { mnuEdit_Click(i); });
        connect(mnuOut[i], &QAction::triggered, this, [this, i] { mnuOut_Click(i); });
    }
    connect(mnuBasic, &QAction::triggered, this, [this] { mnuBasic_Click(); });
    connect(mnuNote, &QAction::triggered, this, [this] { mnuNote_Click(); });
    connect(mnuIn, &QAction::triggered, this, [this] { mnuIn_Click(); });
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
    const Button buttons[] = {
        {1, u"企业", u"企业信息", 1},      {2, u"部门", u"隶属部门信息", 2},       {4, u"数据", u"基本数据", 3},
        {6, u"备份", u"备份数据与恢复数据", 4}, {7, u"导出", u"导出资料", 5},
    };
    int next = 1;
    for (const Button &button : buttons) {
        while (next < button.index)
            m_tbrButtons[std::size_t(next++)] = tbrMenu->addSeparator();
        QIcon icon;
        skipOnError([&] { icon = iltTool.icon(button.image); });
        QAction *action = tbrMenu->addAction(icon, QString::fromUtf16(button.caption));
        action->setToolTip(QString::fromUtf16(button.tip));
        const int index = button.index;
        connect(action, &QAction::triggered, this, [this, index] { tbrMenu_ButtonClick(index); });
        m_tbrButtons[std::size_t(next++)] = action;
    }
}

void frmInfo::createQueryBar()
{
    fraFind = new QGroupBox(picClient);
    fraFind->resize(fraFind->width(), Twips::toPx(FindBarHeight));
    imgPic[1] = makeImage(fraFind, 120, 230);

    const int lefts[3] = {360, 2220, 4080};
    const char16_t *names[3] = {u"查询类别", u"查询字段", u"比较方式"};
    for (int i = 0; i < 3; ++i) {
        cboFind[i] = new QComboBox(fraFind);
        cboFind[i]->setEditable(false);
        cboFind[i]->setGeometry(Twips::rect(lefts[i], 170, 1800, 330));
        cboFind[i]->setAccessibleName(QString::fromUtf16(names[i]));
        cboFind[i]->setMaxVisibleItems(20);
    }
    cboFind[0]->addItems({u"员工详细资料"_s, u"合同时间列表"_s});
    for (const QString &entry : OperatorEntries)
        cboFind[2]->addItem(entry);

    txtFind = new QLineEdit(fraFind);
    txtFind->setGeometry(Twips::rect(mFindGeom[0], 170, 2000, 330));
    txtFind->setAccessibleName(u"查询内容"_s);
    cmdFind = new QPushButton(u"查询"_s, fraFind);
    cmdFind->setGeometry(Twips::rect(0, 160, 800, 350));

    connect(cboFind[0], &QComboBox::currentIndexChanged, this, [this] { cboFind_Click(0); });
    connect(cboFind[1], &QComboBox::activated, this, [this] { cboFind_Click(1); });
    connect(cboFind[2], &QComboBox::activated, this, [this] { cboFind_Click(2); });
    connect(txtFind, &QLineEdit::textChanged, this, [this] { txtFind_Change(); });
    connect(txtFind, &QLineEdit::returnPressed, this, [this] { txtFind_KeyPress(13); });
    connect(cmdFind, &QPushButton::clicked, this, [this] { cmdFind_Click(); });
}

void frmInfo::createTreeSide()
{
    m_tvwManage = new TreeView(picClient);
    m_tvwManage->setObjectName(u"tvwManage"_s);
    m_tvwManage->setAccessibleName(u"部门"_s);
    connect(m_tvwManage, &TreeView::NodeClick, this, [this](QTreeWidgetItem *node) { tvwManage_NodeClick(node); });
    connect(m_tvwManage, &TreeView::MouseDown, this,
            [this](int button, QPoint position) { tvwManage_MouseDown(button, position); });
    connect(m_tvwManage, &TreeView::MouseUp, this,
            [this](int button, QPoint position) { tvwManage_MouseUp(button, position); });

    picMove = new QWidget(picClient);
    picMove->setObjectName(u"picMove"_s);
    picMove->setCursor(Qt::SizeHorCursor);
    picMove->setAutoFillBackground(true);
    picMove->installEventFilter(this);

    fraTvw = new QGroupBox(picClient);
    fraTvw->resize(fraTvw->width(), Twips::toPx(BottomBarHeight));
    imgPic[0] = makeImage(fraTvw, 120, 230);
    chkCount = new QCheckBox(u"显示人数"_s, fraTvw);
    chkCount->setGeometry(Twips::rect(480, 180, 1800, 330));
    chkCount->setChecked(true);
    connect(chkCount, &QCheckBox::toggled, this, [this] { chkCount_Click(); });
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
        cmdButton[i]->setGeometry(Twips::rect(600 + 1180 * i, 150, 1095, 360));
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
    gAskOnExit = true;
    gMainShown = true;
    skipOnError([this] { m_tvwManage->setImageList(&m_iltPic); });
    skipOnError([this] {
        mrsTemp.release();
        mRowCount = 0;
        mOrderBy = u"员工编号"_s;
        mLoadMode = 0;
        mTreeButton = 2;
        mWhere = {};
        mColumns = AllColumns;
        mQueryTitle.clear();
        mShowCount = true;
        tag.clear();
        {
            const QSignalBlocker block(cboFind[0]);
            cboFind[0]->setCurrentIndex(0);
        }
        cboFind_Click(0);
        AddTreeView();
    });
}

void frmInfo::restoreGeometry()
{
    const QString keys[4] = {u"MainLeft"_s, u"MainTop"_s, u"MainWidth"_s, u"MainHeight"_s};
    const QString defaults[4] = {u"1000"_s, u"1000"_s, u"6500"_s, u"6500"_s};
    int twips[4];
    bool numbers = true;
    for (int i = 0; i < 4; ++i) {
        const auto number = Value::parseNumber(GetSetting(appTitle(), SettingsSection, keys[i], defaults[i]));
        numbers = numbers && number.has_value();
        twips[i] = number ? int(*number) : 0;
    }
    if (numbers) {
        setGeometry(Twips::rect(twips[0], twips[1], twips[2], twips[3]));
    } else {
        setOuterSizeTwips(10620, 6495);
        centre();
    }
    m_normalRect = geometry();
    setWindowState(windowState() | Qt::WindowMaximized);
    // The maximised size asked for directly too, for a desktop that does not maximise windows
    // itself; the normal geometry is kept apart and comes back when the window is restored.
    if (const QScreen *where = screen())
        setGeometry(where->availableGeometry());
}

void frmInfo::saveGeometry()
{
    if (isMinimized())
        return;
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
    if ((old & Qt::WindowMaximized) && inNormalState() && m_normalRect.isValid())
        setGeometry(m_normalRect);
}

void frmInfo::moveEvent(QMoveEvent *event)
{
    Form::moveEvent(event);
    if (isVisible() && inNormalState())
        m_normalRect = geometry();
}

void frmInfo::Form_Activate()
{
    if (!tag.isEmpty())
        return;
    // Set first: the activation that follows the viewer's closing must find it set.
    tag = u"11"_s;
    // The modal loop runs once the activation has been delivered, not inside it: a window that
    // the activation is still talking about may be deleted while the viewer is open.
    QTimer::singleShot(0, this, [this] {
        if (isLoaded())
            skipOnError([] { (new frmView)->showForm(true); });
    });
}

void frmInfo::Form_Resize()
{
    skipOnError([this] {
        if (!inNormalState())
            return;
        const QSize frame = frameGeometry().size() - geometry().size();
        const int minWidth = Twips::toPx(8400), minHeight = Twips::toPx(6400);
        const int outerWidth = width() + frame.width(), outerHeight = height() + frame.height();
        if (outerWidth < minWidth || outerHeight < minHeight)
            resize(qMax(outerWidth, minWidth) - frame.width(), qMax(outerHeight, minHeight) - frame.height());
    });
    if (isVisible() && inNormalState())
        m_normalRect = geometry();
    placeClient();
}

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
    const int treeHeight = H - treeTop - 860;
    const int moveLeft = m_treeWidth;
    const int gridLeft = moveLeft + 60;
    const int gridWidth = W - moveLeft - 80;
    const int bottomTop = treeTop + treeHeight - 60;

    skipOnError([&] { fraFind->setGeometry(0, toPx(T - 80), toPx(W), fraFind->height()); });
    skipOnError([&] { m_tvwManage->setGeometry(0, toPx(treeTop), toPx(m_treeWidth), toPx(treeHeight)); });
    skipOnError([&] { picMove->setGeometry(toPx(moveLeft), toPx(treeTop), toPx(60), toPx(H - treeTop - 300)); });
    skipOnError([&] {
        txtFind->setGeometry(toPx(mFindGeom[0]), txtFind->y(), toPx(W - mFindGeom[1]), txtFind->height());
    });
    skipOnError([&] { cmdFind->move(toPx(W - 860), cmdFind->y()); });
    skipOnError([&] { dgdmain->setGeometry(toPx(gridLeft), toPx(treeTop), toPx(gridWidth), toPx(treeHeight)); });
    skipOnError([&] { fraTvw->setGeometry(0, toPx(bottomTop), toPx(m_treeWidth), fraTvw->height()); });
    skipOnError([&] { fraEdit->setGeometry(toPx(gridLeft), toPx(bottomTop), toPx(gridWidth + 20), fraEdit->height()); });
    skipOnError([&] {
        int left = gridWidth + 20 - 1220;
        for (int i = 3; i >= 0; --i, left -= 1180)
            cmdButton[i]->move(toPx(left), cmdButton[i]->y());
    });
    tbrMenu->raise();
    staInfo->raise();
}

void frmInfo::Form_QueryUnload(bool &cancel, UnloadMode)
{
    if (gAskOnExit
        && MsgBox(u"确认要退出吗?(Y/N)"_s, MsgButtons::YesNo, MsgIcon::Information) != MsgResult::Yes)
        cancel = true;
}

void frmInfo::Form_Unload(bool &)
{
    dgdmain->setDataSource(nullptr);
    mrsTemp.release();
    mrsList.reset();
    skipOnError([this] { saveGeometry(); });
    if (mainWindow() == this)
        setMainWindow(nullptr);
    gSelNode = nullptr; // the nodes go with the window
    UnloadAllForms(false);
}

// ---- splitter ---------------------------------------------------------------------------------

bool frmInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == picMove) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            picMove_MouseDown(mouseButtonNumber(mouse->button()), Twips::fromPx(mouse->position().toPoint().x()));
            return true;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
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
    m_moveLeft = m_treeWidth;
    QPalette dark = picMove->palette();
    dark.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    picMove->setPalette(dark);
}

void frmInfo::picMove_MouseMove(int button, int x)
{
    if (!(button & 1) || !m_moving)
        return;
    setMoveLeft(m_moveLeft + x);
}

void frmInfo::setMoveLeft(int twips)
{
    m_moveLeft = twips;
    picMove->move(Twips::toPx(twips), picMove->y());
}

void frmInfo::picMove_MouseUp(int, int)
{
    int left = m_moving ? m_moveLeft : m_treeWidth;
    const int W = Twips::fromPx(picClient->width());
    if (left < 2000)
        left = 2000;
    if (left > W - 6400)
        left = W - 6400;
    m_moving = false;
    picMove->setPalette(QPalette());
    m_treeWidth = left;
    m_moveLeft = left;
    placeClient();
}

// ---- menus and toolbar ------------------------------------------------------------------------

void frmInfo::tbrMenu_ButtonClick(int index)
{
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
    setEnabled(false);
    (new frmLogin)->showForm();
}

void frmInfo::mnuExit_Click(int index)
{
    if (index == 1) {
        unload(UnloadMode::Code);
        return;
    }
    if (MsgBox(u"确认要注销用户吗?(Y/N)"_s, MsgButtons::YesNo, MsgIcon::None) != MsgResult::Yes)
        return;
    gAskOnExit = false;
    UnloadAllForms(false);
    Main();
}

void frmInfo::setStatusPanel3(const QString &text)
{
    staInfo->setText(3, text);
}

// ---- tree ---------------------------------------------------------------------------------------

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

void frmInfo::ManageLoad(qint16 mode)
{
    try {
        mLoadMode = mode;
        QString sql = u"select "_s + mColumns + u" from v员工详细资料"_s;
        QVariantList params;
        if (mode == 0 && mWhere.isSet()) {
            sql += u" where "_s + mWhere.clause;
            params = mWhere.params;
        }
        sql += u" order by "_s + quoteIdentifier(mOrderBy);

        // The new rows go into a record set of their own: a failing query leaves the grid
        // with what it showed.
        auto list = std::make_unique<Recordset>();
        list->open(sql, *gConnection, CursorType::Dynamic, LockType::Pessimistic, params);
        qint16 count = 0;
        if (!list->eof()) {
            list->moveLast();
            count = Value::toInt16(list->recordCount());
            list->moveFirst();
        }

        mRowCount = count;
        cmdButton[1]->setEnabled(count > 0);
        cmdButton[2]->setEnabled(count > 0);
        dgdmain->setDataSource(list.get());
        mrsList = std::move(list);
        staInfo->setText(1, listStatusText());
    } catch (const std::exception &error) {
        staInfo->setText(1, u"错误："_s + errorOf(error).description());
    }
}

QString frmInfo::listStatusText() const
{
    const QString count = QString::number(mRowCount);
    if (mColumns != AllColumns)
        return u"查询 ["_s + mQueryTitle + u"] 找到符合条件的记录"_s + count + u'条';
    QString what;
    // A filtered load without a filter (nothing clicked yet) lists the company, and says so.
    if (mLoadMode == 0 && mWhere.isSet()) {
        what = u"部门:"_s + gCurDept;
    } else {
        const QTreeWidgetItem *root = m_tvwManage->findNode(u"A"_s);
        what = u"公司:"_s + TreeView::text(root);
    }
    return u'[' + what + u"]共有"_s + count + u"个人"_s;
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

// ---- query bar ----------------------------------------------------------------------------------

void frmInfo::cboFind_Click(int index)
{
    if (index != 0)
        return;
    try {
        cboFind[1]->clear();
        if (cboFind[0]->currentIndex() == 1) {
            cboFind[2]->hide();
            mFindGeom = {4080, 5020};
            txtFind->setToolTip(u"请输入终止年份"_s);
            cboFind[1]->addItems({u"到期"_s, u"所有"_s});
            txtFind->setText(Value::formatDate(QDate::currentDate()));
        } else {
            cboFind[2]->show();
            txtFind->setToolTip(u"请输入查询内容"_s);
            mFindGeom = {5820, 6760};
            if (mrsTemp->isOpen())
                mrsTemp->close();
            mrsTemp->open(u"select * from v员工详细资料"_s, *gConnection);
            m_dateColumns.clear();
            for (int i = 0; i < mrsTemp->fieldCount(); ++i) {
                cboFind[1]->addItem(mrsTemp->fieldName(i));
                if (mrsTemp->columnType(i).kind == FieldKind::Date)
                    m_dateColumns.insert(mrsTemp->fieldName(i));
            }
            mrsTemp->close();
        }
        cboFind[1]->setCurrentIndex(0);
        cboFind[2]->setCurrentIndex(0);
        const int W = Twips::fromPx(fraFind->width());
        txtFind->setGeometry(Twips::toPx(mFindGeom[0]), txtFind->y(), Twips::toPx(W - mFindGeom[1]), txtFind->height());
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void frmInfo::cmdFind_Click()
{
    try {
        const QString text = txtFind->text().trimmed();
        if (cboFind[0]->currentIndex() != 1) {
            const QString column = cboFind[1]->currentText();
            mQueryTitle = u"员工详细资料-"_s + column;
            mColumns = NameColumns;
            if (column != u"隶属部门" && column != u"姓名" && column != u"员工编号")
                mColumns += u',' + quoteIdentifier(column);
            const int op = cboFind[2]->currentIndex();
            if (text.isEmpty())
                mWhere = {};
            else if (op <= 0)
                mWhere = {searchedText(column) + u" like ?"_s, {u'%' + text + u'%'}};
            else
                mWhere = {quoteIdentifier(column) + u' ' + OperatorSql.at(std::size_t(op)) + u" ?"_s,
                          {comparisonValue(column, text)}};
        } else {
            mQueryTitle = u"合同-"_s + cboFind[1]->currentText();
            mColumns = ContractColumns;
            std::optional<QDate> due = text.isEmpty() ? std::nullopt : Value::parseDate(text);
            if (!due) {
                due = QDate::currentDate();
                txtFind->setText(Value::formatDate(*due));
            }
            if (cboFind[1]->currentIndex() == 0)
                mWhere = {u"合同终止日期 <= ?"_s, {QVariant(*due)}};
            else
                mWhere = {};
        }
        ManageLoad(0);
    } catch (const std::exception &error) {
        staInfo->setText(1, u"错误："_s + errorOf(error).description());
    }
}

QString frmInfo::searchedText(const QString &column) const
{
    const QString quoted = quoteIdentifier(column);
    // A date is searched in the form the grid shows it (2008-5-1), not as it is stored.
    return m_dateColumns.contains(column) ? Value::shownDateSql(quoted) : quoted;
}

QVariant frmInfo::comparisonValue(const QString &column, const QString &text) const
{
    // Dates are kept as yyyy-MM-dd and shown as 2008-5-1; a date typed in any accepted form
    // is compared as a date, not as the characters typed.
    if (m_dateColumns.contains(column))
        if (const std::optional<QDate> date = Value::parseDate(text))
            return *date;
    return text;
}

void frmInfo::txtFind_Change()
{
    if (cboFind[0]->currentIndex() == 0)
        cmdFind_Click();
}

void frmInfo::txtFind_KeyPress(int keyAscii)
{
    if (keyAscii == 13)
        cmdFind_Click();
}

// ---- grid and buttons ---------------------------------------------------------------------------

void frmInfo::dgdmain_DblClick()
{
    openCurrentRecord();
}

void frmInfo::dgdmain_KeyPress(int keyAscii)
{
    if (keyAscii == 13)
        openCurrentRecord();
}

void frmInfo::dgdmain_HeadClick(int column)
{
    try {
        mOrderBy = dgdmain->columnCaption(column);
    } catch (const std::exception &error) {
        staInfo->setText(1, u"错误："_s + errorOf(error).description());
        return;
    }
    ManageLoad(mLoadMode);
}

void frmInfo::cmdButton_Click(int index)
{
    switch (index) {
    case 0:
        try {
            frmEdit *form = employeeForm();
            form->showForm();
            if (form->isLoaded())
                form->cmdEdit_Click(0);
        } catch (const std::exception &error) {
            ReportError(error);
        }
        break;
    case 1:
        openCurrentRecord();
        break;
    case 2:
        deleteCurrentRecord();
        break;
    case 3:
        unload(UnloadMode::Code);
        break;
    default:
        break;
    }
}

void frmInfo::openCurrentRecord()
{
    if (!mrsList || !mrsList->isOpen() || mrsList->eof() || mrsList->bof())
        return;
    try {
        gCurEmpNo = mrsList->field(u"员工编号"_s).text().trimmed();
        frmEdit *form = employeeForm();
        form->showForm();
        if (form->isLoaded())
            form->subLoad();
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void frmInfo::deleteCurrentRecord()
{
    try {
        if (MsgBox(u"确认要删除吗?"_s, MsgButtons::YesNo, MsgIcon::Information) != MsgResult::Yes)
            return;
        if (!mrsList || !mrsList->isOpen() || mrsList->eof() || mrsList->bof())
            return;
        const QString number = mrsList->field(u"员工编号"_s).text().trimmed();
        const QString department = mrsList->field(u"隶属部门"_s).text();

        if (mrsTemp->isOpen())
            mrsTemp->close();
        mrsTemp->open(u"select 员工编号 from 员工详细资料 where 员工编号 = ?"_s, *gConnection, CursorType::Dynamic,
                      LockType::Pessimistic, {number});
        if (mrsTemp->eof()) {
            MsgBox(u"发生错误,在数据库中未找该编号的员工!"_s, MsgButtons::YesNo, MsgIcon::Information);
            return;
        }
        mrsTemp->deleteCurrent();
        mrsTemp->moveNext();

        // The list without the row; the grid goes back to its first row.
        mrsList->requery();
        mRowCount = Value::toInt16(mrsList->recordCount());
        if (mRowCount == 0) {
            cmdButton[1]->setEnabled(false);
            cmdButton[2]->setEnabled(false);
        }

        // The node of the employee's department shows its true head count, whatever list
        // the grid shows.
        if (mShowCount) {
            const QString name = department.trimmed();
            if (QTreeWidgetItem *node = m_tvwManage->findNode(m_deptKeys.value(name)))
                TreeView::setText(node, name + u'(' + QString::number(headCount(department)) + u')');
        }
        // A department list reads "[name]共有n个人" after a delete; any other list keeps its own text.
        const bool departmentList = mColumns == AllColumns && mLoadMode == 0;
        staInfo->setText(1, departmentList ? u'[' + gCurDept + u"]共有"_s + QString::number(mRowCount) + u"个人"_s
                                           : listStatusText());

        gTotals[1] = add16(gTotals[1], -1);
        setStatusPanel3(u"公司员工数:"_s + QString::number(gTotals[1]) + u'个');
        MsgBox(u"删除成功!"_s, MsgButtons::Ok, MsgIcon::Information);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
