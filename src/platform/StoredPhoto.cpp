/*
 * Turns a picture file, or its bytes, into the small encoded form that is stored, and decodes that
 * form again. fromFile checks the file and passes its bytes to fromBytes, which decodes, shrinks
 * and encodes them. The limits are tested from cheap to costly: byte count, then the header's
 * pixel count, then the decoded image. Refusals leave as RuntimeError through helpers that never
 * return, so the code after each check relies on it having passed.
 */
#include "platform/StoredPhoto.h"

#include "core/RuntimeError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace Photos {

namespace {

[[noreturn]] void tooLarge(const QString &name, const QString &what)
{
    throw RuntimeError(ErrOverflow, u"图片“%1”%2，不能作为照片。"_s.arg(name, what));
}

[[noreturn]] void noPicture()
{
    throw RuntimeError(ErrInvalidPicture, u"无效图片"_s);
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1);
}

[[noreturn]] void tooManyPixels(const QString &name, QSize size)
{
    // The limit is given in 万 (10,000): 50,000,000 pixels read as 5000.
    tooLarge(name, u"有 %1×%2 像素，超过了 %3 万像素的上限"_s.arg(size.width()).arg(size.height()).arg(MaxSourcePixels / 10000));
}

// An empty array means the write failed, so callers test for that before they compare sizes. A
// quality of -1 leaves the choice to Qt.
QByteArray encoded(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

StoredPhoto fromFile(const QString &path)
{
    const QString name = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    // A folder exists but is no file, so it is reported as not found too.
    if (!info.exists() || !info.isFile())
        throw RuntimeError(ErrFileNotFound, u"文件未找到"_s);
    // The size first: a huge file is refused before a byte of it is read.
    if (info.size() > MaxSourceBytes)
        tooLarge(name, u"有 %1 MB，超过了 %2 MB 的上限"_s.arg(megabytes(info.size())).arg(MaxSourceBytes / (1024 * 1024)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(ErrFileAccess, u"不能读取文件“%1”。"_s.arg(name));
    return fromBytes(file.readAll(), name);
}

StoredPhoto fromBytes(const QByteArray &source, const QString &name)
{
    if (source.size() > MaxSourceBytes)
        tooLarge(name, u"有 %1 MB，超过了 %2 MB 的上限"_s.arg(megabytes(source.size())).arg(MaxSourceBytes / (1024 * 1024)));
    QByteArray data = source;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true); // a photo taken upright is kept upright
    // The pixels as the file's header gives them, before the picture is decoded.
    const QSize claimed = reader.size();
    if (!reader.canRead())
        noPicture();
    // Some formats give no size in the header; claimed is then invalid and the check after
    // decoding decides.
    if (claimed.isValid() && qint64(claimed.width()) * claimed.height() > MaxSourcePixels)
        tooManyPixels(name, claimed);
    // In megabytes, at 4 bytes a pixel: 200,000,000 / 1,048,576 gives 190, and the 1 makes up for
    // the rounding down.
    reader.setAllocationLimit(int(MaxSourcePixels * 4 / (1024 * 1024)) + 1);
    QImage image = reader.read();
    if (image.isNull())
        noPicture();
    if (qint64(image.width()) * image.height() > MaxSourcePixels)
        tooManyPixels(name, image.size());
    // Only shrinks, never enlarges: 3000 x 2000 becomes 600 x 400.
    if (image.width() > MaxWidth || image.height() > MaxHeight)
        image = image.scaled(MaxWidth, MaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    StoredPhoto photo;
    photo.width = image.width();
    photo.height = image.height();
    if (image.hasAlphaChannel()) {
        photo.bytes = encoded(image, "png", -1);
        photo.format = u"PNG"_s;
        if (!photo.bytes.isEmpty() && photo.bytes.size() <= MaxStoredBytes)
            return photo;
        // Too large as PNG: a JPEG on white, as the card and the form show it.
        QImage flat(image.size(), QImage::Format_RGB32);
        // A new QImage holds undefined pixels, and the transparent parts let this colour through.
        flat.fill(Qt::white);
        {
            // The block ends the painter before flat is handed on.
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
        }
        image = flat;
    }
    photo.format = u"JPEG"_s;
    // Tries 90, 75, 60, 45 and 30 and keeps the first that fits. Each try encodes the same image,
    // so losses do not add up.
    for (int quality = 90; quality >= 30; quality -= 15) {
        photo.bytes = encoded(image.convertToFormat(QImage::Format_RGB32), "jpeg", quality);
        if (!photo.bytes.isEmpty() && photo.bytes.size() <= MaxStoredBytes)
            return photo;
    }
    tooLarge(name, u"压缩后仍超过 %1 MB"_s.arg(MaxStoredBytes / (1024 * 1024)));
}

QImage decoded(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    QImage image;
    // The format is detected from the bytes, so StoredPhoto's format is not needed here.
    image.loadFromData(bytes);
    return image;
}

} // namespace Photos
