// The employee form's five buttons: add, save, cancel, delete and close. The checks and the writes
// are EmployeeSave's; here are the messages, the focus, the buttons and the main window's refresh.

#include "frmEdit.h"

#include "data/Connection.h"
#include "core/RuntimeError.h"
#include "platform/Desktop.h"
#include "platform/TreeView.h"
#include "shell/ChildWindow.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

constexpr size_t EmployeeNumber = 21; // TxtPersonal(21), 员工编号

/// Status panel 3 with the company's employee count.
void showEmployeeTotal()
{
    if (MainServices *main = mainWindow())
        main->setStatusPanel3(u"公司员工数:"_s + QString::number(gTotals[1]) + u"个"_s);
}

} // namespace

// Catches what the chosen action throws, so that a failed query is reported and does not escape
// from the click handler. An index outside 0 to 4 does nothing.
void frmEdit::cmdEdit_Click(int index)
{
    try {
        switch (index) {
        case 0:
            cmdAdd();
            break;
        case 1:
            cmdSave();
            break;
        case 2:
            cmdCancel();
            break;
        case 3:
            cmdDelete();
            break;
        case 4:
            unload();
            break;
        default:
            break;
        }
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

// Refreshes one department's node after its head count may have changed. The position is an index
// into intDeptId, and callers pass an index of cboManage, so the two lists must keep the same
// order. A position of -1, nothing selected or found, is turned away before the cast to an
// unsigned type.
void frmEdit::setDepartmentNode(int position)
{
    MainServices *main = mainWindow();
    if (!main || position < 0 || std::size_t(position) >= intDeptId.size())
        return;
    // The name as stored now, with its count: another clerk may have renamed the department
    // since the list was filled. A department gone meanwhile keeps its node's text.
    const std::optional<QString> name = EmployeeSave::departmentName(*gConnection, intDeptId[std::size_t(position)]);
    if (!name)
        return;
    QString text = name->trimmed();
    if (main->showsHeadCounts())
        text += u'(' + QString::number(EmployeeSave::headCount(*gConnection, *name)) + u')';
    // The departments' nodes start at node 2, so the department at list position 3 is node 5.
    TreeView::setText(main->tvwManage().nodeAt(position + 2), text);
}

void frmEdit::refuse(const QString &text, QWidget *focus)
{
    MsgBox(text, MsgButtons::Ok, MsgIcon::Critical);
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}

// Puts the form in adding mode, which lasts until a save succeeds or cmdCancel() ends it. Add and
// delete are disabled meanwhile. gCurEmpNo keeps the number of the employee shown before, and
// saveRecord() replaces it only once the new record is written.
void frmEdit::cmdAdd()
{
    blnAdding = true;
    subClear();
    cmdEdit[1]->setEnabled(true);
    cmdEdit[1]->setFocus(Qt::OtherFocusReason);
    cmdEdit[2]->setEnabled(true);
    cmdEdit[0]->setEnabled(false);
    cmdEdit[3]->setEnabled(false);
}

// Returns true only when the record was stored. A lost connection and a record deleted by someone
// else become a message and false; the other errors pass on to the caller, which for the save
// button is cmdEdit_Click().
bool frmEdit::cmdSave()
{
    try {
        return saveRecord();
    } catch (const RuntimeError &error) {
        switch (error.number()) {
        case ErrServerReconnected:
            MsgBox(u"与数据库服务器的连接已断开，已重新连接。请再保存一次。"_s, MsgButtons::Ok, MsgIcon::Exclamation);
            return false;
        case ErrServerAway:
            MsgBox(u"数据库服务器暂时不能连接，您输入的内容仍在窗口中，请稍后再保存。"_s, MsgButtons::Ok,
                   MsgIcon::Exclamation);
            return false;
        case ErrRecordDeleted:
            MsgBox(u"记录已被其他用户删除。"_s, MsgButtons::Ok, MsgIcon::Exclamation);
            return false;
        default:
            throw;
        }
    }
}

bool frmEdit::saveRecord()
{
    // Both steps must come before fields() is read below, or the birth date and age they put in
    // the boxes would be shown but not saved. The number comes first because it may supply the
    // birth date from which the age is worked out.
    fillFromIdCardBeforeSave();
    ageFromBirthDate();
    EmployeeSave save(*gConnection, fields(), mShown, blnAdding, gCurEmpNo);
    if (const auto refusal = save.check()) {
        refuse(refusal->text, boxOf(refusal->column));
        return false;
    }
    if (save.numberTaken()) {
        MsgBox(u"此员工编号已在存在,请输入新的编号!"_s, MsgButtons::Ok, MsgIcon::Critical);
        TxtPersonal[EmployeeNumber]->setText(gCurEmpNo);
        TxtPersonal[EmployeeNumber]->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Asked only after the checks that refuse outright, so the user never confirms a doubtful
    // number for a save that those checks would then stop.
    if (!confirmIdCard(save))
        return false;
    // A new record has no earlier row to compare with. For an existing one, write() is given the
    // row as it was last read, and ErrRowChanged below is how a difference comes back.
    if (!blnAdding && !mStoredRow.isEmpty())
        save.expectStored(mStoredRow);
    if (mChosenPhoto)
        save.setPhoto(*mChosenPhoto);
    QString number;
    try {
        number = save.write();
    } catch (const RuntimeError &error) {
        if (error.number() != ErrRowChanged)
            throw;
        // Another user saved the record since it was shown: it is shown again as stored now.
        MsgBox(error.description(), MsgButtons::Ok, MsgIcon::Exclamation);
        subLoad();
        return false;
    }
    rememberShown();
    mChosenPhoto.reset();
    // Read again under the number just written, which may differ from gCurEmpNo. Without this the
    // next save or delete would be compared with the row from before this save and would look like
    // another user's change.
    mStoredRow = EmployeeSave::storedRow(*gConnection, number);

    gCurEmpNo = number;

    // The head counts on the tree: the department the employee is in now and, when the
    // employee moved, the one left behind.
    const int position = cboManage->currentIndex();
    const QString department = cboManage->currentText();
    if (blnAdding || department.trimmed() != strLoadedDept) {
        setDepartmentNode(position);
        // A new employee, or one loaded without a department, leaves none behind, so -1 skips the
        // second refresh.
        const int left = blnAdding || strLoadedDept.isEmpty() ? -1 : cboManage->findText(strLoadedDept);
        if (left >= 0 && left != position)
            setDepartmentNode(left);
    }
    strLoadedDept = department;

    // blnAdding is cleared only here because the department step above still needs it. An edit of
    // an existing employee leaves the company total alone.
    if (blnAdding) {
        ++gTotals[1];
        showEmployeeTotal();
        blnAdding = false;
    }

    cmdEdit[0]->setEnabled(true);
    cmdEdit[2]->setEnabled(false);
    cmdEdit[3]->setEnabled(true);
    if (MainServices *main = mainWindow())
        main->ManageLoad(0);
    MsgBox(u"保存成功!"_s, MsgButtons::Ok, MsgIcon::Information);
    return true;
}

// Gives up the entries and loads the record again. After cmdAdd() that is possible because
// gCurEmpNo was left unchanged.
void frmEdit::cmdCancel()
{
    subClear();
    subLoad();
    if (blnAdding) {
        blnAdding = false;
        cmdEdit[0]->setEnabled(true);
        cmdEdit[0]->setFocus(Qt::OtherFocusReason);
    }
    cmdEdit[2]->setEnabled(false);
}

void frmEdit::cmdDelete()
{
    if (MsgBox(u"确认要删除吗?"_s, MsgButtons::YesNo, MsgIcon::Information) != MsgResult::Yes)
        return;

    std::optional<qint16> departmentId;
    try {
        // With no stored row at hand, nullopt is passed and there is no row to compare with.
        // Otherwise a record changed since it was read raises ErrRowChanged, and the form is
        // loaded again without deleting.
        departmentId = EmployeeSave::remove(*gConnection, gCurEmpNo,
                                            mStoredRow.isEmpty() ? std::nullopt : std::optional(mStoredRow));
    } catch (const RuntimeError &error) {
        if (error.number() != ErrRowChanged)
            throw;
        MsgBox(error.description(), MsgButtons::Ok, MsgIcon::Exclamation);
        subLoad();
        return;
    }
    if (!departmentId) {
        MsgBox(u"发生错误,在数据库中未找该编号的员工!"_s, MsgButtons::YesNo, MsgIcon::Information);
        return;
    }
    // Selects the department that remove() returned, since the user may have picked another in the
    // list without saving. The head count to refresh is that of the department the employee was
    // stored under.
    for (size_t k = 0; k < intDeptId.size(); ++k)
        if (intDeptId[k] == *departmentId) {
            cboManage->setCurrentIndex(static_cast<int>(k));
            break;
        }

    cmdEdit[0]->setEnabled(true);
    cmdEdit[1]->setEnabled(false);
    cmdEdit[3]->setEnabled(false);

    // Taken before subClear(), so that emptying the form cannot change which node is refreshed.
    const int position = cboManage->currentIndex();
    subClear();
    setDepartmentNode(position);

    --gTotals[1];
    showEmployeeTotal();
    if (MainServices *main = mainWindow())
        main->ManageLoad(0);
    gCurEmpNo.clear();
    MsgBox(u"删除成功!"_s, MsgButtons::Ok, MsgIcon::Information);
}
