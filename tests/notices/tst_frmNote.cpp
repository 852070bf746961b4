#include "NoteFixture.h"
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "core/Value.h"
#include "main/frmInfo.h"
#include "notices/frmNote.h"
#include "notices/frmView.h"
#include "platform/DataGrid.h"
#include "platform/TextBox.h"
#include "platform/Twips.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The dashes after the date in the viewer's heading. The login test builds its expected text from
// them, so the count must match what frmView shows.
const QString Rule(42, u'-');

/// The window stands on notice `position` (1-based) of ThreeNotices.
void expectOn(frmNote *w, int position)
{
    // Positions count from 1 but the list and the grid rows count from 0: position 2 reads
    // ThreeNotices[1] and expects grid row 1. Valid positions are therefore 1 to 3.
    const Notice &notice = ThreeNotices.at(position - 1);
    QCOMPARE(w->lblStatus->text(), u"Record: "_s + QString::number(position));
    QCOMPARE(w->adoPrimaryRS->absolutePosition(), position);
    QCOMPARE(idBox(w)->text(), QString::number(notice.id));
    // The box gives line breaks as LF where the notice holds CR LF, so the expectation is
    // converted first. It works on a copy because replace() changes the string in place and notice
    // is const.
    QCOMPARE(noteBox(w)->text(), QString(notice.note).replace(u"\r\n"_s, u"\n"_s));
    QCOMPARE(w->grdDataGrid->currentIndex().row(), position - 1);
}

// The two button groups must be exact opposites: either the five action buttons show, or 更新 and 取消
// do. A failed QCOMPARE returns from this helper alone, so the calling test runs on with the
// failure recorded.
void expectBrowsing(frmNote *w, bool browsing)
{
    for (QPushButton *button : {w->cmdAdd, w->cmdEdit, w->cmdDelete, w->cmdRefresh, w->cmdClose})
        QCOMPARE(button->isVisible(), browsing);
    QCOMPARE(w->cmdUpdate->isVisible(), !browsing);
    QCOMPARE(w->cmdCancel->isVisible(), !browsing);
    // The navigation buttons are checked for being enabled rather than visible, since they are
    // locked and not hidden while a notice is added or edited.
    for (QPushButton *button : {w->cmdFirst, w->cmdPrevious, w->cmdNext, w->cmdLast})
        QCOMPARE(button->isEnabled(), browsing);
    QCOMPARE(w->grdDataGrid->isEnabled(), browsing);
}

// Counts from the first notice, so it does not matter where the window stood: goTo(w, 3) goes to
// the first and presses next twice, goTo(w, 1) presses nothing. The window must be browsing, as
// the next button is disabled otherwise, and moving writes any typing still pending in the current
// notice.
void goTo(frmNote *w, int position)
{
    w->cmdFirst_Click();
    for (int i = 1; i < position; ++i)
        click(w->cmdNext);
}

// For messages raised by the window's buttons and moves, which carry the program's title and no
// icon. The report of a failed load has another title and is checked separately.
void expectMessage(const MessageRecord &box, const QString &text)
{
    QCOMPARE(box.text, text);
    QCOMPARE(box.buttons, MsgButtons::Ok);
    QCOMPARE(box.icon, MsgIcon::None);
    QCOMPARE(box.title, u"Halvenor"_s);
}

} // namespace

// Lets a list of notices be a column of test data, for addColumn and QFETCH.
Q_DECLARE_METATYPE(QList<Notice>)

class tst_frmNote : public QObject {
    Q_OBJECT

private slots:
    // ---- the window ------------------------------------------------------------------------

    void window()
    {
        NoteFixture fx;
        frmNote *w = fx.open();
        QVERIFY(fx.desktop.messages.isEmpty());
        QCOMPARE(w->windowTitle(), u"Note"_s);
        QCOMPARE(w->frameGeometry().size(), QSize(Twips::toPx(5910), Twips::toPx(5970)));

        // Starts browsing on the first notice, boxes bound to ID and Note, the grid on every column.
        expectBrowsing(w, true);
        expectOn(w, 1);
        QCOMPARE(w->lblLabels[0]->text(), u"ID:"_s);
        QCOMPARE(w->lblLabels[2]->text(), u"内容:"_s);
        QVERIFY(noteBox(w)->isMultiLine());
        QVERIFY(!idBox(w)->isMultiLine());
        const QAbstractItemModel *model = w->grdDataGrid->model();
        QCOMPARE(model->rowCount(), 3);
        QStringList headers;
        for (int col = 0; col < model->columnCount(); ++col)
            headers << model->headerData(col, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{u"ID"_s, u"Note"_s, u"isDay"_s}));
        // Row 1, column 2 is the day of the second notice. The grid shows it without zero padding,
        // while the same day reads 2009-10-01 in the stored rows.
        QCOMPARE(model->index(1, 2).data().toString(), u"2009-10-1"_s);

        // The action bar, left to right; 更新 and 取消 in the places of 添加 and 编辑.
        const QList<QPushButton *> bar = {w->cmdAdd, w->cmdEdit, w->cmdDelete, w->cmdRefresh, w->cmdClose};
        const QStringList captions = {u"添加(&A)"_s, u"编辑(&E)"_s, u"删除(&D)"_s, u"刷新(&R)"_s, u"关闭(&C)"_s};
        for (int i = 0; i < bar.size(); ++i) {
            QCOMPARE(bar[i]->text(), captions[i]);
            QCOMPARE(bar[i]->parentWidget(), w->picButtons);
            QVERIFY(w->picButtons->rect().contains(bar[i]->geometry()));
            // QRect::right() is x + width - 1, so this accepts buttons that touch and also a
            // shared pixel column, which rounding from twips may give.
            if (i > 0)
                QVERIFY(bar[i]->x() >= bar[i - 1]->geometry().right());
        }
        QCOMPARE(w->cmdUpdate->text(), u"更新(&U)"_s);
        QCOMPARE(w->cmdCancel->text(), u"取消(&C)"_s);
        // 更新 and 取消 can share these places because expectBrowsing requires that they never show
        // together with 添加 and 编辑.
        QCOMPARE(w->cmdUpdate->geometry(), w->cmdAdd->geometry());
        QCOMPARE(w->cmdCancel->geometry(), w->cmdEdit->geometry());

        // Both bars docked at the bottom, 300 twips each, the navigation bar the lower one.
        const int bar300 = Twips::toPx(300);
        // The expected places are worked out from the window's actual height and width, so they
        // hold whatever the twips round to.
        QCOMPARE(w->picStatBox->geometry(), QRect(0, w->height() - bar300, w->width(), bar300));
        QCOMPARE(w->picButtons->geometry(), QRect(0, w->height() - 2 * bar300, w->width(), bar300));
        QCOMPARE(w->cmdFirst->geometry(), QRect(0, 0, Twips::toPx(345), bar300));
        QCOMPARE(w->cmdPrevious->geometry(), QRect(Twips::toPx(345), 0, Twips::toPx(345), bar300));
        QCOMPARE(w->lblStatus->x(), w->cmdPrevious->geometry().right() + 1);
        QVERIFY(w->lblStatus->geometry().right() < w->cmdNext->x());
        QVERIFY(w->picStatBox->rect().contains(w->cmdLast->geometry()));
        QCOMPARE(w->lblStatus->palette().color(QPalette::Window), QColor(Qt::white));

        // The note box above the grid; the ID box and its label inside its area, behind it.
        const QRect note = noteBox(w)->geometry();
        QVERIFY(note.bottom() < w->grdDataGrid->y());
        QVERIFY(note.contains(idBox(w)->geometry()));
        QVERIFY(note.contains(w->lblLabels[0]->geometry()));
        // childAt() returns the topmost widget at a point. Getting a part of the note box at the
        // centre of the ID box proves that the note box covers it; geometry alone would not show
        // the stacking order.
        QVERIFY(noteBox(w)->isAncestorOf(w->childAt(idBox(w)->geometry().center())));
        QVERIFY(w->lblLabels[2]->geometry().right() < note.x());
        QCOMPARE(w->lblLabels[2]->y() >= note.y(), true);
        QCOMPARE(w->lblLabels[2]->buddy(), noteBox(w));
        // bottom() is the last row inside the grid, so adding 1 gives the first row below it. From
        // there a gap of 30 twips leads to the action bar.
        QCOMPARE(w->grdDataGrid->geometry().bottom() + 1 + Twips::toPx(30), w->picButtons->y());
        // Focus belongs to the editor inside the note box, not to the box itself, so key presses
        // sent to focusWidget() arrive there.
        QCOMPARE(w->focusWidget(), noteBox(w)->editor());
    }

    void resize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wider and taller") << QSize(700, 560);
        QTest::newRow("narrower") << QSize(300, 420);
        // Small enough to make the layout sums negative: at 15 twips to the pixel the status label
        // would get about 60 - 100 = -40 pixels, and the two bars alone would use up the height of
        // 40.
        QTest::newRow("very small") << QSize(60, 40);
    }

    void resize()
    {
        QFETCH(QSize, size);
        NoteFixture fx;
        frmNote *w = fx.open();
        // Taken before resizing, because these are the sizes expected to remain when there is no
        // room for new ones.
        const int oldGridHeight = w->grdDataGrid->height();
        const int oldStatusWidth = w->lblStatus->width();
        w->resize(size);
        QCOMPARE(w->size(), size);

        // The grid gets what is left below its top edge after the 30 twips gap and the two bars of
        // 300 twips. Each bar is converted on its own and then doubled, since converting 600 twips
        // at once could round differently.
        const int gridHeight = size.height() - w->grdDataGrid->y() - Twips::toPx(30) - 2 * Twips::toPx(300);
        // Based on the width of the frame, not the client area, unlike the grid's width below.
        const int statusWidth = w->frameGeometry().width() - Twips::toPx(1500);
        QCOMPARE(w->grdDataGrid->width(), size.width());
        // A negative remainder cannot be a height, so the grid is expected to keep the one it had.
        // The status label follows the same rule for its width.
        QCOMPARE(w->grdDataGrid->height(), gridHeight >= 0 ? gridHeight : oldGridHeight);
        QCOMPARE(w->lblStatus->width(), statusWidth >= 0 ? statusWidth : oldStatusWidth);
        // The next and last buttons hang on the label's actual width, so they stay in line with it
        // even when that width was kept from before.
        QCOMPARE(w->cmdNext->x(), w->lblStatus->width() + Twips::toPx(700));
        QCOMPARE(w->cmdLast->x(), w->cmdNext->x() + Twips::toPx(340));
        QCOMPARE(w->picStatBox->geometry().bottom(), size.height() - 1);
        QCOMPARE(w->picButtons->geometry().bottom() + 1, w->picStatBox->y());
        QVERIFY(fx.desktop.messages.isEmpty());
    }

    // ---- adding, editing, cancelling -------------------------------------------------------

    void add_data()
    {
        QTest::addColumn<QList<Notice>>("board");
        QTest::newRow("after three notices") << ThreeNotices;
        // With no notice at all the boxes start read-only, so this row also shows that 添加 unlocks
        // them.
        QTest::newRow("on an empty board") << QList<Notice>{};
    }

    void add()
    {
        QFETCH(QList<Notice>, board);
        NoteFixture fx(board);
        frmNote *w = fx.open();
        const QStringList before = fx.stored();

        click(w->cmdAdd);
        QVERIFY(w->blnAdding);
        QCOMPARE(w->lblStatus->text(), u"添加记录"_s);
        expectBrowsing(w, false);
        // The grid already counts the new, unsaved row here, while the stored rows below are still
        // the old ones.
        QCOMPARE(w->grdDataGrid->model()->rowCount(), board.size() + 1);
        QCOMPARE(noteBox(w)->text(), QString());
        QCOMPARE(idBox(w)->text(), QString());
        QVERIFY(!noteBox(w)->isReadOnly());
        QCOMPARE(fx.stored(), before); // nothing written before 更新

        // The blank before the line break is deliberate: the stored text must keep it, so any
        // trimming of line ends would fail the comparison.
        typeInto(noteBox(w), u"元旦联欢 \n下午三点"_s);
        click(w->cmdUpdate);
        QVERIFY(fx.desktop.messages.isEmpty());
        QVERIFY(!w->blnAdding);
        expectBrowsing(w, true);

        // Stored as typed, line break as CR LF; the number and the day come from the database.
        const int id = board.size() + 1;
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(fx.stored(), before + QStringList{QString::number(id) + u" '元旦联欢 \r\n下午三点' '"_s + today + u"'"_s});
        QCOMPARE(w->lblStatus->text(), u"Record: "_s + QString::number(id));
        QCOMPARE(idBox(w)->text(), QString::number(id));
        QCOMPARE(noteBox(w)->text(), u"元旦联欢 \n下午三点"_s);
        QCOMPARE(w->grdDataGrid->currentIndex().row(), id - 1);
    }

    // The column from is the notice current when 添加 is pressed; 0 stands for an empty board, where
    // there is none to start on or return to.
    void addThenCancel_data()
    {
        QTest::addColumn<QList<Notice>>("board");
        QTest::addColumn<int>("from");
        QTest::newRow("back to the notice it started on") << ThreeNotices << 2;
        QTest::newRow("from the last notice") << ThreeNotices << 3;
        QTest::newRow("an empty board: no notice to go to") << QList<Notice>{} << 0;
    }

    void addThenCancel()
    {
        QFETCH(QList<Notice>, board);
        QFETCH(int, from);
        NoteFixture fx(board);
        frmNote *w = fx.open();
        if (from)
            goTo(w, from);
        const QStringList before = fx.stored();

        click(w->cmdAdd);
        typeInto(noteBox(w), u"不要了"_s);
        click(w->cmdCancel);
        QVERIFY(fx.desktop.messages.isEmpty());
        QVERIFY(!w->blnAdding);
        expectBrowsing(w, true);
        QCOMPARE(fx.stored(), before);
        // The grid must also lose the row that 添加 gave it, not just leave it unsaved.
        QCOMPARE(w->grdDataGrid->model()->rowCount(), board.size());
        if (from) {
            expectOn(w, from);
        } else {
            // An empty board has no current notice, so the boxes are empty and locked again and
            // the status has no number after its prefix.
            QCOMPARE(noteBox(w)->text(), QString());
            QVERIFY(noteBox(w)->isReadOnly());
            QCOMPARE(w->lblStatus->text(), u"Record: "_s);
        }
    }

    // 取消 returns to a bookmark that 添加 sets and 编辑 does not. Without an earlier 添加, cancelling an
    // edit of notice 3 lands on notice 1; with one made on notice 2, it lands on 2. The edited
    // notice itself is not where the window ends up.
    void editThenCancel_data()
    {
        QTest::addColumn<int>("addedOn"); // 0: no 添加 before
        QTest::addColumn<int>("edited");
        QTest::addColumn<int>("expected");
        QTest::newRow("no bookmark: the first notice") << 0 << 3 << 1;
        QTest::newRow("the bookmark of the last 添加") << 2 << 3 << 2;
    }

    void editThenCancel()
    {
        QFETCH(int, addedOn);
        QFETCH(int, edited);
        QFETCH(int, expected);
        NoteFixture fx;
        frmNote *w = fx.open();
        const QStringList before = fx.stored();
        // Adding and cancelling at once leaves the rows alone but leaves the bookmark behind,
        // which is the sole purpose of this step.
        if (addedOn) {
            goTo(w, addedOn);
            click(w->cmdAdd);
            click(w->cmdCancel);
        }
        // Moves away from the bookmarked notice, so that landing on expected cannot come from
        // simply staying put.
        goTo(w, edited);

        click(w->cmdEdit);
        QVERIFY(w->blnEditing);
        QCOMPARE(w->lblStatus->text(), u"编辑记录"_s);
        expectBrowsing(w, false);
        typeInto(noteBox(w), u"改动"_s);
        click(w->cmdCancel);
        QVERIFY(!w->blnEditing);
        expectBrowsing(w, true);
        QCOMPARE(fx.stored(), before);
        expectOn(w, expected);
        // The edited notice shows as stored when it is current again.
        goTo(w, edited);
        // Returning to the notice shows that the typed text was dropped from the recordset too,
        // not just hidden by the move to another notice.
        expectOn(w, edited);
        QVERIFY(fx.desktop.messages.isEmpty());
    }

    void edit()
    {
        NoteFixture fx;
        frmNote *w = fx.open();
        const QStringList before = fx.stored();
        goTo(w, 2);
        click(w->cmdEdit);
        // Replaces the whole text, whereas typeInto adds to the end of what is there. The line
        // break goes in as LF and is expected in the database as CR LF.
        retype(noteBox(w), u"周五下午\n全体开会（改在二楼）"_s);
        click(w->cmdUpdate);
        QVERIFY(fx.desktop.messages.isEmpty());
        QVERIFY(!w->blnEditing);
        expectBrowsing(w, true);
        QCOMPARE(w->lblStatus->text(), u"Record: 2"_s);
        // The day stays 2009-10-01: an edit does not stamp the notice with today's date as adding
        // one does. The rows on either side must be untouched.
        QCOMPARE(fx.stored(), (QStringList{before[0], u"2 '周五下午\r\n全体开会（改在二楼）' '2009-10-01'"_s, before[2]}));
    }

    void changeWhileBrowsingIsWrittenOnMove()
    {
        NoteFixture fx;
        frmNote *w = fx.open();
        const QStringList before = fx.stored();
        // The box accepts typing without 编辑 first. The text waits in the current notice and is
        // written by the next move, which is why the stored rows are compared both before and
        // after it.
        typeInto(noteBox(w), u"！"_s);
        QCOMPARE(fx.stored(), before);
        click(w->cmdNext);
        QVERIFY(fx.desktop.messages.isEmpty());
        expectOn(w, 2);
        QCOMPARE(fx.notes(), (QStringList{u"五一放假三天！"_s, ThreeNotices[1].note, ThreeNotices[2].note}));
    }

    // Passes over the notices by button, key, refresh, empty edit and close. The second one holds
    // CR LF but is shown with LF, so a window that took the shown text for a change would rewrite
    // it on the way.
    void browsingUnchangedLeavesRowsAsTheyWere()
    {
        NoteFixture fx;
        frmNote *w = fx.open();
        const QStringList before = fx.stored();
        click(w->cmdLast);
        click(w->cmdPrevious);
        click(w->cmdPrevious);
        click(w->cmdRefresh);
        // Sent to the note box and then, for Home, to the grid, so that both routes for keys are
        // covered without any typing.
        QTest::keyClick(w->focusWidget(), Qt::Key_End);
        w->grdDataGrid->setFocus();
        QTest::keyClick(w->grdDataGrid, Qt::Key_Home);
        // Saving an edit in which nothing was typed must neither change the row nor raise a
        // message.
        click(w->cmdEdit);
        click(w->cmdUpdate);
        click(w->cmdClose);
        QVERIFY(!w->isLoaded());
        QCOMPARE(fx.stored(), before);
        QVERIFY(fx.desktop.messages.isEmpty());
    }

    // ---- deleting, refreshing --------------------------------------------------------------

    void deleteNotice_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("at");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("shown"); // position shown afterwards, 0 none
        QTest::newRow("the last notice: the new last one shows")
            << 3 << 3 << QStringList{ThreeNotices[0].note, ThreeNotices[1].note} << 2;
        QTest::newRow("a middle notice: the next one shows")
            << 3 << 2 << QStringList{ThreeNotices[0].note, ThreeNotices[2].note} << 2;
        QTest::newRow("the only notice: an empty board") << 1 << 1 << QStringList{} << 0;
    }

    void deleteNotice()
    {
        QFETCH(int, count);
        QFETCH(int, at);
        QFETCH(QStringList, left);
        QFETCH(int, shown);
        // Takes the first count notices, so a count of 1 gives a board that the deletion empties.
        NoteFixture fx(ThreeNotices.mid(0, count));
        frmNote *w = fx.open();
        goTo(w, at);
        click(w->cmdDelete);
        // The deletion goes through without asking: a confirmation would have been recorded as a
        // message.
        QVERIFY(fx.desktop.messages.isEmpty());
        QCOMPARE(fx.notes(), left);
        QCOMPARE(w->grdDataGrid->model()->rowCount(), left.size());
        expectBrowsing(w, true);
        if (shown) {
            QCOMPARE(w->lblStatus->text(), u"Record: "_s + QString::number(shown));
            // Ties the text to the position: with shown at 2 the box must hold left[1], the second
            // of the remaining notices.
            QCOMPARE(noteBox(w)->text(), QString(left[shown - 1]).replace(u"\r\n"_s, u"\n"_s));
        } else {
            QCOMPARE(w->lblStatus->text(), u"Record: "_s);
            QCOMPARE(noteBox(w)->text(), QString());
            QCOMPARE(idBox(w)->text(), QString());
            QVERIFY(noteBox(w)->isReadOnly());
        }
    }

    void refresh()
    {
        NoteFixture fx;
        frmNote *w = fx.open();
        goTo(w, 3);
        // Written over the fixture's own connection, so the window cannot know of the row until it
        // reads the table again.
        fx.own.execute(u"insert into [Note] (Note) values ('新来的')"_s);
        click(w->cmdRefresh);
        QVERIFY(fx.desktop.messages.isEmpty());
        // The grid must be attached to the recordset the window uses after the refresh; otherwise
        // it would no longer follow the moves.
        QCOMPARE(w->grdDataGrid->dataSource(), w->adoPrimaryRS);
        QCOMPARE(w->grdDataGrid->model()->rowCount(), 4);
        // Refreshing does not keep the position: the window stood on notice 3 and is back on the
        // first.
        expectOn(w, 1);
        click(w->cmdLast);
        QCOMPARE(noteBox(w)->text(), u"新来的"_s);
        QCOMPARE(w->lblStatus->text(), u"Record: 4"_s);
    }

    // ---- navigation ------------------------------------------------------------------------

    void navigate_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("beeps");
        QTest::newRow("next") << 1 << u"cmdNext"_s << 2 << 0;
        QTest::newRow("next on the last: beep, stays") << 3 << u"cmdNext"_s << 3 << 1;
        QTest::newRow("previous") << 3 << u"cmdPrevious"_s << 2 << 0;
        QTest::newRow("previous on the first: beep, stays") << 1 << u"cmdPrevious"_s << 1 << 1;
        QTest::newRow("first") << 3 << u"cmdFirst"_s << 1 << 0;
        QTest::newRow("last") << 1 << u"cmdLast"_s << 3 << 0;
    }

    void navigate()
    {
        QFETCH(int, from);
        QFETCH(QString, button);
        QFETCH(int, expected);
        QFETCH(int, beeps);
        NoteFixture fx;
        frmNote *w = fx.open();
        goTo(w, from);
        // Cleared after goTo so that the count covers the one click under test.
        fx.desktop.beeps = 0;
        // Looked up by object name, so the buttons need object names equal to the strings in the
        // data rows.
        click(w->findChild<QPushButton *>(button));
        QCOMPARE(fx.desktop.beeps, beeps);
        expectOn(w, expected);
        QVERIFY(fx.desktop.messages.isEmpty());
    }

    // An empty board is not treated like the end of a list: no beep sounds, whereas next on the
    // last of three notices beeps once.
    void nextAndPreviousOnAnEmptyBoard()
    {
        NoteFixture fx(QList<Notice>{});
        frmNote *w = fx.open();
        click(w->cmdNext);
        click(w->cmdPrevious);
        QCOMPARE(fx.desktop.beeps, 0);
        QVERIFY(fx.desktop.messages.isEmpty());
        QCOMPARE(w->lblStatus->text(), u"Record: "_s);
        QVERIFY(noteBox(w)->isReadOnly());
    }

    // ---- keys ------------------------------------------------------------------------------

    void keys_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("beeps");
        // QtTest checks each value against the type of its column, so the modifiers are given as
        // Qt::KeyboardModifiers and the keys cast to int. A bare enum value would not match.
        const auto none = Qt::KeyboardModifiers();
        const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Down") << 1 << int(Qt::Key_Down) << none << 2 << 0;
        QTest::newRow("Page Down") << 1 << int(Qt::Key_PageDown) << none << 2 << 0;
        QTest::newRow("Ctrl+Down") << 1 << int(Qt::Key_Down) << ctrl << 3 << 0;
        QTest::newRow("Ctrl+Page Down") << 1 << int(Qt::Key_PageDown) << ctrl << 3 << 0;
        QTest::newRow("Ctrl+Shift+Down is not Ctrl alone")
            << 1 << int(Qt::Key_Down) << (Qt::ControlModifier | Qt::ShiftModifier) << 2 << 0;
        QTest::newRow("Ctrl+Alt+Page Down is not Ctrl alone")
            << 1 << int(Qt::Key_PageDown) << (Qt::ControlModifier | Qt::AltModifier) << 2 << 0;
        QTest::newRow("Down on the last: beep") << 3 << int(Qt::Key_Down) << none << 3 << 1;
        QTest::newRow("Up") << 3 << int(Qt::Key_Up) << none << 2 << 0;
        QTest::newRow("Page Up") << 3 << int(Qt::Key_PageUp) << none << 2 << 0;
        QTest::newRow("Ctrl+Up") << 3 << int(Qt::Key_Up) << ctrl << 1 << 0;
        QTest::newRow("Ctrl+Page Up") << 3 << int(Qt::Key_PageUp) << ctrl << 1 << 0;
        QTest::newRow("Shift+Ctrl+Up is not Ctrl alone")
            << 3 << int(Qt::Key_Up) << (Qt::ControlModifier | Qt::ShiftModifier) << 2 << 0;
        QTest::newRow("Up on the first: beep") << 1 << int(Qt::Key_Up) << none << 1 << 1;
        QTest::newRow("Home") << 3 << int(Qt::Key_Home) << none << 1 << 0;
        QTest::newRow("Shift+Home") << 2 << int(Qt::Key_Home) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 1 << 0;
        QTest::newRow("End") << 1 << int(Qt::Key_End) << none << 3 << 0;
        QTest::newRow("Ctrl+End") << 2 << int(Qt::Key_End) << ctrl << 3 << 0;
        QTest::newRow("another key does nothing") << 2 << int(Qt::Key_Left) << ctrl << 2 << 0;
    }

    void keys()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, expected);
        QFETCH(int, beeps);
        NoteFixture fx;
        frmNote *w = fx.open();
        goTo(w, from);
        fx.desktop.beeps = 0;
        noteBox(w)->setFocus(Qt::TabFocusReason);
        // Sent to the widget that has focus, not to the form, so the test covers keys pressed
        // while the user is in the text.
        QTest::keyClick(w->focusWidget(), Qt::Key(key), modifiers);
        QCOMPARE(fx.desktop.beeps, beeps);
        expectOn(w, expected);
        QVERIFY(w->isLoaded());
        QVERIFY(fx.desktop.messages.isEmpty());
    }

    // The form acts on a key first and the box still gets it afterwards. The first notice has one
    // line, so the caret can reach a second line only if the key acts after the move to notice 2.
    void keyStillReachesTheBox()
    {
        NoteFixture fx;
        frmNote *w = fx.open();
        QPlainTextEdit *editor = noteBox(w)->plainTextEdit();
        editor->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor, Qt::Key_Down);
        expectOn(w, 2);
        // The same Down then moved the caret to the second line of 周五下午 / 全体开会.
        QCOMPARE(editor->textCursor().blockNumber(), 1);
    }

    // The form and the grid both have a use for arrow keys. If both acted on one press, Down from
    // the first notice would end on 3 instead of 2, and Up from the third on 1.
    void keyInTheGridMovesOnce()
    {
        NoteFixture fx;
        frmNote *w = fx.open();
        w->grdDataGrid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w->grdDataGrid, Qt::Key_Down);
        expectOn(w, 2);
        QTest::keyClick(w->grdDataGrid, Qt::Key_End);
        expectOn(w, 3);
        QTest::keyClick(w->grdDataGrid, Qt::Key_Up);
        expectOn(w, 2);
    }

    void escClosesWhileBrowsing()
    {
        NoteFixture fx;
        // A QPointer turns null if the window is deleted, so the check below holds whether the
        // closed window is gone already or not.
        QPointer<frmNote> w = fx.open();
        QTest::keyClick(w->focusWidget(), Qt::Key_Escape);
        QVERIFY(!w || !w->isLoaded());
    }

    void keysIgnoredWhileAddingOrEditing_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // Four keys in two modes give eight rows; the mode goes into the row name so that a
        // failure shows which one broke.
        for (const bool adding : {true, false}) {
            const char *mode = adding ? "adding: " : "editing: ";
            QTest::addRow("%sEsc", mode) << adding << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
            QTest::addRow("%sDown", mode) << adding << int(Qt::Key_Down) << Qt::KeyboardModifiers();
            QTest::addRow("%sCtrl+Home", mode) << adding << int(Qt::Key_Home)
                                               << Qt::KeyboardModifiers(Qt::ControlModifier);
            QTest::addRow("%sPage Up", mode) << adding << int(Qt::Key_PageUp) << Qt::KeyboardModifiers();
        }
    }

    void keysIgnoredWhileAddingOrEditing()
    {
        QFETCH(bool, adding);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        NoteFixture fx;
        frmNote *w = fx.open();
        // Starts on the middle notice, where both Down and Page Up would have somewhere to go if
        // they were not ignored.
        goTo(w, 2);
        click(adding ? w->cmdAdd : w->cmdEdit);
        const QString status = w->lblStatus->text();
        // Read after the button is pressed, because 添加 may itself change the position. What counts
        // is that the key changes nothing from here on.
        const int position = w->adoPrimaryRS->absolutePosition();
        fx.desktop.beeps = 0;
        QTest::keyClick(w->focusWidget(), Qt::Key(key), modifiers);
        QVERIFY(w->isLoaded());
        QCOMPARE(w->blnAdding, adding);
        QCOMPARE(w->blnEditing, !adding);
        QCOMPARE(w->adoPrimaryRS->absolutePosition(), position);
        QCOMPARE(w->lblStatus->text(), status);
        QCOMPARE(fx.desktop.beeps, 0);
        expectBrowsing(w, false);
    }

    // ---- failures --------------------------------------------------------------------------

    void noticeGoneMeanwhile_data()
    {
        QTest::addColumn<bool>("byUpdate"); // else by moving on while browsing
        QTest::newRow("编辑, 更新") << true;
        QTest::newRow("changed while browsing, then 下一条") << false;
    }

    void noticeGoneMeanwhile()
    {
        QFETCH(bool, byUpdate);
        NoteFixture fx;
        frmNote *w = fx.open();
        // Deletes the notice the window is showing, behind its back. The window finds out when it
        // tries to write.
        fx.own.execute(u"delete from [Note] where ID = 1"_s);
        if (byUpdate)
            click(w->cmdEdit);
        typeInto(noteBox(w), u"补充"_s);
        click(byUpdate ? w->cmdUpdate : w->cmdNext);

        QCOMPARE(fx.desktop.messages.size(), 1);
        expectMessage(fx.desktop.lastMessage(), u"记录已被删除。"_s);
        // Nothing was written anywhere, and the window stays where it was.
        QCOMPARE(fx.notes(), (QStringList{ThreeNotices[1].note, ThreeNotices[2].note}));
        // The mode must not change after the failure: still editing if 更新 was pressed, still
        // browsing if the move failed. The typed text stays in the box, so the user does not lose
        // it.
        QCOMPARE(w->blnEditing, byUpdate);
        expectBrowsing(w, !byUpdate);
        QCOMPARE(w->adoPrimaryRS->absolutePosition(), 1);
        QCOMPARE(noteBox(w)->text(), u"五一放假三天补充"_s);
    }

    // Text that does not fit the ID is accepted while typing and rejected when saved. The window
    // stays in editing, so the user can correct the value or cancel.
    void refusedValueReportedAtUpdate()
    {
        NoteFixture fx;
        frmNote *w = fx.open();
        const QStringList before = fx.stored();
        click(w->cmdEdit);
        retype(idBox(w), u"abc"_s);
        click(w->cmdUpdate);
        QCOMPARE(fx.desktop.messages.size(), 1);
        expectMessage(fx.desktop.lastMessage(), u"类型不匹配。"_s);
        QVERIFY(w->blnEditing);
        expectBrowsing(w, false);
        QCOMPARE(fx.stored(), before);

        // 取消 drops the refused value.
        click(w->cmdCancel);
        expectOn(w, 1);
        QCOMPARE(fx.stored(), before);
        // Still the one message from before: cancelling must not try the refused value again and
        // report it a second time.
        QCOMPARE(fx.desktop.messages.size(), 1);
    }

    void loadFailureReportsAndStillOpens()
    {
        AppFixture fx(false); // no Data.mdb
        auto *w = new frmNote;
        w->showForm();
        QVERIFY(w->isLoaded() && w->isVisible());
        QCOMPARE(fx.desktop.messages.size(), 1);
        const MessageRecord &box = fx.desktop.lastMessage();
        // Just the fixed opening and the line break are checked, since the text between them is
        // the error's own description.
        QVERIFY2(box.text.startsWith(u"错误："_s) && box.text.contains(u"\r\n"_s), qPrintable(box.text));
        QCOMPARE(box.title, u"运行错误"_s);
        QVERIFY(noteBox(w)->isReadOnly());

        // The buttons say what they cannot do, with the description alone.
        click(w->cmdAdd);
        QCOMPARE(fx.desktop.messages.size(), 2);
        expectMessage(fx.desktop.lastMessage(), u"对象关闭时，不允许操作。"_s);
        // The failed 添加 must not leave the window half switched, with the flag set or the buttons
        // exchanged.
        QVERIFY(!w->blnAdding);
        expectBrowsing(w, true);
        // A failed load is reported but does not end the program.
        QVERIFY(!fx.desktop.processEnded());
    }

    void unloadClosesItsConnection()
    {
        NoteFixture fx;
        QPointer<frmNote> w = fx.open();
        // Checked open first, so that finding it closed afterwards shows the effect of unloading.
        QVERIFY(w->connection().isOpen());
        QVERIFY(w->connection().path() != QString());
        click(w->cmdClose);
        QVERIFY(w); // deleted later: still here to look at
        QVERIFY(!w->isLoaded());
        QVERIFY(!w->connection().isOpen());
        QVERIFY(!w->adoPrimaryRS->isOpen());
    }

    // ---- with the main window --------------------------------------------------------------

    void savedNoticeShownAtNextLogin()
    {
        AppFixture fx;
        fx.connect();
        gUserName = u"admin"_s;
        gIsSuper = true;
        // Stands in for the login window: reconnects and goes straight on to the main window, so
        // the logout below leads back in without input.
        windowFactories().showLogin = [&fx] {
            fx.connect();
            windowFactories().showMain();
        };
        windowFactories().showMain = [] { (new frmInfo)->showForm(); };
        // The viewer opens modal at each first activation: note what it shows and close it.
        QStringList viewed;
        QTimer viewerCloser;
        // A repeating timer is needed because the viewer opens twice in this test and blocks in
        // its own loop each time; the timer still fires inside that loop.
        viewerCloser.setInterval(1);
        connect(&viewerCloser, &QTimer::timeout, [&viewed] {
            for (Form *form : Form::forms())
                if (auto *view = qobject_cast<frmView *>(form); view && view->isVisible()) {
                    // The text must be taken before unloading, and the length of viewed then tells
                    // how often the viewer has appeared.
                    viewed << view->noticeText();
                    view->unload();
                }
        });
        viewerCloser.start();

        windowFactories().showMain();
        QTRY_COMPARE(viewed.size(), 1);
        QCOMPARE(viewed[0], QString());
        // The viewer is recorded before it is closed, so this waits until no modal window is left
        // to block the main one.
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        auto *main = qobject_cast<frmInfo *>(mainWindow()->window());
        QVERIFY(main);

        // The editor is modal: it is written in from inside its own loop.
        bool wasModal = false;
        // Has to be queued before the menu action is triggered, because trigger() does not return
        // until the editor is closed.
        QTimer::singleShot(0, [&wasModal] {
            for (Form *form : Form::forms())
                if (auto *w = qobject_cast<frmNote *>(form)) {
                    wasModal = w->isModal();
                    QTest::mouseClick(w->cmdAdd, Qt::LeftButton);
                    typeInto(w->txtFields[2], u"本周六加班\n请准时到岗"_s);
                    QTest::mouseClick(w->cmdUpdate, Qt::LeftButton);
                    QTest::mouseClick(w->cmdClose, Qt::LeftButton);
                }
        });
        main->mnuNote->trigger();
        // Also proves that the queued steps ran: the flag stays false if no editor was found.
        QVERIFY(wasModal);
        QVERIFY(fx.desktop.messages.isEmpty());

        // Log out and in again.
        fx.desktop.answers = {MsgResult::Yes};
        main->mnuExit[0]->trigger();
        QTRY_COMPARE(viewed.size(), 2);
        // The heading is the date followed directly by the dashes, then the text and an empty
        // line. The break typed as LF comes back as CR LF.
        QCOMPARE(viewed[1], Value::formatDate(QDate::currentDate()) + Rule + u"\r\n本周六加班\r\n请准时到岗\r\n\r\n"_s);
        viewerCloser.stop();
        // The showLogin function refers to the local fx, so it must not stay in the global table
        // after this test ends.
        windowFactories() = {};
    }
};

// A class with Q_OBJECT in a .cpp file needs the generated .moc included at the end of that file,
// or its meta-object code is missing.
HV_TEST_MAIN(tst_frmNote)
#include "tst_frmNote.moc"
