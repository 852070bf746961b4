#pragma once

#include "ImageList.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTreeWidget>

/// A tree view whose nodes have keys and 1-based positions in the order they were added,
/// as the windows address them. Nodes are QTreeWidgetItems.
class TreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TreeView(QWidget *parent = nullptr);

    void setImageList(const ImageList *images) { m_images = images; }
    /// Adds a root node (parentKey empty) or a child of the node with parentKey. Raises
    /// "element not found" for an unknown parent and "key not unique" for a key in use.
    QTreeWidgetItem *addNode(const QString &parentKey, const QString &key, const QString &text, int image);
    void clearNodes();

    /// While one is alive, top-level nodes (and so everything below them) join the tree only
    /// when it ends: a build of many nodes then costs the view nothing per node. A node added
    /// meanwhile can be found and addressed as usual; it is shown once the batch has ended,
    /// also when the build failed half-way.
    class Batch {
    public:
        explicit Batch(TreeView &tree) : m_tree(tree) { ++m_tree.m_batches; }
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        TreeView &m_tree;
    };

    int nodeCount() const { return static_cast<int>(m_order.size()); }
    /// Raises "element not found" for a key or a position that is not there.
    QTreeWidgetItem *node(const QString &key) const;
    QTreeWidgetItem *nodeAt(int position) const;
    QTreeWidgetItem *findNode(const QString &key) const { return m_byKey.value(key, nullptr); }

    static QString key(const QTreeWidgetItem *node);
    static QString text(const QTreeWidgetItem *node);
    static void setText(QTreeWidgetItem *node, const QString &text);

signals:
    /// Mouse events over the tree: button 1 left, 2 right; position in viewport pixels.
    void MouseDown(int button, QPoint position);
    void MouseUp(int button, QPoint position);
    /// A key pressed while the tree has the focus (Qt's key code), before the tree acts on it.
    void KeyDown(int keyCode);
    /// A click on a node, with any button (after MouseDown), and a move to another node with
    /// the keyboard (after KeyDown).
    void NodeClick(QTreeWidgetItem *node);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    const ImageList *m_images = nullptr;
    QHash<QString, QTreeWidgetItem *> m_byKey;
    QList<QTreeWidgetItem *> m_order;
    int m_batches = 0;
    QList<QTreeWidgetItem *> m_waitingTop; ///< top-level nodes of the open batch
};
