/*
 * Lets users maintain the accounts in gRecordset2, whose current row links the grid, the boxes and
 * the buttons. Form_Load opens the record set and hands it to the grid, and a row change copies
 * that row's name and type into the boxes. cmdSave has AccountRules judge the entry before it
 * writes; cmdDelete supplies its rule as a callback. m_unchanged holds the field values that count
 * as saved, so code that fills the boxes must call markUnchanged afterwards, or its own values
 * count as unsaved changes on closing. blnAdding decides whether a save makes a new row or changes
 * the current one.
 */
#include "frmUser.h"

#include "AccountRules.h"

#include "data/Connection.h"
#include "core/Value.h"
#include "platform/DataGrid.h"
#include "platform/Desktop.h"
#include "platform/EditorLayout.h"
#include "platform/Fonts.h"
#include "platform/TextBox.h"
#include "platform/UnsavedChanges.h"
#include "shell/ChildWindow.h"
#include "shell/EditorActions.h"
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

// Both values double as indexes of cboUser, so the order of its items and the values of the enum
// must stay in step.
constexpr int Ordinary = AccountRules::Ordinary;
constexpr int Super = AccountRules::Super;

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
    // Connected before Form_Load sets a data source, so the row changes of the first fill already
    // reach the boxes.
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
    setMaxCharacters(txtUser, NameLength);
    cboUser = new QComboBox(fraEdit);
    cboUser->addItems({u"普通用户"_s, u"超级用户"_s});
    parts.fields->addWidget(txtUser, 0, 1);
    parts.fields->addWidget(cboUser, 1, 1);
    // Box i stands on row 2 + i, below the name and the type: the old password on row 2, the new
    // one on 3, the confirmation on 4, beside labels 2 to 4.
    for (int i = 0; i < 3; ++i) {
        auto *box = new QLineEdit(fraEdit);
        setMaxCharacters(box, PasswordLength);
        box->setEchoMode(QLineEdit::Password);
        box->setStyleSheet(u"QLineEdit { lineedit-password-character: 42; }"_s);
        txtPassword[i] = box;
        parts.fields->addWidget(box, 2 + i, 1);
    }
    // The order matches lblUser, so label i gets box i as its buddy; the same list sets the tab
    // order.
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
        // The query itself limits an ordinary user: only the row of gUserName is read, so the grid
        // has no other account to make current.
        Recordset &rs = gIsSuper ? reopen(*gRecordset2, u"select * from 系统管理员 "_s)
                                 : reopen(*gRecordset2, u"select * from 系统管理员 where 用户名 = ?"_s, {gUserName});
        dgdUser->setDataSource(&rs);
    });
    // A super user starts on their own account; each row passed on the way is a row change.
    skipOnError([this] {
        if (!gIsSuper)
            return;
        Recordset &rs = *gRecordset2;
        // The end is tested before the field is read. The stored name is trimmed for the
        // comparison and letter case counts; when no row matches, the loop stops at the end and
        // the grid is not enabled here.
        while (!rs.eof() && rs.field(NameColumn).text().trimmed() != gUserName)
            rs.moveNext();
        if (!rs.eof())
            dgdUser->setEnabled(true);
    });

    // Taken after the record set has filled the boxes, so the opening values are the ones that
    // later edits are measured against.
    markUnchanged();
    keepAboveMainWindow(this);
}

void frmUser::Form_QueryUnload(bool &cancel, UnloadMode)
{
    // The comparison is by value, so text that was typed and then put back does not count as a
    // change.
    cancel = !mayCloseWithChanges(fieldsShown() != m_unchanged, [this] { return EditorActions::saveReported([this] { return cmdSave(); }); });
}

QStringList frmUser::fieldsShown() const
{
    // The type goes in as its index, so choosing 超级用户 turns "0" into "1". The password boxes are
    // part of the list, so a password typed but not saved counts as a change too.
    return {txtUser->text(), QString::number(cboUser->currentIndex()), txtPassword[0]->text(), txtPassword[1]->text(),
            txtPassword[2]->text()};
}

void frmUser::markUnchanged()
{
    m_unchanged = fieldsShown();
}

void frmUser::Form_Unload(bool &)
{
    // gRecordset2 keeps the account list; the grid lets go of it.
    dgdUser->setDataSource(nullptr);
    enableMainWindow(true, this);
}

// ---------------------------------------------------------------------------------------------
// The current account

bool frmUser::currentIsSuper() const
{
    // Without a current row the answer is false and no field is read.
    return gRecordset2->hasCurrent() && gRecordset2->field(TypeColumn).toBool();
}

void frmUser::dgdUser_RowColChange()
{
    // A move during the write must not refill the boxes or strOldName: cmdSave still compares
    // strOldName with gUserName after the write to see whether users renamed themselves.
    if (m_saving)
        return;
    skipOnError([this] {
        if (!gRecordset2->hasCurrent())
            return;
        strOldName = gRecordset2->field(NameColumn).text().trimmed();
        txtUser->setText(strOldName);
        // The type shown is the account's own, so that a save keeps it unless it is changed.
        cboUser->setCurrentIndex(currentIsSuper() ? Super : Ordinary);
        // Without a new snapshot, merely moving to another row would look like an edit.
        markUnchanged();
    });
}

// ---------------------------------------------------------------------------------------------
// The buttons

void frmUser::cmdEdit_Click(int index)
{
    // The callbacks stand in the order of the buttons, 0 添加 to 3 取消, with 关闭 apart. The result of
    // cmdSave is dropped because it has already told the user about a refusal.
    EditorActions::dispatch(index, {[this] { cmdAdd(); }, [this] { cmdDelete(); }, [this] { cmdSave(); },
                                    [this] { cmdCancel(); }},
                            [this] { unload(); });
}

void frmUser::closingStep()
{
    EditorActions::closingStep(m_buttons, blnAdding);
}

void frmUser::cmdAdd()
{
    blnAdding = true;
    m_buttons.adding();
    txtUser->clear();
    cboUser->setCurrentIndex(Ordinary);
    for (QLineEdit *box : txtPassword)
        box->clear();
    // The emptied boxes are the new starting point, so an add form nobody has typed in holds
    // nothing to save.
    markUnchanged();
    closingStep();
    txtUser->setFocus(Qt::OtherFocusReason);
}

void frmUser::cmdDelete()
{
    EditorActions::deleteWithConfirm(*gRecordset2, u"确认要删除此用户吗?"_s, m_buttons, blnAdding, [this] {
        // The rule looks at the current row of the record set, not at the boxes, so a name edited
        // but not saved has no influence. An empty answer means there is no objection.
        return AccountRules(*gConnection).checkDelete(gRecordset2->field(NameColumn).text(), currentIsSuper(), gUserName);
    });
}

bool frmUser::cmdSave()
{
    Recordset &rs = *gRecordset2;
    AccountRules::Save save;
    save.adding = blnAdding;
    save.oldName = strOldName;
    save.name = txtUser->text();
    // Handed over as a function, so the stored password is read only when checkSave gets as far as
    // the old password; an add never reads it.
    save.storedPassword = [&rs] { return rs.field(PasswordColumn).text(); };
    save.oldPassword = txtPassword[0]->text();
    save.newPassword = txtPassword[1]->text();
    save.confirmation = txtPassword[2]->text();
    save.wasSuper = currentIsSuper();
    // Any index other than Super gives an ordinary account, also the -1 of a box without a
    // selection.
    save.type = cboUser->currentIndex() == Super ? AccountRules::Super : AccountRules::Ordinary;

    const AccountRules rules(*gConnection);
    if (const AccountRules::Refusal refusal = rules.checkSave(save)) {
        using Field = AccountRules::Field;
        // Stays the target for Field::Type, as when the last super user is to become ordinary.
        QWidget *focus = cboUser;
        switch (refusal.field) {
        case Field::Name:
            focus = txtUser;
            break;
        case Field::OldPassword:
            focus = txtPassword[0];
            break;
        case Field::NewPassword:
            focus = txtPassword[1];
            // The general step below empties only the box that gets the focus, so the confirmation
            // is emptied here.
            if (refusal.clear)
                txtPassword[2]->clear();
            break;
        case Field::Type:
        case Field::None:
            break;
        }
        // For cboUser the cast gives null, so the chosen type is kept.
        if (auto *box = qobject_cast<QLineEdit *>(focus); box && refusal.clear)
            box->clear();
        EditorActions::refuse(refusal.message, MsgIcon::Critical, focus);
        return false;
    }

    // Write the account; the password only in its stored form, with a salt of its own.
    {
        // The rollback resets the flag even when the write throws; otherwise later row changes
        // would go on being ignored. An exception also skips everything below, so the typed values
        // stay in the boxes and still count as unsaved.
        const QScopedValueRollback<bool> saving(m_saving, true);
        AccountRules::write(rs, save);
    }
    for (QLineEdit *box : txtPassword)
        box->clear();

    // The account now goes by the saved name; when it is the user's own, so does the user.
    const QString saved = rs.field(NameColumn).text().trimmed();
    // Must come before strOldName is overwritten. If user "a" renames their own account to "b",
    // own is true and gUserName becomes "b". The name is read back from the row because the write
    // may have cut it to the column's width.
    const bool own = !blnAdding && strOldName == gUserName;
    strOldName = saved;
    if (own) {
        gUserName = saved;
        setWindowTitle(captionFor(gUserName));
    }

    // Done; after an add the window stays adding until 取消.
    markUnchanged();
    MsgBox(u"保存成功!"_s, MsgButtons::Ok, MsgIcon::Information);
    closingStep();
    return true;
}

void frmUser::cmdCancel()
{
    // Cleared first, because closingStep passes the flag on.
    blnAdding = false;
    m_buttons.browse(gRecordset2->hasCurrent());
    markUnchanged();
    closingStep();
}
