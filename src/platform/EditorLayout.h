#pragma once

#include <QList>
#include <QString>

#include <array>
#include <functional>

class QGridLayout;
class QGroupBox;
class QPushButton;
class QTabWidget;
class QWidget;

/// The layout the editor dialogs share: a tab frame with one page that holds the window's grid
/// above a frame "编辑"; the frame holds the window's fields above a row of four buttons
/// (0 添加, 1 删除, 2 保存, 3 取消); the fifth button (4 关闭) stands below the tab frame at the
/// right and is the window's default button.
struct EditorLayout {
    QWidget *grid = nullptr;
    QTabWidget *tab = nullptr;
    QGroupBox *frame = nullptr;
    /// For the window's fields: labels in column 0, boxes in column 1 (which takes the spare
    /// width), notes in column 2.
    QGridLayout *fields = nullptr;
    std::array<QPushButton *, 5> buttons{};

    /// Tab goes from the grid through the fields, in this order, to the five buttons.
    void orderTabs(const QList<QWidget *> &fieldOrder) const;
};

/// Lays window out so; clicked(i) runs when button i is pressed. The buttons are 1000 x 360
/// twips (four side by side fit the frame); 取消 starts disabled, as there is nothing to cancel
/// yet. The grid is placed on the page (and reparented to it).
EditorLayout buildEditorLayout(QWidget *window, const QString &tabCaption, QWidget *grid,
                               const std::function<void(int)> &clicked);
