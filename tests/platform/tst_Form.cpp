/*
 * Follows windows derived from Form through load, show, unload and the end of the process, and
 * checks their size, position and Enter and Esc keys. ProbeForm writes its load and unload events
 * into one shared log, so a test can compare the exact order of handlers, and its flags make it
 * refuse to close. An unloaded window leaves the open list at once but is deleted later, and the
 * decision to end the process also waits for the event loop. Tests therefore run pending events
 * before they look at either result.
 */
#include "support/FakeDesktop.h"
#include "support/TestMain.h"

#include "platform/Form.h"
#include "platform/Twips.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

/// A window that writes its events into a shared log and can refuse to unload.
class ProbeForm : public Form {
public:
    // The log is kept by reference and must outlive the window. The tests pass their own m_log and
    // unload the windows in cleanup.
    ProbeForm(const QString &name, QStringList &log) : m_log(log) { setObjectName(name); }

    bool refuseQuery = false;
    bool refuseUnload = false;
    // Starts at a mode that no test expects, so a QueryUnload that never arrived or passed on no
    // mode would be noticed.
    UnloadMode queryMode = UnloadMode::AppWindows;
    // Names in the open list at the moment Load runs, which shows whether a window already counts
    // itself.
    QStringList openAtLoad;
    // Runs inside Form_Unload, before the answer is given, so a test can act while the window is
    // halfway through unloading.
    std::function<void()> onUnload;
    int activations = 0;
    int resizes = 0;

protected:
    void Form_Load() override
    {
        m_log << objectName() + u":Load"_s;
        for (Form *form : Form::forms())
            openAtLoad << form->objectName();
    }
    void Form_Activate() override { ++activations; }
    void Form_Resize() override { ++resizes; }
    void Form_QueryUnload(bool &cancel, UnloadMode mode) override
    {
        m_log << objectName() + u":QueryUnload"_s;
        queryMode = mode;
        cancel = refuseQuery;
    }
    void Form_Unload(bool &cancel) override
    {
        m_log << objectName() + u":Unload"_s;
        if (onUnload)
            onUnload();
        cancel = refuseUnload;
    }

private:
    QStringList &m_log;
};

// Names in the order of Form::forms(), so that one comparison covers both which windows are open
// and their order.
QStringList openNames()
{
    QStringList names;
    for (Form *form : Form::forms())
        names << form->objectName();
    return names;
}

// The second pass gives a chance to work that was queued while the first one ran.
void pump()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

class tst_Form : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_desktop.clear();
        m_log.clear();
        setDesktop(&m_desktop);
    }
    void cleanup()
    {
        for (Form *form : Form::forms()) {
            // Windows left over from a test may still refuse to unload, which would keep them open
            // into the next one. The onUnload hook has to go as well, because it may refer to
            // locals of a test function that has already returned.
            if (auto *probe = dynamic_cast<ProbeForm *>(form)) {
                probe->refuseQuery = probe->refuseUnload = false;
                probe->onUnload = {};
            }
        }
        // Iterates over a copy, since each unload takes a window out of the open list. The newest
        // goes first.
        const auto open = Form::forms();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            (*it)->unload();
        // processEvents doesn't deliver deferred deletes when no event loop is running, so they
        // are sent by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setDesktop(nullptr);
        pump(); // a queued end-of-process check belongs to the desktop just removed
    }

    void openListFollowsLoadOrder()
    {
        auto *a = new ProbeForm(u"A"_s, m_log);
        auto *b = new ProbeForm(u"B"_s, m_log);
        auto *c = new ProbeForm(u"C"_s, m_log);
        b->showForm();
        a->load();
        c->showForm();
        a->load(); // a second load runs nothing
        b->showForm();

        QCOMPARE(m_log, (QStringList{u"B:Load"_s, u"A:Load"_s, u"C:Load"_s}));
        // The order is that of loading, not of creation or showing: B was loaded first by its
        // showForm, then A, then C, and showing B again doesn't move it.
        QCOMPARE(openNames(), (QStringList{u"B"_s, u"A"_s, u"C"_s}));
        // A window counts as open from its load on, so its own Load handler sees it.
        QCOMPARE(a->openAtLoad, (QStringList{u"B"_s, u"A"_s}));
        QVERIFY(a->isLoaded());
        QVERIFY(!a->isVisible()); // loaded, not shown
        QVERIFY(c->isVisible());

        // Turns null when the object is really deleted, which tells unloaded and deleted apart.
        QPointer<ProbeForm> gone(a);
        QVERIFY(a->unload());
        QCOMPARE(openNames(), (QStringList{u"B"_s, u"C"_s}));
        QVERIFY(gone->isUnloaded());
        // The pointer is still good here, because the object lives until the deferred delete is
        // sent two steps below.
        QVERIFY(a->unload()); // unloading again is a no-op that succeeds
        QCOMPARE(m_log.count(u"A:Unload"_s), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(gone.isNull());
    }

    void refusedUnloadKeepsWindowOpen_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<bool>("refuseQuery");
        QTest::addColumn<QStringList>("expectedLog");

        // A refusal in QueryUnload ends the matter, so Unload must not run and the log has one
        // entry. A refusal in Unload comes second and leaves two.
        QTest::newRow("QueryUnload refuses unload()")
            << false << true << QStringList{u"W:QueryUnload"_s};
        QTest::newRow("Unload refuses unload()")
            << false << false << QStringList{u"W:QueryUnload"_s, u"W:Unload"_s};
        QTest::newRow("QueryUnload refuses the close box")
            << true << true << QStringList{u"W:QueryUnload"_s};
        QTest::newRow("Unload refuses the close box")
            << true << false << QStringList{u"W:QueryUnload"_s, u"W:Unload"_s};
    }
    void refusedUnloadKeepsWindowOpen()
    {
        QFETCH(bool, closeBox);
        QFETCH(bool, refuseQuery);
        QFETCH(QStringList, expectedLog);

        auto *w = new ProbeForm(u"W"_s, m_log);
        w->showForm();
        // Removes the Load entry, so the expected logs hold nothing but the closing events.
        m_log.clear();
        w->refuseQuery = refuseQuery;
        // Exactly one of the two handlers refuses in each row.
        w->refuseUnload = !refuseQuery;

        const bool unloaded = closeBox ? w->close() : w->unload();
        QVERIFY(!unloaded);
        QCOMPARE(m_log, expectedLog);
        // The handler has to learn who asked: close() stands for the close box and reports
        // ControlMenu, and unload() reports Code.
        QCOMPARE(w->queryMode, closeBox ? UnloadMode::ControlMenu : UnloadMode::Code);
        QVERIFY(w->isVisible());
        QVERIFY(w->isLoaded());
        QCOMPARE(openNames(), QStringList{u"W"_s});
        // A refused unload must not leave a check behind that would end the process while the
        // window is still open.
        pump();
        QVERIFY(!m_desktop.ended);

        // Once it agrees, the same request closes it.
        w->refuseQuery = w->refuseUnload = false;
        QVERIFY(closeBox ? w->close() : w->unload());
        QVERIFY(Form::forms().isEmpty());
    }

    void nestedUnloadRunsHandlersOnce()
    {
        auto *w = new ProbeForm(u"W"_s, m_log);
        w->showForm();
        bool nestedResult = true;
        // Asks for the unload again from inside the window's own Unload handler. The inner call
        // has to return false without running the handlers, or they would call each other without
        // end, while the outer one still succeeds.
        w->onUnload = [&] { nestedResult = w->unload(); };
        QVERIFY(w->unload());
        // nestedResult began as true, so false also proves that the inner call took place.
        QVERIFY(!nestedResult);
        QCOMPARE(m_log.count(u"W:QueryUnload"_s), 1);
        QCOMPARE(m_log.count(u"W:Unload"_s), 1);
        QVERIFY(Form::forms().isEmpty());
    }

    void processEndsWhenLastWindowUnloads_data()
    {
        QTest::addColumn<bool>("showAnother");
        QTest::addColumn<bool>("expectEnd");
        QTest::newRow("last window gone") << false << true;
        QTest::newRow("a new window shown at once") << true << false;
    }
    void processEndsWhenLastWindowUnloads()
    {
        QFETCH(bool, showAnother);
        QFETCH(bool, expectEnd);

        auto *a = new ProbeForm(u"A"_s, m_log);
        auto *b = new ProbeForm(u"B"_s, m_log);
        a->showForm();
        b->showForm();
        // With A still open, unloading B must not end anything, however many events run.
        QVERIFY(b->unload());
        pump();
        QVERIFY(!m_desktop.ended); // one window is still open

        QVERIFY(a->unload());
        // The decision waits for the current event to finish: a window shown right away (the
        // login window after a logout) keeps the process alive.
        QVERIFY(!m_desktop.ended);
        if (showAnother)
            (new ProbeForm(u"Login"_s, m_log))->showForm();
        pump();
        QCOMPARE(m_desktop.ended, expectEnd);
        if (expectEnd) {
            // The fake records the end instead of exiting, so a request made twice would show as
            // 2.
            QCOMPARE(m_desktop.endCount, 1);
            QCOMPARE(m_desktop.exitCode, 0);
        }
    }

    void pendingEndCheckStaysWithItsDesktop()
    {
        auto *a = new ProbeForm(u"A"_s, m_log);
        a->showForm();
        // The last window is gone, which queues a check for the end of the process on behalf of
        // m_desktop.
        QVERIFY(a->unload());
        FakeDesktop next;
        // Swapped before the queued check runs. It then finds another desktop in place and must
        // end neither of them.
        setDesktop(&next); // the next test case's world
        pump();
        QVERIFY(!next.ended);
        QVERIFY(!m_desktop.ended);
        // next is about to go out of scope, so the global pointer has to leave it first. cleanup
        // also expects the shared desktop.
        setDesktop(&m_desktop);
    }

    void modalShowReturnsWhenWindowCloses_data()
    {
        QTest::addColumn<bool>("byUnload");
        QTest::newRow("unload") << true;
        QTest::newRow("hide") << false;
    }
    void modalShowReturnsWhenWindowCloses()
    {
        QFETCH(bool, byUnload);

        auto *owner = new ProbeForm(u"Owner"_s, m_log);
        owner->showForm();
        auto *dialog = new ProbeForm(u"Dialog"_s, m_log);
        // The dialog may already be deleted when the modal call returns, so the hide case checks
        // this before using it.
        QPointer<ProbeForm> guard(dialog);
        bool blockedWhileShown = false;
        bool ranInsideLoop = false;
        // Nothing processes events before showForm(true), so the timer fires inside the modal
        // loop. Capturing locals by reference works because that call doesn't return until the
        // timer has closed the dialog.
        QTimer::singleShot(0, this, [&] {
            ranInsideLoop = true;
            // Sampled while the loop runs and compared afterwards, because a failing QVERIFY
            // inside the lambda would return before closing the dialog and leave the test stuck.
            blockedWhileShown = QApplication::activeModalWidget() == dialog && dialog->isVisible()
                && dialog->isLoaded();
            if (byUnload)
                dialog->unload();
            else
                dialog->hide();
        });
        dialog->showForm(true);

        QVERIFY(ranInsideLoop);
        QVERIFY(blockedWhileShown);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        if (byUnload) {
            // Unload takes the dialog out of the open list, while hide merely ends the modal call
            // and leaves it listed.
            QCOMPARE(openNames(), QStringList{u"Owner"_s});
        } else {
            QVERIFY(guard);
            QVERIFY(dialog->isLoaded()); // hidden, still loaded
            QCOMPARE(openNames(), (QStringList{u"Owner"_s, u"Dialog"_s}));
        }
    }

    void activateAndResizeReachHandlers()
    {
        auto *w = new ProbeForm(u"W"_s, m_log);
        w->resize(200, 100); // before the load: no handler yet
        QCOMPARE(w->resizes, 0);
        w->showForm();
        QApplication::setActiveWindow(w);
        // Activation comes from the window system and may take a moment, so the check is repeated
        // until it holds or times out.
        QTRY_VERIFY(w->activations >= 1);
        // Showing the window may cause resizes of its own, so the test asks for growth and not for
        // a fixed number.
        const int before = w->resizes;
        w->resize(320, 240);
        QVERIFY(w->resizes > before);
    }

    void centreOnOwnerOrScreen()
    {
        auto *owner = new ProbeForm(u"Owner"_s, m_log);
        owner->setGeometry(100, 80, 600, 400);
        owner->showForm();
        auto *w = new ProbeForm(u"W"_s, m_log);
        w->resize(200, 120);
        w->centre(owner);
        // Halving odd sizes can shift a centre by a pixel in each direction, hence the tolerance
        // of 2. The window has no frame yet, so outerGeometry gives the rectangle it will take
        // with one.
        QVERIFY((w->outerGeometry().center() - owner->frameGeometry().center()).manhattanLength() <= 2);
        // Without an owner the centre is that of the screen's available area, which leaves out
        // taskbars and the like.
        w->centre();
        const QRect screen = w->screen()->availableGeometry();
        QVERIFY((w->outerGeometry().center() - screen.center()).manhattanLength() <= 2);
        // Once shown and framed the frame is where the centring put it.
        w->centre(owner);
        w->showForm();
        QVERIFY((w->frameGeometry().center() - owner->frameGeometry().center()).manhattanLength() <= 2);
    }

    void outerSizeInTwips_data()
    {
        QTest::addColumn<bool>("titled");
        QTest::newRow("with a title bar") << true;
        QTest::newRow("without") << false;
    }

    void outerSizeInTwips()
    {
        QFETCH(bool, titled);
        // CustomizeWindowHint with no title hint removes the title bar. Both windows of a row get
        // the same flags, because the frame learned from the first is applied to the second.
        const auto kind = [titled](QWidget *w) {
            if (!titled)
                w->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint);
        };
        // A first window of the kind, framed, teaches the frame.
        auto *first = new ProbeForm(u"First"_s, m_log);
        kind(first);
        first->showForm();
        QTRY_VERIFY(!first->frameSize().isEmpty());
        // What the frame adds to the client size, both sides together, not the size of the framed
        // window.
        QCOMPARE(first->frameSize(), first->frameGeometry().size() - first->size());

        // A later one has its outer size before it is first shown, and keeps it once framed.
        auto *w = new ProbeForm(u"W"_s, m_log);
        kind(w);
        w->setOuterSizeTwips(6000, 4500);
        // size() covers the client area alone, so client plus frame must give the outer size asked
        // for. At 96 dpi 6000 by 4500 twips are 400 by 300 pixels.
        QCOMPARE(w->size() + first->frameSize(), QSize(Twips::toPx(6000), Twips::toPx(4500)));
        QCOMPARE(w->outerGeometry().size(), QSize(Twips::toPx(6000), Twips::toPx(4500)));
        w->showForm();
        QCOMPARE(w->frameGeometry().size(), QSize(Twips::toPx(6000), Twips::toPx(4500)));
        // A window that is already shown has to resize at once, frame included: 600 by 400 pixels
        // at 96 dpi.
        w->setOuterSizeTwips(9000, 6000);
        QCOMPARE(w->frameGeometry().size(), QSize(Twips::toPx(9000), Twips::toPx(6000)));
    }

    void enterAndEscPressTheWindowButtons_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("defaultEnabled");
        QTest::addColumn<bool>("withCancel");
        // Captions of the buttons expected to be clicked, in order. An empty list means that the
        // key must press nothing.
        QTest::addColumn<QStringList>("pressed");
        QTest::addColumn<QString>("multiLineText");

        const QStringList none;
        // Typed like its column, because QTest checks the type of each value streamed into a row
        // and Qt::NoModifier alone is a plain enum value. The int casts around the keys serve the
        // same purpose.
        const Qt::KeyboardModifiers plain = Qt::NoModifier;
        QTest::newRow("Enter in a one-line box") << u"line"_s << int(Qt::Key_Return) << plain << true << true
                                                 << QStringList{u"确定"_s} << QString();
        QTest::newRow("keypad Enter in a one-line box")
            << u"line"_s << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << true << true
            << QStringList{u"确定"_s} << QString();
        // The text box uses the key itself: a line break goes in and the default button stays
        // untouched.
        QTest::newRow("Enter in a multi-line box") << u"multi"_s << int(Qt::Key_Return) << plain << true << true
                                                   << none << u"\n"_s;
        // Here the focused button wins over the default one, while in the next row a button with
        // auto-default switched off lets the default be pressed.
        QTest::newRow("Enter on an auto-default button") << u"button"_s << int(Qt::Key_Return) << plain << true
                                                         << true << QStringList{u"其他"_s} << QString();
        QTest::newRow("Enter on a plain button") << u"plain"_s << int(Qt::Key_Return) << plain << true << true
                                                 << QStringList{u"确定"_s} << QString();
        // A disabled default swallows the key. No other button may step in for it.
        QTest::newRow("Enter with the default disabled") << u"line"_s << int(Qt::Key_Return) << plain << false
                                                         << true << none << QString();
        QTest::newRow("Shift+Enter") << u"line"_s << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                     << true << true << none << QString();
        QTest::newRow("Esc in a one-line box") << u"line"_s << int(Qt::Key_Escape) << plain << true << true
                                               << QStringList{u"取消"_s} << QString();
        QTest::newRow("Esc in a multi-line box") << u"multi"_s << int(Qt::Key_Escape) << plain << true << true
                                                 << QStringList{u"取消"_s} << QString();
        QTest::newRow("Esc without a cancel button") << u"line"_s << int(Qt::Key_Escape) << plain << true << false
                                                     << none << QString();
    }
    void enterAndEscPressTheWindowButtons()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, defaultEnabled);
        QFETCH(bool, withCancel);
        QFETCH(QStringList, pressed);
        QFETCH(QString, multiLineText);

        auto *w = new ProbeForm(u"W"_s, m_log);
        auto *line = new QLineEdit(w);
        auto *multi = new QPlainTextEdit(w);
        multi->move(0, 40);
        QStringList clicks;
        auto button = [&](const QString &caption, int left) {
            auto *b = new QPushButton(caption, w);
            b->move(left, 200);
            // Each handler copies its caption, since the parameter is gone once button returns,
            // and adds to the one list shared by reference.
            connect(b, &QPushButton::clicked, w, [&clicks, caption] { clicks << caption; });
            return b;
        };
        QPushButton *ok = button(u"确定"_s, 0);
        QPushButton *cancel = button(u"取消"_s, 100);
        QPushButton *other = button(u"其他"_s, 200);
        other->setAutoDefault(true);
        QPushButton *plainButton = button(u"普通"_s, 300);
        plainButton->setAutoDefault(false); // set plain by the window: Enter on it presses the default
        w->setDefaultButton(ok);
        if (withCancel)
            w->setCancelButton(cancel);
        // Disabled after it became the default, so it remains the default and has to stay
        // unpressed.
        ok->setEnabled(defaultEnabled);
        w->showForm();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QWidget *target = focus == u"line"_s ? static_cast<QWidget *>(line)
            : focus == u"multi"_s            ? static_cast<QWidget *>(multi)
            : focus == u"plain"_s            ? static_cast<QWidget *>(plainButton)
                                             : static_cast<QWidget *>(other);
        target->setFocus();
        // Focus may arrive late, and a key sent earlier could be handled by another widget.
        QTRY_COMPARE(w->focusWidget(), target);
        // Only the window's default draws as the default, whatever has the focus.
        QVERIFY(ok->isDefault());
        // The auto-default flag set on the other button above is off once the window is shown.
        // Enter on that button still has to press it, as its data row expects, so the form can't
        // rely on the flag's present value.
        QVERIFY(!other->isDefault() && !other->autoDefault() && !cancel->autoDefault());

        QTest::keyClick(target, Qt::Key(key), modifiers);

        QCOMPARE(clicks, pressed);
        // Just the Enter row for the multi-line box leaves a line break. In the other rows the box
        // has to stay empty.
        QCOMPARE(multi->toPlainText(), multiLineText == u"\n"_s ? u"\n"_s : QString());
        QCOMPARE(w->defaultButton(), ok);
        QVERIFY(w->isLoaded()); // the keys press buttons; they never close the window by themselves
    }

    void modalShowRunsExecAndReturnsAfterUnload()
    {
        auto *dialog = new ProbeForm(u"Dialog"_s, m_log);
        auto *close = new QPushButton(u"关闭"_s, dialog);
        connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->unload(); });
        dialog->setCancelButton(close);
        // Queued before the modal call and delivered inside its loop. Esc clicks the cancel
        // button, whose handler unloads the dialog, and that is what lets showForm return.
        QTimer::singleShot(0, this, [dialog] { QTest::keyClick(dialog, Qt::Key_Escape); });
        dialog->showForm(true);

        // Load comes once and both closing handlers run in order, so closing through a button
        // takes the same path as a direct unload.
        QCOMPARE(m_log, (QStringList{u"Dialog:Load"_s, u"Dialog:QueryUnload"_s, u"Dialog:Unload"_s}));
        QCOMPARE(openNames(), QStringList{});
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void disablingAnotherWindowLeavesThisOneEnabled()
    {
        auto *owner = new ProbeForm(u"Owner"_s, m_log);
        auto *child = new ProbeForm(u"Child"_s, m_log);
        owner->showForm();
        child->showForm();
        // A dialog that disables its main window has to stay usable itself, so the disabled state
        // must not pass from one form to another.
        owner->setEnabled(false);
        QVERIFY(child->isEnabled());
        QVERIFY(child->isWindow());
        owner->setEnabled(true);
    }

private:
    FakeDesktop m_desktop;
    // Shared by reference with each ProbeForm. It belongs to the test object and so outlives the
    // windows, which cleanup unloads after every test.
    QStringList m_log;
};

HV_TEST_MAIN(tst_Form)
#include "tst_Form.moc"
