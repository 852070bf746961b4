#pragma once

#include "printing/Report.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class QChartView;

/// A statistics report on portrait A4: the chart as the window shows it across the upper half
/// of the first page, then its table of figures, the header row again on every further page.
class StatisticsPrint : public Report {
public:
    /// rows: the table's texts, row by row, as many as headers each; the last is the total.
    StatisticsPrint(const QChartView &chart, QStringList headers, QList<QStringList> rows, QString company,
                    QString report, QDate printed = QDate::currentDate());

    QPageLayout::Orientation orientation() const override { return QPageLayout::Portrait; }
    QString fileTitle() const override;
    bool paint(QPainter &painter, QPagedPaintDevice &device, const PrintProgress &progress) override;

private:
    const QChartView &m_chart;
    QStringList m_headers;
    QList<QStringList> m_rows;
    QString m_company;
    QString m_report;
    QDate m_printed;
};
