#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

/// A picture as the data keeps it (员工照片): the encoded bytes, their format and size.
struct StoredPhoto {
    QByteArray bytes;
    QString format; ///< "JPEG" or "PNG"
    int width = 0;
    int height = 0;

    bool isNull() const { return bytes.isEmpty(); }
};

namespace Photos {

/// The most a stored picture takes: the form's and the card's photo need far less.
inline constexpr int MaxWidth = 600;
inline constexpr int MaxHeight = 800;
inline constexpr qsizetype MaxStoredBytes = 1024 * 1024;
/// The most a chosen file may be: its bytes, and its pixels before it is made smaller.
inline constexpr qsizetype MaxSourceBytes = 30 * 1024 * 1024;
inline constexpr qint64 MaxSourcePixels = 50'000'000;

/// Reads the picture file at path and makes the stored form of it: turned upright, made
/// smaller to fit MaxWidth x MaxHeight with its proportions kept, as PNG when it has
/// transparency and fits MaxStoredBytes, else as JPEG. Raises ErrFileNotFound for a missing
/// file, ErrInvalidPicture for one that is no picture, and ErrOverflow, naming the file and the
/// limit, for one too large to take.
StoredPhoto fromFile(const QString &path);
/// The same for the bytes of a file; name is how messages name it.
StoredPhoto fromBytes(const QByteArray &source, const QString &name);

/// The stored picture decoded; a null image when the bytes are no picture.
QImage decoded(const QByteArray &bytes);

} // namespace Photos
