#pragma once

#include <QRect>

class QWidget;

/// Sizes in the window descriptions are twips (1/1440 inch): 15 to a pixel at 96 dpi, scaled
/// with the screen's logical dpi.
namespace Twips {
int toPx(int twips);
int fromPx(int px);
QRect rect(int left, int top, int width, int height);
/// Places widget at this rectangle of its parent, given in twips.
void place(QWidget *widget, int left, int top, int width, int height);
}
