#pragma once

#include <QRect>

class QWidget;

/// Sizes in the window descriptions are twips (1/1440 inch): 15 to a pixel at 96 dpi, scaled
/// with the screen's logical dpi.
namespace Twips {
/// A dialog's push button: at least this wide and this high.
inline constexpr int ButtonWidth = 1095;
inline constexpr int ButtonHeight = 375;
/// The buttons the main window and the editors place by hand are a little lower.
inline constexpr int EditorButtonHeight = 360;

int toPx(int twips);
/// toPx by its short name, for the layouts that give many sizes.
inline int px(int twips)
{
    return toPx(twips);
}
int fromPx(int px);
QRect rect(int left, int top, int width, int height);
/// Places widget at this rectangle of its parent, given in twips.
void place(QWidget *widget, int left, int top, int width, int height);
}
