#include "FixedDialog.h"

#include "platform/Desktop.h"
#include "platform/Settings.h"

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

const QString FixedDialog::SizeSection = QStringLiteral("WindowSize");

void FixedDialog::letGrow(const QString &key, int firstWidthTwips, int firstHeightTwips)
{
    m_growKey = key;
    m_firstWidth = std::max(firstWidthTwips, m_width);
    m_firstHeight = std::max(firstHeightTwips, m_height);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    fixOuterSize();
}

void FixedDialog::fixOuterSize()
{
    setFixedOuterSizeTwips(m_width, m_height);
    if (m_growKey.isEmpty())
        return;
    // The described size is the least; the window opens as it was last closed.
    setMinimumSize(size());
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QStringList last = GetSetting(appTitle(), SizeSection, m_growKey).split(u',');
    bool wide = false, high = false;
    const QSize remembered = last.size() == 2 ? QSize(last[0].toInt(&wide), last[1].toInt(&high)) : QSize();
    if (wide && high && remembered.isValid())
        resize(remembered.expandedTo(minimumSize()));
    else
        setOuterSizeTwips(m_firstWidth, m_firstHeight);
}

void FixedDialog::rememberSize()
{
    if (m_growKey.isEmpty() || !m_shown)
        return;
    const QSize kept = (isMaximized() || isFullScreen()) ? normalGeometry().size() : size();
    if (kept.isValid())
        SaveSetting(appTitle(), SizeSection, m_growKey, QStringLiteral("%1,%2").arg(kept.width()).arg(kept.height()));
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
    if (event->type() == QEvent::Hide)
        rememberSize();
    // The outer size counts the frame, which is known once the window manager has framed the
    // window: by its first activation.
    if (event->type() == QEvent::WindowActivate && !m_framed && frameGeometry().size() != geometry().size()) {
        m_framed = true;
        fixOuterSize();
        centre();
    }
    return Form::event(event);
}
