#include "frmLogin.h"

#include "LoginRules.h"

#include "text/Pinyin.h"
#include "data/Recordset.h"
#include "data/ServerSetting.h"
#include "platform/Desktop.h"
#include "platform/DialogButtons.h"
#include "platform/Fonts.h"
#include "platform/Settings.h"
#include "platform/TextBox.h"
#include "platform/Twips.h"
#include "shell/AgeUpdate.h"
#include "shell/ChildWindow.h"
#include "shell/DatabaseBackup.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QPointer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
/// The day each database last had its stored ages brought up to date on this machine.
const QString AgeSection = u"年龄更新"_s;
// Sizes are in twips, 1440 to the inch, so they do not depend on the screen's resolution; 4575 is
// a little under 3.2 inches. Each stage has its own height and all share the width.
constexpr int WidthTwips = 4575;
constexpr int ConnectingHeightTwips = 1600;
constexpr int CredentialsHeightTwips = 2600;
constexpr int AboutHeightTwips = 3780;

constexpr int FieldWidthTwips = 2400;
/// How often the server's password is asked for before the login gives up.
constexpr int MostPasswordQuestions = 3;

using Twips::px;

// Places a label at its natural size, centred across width, with its top at y.
void centreLabel(QLabel *label, int width, int y)
{
    label->adjustSize();
    label->move((width - label->width()) / 2, y);
}
} // namespace

frmLogin::frmLogin(QWidget *parent) : Form(parent)
{
    // A fixed dialog without a control box, kept out of the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);

    Label1 = new QLabel(u"Halvenor系统"_s, this);
    Label1->setObjectName(u"Label1"_s);
    Label1->setFont(Fonts::lishu(18));

    Label2 = new QLabel(LoginRules::initialHint(), this);
    Label2->setObjectName(u"Label2"_s);
    // Shown only once the delivered account is known to take its initial password still.
    Label2->hide();
    {
        QPalette hint = Label2->palette();
        hint.setColor(QPalette::WindowText, QColor(0x55, 0x55, 0x55));
        Label2->setPalette(hint);
    }

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(u"lblTitle"_s);
    lblTitle->setAlignment(Qt::AlignCenter);
    {
        QPalette blue = lblTitle->palette();
        blue.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
        lblTitle->setPalette(blue);
    }

    lblName = new QLabel(u"用户名:"_s, this);
    lblName->setObjectName(u"lblName"_s);
    lblName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cboName = new QComboBox(this);
    cboName->setObjectName(u"cboName"_s);
    cboName->setEditable(false);
    lblName->setBuddy(cboName);

    lblPassword = new QLabel(u"密  码:"_s, this);
    lblPassword->setObjectName(u"lblPassword"_s);
    lblPassword->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(u"txtPassword"_s);
    txtPassword->setEchoMode(QLineEdit::Password);
    setMaxCharacters(txtPassword, 50);
    // An asterisk per character, whatever the style's own mask is.
    txtPassword->setStyleSheet(u"QLineEdit { lineedit-password-character: 42; }"_s);
    lblPassword->setBuddy(txtPassword);

    m_loginButtons = new DialogButtons(this);
    cmdOK = m_loginButtons->add(u"登录(&L)"_s, DialogButtons::AcceptRole);
    cmdOK->setObjectName(u"cmdOK"_s);
    setDefaultButton(cmdOK); // Enter on a focused button presses that one (auto-default)
    cmdExit = m_loginButtons->add(u"退出(&Q)"_s, DialogButtons::RejectRole);
    cmdExit->setObjectName(u"cmdExit"_s);

    fraInfo = new QGroupBox(this);
    fraInfo->setObjectName(u"fraInfo"_s);
    for (std::size_t i = 0; i < lblInfo.size(); ++i) {
        lblInfo[i] = new QLabel(fraInfo);
        lblInfo[i]->setObjectName(u"lblInfo%1"_s.arg(i));
        lblInfo[i]->setWordWrap(true);
        lblInfo[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    m_aboutButtons = new DialogButtons(this);
    cmdCancel = m_aboutButtons->add(u"关闭(&C)"_s, DialogButtons::RejectRole);
    cmdCancel->setObjectName(u"cmdCancel"_s);

    tmrLoad = new QTimer(this);
    tmrLoad->setObjectName(u"tmrLoad"_s);
    tmrLoad->setSingleShot(true);
    tmrLoad->setInterval(50);

    for (QWidget *w : {static_cast<QWidget *>(lblName), static_cast<QWidget *>(cboName),
                       static_cast<QWidget *>(lblPassword), static_cast<QWidget *>(txtPassword),
                       static_cast<QWidget *>(cmdOK), static_cast<QWidget *>(cmdExit)})
        w->hide();
    setTabOrder(cboName, txtPassword);
    setTabOrder(txtPassword, cmdOK);
    setTabOrder(cmdOK, cmdExit);

    connect(tmrLoad, &QTimer::timeout, this, &frmLogin::tmrLoad_Timer);
    connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmLogin::cmdExit_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
}

// gMainShown alone decides between login and About box. Each branch sets the stage first and the
// height later, as a resize lays the controls out by stage.
void frmLogin::Form_Load()
{
    if (gMainShown) {
        m_stage = Stage::About;
        skipOnError([this] { enableMainWindow(false, this); });
        // The timer's handler closes and reopens the shared connection, which the running main
        // window must not suffer.
        tmrLoad->stop();
        // A dialog the main window owns: the window manager keeps it above the disabled main
        // window and cannot minimise it alone.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
        skipOnError([this] { keepAboveMainWindow(this); });
        setWindowTitle(u"关于..."_s);
        lblInfo[1]->setText(
            u"此版本为测试版,目前数据库结构设计很简单,程序代码未优化,能完成基本的人事录入、查询、导出功能!"_s
            + u"\r\n"_s);
        setHeightTwips(AboutHeightTwips);
        checkInitialPassword();
    } else {
        m_stage = Stage::Connecting;
        // The handler runs from the event loop, so the remaining steps here are done before
        // connecting begins.
        tmrLoad->start();
        setHeightTwips(ConnectingHeightTwips);
        lblInfo[0]->hide();
        lblInfo[1]->hide();
        fraInfo->hide();
        cmdCancel->hide();
        lblTitle->setText(u"欢迎使用"_s + appTitle() + u"!"_s + u"\r\n"_s + u"正在检测网络..."_s);
    }
    // Comes last because the layout depends on both the window size and the title text set above.
    arrange();
}

void frmLogin::openSharedConnection()
{
    if (gConnection->isOpen())
        gConnection->close();
    gConnection->setCursorLocation(CursorLocation::Client);
    openWithPassword();
    if (gRecordset->isOpen())
        gRecordset->close();
    gRecordset->open(u"select * from 系统管理员 order by "_s + Pinyin::orderTerm(u"用户名"_s), *gConnection,
                     CursorType::Dynamic, LockType::Pessimistic);
}

void frmLogin::connectionFailed(const std::exception &failure)
{
    const RuntimeError error = errorOf(failure);
    gConnFailed = true;
    MsgBox(u"错误:"_s + QString::number(error.number()) + u"\r\n"_s + error.description() + u"\r\n"_s
               + u"请设置数据库连接项或与网络管理员联系!"_s,
           MsgButtons::Ok, MsgIcon::Exclamation, appTitle());
    tmrLoad->stop();
    // With no other window open, the process ends once this one has gone.
    unload(UnloadMode::Code);
}

void frmLogin::tmrLoad_Timer()
{
    bool checkFile = false;
    try {
        // Each login-mode load opens the shared connection afresh.
        if (gConnection->isOpen())
            gConnection->close();
        checkFile = prepareDatabaseAtStart();
        openSharedConnection();
    } catch (const std::exception &failure) {
        // A file the engine cannot open may be a damaged one that a backup can replace: the
        // check decides, here and now, as nothing else waits for it.
        if (checkFile) {
            m_fileCheck = checkDatabaseFile(databaseFile());
            m_fileChecked = true;
            if (m_fileCheck != FileCheck::Sound) {
                restoreDamaged();
                return;
            }
        }
        connectionFailed(failure);
        return;
    }
    showCredentials();
    tmrLoad->stop();
    if (checkFile)
        startFileCheck();
    else
        m_fileChecked = true;
}

void frmLogin::startFileCheck()
{
    // The quick check reads the whole file, which takes seconds for a large company: it runs
    // beside the window on a connection of its own, and 登录 waits for it only when pressed first.
    m_fileChecked = false;
    auto found = std::make_shared<FileCheck>(FileCheck::Sound);
    QThread *worker = QThread::create([path = databaseFile(), found] { *found = checkDatabaseFile(path); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QThread::finished, this, [this, found] {
        m_fileCheck = *found;
        m_fileChecked = true;
        emit fileChecked();
        if (m_fileCheck != FileCheck::Sound && !m_loginWaiting && !isUnloaded())
            restoreDamaged();
    });
    worker->start();
}

void frmLogin::restoreDamaged()
{
    try {
        if (gRecordset->isOpen())
            gRecordset->close();
        if (gConnection->isOpen())
            gConnection->close();
        offerRestoreOfDamaged(m_fileCheck);
        // The restored file is a backup that passed every check.
        m_fileCheck = FileCheck::Sound;
        openSharedConnection();
    } catch (const std::exception &failure) {
        connectionFailed(failure);
        return;
    }
    showCredentials();
    tmrLoad->stop();
}

void frmLogin::openWithPassword()
{
    // A server that wants a password libpq found nowhere, or refuses the one it found: asked
    // for (three times at most), kept in memory until the next login for every connection the
    // program opens to this server, and never written.
    const QString server = Connection::serverInfo(gConnString);
    ServerSetting::forgetPassword();
    QString prompt = u"请输入数据库服务器的密码:"_s;
    std::optional<QString> password;
    for (int asked = 0;; ++asked) {
        try {
            gConnection->open(gConnString, password.value_or(QString()));
            break;
        } catch (const RuntimeError &error) {
            if (error.number() == ErrServerPasswordRefused)
                prompt = u"数据库服务器拒绝了这个密码，请重新输入。"_s;
            else if (error.number() != ErrServerPassword || password)
                throw;
            if (asked == MostPasswordQuestions)
                throw;
            password = desktop().askPassword(prompt, appTitle());
            if (!password)
                throw;
        }
    }
    if (password)
        ServerSetting::rememberPassword(server, *password);
}

void frmLogin::showNewDatabaseNote()
{
    // Said once: the next login window of this process shows the usual hint.
    if (gNewDatabaseNote.isEmpty())
        return;
    const QString note = std::exchange(gNewDatabaseNote, QString());
    const QFontMetrics metrics(Label2->font());
    const int room = px(WidthTwips) - px(240);
    Label2->setText(metrics.elidedText(note, Qt::ElideMiddle, room) + u"\n"_s + u"默认帐号密码 admin pelko"_s);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setToolTip(note);
    Label2->show();
}

void frmLogin::showCredentials()
{
    hide();
    m_stage = Stage::Credentials;
    lblTitle->hide();
    lblName->show();
    lblPassword->show();
    txtPassword->show();
    cmdOK->show();
    cmdExit->show();
    setHeightTwips(CredentialsHeightTwips);
    cboName->clear();
    subLoadUsers();
    cboName->show();
    showNewDatabaseNote();
    arrange();
    show();
    raise();
    activateWindow();
    repaint();
    if (cboName->count() > 0)
        cboName->setCurrentIndex(0);
    txtPassword->setFocus();
    checkInitialPassword();
}

void frmLogin::checkInitialPassword()
{
    if (gConnection.isNothing() || !gConnection->isOpen()) {
        m_hintChecked = true;
        return;
    }
    const std::optional<QString> stored = LoginRules(*gConnection).initialAccountPassword();
    if (!stored) {
        m_hintChecked = true;
        return;
    }
    // The hash takes about a tenth of a second: it runs beside the window, which stays usable.
    auto accepts = std::make_shared<bool>(false);
    QThread *worker =
        QThread::create([stored = *stored, accepts] { *accepts = LoginRules::takesInitialPassword(stored); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QThread::finished, this, [this, accepts] {
        m_hintChecked = true;
        if (*accepts && !isUnloaded())
            Label2->show();
    });
    worker->start();
}

// Reads gRecordset from its current row to the end and leaves it there. Inserting at a rising
// position keeps the query's order and counts on the list being empty at the start.
void frmLogin::subLoadUsers()
{
    try {
        m_listPosition = 0;
        while (!gRecordset->eof()) {
            cboName->insertItem(m_listPosition, gRecordset->field(u"用户名"_s).text());
            gRecordset->moveNext();
            // The position may not pass 32767. The check follows the insertion, so the 32768th
            // name is in the list when the error is raised, and the names read so far stay usable
            // after the report.
            if (m_listPosition == std::numeric_limits<qint16>::max())
                throw RuntimeError(ErrOverflow, u"溢出"_s);
            ++m_listPosition;
        }
    } catch (const std::exception &failure) {
        ReportError(failure);
    }
}

void frmLogin::cmdOK_Click()
{
    if (!m_fileChecked && !waitForFileCheck())
        return;
    try {
        const LoginRules::Verdict verdict =
            LoginRules(*gConnection).check(*gRecordset, cboName->currentText(), txtPassword->text());
        if (verdict.kind == LoginRules::Verdict::EmptyPassword) {
            MsgBox(verdict.message, MsgButtons::Ok, MsgIcon::None, appTitle());
            txtPassword->setFocus();
            return;
        }
        if (!verdict.accepted()) {
            MsgBox(verdict.message, MsgButtons::Ok, MsgIcon::Critical, appTitle());
            txtPassword->clear();
            txtPassword->setFocus();
            return;
        }
        gUserName = verdict.userName;
        gIsSuper = verdict.isSuper;
    } catch (const std::exception &failure) {
        ReportError(failure);
        return;
    }
    // A super user's first login of the day brings the stored ages up to date (it reads every
    // employee, so later logins that day on this machine skip it); a failure here is reported,
    // does not keep the user out, and leaves the next login to try again.
    if (gIsSuper) {
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        if (GetSetting(appTitle(), AgeSection, gConnString) != today) {
            try {
                // After a long time unopened a large company has many ages to write.
                QApplication::setOverrideCursor(Qt::WaitCursor);
                const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
                updateStoredAges(*gConnection, QDate::currentDate());
                SaveSetting(appTitle(), AgeSection, gConnString, today);
            } catch (const std::exception &failure) {
                ReportError(failure);
            }
        }
    }
    txtPassword->clear();
    unload(UnloadMode::Code);
    if (windowFactories().showMain)
        windowFactories().showMain();
}

bool frmLogin::waitForFileCheck()
{
    // Pressed before the file's check has ended: the window stays live, says what it waits for,
    // and logs in once the check finds the file sound.
    m_loginWaiting = true;
    lblTitle->setText(u"正在检查数据库文件，请稍候..."_s);
    lblTitle->adjustSize();
    lblTitle->move((width() - lblTitle->width()) / 2, height() - lblTitle->height() - px(45));
    lblTitle->show();
    for (QWidget *w : std::initializer_list<QWidget *>{cboName, txtPassword, cmdOK})
        w->setEnabled(false);
    QEventLoop loop;
    connect(this, &frmLogin::fileChecked, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QPointer<frmLogin> alive = this;
    if (!m_fileChecked)
        loop.exec();
    if (!alive)
        return false;
    m_loginWaiting = false;
    lblTitle->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{cboName, txtPassword, cmdOK})
        w->setEnabled(true);
    if (isUnloaded())
        return false;
    if (m_fileCheck != FileCheck::Sound) {
        restoreDamaged();
        return false;
    }
    return true;
}

void frmLogin::cmdExit_Click()
{
    UnloadAllForms(false);
}

void frmLogin::cmdCancel_Click()
{
    // Enabled before this window goes, so that the desktop can hand activation back to the main
    // window. Form_Unload does the same for the other ways of closing.
    enableMainWindow(true, this);
    unload(UnloadMode::Code);
}

void frmLogin::Form_Unload([[maybe_unused]] bool &cancel)
{
    tmrLoad->stop();
    // However the About box goes (its button, or a close the desktop forces), the main window
    // must not stay disabled behind it.
    if (m_stage == Stage::About)
        enableMainWindow(true, this);
}

void frmLogin::Form_Resize()
{
    arrange();
}

void frmLogin::paintEvent(QPaintEvent *event)
{
    Form::paintEvent(event);
    // Without a caption many desktops draw no frame at all: give the window an edge of its own.
    if (m_stage == Stage::About)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // A one-pixel outline drawn with drawRect covers one pixel more than the rectangle's width and
    // height. For a window 100 pixels wide the rectangle is 99, which puts the right edge on pixel
    // 99, the last visible one.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The limits of the previous stage are lifted first, since a fixed size would hold the window at
// its old height. The new size is then fixed again, and centring comes last because it depends on
// it.
void frmLogin::setHeightTwips(int heightTwips)
{
    m_heightTwips = heightTwips;
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setOuterSizeTwips(WidthTwips, heightTwips);
    setFixedSize(size());
    centre();
}

// Lays the controls out by hand for the current stage: the title block at the top, the stage's
// own controls centred in the room left beneath it.
void frmLogin::arrange()
{
    const int width = this->width();
    const int height = this->height();

    centreLabel(Label1, width, px(90));
    centreLabel(Label2, width, Label1->geometry().bottom() + 1 + px(15));
    const int bodyTop = Label2->geometry().bottom() + 1;

    switch (m_stage) {
    case Stage::Connecting: {
        lblTitle->adjustSize();
        const int room = height - bodyTop;
        lblTitle->move((width - lblTitle->width()) / 2, bodyTop + std::max(0, (room - lblTitle->height()) / 2));
        break;
    }
    case Stage::Credentials: {
        const int fieldHeight = std::max(cboName->sizeHint().height(), txtPassword->sizeHint().height());
        const int labelWidth = std::max(lblName->sizeHint().width(), lblPassword->sizeHint().width());
        const int gap = px(90);
        const int fieldWidth = px(FieldWidthTwips);
        const int blockLeft = (width - (labelWidth + gap + fieldWidth)) / 2;
        const int fieldLeft = blockLeft + labelWidth + gap;
        const int blockRight = fieldLeft + fieldWidth;

        const int buttonHeight = std::max(px(Twips::ButtonHeight), cmdOK->sizeHint().height());
        const int buttonWidth =
            std::max({px(Twips::ButtonWidth), cmdOK->sizeHint().width(), cmdExit->sizeHint().width()});
        const int rowGap = px(105);
        const int buttonGap = px(210);
        const int block = 2 * fieldHeight + rowGap + buttonGap + buttonHeight;
        const int top = bodyTop + std::max(px(60), (height - bodyTop - block) / 2);

        lblName->setGeometry(blockLeft, top, labelWidth, fieldHeight);
        cboName->setGeometry(fieldLeft, top, fieldWidth, fieldHeight);
        const int second = top + fieldHeight + rowGap;
        lblPassword->setGeometry(blockLeft, second, labelWidth, fieldHeight);
        txtPassword->setGeometry(fieldLeft, second, fieldWidth, fieldHeight);
        const int buttons = second + fieldHeight + buttonGap;
        // Both buttons as wide as the wider one, the row ending under the fields.
        for (QPushButton *button : {cmdOK, cmdExit})
            button->setMinimumSize(buttonWidth, buttonHeight);
        m_loginButtons->setGeometry(blockRight - 2 * buttonWidth - px(120), buttons, 2 * buttonWidth + px(120),
                                    buttonHeight);
        break;
    }
    case Stage::About: {
        const int margin = px(240);
        const int buttonHeight = std::max(px(Twips::ButtonHeight), cmdCancel->sizeHint().height());
        const int buttonWidth = std::max(px(Twips::ButtonWidth), cmdCancel->sizeHint().width());
        const int buttonTop = height - margin - buttonHeight;
        m_aboutButtons->setGeometry(width - margin - buttonWidth, buttonTop, buttonWidth, buttonHeight);

        const int frameTop = bodyTop + px(150);
        fraInfo->setGeometry(margin, frameTop, width - 2 * margin, std::max(0, buttonTop - px(150) - frameTop));
        const int inner = px(150);
        const int innerWidth = fraInfo->width() - 2 * inner;
        const int lineHeight = lblInfo[0]->fontMetrics().height();
        lblInfo[1]->setGeometry(inner, inner, innerWidth, std::max(0, fraInfo->height() - 2 * inner - lineHeight));
        lblInfo[0]->setGeometry(inner, fraInfo->height() - inner - lineHeight, innerWidth, lineHeight);
        break;
    }
    }
}
