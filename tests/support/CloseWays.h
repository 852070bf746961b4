#pragma once

#include "FakeDesktop.h"

#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QtTest>

/// Closes a window as a user does: "关闭" clicks its close button, "close box" closes it as the
/// title bar's box does, "Esc" and "Enter" press the key in box.
inline void closeTheWay(QWidget *window, const QString &how, QPushButton *closeButton, QWidget *box)
{
    if (how == QStringLiteral("关闭")) {
        QTest::mouseClick(closeButton, Qt::LeftButton);
    } else if (how == QStringLiteral("close box")) {
        window->close();
    } else {
        box->setFocus();
        QTest::keyClick(box, how == QStringLiteral("Esc") ? Qt::Key_Escape : Qt::Key_Return);
    }
}

/// The texts of the message boxes shown so far, in order.
inline QStringList messageTexts(const FakeDesktop &desk)
{
    QStringList shown;
    for (const auto &message : desk.messages)
        shown << message.text;
    return shown;
}
