/*
 * Turns the user's answer into permission to close; save runs only on Yes, and its result becomes
 * the answer.
 */
#include "UnsavedChanges.h"

#include "Desktop.h"

using namespace Qt::StringLiterals;

bool mayCloseWithChanges(bool hasChanges, const std::function<bool()> &save)
{
    if (!hasChanges)
        return true;
    switch (MsgBox(u"数据已修改,是否保存?"_s, MsgButtons::YesNoCancel, MsgIcon::Information)) {
    case MsgResult::Yes:
        return save();
    case MsgResult::No:
        return true;
    default:
        return false;
    }
}
