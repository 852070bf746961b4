#pragma once

#include "data/Recordset.h"
#include "platform/EditorButtons.h"
#include "shell/FixedDialog.h"
#include "shell/AutoNew.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>

class DataGrid;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The user accounts window. Every user changes the name and password of their own account; a
// super user also sees every account, adds and deletes accounts and chooses their type.
// Passwords are held only in their stored form (data/Password), never shown or kept.
class frmUser : public FixedDialog {
    Q_OBJECT
public:
    explicit frmUser(QWidget *parent = nullptr);
    ~frmUser() override;

    /// The five buttons: 0 添加, 1 删除, 2 保存, 3 取消, 4 关闭.
    void cmdEdit_Click(int index);
    void dgdUser_RowColChange();

    // Controls.
    QTabWidget *stbUser = nullptr;
    DataGrid *dgdUser = nullptr;
    QGroupBox *fraEdit = nullptr;
    /// 用户名, 用户类型, 旧密码, 新密码, 确认密码.
    std::array<QLabel *, 5> lblUser{};
    QLineEdit *txtUser = nullptr;
    /// 0 普通用户, 1 超级用户.
    QComboBox *cboUser = nullptr;
    /// The old, the new and the confirming password.
    std::array<QLineEdit *, 3> txtPassword{};
    /// "(16位以内)" beside the old password, the new password and the user name.
    std::array<QLabel *, 3> lblInfo{};
    std::array<QPushButton *, 5> cmdEdit{};

    // Window state.
    /// True from 添加 until 取消: a save adds an account.
    bool blnAdding = false;
    /// The trimmed name of the account that last became the grid's current row.
    QString strOldName;

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool &cancel, UnloadMode mode) override;
    void Form_Unload(bool &cancel) override;

private:
    void buildControls();
    void cmdAdd();
    void cmdDelete();
    /// True when the account was written.
    bool cmdSave();
    /// The name, the type and the three passwords as the fields hold them.
    QStringList fieldsShown() const;
    /// What the fields hold now counts as nothing to save.
    void markUnchanged();
    void cmdCancel();
    /// The end of 添加, 删除, a successful 保存 and 取消.
    void closingStep();
    /// The current account is a super user.
    bool currentIsSuper() const;
    EditorButtons m_buttons;
    /// Set while 保存 writes: the moves of the record set then are not the user's.
    bool m_saving = false;
    QStringList m_unchanged;
};
