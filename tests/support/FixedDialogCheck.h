#pragma once

#include "platform/Twips.h"

#include <QString>
#include <QWidget>

/// What keeps window from being a fixed dialog of this outer size in twips (a dialog without
/// minimise or maximise box, minimum and maximum size alike), or an empty text when it is one.
/// Compared with QString() so that a failure names the fault.
inline QString fixedDialogFault(const QWidget *window, int widthTwips, int heightTwips)
{
    if (!(window->windowFlags() & Qt::Dialog))
        return QStringLiteral("not a dialog");
    if (window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
        return QStringLiteral("has a minimise or maximise box");
    if (window->minimumSize() != window->maximumSize())
        return QStringLiteral("can be resized");
    const QSize outer = window->frameGeometry().size();
    const QSize expected(Twips::toPx(widthTwips), Twips::toPx(heightTwips));
    if (outer != expected)
        return QStringLiteral("outer size %1x%2, expected %3x%4")
            .arg(outer.width()).arg(outer.height()).arg(expected.width()).arg(expected.height());
    return {};
}

/// What keeps window from being a dialog that grows: a maximise box and no minimise box, at least
/// the outer size in twips given and free to grow; an empty text when it is one.
inline QString growingDialogFault(const QWidget *window, int widthTwips, int heightTwips)
{
    if (!(window->windowFlags() & Qt::Dialog))
        return QStringLiteral("not a dialog");
    if (!(window->windowFlags() & Qt::WindowMaximizeButtonHint))
        return QStringLiteral("has no maximise box");
    if (window->windowFlags() & Qt::WindowMinimizeButtonHint)
        return QStringLiteral("has a minimise box");
    if (window->maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
        return QStringLiteral("cannot grow");
    const QSize frame = window->frameGeometry().size() - window->size();
    const QSize least = window->minimumSize() + frame;
    const QSize expected(Twips::toPx(widthTwips), Twips::toPx(heightTwips));
    if (least != expected)
        return QStringLiteral("least outer size %1x%2, expected %3x%4")
            .arg(least.width()).arg(least.height()).arg(expected.width()).arg(expected.height());
    const QSize outer = window->frameGeometry().size();
    if (outer.width() < expected.width() || outer.height() < expected.height())
        return QStringLiteral("opens smaller than %1x%2").arg(expected.width()).arg(expected.height());
    return {};
}
