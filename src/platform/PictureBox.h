#pragma once

#include <QLabel>

/// A bordered box that shows a picture at the picture's own size (no scaling), clipped to the box.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);
    /// Loads a bmp, ico, jpg, gif or png file. Raises "file not found" for a missing file and
    /// "invalid picture" for one that is not a picture; the box is unchanged then.
    /// An empty or blank path empties the box.
    void loadPicture(const QString &path);
    void clearPicture();
    bool hasPicture() const;
    /// Stretch the picture to the box instead of showing it at its own size.
    void setStretch(bool stretch);
};
