/*
 * Keeps a text box to one paragraph by passing Enter on and flattening pasted line breaks.
 */
#include "DutiesBox.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>

DutiesBox::DutiesBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
}

void DutiesBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore(); // on to the window
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DutiesBox::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText())
        return;
    // The pair stands first in the pattern, so that CR LF becomes one blank and not two.
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
    insertPlainText(source->text().replace(lineBreaks, QStringLiteral(" ")));
}
