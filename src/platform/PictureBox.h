#pragma once

#include <QLabel>
#include <QPixmap>

/// The file dialog's filter of every picture format this machine reads: "所有图片" first, then
/// one entry per format (PNG, JPEG, BMP, GIF, ICO, WebP where present).
QString pictureFilter();

/// A bordered box that shows a picture: at the picture's own size and clipped to the box (the
/// default), stretched to the box, or made smaller to fit it whole with its proportions kept.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    enum class Fit {
        OwnSize,         ///< the picture's own size from the top left corner, clipped to the box
        Stretch,         ///< stretched to the box
        KeepProportions, ///< a larger picture made smaller to fit whole, its proportions kept; centred
    };

    explicit PictureBox(QWidget *parent = nullptr);
    /// Loads a bmp, ico, jpg, gif or png file. Raises "file not found" for a missing file and
    /// "invalid picture" for one that is not a picture; the box is unchanged then.
    /// An empty or blank path empties the box.
    void loadPicture(const QString &path);
    /// Shows a picture already in memory (a null image empties the box).
    void setPicture(const QImage &image);
    void clearPicture();
    bool hasPicture() const;
    /// The picture as loaded, at its own size (pixmap() is what the box shows).
    QPixmap picture() const { return m_picture; }
    /// Stretch the picture to the box instead of showing it at its own size.
    void setStretch(bool stretch);
    void setFit(Fit fit);
    Fit fit() const { return m_fit; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    /// Shows m_picture as the fit asks, for the box's size now.
    void showPicture();

    QPixmap m_picture;
    Fit m_fit = Fit::OwnSize;
};
