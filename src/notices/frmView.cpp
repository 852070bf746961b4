/*
 * Shows all notices as one running text, highest id first. Loading reads the whole table over a
 * connection that lives only for that read, builds the text in memory and then fills the box,
 * which follows the window's size. Plain Escape unloads the window.
 */
#include "frmView.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "core/Value.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

frmView::frmView(QWidget *parent) : Form(parent)
{
    setObjectName(u"frmView"_s);
    setWindowTitle(u"公告信息"_s);
    setFont(Fonts::song(9));
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(u"Text1"_s);
    Text1->setAccessibleName(u"公告"_s);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void frmView::Form_Load()
{
    // The outer size, frame included, centred on the main window's frame.
    setOuterSizeTwips(6840, 4275);
    centre(mainWindow() ? mainWindow()->window() : nullptr);
    try {
        Connection connection;
        connection.setCursorLocation(CursorLocation::Client);
        connection.open(gConnString);
        Recordset notes;
        notes.open(u"select * from [Note] order by id desc"_s, connection, CursorType::Static, LockType::Optimistic);
        // Follows the day on the same line, so a notice reads as the day and 42 dashes, its text,
        // then a blank line.
        const QString rule(42, u'-');
        QString text;
        for (; !notes.eof(); notes.moveNext()) {
            text += Value::toText(notes.field(u"isDay"_s).value()) + rule + u"\r\n"_s;
            text += Value::toText(notes.field(u"Note"_s).value()) + u"\r\n\r\n"_s;
        }
        notes.close();
        connection.close();
        // Assigned only after the full read, so a failure halfway leaves no partial list. This
        // copy keeps the CR LF breaks.
        m_text = text;
        // The box keeps a line break as one character.
        Text1->setPlainText(QString(text).replace(u"\r\n"_s, u"\n"_s));
    } catch (const std::exception &error) {
        // The viewer still opens, empty; the main window goes on.
        ReportError(error);
    }
}

void frmView::Form_Resize()
{
    Text1->setGeometry(Twips::toPx(5), Twips::toPx(5), width(), height());
}

void frmView::keyPressEvent(QKeyEvent *event)
{
    // Escape with a modifier held goes on to the base class like other keys.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        unload(UnloadMode::ControlMenu);
        event->accept();
        return;
    }
    Form::keyPressEvent(event);
}
