// The main window: opening the other windows from its menus, toolbar and tree pop-up menus.
#include "frmInfo.h"

#include "exchange/frmBak.h"
#include "exchange/frmInput.h"
#include "exchange/frmOutput.h"
#include "platform/Desktop.h"
#include "shell/modManage.h"

using namespace Qt::StringLiterals;

void frmInfo::mnuUser_Click() {}

void frmInfo::mnuEdit_Click(int) {}

void frmInfo::mnuBasic_Click() {}

void frmInfo::mnuOut_Click(int index)
{
    if (index == 0) {
        // One backup window at a time: the main window stays usable while it is open.
        for (Form *open : Form::forms()) {
            if (auto *existing = qobject_cast<frmBak *>(open)) {
                existing->showForm();
                return;
            }
        }
        (new frmBak)->showForm();
        return;
    }
    (new frmOutput)->showForm();
}

void frmInfo::mnuIn_Click()
{
    if (!gIsSuper) {
        MsgBox(u"权限不足"_s, MsgButtons::Ok, MsgIcon::None);
        return;
    }
    auto *window = new frmInput;
    window->showForm();
    if (window->isLoaded())
        window->cmdBrowse_Click(); // the file dialog at once; cancelled, the window stays empty
}

void frmInfo::mnuPrint_Click()
{
    if (mrsList)
        subToExcel(*mrsList);
}

void frmInfo::mnuNote_Click()
{
    if (!gIsSuper) {
        MsgBox(u"权限不足"_s, MsgButtons::Ok, MsgIcon::None);
        return;
    }
}

void frmInfo::mnuPopMenuA_Click(int) {}

void frmInfo::mnuPopMenuB_Click(int) {}
