#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QtTest>

/// Types text into the focused box as the keyboard would, Chinese included (QTest::keyClicks
/// cannot send it). An empty text types nothing.
inline void typeText(QWidget *box, const QString &text)
{
    if (!text.isEmpty())
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
}

/// Replaces the text of a box as a user would: select everything, erase it, type over it.
inline void retype(QLineEdit *box, const QString &text)
{
    box->setFocus(Qt::MouseFocusReason);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    typeText(box, text);
}

/// The entries of a list box, in order.
inline QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}
