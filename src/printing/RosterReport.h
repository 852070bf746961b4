#pragma once

#include "Report.h"

#include <QList>
#include <QString>

class QAbstractItemModel;
class TextSetter;

/// The roster (花名册): rows and columns of a table model, in the order given, on landscape A4.
/// The first page carries the title, the scope and the print date; every page the header row
/// and its number. Columns are sized to their contents within the page width (the face grows
/// smaller, down to 6 pt, before a column is narrower than its text); a long text wraps over
/// more lines, and a row taller than a page goes on over the next.
class RosterReport : public Report {
public:
    /// columns: the model's columns to print, in print order.
    RosterReport(const QAbstractItemModel &model, QList<int> columns, QString company, QString scope,
                 QDate printed = QDate::currentDate());

    QPageLayout::Orientation orientation() const override { return QPageLayout::Landscape; }
    QString fileTitle() const override;
    bool paint(QPainter &painter, QPagedPaintDevice &device, const PrintProgress &progress) override;

    /// "<公司名称>人员花名册".
    QString title() const;
    /// Pages of the last paint.
    int pageCount() const { return m_pageCount; }
    /// The size of the table's face in the last paint, in points.
    qreal fontPoints() const { return m_points; }

private:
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
};
