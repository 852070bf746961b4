// The main window: opening the other windows from its menus, toolbar and tree pop-up menus.
#include "frmInfo.h"
#include "frmInfoShared.h"

#include "connection/frmConnection.h"
#include "exchange/frmBak.h"
#include "exchange/frmInput.h"
#include "exchange/frmOutput.h"
#include "history/frmChangeLog.h"
#include "notices/frmNote.h"
#include "organisation/frmCroInfo.h"
#include "organisation/frmManage.h"
#include "organisation/frmProperty.h"
#include "platform/Desktop.h"
#include "platform/TreeView.h"
#include "query/frmQuery.h"
#include "reference/frmBasic.h"
#include "statistics/frmStatistics.h"
#include "shell/NodeText.h"
#include "shell/Rights.h"
#include "shell/modManage.h"
#include "users/frmUser.h"

#include <QComboBox>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;

using frmInfoShared::openWindow;

void frmInfo::mnuUser_Click()
{
    setEnabled(false);
    (new frmUser)->showForm();
}

void frmInfo::mnuConnection_Click()
{
    if (!Rights::mayUse(SuperUse::Connection))
        return;
    (new frmConnection)->showForm();
}

void frmInfo::mnuEdit_Click(int index)
{
    try {
        if (index == 0)
            openWindow<frmCroInfo>()->showForm();
        else if (index == 1)
            openWindow<frmManage>()->showForm();
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void frmInfo::mnuBasic_Click()
{
    (new frmBasic)->showForm();
}

void frmInfo::mnuStatistics_Click()
{
    // One statistics window; it only reads, so this window stays usable beside it.
    openWindow<frmStatistics>()->showForm();
}

void frmInfo::mnuQuery_Click()
{
    // The window holds the main window while it is open, and loads its grid on 确定.
    (new frmQuery)->showForm();
}

void frmInfo::mnuOut_Click(int index)
{
    if (index == 0) {
        // One backup window at a time: the main window stays usable while it is open.
        openWindow<frmBak>()->showForm();
        return;
    }
    (new frmOutput)->showForm();
}

void frmInfo::mnuIn_Click()
{
    if (!Rights::mayUse(SuperUse::Import))
        return; // the entry is disabled
    auto *window = new frmInput;
    window->showForm();
    if (window->isLoaded())
        window->cmdBrowse_Click(); // the file dialog at once; cancelled, the window stays empty
}

void frmInfo::mnuLog_Click()
{
    if (!Rights::mayUse(SuperUse::ChangeLog))
        return; // the entry is disabled
    (new frmChangeLog)->showForm();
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
    (new frmNote)->showForm(true);
}

void frmInfo::mnuPopMenuA_Click(int index)
{
    try {
        if (index == 1) {
            if (gSelNode && TreeView::key(gSelNode).startsWith(u'C') && mShowCount
                && NodeText::countStart(TreeView::text(gSelNode)) >= 0) {
                setEnabled(false);
                openWindow<frmProperty>()->showForm();
            }
            return;
        }
        if (index != 0 || !gSelNode)
            return;

        // The editor at the department of the node.
        const QString text = TreeView::text(gSelNode);
        const qsizetype count = NodeText::countStart(text);
        const QString name = count >= 0 ? text.left(count).trimmed() : QString();
        setEnabled(false);
        frmManage *editor = openWindow<frmManage>();
        const bool wasOpen = editor->isLoaded();
        editor->showForm();
        if (!editor->isLoaded() || editor->blnAdding)
            return;
        Recordset &rs = *gRecordset2;
        if (!rs.isOpen())
            return;
        if (wasOpen && !rs.eof()) {
            // An editor already open starts again from its first row, where its parent list
            // holds every other department in row order.
            rs.moveFirst();
            editor->dgdFind_RowColChange();
        }
        if (!rs.eof() && !rs.bof() && rs.field(u"隶属部门"_s).text().trimmed() == name)
            return;
        for (int i = 1; i < editor->cboUser->count(); ++i) {
            if (editor->cboUser->itemText(i).trimmed() == name) {
                rs.setAbsolutePosition(i + 1);
                break;
            }
        }
        editor->dgdFind_RowColChange();
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void frmInfo::mnuPopMenuB_Click(int index)
{
    try {
        if (index == 0) {
            setEnabled(false);
            openWindow<frmCroInfo>()->showForm();
        } else if (index == 1) {
            setEnabled(false);
            openWindow<frmManage>()->showForm();
        }
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
