#pragma once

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
/// (indexes 0 to 3); the fifth button (index 4) stands below the tab frame at the right and is
/// the window's default button.
struct EditorLayout {
    QTabWidget *tab = nullptr;
    QGroupBox *frame = nullptr;
    /// For the window's fields: labels in column 0, boxes in column 1 (which takes the spare
    /// width), notes in column 2.
    QGridLayout *fields = nullptr;
    std::array<QPushButton *, 5> buttons{};
};

/// Lays window out so; clicked(i) runs when button i is pressed. Buttons have the given size in
/// twips; the grid is placed on the page (and reparented to it).
EditorLayout buildEditorLayout(QWidget *window, const QString &tabCaption, QWidget *grid,
                               const std::array<QString, 5> &captions, int buttonWidthTwips, int buttonHeightTwips,
                               const std::function<void(int)> &clicked);
