// The statistics window: the table to a workbook, the chart as a picture, both on paper.
#include "frmStatistics.h"

#include "data/RuntimeError.h"
#include "formats/Workbook.h"
#include "platform/Fonts.h"

#include <QChartView>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QTableWidget>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

/// A share as the workbook holds it: a percentage with two decimals.
double percentage(double share)
{
    return std::round(share * 10000.0) / 100.0;
}

} // namespace

void frmStatistics::exportTo(const QString &fileName) const
{
    if (!m_result)
        throw RuntimeError(ErrNoCurrentRecord, u"没有统计结果可以导出。"_s);
    const ReportResult &r = *m_result;
    Workbook book;
    Worksheet &sheet = book.worksheet(1);
    sheet.setText(1, 1, chartTitle());
    // The headers and labels as the table shows them.
    for (int c = 0; c < tblFigures->columnCount(); ++c)
        sheet.setText(2, c + 1, tblFigures->horizontalHeaderItem(c)->text());
    int line = 3;
    for (const ReportRow &row : r.rows) {
        sheet.setText(line, 1, row.label);
        sheet.setNumber(line, 2, double(row.count));
        sheet.setNumber(line, 3, percentage(row.share));
        for (int p = 0; p < row.parts.size(); ++p)
            sheet.setNumber(line, 4 + p, double(row.parts.at(p)));
        ++line;
    }
    sheet.setText(line, 1, u"合计"_s);
    sheet.setNumber(line, 2, double(r.total));
    sheet.setNumber(line, 3, r.total > 0 ? 100.0 : 0.0);
    for (int p = 0; p < r.partLabels.size(); ++p) {
        qint64 sum = 0;
        for (const ReportRow &row : r.rows)
            sum += row.parts.at(p);
        sheet.setNumber(line, 4 + p, double(sum));
    }
    book.saveAs(fileName);
}

void frmStatistics::saveChart(const QString &fileName) const
{
    const QImage picture = chvChart->grab().toImage();
    // The picture replaces the file only once it is written whole.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw RuntimeError(ErrFileNotFound, u"不能写入文件“%1”：%2"_s.arg(fileName, file.errorString()));
    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        throw RuntimeError(ErrFileNotFound, u"不能保存图片“%1”。"_s.arg(fileName));
    }
    if (!file.commit())
        throw RuntimeError(ErrFileNotFound, u"不能写入文件“%1”：%2"_s.arg(fileName, file.errorString()));
}

void frmStatistics::printTo(QPrinter &printer) const
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw RuntimeError(ErrFileNotFound, u"打印机不能开始打印。"_s);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRectF area(0, 0, page.width(), page.height());
    // The chart fills the upper half of the first page; the table follows, onto more pages as
    // it needs them.
    const QRectF chartArea(area.left(), area.top(), area.width(), area.height() * 0.5);
    chvChart->render(&painter, chartArea);

    QFont font = Fonts::song(10);
    painter.setFont(font);
    const QFontMetricsF metrics(font, &printer);
    const double lineHeight = metrics.height() * 1.5;
    const int columns = tblFigures->columnCount();
    if (columns == 0) {
        painter.end();
        return;
    }
    // The label column takes what the numbers leave.
    const double numberWidth = std::min(area.width() / (columns + 1), metrics.horizontalAdvance(u"0000000000"_s));
    const double labelWidth = area.width() - numberWidth * (columns - 1);
    const auto columnRect = [&](int c, double top) {
        const double left = c == 0 ? 0 : labelWidth + numberWidth * (c - 1);
        return QRectF(area.left() + left, top, c == 0 ? labelWidth : numberWidth, lineHeight);
    };
    const auto drawLine = [&](double top, const auto &textOf, bool bold) {
        QFont lineFont = font;
        lineFont.setBold(bold);
        painter.setFont(lineFont);
        for (int c = 0; c < columns; ++c)
            painter.drawText(columnRect(c, top).adjusted(lineHeight * 0.2, 0, -lineHeight * 0.2, 0),
                             Qt::AlignVCenter | (c == 0 ? Qt::AlignLeft : Qt::AlignRight), textOf(c));
        painter.drawLine(QPointF(area.left(), top + lineHeight), QPointF(area.right(), top + lineHeight));
    };
    const auto header = [&](int c) { return tblFigures->horizontalHeaderItem(c)->text(); };
    double top = chartArea.bottom() + lineHeight;
    drawLine(top, header, true);
    top += lineHeight;
    for (int row = 0; row < tblFigures->rowCount(); ++row) {
        if (top + lineHeight > area.bottom()) {
            printer.newPage();
            top = area.top();
            drawLine(top, header, true);
            top += lineHeight;
        }
        drawLine(top, [&](int c) { return tblFigures->item(row, c) ? tblFigures->item(row, c)->text() : QString(); },
                 row + 1 == tblFigures->rowCount());
        top += lineHeight;
    }
    painter.end();
}
