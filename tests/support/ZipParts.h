#pragma once

// Zip parts for hostile packages, shared by the reader's tests and the benchmarks: parts made
// as libzip asks for them (gigabytes without holding them), and sizes that lie.

#include <QByteArray>
#include <QFile>

#include <zip.h>

#include <algorithm>
#include <cstring>

/// A part of a zip made as libzip asks for it: head, then `body` repeated until `size` bytes
/// of it, then tail; nothing of it is held in memory beyond one pattern.
struct RepeatedPart {
    QByteArray head, body, tail;
    zip_uint64_t size = 0;
    zip_uint64_t done = 0;

    zip_uint64_t total() const { return zip_uint64_t(head.size()) + size + zip_uint64_t(tail.size()); }
    char at(zip_uint64_t i) const
    {
        if (i < zip_uint64_t(head.size()))
            return head[qsizetype(i)];
        i -= zip_uint64_t(head.size());
        if (i < size)
            return body[qsizetype(i % zip_uint64_t(body.size()))];
        return tail[qsizetype(i - size)];
    }
    static zip_int64_t callback(void *user, void *data, zip_uint64_t length, zip_source_cmd_t cmd)
    {
        auto *self = static_cast<RepeatedPart *>(user);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            self->done = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const zip_uint64_t n = std::min(length, self->total() - self->done);
            auto *out = static_cast<char *>(data);
            const zip_uint64_t head = zip_uint64_t(self->head.size());
            for (zip_uint64_t i = 0; i < n;) {
                const zip_uint64_t at = self->done + i;
                // A body of one character is filled in one go.
                if (self->body.size() == 1 && at >= head && at < head + self->size) {
                    const zip_uint64_t run = std::min(n - i, head + self->size - at);
                    std::memset(out + i, self->body[0], run);
                    i += run;
                } else {
                    out[i++] = self->at(at);
                }
            }
            self->done += n;
            return zip_int64_t(n);
        }
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = self->total();
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return 2 * sizeof(int);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
        }
    }
};

/// Puts `size` as the uncompressed size of every entry, in the local headers and the central
/// directory.
inline bool lieAboutSizes(const QString &path, quint32 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    auto put = [&bytes](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (8 * i)) & 0xff);
    };
    for (qsizetype i = 0; i + 30 < bytes.size(); ++i) {
        if (std::memcmp(bytes.constData() + i, "PK\x03\x04", 4) == 0)
            put(i + 22, size);
        else if (std::memcmp(bytes.constData() + i, "PK\x01\x02", 4) == 0)
            put(i + 24, size);
    }
    file.seek(0);
    return file.write(bytes) == bytes.size();
}
