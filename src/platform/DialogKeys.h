#pragma once

class QAbstractButton;
class QKeyEvent;

/// For a window whose one button is both its default and its cancel button (关闭): Enter (the
/// main key or the keypad's) and Esc press it, when it is enabled. Returns true when the key was
/// one of them, so the window's key handler stops there.
bool pressDefaultAndCancel(QKeyEvent *event, QAbstractButton *button);
