#pragma once

#include <QLayout>
#include <QList>
#include <QString>
#include <QWidget>

/// What is wrong with the placing of a frame's child widgets, or empty: each lies inside the
/// frame's contents and none overlaps another. count is the number of children expected.
inline QString childrenPlacingFault(QWidget *frame, int count)
{
    if (frame->layout())
        frame->layout()->activate();
    QList<QWidget *> placed;
    for (QObject *child : frame->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            placed << w;
    if (placed.size() != count)
        return QStringLiteral("%1 children, not %2").arg(placed.size()).arg(count);
    for (int i = 0; i < placed.size(); ++i) {
        const QRect r = placed[i]->geometry();
        if (!frame->contentsRect().contains(r))
            return QStringLiteral("%1 outside the frame").arg(QString::fromLatin1(placed[i]->metaObject()->className()));
        for (int j = i + 1; j < placed.size(); ++j)
            if (r.intersects(placed[j]->geometry()))
                return QStringLiteral("%1 overlaps %2").arg(i).arg(j);
    }
    return {};
}
