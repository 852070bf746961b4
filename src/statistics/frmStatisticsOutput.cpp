// The statistics window: the table to a workbook, the chart as a picture, both on paper or in a PDF.
#include "frmStatistics.h"

#include "core/RuntimeError.h"
#include "formats/PrivateFiles.h"
#include "formats/Workbook.h"
#include "printing/CardSource.h"
#include "shell/modManage.h"

#include <QChartView>
#include <QImage>
#include <QSaveFile>
#include <QTableWidget>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

/// A share as the workbook holds it: a percentage with two decimals.
double percentage(double share)
{
    // Rounds at the fourth decimal of the share: 0.12346 becomes 1234.6, then 1235, then 12.35.
    return std::round(share * 10000.0) / 100.0;
}

} // namespace

void frmStatistics::exportTo(const QString &fileName) const
{
    // Raises instead of returning, so a caller cannot report success for a file that was not
    // written.
    if (!m_result)
        throw RuntimeError(ErrNoCurrentRecord, u"没有统计结果可以导出。"_s);
    const ReportResult &r = *m_result;
    Workbook book;
    Worksheet &sheet = book.worksheet(1);
    sheet.setText(1, 1, chartTitle());
    // The headers and labels as the table shows them.
    for (int c = 0; c < tblFigures->columnCount(); ++c)
        sheet.setText(2, c + 1, tblFigures->horizontalHeaderItem(c)->text());
    // The title is in row 1 and the headers in row 2. After ten result rows the counter stands at
    // 13, where the total goes.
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
    if (!file.open(QIODevice::WriteOnly) || !PrivateFiles::restrict(file))
        throw RuntimeError(ErrFileNotFound, u"不能写入文件“%1”：%2"_s.arg(fileName, file.errorString()));
    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        throw RuntimeError(ErrFileNotFound, u"不能保存图片“%1”。"_s.arg(fileName));
    }
    if (!file.commit())
        throw RuntimeError(ErrFileNotFound, u"不能写入文件“%1”：%2"_s.arg(fileName, file.errorString()));
}

// Copies the texts out of the table, total row included, so the paper shows the same rounding as
// the screen.
StatisticsPrint frmStatistics::printout() const
{
    QStringList headers;
    for (int c = 0; c < tblFigures->columnCount(); ++c)
        headers << tblFigures->horizontalHeaderItem(c)->text();
    QList<QStringList> rows;
    for (int row = 0; row < tblFigures->rowCount(); ++row) {
        QStringList texts;
        for (int c = 0; c < tblFigures->columnCount(); ++c)
            texts << (tblFigures->item(row, c) ? tblFigures->item(row, c)->text() : QString());
        rows << texts;
    }
    const QString report = StatisticsReport::kindName(m_result ? m_result->kind : chosenKind()) + u"统计"_s;
    return StatisticsPrint(*chvChart, headers, rows, companyName(*gConnection), report);
}
