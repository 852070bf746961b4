#pragma once

#include "platform/Desktop.h"

#include <QString>

#include <array>
#include <functional>

class EditorButtons;
class QWidget;
class Recordset;

/// The button steps the list editors share (the lists, the accounts): 添加, 删除, 保存 and 取消
/// as actions 0 to 3 and 关闭 as button 4.
namespace EditorActions {

using Actions = std::array<std::function<void()>, 4>;

/// Runs the action of button index: 4 closes the window, 0 to 3 run their action and report a
/// failure with the common error report; any other index does nothing.
void dispatch(int index, const Actions &actions, const std::function<void()> &close);

/// The step that ends 添加, 删除, a successful 保存 and 取消: grid and 添加 follow the mode.
void closingStep(const EditorButtons &buttons, bool adding);

/// 删除 of a list editor: asks question (Yes and No); on Yes deletes the current row of rs and
/// moves to the next, 删除 and 保存 following whether a row is current then, and reports
/// "删除成功!". With no current row it shows "删除时发生错误!" instead; a veto that answers a
/// text shows that text (error icon) and deletes nothing. Ends with the closing step.
void deleteWithConfirm(Recordset &rs, const QString &question, const EditorButtons &buttons, bool adding,
                       const std::function<QString()> &veto = {});

/// A save run for a closing window: true when it saved; a failure is reported with the common
/// error report and counts as not saved (the window stays open).
bool saveReported(const std::function<bool()> &save);

/// A save's check failed: its message (OK button, the given icon), then the focus, if any.
void refuse(const QString &text, MsgIcon icon, QWidget *focus = nullptr);

} // namespace EditorActions
