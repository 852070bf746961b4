#include "frmUser.h"

#include "data/Connection.h"
#include "data/Password.h"
#include "data/Value.h"
#include "platform/DataGrid.h"
#include "platform/Desktop.h"
#include "platform/EditorLayout.h"
#include "platform/Fonts.h"
#include "shell/ChildWindow.h"
#include "shell/MainServices.h"
#include "shell/Reopen.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace {

// Sizes of the window, in twips.
constexpr int FormWidth = 5295;
constexpr int FormHeight = 6075;

constexpr int TabPicture = 10;
constexpr int NameLength = 16;
constexpr int PasswordLength = 16;

enum UserType { Ordinary = 0, Super = 1 };

const QString Accounts = u"系统管理员"_s;
const QString NameColumn = u"用户名"_s;
const QString PasswordColumn = u"密码"_s;
const QString TypeColumn = u"权限"_s;

QString captionFor(const QString &user)
{
    return u"当前用户:"_s + user;
}

} // namespace

frmUser::frmUser(QWidget *parent) : FixedDialog(FormWidth, FormHeight, parent)
{
    setObjectName(u"frmUser"_s);
    setFont(Fonts::song(9));
    buildControls();
}

frmUser::~frmUser() = default;

void frmUser::buildControls()
{
    dgdUser = new DataGrid(this);
    dgdUser->setAccessibleName(u"用户列表"_s);
    // The last column takes the grid's spare width.
    dgdUser->horizontalHeader()->setStretchLastSection(true);
    dgdUser->setColumns({{u"管理员"_s, NameColumn},
                         {u"权限"_s, TypeColumn,
                          [](const QVariant &value) { return Value::toBool(value) ? u"超级用户"_s : u"普通用户"_s; }}});
    // Enabled once the logged-in user's own account is the current row.
    dgdUser->setEnabled(false);
    connect(dgdUser, &DataGrid::RowColChange, this, &frmUser::dgdUser_RowColChange);
    const EditorLayout parts = buildEditorLayout(this, u" 用户属性"_s, dgdUser, [this](int index) { cmdEdit_Click(index); });
    stbUser = parts.tab;
    fraEdit = parts.frame;
    cmdEdit = parts.buttons;
    setCloseButton(cmdEdit[4]);

    const QString captions[] = {u"用户名:"_s, u"用户类型:"_s, u"旧密码:"_s, u"新密码:"_s, u"确认密码:"_s};
    for (int i = 0; i < 5; ++i) {
        lblUser[i] = new QLabel(captions[i], fraEdit);
        lblUser[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        parts.fields->addWidget(lblUser[i], i, 0);
    }
    txtUser = new QLineEdit(fraEdit);
    txtUser->setMaxLength(NameLength);
    cboUser = new QComboBox(fraEdit);
    cboUser->addItems({u"普通用户"_s, u"超级用户"_s});
    parts.fields->addWidget(txtUser, 0, 1);
    parts.fields->addWidget(cboUser, 1, 1);
    for (int i = 0; i < 3; ++i) {
        auto *box = new QLineEdit(fraEdit);
        box->setMaxLength(PasswordLength);
        box->setEchoMode(QLineEdit::Password);
        box->setStyleSheet(u"QLineEdit { lineedit-password-character: 42; }"_s);
        txtPassword[i] = box;
        parts.fields->addWidget(box, 2 + i, 1);
    }
    const QList<QWidget *> boxes = {txtUser, cboUser, txtPassword[0], txtPassword[1], txtPassword[2]};
    for (int i = 0; i < 5; ++i)
        lblUser[i]->setBuddy(boxes[i]);
    parts.orderTabs(boxes);

    // The notes beside the old password, the new password and the user name.
    const int noteRows[] = {2, 3, 0};
    for (int i = 0; i < 3; ++i) {
        lblInfo[i] = new QLabel(u"(16位以内)"_s, fraEdit);
        parts.fields->addWidget(lblInfo[i], noteRows[i], 2);
    }
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void frmUser::Form_Load()
{
    enableMainWindow(false, this);
    setTabPicture(stbUser, TabPicture);
    setWindowTitle(captionFor(gUserName));
    txtUser->setText(gUserName);

    // An ordinary user changes only their own account: no type, no 添加 or 删除 (the buttons
    // are left out of the editor's state, so they stay disabled throughout).
    cboUser->setEnabled(gIsSuper);
    cboUser->setCurrentIndex(gIsSuper ? Super : Ordinary);
    cmdEdit[0]->setEnabled(gIsSuper);
    cmdEdit[1]->setEnabled(gIsSuper);
    m_buttons = EditorButtons({.grid = dgdUser,
                               .add = gIsSuper ? cmdEdit[0] : nullptr,
                               .remove = gIsSuper ? cmdEdit[1] : nullptr,
                               .save = cmdEdit[2],
                               .cancel = cmdEdit[3]});

    skipOnError([this] {
        Recordset &rs = gIsSuper ? reopen(*gRecordset2, u"select * from 系统管理员 "_s)
                                 : reopen(*gRecordset2, u"select * from 系统管理员 where 用户名 = ?"_s, {gUserName});
        dgdUser->setDataSource(&rs);
    });
    // A super user starts on their own account; each row passed on the way is a row change.
    skipOnError([this] {
        if (!gIsSuper)
            return;
        Recordset &rs = *gRecordset2;
        while (!rs.eof() && rs.field(NameColumn).text().trimmed() != gUserName)
            rs.moveNext();
        if (!rs.eof())
            dgdUser->setEnabled(true);
    });

    keepAboveMainWindow(this);
}

void frmUser::Form_Unload(bool &)
{
    skipOnError([this] {
        if (!mrsCheck.isNothing() && mrsCheck->isOpen())
            mrsCheck->close();
    });
    mrsCheck.release();
    // gRecordset2 keeps the account list; the grid lets go of it.
    dgdUser->setDataSource(nullptr);
    enableMainWindow(true, this);
}

// ---------------------------------------------------------------------------------------------
// The current account

bool frmUser::hasCurrentRecord() const
{
    return gRecordset2->isOpen() && gRecordset2->absolutePosition() >= 1;
}

bool frmUser::currentIsSuper() const
{
    return hasCurrentRecord() && gRecordset2->field(TypeColumn).toBool();
}

void frmUser::dgdUser_RowColChange()
{
    if (m_saving)
        return;
    skipOnError([this] {
        if (!hasCurrentRecord())
            return;
        strOldName = gRecordset2->field(NameColumn).text().trimmed();
        txtUser->setText(strOldName);
        // The type shown is the account's own, so that a save keeps it unless it is changed.
        cboUser->setCurrentIndex(currentIsSuper() ? Super : Ordinary);
    });
}

Recordset &frmUser::openCheck(const QString &sql, const QVariantList &params)
{
    return reopen(*mrsCheck, sql, params);
}

int frmUser::superUsers()
{
    Recordset &rs = openCheck(u"select 权限 from 系统管理员"_s);
    int count = 0;
    for (; !rs.eof(); rs.moveNext())
        if (rs.field(TypeColumn).toBool())
            ++count;
    rs.close();
    return count;
}

void frmUser::refuse(const QString &text, QWidget *focus)
{
    MsgBox(text, MsgButtons::Ok, MsgIcon::Critical);
    focus->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// The buttons

void frmUser::cmdEdit_Click(int index)
{
    if (index == 4) {
        unload();
        return;
    }
    if (index < 0 || index > 3)
        return;
    static constexpr std::array actions = {&frmUser::cmdAdd, &frmUser::cmdDelete, &frmUser::cmdSave,
                                           &frmUser::cmdCancel};
    try {
        (this->*actions[size_t(index)])();
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void frmUser::closingStep()
{
    m_buttons.followMode(blnAdding);
}

void frmUser::cmdAdd()
{
    blnAdding = true;
    m_buttons.adding();
    txtUser->clear();
    cboUser->setCurrentIndex(Ordinary);
    for (QLineEdit *box : txtPassword)
        box->clear();
    closingStep();
    txtUser->setFocus(Qt::OtherFocusReason);
}

void frmUser::cmdDelete()
{
    if (MsgBox(u"确认要删除此用户吗?"_s, MsgButtons::YesNo, MsgIcon::Information) == MsgResult::Yes) {
        if (!hasCurrentRecord()) {
            MsgBox(u"删除时发生错误!"_s, MsgButtons::YesNo, MsgIcon::Information);
        } else if (gRecordset2->field(NameColumn).text().trimmed() == gUserName) {
            // Nobody would be logged in as an account that is gone.
            MsgBox(u"不能删除当前登录的用户!"_s, MsgButtons::Ok, MsgIcon::Critical);
        } else if (currentIsSuper() && superUsers() <= 1) {
            // Without a super user nobody could manage the accounts again.
            MsgBox(u"不能删除最后一个超级用户!"_s, MsgButtons::Ok, MsgIcon::Critical);
        } else {
            Recordset &rs = *gRecordset2;
            rs.deleteCurrent();
            rs.moveNext();
            m_buttons.followRecord(hasCurrentRecord());
            MsgBox(u"删除成功!"_s, MsgButtons::Ok, MsgIcon::Information);
        }
    }
    closingStep();
}

void frmUser::cmdSave()
{
    // 1. A name.
    const QString name = txtUser->text().trimmed();
    if (name.isEmpty())
        return refuse(u"用户名不能为空,请重新输入!"_s, txtUser);

    // 2. Not another account's name (letter case aside): the account being changed is left out.
    QString sql = u"select 用户名 from 系统管理员 where 用户名 = ? collate nocase"_s;
    QVariantList params{name};
    if (!blnAdding) {
        sql += u" and 用户名 <> ?"_s;
        params << strOldName;
    }
    Recordset &check = openCheck(sql, params);
    const bool taken = !check.eof();
    check.close();
    if (taken) {
        txtUser->clear();
        return refuse(u"用户名["_s + name + u"]已存在,请换个用户名!"_s, txtUser);
    }

    // 3. The account's own password, also when a super user changes another account.
    Recordset &rs = *gRecordset2;
    if (!blnAdding) {
        const QString old = txtPassword[0]->text().trimmed();
        if (old.isEmpty() || !Password::verify(rs.field(PasswordColumn).text(), old)) {
            txtPassword[0]->clear();
            return refuse(u"旧密码输入不正确或为空,请重新输入!"_s, txtPassword[0]);
        }
    }

    // 4. The new password twice, exactly as typed.
    if (txtPassword[1]->text().trimmed().isEmpty() || txtPassword[1]->text() != txtPassword[2]->text()) {
        txtPassword[1]->clear();
        txtPassword[2]->clear();
        return refuse(u"新密码与确认密码输入不一致或都为空,请重新输入新密码!"_s, txtPassword[1]);
    }

    const int type = cboUser->currentIndex() == Super ? Super : Ordinary;
    if (!blnAdding && type == Ordinary && currentIsSuper() && superUsers() <= 1)
        return refuse(u"最后一个超级用户不能改为普通用户!"_s, cboUser);

    // 5. Write the account; the password only in its stored form, with a salt of its own.
    const QString stored = Password::hash(txtPassword[1]->text());
    {
        const QScopedValueRollback<bool> saving(m_saving, true);
        try {
            if (blnAdding)
                rs.addNew();
            Field user = rs.field(NameColumn);
            user = user.fitted(name);
            rs.field(PasswordColumn) = stored;
            rs.field(TypeColumn) = type;
            rs.update();
        } catch (...) {
            dropPendingChange(rs);
            throw;
        }
    }
    for (QLineEdit *box : txtPassword)
        box->clear();

    // 6. The account now goes by the saved name; when it is the user's own, so does the user.
    const QString saved = rs.field(NameColumn).text().trimmed();
    const bool own = !blnAdding && strOldName == gUserName;
    strOldName = saved;
    if (own) {
        gUserName = saved;
        setWindowTitle(captionFor(gUserName));
    }

    // 7. Done; after an add the window stays adding until 取消.
    MsgBox(u"保存成功!"_s, MsgButtons::Ok, MsgIcon::Information);
    closingStep();
}

void frmUser::cmdCancel()
{
    blnAdding = false;
    m_buttons.browse(hasCurrentRecord());
    closingStep();
}
