#include "Form.h"

#include "Desktop.h"
#include "Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <optional>

namespace {

QList<Form *> &openForms()
{
    static QList<Form *> forms;
    return forms;
}

/// The process ends when no window is left, checked once the current event has finished, so
/// that a window shown right after the last one unloads (logout shows the login window) keeps
/// it running. The check belongs to the desktop that was in use when it was queued.
void scheduleEndCheck()
{
    const quint64 generation = desktopGeneration();
    QTimer::singleShot(0, QCoreApplication::instance(), [generation] {
        if (openForms().isEmpty() && desktopGeneration() == generation && !desktop().processEnded())
            desktop().endProcess(0);
    });
}

/// Brings a shown window to the front (the offscreen platform of the tests has no stacking).
void bringToFront(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        window->raise();
    window->activateWindow();
}

/// The frames the window manager drew around the windows framed so far, by kind: with a title
/// bar or without, and of a fixed size (no resize handles) or not. Learnt once per kind.
std::optional<QMargins> &learntFrame(const QWidget *window, bool otherSize = false)
{
    static std::optional<QMargins> frames[4];
    const Qt::WindowFlags flags = window->windowFlags();
    const bool titled = !(flags & Qt::FramelessWindowHint)
        && (!(flags & Qt::CustomizeWindowHint) || (flags & Qt::WindowTitleHint));
    const bool fixed = (flags & Qt::MSWindowsFixedSizeDialogHint)
        || (window->minimumSize() == window->maximumSize() && !window->minimumSize().isEmpty());
    return frames[(titled ? 2 : 0) + (fixed != otherSize ? 1 : 0)];
}

/// The key was pressed with no modifier but the keypad's (the keypad's Enter carries it).
bool pressedAlone(const QKeyEvent *event)
{
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

/// A multi-line box keeps Enter for a new line, also when it is read-only.
bool takesEnter(const QWidget *focus)
{
    return qobject_cast<const QPlainTextEdit *>(focus) || qobject_cast<const QTextEdit *>(focus);
}

/// Marks a push button whose Enter the window presses itself: one that Qt's dialog would have
/// made auto-default.
const char *const PressedOnEnter = "hvPressedOnEnter";

void pressIfUsable(QAbstractButton *button)
{
    if (button && button->isVisible() && button->isEnabled())
        button->click();
}

/// Clears a flag when the scope ends, also when a handler throws.
struct FlagGuard {
    bool &flag;
    explicit FlagGuard(bool &f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

} // namespace

Form::Form(QWidget *parent) : QDialog(parent, Qt::Window) {}

Form::~Form()
{
    openForms().removeOne(this);
}

QList<Form *> Form::forms()
{
    return openForms();
}

void Form::load()
{
    if (m_loaded || m_unloaded)
        return;
    m_loaded = true;
    // The window counts as open from its load on, so its own Load handler already sees it.
    openForms().append(this);
    Form_Load();
}

void Form::showForm(bool modal)
{
    load();
    if (m_unloaded)
        return; // Form_Load unloaded the window again
    // A dialog belongs to the window it was opened from, so that the window manager keeps it
    // above that one and hands the focus back to it.
    if (windowType() == Qt::Dialog && !isVisible()) {
        QWidget *opener = QApplication::activeWindow();
        if (opener && opener != this && opener->isVisible()) {
            m_opener = opener;
            winId();
            if (!parentWidget() && opener->windowHandle())
                windowHandle()->setTransientParent(opener->windowHandle());
        }
    }
    if (!modal || m_inExec) {
        show();
        bringToFront(this);
        return;
    }

    QPointer<Form> self(this);
    m_inExec = true;
    exec(); // shows the window (brought to the front by setVisible); ends when it hides

    if (self)
        self->m_inExec = false;
}

void Form::setDefaultButton(QPushButton *button)
{
    if (m_defaultButton && m_defaultButton != button)
        m_defaultButton->setDefault(false);
    m_defaultButton = button;
    if (button)
        button->setDefault(true);
}

void Form::setCancelButton(QAbstractButton *button)
{
    m_cancelButton = button;
}

void Form::reject()
{
    pressIfUsable(m_cancelButton);
}

void Form::done(int result)
{
    setResult(result);
    unload(UnloadMode::Code);
}

void Form::keepButtonsPlain()
{
    // On a dialog Qt makes every push button not set either way auto-default: the focused one
    // then draws as the default button and the window's own default stops drawing so. The
    // windows keep the look of plain buttons; Enter on such a button still presses it.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        if (button->window() != this || button == m_defaultButton || button->isDefault() || !button->autoDefault())
            continue;
        button->setAutoDefault(false);
        button->setProperty(PressedOnEnter, true);
    }
}

void Form::setVisible(bool visible)
{
    // QDialog picks a default button and sends focus events on its own when shown; the windows
    // choose theirs. Hiding goes through QDialog, which ends a running exec().
    if (visible) {
        keepButtonsPlain();
        QWidget::setVisible(true);
        if (m_inExec)
            bringToFront(this);
    } else
        QDialog::setVisible(false);
}

bool Form::unload(UnloadMode mode)
{
    if (m_unloaded)
        return true;
    if (m_unloading)
        return false; // asked again from inside this window's own QueryUnload or Unload handler

    if (m_loaded) {
        bool cancel = false;
        {
            FlagGuard guard(m_unloading);
            Form_QueryUnload(cancel, mode);
            if (!cancel)
                Form_Unload(cancel);
        }
        if (cancel)
            return false;
    }

    m_unloaded = true;
    const QWidget *active = QApplication::activeWindow();
    const bool focusHere = !active || active == this || active == m_opener;
    hide();
    // Back to the opener unless the focus has gone to a third window meanwhile.
    if (focusHere && m_opener && m_opener->isVisible() && m_opener->isEnabled())
        bringToFront(m_opener);
    const bool wasOpen = openForms().removeOne(this);
    deleteLater();
    if (wasOpen && openForms().isEmpty())
        scheduleEndCheck();
    return true;
}

void Form::closeEvent(QCloseEvent *event)
{
    if (m_unloaded || unload(UnloadMode::ControlMenu))
        event->accept();
    else
        event->ignore();
}

void Form::keyPressEvent(QKeyEvent *event)
{
    if (!pressedAlone(event))
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (takesEnter(focusWidget()))
            return QWidget::keyPressEvent(event);
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->property(PressedOnEnter).toBool())
            pressIfUsable(button);
        else
            pressIfUsable(m_defaultButton);
        event->accept();
        return;
    case Qt::Key_Escape:
        if (!m_cancelButton)
            return QWidget::keyPressEvent(event);
        reject();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void Form::showEvent(QShowEvent *event)
{
    // Not QDialog's: that one moves a window nobody has placed to the middle of its parent.
    QWidget::showEvent(event);
}

void Form::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_loaded && !m_unloaded)
        Form_Resize();
}

bool Form::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    switch (event->type()) {
    case QEvent::WindowActivate:
        learnFrame();
        if (m_loaded && !m_unloaded)
            Form_Activate();
        break;
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        learnFrame();
        break;
    default:
        break;
    }
    return handled;
}

void Form::learnFrame()
{
    if (!isFramed())
        return;
    const QMargins own = windowHandle()->frameMargins();
    // A maximised or full-screen window may be drawn without its borders.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
        std::optional<QMargins> &learnt = learntFrame(this);
        if (!learnt)
            learnt = own;
    }
    // A size asked for before any frame of the kind was known was taken as the inner size; now
    // that the frame is known it becomes the outer size, unless other code has resized the
    // window meanwhile.
    if (m_pendingOuter.isValid()) {
        const QSize outer = m_pendingOuter;
        m_pendingOuter = {};
        if (size() == m_pendingInner) {
            const QSize inner = (outer - frameSize()).expandedTo(QSize(1, 1));
            if (minimumSize() == maximumSize())
                setFixedSize(inner);
            else
                resize(inner);
            // A window centred with the wrong size is centred again (it has only just been
            // framed: nobody has moved it yet).
            if (m_centring)
                centre(m_centring->onOwner ? m_centring->owner.data() : nullptr);
        }
    }
}

bool Form::isFramed() const
{
    return testAttribute(Qt::WA_WState_Created) && isVisible() && windowHandle()
        && !windowHandle()->frameMargins().isNull();
}

QMargins Form::frameMargins() const
{
    if (isFramed())
        return windowHandle()->frameMargins();
    // Before it is framed: the frame of its kind, else that of the same kind with or without
    // resize handles, which differs at most by the handles' width.
    if (const auto &exact = learntFrame(this))
        return *exact;
    return learntFrame(this, true).value_or(QMargins());
}

QSize Form::frameSize() const
{
    const QMargins m = frameMargins();
    return {m.left() + m.right(), m.top() + m.bottom()};
}

QRect Form::outerGeometry() const
{
    // Before the window is framed its position is where the frame will go.
    return isFramed() ? frameGeometry() : QRect(geometry().topLeft(), size() + frameSize());
}

void Form::centre(QWidget *owner)
{
    QRect area;
    if (owner)
        area = owner->window()->frameGeometry();
    else if (QScreen *s = screen())
        area = s->availableGeometry();
    else
        area = QRect(0, 0, 1024, 768);
    const QRect frame = outerGeometry();
    move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
    m_centring = Centring{owner, owner != nullptr};
}

void Form::setOuterSizeTwips(int widthTwips, int heightTwips)
{
    const QSize outer(Twips::toPx(widthTwips), Twips::toPx(heightTwips));
    const QSize frame = frameSize();
    resize((outer - frame).expandedTo(QSize(1, 1)));
    // Without the frame of its kind known yet the size is corrected once the window is framed.
    m_pendingOuter = isFramed() || learntFrame(this) ? QSize() : outer;
    m_pendingInner = size();
}

void Form::setFixedOuterSizeTwips(int widthTwips, int heightTwips)
{
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setOuterSizeTwips(widthTwips, heightTwips);
    setFixedSize(size());
}
