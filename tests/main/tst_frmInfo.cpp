/*
 * Exercises the main window frmInfo end to end: its layout, stored position, menus, department
 * tree, query bar, and adding or deleting employees. A test builds its own MainFixture, usually
 * seeds departments and employees, opens the window and acts on it by mouse, key or direct call.
 * It then compares widgets, status panels, database rows and globals such as gSelNode, gCurDept
 * and gTotals. Order matters: rows, settings and gIsSuper must be in place before the window opens
 * if the load is to see them, and message box answers must be queued before the action that asks.
 * Changes by another user come through fx.own, behind the window's back.
 */
#include "MainFixture.h"

#include <QAccessible>
#include "connection/frmConnection.h"
#include "support/TestMain.h"

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once per row and reads its values
// with QFETCH. A column's name and type therefore have to be changed in both slots together, or
// the fetch fails at run time. A failed QCOMPARE or QVERIFY leaves the slot at once, so the later
// checks of that row are not reached.
class tst_frmInfo : public QObject {
    Q_OBJECT

private slots:
    // ---- frame --------------------------------------------------------------------------------

    void controlsAtLoad()
    {
        MainFixture fx;
        // The rows must be stored before the window opens, because the load reads them once into
        // tree, grid and totals. The default seed gives four departments: 销售部 (C1, E001 to E003),
        // 研发(北京) (C2, E004 to E007), 空部门 (C3, nobody) and 测试组 (CC1 below C2, E008).
        fx.seed();
        frmInfo *w = fx.open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), u"Halvenor"_s);
        // Screen readers announce it as the program's window, not as a dialog.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(w);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Window);
        QVERIFY(w->windowState() & Qt::WindowMaximized);
        QVERIFY(gMainShown);
        // Loading leaves the exit question switched on. Tests that unload the window without
        // wanting that question clear this flag first.
        QVERIFY(gAskOnExit);
        // QCOMPARE needs both sides to be of one type, hence the cast from the form to its base
        // MainServices.
        QCOMPARE(mainWindow(), static_cast<MainServices *>(w));

        // Menus, their items and shortcuts.
        QStringList bar;
        for (QAction *menu : w->mnuBar->actions())
            bar << menu->text();
        QCOMPARE(bar, QStringList({u"系统(&S)"_s, u"退休人员信息管理(&F)"_s, u"系统数据管理(&M)"_s, u"打印"_s, u"帮助(&H)"_s}));
        // An empty {} in the last column is an empty QKeySequence, so an item that gains a
        // shortcut by accident fails here as well as one that loses its own.
        const struct {
            QAction *action;
            QString caption;
            QKeySequence shortcut;
        } items[] = {
            {w->mnuUser, u"用户..."_s, QKeySequence(u"Ctrl+U"_s)},
            {w->mnuExit[0], u"注销..."_s, QKeySequence(u"Ctrl+L"_s)},
            {w->mnuExit[1], u"退出"_s, QKeySequence(u"Ctrl+X"_s)},
            {w->mnuEdit[0], u"企业信息"_s, {}},
            {w->mnuEdit[1], u"隶属部门"_s, {}},
            {w->mnuBasic, u"基本数据"_s, {}},
            {w->mnuNote, u"系统公告"_s, {}},
            {w->mnuOut[0], u"备份与恢复..."_s, {}},
            {w->mnuOut[1], u"导出资料..."_s, {}},
            {w->mnuPrint, u"打印"_s, {}},
            {w->mnuAbout, u"关于"_s, QKeySequence(u"Ctrl+A"_s)},
            {w->mnuPopMenuA[0], u"部门编辑(&E)..."_s, {}},
            {w->mnuPopMenuA[1], u"属性(&R)"_s, {}},
            {w->mnuPopMenuB[0], u"企业属性(&R)..."_s, {}},
            {w->mnuPopMenuB[1], u"部门编辑(&E)..."_s, {}},
        };
        for (const auto &item : items) {
            QCOMPARE(item.action->text(), item.caption);
            QCOMPARE(item.action->shortcut(), item.shortcut);
        }
        QCOMPARE(w->mnuSys->actions().at(2)->isSeparator(), true); // after 用户... and 数据库连接...
        QCOMPARE(w->mnuArchives->actions().at(2)->isSeparator(), true);

        // Toolbar: captions, tooltips, separators at 3 and 5, pictures.
        const QString captions[] = {u"企业"_s, u"部门"_s, {}, u"数据"_s, {}, u"备份"_s, u"导出"_s};
        const QString tips[] = {u"企业信息"_s, u"隶属部门信息"_s, {}, u"基本数据"_s, {}, u"备份数据与恢复数据"_s, u"导出资料"_s};
        QCOMPARE(w->tbrMenu->actions().size(), 7);
        // tbrButton counts from 1, while actions() and the two text tables count from 0. Button 3
        // is thus actions().at(2) and captions[2]; that caption is a null string, which marks the
        // place of a separator and skips the text and icon checks.
        for (int i = 1; i <= 7; ++i) {
            QAction *button = w->tbrButton(i);
            QCOMPARE(w->tbrMenu->actions().at(i - 1), button);
            QCOMPARE(button->isSeparator(), captions[i - 1].isEmpty());
            if (!button->isSeparator()) {
                QCOMPARE(button->text(), captions[i - 1]);
                QCOMPARE(button->toolTip(), tips[i - 1]);
                QVERIFY(!button->icon().isNull());
            }
        }

        // Frames, buttons, pictures.
        QCOMPARE(w->chkCount->text(), u"显示人数"_s);
        QVERIFY(w->chkCount->isChecked());
        const QString buttons[] = {u"添加(&A)"_s, u"修改(&E)"_s, u"删除(&D)"_s, u"关闭(&C)"_s};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(w->cmdButton[i]->text(), buttons[i]);
        QCOMPARE(w->cmdFind->text(), u"查询"_s);
        // The three entries are picture numbers in iltPic for imgPic 0, 1 and 2, in that order.
        // Both sides are turned into images because QPixmap has no comparison by content.
        const int pictures[] = {6, 13, 14};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w->imgPic[i]->pixmap().toImage(), w->iltPic().pixmap(pictures[i]).toImage());
        QCOMPARE(w->iltPic().count(), 15);

        // The query bar at kind 0: the view's columns, the seven operators, nothing queried.
        QCOMPARE(w->cboFind[0]->currentIndex(), 0);
        QStringList kinds, columns, operators;
        for (int i = 0; i < w->cboFind[0]->count(); ++i)
            kinds << w->cboFind[0]->itemText(i);
        for (int i = 0; i < w->cboFind[1]->count(); ++i)
            columns << w->cboFind[1]->itemText(i);
        for (int i = 0; i < w->cboFind[2]->count(); ++i)
            operators << w->cboFind[2]->itemText(i);
        QCOMPARE(kinds, QStringList({u"员工详细资料"_s, u"合同时间列表"_s}));
        QCOMPARE(columns, Schema::employeeColumns());
        QCOMPARE(w->cboFind[1]->currentText(), u"员工编号"_s);
        // The blanks belong to the entries and are compared too. The positions matter as much as
        // the texts, since the query tests pick an operator by its index: 0 is Like, 1 equal, 2
        // less, 3 greater, 4 at most, 5 at least, 6 not equal and 7 拼音.
        QCOMPARE(operators, QStringList({u"Like "_s, u"= "_s, u" < "_s, u" > "_s, u"<="_s, u">="_s, u"<>"_s, u"拼音 "_s}));
        QCOMPARE(w->cboFind[2]->currentIndex(), 0);
        QVERIFY(w->cboFind[2]->isVisible());
        QCOMPARE(w->txtFind->toolTip(), u"请输入查询内容"_s);

        // State after the load: the whole company in the grid, every column of the view.
        QCOMPARE(w->mOrderBy, u"员工编号"_s);
        QCOMPARE(w->mColumns, u"*"_s);
        // Mode 1 stands for the whole company, mode 0 for the list that a department click or a
        // query leaves. The casts here and below give QCOMPARE the exact type of the field; the
        // row count is 64 bits wide, which countsBeyond16Bits relies on.
        QCOMPARE(w->mLoadMode, qint16(1));
        QCOMPARE(w->mRowCount, qint64(8));
        QCOMPARE(gridHeaders(w), Schema::employeeColumns());
        QCOMPARE(gridNumbers(w), QStringList({u"E001"_s, u"E002"_s, u"E003"_s, u"E004"_s, u"E005"_s, u"E006"_s,
                                              u"E007"_s, u"E008"_s}));
        // Panel 1 describes the list in the grid, panels 2 and 3 hold the totals of the company
        // whatever the grid shows. The second 公司 is the text of the root node, which falls back to
        // that word when no company name is stored.
        QCOMPARE(panel(w, 1), u"[公司:公司]共有8个人"_s);
        QCOMPARE(panel(w, 2), u"公司部门数:4个"_s);
        QCOMPARE(panel(w, 3), u"公司员工数:8个"_s);
        QVERIFY(w->cmdButton[1]->isEnabled());
        QVERIFY(w->cmdButton[2]->isEnabled());

        // The notices were shown, modal, once, at their outer size and centred on this window.
        QCOMPARE(fx.viewerShows, 1);
        QVERIFY(fx.viewerWasModal);
        QCOMPARE(fx.viewerFrame.size(), QSize(Twips::toPx(6840), Twips::toPx(4275)));
        // The centre of a rectangle is rounded to whole pixels, so two windows with an odd and an
        // even side can differ by one pixel and still be centred.
        QVERIFY((fx.viewerFrame.center() - w->frameGeometry().center()).manhattanLength() <= 1);
        QCOMPARE(w->tag, u"11"_s);
        // Activating the window again and letting events run must not bring the viewer back: the
        // count of shows stays at 1.
        w->activateWindow();
        fx.pump(20);
        QCOMPARE(fx.viewerShows, 1);
    }

    void gridFollowsRecordset()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        clickRow(w, 2);
        // Grid rows count from 0 and recordset positions from 1, so a click on row 2 moves the
        // recordset to 3. The lines below check the other direction: position 5 moves the grid to
        // row 4. Both have to stay in step, because opening and deleting act on the recordset's
        // current record.
        QCOMPARE(w->mrsList->absolutePosition(), 3);
        w->mrsList->setAbsolutePosition(5);
        QCOMPARE(w->dgdmain->currentIndex().row(), 4);
    }

    void layout_data()
    {
        QTest::addColumn<int>("widthTwips");
        QTest::addColumn<int>("heightTwips");
        // With about 15000 twips of width, W - 6400 is near 8600, well above 2640, so the tree
        // keeps its designed width here.
        QTest::newRow("roomy") << 15000 << 9000;
        // W - 6400 is below the tree's 2640: the splitter's right limit holds.
        QTest::newRow("at the minimum") << 8400 << 6400;
    }

    void layout()
    {
        QFETCH(int, widthTwips);
        QFETCH(int, heightTwips);
        using Twips::toPx;
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        // The window opens maximised. It has to be back in its normal state before resize() can
        // give it the size the row asks for.
        w->showNormal();
        w->resize(toPx(widthTwips), toPx(heightTwips));
        QCOMPARE(w->size(), QSize(toPx(widthTwips), toPx(heightTwips)));

        const QRect client = w->picClient->geometry();
        QCOMPARE(client.top(), w->mnuBar->height());
        // QRect::bottom() is top + height - 1, so the last pixel row of a window with height h is
        // h - 1. The same holds for the status bar below.
        QCOMPARE(client.bottom(), w->height() - 1);
        // The layout is expressed in twips, so the real pixel sizes are turned back into twips
        // first and each expected edge is converted to pixels at the very end. Converting the
        // parts one by one and adding pixels could be a pixel off.
        const int W = Twips::fromPx(client.width()), H = Twips::fromPx(client.height());
        const int T = Twips::fromPx(w->tbrMenu->height());
        QCOMPARE(w->tbrMenu->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(w->staInfo->geometry().bottom(), client.height() - 1);

        const int treeTop = T + 540, treeHeight = H - treeTop - 860;
        // The tree gives way so that 6400 twips stay for the right side. For W = 8400 the width is
        // 8400 - 6400 = 2000; for W = 15000 it is the designed 2640.
        const int tree = qMin(2640, W - 6400);
        QCOMPARE(w->treeWidthTwips(), tree);
        QCOMPARE(w->fraFind->geometry(), QRect(0, toPx(T - 80), toPx(W), w->fraFind->height()));
        QCOMPARE(w->tvwManage().geometry(), QRect(0, toPx(treeTop), toPx(tree), toPx(treeHeight)));
        // The bar is 60 wide and starts where the tree ends. It ends 300 above the bottom edge and
        // the tree 860 above it, which makes the bar 560 longer than the tree.
        QCOMPARE(w->picMove->geometry(), QRect(toPx(tree), toPx(treeTop), toPx(60), toPx(H - treeTop - 300)));
        QCOMPARE(w->txtFind->x(), toPx(5820));
        // The text box takes up the slack of the query bar: it starts at 5820 and ends at 5820 + W
        // - 6760 = W - 940, leaving 80 twips before the button at W - 860.
        QCOMPARE(w->txtFind->width(), toPx(W - 6760));
        QCOMPARE(w->cmdFind->x(), toPx(W - 860));
        // The grid begins after the 60 of the splitter and stops 20 short of the right edge. For W
        // = 8400 and a tree of 2000 that gives 8400 - 2000 - 80 = 6320 twips.
        const QRect grid(toPx(tree + 60), toPx(treeTop), toPx(W - tree - 80), toPx(treeHeight));
        QCOMPARE(w->dgdmain->geometry(), grid);
        // Works out to H - 920: the two bottom frames begin 60 twips above the lower edge of tree
        // and grid and so overlap them slightly.
        const int bottomTop = treeTop + treeHeight - 60;
        QCOMPARE(w->fraTvw->geometry(), QRect(0, toPx(bottomTop), toPx(tree), w->fraTvw->height()));
        QCOMPARE(w->fraEdit->geometry(), QRect(toPx(tree + 60), toPx(bottomTop), toPx(W - tree - 80 + 20), w->fraEdit->height()));
        const int editWidth = W - tree - 80 + 20;
        // The buttons are placed from the right edge of their frame, 1180 apart, with the last one
        // 1220 before that edge. Button 0 is at editWidth - 4760; at W = 8400 editWidth is 6340,
        // so it starts at 1580. A width of 1095 leaves gaps of 85.
        for (int i = 3; i >= 0; --i)
            QCOMPARE(w->cmdButton[i]->x(), toPx(editWidth - 1220 - 1180 * (3 - i)));
        QCOMPARE(w->cmdButton[0]->width(), toPx(1095));
        // The bottom frames sit on the status bar, the splitter reaches it.
        QVERIFY(w->fraEdit->geometry().bottom() < w->staInfo->y() + 2);

        // Kind 1 moves the text box to where the operator list was.
        w->cboFind[0]->setCurrentIndex(1);
        // With the operator list gone the box starts 1740 further left and grows by the same
        // amount: 4080 + W - 5020 is again W - 940, so its right end stays next to the button.
        QCOMPARE(w->txtFind->x(), toPx(4080));
        QCOMPARE(w->txtFind->width(), toPx(W - 5020));
    }

    void minimumSizeSnaps_data()
    {
        QTest::addColumn<QSize>("askedTwips"); // inner size asked for
        QTest::addColumn<bool>("snapWidth");
        QTest::addColumn<bool>("snapHeight");
        // The sizes asked for are inner sizes, while the limits of 8400 by 6400 apply to the outer
        // size. The three rows stay far enough from the limits that the thickness of the frame
        // cannot tip the result.
        QTest::newRow("both too small") << QSize(5000, 3000) << true << true;
        QTest::newRow("narrow only") << QSize(6000, 9000) << true << false;
        QTest::newRow("low only") << QSize(12000, 5000) << false << true;
    }

    void minimumSizeSnaps()
    {
        QFETCH(QSize, askedTwips);
        QFETCH(bool, snapWidth);
        QFETCH(bool, snapHeight);
        using Twips::toPx;
        MainFixture fx;
        frmInfo *w = fx.open();
        w->showNormal();
        // Title bar and borders are measured after the return to normal state and before the
        // resize, because the frame of a maximised window may differ.
        const QSize frame = w->frameGeometry().size() - w->size();
        w->resize(toPx(askedTwips.width()), toPx(askedTwips.height()));
        // The outer size snaps to 8400 x 6400; a side that is large enough stays as asked.
        const QSize outer = w->frameGeometry().size();
        // A side that snaps is an outer measure, one that does not is the inner size asked for
        // plus the frame. For 12000 by 5000 the width becomes 12000 plus frame, while the height
        // becomes 6400 with the frame included.
        QCOMPARE(outer.width(), snapWidth ? toPx(8400) : toPx(askedTwips.width()) + frame.width());
        QCOMPARE(outer.height(), snapHeight ? toPx(6400) : toPx(askedTwips.height()) + frame.height());
        // The window manager is given the same minimum, as an inner size.
        QCOMPARE(w->minimumSize(), QSize(toPx(8400), toPx(6400)) - frame);
    }

    void splitter_data()
    {
        QTest::addColumn<int>("dragTwips");
        QTest::addColumn<int>("expectedLeft"); // -1: W - 6400
        // The bar moves by the mouse's position within it: the grab point (30) counts too.
        QTest::newRow("a little right") << 600 << 3270;
        // Starting from the designed 2640, the tree ends at 2640 - 450 + 30 = 2220. The row above
        // goes the other way: 2640 + 600 + 30 = 3270.
        QTest::newRow("a little left") << -450 << 2220;
        // Unlimited, the bar would land at 2640 - 2000 + 30 = 670, which is below the least tree
        // width of 2000.
        QTest::newRow("far left stops at 2000") << -2000 << 2000;
        QTest::newRow("far right stops at W - 6400") << 20000 << -1;
    }

    void splitter()
    {
        QFETCH(int, dragTwips);
        QFETCH(int, expectedLeft);
        using Twips::toPx;
        MainFixture fx;
        frmInfo *w = openNormal(fx, 15000, 9000);
        const int W = Twips::fromPx(w->picClient->width());
        // The right limit depends on the client width, which is known once the window is open, so
        // the data row carries -1 and the value is filled in here.
        if (expectedLeft < 0)
            expectedLeft = W - 6400;

        // Remembered before the press, since the bar turns dark grey while it is dragged and must
        // have this colour back after the release.
        const QColor background = w->picMove->palette().color(QPalette::Window);
        const QPoint inBar(toPx(30), 20);
        QTest::mousePress(w->picMove, Qt::LeftButton, {}, inBar);
        QCOMPARE(w->picMove->palette().color(QPalette::Window), QColor(0x40, 0x40, 0x40));
        // In a drag the move event has no button as its cause but the left button among those held
        // down. The bar goes by the held state; the hover event further down differs from this one
        // in having none.
        QMouseEvent move(QEvent::MouseMove, QPointF(inBar + QPoint(toPx(dragTwips), 0)),
                         w->picMove->mapToGlobal(QPointF(inBar + QPoint(toPx(dragTwips), 0))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->picMove, &move);
        // The bar has moved under the pointer by now, so the same screen position has another
        // local position. Mapping it back from the global one releases the button where the move
        // ended.
        QTest::mouseRelease(w->picMove, Qt::LeftButton, {}, w->picMove->mapFromGlobal(move.globalPosition().toPoint()));
        QCOMPARE(w->picMove->palette().color(QPalette::Window), background);

        // Mouse positions are whole pixels while the width is in twips, so a deviation of up to 15
        // twips is accepted. The checks after it use the width actually reached and are exact.
        QVERIFY(qAbs(w->treeWidthTwips() - expectedLeft) <= 15);
        QCOMPARE(w->tvwManage().width(), toPx(w->treeWidthTwips()));
        QCOMPARE(w->picMove->x(), toPx(w->treeWidthTwips()));
        QCOMPARE(w->dgdmain->x(), toPx(w->treeWidthTwips() + 60));
        QCOMPARE(w->dgdmain->width(), toPx(W - w->treeWidthTwips() - 80));
        QCOMPARE(w->fraTvw->width(), toPx(w->treeWidthTwips()));
        // At the right limit the tree is W - 6400 wide, so the grid keeps W - (W - 6400) - 80 =
        // 6320 twips whatever the window's width.
        if (dragTwips > 10000)
            QCOMPARE(w->dgdmain->width(), toPx(6320));
        if (dragTwips == -2000)
            QCOMPARE(w->treeWidthTwips(), 2000);

        // A move without the left button held does not drag.
        const int before = w->picMove->x();
        QMouseEvent hover(QEvent::MouseMove, QPointF(inBar + QPoint(50, 0)), w->picMove->mapToGlobal(QPointF(inBar)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w->picMove, &hover);
        QCOMPARE(w->picMove->x(), before);
    }

    // Two widths are at work: the one where the bar was released and the one shown, which is
    // capped at W - 6400. Shrinking the window may lower the shown width but must not overwrite
    // the released one, otherwise the tree could not return to it when the window grows again.
    void splitterLimitWhenNarrower()
    {
        using Twips::toPx;
        MainFixture fx;
        frmInfo *w = openNormal(fx, 15000, 9000);
        // The bar released far right stops at W - 6400.
        QTest::mousePress(w->picMove, Qt::LeftButton, {}, QPoint(1, 20));
        QMouseEvent move(QEvent::MouseMove, QPointF(toPx(20000), 20), w->picMove->mapToGlobal(QPointF(toPx(20000), 20)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->picMove, &move);
        QTest::mouseRelease(w->picMove, Qt::LeftButton, {}, QPoint(toPx(20000), 20));
        const int wide = Twips::fromPx(w->picClient->width()) - 6400;
        QVERIFY(qAbs(w->treeWidthTwips() - wide) <= 15);

        // Narrower: the limit applies again, the grid and its buttons stay inside the window.
        w->resize(toPx(9500), toPx(9000));
        const int W = Twips::fromPx(w->picClient->width());
        // The bar was released near 8600, but a window of 9500 leaves about 9500 - 6400 = 3100 for
        // the tree, so the cap wins.
        QCOMPARE(w->treeWidthTwips(), W - 6400);
        QCOMPARE(w->tvwManage().width(), toPx(W - 6400));
        QCOMPARE(w->dgdmain->width(), toPx(6320));
        QVERIFY(w->dgdmain->geometry().right() < w->picClient->width());
        QVERIFY(w->cmdButton[0]->x() >= 0);
        QVERIFY(w->fraEdit->geometry().right() <= w->picClient->width());

        // Wider again: the tree returns to where the bar was released.
        w->resize(toPx(15000), toPx(9000));
        QVERIFY(qAbs(w->treeWidthTwips() - wide) <= 15);
    }

    void storedGeometry_data()
    {
        QTest::addColumn<QStringList>("stored"); // MainLeft, MainTop, MainWidth, MainHeight; empty: none
        QTest::addColumn<bool>("minimise");
        QTest::addColumn<QRect>("normalTwips"); // empty: the designed size, centred
        QTest::addColumn<QStringList>("afterwards");

        // On closing, pixels are turned into twips and stored. The expected values take the same
        // way there and back, because a number of twips that is no whole number of pixels returns
        // slightly changed.
        const auto round = [](int twips) { return QString::number(Twips::fromPx(Twips::toPx(twips))); };
        // The default width of 6500 is below the minimum of 8400, yet it is expected to be kept
        // and stored as it is. The window stays maximised until it is unloaded, and the row looks
        // at its normal rectangle.
        QTest::newRow("first run: defaults, stored on closing")
            << QStringList() << false << QRect(1000, 1000, 6500, 6500)
            << QStringList({round(1000), round(1000), round(6500), round(6500)});
        QTest::newRow("stored values come back")
            << QStringList({u"1500"_s, u"750"_s, u"9000"_s, u"7500"_s}) << false << QRect(1500, 750, 9000, 7500)
            << QStringList({round(1500), round(750), round(9000), round(7500)});
        // The values must come back exactly as they were written, without the trip through pixels,
        // which shows that nothing was stored again.
        QTest::newRow("closing minimised stores nothing")
            << QStringList({u"1500"_s, u"750"_s, u"9000"_s, u"7500"_s}) << true << QRect(1500, 750, 9000, 7500)
            << QStringList({u"1500"_s, u"750"_s, u"9000"_s, u"7500"_s});
        // One unreadable value out of four discards the whole set. The null rectangle selects the
        // check for the designed size, and the empty last list means that the settings are not
        // looked at after closing.
        QTest::newRow("not a number: designed size")
            << QStringList({u"1500"_s, u"左边"_s, u"9000"_s, u"7500"_s}) << false << QRect() << QStringList();
    }

    void storedGeometry()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, minimise);
        QFETCH(QRect, normalTwips);
        QFETCH(QStringList, afterwards);
        const QString keys[] = {u"MainLeft"_s, u"MainTop"_s, u"MainWidth"_s, u"MainHeight"_s};
        MainFixture fx;
        // Written before the window opens, since the load reads them. For the first run the list
        // is empty and no key is set.
        for (int i = 0; i < stored.size(); ++i)
            SaveSetting(u"Halvenor"_s, u"Settings"_s, keys[i], stored[i]);

        frmInfo *w = fx.open();
        QVERIFY(w->windowState() & Qt::WindowMaximized);
        if (normalTwips.isNull()) {
            // The designed outer size; the frame may or may not be counted yet.
            const QSize normal = w->normalRect().size();
            QVERIFY2(qAbs(normal.width() - Twips::toPx(10620)) <= 8 && qAbs(normal.height() - Twips::toPx(6495)) <= 8,
                     qPrintable(u"%1x%2"_s.arg(normal.width()).arg(normal.height())));
        } else {
            // The window is maximised at this point, so the stored place is visible in
            // normalRect() and not in geometry().
            QCOMPARE(w->normalRect(),
                     Twips::rect(normalTwips.x(), normalTwips.y(), normalTwips.width(), normalTwips.height()));
        }
        if (minimise) {
            w->showMinimized();
            // The window system may report the minimised state a little later. Closing before that
            // would test the ordinary case.
            QTRY_VERIFY(w->isMinimized());
        }
        // Without this, unload() would ask the exit question.
        gAskOnExit = false;
        QVERIFY(w->unload());
        if (afterwards.isEmpty())
            return;
        for (int i = 0; i < 4; ++i)
            QCOMPARE(GetSetting(u"Halvenor"_s, u"Settings"_s, keys[i]), afterwards[i]);
    }

    void restoreReturnsToStoredGeometry()
    {
        MainFixture fx;
        const QString values[] = {u"1500"_s, u"750"_s, u"9000"_s, u"7500"_s};
        const QString keys[] = {u"MainLeft"_s, u"MainTop"_s, u"MainWidth"_s, u"MainHeight"_s};
        for (int i = 0; i < 4; ++i)
            SaveSetting(u"Halvenor"_s, u"Settings"_s, keys[i], values[i]);
        frmInfo *w = fx.open();
        // Maximised covers the screen even where the desktop does not maximise by itself.
        QVERIFY(w->frameGeometry().contains(w->screen()->availableGeometry().adjusted(4, 4, -4, -4)));
        w->showNormal();
        QTRY_COMPARE(w->geometry(), Twips::rect(1500, 750, 9000, 7500));
        // Moves the restored window by pixels, so that the settings have to follow its place at
        // closing and not the place it was loaded with. The expected left edge is the stored 1500
        // in pixels, plus 30, turned back into twips; width and height are untouched.
        w->move(w->pos() + QPoint(30, 15));
        gAskOnExit = false;
        QVERIFY(w->unload());
        QCOMPARE(GetSetting(u"Halvenor"_s, u"Settings"_s, u"MainLeft"_s), QString::number(Twips::fromPx(Twips::toPx(1500) + 30)));
        QCOMPARE(GetSetting(u"Halvenor"_s, u"Settings"_s, u"MainTop"_s), QString::number(Twips::fromPx(Twips::toPx(750) + 15)));
        QCOMPARE(GetSetting(u"Halvenor"_s, u"Settings"_s, u"MainWidth"_s), QString::number(Twips::fromPx(Twips::toPx(9000))));
    }

    // ---- closing, logout, menus --------------------------------------------------------------

    void exitQuestion_data()
    {
        QTest::addColumn<int>("source"); // 0 close box, 1 退出, 2 关闭 button
        QTest::newRow("close box") << 0;
        QTest::newRow("退出") << 1;
        QTest::newRow("关闭") << 2;
    }

    void exitQuestion()
    {
        QFETCH(int, source);
        MainFixture fx;
        fx.seed();
        // Closing may delete the window. The guarded pointer then becomes null, and the checks
        // after the close accept either a deleted or an unloaded window.
        QPointer<frmInfo> w = fx.open();
        // Selecting a department sets gSelNode, so that the check for nullptr at the end proves
        // that closing resets it.
        clickNode(w, node(w, u"C1"_s));
        // The three ways out lead to the same question. The lambda lets the refused and the
        // confirmed attempt below run through the same one.
        const auto requestClose = [&] {
            if (source == 0)
                w->close();
            else if (source == 1)
                w->mnuExit[1]->trigger();
            else
                QTest::mouseClick(w->cmdButton[3], Qt::LeftButton);
        };

        fx.desktop.answers = {MsgResult::No};
        requestClose();
        QCOMPARE(fx.desktop.messages.size(), 1);
        expectMessage(fx.desktop.lastMessage(), u"确认要退出吗?(Y/N)"_s, MsgButtons::YesNo, MsgIcon::Information);
        QVERIFY(w && w->isLoaded() && w->isVisible());
        QVERIFY(!gConnection.isNothing()); // UnloadAllForms did not run
        QVERIFY(gConnection->isOpen());
        // Gives a queued end of the process the chance to run. Without it the next check could
        // pass merely because the end was still waiting in the event loop.
        fx.pump(10);
        QVERIFY(!fx.desktop.processEnded());

        fx.desktop.answers = {MsgResult::Yes};
        requestClose();
        QCOMPARE(fx.desktop.messages.size(), 2);
        QVERIFY(!w || !w->isLoaded());
        // The counterpart of the refused attempt: after Yes the connection, the main window
        // pointer and the selected node are all released. The end of the process is waited for, as
        // it may arrive with a later event.
        QVERIFY(gConnection.isNothing());
        QCOMPARE(mainWindow(), nullptr);
        QCOMPARE(gSelNode, nullptr);
        QTRY_VERIFY(fx.desktop.processEnded());
    }

    void logout_data()
    {
        QTest::addColumn<bool>("byShortcut");
        QTest::newRow("menu") << false;
        QTest::newRow("Ctrl+L") << true;
    }

    void logout()
    {
        QFETCH(bool, byShortcut);
        MainFixture fx;
        fx.seed();
        QPointer<frmInfo> first = fx.open();
        clickNode(first, node(first, u"C1"_s));
        QCOMPARE(gCurDept, u"销售部"_s);
        first->activateWindow();
        // A shortcut of a window fires only while that window is active, so the Ctrl+L row has to
        // wait until activation has taken effect.
        QTRY_COMPARE(QApplication::activeWindow(), first.data());

        // No: nothing happens.
        fx.desktop.answers = {MsgResult::No};
        first->mnuExit[0]->trigger();
        expectMessage(fx.desktop.lastMessage(), u"确认要注销用户吗?(Y/N)"_s, MsgButtons::YesNo, MsgIcon::None);
        QVERIFY(first->isLoaded());
        QCOMPARE(fx.loginShows, 0);

        // Yes: the window closes without the exit question and the login comes back.
        fx.own.execute(u"insert into 隶属部门 (id, 隶属部门, 上层部门, 层次) values (9, '新部门', '', 1)"_s);
        // Empties the record of the refused attempt. Exactly one message afterwards, with the
        // logout text, shows that the exit question did not follow it.
        fx.desktop.messages.clear();
        fx.desktop.answers = {MsgResult::Yes};
        if (byShortcut)
            QTest::keyClick(first, Qt::Key_L, Qt::ControlModifier);
        else
            first->mnuExit[0]->trigger();
        QCOMPARE(fx.desktop.messages.size(), 1);
        QCOMPARE(fx.desktop.lastMessage().text, u"确认要注销用户吗?(Y/N)"_s);
        QCOMPARE(fx.loginShows, 1);
        // The old window may already be deleted or merely unloaded. The one fetched next must be a
        // different object, and it shows the notices itself, which brings the viewer count to 2.
        QVERIFY(!first || !first->isLoaded());

        frmInfo *second = fx.current();
        QVERIFY(second);
        QVERIFY(second != first.data());
        QCOMPARE(fx.viewerShows, 2);
        QVERIFY(gAskOnExit);
        // The name of the chosen department outlives the logout, whereas the tree is built afresh:
        // the department inserted above appears as C4, the fourth of level 1, with nobody in it,
        // and raises the total from 4 to 5.
        QCOMPARE(gCurDept, u"销售部"_s);
        QVERIFY(node(second, u"C4"_s));
        QCOMPARE(TreeView::text(node(second, u"C4"_s)), u"新部门(0)"_s);
        QCOMPARE(panel(second, 2), u"公司部门数:5个"_s);
        fx.pump(10);
        QVERIFY(!fx.desktop.processEnded());
    }

    void noticeMenu_data()
    {
        QTest::addColumn<bool>("super");
        QTest::newRow("ordinary user") << false;
        QTest::newRow("super user") << true;
    }

    void noticeMenu()
    {
        QFETCH(bool, super);
        MainFixture fx;
        gIsSuper = super;
        frmInfo *w = fx.open();
        // The editor is modal: the menu item returns once it has closed.
        bool editorWasModal = false;
        // Armed before trigger(), because for a super user that call does not return while the
        // editor is open. The timer then fires inside the editor's own event loop, notes its state
        // and unloads it; without the unload the call would wait for ever.
        QTimer::singleShot(0, [&] {
            for (Form *form : Form::forms())
                if (auto *editor = qobject_cast<frmNote *>(form)) {
                    editorWasModal = editor->isVisible() && editor->isModal();
                    editor->unload();
                }
        });
        w->mnuNote->trigger();
        // An ordinary user finds the entry enabled, but gets the message 权限不足 instead of the
        // editor. The menu entries checked in rightsOfTheEntries with a tooltip are disabled
        // beforehand and show no message.
        QCOMPARE(editorWasModal, super);
        if (super) {
            QVERIFY(fx.desktop.messages.isEmpty());
        } else {
            QCOMPARE(fx.desktop.messages.size(), 1);
            expectMessage(fx.desktop.lastMessage(), u"权限不足"_s, MsgButtons::Ok, MsgIcon::None);
        }
        QVERIFY(w->isEnabled());
    }

    void rightsOfTheEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("super");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tip");
        // Gives eight rows, four entries for either kind of user. The lambda tip returns a null
        // string for the super user, since an enabled entry needs no reason in its tooltip.
        for (const bool super : {true, false}) {
            const char *who = super ? "super user" : "ordinary user";
            const auto tip = [super](const QString &text) { return super ? QString() : text; };
            QTest::addRow("数据库连接..., %s", who) << u"connection"_s << super << super << tip(u"只有超级用户可以设置数据库连接"_s);
            QTest::addRow("导入资料..., %s", who) << u"import"_s << super << super << tip(u"只有超级用户可以导入资料"_s);
            QTest::addRow("变更记录..., %s", who) << u"log"_s << super << super << tip(u"只有超级用户可以查看变更记录"_s);
            // 系统公告 answers "权限不足" instead.
            QTest::addRow("系统公告, %s", who) << u"note"_s << super << true << QString();
        }
    }

    void rightsOfTheEntries()
    {
        QFETCH(QString, entry);
        QFETCH(bool, super);
        QFETCH(bool, enabled);
        QFETCH(QString, tip);
        MainFixture fx;
        // Set before the window opens, so that the rights are those the menus are loaded with.
        gIsSuper = super;
        frmInfo *w = fx.open();
        QAction *action = entry == u"connection"_s ? w->mnuConnection
            : entry == u"import"_s                 ? w->mnuIn
            : entry == u"log"_s                    ? w->mnuLog
                                                   : w->mnuNote;
        QCOMPARE(action->isEnabled(), enabled);
        // Without a reason the tooltip is the entry's own caption.
        QCOMPARE(action->toolTip().startsWith(u"只有超级用户"_s) ? action->toolTip() : QString(), tip);
        // A QMenu does not show the tooltips of its actions unless told to. Without this setting
        // the reasons checked above would exist but not be seen.
        QVERIFY(w->mnuSys->toolTipsVisible() && w->mnuManage->toolTipsVisible());
    }

    // Takes over the two rows of the notice test, as connectionMenu_data does too. The column name
    // super is thereby shared by three tests.
    void changeLogMenu_data() { noticeMenu_data(); }

    void changeLogMenu()
    {
        QFETCH(bool, super);
        MainFixture fx;
        gIsSuper = super;
        frmInfo *w = fx.open();
        // The call returns with the form still open, and the main window stays disabled meanwhile.
        // For an ordinary user the action is disabled, and trigger() on a disabled action does
        // nothing, hence neither a form nor a message.
        w->mnuLog->trigger();
        bool opened = false;
        for (Form *form : Form::forms())
            opened = opened || qobject_cast<frmChangeLog *>(form) != nullptr;
        QCOMPARE(opened, super);
        if (super) {
            QVERIFY(fx.desktop.messages.isEmpty());
            QVERIFY(!w->isEnabled());
        } else {
            QVERIFY(fx.desktop.messages.isEmpty());
            QVERIFY(w->isEnabled());
        }
    }

    void connectionMenu_data() { noticeMenu_data(); }

    void connectionMenu()
    {
        QFETCH(bool, super);
        MainFixture fx;
        gIsSuper = super;
        frmInfo *w = fx.open();
        QCOMPARE(w->mnuSys->actions().indexOf(w->mnuConnection), 1); // after 用户...
        QCOMPARE(w->mnuConnection->text(), u"数据库连接..."_s);
        QCOMPARE(w->mnuConnection->isEnabled(), super);
        if (!super)
            QCOMPARE(w->mnuConnection->toolTip(), u"只有超级用户可以设置数据库连接"_s);
        w->mnuConnection->trigger();
        bool opened = false;
        for (Form *form : Form::forms())
            opened = opened || qobject_cast<frmConnection *>(form) != nullptr;
        QCOMPARE(opened, super);
        // The main window is locked exactly when the connection form has opened, so for an
        // ordinary user it stays usable.
        QCOMPARE(w->isEnabled(), !super);
        QVERIFY(fx.desktop.messages.isEmpty());
    }

    void shortcutsWhereverTheFocusIs_data()
    {
        QTest::addColumn<int>("focus"); // 0 query box, 1 tree, 2 grid, 3 column list
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("question"); // empty: none
        const struct {
            int key;
            const char16_t *question;
        } keys[] = {{Qt::Key_X, u"确认要退出吗?(Y/N)"}, {Qt::Key_L, u"确认要注销用户吗?(Y/N)"}, {Qt::Key_A, u""}, {Qt::Key_U, u""}};
        const char *places[] = {"query box", "tree", "grid", "column list"};
        // Four places times four keys make sixteen rows. The codes of the letter keys in Qt equal
        // the ASCII capitals, so the cast to char prints the letter in the row's name. An empty
        // question marks keys that ask nothing.
        for (int focus = 0; focus < 4; ++focus)
            for (const auto &k : keys)
                QTest::addRow("%s, Ctrl+%c", places[focus], char(k.key))
                    << focus << k.key << QString::fromUtf16(k.question);
    }

    // A text box has uses of its own for some of these keys: Ctrl+X cuts and Ctrl+A selects the
    // whole text. The menu shortcuts have to win over them, and the action must fire once, not
    // twice, wherever the focus is.
    void shortcutsWhereverTheFocusIs()
    {
        QFETCH(int, focus);
        QFETCH(int, key);
        QFETCH(QString, question);
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        // A query with three hits is set up first. A grid that was loaded again without the filter
        // would show eight rows, so the three rows at the end prove that the key left the list
        // alone.
        chooseColumn(w, u"姓名"_s);
        w->txtFind->setText(u"王"_s);
        QCOMPARE(gridNumbers(w).size(), 3);
        // In the order of the focus numbers and of the place names in the data slot. The window is
        // activated and the focus waited for, since a key sent earlier could miss the state under
        // test.
        QWidget *const places[] = {w->txtFind, &w->tvwManage(), w->dgdmain, w->cboFind[1]};
        QWidget *target = places[focus];
        QApplication::setActiveWindow(w);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QAction *const items[] = {w->mnuExit[1], w->mnuExit[0], w->mnuAbout, w->mnuUser};
        // Index into the items above: X is 0, L is 1, A is 2 and U falls through to 3.
        const int which = key == Qt::Key_X ? 0 : key == Qt::Key_L ? 1 : key == Qt::Key_A ? 2 : 3;
        QSignalSpy triggered(items[which], &QAction::triggered);

        // No keeps the window open in the two cases that ask, so that the query box and the grid
        // can still be checked afterwards.
        fx.desktop.answers = {MsgResult::No};
        QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);

        QCOMPARE(triggered.size(), 1);
        if (!question.isEmpty()) {
            QCOMPARE(fx.desktop.messages.size(), 1);
            expectMessage(fx.desktop.lastMessage(), question, MsgButtons::YesNo,
                          key == Qt::Key_X ? MsgIcon::Information : MsgIcon::None);
            QVERIFY(w->isLoaded());
        }
        // The about box is a frmLogin in its about mode, found through the list of open forms and
        // told apart from a login by isAboutBox().
        if (key == Qt::Key_A) {
            frmLogin *about = nullptr;
            for (Form *form : Form::forms())
                if (auto *login = qobject_cast<frmLogin *>(form))
                    about = login;
            QVERIFY(about && about->isAboutBox());
            QVERIFY(about->unload());
        }
        // The query box kept its text: nothing was cut, selected or queried again.
        QCOMPARE(w->txtFind->text(), u"王"_s);
        QCOMPARE(gridNumbers(w).size(), 3);
    }

    void aboutBox()
    {
        MainFixture fx;
        frmInfo *w = fx.open();
        w->mnuAbout->trigger();
        // The menu call returns while the box is open, and the main window is locked for that
        // time. Unloading the box must unlock it again without taking the main window along.
        QVERIFY(!w->isEnabled());
        frmLogin *about = nullptr;
        for (Form *form : Form::forms())
            if (auto *login = qobject_cast<frmLogin *>(form))
                about = login;
        QVERIFY(about);
        QVERIFY(about->isAboutBox());
        QVERIFY(about->isVisible());
        QVERIFY(about->unload());
        QVERIFY(w->isEnabled());
        QVERIFY(w->isLoaded());
    }

    // ---- tree ---------------------------------------------------------------------------------

    void tree_data()
    {
        QTest::addColumn<QString>("company");
        // A Dept holds id, name, name of the parent and level. The parent is given by name and not
        // by id, which is why blanks, missing names and duplicates matter in the rows below.
        QTest::addColumn<QList<Dept>>("depts");
        // position-ordered: key|text|parent key|image
        QTest::addColumn<QStringList>("nodes");

        // The key is A for the company and otherwise as many letters C as the level, followed by a
        // number that starts at 1 on each level. The picture is the level plus one. The number in
        // brackets counts employees: one is seeded in department 1 and two in department 2.
        QTest::newRow("levels 1, 1, 2")
            << u"某某公司"_s
            << QList<Dept>{{1, u"销售部"_s, u""_s, 1}, {2, u"研发部"_s, u""_s, 1}, {3, u"测试组"_s, u"研发部"_s, 2}}
            << QStringList({u"A|某某公司||1"_s, u"C1|销售部(1)|A|2"_s, u"C2|研发部(2)|A|2"_s, u"CC1|测试组(0)|C2|3"_s});
        // A blank company name counts as none. 销售部 on level 1 names a parent that does not exist
        // and is put under the company. 外包组 on level 2 does the same and ends under CC1, the node
        // built before it on its level; treeBuildFailure covers the case where there is no such
        // node.
        QTest::newRow("blank company name, missing parents")
            << u"   "_s
            << QList<Dept>{{1, u"销售部"_s, u"不存在"_s, 1}, {2, u"研发部"_s, u""_s, 1}, {3, u"测试组"_s, u"研发部"_s, 2},
                           {4, u"外包组"_s, u"不存在"_s, 2}}
            << QStringList({u"A|公司||1"_s, u"C1|销售部(1)|A|2"_s, u"C2|研发部(2)|A|2"_s, u"CC1|测试组(0)|C2|3"_s,
                            u"CC2|外包组(0)|CC1|3"_s});
        // Stored as ids 5, 2, 7, 1, built as 1 and 7 on level 1, then 2, then 5. Both the name 二级
        // and the reference to it carry blanks, yet parent and child find each other and the node
        // shows the trimmed name.
        QTest::newRow("order by level then id, names trimmed")
            << QString()
            << QList<Dept>{{5, u"三级"_s, u"  二级  "_s, 3}, {2, u"  二级  "_s, u"研发部"_s, 2}, {7, u"研发部"_s, u""_s, 1},
                           {1, u"销售部"_s, u""_s, 1}}
            << QStringList({u"A|公司||1"_s, u"C1|销售部(1)|A|2"_s, u"C2|研发部(0)|A|2"_s, u"CC1|二级(2)|C2|3"_s,
                            u"CCC1|三级(0)|CC1|4"_s});
        // Parents are found by their trimmed names; a department without a parent hangs under the
        // company at whatever level it is stored.
        QTest::newRow("blank-padded parent name")
            << u"某某公司"_s
            << QList<Dept>{{1, u"销售部"_s, u""_s, 1}, {2, u"研发部"_s, u""_s, 1}, {3, u"测试组"_s, u" 研发部  "_s, 2},
                           {4, u"外包组"_s, u"研发部 "_s, 2}}
            << QStringList({u"A|某某公司||1"_s, u"C1|销售部(1)|A|2"_s, u"C2|研发部(2)|A|2"_s, u"CC1|测试组(0)|C2|3"_s,
                            u"CC2|外包组(0)|C2|3"_s});
        // Key and picture follow the stored level, the place in the tree follows the parent: 顾问部
        // has level 2 and no parent, so it gets the key CC1 and picture 3 but hangs directly under
        // A. A parent name of blanks counts as none, as with 后勤部.
        QTest::newRow("top-level departments stored at level 2")
            << u"某某公司"_s
            << QList<Dept>{{1, u"销售部"_s, u""_s, 1}, {2, u"顾问部"_s, u""_s, 2}, {3, u"测试组"_s, u"销售部"_s, 2},
                           {4, u"后勤部"_s, u"  "_s, 2}}
            << QStringList({u"A|某某公司||1"_s, u"C1|销售部(1)|A|2"_s, u"CC1|顾问部(2)|A|3"_s, u"CC2|测试组(0)|C1|3"_s,
                            u"CC3|后勤部(0)|A|3"_s});
        // A count is of the name as stored: two departments of one name both count the employees
        // of both; a name that differs by a blank or by letter case counts its own.
        QTest::newRow("counts by the name as stored")
            << u"某某公司"_s
            << QList<Dept>{{1, u"同名"_s, u""_s, 1}, {2, u"同名"_s, u""_s, 1}, {3, u"同名 "_s, u""_s, 1},
                           {4, u"Ab"_s, u""_s, 1}, {5, u"AB"_s, u""_s, 1}}
            << QStringList({u"A|某某公司||1"_s, u"C1|同名(3)|A|2"_s, u"C2|同名(3)|A|2"_s, u"C3|同名(0)|A|2"_s,
                            u"C4|Ab(0)|A|2"_s, u"C5|AB(0)|A|2"_s});
    }

    void tree()
    {
        QFETCH(QString, company);
        QFETCH(QList<Dept>, depts);
        QFETCH(QStringList, nodes);
        MainFixture fx;
        // A null name means that no company row is stored at all, while a name made of blanks is
        // stored as such. Testing for empty instead would blur the two for an empty string.
        if (!company.isNull())
            fx.own.execute(u"insert into 公司信息 (公司名称) values (?)"_s, {company});
        fx.seed(depts, {{u"E1"_s, u"甲"_s, 1}, {u"E2"_s, u"乙"_s, 2}, {u"E3"_s, u"丙"_s, 2}});
        frmInfo *w = fx.open();
        TreeView &tree = w->tvwManage();
        QVERIFY(tree.isVisible());
        QCOMPARE(tree.nodeCount(), nodes.size());
        for (int i = 0; i < nodes.size(); ++i) {
            const QStringList expected = nodes[i].split(u'|');
            // nodeAt counts from 1 in the order in which the nodes were built, which is by level
            // and not from top to bottom on the screen. The root's expected parent key is the
            // empty part between two bars, so key() of a null parent has to give an empty text.
            QTreeWidgetItem *item = tree.nodeAt(i + 1);
            QCOMPARE(TreeView::key(item), expected[0]);
            QCOMPARE(TreeView::text(item), expected[1]);
            QCOMPARE(TreeView::key(item->parent()), expected[2]);
            QVERIFY(sameImage(item->icon(0), w->iltPic(), expected[3].toInt()));
        }
        QVERIFY(tree.nodeAt(1)->isExpanded());
        QCOMPARE(gTotals[0], qint64(depts.size()));
        QCOMPARE(gTotals[1], qint64(3));
        QCOMPARE(panel(w, 2), u"公司部门数:%1个"_s.arg(depts.size()));
        QCOMPARE(panel(w, 3), u"公司员工数:3个"_s);
        QCOMPARE(panel(w, 1), u"[公司:%1]共有3个人"_s.arg(TreeView::text(tree.nodeAt(1))));
        QVERIFY(fx.desktop.messages.isEmpty());
    }

    void treeBuildFailure_data()
    {
        QTest::addColumn<QList<Dept>>("depts");
        QTest::addColumn<int>("nodesBuilt");
        // 孤儿 is the first department of level 2, so there is no earlier node on that level to hang
        // it under, and the build stops. Built by then are the company and 销售部, two nodes.
        QTest::newRow("first of a level with its parent missing")
            << QList<Dept>{{1, u"销售部"_s, u""_s, 1}, {2, u"孤儿"_s, u"不存在"_s, 2}} << 2;
        // Unlike a name that is stored nowhere, which ends under the company on level 1, this
        // parent does exist as a department but has no node at the moment it is needed, because it
        // is the one being built.
        QTest::newRow("a department that is its own parent")
            << QList<Dept>{{1, u"销售部"_s, u""_s, 1}, {2, u"自己"_s, u"自己"_s, 1}} << 2;
    }

    void treeBuildFailure()
    {
        QFETCH(QList<Dept>, depts);
        QFETCH(int, nodesBuilt);
        MainFixture fx;
        fx.seed(depts, {});
        frmInfo *w = fx.open();
        QVERIFY(w);
        // The window opens in spite of the error, which is reported once. What was to follow the
        // tree, the totals and the list, is left out, as the bare panel texts and the missing
        // recordset below show.
        QCOMPARE(fx.desktop.messages.size(), 1);
        expectMessage(fx.desktop.lastMessage(), u"错误：35601\r\n找不到元素"_s, MsgButtons::Ok, MsgIcon::Exclamation,
                      u"运行错误"_s);
        QVERIFY(w->tvwManage().isVisible());
        QCOMPARE(w->tvwManage().nodeCount(), nodesBuilt);
        // The nodes built so far are shown: the company with the departments under it.
        QCOMPARE(w->tvwManage().topLevelItemCount(), 1);
        QCOMPARE(w->tvwManage().topLevelItem(0)->childCount(), nodesBuilt - 1);
        // The totals panels keep their texts and the list was not loaded.
        QCOMPARE(panel(w, 2), u"公司部门数:"_s);
        QCOMPARE(panel(w, 3), u"公司员工数:"_s);
        QVERIFY(!w->mrsList);
        // The grid is empty: 修改 and 删除 with it.
        QVERIFY(!w->cmdButton[1]->isEnabled());
        QVERIFY(!w->cmdButton[2]->isEnabled());
        QVERIFY(w->cmdButton[0]->isEnabled());
    }

    void failedRebuildKeepsTheGridAndItsButtons()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        clickNode(w, node(w, u"C3"_s)); // 空部门: an empty grid
        QCOMPARE(gridNumbers(w), QStringList());
        // A department that names itself as its parent breaks the next build.
        fx.own.execute(u"insert into 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) values (9, '自己', '自己', '', 1)"_s);
        // The rebuild fails at the new department, id 9. The state of 修改 and 删除 must go on
        // following the grid: they stay off with the empty list here and on with the three rows
        // below.
        w->AddTreeView();
        QCOMPARE(fx.desktop.messages.size(), 1);
        QCOMPARE(gridNumbers(w), QStringList());
        QVERIFY(!w->cmdButton[1]->isEnabled());
        QVERIFY(!w->cmdButton[2]->isEnabled());

        // C1 is built before the failing department, so it exists in the partial tree and can
        // still be clicked.
        clickNode(w, node(w, u"C1"_s));
        QCOMPARE(gridNumbers(w).size(), 3);
        w->AddTreeView();
        QCOMPARE(fx.desktop.messages.size(), 2);
        QCOMPARE(gridNumbers(w).size(), 3);
        QVERIFY(w->cmdButton[1]->isEnabled());
        QVERIFY(w->cmdButton[2]->isEnabled());
    }

    void countsBeyond16Bits()
    {
        // 40,000 employees, 33,000 of them in one department: both past what 16 bits hold.
        MainFixture fx;
        fx.seed({{1, u"大部门"_s, u""_s, 1}, {2, u"小部门"_s, u""_s, 1}}, {});
        // The recursive part counts i from 1 to 40000 within one statement. The first 33,000 rows
        // go to department 1 and the other 7,000 to department 2; a signed 16-bit number ends at
        // 32,767.
        fx.own.execute(u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 40000) "
                       "insert into 员工详细资料 (员工编号, 姓名, 隶属部门) "
                       "select printf('N%05d', i), '某', iif(i <= 33000, 1, 2) from n"_s);
        frmInfo *w = fx.open();
        QCOMPARE(fx.desktop.messages.size(), 0);
        QCOMPARE(TreeView::text(node(w, u"C1"_s)), u"大部门(33000)"_s);
        QCOMPARE(TreeView::text(node(w, u"C2"_s)), u"小部门(7000)"_s);
        QCOMPARE(gTotals[1], qint64(40000));
        QCOMPARE(panel(w, 2), u"公司部门数:2个"_s);
        QCOMPARE(panel(w, 3), u"公司员工数:40000个"_s);
        QCOMPARE(panel(w, 1), u"[公司:公司]共有40000个人"_s);

        clickNode(w, node(w, u"C1"_s));
        QCOMPARE(w->mRowCount, qint64(33000));
        QCOMPARE(panel(w, 1), u"[部门:大部门]共有33000个人"_s);
    }

    void departmentClick_data()
    {
        QTest::addColumn<bool>("counts");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("dept");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("plain name") << true << u"C1"_s << u"销售部"_s
                                    << QStringList({u"E001"_s, u"E002"_s, u"E003"_s});
        // With counts shown the node reads 研发(北京)(4). Just the last pair of brackets may be taken
        // off to get the department's name back.
        QTest::newRow("own parenthesised ending") << true << u"C2"_s << u"研发(北京)"_s
                                                  << QStringList({u"E004"_s, u"E005"_s, u"E006"_s, u"E007"_s});
        // Here the node text is the bare name. Its ending in brackets belongs to the name and must
        // stay, or the click would look for a department called 研发.
        QTest::newRow("own ending, counts off") << false << u"C2"_s << u"研发(北京)"_s
                                                << QStringList({u"E004"_s, u"E005"_s, u"E006"_s, u"E007"_s});
        QTest::newRow("deeper level, counts off") << false << u"CC1"_s << u"测试组"_s << QStringList({u"E008"_s});
        QTest::newRow("empty department") << true << u"C3"_s << u"空部门"_s << QStringList();
    }

    void departmentClick()
    {
        QFETCH(bool, counts);
        QFETCH(QString, key);
        QFETCH(QString, dept);
        QFETCH(QStringList, numbers);
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        // A check box reacts to clicks on its box and caption and not on the empty space beside
        // them, so the click goes near the left edge, at half height.
        if (!counts)
            QTest::mouseClick(w->chkCount, Qt::LeftButton, {}, QPoint(8, w->chkCount->height() / 2));
        QCOMPARE(w->mShowCount, counts);
        QCOMPARE(TreeView::text(node(w, key)), counts ? dept + u'(' + QString::number(numbers.size()) + u')' : dept);

        clickNode(w, node(w, key));
        QCOMPARE(gSelNode, node(w, key));
        QCOMPARE(gCurDept, dept);
        QCOMPARE(w->mLoadMode, qint16(0));
        QCOMPARE(w->mColumns, u"*"_s);
        QCOMPARE(gridNumbers(w), numbers);
        QCOMPARE(gridHeaders(w), Schema::employeeColumns());
        QCOMPARE(w->mRowCount, qint64(numbers.size()));
        QCOMPARE(panel(w, 1), u"[部门:%1]共有%2个人"_s.arg(dept).arg(numbers.size()));
        QCOMPARE(w->cmdButton[1]->isEnabled(), !numbers.isEmpty());
        QCOMPARE(w->cmdButton[2]->isEnabled(), !numbers.isEmpty());
        QCOMPARE(w->cmdButton[0]->isEnabled(), true);

        // Right-click: the department menu only while counts are shown.
        clickNode(w, node(w, key), Qt::RightButton);
        // Entry 0 is the department menu and entry 1 the other one. The menu may appear a little
        // after the click, hence the wait, and it is closed again so that no popup stays open.
        QTRY_VERIFY(w->mnuPopUp[counts ? 0 : 1]->isVisible());
        QVERIFY(!w->mnuPopUp[counts ? 1 : 0]->isVisible());
        w->mnuPopUp[counts ? 0 : 1]->close();
    }

    void keyboardMovesLoadTheList_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("reached");
        QTest::addColumn<QStringList>("numbers"); // empty with reached "A": the company
        // With the tree expanded the rows read A, C1, C2, CC1, C3 from top to bottom, which gives
        // the nodes reached in this table. Page Up and Page Down go as far as Home and End, as the
        // few rows fit on one page.
        QTest::newRow("down from the company") << u"A"_s << int(Qt::Key_Down) << u"C1"_s
                                               << QStringList({u"E001"_s, u"E002"_s, u"E003"_s});
        QTest::newRow("down into a child") << u"C2"_s << int(Qt::Key_Down) << u"CC1"_s << QStringList({u"E008"_s});
        QTest::newRow("up") << u"C2"_s << int(Qt::Key_Up) << u"C1"_s << QStringList({u"E001"_s, u"E002"_s, u"E003"_s});
        QTest::newRow("end") << u"A"_s << int(Qt::Key_End) << u"C3"_s << QStringList();
        QTest::newRow("home") << u"CC1"_s << int(Qt::Key_Home) << u"A"_s << QStringList();
        QTest::newRow("page down") << u"A"_s << int(Qt::Key_PageDown) << u"C3"_s << QStringList();
        QTest::newRow("page up") << u"C3"_s << int(Qt::Key_PageUp) << u"A"_s << QStringList();
    }

    void keyboardMovesLoadTheList()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, reached);
        QFETCH(QStringList, numbers);
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        TreeView &tree = w->tvwManage();
        // The keyboard passes over children of a collapsed node, so CC1 could not be reached
        // without this.
        tree.expandAll();
        // The last press on the tree was the right button: the keyboard still loads the list.
        clickNode(w, node(w, from), Qt::RightButton);
        // Which of the two menus opened depends on the node, the company having another one than a
        // department. Closing both covers either case and lets the keys go to the tree.
        w->mnuPopUp[0]->close();
        w->mnuPopUp[1]->close();
        QCOMPARE(tree.currentItem(), node(w, from));
        tree.setFocus();

        QTest::keyClick(&tree, Qt::Key(key));
        QCOMPARE(tree.currentItem(), node(w, reached));
        QCOMPARE(gSelNode, node(w, reached));
        // For the company the numbers column is left empty and has no meaning; the eight rows and
        // mode 1 are checked instead.
        if (reached == u"A") {
            QCOMPARE(w->mLoadMode, qint16(1));
            QCOMPARE(gridNumbers(w).size(), 8);
            QCOMPARE(panel(w, 1), u"[公司:公司]共有8个人"_s);
        } else {
            const QHash<QString, QString> depts = {
                {u"C1"_s, u"销售部"_s}, {u"C2"_s, u"研发(北京)"_s}, {u"CC1"_s, u"测试组"_s}, {u"C3"_s, u"空部门"_s}};
            const QString dept = depts.value(reached);
            QCOMPARE(gCurDept, dept);
            QCOMPARE(w->mLoadMode, qint16(0));
            QCOMPARE(gridNumbers(w), numbers);
            QCOMPARE(panel(w, 1), u"[部门:%1]共有%2个人"_s.arg(dept).arg(numbers.size()));
            QCOMPARE(w->cmdButton[1]->isEnabled(), !numbers.isEmpty());
        }

        // A key that moves nowhere loads nothing again.
        const Recordset *list = w->mrsList.get();
        // The pointer held by mrsList serves as the measure here and in other tests: the same
        // object means that the list was not loaded again.
        QTest::keyClick(&tree, Qt::Key_Shift);
        QCOMPARE(w->mrsList.get(), list);
    }

    void nodeTextsAreNeverCut()
    {
        MainFixture fx;
        fx.seed({{1, u"天津南昌分公司营销中心客户服务部"_s, u""_s, 1}}, {{u"E1"_s, u"甲"_s, 1}});
        frmInfo *w = fx.open();
        TreeView &tree = w->tvwManage();
        QTreeWidgetItem *item = node(w, u"C1"_s);
        QCOMPARE(TreeView::text(item), u"天津南昌分公司营销中心客户服务部(1)"_s);
        // The column holds the whole text; the tree scrolls sideways to show it.
        const int needed = tree.fontMetrics().horizontalAdvance(TreeView::text(item)) + tree.indentation() + 16;
        QVERIFY2(tree.columnWidth(0) >= needed, qPrintable(u"%1 < %2"_s.arg(tree.columnWidth(0)).arg(needed)));
        // The long name has to be wider than the visible part of the tree, otherwise the scroll
        // bar would have no range and the next check would prove nothing.
        QVERIFY(tree.columnWidth(0) > tree.viewport()->width());
        QVERIFY(tree.horizontalScrollBar()->maximum() > 0);
        QCOMPARE(tree.textElideMode(), Qt::ElideNone);
    }

    void rightClickSelectsWithoutReloading()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        const Recordset *list = w->mrsList.get();
        const QString status = panel(w, 1);

        // Before any left-click.
        clickNode(w, node(w, u"C2"_s), Qt::RightButton);
        QCOMPARE(gSelNode, node(w, u"C2"_s));
        // The right button is recorded as 2. The selection moves with it, but list, panel and
        // gCurDept stay as they were.
        QCOMPARE(w->mTreeButton, qint16(2));
        QTRY_VERIFY(w->mnuPopUp[0]->isVisible());
        w->mnuPopUp[0]->close();
        QCOMPARE(w->mrsList.get(), list);
        QCOMPARE(panel(w, 1), status);
        QVERIFY(gCurDept.isEmpty());

        clickNode(w, node(w, u"A"_s), Qt::RightButton);
        QCOMPARE(gSelNode, node(w, u"A"_s));
        // The company brings up entry 1 even while counts are shown; the department menu is for
        // departments.
        QTRY_VERIFY(w->mnuPopUp[1]->isVisible());
        w->mnuPopUp[1]->close();
        QCOMPARE(w->mrsList.get(), list);

        // After a left-click on one department, a right-click on another leaves the list alone.
        clickNode(w, node(w, u"C1"_s));
        list = w->mrsList.get();
        clickNode(w, node(w, u"C2"_s), Qt::RightButton);
        w->mnuPopUp[0]->close();
        QCOMPARE(w->mrsList.get(), list);
        // Selection and list part company here: gSelNode follows the right-click to C2, while
        // gCurDept and the grid still belong to C1. The two must not be taken for one another.
        QCOMPARE(gCurDept, u"销售部"_s);
        QCOMPARE(gSelNode, node(w, u"C2"_s));
    }

    void countsSwitchRebuilds()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        clickNode(w, node(w, u"C1"_s));
        QVERIFY(gSelNode);
        w->chkCount->setChecked(false);
        // The rebuild replaces the nodes, so the pointer has to be cleared and not left on an item
        // of the old tree. With no selection the list goes back to the whole company.
        QCOMPARE(gSelNode, nullptr);
        QCOMPARE(TreeView::text(node(w, u"C2"_s)), u"研发(北京)"_s);
        QCOMPARE(w->mLoadMode, qint16(1));
        QCOMPARE(panel(w, 1), u"[公司:公司]共有8个人"_s);
        w->chkCount->setChecked(true);
        QCOMPARE(TreeView::text(node(w, u"C2"_s)), u"研发(北京)(4)"_s);
    }

    void rootAfterQuery()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        chooseColumn(w, u"姓名"_s);
        typeText(w->txtFind, u"王"_s);
        QCOMPARE(gridNumbers(w), QStringList({u"E001"_s, u"E003"_s, u"E005"_s}));

        clickNode(w, node(w, u"A"_s));
        QCOMPARE(w->mLoadMode, qint16(1));
        // A click on the company after a query drops the filter but keeps the query's columns and
        // the wording of its panel: 8 records instead of 3, under three headers instead of the
        // full set.
        QCOMPARE(gridHeaders(w), QStringList({u"员工编号"_s, u"隶属部门"_s, u"姓名"_s}));
        QCOMPARE(w->mRowCount, qint64(8));
        QCOMPARE(panel(w, 1), u"查询 [员工详细资料-姓名] 找到符合条件的记录8条"_s);
    }

    // ---- query bar -----------------------------------------------------------------------------

    void query_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("numbers");

        // A query shows these three columns. The column searched comes fourth if it is not one of
        // them, which is why 职务 adds a header below and 姓名 does not.
        const QStringList three = {u"员工编号"_s, u"隶属部门"_s, u"姓名"_s};
        QTest::newRow("name contains 王") << u"姓名"_s << 0 << u"王"_s << three
                                         << QStringList({u"E001"_s, u"E003"_s, u"E005"_s});
        QTest::newRow("blanks around the text") << u"姓名"_s << 0 << u"  王五 "_s << three << QStringList({u"E005"_s});
        // The underscore stands for one arbitrary character and the text may lie anywhere in the
        // name, so 王_ finds the names with at least one character after 王, among them 王小明.
        QTest::newRow("underscore keeps its meaning") << u"姓名"_s << 0 << u"王_"_s << three
                                                      << QStringList({u"E001"_s, u"E003"_s, u"E005"_s});
        // The percent sign stands for any run of characters, so 王%明 finds 王小明, but neither of the
        // two-character names.
        QTest::newRow("percent keeps its meaning") << u"姓名"_s << 0 << u"王%明"_s << three << QStringList({u"E001"_s});
        // Three characters and more are looked up in the search index.
        QTest::newRow("three characters") << u"姓名"_s << 0 << u"王小明"_s << three << QStringList({u"E001"_s});
        QTest::newRow("three characters, letter case") << u"员工编号"_s << 0 << u"e00"_s << three
                                                       << QStringList({u"E001"_s, u"E002"_s, u"E003"_s, u"E004"_s,
                                                                       u"E005"_s, u"E006"_s, u"E007"_s, u"E008"_s});
        QTest::newRow("three characters, fourth column") << u"职务"_s << 0 << u"工程师"_s
                                                         << (three + QStringList{u"职务"_s})
                                                         << QStringList({u"E004"_s, u"E005"_s});
        QTest::newRow("department name") << u"隶属部门"_s << 0 << u"北京"_s << three
                                         << QStringList({u"E004"_s, u"E005"_s, u"E006"_s, u"E007"_s});
        QTest::newRow("another column comes fourth") << u"职务"_s << 1 << u"工程师"_s << (three + QStringList{u"职务"_s})
                                                     << QStringList({u"E004"_s, u"E005"_s});
        QTest::newRow("less than") << u"员工编号"_s << 2 << u"E003"_s << three << QStringList({u"E001"_s, u"E002"_s});
        QTest::newRow("greater than") << u"员工编号"_s << 3 << u"E006"_s << three << QStringList({u"E007"_s, u"E008"_s});
        QTest::newRow("at most") << u"员工编号"_s << 4 << u"E002"_s << three << QStringList({u"E001"_s, u"E002"_s});
        QTest::newRow("at least") << u"员工编号"_s << 5 << u"E007"_s << three << QStringList({u"E007"_s, u"E008"_s});
        QTest::newRow("not equal") << u"隶属部门"_s << 6 << u"研发(北京)"_s << three
                                   << QStringList({u"E001"_s, u"E002"_s, u"E003"_s, u"E008"_s});
        // A date column compares dates, as the grid shows them or written otherwise.
        const QStringList withEnd = three + QStringList{u"合同终止日期"_s};
        QTest::newRow("date as shown") << u"合同终止日期"_s << 1 << u"2000-1-1"_s << withEnd << QStringList({u"E001"_s});
        QTest::newRow("date with slashes") << u"合同终止日期"_s << 1 << u"2000/1/1"_s << withEnd
                                           << QStringList({u"E001"_s});
        // Like looks into the date as the grid writes it, without leading zeros. The same part
        // would not be found in a text such as 2000-01-01.
        QTest::newRow("date contains, as shown") << u"合同终止日期"_s << 0 << u"2000-1-"_s << withEnd
                                                 << QStringList({u"E001"_s});
        QTest::newRow("after a date") << u"合同终止日期"_s << 3 << u"2000-1-1"_s << withEnd
                                      << QStringList({u"E002"_s, u"E004"_s, u"E005"_s});
        // The quotes are part of the value compared. Nobody has that name, so the list is empty
        // and not all eight.
        QTest::newRow("a quote is only a value") << u"姓名"_s << 1 << u"x' or '1'='1"_s << three << QStringList();
        // A number column compares numbers.
        QTest::newRow("number column, at least") << u"年龄"_s << 5 << u" 30 "_s << (three + QStringList{u"年龄"_s})
                                                 << QStringList({u"E002"_s, u"E004"_s});
        // The letters are the first ones of wang, xiao and ming. Whole syllables are found as
        // well, as the next row shows with three people called 王.
        QTest::newRow("pinyin initials") << u"姓名"_s << 7 << u"wxm"_s << three << QStringList({u"E001"_s});
        QTest::newRow("pinyin, a syllable") << u"姓名"_s << 7 << u"wang"_s << three
                                            << QStringList({u"E001"_s, u"E003"_s, u"E005"_s});
        QTest::newRow("pinyin, case and blanks") << u"姓名"_s << 7 << u"Zhang San"_s << three
                                                 << QStringList({u"E004"_s});
        QTest::newRow("pinyin, no match") << u"姓名"_s << 7 << u"wxz"_s << three << QStringList();
        QTest::newRow("pinyin of another column") << u"职务"_s << 7 << u"gcs"_s << (three + QStringList{u"职务"_s})
                                                  << QStringList({u"E004"_s, u"E005"_s});
        // Blanks alone set no filter, whatever the operator. The column chosen is still added as
        // the fourth.
        QTest::newRow("empty text lists everybody") << u"合同号"_s << 0 << u"   "_s << (three + QStringList{u"合同号"_s})
                                                    << QStringList({u"E001"_s, u"E002"_s, u"E003"_s, u"E004"_s,
                                                                    u"E005"_s, u"E006"_s, u"E007"_s, u"E008"_s});
    }

    void query()
    {
        QFETCH(QString, column);
        QFETCH(int, op);
        QFETCH(QString, text);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, numbers);
        MainFixture fx;
        fx.seed();
        // Gives ages to three people and leaves the others null, as the case has no else. For the
        // row asking for at least 30 this means that 29 fails, 30 and 41 pass, and a null age
        // satisfies no comparison.
        fx.own.execute(u"update 员工详细资料 set 年龄 = case 员工编号 when 'E001' then 29 when 'E002' then 30 "
                       "when 'E004' then 41 end"_s);
        frmInfo *w = fx.open();
        chooseColumn(w, column, op);
        // Setting the text is enough to run the query; the button is used further down, to repeat
        // it.
        w->txtFind->setText(text);
        QCOMPARE(w->mLoadMode, qint16(0));
        QCOMPARE(gridHeaders(w), headers);
        QCOMPARE(gridNumbers(w), numbers);
        QCOMPARE(panel(w, 1), u"查询 [员工详细资料-%1] 找到符合条件的记录%2条"_s.arg(column).arg(numbers.size()));
        QCOMPARE(w->cmdButton[1]->isEnabled(), !numbers.isEmpty());
        // 查询 runs the same query again.
        QTest::mouseClick(w->cmdFind, Qt::LeftButton);
        QCOMPARE(gridNumbers(w), numbers);
        QCOMPARE(fx.count(u"select count(*) from 员工详细资料"_s), 8);
    }

    void comparisonValueOfAnotherKind_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("text");
        QTest::newRow("年龄 >= abc") << u"年龄"_s << 5 << u"abc"_s;
        QTest::newRow("年龄 = 3O (letter O)") << u"年龄"_s << 1 << u"3O"_s;
        QTest::newRow("出生日期 > abc") << u"出生日期"_s << 3 << u"abc"_s;
        QTest::newRow("合同终止日期 < 2000-13-1") << u"合同终止日期"_s << 2 << u"2000-13-1"_s;
    }

    void comparisonValueOfAnotherKind()
    {
        QFETCH(QString, column);
        QFETCH(int, op);
        QFETCH(QString, text);
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        const Recordset *list = w->mrsList.get();
        // Column and operator are chosen while the box is still empty. The text that follows is
        // what starts the failing query, and the list pointer taken before must outlast both
        // steps.
        chooseColumn(w, column, op);
        w->txtFind->setText(text);
        // The failure rule of a query: the type mismatch in status panel 1, the grid as it was.
        QCOMPARE(panel(w, 1), u"错误：类型不匹配。"_s);
        QCOMPARE(w->mrsList.get(), list);
        QCOMPARE(gridNumbers(w).size(), 8);
        QVERIFY(fx.desktop.messages.isEmpty());
        // "Like " still looks into the text.
        chooseColumn(w, column, 0);
        // With Like no conversion to a number or date is needed, so the same text now runs as an
        // ordinary query and the error leaves the panel.
        QTest::mouseClick(w->cmdFind, Qt::LeftButton);
        QVERIFY(panel(w, 1).startsWith(u"查询 [员工详细资料-"_s));
    }

    void eachKeystrokeOfPinyin()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        chooseColumn(w, u"姓名"_s, 7);
        typeText(w->txtFind, u"z"_s);
        QCOMPARE(gridNumbers(w), QStringList({u"E004"_s, u"E006"_s})); // 张三, 赵六
        typeText(w->txtFind, u"s"_s);
        QCOMPARE(gridNumbers(w), QStringList({u"E004"_s}));
        QCOMPARE(panel(w, 1), u"查询 [员工详细资料-姓名] 找到符合条件的记录1条"_s);
        // Anything but letters is refused; the grid keeps what it showed.
        typeText(w->txtFind, u"3"_s);
        QCOMPARE(panel(w, 1), u"错误：拼音查询只能输入字母!"_s);
        QCOMPARE(gridNumbers(w), QStringList({u"E004"_s}));
        typeText(w->txtFind, u"王"_s);
        QCOMPARE(panel(w, 1), u"错误：拼音查询只能输入字母!"_s);
        QCOMPARE(gridNumbers(w), QStringList({u"E004"_s}));
        QVERIFY(fx.desktop.messages.isEmpty());
        // The box holds zs3王 at this point. The first Backspace leaves zs3, which is still
        // refused, and the second leaves zs, which is a query again and puts the normal text back
        // into the panel.
        QTest::keyClick(w->txtFind, Qt::Key_Backspace);
        QTest::keyClick(w->txtFind, Qt::Key_Backspace);
        QCOMPARE(gridNumbers(w), QStringList({u"E004"_s}));
        QCOMPARE(panel(w, 1), u"查询 [员工详细资料-姓名] 找到符合条件的记录1条"_s);
    }

    void likeQueryWithoutTheIndex()
    {
        // A file whose index is gone still finds by a scan, the same rows with the same text.
        MainFixture fx;
        fx.seed();
        // The triggers named after the index go as well, so that the update below does not fire
        // one of them with the index table gone.
        for (const QString &trigger : {u"员工全文索引_新增"_s, u"员工全文索引_修改"_s, u"员工全文索引_删除"_s})
            fx.own.execute(u"drop trigger "_s + trigger);
        fx.own.execute(u"drop table 员工全文索引"_s);
        // Gives a second name that contains the text without being equal to it, so the scan has to
        // search within the names as the index does.
        fx.own.execute(u"update 员工详细资料 set 姓名 = '王小明明' where 员工编号 = 'E003'"_s);
        frmInfo *w = fx.open();
        chooseColumn(w, u"姓名"_s);
        w->txtFind->setText(u"王小明"_s);
        QCOMPARE(gridNumbers(w), QStringList({u"E001"_s, u"E003"_s}));
        QCOMPARE(panel(w, 1), u"查询 [员工详细资料-姓名] 找到符合条件的记录2条"_s);
    }

    void eachKeystrokeQueries()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        chooseColumn(w, u"姓名"_s);
        typeText(w->txtFind, u"王"_s);
        QCOMPARE(gridNumbers(w), QStringList({u"E001"_s, u"E003"_s, u"E005"_s}));
        typeText(w->txtFind, u"小"_s);
        QCOMPARE(gridNumbers(w), QStringList({u"E001"_s}));
        QCOMPARE(panel(w, 1), u"查询 [员工详细资料-姓名] 找到符合条件的记录1条"_s);
        QTest::keyClick(w->txtFind, Qt::Key_Backspace);
        QTest::keyClick(w->txtFind, Qt::Key_Backspace);
        // Two characters were typed, so two steps back empty the box. That lifts the filter, but
        // the headers stay those of the query and do not return to the full set.
        QCOMPARE(gridNumbers(w).size(), 8);
        QCOMPARE(gridHeaders(w), QStringList({u"员工编号"_s, u"隶属部门"_s, u"姓名"_s}));
    }

    void contractQuery()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        const QString today = Value::formatDate(QDate::currentDate());
        const QStringList contractHeaders = {u"员工编号"_s, u"隶属部门"_s, u"姓名"_s, u"合同号"_s, u"合同签订日期"_s, u"合同终止日期"_s};

        // Changing the kind hides the operators, refills the second list with its two entries and
        // puts today's date into the box, all without touching the grid.
        w->cboFind[0]->setCurrentIndex(1);
        QVERIFY(!w->cboFind[2]->isVisible());
        QCOMPARE(w->cboFind[1]->count(), 2);
        QCOMPARE(w->cboFind[1]->itemText(0), u"到期"_s);
        QCOMPARE(w->cboFind[1]->itemText(1), u"所有"_s);
        QCOMPARE(w->cboFind[1]->currentIndex(), 0);
        QCOMPARE(w->txtFind->text(), today);
        QCOMPARE(w->txtFind->toolTip(), u"请输入终止年份"_s);
        QCOMPARE(w->mLoadMode, qint16(1)); // a kind change runs no query

        // Typing does not query with this kind; the emptied box gets today's date on 查询.
        const Recordset *list = w->mrsList.get();
        w->txtFind->clear();
        QCOMPARE(w->mrsList.get(), list);
        QTest::mouseClick(w->cmdFind, Qt::LeftButton);
        QCOMPARE(w->txtFind->text(), today);
        QCOMPARE(gridHeaders(w), contractHeaders);
        // 到期 lists contracts that have ended by the date in the box. With today that is E001 and
        // E004; the far date further down adds E002 and E005, whose contracts end later.
        QCOMPARE(gridNumbers(w), QStringList({u"E001"_s, u"E004"_s}));
        QCOMPARE(panel(w, 1), u"查询 [合同-到期] 找到符合条件的记录2条"_s);

        // A date typed by hand, run with Enter; a text that is no date becomes today.
        w->txtFind->setText(u" 2999-12-31 "_s);
        QTest::keyClick(w->txtFind, Qt::Key_Return);
        QCOMPARE(gridNumbers(w), QStringList({u"E001"_s, u"E002"_s, u"E004"_s, u"E005"_s}));
        w->txtFind->setText(u"明天"_s);
        // Enter is the key of the number pad and Return the one of the main keyboard. They are two
        // codes in Qt, and both have to start the query.
        QTest::keyClick(w->txtFind, Qt::Key_Enter);
        QCOMPARE(w->txtFind->text(), today);
        QCOMPARE(gridNumbers(w), QStringList({u"E001"_s, u"E004"_s}));

        w->cboFind[1]->setCurrentIndex(1);
        QTest::mouseClick(w->cmdFind, Qt::LeftButton);
        // 所有 ignores the date, so the four people whom even the far date did not bring up are
        // listed too.
        QCOMPARE(gridNumbers(w).size(), 8);
        QCOMPARE(panel(w, 1), u"查询 [合同-所有] 找到符合条件的记录8条"_s);

        // Back to kind 0: the columns again, the text kept.
        w->cboFind[0]->setCurrentIndex(0);
        QVERIFY(w->cboFind[2]->isVisible());
        QCOMPARE(w->cboFind[1]->count(), Schema::employeeColumns().size());
        QCOMPARE(w->txtFind->text(), today);
        QCOMPARE(w->txtFind->toolTip(), u"请输入查询内容"_s);
    }

    void headerSortKept()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        const int nameColumn = Schema::employeeColumns().indexOf(u"姓名"_s);
        // The click goes to the header's viewport, 5 pixels inside the section, at the place the
        // column currently has; the headers alone would not tell where that is.
        QTest::mouseClick(w->dgdmain->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(w->dgdmain->columnViewportPosition(nameColumn) + 5, 5));
        QCOMPARE(w->mOrderBy, u"姓名"_s);
        // Sorting loads the list again with the mode it had, so the company stays the company.
        QCOMPARE(w->mLoadMode, qint16(1));
        const auto readNames = [w](int column) {
            QStringList list;
            for (int row = 0; row < w->dgdmain->model()->rowCount(); ++row)
                list << w->dgdmain->model()->index(row, column).data().toString();
            return list;
        };
        // Names read in pinyin order, as a Chinese dictionary lists them (by code point 孙
        // and 张 would come before 李).
        const QStringList inPinyinOrder = {u"李四"_s, u"钱七"_s, u"孙八"_s, u"王芳"_s,
                                           u"王五"_s, u"王小明"_s, u"张三"_s, u"赵六"_s};
        QCOMPARE(readNames(nameColumn), inPinyinOrder);

        // A department list keeps its filter when re-sorted; a later query keeps the order.
        clickNode(w, node(w, u"C2"_s));
        QCOMPARE(gridNumbers(w), QStringList({u"E007"_s, u"E005"_s, u"E004"_s, u"E006"_s})); // 钱 王 张 赵
        chooseColumn(w, u"员工编号"_s);
        // E00 occurs in the numbers of all eight people, so the result can be compared with the
        // complete order. The sort column set by the header outlasts both the department click and
        // the query.
        w->txtFind->setText(u"E00"_s);
        QCOMPARE(w->mOrderBy, u"姓名"_s);
        // The query shows number, department and name, so the name is now column 2 and no longer
        // at its place in the full view.
        QCOMPARE(readNames(2), inPinyinOrder);
    }

    void listLoadFailureKeepsGrid()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        const Recordset *list = w->mrsList.get();
        // A column that does not exist makes the statement itself fail. Recordset and rows must
        // then be the old ones, which means that a new list may replace them after it was opened
        // successfully and not before.
        w->mColumns = u"没有这一列"_s;
        w->ManageLoad(1);
        QVERIFY2(panel(w, 1).startsWith(u"错误："_s), qPrintable(panel(w, 1)));
        QVERIFY(!panel(w, 1).startsWith(u"错误：-"_s)); // the description, not the number
        QCOMPARE(w->mrsList.get(), list);
        QCOMPARE(gridNumbers(w).size(), 8);
        QVERIFY(fx.desktop.messages.isEmpty());

        // A sort column the view does not have fails the same way (it is no string literal).
        w->mColumns = u"*"_s;
        w->mOrderBy = u"没有这一列"_s;
        // SQLite can take an unknown name in double quotes for a text. Sorting by it would then
        // succeed and leave the order undefined, so an error is what shows that the name was
        // treated as a column.
        w->ManageLoad(1);
        QVERIFY2(panel(w, 1).startsWith(u"错误："_s), qPrintable(panel(w, 1)));
        QCOMPARE(w->mrsList.get(), list);
    }

    void filteredLoadWithoutFilterNamesTheCompany()
    {
        // The employee form reloads with mode 0; before any department was clicked there is
        // no filter, and the list is the company's.
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        w->ManageLoad(0);
        QCOMPARE(panel(w, 1), u"[公司:公司]共有8个人"_s);
    }

    // ---- opening, adding, deleting ---------------------------------------------------------------

    void openRecord_data()
    {
        QTest::addColumn<int>("how"); // 0 double-click, 1 Enter, 2 修改
        QTest::newRow("double-click") << 0;
        QTest::newRow("Enter") << 1;
        QTest::newRow("修改") << 2;
    }

    void openRecord()
    {
        QFETCH(int, how);
        MainFixture fx;
        // The number is stored with blanks on both sides. They stay in the recordset, while
        // gCurEmpNo, which the edit form is opened for, gets the trimmed number. The leading blank
        // also sorts this record before E011, so it is in row 0.
        fx.seed(StandardDepts, {{u" E010 "_s, u"周九"_s, 1}, {u"E011"_s, u"吴十"_s, 1}});
        frmInfo *w = fx.open();
        clickRow(w, 0);
        QCOMPARE(w->mrsList->field(u"员工编号"_s).text(), u" E010 "_s);
        const QModelIndex cell = w->dgdmain->model()->index(0, 0);
        if (how == 0)
            QTest::mouseDClick(w->dgdmain->viewport(), Qt::LeftButton, {}, w->dgdmain->visualRect(cell).center());
        else if (how == 1)
            QTest::keyClick(w->dgdmain, Qt::Key_Return);
        else
            QTest::mouseClick(w->cmdButton[1], Qt::LeftButton);
        QCOMPARE(gCurEmpNo, u"E010"_s);
        frmEdit *edit = openEditForm();
        QVERIFY(edit);
        QVERIFY(edit->isVisible());
        QVERIFY(!edit->blnAdding);
    }

    void openOnEmptyGridDoesNothing()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        clickNode(w, node(w, u"C3"_s)); // 空部门
        QCOMPARE(w->dgdmain->model()->rowCount(), 0);
        // Neither way of opening may reach the form without a current record. The double-click
        // goes to the empty part of the grid, and the employee number stays empty as well.
        QTest::keyClick(w->dgdmain, Qt::Key_Return);
        QTest::mouseDClick(w->dgdmain->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!openEditForm());
        QVERIFY(gCurEmpNo.isEmpty());
    }

    void addOpensTheFormAdding()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        QTest::mouseClick(w->cmdButton[0], Qt::LeftButton);
        frmEdit *edit = openEditForm();
        QVERIFY(edit);
        QVERIFY(edit->isVisible());
        // This flag tells the two uses of the form apart: set for 添加, clear when openRecord opens
        // an existing employee.
        QVERIFY(edit->blnAdding);
    }

    void deleteEmployee_data()
    {
        QTest::addColumn<int>("list"); // 0 department, 1 query, 2 whole company
        QTest::addColumn<QString>("victim");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("nodeTexts"); // C1, C2 afterwards
        // After a delete the panel names the department without the prefix 部门: that a click on the
        // node writes. The count goes from 4 to 3, in the panel and in the node text alike.
        QTest::newRow("department list") << 0 << u"E005"_s << u"[研发(北京)]共有3个人"_s
                                         << QStringList({u"销售部(3)"_s, u"研发(北京)(3)"_s});
        QTest::newRow("query list") << 1 << u"E005"_s << u"查询 [员工详细资料-姓名] 找到符合条件的记录2条"_s
                                    << QStringList({u"销售部(3)"_s, u"研发(北京)(3)"_s});
        QTest::newRow("company list") << 2 << u"E002"_s << u"[公司:公司]共有7个人"_s
                                      << QStringList({u"销售部(2)"_s, u"研发(北京)(4)"_s});
    }

    void deleteEmployee()
    {
        QFETCH(int, list);
        QFETCH(QString, victim);
        QFETCH(QString, status);
        QFETCH(QStringList, nodeTexts);
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        if (list == 0) {
            clickNode(w, node(w, u"C2"_s));
        } else if (list == 1) {
            clickNode(w, node(w, u"C1"_s)); // the selected node is another department
            chooseColumn(w, u"姓名"_s);
            typeText(w->txtFind, u"王"_s);
        }
        // The row is looked up by the employee's number, since its place depends on which of the
        // three lists is shown.
        clickRow(w, gridNumbers(w).indexOf(victim));
        QCOMPARE(w->mrsList->field(u"员工编号"_s).text(), victim);

        // Answers are used up in order: Yes for the question, then Ok for the notice of success.
        fx.desktop.answers = {MsgResult::Yes, MsgResult::Ok};
        QTest::mouseClick(w->cmdButton[2], Qt::LeftButton);
        QCOMPARE(fx.desktop.messages.size(), 2);
        expectMessage(fx.desktop.messages[0], u"确认要删除吗?"_s, MsgButtons::YesNo, MsgIcon::Information);
        expectMessage(fx.desktop.messages[1], u"删除成功!"_s, MsgButtons::Ok, MsgIcon::Information);

        QCOMPARE(fx.count(u"select count(*) from 员工详细资料 where 员工编号 = ?"_s, {victim}), 0);
        QCOMPARE(fx.count(u"select count(*) from 员工详细资料"_s), 7);
        QVERIFY(!gridNumbers(w).contains(victim));
        // The list is loaded again after the delete, which puts the recordset on its first record
        // and not on the neighbour of the deleted one.
        QCOMPARE(w->mrsList->absolutePosition(), 1);
        QCOMPARE(int(w->mRowCount), gridNumbers(w).size());
        QCOMPARE(panel(w, 1), status);
        QCOMPARE(TreeView::text(node(w, u"C1"_s)), nodeTexts[0]);
        // Of the two nodes the one of the victim's department loses one, even when another node is
        // selected. In the query case C1 is selected, yet C2 drops from 4 to 3.
        QCOMPARE(TreeView::text(node(w, u"C2"_s)), nodeTexts[1]);
        QCOMPARE(gTotals[1], qint64(7));
        QCOMPARE(panel(w, 3), u"公司员工数:7个"_s);
    }

    void deleteAfterARenameElsewhere_data()
    {
        QTest::addColumn<bool>("listAfterRename"); // the grid's rows read before or after it
        QTest::newRow("list read before the rename") << false;
        QTest::newRow("list read after the rename") << true;
    }

    void deleteAfterARenameElsewhere()
    {
        // Another clerk renames 销售部 (id 1) while this window shows it under its old name: the
        // delete finds the node by the department's id and shows the name and count as stored.
        QFETCH(bool, listAfterRename);
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        // In the first case a row is clicked before the rename, in the second the company node is
        // clicked after it, so that the grid is read again with the new name while the tree still
        // shows the old one.
        if (!listAfterRename)
            clickRow(w, gridNumbers(w).indexOf(u"E002"_s));
        fx.own.execute(u"update 隶属部门 set 隶属部门 = '营销部' where id = 1"_s);
        if (listAfterRename)
            clickNode(w, node(w, u"A"_s));
        clickRow(w, gridNumbers(w).indexOf(u"E002"_s));
        QCOMPARE(w->mrsList->field(u"隶属部门"_s).text(), listAfterRename ? u"营销部"_s : u"销售部"_s);

        fx.desktop.answers = {MsgResult::Yes, MsgResult::Ok};
        QTest::mouseClick(w->cmdButton[2], Qt::LeftButton);
        QCOMPARE(fx.desktop.lastMessage().text, u"删除成功!"_s);
        QCOMPARE(fx.count(u"select count(*) from 员工详细资料 where 员工编号 = 'E002'"_s), 0);
        // From 销售部(3) to 营销部(2): the delete refreshes name and count of this node together, and
        // the other department keeps its text.
        QCOMPARE(TreeView::text(node(w, u"C1"_s)), u"营销部(2)"_s);
        QCOMPARE(TreeView::text(node(w, u"C2"_s)), u"研发(北京)(4)"_s);
        QCOMPARE(panel(w, 3), u"公司员工数:7个"_s);
        // The node lists the department under the name it shows.
        clickNode(w, node(w, u"C1"_s));
        QCOMPARE(gridNumbers(w), (QStringList{u"E001"_s, u"E003"_s}));
        QCOMPARE(panel(w, 1), u"[部门:营销部]共有2个人"_s);
    }

    void f5ShowsWhatOthersStored()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        clickNode(w, node(w, u"C2"_s));
        const QStringList before = gridNumbers(w);
        // Another user (another connection) adds one employee to 研发(北京) and one to 销售部.
        fx.own.execute(u"insert into 员工详细资料 (员工编号, 姓名, 隶属部门) values ('E100', '新人', 2)"_s);
        fx.own.execute(u"insert into 员工详细资料 (员工编号, 姓名, 隶属部门) values ('E101', '新人二', 1)"_s);
        // Rows stored by another connection do not appear on their own; the window shows them when
        // it loads again.
        QCOMPARE(gridNumbers(w), before);

        QApplication::setActiveWindow(w);
        w->dgdmain->setFocus();
        QTRY_VERIFY(w->dgdmain->hasFocus());
        // F5 reloads tree, totals and list in one go. Unlike the rebuild by the counts box it
        // comes back to the selected department: C2 is current again, with E100 as its fifth
        // employee, while E101 shows up just in the count of C1.
        QTest::keyClick(w->dgdmain, Qt::Key_F5);
        QCOMPARE(gridNumbers(w), before + QStringList{u"E100"_s});
        QCOMPARE(w->tvwManage().currentItem(), node(w, u"C2"_s));
        QCOMPARE(TreeView::text(node(w, u"C1"_s)), u"销售部(4)"_s);
        QCOMPARE(TreeView::text(node(w, u"C2"_s)), u"研发(北京)(5)"_s);
        QCOMPARE(gTotals[1], qint64(10));
        QCOMPARE(panel(w, 3), u"公司员工数:10个"_s);
        QCOMPARE(panel(w, 1), u"[部门:研发(北京)]共有5个人"_s);
        QVERIFY(fx.desktop.messages.isEmpty());
    }

    void deleteAnsweredNo()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        clickRow(w, 0);
        fx.desktop.answers = {MsgResult::No};
        QTest::mouseClick(w->cmdButton[2], Qt::LeftButton);
        // A single message means that the question was asked and no notice of success followed.
        QCOMPARE(fx.desktop.messages.size(), 1);
        QCOMPARE(fx.count(u"select count(*) from 员工详细资料"_s), 8);
        QCOMPARE(gTotals[1], qint64(8));
    }

    void deleteLastOfDepartment()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        clickNode(w, node(w, u"CC1"_s)); // 测试组, one employee
        clickRow(w, 0);
        QTest::mouseClick(w->cmdButton[2], Qt::LeftButton); // Yes, then OK
        QCOMPARE(fx.desktop.lastMessage().text, u"删除成功!"_s);
        QCOMPARE(w->dgdmain->model()->rowCount(), 0);
        // With the last employee gone the grid is empty, and the two buttons that need a record
        // must go off, just as after a click on an empty department.
        QVERIFY(!w->cmdButton[1]->isEnabled());
        QVERIFY(!w->cmdButton[2]->isEnabled());
        QCOMPARE(TreeView::text(node(w, u"CC1"_s)), u"测试组(0)"_s);
        QCOMPARE(panel(w, 1), u"[测试组]共有0个人"_s);
        QCOMPARE(panel(w, 3), u"公司员工数:7个"_s);
    }

    void deleteWithCountsHidden()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        w->chkCount->setChecked(false);
        clickNode(w, node(w, u"C1"_s));
        clickRow(w, 0);
        QTest::mouseClick(w->cmdButton[2], Qt::LeftButton);
        // The delete writes the node text anew and has to respect the switch: no count in brackets
        // is added, although the panel does give the remaining two.
        QCOMPARE(TreeView::text(node(w, u"C1"_s)), u"销售部"_s);
        QCOMPARE(panel(w, 1), u"[销售部]共有2个人"_s);
    }

    void deleteOfAnEmployeeAlreadyGone()
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        clickRow(w, 0);
        // Removes the record behind the window's back, so the grid still shows a row that the
        // database no longer has.
        fx.own.execute(u"delete from 员工详细资料 where 员工编号 = 'E001'"_s);
        fx.desktop.answers = {MsgResult::Yes, MsgResult::No};
        QTest::mouseClick(w->cmdButton[2], Qt::LeftButton);
        QCOMPARE(fx.desktop.messages.size(), 2);
        expectMessage(fx.desktop.lastMessage(), u"发生错误,在数据库中未找该编号的员工!"_s, MsgButtons::YesNo,
                      MsgIcon::Information);
        // The delete found nothing to remove, so the totals in memory are not lowered and stay at
        // 8 until the next load.
        QCOMPARE(gTotals[1], qint64(8));
        QCOMPARE(panel(w, 3), u"公司员工数:8个"_s);
    }
};

// The class with Q_OBJECT lives in this source file, so the code generated by moc is included
// below, once the class is complete; without it the slots could not be found or linked.
HV_TEST_MAIN(tst_frmInfo)
#include "tst_frmInfo.moc"
