#pragma once

#include "Report.h"

#include <QList>
#include <QString>

#include <optional>

class QAbstractItemModel;
class TextSetter;

/// The roster (花名册): rows and columns of a table model, in the order given, on A4: portrait
/// when the columns fit across it, else landscape. The first page carries the title, the scope
/// and the print date; every page the header row and its number. Columns are sized to their
/// contents within the page width (the face grows smaller, down to a legible 8 pt, before a
/// column is narrower than its text); a long text wraps over more lines, and a row taller than
/// a page goes on over the next.
class RosterReport : public Report {
public:
    /// In a list of columns: the row's number, 序号.
    static constexpr int RowNumber = -1;

    /// columns: the model's columns to print, in print order.
    RosterReport(const QAbstractItemModel &model, QList<int> columns, QString company, QString scope,
                 QDate printed = QDate::currentDate());

    QPageLayout::Orientation orientation() const override;
    /// Why the columns cannot be printed legibly (too many for a landscape page at the smallest
    /// face); empty when they can.
    QString refusal() const;
    void setColumns(QList<int> columns);
    const QList<int> &columns() const { return m_columns; }
    QString fileTitle() const override;
    bool paint(QPainter &painter, QPagedPaintDevice &device, const PrintProgress &progress) override;

    /// "<公司名称>人员花名册".
    QString title() const;
    /// Pages of the last paint.
    int pageCount() const { return m_pageCount; }
    /// The size of the table's face in the last paint, in points.
    qreal fontPoints() const { return m_points; }
    /// The table's measures in the last paint, in pixels of the device: a row of n lines takes
    /// n * lineHeight + rowPadding; the rows of the first page have firstPageRoom, of the others
    /// pageRoom.
    struct Metrics {
        qreal lineHeight = 0;
        qreal rowPadding = 0;
        qreal firstPageRoom = 0;
        qreal pageRoom = 0;
    };
    const Metrics &metrics() const { return m_metrics; }

private:
    /// The widths the columns want at the base face on a device.
    struct Measure {
        QList<qreal> natural, minimum, typical, comfortable;
        qreal sumNatural = 0, sumComfortable = 0, sumMinimum = 0;
        qreal textWidth = 0;
        bool cancelled = false;
    };
    Measure measure(const QPaintDevice &device, ProgressSteps *steps);

    struct Fragment {
        int row;       ///< -1: the header row
        int firstLine;
        int lines;
    };
    QString cell(int row, int column) const;
    QString header(int column) const;
    int linesOf(TextSetter &setter, int row, const QList<qreal> &widths);

    const QAbstractItemModel &m_model;
    QList<int> m_columns;
    QString m_company;
    QString m_scope;
    QDate m_printed;
    int m_pageCount = 0;
    qreal m_points = 9;
    Metrics m_metrics;
    mutable std::optional<QPageLayout::Orientation> m_orientation;
};
