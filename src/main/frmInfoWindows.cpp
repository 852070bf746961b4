// The main window: opening the other windows from its menus, toolbar and tree pop-up menus.
#include "frmInfo.h"

#include "notices/frmNote.h"
#include "platform/Desktop.h"
#include "reference/frmBasic.h"
#include "shell/modManage.h"
#include "users/frmUser.h"

using namespace Qt::StringLiterals;

void frmInfo::mnuUser_Click()
{
    setEnabled(false);
    (new frmUser)->showForm();
}

void frmInfo::mnuEdit_Click(int) {}

void frmInfo::mnuBasic_Click()
{
    (new frmBasic)->showForm();
}

void frmInfo::mnuOut_Click(int) {}

void frmInfo::mnuPrint_Click() {}

void frmInfo::mnuNote_Click()
{
    if (!gIsSuper) {
        MsgBox(u"权限不足"_s, MsgButtons::Ok, MsgIcon::None);
        return;
    }
    (new frmNote)->showForm(true);
}

void frmInfo::mnuPopMenuA_Click(int) {}

void frmInfo::mnuPopMenuB_Click(int) {}
