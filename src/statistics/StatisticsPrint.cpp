/*
 * Paints a statistics report in one pass: the chart first, then the table from the top down, with
 * a running position for the next line that moves to a new page when a row would not fit. The
 * header and the rows share one line-drawing routine and one set of column widths, so they stay
 * aligned. Progress is reported row by row and can end the painting early.
 */
#include "StatisticsPrint.h"

#include "platform/Fonts.h"
#include "printing/PdfTextLayer.h"

#include <QChartView>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

// The chart is kept by reference and must outlive this object; the texts are held by value.
StatisticsPrint::StatisticsPrint(const QChartView &chart, QStringList headers, QList<QStringList> rows,
                                 QString company, QString report, QDate printed)
    : m_chart(chart), m_headers(std::move(headers)), m_rows(std::move(rows)), m_company(std::move(company)),
      m_report(std::move(report)), m_printed(printed)
{
}

QString StatisticsPrint::fileTitle() const
{
    return PrintText::fileTitle(m_company, m_report, m_printed);
}

bool StatisticsPrint::paint(QPainter &painter, QPagedPaintDevice &device, const PrintProgress &progress)
{
    // One step for each table row and a closing one; without columns only the closing step is
    // taken.
    ProgressSteps steps(progress, int(m_rows.size()) + 1);
    if (!steps.start())
        return false;
    const QRectF area(0, 0, device.width(), device.height());
    // The chart fills the upper half of the first page; the table follows, onto more pages as
    // it needs them.
    const QRectF chartArea(area.left(), area.top(), area.width(), area.height() * 0.5);
    // QChartView::render is not const, though it leaves the view as it was.
    const_cast<QChartView &>(m_chart).render(&painter, chartArea);
    const int columns = int(m_headers.size());
    if (columns == 0)
        return steps.advance();

    const QFont font = Fonts::song(10);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font, &device);
    const double lineHeight = metrics.height() * 1.5;
    // The label column takes what the numbers leave.
    const double numberWidth = std::min(area.width() / (columns + 1), metrics.horizontalAdvance(u"0000000000"_s));
    // With 4 columns a number column gets at most a fifth of the width, so the label column keeps
    // at least two fifths.
    const double labelWidth = area.width() - numberWidth * (columns - 1);
    const auto columnRect = [&](int c, double top) {
        const double left = c == 0 ? 0 : labelWidth + numberWidth * (c - 1);
        return QRectF(area.left() + left, top, c == 0 ? labelWidth : numberWidth, lineHeight);
    };
    const auto drawLine = [&](double top, const QStringList &texts, bool bold) {
        QFont lineFont = font;
        lineFont.setBold(bold);
        painter.setFont(lineFont);
        // A row shorter than the header still draws: value(c) gives an empty text for the missing
        // cells.
        for (int c = 0; c < columns; ++c) {
            // A label beyond the basic plane (a place name with 𠮷) kept in the PDF's text.
            PdfTextLayer::noteDrawn(texts.value(c), lineFont);
            painter.drawText(columnRect(c, top).adjusted(lineHeight * 0.2, 0, -lineHeight * 0.2, 0),
                             Qt::AlignVCenter | (c == 0 ? Qt::AlignLeft : Qt::AlignRight), texts.value(c));
        }
        painter.drawLine(QPointF(area.left(), top + lineHeight), QPointF(area.right(), top + lineHeight));
    };
    double top = chartArea.bottom() + lineHeight;
    drawLine(top, m_headers, true);
    top += lineHeight;
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        // A row is not split: its whole line must fit above the bottom edge, else it goes to the
        // next page below a repeated header.
        if (top + lineHeight > area.bottom()) {
            if (!device.newPage())
                return false;
            top = area.top();
            drawLine(top, m_headers, true);
            top += lineHeight;
        }
        drawLine(top, m_rows.at(row), row + 1 == m_rows.size());
        top += lineHeight;
        if (!steps.advance())
            return false;
    }
    return steps.advance();
}
