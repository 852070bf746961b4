#include "FixedDialog.h"

#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

FixedDialog::FixedDialog(int widthTwips, int heightTwips, QWidget *parent)
    : Form(parent), m_width(widthTwips), m_height(heightTwips)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    fixOuterSize();
}

void FixedDialog::fixOuterSize()
{
    setFixedOuterSizeTwips(m_width, m_height);
}

void FixedDialog::setCloseButton(QPushButton *button)
{
    setDefaultButton(button);
    setCancelButton(button);
}

void FixedDialog::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        fixOuterSize();
        centre();
        // The owner minimised (some window managers take it along when the dialog goes):
        // both come back, the dialog in front.
        if (QWindow *owner = windowHandle() ? windowHandle()->transientParent() : nullptr)
            connect(owner, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
                if (state == Qt::WindowMinimized && isVisible())
                    QTimer::singleShot(0, this, &FixedDialog::restoreWithOwner);
            });
    }
}

void FixedDialog::restoreOwner()
{
    // Back as it was before (maximised stays maximised).
    if (QWindow *owner = windowHandle() ? windowHandle()->transientParent() : nullptr)
        if (owner->windowStates() & Qt::WindowMinimized)
            owner->setWindowStates(owner->windowStates() & ~Qt::WindowMinimized);
}

void FixedDialog::restoreWithOwner()
{
    if (!isLoaded() || isHidden())
        return;
    restoreOwner();
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

bool FixedDialog::event(QEvent *event)
{
    // A fixed dialog offers no minimise box, yet some window managers still minimise it (and
    // its owner with it, leaving the screen empty): it comes back at once, and so does the owner
    // at the dialog's next activation.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        QTimer::singleShot(0, this, &FixedDialog::restoreWithOwner);
    if (event->type() == QEvent::WindowActivate)
        restoreOwner();
    // The outer size counts the frame, which is known once the window manager has framed the
    // window: by its first activation.
    if (event->type() == QEvent::WindowActivate && !m_framed && frameGeometry().size() != geometry().size()) {
        m_framed = true;
        fixOuterSize();
        centre();
    }
    return Form::event(event);
}
