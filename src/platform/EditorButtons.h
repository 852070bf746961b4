#pragma once

class QWidget;

/// The Add/Save/Cancel state of an editor window: its grid and its 添加, 删除, 保存 and 取消
/// buttons, enabled as the window's mode asks. A control left null is not touched, so an editor
/// without one of them (or one that shows or hides instead) uses the rest.
class EditorButtons {
public:
    struct Controls {
        QWidget *grid = nullptr;
        QWidget *add = nullptr;
        QWidget *remove = nullptr;
        QWidget *save = nullptr;
        QWidget *cancel = nullptr;
        /// A value box that is editable only while there is something to edit: enabled while
        /// adding, otherwise together with 删除 and 保存.
        QWidget *field = nullptr;
    };

    EditorButtons() = default;
    explicit EditorButtons(const Controls &controls) : m_controls(controls) {}

    /// Browsing: grid and 添加 enabled, 删除 and 保存 exactly when there is a current record,
    /// 取消 disabled.
    void browse(bool hasRecord) const;
    /// Adding: grid, 添加 and 删除 disabled, 保存 and 取消 enabled.
    void adding() const;
    /// 删除 and 保存 follow whether there is a current record; the rest stay as they are.
    void followRecord(bool hasRecord) const;
    /// The step that ends each button's action: grid and 添加 enabled exactly when not adding;
    /// the rest stay as they are.
    void followMode(bool isAdding) const;

    const Controls &controls() const { return m_controls; }

private:
    Controls m_controls;
};
