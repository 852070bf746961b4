#pragma once

#include "Report.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

class QImage;

/// One employee as the record card prints it.
struct CardRecord {
    QHash<QString, QString> values; ///< the text of each field, by caption
    QByteArray photo;               ///< the stored picture's bytes; shown in place of the file when there
    QString photoPath;              ///< the photo file; empty, missing or unreadable: an empty box
};

/// A field of the card: the form's caption, which is also the column it shows (工龄 and
/// 本单位工龄 have none), and how many of a line's three places it takes.
struct CardField {
    QString caption;
    int places = 1;
    bool multiLine = false;
};

/// The card's lines, each of up to three fields: the form's top frame, then its pages 基本档案
/// and 职员信息, in the form's reading order and with its captions.
const QList<QList<CardField>> &cardLines();

/// The record card (职工档案登记表): one portrait A4 page per employee, in the order given. The
/// company name and the title, the photo in its box beside the first lines, every field in a
/// ruled table, multi-line fields in full (a card whose texts outgrow the page goes on over
/// another), and the print date and a signature line at the foot.
class RecordCardReport : public Report {
public:
    RecordCardReport(QList<CardRecord> records, QString company, QDate printed = QDate::currentDate());

    QPageLayout::Orientation orientation() const override { return QPageLayout::Portrait; }
    QString fileTitle() const override;
    bool paint(QPainter &painter, QPagedPaintDevice &device, const PrintProgress &progress) override;
    /// Pages of the last paint.
    int pageCount() const { return m_pageCount; }

private:
    QList<CardRecord> m_records;
    QString m_company;
    QDate m_printed;
    int m_pageCount = 0;
};

/// The photo as the card prints it: read from the file (turned as the file says), at most
/// 300 dpi for a box of the given size in millimetres, on white where it is transparent. Null
/// when the file is missing or is no picture.
QImage cardPhoto(const QString &path, QSizeF boxMillimetres);
/// The same for a record: its stored picture, else its file.
QImage cardPhoto(const CardRecord &record, QSizeF boxMillimetres);
