/*
 * Converts between twips and pixels with the primary screen's logical dpi, read anew at each call.
 */
#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {
double logicalDpi()
{
    if (QGuiApplication::instance())
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return screen->logicalDotsPerInch();
    return 96.0;
}
} // namespace

namespace Twips {

int toPx(int twips)
{
    // Rounding loses detail: at 120 dpi 15 twips give 1.25, so 1 pixel, which fromPx turns back
    // into 12 twips.
    return static_cast<int>(std::lround(twips * logicalDpi() / 1440.0));
}

int fromPx(int px)
{
    return static_cast<int>(std::lround(px * 1440.0 / logicalDpi()));
}

QRect rect(int left, int top, int width, int height)
{
    return QRect(toPx(left), toPx(top), toPx(width), toPx(height));
}

void place(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(rect(left, top, width, height));
}

} // namespace Twips
