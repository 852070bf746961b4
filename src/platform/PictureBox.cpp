/*
 * Shows a picture in a sunken label, from a file or an image, and builds the file dialog filter
 * for the formats Qt can read. m_picture keeps the full-size original, while the label may hold a
 * reduced copy. Loading, setting and changing the fit all end in showPicture, which chooses what
 * the label gets; a resize goes there only when proportions are kept.
 */
#include "PictureBox.h"

#include "core/RuntimeError.h"

#include <QFileInfo>
#include <QImageReader>
#include <QResizeEvent>

using namespace Qt::StringLiterals;

PictureBox::PictureBox(QWidget *parent) : QLabel(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The box keeps the size the window gives it, whatever the picture's size.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setScaledContents(false);
}

QString pictureFilter()
{
    struct Kind {
        const char *format;
        QString caption;
        QStringList patterns;
    };
    const Kind kinds[] = {
        {"png", u"PNG图片"_s, {u"*.png"_s}},
        {"jpeg", u"JPEG图片"_s, {u"*.jpg"_s, u"*.jpeg"_s}},
        {"bmp", u"bmp位图"_s, {u"*.bmp"_s}},
        {"gif", u"GIF图片"_s, {u"*.gif"_s}},
        {"ico", u"ico图标"_s, {u"*.ico"_s}},
        {"webp", u"WebP图片"_s, {u"*.webp"_s}},
    };
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList all;
    QString entries;
    for (const Kind &kind : kinds) {
        // Formats without an installed image plugin are left out.
        if (!readable.contains(QByteArray(kind.format)))
            continue;
        const QString patterns = kind.patterns.join(u';');
        all += kind.patterns;
        // Caption and patterns alternate between bars. With only png readable the result is
        // 所有图片(*.png)|*.png|PNG图片(*.png)|*.png| with a closing bar.
        entries += kind.caption + u'(' + patterns + u")|"_s + patterns + u'|';
    }
    const QString every = all.join(u';');
    return u"所有图片("_s + every + u")|"_s + every + u'|' + entries;
}

void PictureBox::loadPicture(const QString &path)
{
    if (path.trimmed().isEmpty()) {
        clearPicture(); // an empty name is the empty picture
        return;
    }
    const QFileInfo info(path);
    // A folder gives the same error as a missing file. Both errors are raised before m_picture
    // changes, so the old picture stays.
    if (!info.exists() || !info.isFile())
        throw RuntimeError(ErrFileNotFound, u"文件未找到"_s);
    QImageReader reader(path);
    // The file's content decides, so a picture with the wrong extension still loads.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true); // a photo taken upright shows upright
    const QImage image = reader.read();
    if (image.isNull())
        throw RuntimeError(ErrInvalidPicture, u"无效图片"_s);
    m_picture = QPixmap::fromImage(image);
    showPicture();
}

void PictureBox::setPicture(const QImage &image)
{
    if (image.isNull()) {
        clearPicture();
        return;
    }
    m_picture = QPixmap::fromImage(image);
    showPicture();
}

void PictureBox::clearPicture()
{
    // The original must go too, or the next resize could bring the picture back through
    // showPicture.
    m_picture = QPixmap();
    clear();
}

bool PictureBox::hasPicture() const
{
    return !m_picture.isNull();
}

void PictureBox::setStretch(bool stretch)
{
    setFit(stretch ? Fit::Stretch : Fit::OwnSize);
}

void PictureBox::setFit(Fit fit)
{
    // Set before showPicture, which reads it.
    m_fit = fit;
    setScaledContents(fit == Fit::Stretch);
    setAlignment(fit == Fit::KeepProportions ? Qt::AlignCenter : Qt::AlignTop | Qt::AlignLeft);
    showPicture();
}

void PictureBox::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // In the other modes QLabel stretches or places the same pixmap itself.
    if (m_fit == Fit::KeepProportions)
        showPicture();
}

void PictureBox::showPicture()
{
    if (m_picture.isNull()) {
        clear();
        return;
    }
    const QSize room = contentsRect().size();
    // Pictures that already fit are not enlarged.
    if (m_fit != Fit::KeepProportions || room.isEmpty()
        || (m_picture.width() <= room.width() && m_picture.height() <= room.height())) {
        setPixmap(m_picture);
        return;
    }
    // Drawn from the picture itself, at the screen's pixel density, so that it stays sharp.
    const qreal ratio = devicePixelRatioF();
    // A 400 by 200 picture in a room of 100 by 100 at ratio 2 becomes 200 by 100 pixels.
    QPixmap shown = m_picture.scaled(room * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Makes those pixels take up 100 by 50 in the layout; otherwise the picture would overflow the
    // room.
    shown.setDevicePixelRatio(ratio);
    setPixmap(shown);
}
