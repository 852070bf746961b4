#pragma once

#include <QDate>
#include <QPageLayout>
#include <QString>

#include <functional>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

/// Told how far a long print has come (done of total steps); false from it cancels the print.
using PrintProgress = std::function<bool(int done, int total)>;

/// Something the program prints: the pages, their orientation and the name a PDF is offered under.
class Report {
public:
    virtual ~Report() = default;
    virtual QPageLayout::Orientation orientation() const = 0;
    /// The company name, the report and the date: the name a saved PDF is offered under,
    /// without the extension.
    virtual QString fileTitle() const = 0;
    /// Paints every page on the device, which setUpPage has set up; false when progress cancelled.
    virtual bool paint(QPainter &painter, QPagedPaintDevice &device, const PrintProgress &progress) = 0;
};

/// A4 in the report's orientation, margins of 12 mm.
void setUpPage(QPagedPaintDevice &device, const Report &report);

namespace PrintText {
/// "打印日期：" and the date in the program's short form.
QString printDate(const QDate &date);
/// company + report + date, with the characters a file name cannot hold replaced by "_".
QString fileTitle(const QString &company, const QString &report, const QDate &date);
} // namespace PrintText

/// Millimetres in pixels of the device.
qreal millimetres(const QPaintDevice &device, qreal mm);
/// A size in points in whole pixels of the device.
int pixels(const QPaintDevice &device, qreal points);

/// Counts the steps of a print and tells progress now and then.
class ProgressSteps {
public:
    ProgressSteps(const PrintProgress &progress, int total) : m_progress(progress), m_total(qMax(total, 1)) {}
    /// Tells progress that the work starts; false when cancelled.
    bool start() { return !m_progress || m_progress(0, m_total); }
    /// One step done; false when cancelled.
    bool advance()
    {
        ++m_done;
        if (!m_progress || (m_done % 64 != 0 && m_done != m_total))
            return true;
        return m_progress(qMin(m_done, m_total), m_total);
    }

private:
    const PrintProgress &m_progress;
    int m_total;
    int m_done = 0;
};
