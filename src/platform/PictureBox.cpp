#include "PictureBox.h"

#include "data/RuntimeError.h"

#include <QFileInfo>
#include <QImageReader>

using namespace Qt::StringLiterals;

PictureBox::PictureBox(QWidget *parent) : QLabel(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The box keeps the size the window gives it; a larger picture is clipped, not stretched.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setScaledContents(false);
}

void PictureBox::loadPicture(const QString &path)
{
    if (path.trimmed().isEmpty()) {
        clearPicture(); // an empty name is the empty picture
        return;
    }
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw RuntimeError(ErrFileNotFound, u"文件未找到"_s);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw RuntimeError(ErrInvalidPicture, u"无效图片"_s);
    setPixmap(QPixmap::fromImage(image));
}

void PictureBox::clearPicture()
{
    clear();
}

bool PictureBox::hasPicture() const
{
    return !pixmap().isNull();
}

void PictureBox::setStretch(bool stretch)
{
    setScaledContents(stretch);
}
