#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

/// An image list: icons addressed by 1-based index, as the windows number them.
class ImageList {
public:
    ImageList() = default;
    explicit ImageList(QList<QIcon> icons) : m_icons(std::move(icons)) {}
    int count() const { return static_cast<int>(m_icons.size()); }
    /// Raises "index out of bounds" for an index outside 1..count().
    QIcon icon(int index) const;
    QPixmap pixmap(int index, int size = 16) const;
    void add(const QIcon &icon) { m_icons.append(icon); }

private:
    QList<QIcon> m_icons;
};

/// The main window's 15 small pictures: 1 company, 2..6 department levels 1..5 (6 also heads the tree frame),
/// 7..10 tab pictures (departments, reference data, users, company), 11 notice, 12 export,
/// 13 the query bar, 14 the edit bar, 15 backup.
ImageList makeIltPic();
/// The toolbar's pictures, in button order: company, departments, reference data, backup, export.
ImageList makeIltTool();
