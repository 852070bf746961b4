/*
 * Runs the notice viewer against a database in a directory of the case's own and checks its text,
 * its geometry, both ways of closing it and a failed load. Notices are stored through a separate
 * connection before the viewer opens, so what it shows has been read back from the file. Message
 * boxes are recorded by the fixture's desktop, which lets a case assert that none or exactly one
 * appeared. The modal cases queue their actions on a timer before showing the form, because that
 * call returns only after the viewer has closed.
 */
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include "data/Connection.h"
#include "notices/frmView.h"
#include "platform/Twips.h"
#include "shell/modManage.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The date and the text are variants so that a row can store null in either.
struct Notice {
    int id;
    QVariant isDay;
    QVariant note;
};

// Follows the date directly in each heading, with no space or line break between them.
const QString Rule(42, u'-');

} // namespace

// Lets a list of notices travel through a test data column and QFETCH.
Q_DECLARE_METATYPE(QList<Notice>)

class tst_frmView : public QObject {
    Q_OBJECT

private slots:
    void text_data()
    {
        QTest::addColumn<QList<Notice>>("notices");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no notices") << QList<Notice>{} << QString();
        QTest::newRow("heading, text, empty line")
            << QList<Notice>{{1, QDate(2008, 5, 1), u"放假"_s}}
            << u"2008-5-1"_s + Rule + u"\r\n放假\r\n\r\n"_s;
        // Inserted as 3, 7, 5, so neither the insertion order nor its reverse gives the expected
        // 7, 5, 3.
        QTest::newRow("newest first")
            << QList<Notice>{{3, QDate(2010, 3, 3), u"三"_s}, {7, QDate(2010, 7, 7), u"七"_s},
                             {5, QDate(2010, 5, 5), u"五"_s}}
            << u"2010-7-7"_s + Rule + u"\r\n七\r\n\r\n"_s + u"2010-5-5"_s + Rule + u"\r\n五\r\n\r\n"_s
                   + u"2010-3-3"_s + Rule + u"\r\n三\r\n\r\n"_s;
        // A null date leaves a heading of the rule alone, and a null text leaves an empty line
        // before the separating one.
        QTest::newRow("nulls read as empty")
            << QList<Notice>{{2, QVariant(), u"无日期"_s}, {4, QDate(2011, 12, 31), QVariant()}}
            << u"2011-12-31"_s + Rule + u"\r\n\r\n\r\n"_s + Rule + u"\r\n无日期\r\n\r\n"_s;
        QTest::newRow("several lines in one notice")
            << QList<Notice>{{1, QDate(2009, 10, 1), u"国庆\r\n放假七天"_s}}
            << u"2009-10-1"_s + Rule + u"\r\n国庆\r\n放假七天\r\n\r\n"_s;
    }

    void text()
    {
        QFETCH(QList<Notice>, notices);
        QFETCH(QString, expected);
        AppFixture fx;
        {
            Connection own;
            own.open(fx.dir.connectionString());
            for (const Notice &notice : notices)
                own.execute(u"insert into [Note] (ID, Note, isDay) values (?, ?, ?)"_s,
                            {notice.id, notice.note, notice.isDay});
        }

        auto *view = new frmView;
        view->showForm();
        QVERIFY(view->isLoaded());
        QVERIFY(fx.desktop.messages.isEmpty());
        QCOMPARE(view->noticeText(), expected);
        // The box shows each CR LF as one line break.
        QCOMPARE(view->Text1->toPlainText(), QString(expected).replace(u"\r\n"_s, u"\n"_s));
        QVERIFY(!view->Text1->isReadOnly());
    }

    void window()
    {
        AppFixture fx;
        auto *view = new frmView;
        view->showForm();
        QCOMPARE(view->windowTitle(), u"公告信息"_s);
        QCOMPARE(view->frameGeometry().size(), QSize(Twips::toPx(6840), Twips::toPx(4275)));
        view->resize(500, 300);
        // Only the position is converted from twips; the box takes the window's full 500 x 300
        // pixels, with nothing taken off for the offset.
        QCOMPARE(view->Text1->geometry(), QRect(Twips::toPx(5), Twips::toPx(5), 500, 300));
    }

    void modalShowReturnsWhenClosed()
    {
        AppFixture fx;
        QPointer<frmView> view = new frmView;
        bool wasModal = false;
        // The result goes into a local because a QVERIFY in here would return from the lambda
        // only, not from the test.
        QTimer::singleShot(0, [&] {
            wasModal = view && view->isVisible() && view->isModal();
            view->unload();
        });
        view->showForm(true);
        QVERIFY(wasModal);
        // Closing may or may not delete the form, so the guarded pointer is tested first.
        QVERIFY(!view || !view->isLoaded());
    }

    void escapeCloses()
    {
        // Escape pressed in the text, as a clerk presses it, closes the modal viewer; with a
        // modifier it is the text's.
        AppFixture fx;
        QPointer<frmView> view = new frmView;
        bool stayedForCtrl = false;
        bool closed = false;
        QTimer::singleShot(0, [&] {
            // Ctrl+Escape has to come first, since the plain key ends the viewer.
            QTest::keyClick(view->Text1, Qt::Key_Escape, Qt::ControlModifier);
            stayedForCtrl = view && view->isVisible();
            QTest::keyClick(view->Text1, Qt::Key_Escape);
            closed = !view || !view->isLoaded();
            if (!closed)
                view->unload(); // so that a failure ends the modal loop
        });
        view->showForm(true);
        QVERIFY(stayedForCtrl);
        QVERIFY(closed);
    }

    void loadFailureReportsAndStillOpens()
    {
        AppFixture fx(false); // no Data.mdb
        auto *view = new frmView;
        view->showForm();
        QVERIFY(view->isLoaded());
        QVERIFY(view->isVisible());
        QCOMPARE(view->Text1->toPlainText(), QString());
        // The failed load is reported once, and the window still opens with an empty box.
        QCOMPARE(fx.desktop.messages.size(), 1);
        const MessageRecord &box = fx.desktop.lastMessage();
        QVERIFY2(box.text.startsWith(u"错误："_s) && box.text.contains(u"\r\n"_s), qPrintable(box.text));
        QCOMPARE(box.icon, MsgIcon::Exclamation);
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.title, u"运行错误"_s);
        QVERIFY(!fx.desktop.processEnded());
    }
};

HV_TEST_MAIN(tst_frmView)
#include "tst_frmView.moc"
