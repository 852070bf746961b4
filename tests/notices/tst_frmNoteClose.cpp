// The notice editor closed while the current notice holds typing not yet written.
#include "NoteFixture.h"
#include "support/TestMain.h"

#include "notices/frmNote.h"

#include <QPointer>

// Allows the scripted answers to be a column of test data.
Q_DECLARE_METATYPE(MsgResult)

class tst_frmNoteClose : public QObject {
    Q_OBJECT

private slots:
    // 是 writes the text and closes, 否 closes without writing, 取消 keeps the window open with the
    // text unsaved. With nothing typed no question is asked. The three ways of closing are spread
    // over the rows.
    void closeWithTypedText_data()
    {
        QTest::addColumn<QString>("typed"); ///< typed at the end of the first notice while browsing
        QTest::addColumn<QString>("how");   ///< 关闭, Esc, close box
        QTest::addColumn<QList<MsgResult>>("answers");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("first"); ///< the first notice as stored afterwards
        using R = MsgResult;
        // Includes the quotes, because it is placed as it stands into the expected row, between
        // the number and the day.
        const QString asStored = u"'五一放假三天'"_s;
        QTest::newRow("nothing typed, 关闭: no question") << QString() << u"关闭"_s << QList<R>{} << false << true << asStored;
        QTest::newRow("typed, 关闭, 是: written") << u"！"_s << u"关闭"_s << QList<R>{R::Yes} << true << true << u"'五一放假三天！'"_s;
        QTest::newRow("typed, Esc, 否: closed, nothing written") << u"！"_s << u"Esc"_s << QList<R>{R::No} << true << true << asStored;
        QTest::newRow("typed, close box, 取消: stays, the text kept") << u"！"_s << u"close box"_s << QList<R>{R::Cancel} << true << false << asStored;
    }

    void closeWithTypedText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(QList<MsgResult>, answers);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        QFETCH(QString, first);
        NoteFixture fx;
        QPointer<frmNote> w = fx.open();
        const QStringList before = fx.stored();
        if (!typed.isEmpty())
            typeInto(noteBox(w), typed);

        // Must be set before closing, since the question is asked while the close is under way.
        fx.desktop.answers = answers;
        if (how == u"关闭"_s)
            click(w->cmdClose);
        else if (how == u"Esc"_s)
            QTest::keyClick(w->focusWidget(), Qt::Key_Escape);
        else
            w->close();

        QCOMPARE(fx.desktop.messages.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(fx.desktop.lastMessage().text, u"数据已修改,是否保存?"_s);
            QCOMPARE(fx.desktop.lastMessage().buttons, MsgButtons::YesNoCancel);
        }
        // A null pointer means that the window was already deleted, which counts as closed too.
        QCOMPARE(!w || w->isUnloaded(), closed);
        if (!closed)
            QCOMPARE(noteBox(w)->text(), u"五一放假三天"_s + typed);
        // Starts from the rows as they were and replaces just the first, so a change to any other
        // notice fails as well.
        QStringList expected = before;
        expected[0] = u"1 "_s + first + u" '2008-05-01'"_s;
        QCOMPARE(fx.stored(), expected);
    }
};

HV_TEST_MAIN(tst_frmNoteClose)
#include "tst_frmNoteClose.moc"
