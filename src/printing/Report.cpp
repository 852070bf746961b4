/*
 * Sets up the A4 page for a report, builds its date line and PDF name, and turns millimetres and
 * points into device pixels by the vertical logical resolution, so a layout keeps its size on
 * devices of different resolution.
 */
#include "Report.h"

#include "core/Value.h"

#include <QMarginsF>
#include <QPageSize>
#include <QPagedPaintDevice>

using namespace Qt::StringLiterals;

void setUpPage(QPagedPaintDevice &device, const Report &report)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), report.orientation(), QMarginsF(12, 12, 12, 12),
                                     QPageLayout::Millimeter));
}

namespace PrintText {

QString printDate(const QDate &date)
{
    return u"打印日期："_s + Value::formatDate(date);
}

QString fileTitle(const QString &company, const QString &report, const QDate &date)
{
    QString title = company.trimmed() + report + Value::formatDate(date);
    for (QChar &c : title) {
        if (c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'_';
    }
    return title;
}

} // namespace PrintText

qreal millimetres(const QPaintDevice &device, qreal mm)
{
    return mm * device.logicalDpiY() / 25.4;
}

int pixels(const QPaintDevice &device, qreal points)
{
    // Whole pixels, because font sizes are set in them: 9 points at 300 dpi are 37.5, which rounds
    // to 38.
    return qRound(points * device.logicalDpiY() / 72.0);
}
