/*
 * Lets the user choose between the local data file and a database server, and stores that choice
 * as one connection string, empty for the local file. Form_Load reads the stored string back,
 * checks the matching radio button and lets optWhere_Click enable the server controls to suit.
 * Testing and saving both take their input through typedServer, so the string tested is normalized
 * the same way as the one stored. Saving closes the window only when the write has succeeded; a
 * refusal or an error leaves it open with its input.
 */
#include "frmConnection.h"

#include "core/RuntimeError.h"
#include "data/ServerSetting.h"
#include "platform/Desktop.h"
#include "platform/DialogButtons.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"
#include "shell/DataLocation.h"
#include "shell/MainServices.h"
#include "shell/Rights.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Twips::px;

namespace {

constexpr int FormWidth = 6600;
constexpr int FormHeight = 3900;
// Wider than the other dialogs' buttons, for 测试连接(&T).
constexpr int ButtonWidth = 1215;

QPushButton *button(QWidget *parent, const QString &caption, const QString &name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumSize(px(ButtonWidth), px(Twips::ButtonHeight));
    // With auto-default off, the button does not become the dialog's default by taking focus; that
    // role stays with the button set by setDefaultButton.
    b->setAutoDefault(false);
    return b;
}

} // namespace

frmConnection::frmConnection(QWidget *parent) : FixedDialog(FormWidth, FormHeight, parent)
{
    setObjectName(u"frmConnection"_s);
    setWindowTitle(u"数据库连接"_s);
    setFont(Fonts::song(9));

    fraWhere = new QGroupBox(u"数据位置"_s, this);
    optWhere[0] = new QRadioButton(u"本机数据文件 (Data.mdb)"_s, fraWhere);
    optWhere[1] = new QRadioButton(u"数据库服务器"_s, fraWhere);
    auto *group = new QButtonGroup(this);
    // The button ids equal the array indexes, so idClicked hands optWhere_Click the same 0 or 1
    // that Form_Load passes it.
    for (int i = 0; i < 2; ++i) {
        optWhere[i]->setObjectName(u"optWhere%1"_s.arg(i));
        group->addButton(optWhere[i], i);
    }
    lblServer = new QLabel(u"连接参数(&P):"_s, fraWhere);
    txtServer = new QLineEdit(fraWhere);
    txtServer->setObjectName(u"txtServer"_s);
    // The buddy makes the label's mnemonic, Alt+P, move the focus to the text field, since a label
    // takes no input itself.
    lblServer->setBuddy(txtServer);
    lblInfo = new QLabel(u"填写服务名（pg_service.conf 中的名称），或 host=服务器 port=端口 dbname=数据库 user=用户。"
                         "程序不保存密码：请把密码写入 ~/.pgpass 文件（权限 0600），或在登录时输入。"_s,
                         fraWhere);
    lblInfo->setWordWrap(true);

    auto *fields = new QGridLayout(fraWhere);
    fields->setContentsMargins(px(180), px(120), px(180), px(120));
    fields->setVerticalSpacing(px(90));
    fields->addWidget(optWhere[0], 0, 0, 1, 2);
    fields->addWidget(optWhere[1], 1, 0, 1, 2);
    fields->addWidget(lblServer, 2, 0);
    fields->addWidget(txtServer, 2, 1);
    fields->addWidget(lblInfo, 3, 0, 1, 2);
    fields->setColumnStretch(1, 1);

    cmdTest = button(this, u"测试连接(&T)"_s, u"cmdTest"_s);
    auto *answers = new DialogButtons(this);
    cmdSave = answers->add(u"保存(&S)"_s, DialogButtons::AcceptRole, ButtonWidth);
    cmdSave->setObjectName(u"cmdSave"_s);
    cmdSave->setAutoDefault(false);
    cmdCancel = answers->add(u"取消(&C)"_s, DialogButtons::RejectRole, ButtonWidth);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setAutoDefault(false);
    setDefaultButton(cmdSave);
    setCancelButton(cmdCancel);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdTest);
    buttons->addWidget(answers);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(px(120), px(120), px(120), px(120));
    outer->setSpacing(px(120));
    outer->addWidget(fraWhere, 1);
    outer->addLayout(buttons);
    // Each call places its second widget right after its first, so the chain has to be built in
    // this order, every call starting from the widget the previous one placed.
    setTabOrder(optWhere[0], optWhere[1]);
    setTabOrder(optWhere[1], txtServer);
    setTabOrder(txtServer, cmdTest);
    setTabOrder(cmdTest, cmdSave);
    setTabOrder(cmdSave, cmdCancel);

    connect(group, &QButtonGroup::idClicked, this, &frmConnection::optWhere_Click);
    connect(cmdTest, &QPushButton::clicked, this, &frmConnection::cmdTest_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmConnection::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmConnection::cmdCancel_Click);
}

void frmConnection::Form_Load()
{
    enableMainWindow(false, this);
    QString server;
    // A setting that cannot be read is skipped and server stays empty, so the window still opens,
    // with the local file selected, and a new choice can be saved.
    skipOnError([&server] { server = ServerSetting::server(DataLocation::configFolder()); });
    txtServer->setText(server);
    const int where = server.isEmpty() ? 0 : 1;
    optWhere[where]->setChecked(true);
    // setChecked does not emit idClicked, which reports user clicks only, so the handler is called
    // directly; without this the server controls would not match the selected button on opening.
    optWhere_Click(where);
}

void frmConnection::Form_Unload(bool &)
{
    // Undoes the call in Form_Load. The cancel argument is left unnamed and untouched, so this
    // window does not veto its own unloading.
    enableMainWindow(true, this);
}

void frmConnection::optWhere_Click(int index)
{
    const bool server = index == 1;
    lblServer->setEnabled(server);
    txtServer->setEnabled(server);
    cmdTest->setEnabled(server);
    // The field must be enabled before this point, because a disabled widget cannot take the
    // focus. The visibility test leaves the focus alone when Form_Load calls this before the
    // window is shown.
    if (server && isVisible())
        txtServer->setFocus();
}

QString frmConnection::typedServer()
{
    // Emptiness is judged after normalizing, on the very string the callers go on to use. They
    // simply return on an empty result, as the message has been shown here.
    const QString server = ServerSetting::normalized(txtServer->text());
    if (server.isEmpty()) {
        MsgBox(u"请输入数据库服务器的连接参数或服务名。"_s, MsgButtons::Ok, MsgIcon::Critical);
        txtServer->setFocus();
    }
    return server;
}

void frmConnection::cmdTest_Click()
{
    const QString server = typedServer();
    if (server.isEmpty())
        return;
    // No value means the connection succeeded; a value is the text to show for the failure.
    std::optional<QString> failure;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        failure = ServerSetting::tryConnect(server);
        // The override cursor is a stack, so each set needs its restore; it comes before the
        // message boxes, which would otherwise open under the wait cursor.
        QApplication::restoreOverrideCursor();
    }
    if (failure)
        MsgBox(*failure, MsgButtons::Ok, MsgIcon::Exclamation);
    else
        MsgBox(u"连接成功。"_s, MsgButtons::Ok, MsgIcon::Information);
}

void frmConnection::cmdSave_Click()
{
    // The right is checked before the input is looked at, so a user without it gets the reason and
    // nothing is written.
    if (!Rights::mayUse(SuperUse::Connection)) {
        MsgBox(Rights::reason(SuperUse::Connection), MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    // Stays empty when the local file is selected, even if text remains in the disabled field.
    // Form_Load maps an empty string back to button 0, so the two must keep this convention
    // together.
    QString server;
    if (optWhere[1]->isChecked()) {
        server = typedServer();
        if (server.isEmpty())
            return;
    }
    try {
        // The settings folder may not exist yet; mkpath creates missing parents too and does no
        // harm when the folder is already there.
        QDir().mkpath(DataLocation::configFolder());
        ServerSetting::save(DataLocation::configFolder(), server);
    } catch (const RuntimeError &error) {
        // Returning here skips unload(), so the typed parameters stay in the window for another
        // attempt.
        MsgBox(error.description(), MsgButtons::Ok, MsgIcon::Exclamation);
        txtServer->setFocus();
        return;
    }
    MsgBox(u"设置已保存，重新登录后生效。"_s, MsgButtons::Ok, MsgIcon::Information);
    unload();
}

void frmConnection::cmdCancel_Click()
{
    unload();
}
