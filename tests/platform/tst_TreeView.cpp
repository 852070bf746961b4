/*
 * Builds small trees in TreeView and checks them both through its own keys and positions and
 * through the QTreeWidget items beneath. Most cases start from the same four nodes of addCompany,
 * in a tree of their own, so no state passes from one case to the next. Nodes added while a Batch
 * is open can be looked up at once but reach the view when the Batch is destroyed. Failing calls
 * are caught as RuntimeError and the tree is compared with what it was before. Mouse presses go in
 * as real events on the viewport and come back as recorded signals.
 */
#include "support/TestMain.h"

#include "core/RuntimeError.h"
#include "platform/ImageList.h"
#include "platform/TreeView.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

/// The company with two departments on level 1 and one below the second.
void addCompany(TreeView &tree)
{
    // An empty parent key makes a root. The order of these calls gives positions 1 to 4 (A, C1,
    // C2, CC1), which the tests rely on; a parent has to be added before its children. The last
    // argument is the picture's number.
    tree.addNode({}, u"A"_s, u"公司"_s, 1);
    tree.addNode(u"A"_s, u"C1"_s, u"销售部(3)"_s, 2);
    tree.addNode(u"A"_s, u"C2"_s, u"财务部(1)"_s, 2);
    tree.addNode(u"C2"_s, u"CC1"_s, u"会计组(0)"_s, 3);
}

} // namespace

class tst_TreeView : public QObject {
    Q_OBJECT

private slots:
    void batchJoinsTheTreeAtItsEnd_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("built to the end") << false;
        QTest::newRow("failing half-way") << true;
    }

    void batchJoinsTheTreeAtItsEnd()
    {
        QFETCH(bool, fails);
        TreeView tree;
        try {
            // The batch ends with the try block. When addNode throws, unwinding destroys it before
            // the handler runs, so the failing row also finds its four nodes in the view.
            const TreeView::Batch batch(tree);
            addCompany(tree);
            // Inside the batch the nodes are addressed as usual but not yet in the view.
            QCOMPARE(tree.node(u"CC1"_s)->parent(), tree.node(u"C2"_s));
            QCOMPARE(tree.nodeAt(4), tree.node(u"CC1"_s));
            // The company's root exists and can be found by key, yet the view has no top-level
            // item until the batch ends.
            QCOMPARE(tree.topLevelItemCount(), 0);
            if (fails)
                tree.addNode(u"C9"_s, u"CCC1"_s, u"孤儿"_s, 4);
        } catch (const RuntimeError &error) {
            QVERIFY(fails);
            QCOMPARE(error.number(), ErrElementNotFound);
        }
        // The nodes built so far are in the view, in order, under their parents.
        QCOMPARE(tree.nodeCount(), 4);
        QCOMPARE(tree.topLevelItemCount(), 1);
        QCOMPARE(tree.topLevelItem(0), tree.node(u"A"_s));
        QCOMPARE(tree.topLevelItem(0)->childCount(), 2);
        // C2 is the second child of A, and CC1 the first below C2.
        QCOMPARE(tree.topLevelItem(0)->child(1)->child(0), tree.node(u"CC1"_s));

        // Cleared while a batch is open: nothing is left to join.
        {
            const TreeView::Batch batch(tree);
            // The first clearing takes out the four nodes already in the view and frees their keys
            // for addCompany; the second takes out four that exist in the batch alone. The end of
            // the batch must cope with both.
            tree.clearNodes();
            addCompany(tree);
            tree.clearNodes();
        }
        QCOMPARE(tree.topLevelItemCount(), 0);
        QCOMPARE(tree.nodeCount(), 0);
    }

    void nodesByKeyAndPosition()
    {
        // Declared before the tree, which is given its address: locals are destroyed in reverse
        // order, so the list outlives the tree.
        const ImageList images = makeIltPic();
        TreeView tree;
        tree.setImageList(&images);
        addCompany(tree);

        QCOMPARE(tree.nodeCount(), 4);
        QCOMPARE(tree.topLevelItemCount(), 1);
        const QStringList keysInOrder{u"A"_s, u"C1"_s, u"C2"_s, u"CC1"_s};
        // Positions count from 1 and the string list from 0, hence position - 1. Key, position and
        // item have to agree for each node.
        for (int position = 1; position <= 4; ++position) {
            QTreeWidgetItem *node = tree.nodeAt(position);
            QCOMPARE(TreeView::key(node), keysInOrder.at(position - 1));
            QCOMPARE(tree.node(keysInOrder.at(position - 1)), node);
            QVERIFY(!node->icon(0).isNull());
        }
        QCOMPARE(tree.node(u"CC1"_s)->parent(), tree.node(u"C2"_s));
        QCOMPARE(tree.node(u"C1"_s)->parent(), tree.node(u"A"_s));
        QCOMPARE(TreeView::text(tree.node(u"C1"_s)), u"销售部(3)"_s);

        // Position 3 is C2, so the text set through the position must show when the node is read
        // through its key.
        TreeView::setText(tree.nodeAt(3), u"财务部(2)"_s);
        QCOMPARE(tree.node(u"C2"_s)->text(0), u"财务部(2)"_s);
        // findNode answers an unknown key with nullptr, where node raises ErrElementNotFound.
        QCOMPARE(tree.findNode(u"C9"_s), nullptr);

        tree.clearNodes();
        QCOMPARE(tree.nodeCount(), 0);
        QCOMPARE(tree.topLevelItemCount(), 0);
        QCOMPARE(tree.findNode(u"A"_s), nullptr);
        addCompany(tree); // the same keys are free again
        QCOMPARE(tree.nodeCount(), 4);
    }

    void errorsLeaveTreeUnchanged_data()
    {
        QTest::addColumn<std::function<void(TreeView &)>>("call");
        QTest::addColumn<long>("number");
        QTest::addColumn<QString>("description");

        using Call = std::function<void(TreeView &)>;
        // Call turns each lambda into the std::function type of the column, and long(...) does the
        // same for the numbers. Qt Test wants the exact column type, as the value is fetched by
        // it.
        QTest::newRow("unknown parent") << Call([](TreeView &t) { t.addNode(u"C7"_s, u"CC9"_s, u"x"_s, 3); })
                                        << long(ErrElementNotFound) << u"找不到元素"_s;
        QTest::newRow("key in use") << Call([](TreeView &t) { t.addNode(u"A"_s, u"C2"_s, u"x"_s, 2); })
                                    << long(ErrKeyNotUnique) << u"键值不唯一"_s;
        QTest::newRow("second root with the root's key")
            << Call([](TreeView &t) { t.addNode({}, u"A"_s, u"x"_s, 1); }) << long(ErrKeyNotUnique) << u"键值不唯一"_s;
        // makeIltPic has 15 pictures, so 16 is the first number beyond the list.
        QTest::newRow("picture beyond the list")
            << Call([](TreeView &t) { t.addNode(u"A"_s, u"C3"_s, u"x"_s, 16); }) << long(ErrIndexOutOfBounds)
            << u"索引越界"_s;
        QTest::newRow("missing key") << Call([](TreeView &t) { t.node(u"C3"_s); }) << long(ErrElementNotFound)
                                     << u"找不到元素"_s;
        QTest::newRow("position 0") << Call([](TreeView &t) { t.nodeAt(0); }) << long(ErrElementNotFound)
                                    << u"找不到元素"_s;
        // The four nodes have positions 1 to 4; 0 and 5 are the nearest values outside.
        QTest::newRow("position past the end") << Call([](TreeView &t) { t.nodeAt(5); })
                                               << long(ErrElementNotFound) << u"找不到元素"_s;
    }
    void errorsLeaveTreeUnchanged()
    {
        QFETCH(std::function<void(TreeView &)>, call);
        QFETCH(long, number);
        QFETCH(QString, description);

        const ImageList images = makeIltPic();
        TreeView tree;
        tree.setImageList(&images);
        addCompany(tree);
        try {
            call(tree);
            QFAIL("no error raised");
        } catch (const RuntimeError &error) {
            QCOMPARE(error.number(), number);
            QCOMPARE(error.description(), description);
        }
        // A failed addNode must leave no half-made node: still four in all, two under A, and CC1
        // at the last position.
        QCOMPARE(tree.nodeCount(), 4);
        QCOMPARE(tree.node(u"A"_s)->childCount(), 2);
        QCOMPARE(TreeView::key(tree.nodeAt(4)), u"CC1"_s);
    }

    void pressSelectsNodeAndReports_data()
    {
        // The number is what MouseDown and MouseUp report for the button: 1 for left, 2 for right.
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("number");
        QTest::newRow("left") << Qt::LeftButton << 1;
        QTest::newRow("right") << Qt::RightButton << 2;
    }
    void pressSelectsNodeAndReports()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, number);

        TreeView tree;
        addCompany(tree);
        // CC1 lies two levels down. In a collapsed branch it would have no visible rectangle to
        // click on.
        tree.expandAll();
        tree.resize(300, 300);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));

        QStringList events;
        connect(&tree, &TreeView::MouseDown, &tree,
                [&](int b, QPoint) { events << u"down %1"_s.arg(b); });
        connect(&tree, &TreeView::MouseUp, &tree, [&](int b, QPoint) { events << u"up %1"_s.arg(b); });
        connect(&tree, &TreeView::NodeClick, &tree,
                [&](QTreeWidgetItem *node) { events << u"click "_s + TreeView::key(node); });

        QTreeWidgetItem *target = tree.node(u"CC1"_s);
        const QPoint onText = tree.visualItemRect(target).center();
        // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to
        // the tree itself.
        QTest::mouseClick(tree.viewport(), button, {}, onText);
        // The order matters: the node click comes between press and release. The right button
        // gives the same three events and also makes the node current.
        QCOMPARE(events, (QStringList{u"down %1"_s.arg(number), u"click CC1"_s, u"up %1"_s.arg(number)}));
        QCOMPARE(tree.currentItem(), target);

        // Below the last node and on the expand arrow: mouse events, no node click.
        events.clear();
        // The tree is 300 pixels high and its four rows end well above y = 290, so the press meets
        // no node and the current one stays.
        QTest::mouseClick(tree.viewport(), button, {}, QPoint(150, 290));
        QCOMPARE(tree.currentItem(), target);
        const QRect parentRect = tree.visualItemRect(tree.node(u"C2"_s));
        // An item's rectangle starts right of its indentation. Six pixels to the left of it is the
        // arrow, which C2 has because CC1 is below it.
        QTest::mouseClick(tree.viewport(), button, {}, QPoint(parentRect.left() - 6, parentRect.center().y()));
        QCOMPARE(events, (QStringList{u"down %1"_s.arg(number), u"up %1"_s.arg(number), u"down %1"_s.arg(number),
                                      u"up %1"_s.arg(number)}));
    }
};

HV_TEST_MAIN(tst_TreeView)
#include "tst_TreeView.moc"
