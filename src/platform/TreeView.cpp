#include "TreeView.h"

#include "core/RuntimeError.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace {
[[noreturn]] void elementNotFound()
{
    throw RuntimeError(ErrElementNotFound, u"找不到元素"_s);
}

int buttonNumber(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}
} // namespace

TreeView::TreeView(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(true);
    // A node's text is never cut: the column is as wide as the widest node, and the tree
    // scrolls sideways when that is wider than the tree.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QTreeWidgetItem *TreeView::addNode(const QString &parentKey, const QString &key, const QString &text, int image)
{
    QTreeWidgetItem *parent = nullptr;
    if (!parentKey.isEmpty()) {
        parent = m_byKey.value(parentKey, nullptr);
        if (!parent)
            elementNotFound();
    }
    if (m_byKey.contains(key))
        throw RuntimeError(ErrKeyNotUnique, u"键值不唯一"_s);
    // The picture first: an index outside the image list raises before anything is added.
    const QIcon icon = (m_images && image > 0) ? m_images->icon(image) : QIcon();

    auto *item = new QTreeWidgetItem;
    item->setText(0, text);
    item->setData(0, Qt::UserRole, key);
    if (!icon.isNull())
        item->setIcon(0, icon);
    if (parent)
        parent->addChild(item);
    else if (m_batches > 0)
        m_waitingTop.append(item);
    else
        addTopLevelItem(item);
    if (!key.isEmpty())
        m_byKey.insert(key, item);
    m_order.append(item);
    return item;
}

void TreeView::clearNodes()
{
    m_byKey.clear();
    m_order.clear();
    qDeleteAll(m_waitingTop);
    m_waitingTop.clear();
    clear();
}

TreeView::Batch::~Batch()
{
    if (--m_tree.m_batches > 0 || m_tree.m_waitingTop.isEmpty())
        return;
    m_tree.addTopLevelItems(m_tree.m_waitingTop);
    m_tree.m_waitingTop.clear();
}

QTreeWidgetItem *TreeView::node(const QString &key) const
{
    QTreeWidgetItem *item = m_byKey.value(key, nullptr);
    if (!item)
        elementNotFound();
    return item;
}

QTreeWidgetItem *TreeView::nodeAt(int position) const
{
    if (position < 1 || position > m_order.size())
        elementNotFound();
    return m_order.at(position - 1);
}

QString TreeView::key(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Qt::UserRole).toString() : QString{};
}

QString TreeView::text(const QTreeWidgetItem *node)
{
    return node ? node->text(0) : QString{};
}

void TreeView::setText(QTreeWidgetItem *node, const QString &text)
{
    if (node)
        node->setText(0, text);
}

void TreeView::mousePressEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    emit MouseDown(buttonNumber(event->button()), position);
    QTreeWidget::mousePressEvent(event);
    // A press on a node's picture or text (not on the expand arrow left of it) selects the
    // node with any button and reports the click; a handler may have rebuilt the tree, so the
    // node is looked up after MouseDown.
    QTreeWidgetItem *item = itemAt(position);
    if (!item || position.x() < visualItemRect(item).left())
        return;
    setCurrentItem(item);
    emit NodeClick(item);
}

void TreeView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeWidget::mouseReleaseEvent(event);
    emit MouseUp(buttonNumber(event->button()), event->position().toPoint());
}

void TreeView::keyPressEvent(QKeyEvent *event)
{
    emit KeyDown(event->key());
    const QTreeWidgetItem *before = currentItem();
    QTreeWidget::keyPressEvent(event);
    // Arrows, Home, End and the page keys move to another node: reported as a click on it.
    if (QTreeWidgetItem *reached = currentItem(); reached && reached != before)
        emit NodeClick(reached);
}
