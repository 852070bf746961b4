/*
 * Runs the shared button steps of the list editors. A button index goes through dispatch, which
 * reports any standard exception its action throws, while deleteWithConfirm and closingStep are
 * steps such actions can use. Nothing is kept between calls: the record set, the buttons and the
 * adding flag come from the caller.
 */
#include "EditorActions.h"

#include "modManage.h"

#include "data/Recordset.h"
#include "platform/EditorButtons.h"

#include <QWidget>

#include <exception>

using namespace Qt::StringLiterals;

namespace EditorActions {

void dispatch(int index, const Actions &actions, const std::function<void()> &close)
{
    // Tested before the range check, which would drop 4 because actions holds 0 to 3. close runs
    // outside the try, so its exceptions reach the caller.
    if (index == 4) {
        close();
        return;
    }
    if (index < 0 || index >= int(actions.size()))
        return;
    try {
        actions[size_t(index)]();
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

void closingStep(const EditorButtons &buttons, bool adding)
{
    buttons.followMode(adding);
}

void deleteWithConfirm(Recordset &rs, const QString &question, const EditorButtons &buttons, bool adding,
                       const std::function<QString()> &veto)
{
    if (MsgBox(question, MsgButtons::YesNo, MsgIcon::Information) == MsgResult::Yes) {
        // The row check comes first, so veto runs only while a row is current.
        if (!rs.hasCurrent()) {
            MsgBox(u"删除时发生错误!"_s, MsgButtons::YesNo, MsgIcon::Information);
        } else if (const QString refusal = veto ? veto() : QString(); !refusal.isEmpty()) {
            MsgBox(refusal, MsgButtons::Ok, MsgIcon::Critical);
        } else {
            rs.deleteCurrent();
            rs.moveNext();
            // Read after the move, so the buttons reflect the row that follows the deleted one.
            buttons.followRecord(rs.hasCurrent());
            MsgBox(u"删除成功!"_s, MsgButtons::Ok, MsgIcon::Information);
        }
    }
    closingStep(buttons, adding);
}

bool saveReported(const std::function<bool()> &save)
{
    try {
        return save();
    } catch (const std::exception &error) {
        ReportError(error);
        return false;
    }
}

void refuse(const QString &text, MsgIcon icon, QWidget *focus)
{
    MsgBox(text, MsgButtons::Ok, icon);
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}

} // namespace EditorActions
