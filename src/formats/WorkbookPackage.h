#pragma once

// The zip package of a workbook and the limits on what its parts unpack to.

#include "WorkbookReader.h"

#include <QByteArray>
#include <QString>

#include <zip.h>

#include <functional>
#include <memory>

namespace WorkbookReader::detail {

struct ArchiveCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

/// The refusals a workbook read raises, by the file's name, whatever its format.
[[noreturn]] void refuseNotAWorkbook(const QString &name);
[[noreturn]] void refuseDamaged(const QString &name, const QString &where = {});
[[noreturn]] void refuseEncrypted(const QString &name);
[[noreturn]] void refuseTooManyCells(const QString &name, const QString &sheet, qint64 limit);
/// "AB" for column 28.
QString columnName(int column);
/// Counts the characters of a cell's text kept into held; raises when the text is longer than a
/// cell may be (naming the cell by place: its sheet and reference), or held grows past the limit.
void keepText(const QString &name, qint64 characters, qint64 &held, const Limits &limits,
              const std::function<QString()> &place);
/// More text than the program holds of a workbook (limit in characters).
[[noreturn]] void refuseTooMuchText(const QString &name, qint64 limit);
/// A cell whose text is longer than any column can take; place names the sheet and cell.
[[noreturn]] void refuseLongText(const QString &name, const QString &place, qint64 characters, qint64 limit);
/// Too many cells in the worksheets together.
[[noreturn]] void refuseTooManyCells(const QString &name, qint64 limit);
[[noreturn]] void refuseCancelled(const QString &name);

/// What one workbook read needs to say about its file.
class Package {
public:
    /// Opens the package at path; raises for a missing, unreadable or damaged file.
    Package(const QString &path, const Limits &limits, const Progress &progress = {});
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    [[noreturn]] void notAWorkbook() const;
    [[noreturn]] void damaged(const QString &where = {}) const;
    [[noreturn]] void tooLarge() const;
    [[noreturn]] void encrypted() const;

    [[noreturn]] void runTooLong(const QString &part) const;

    bool has(const QString &part) const { return locate(part) >= 0; }
    /// The file's name, as the messages give it.
    const QString &name() const { return m_name; }
    const Limits &limits() const { return m_limits; }
    /// Reports the reading as complete.
    void finished();

    /// One part, unpacked a chunk at a time; the size limits count what actually comes out.
    class Stream {
    public:
        Stream(Package &package, QString part, zip_file_t *file, qint64 declared)
            : m_package(package), m_part(std::move(part)), m_file(file), m_declared(declared) {}
        Stream(const Stream &) = delete;
        Stream &operator=(const Stream &) = delete;
        /// The next bytes; empty at the end of the part.
        QByteArray next();
        qint64 done() const { return m_done; }
        qint64 declared() const { return m_declared; }
        const QString &part() const { return m_part; }

    private:
        static constexpr qsizetype ChunkSize = 1 << 18;
        Package &m_package;
        QString m_part;
        Entry m_file;
        qint64 m_declared;
        qint64 m_done = 0;
        qint64 m_run = 0; ///< bytes since the last "<"
    };

    /// Opens a part; nullptr for a missing optional part.
    std::unique_ptr<Stream> open(const QString &part, bool required);
    /// The unpacked bytes of a part; an empty array for a missing optional part.
    QByteArray read(const QString &part, bool required);

private:
    /// Counts bytes unpacked from the part being read: never trust the declared size alone.
    void count(qint64 bytes);
    zip_int64_t locate(const QString &part) const;

    QString m_name;
    Limits m_limits;
    Archive m_archive;
    Progress m_progress;
    qint64 m_total = 0;
    qint64 m_partDone = 0;
    qint64 m_declaredTotal = 0; ///< what every entry says it unpacks to, for the progress
};

} // namespace WorkbookReader::detail
