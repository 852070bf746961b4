#pragma once

#include "support/AppFixture.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "notices/frmNote.h"
#include "platform/TextBox.h"

#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

struct Notice {
    int id;
    QString note;
    QVariant isDay = QDate(2008, 5, 1);
};

/// The board most cases work on, in table order.
inline const QList<Notice> ThreeNotices = {
    {1, u"五一放假三天"_s},
    {2, u"周五下午\r\n全体开会"_s, QDate(2009, 10, 1)},
    {3, u"食堂装修"_s, QVariant()},
};

/// The editor on a board of notices, and a connection of the test's own to look at the table.
struct NoteFixture : AppFixture {
    explicit NoteFixture(const QList<Notice> &notices = ThreeNotices)
    {
        own.open(dir.connectionString());
        for (const Notice &notice : notices)
            own.execute(u"insert into [Note] (ID, Note, isDay) values (?, ?, ?)"_s,
                        {notice.id, notice.note, notice.isDay});
    }

    frmNote *open()
    {
        auto *w = new frmNote;
        w->showForm();
        w->activateWindow();
        (void)QTest::qWaitForWindowActive(w);
        return w;
    }

    /// Every row exactly as stored: each value as an SQL literal (type and bytes), in table order.
    QStringList stored()
    {
        Recordset rs;
        rs.open(u"select quote(ID) || ' ' || quote(Note) || ' ' || quote(isDay) from [Note]"_s, own,
                CursorType::Static, LockType::ReadOnly);
        QStringList rows;
        for (; !rs.eof(); rs.moveNext())
            rows << rs.field(0).text();
        return rows;
    }

    QStringList notes()
    {
        Recordset rs;
        rs.open(u"select Note from [Note]"_s, own, CursorType::Static, LockType::ReadOnly);
        QStringList rows;
        for (; !rs.eof(); rs.moveNext())
            rows << rs.field(0).text();
        return rows;
    }

    Connection own;
};

inline void click(QPushButton *button)
{
    QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(button->objectName()));
    QTest::mouseClick(button, Qt::LeftButton);
}

/// Types at the end of a box as the user does: focus first, Chinese one character at a time,
/// "\n" as Enter. (The caret is put there directly: Ctrl+End would also be the window's key.)
inline void typeInto(TextBox *box, const QString &text)
{
    box->setFocus(Qt::TabFocusReason);
    if (box->isMultiLine())
        box->plainTextEdit()->moveCursor(QTextCursor::End);
    else
        box->lineEdit()->end(false);
    QWidget *editor = box->editor();
    for (const QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(editor, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

/// Replaces a box's whole text by typing.
inline void retype(TextBox *box, const QString &text)
{
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box->editor(), Qt::Key_Delete);
    typeInto(box, text);
}

inline TextBox *noteBox(frmNote *w)
{
    return w->txtFields[2];
}

inline TextBox *idBox(frmNote *w)
{
    return w->txtFields[0];
}
