// The statistics window: the table of figures and the chart drawn from them.
#include "frmStatistics.h"

#include "platform/Fonts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QValueAxis>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

/// A pie for at most this many rows; more are drawn as bars.
constexpr int PieRows = 8;
/// The colours of slices and parts, in order: each of its own hue and of its own grey (40 to 240
/// in steps of at least 25), neighbours far apart, so that a greyscale print tells them apart.
const std::array<QColor, PieRows> Palette{QColor(0x12, 0x29, 0x56), QColor(0xd5, 0x88, 0x3a), QColor(0x64, 0x1d, 0x88),
                                         QColor(0x83, 0xe5, 0x83), QColor(0xcf, 0x2c, 0x2c), QColor(0xb6, 0xe6, 0xf0),
                                         QColor(0xd6, 0x3d, 0x89), QColor(0xf6, 0xf4, 0xd6)};
// The colours repeat after the eighth: index 8 gets the colour of index 0. A pie has at most
// PieRows slices and never gets that far, but the parts of the year report can. The index must not
// be negative.
QColor paletteColour(qsizetype i)
{
    return Palette.at(std::size_t(i) % Palette.size());
}
/// At most this many bars of one kind; the table lists them all.
constexpr int ChartRows = 15;
/// At most this many labels under the year bars; between them the years go unlabelled.
constexpr int YearLabels = 25;

// A share of 0.1234 gives "12.3". The sign is left to the caller: the table has it in the column
// heading, the pie adds it in the legend.
QString percent(double share)
{
    return QString::number(share * 100.0, 'f', 1);
}

// The item has no parent; the table takes ownership when it is passed to setItem().
QTableWidgetItem *cell(const QString &text, bool number)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    return item;
}

/// A value axis of whole numbers up to at least max.
QValueAxis *countAxis(qint64 max)
{
    auto *axis = new QValueAxis;
    axis->setLabelFormat(u"%d"_s);
    axis->setLabelsFont(Fonts::song(9));
    // At least 1, because the logarithm below has no value for 0 and an axis from 0 to 0 has no
    // length. A report without employees thus gets an axis from 0 to 1.
    qint64 top = std::max<qint64>(max, 1);
    // A round top with at most ten steps.
    const double magnitude = std::pow(10.0, std::floor(std::log10(double(top))));
    double step = magnitude;
    // The smallest step that needs at most ten intervals wins. For 37 the magnitude is 10, and
    // steps 1 and 2 would need 37 and 18.5 intervals, so 5 is taken. The second condition keeps
    // steps whole: for 5, a step of 0.5 would fit in ten intervals but is refused, and the step is
    // 1.
    for (double f : {0.1, 0.2, 0.5, 1.0}) {
        if (top / (magnitude * f) <= 10.0 && magnitude * f >= 1.0) {
            step = magnitude * f;
            break;
        }
    }
    // The top is raised to a full step: 37 with step 5 becomes 40.
    top = qint64(std::ceil(double(top) / step) * step);
    axis->setRange(0, double(top));
    // Both ends have a tick, hence one more than the intervals: 40 in steps of 5 gives 9. With
    // another count the ticks would fall between whole numbers and "%d" would show them wrongly.
    axis->setTickCount(int(std::llround(double(top) / step)) + 1);
    return axis;
}

QBarCategoryAxis *categoryAxis(QStringList labels)
{
    // Too many labels to read: every n-th stays; the others become blanks of different
    // lengths, as the axis needs each category once.
    if (labels.size() > YearLabels) {
        // Rounded up, so that no more than YearLabels labels remain: 60 labels give 84 / 25 = 3
        // and keep 20, 100 give 124 / 25 = 4 and keep 25. The list is the function's own copy, so
        // the caller's labels stay complete.
        const qsizetype every = (labels.size() + YearLabels - 1) / YearLabels;
        for (qsizetype i = 0; i < labels.size(); ++i)
            if (i % every != 0)
                labels[i] = QString(i + 1, u' ');
    }
    auto *axis = new QBarCategoryAxis;
    axis->append(labels);
    axis->setLabelsFont(Fonts::song(9));
    // The blanks count here too, so a thinned axis always has its labels upright.
    if (labels.size() > 12)
        axis->setLabelsAngle(-90);
    return axis;
}

} // namespace

// Also called without a result, after a failed report, to empty the table. The row index in the
// table equals the index in the result, which the click handler depends on.
void frmStatistics::fillTable()
{
    tblFigures->clear();
    tblFigures->setRowCount(0);
    if (!m_result) {
        tblFigures->setColumnCount(0);
        return;
    }
    const ReportResult &r = *m_result;
    const bool years = r.kind == ReportKind::LeavingYear;
    QStringList headers{years ? u"年份"_s : r.kind == ReportKind::Department ? u"部门"_s : u"项目"_s, u"人数"_s,
                        u"占比(%)"_s};
    headers += r.partLabels;
    tblFigures->setColumnCount(int(headers.size()));
    tblFigures->setHorizontalHeaderLabels(headers);
    // One row more than the result, for the 合计 line at the end.
    tblFigures->setRowCount(int(r.rows.size()) + 1);
    for (int i = 0; i < r.rows.size(); ++i) {
        const ReportRow &row = r.rows.at(i);
        tblFigures->setItem(i, 0, cell(row.label, false));
        tblFigures->setItem(i, 1, cell(QString::number(row.count), true));
        tblFigures->setItem(i, 2, cell(percent(row.share), true));
        for (int p = 0; p < row.parts.size(); ++p)
            tblFigures->setItem(i, 3 + p, cell(QString::number(row.parts.at(p)), true));
    }
    const int last = int(r.rows.size());
    tblFigures->setItem(last, 0, cell(u"合计"_s, false));
    tblFigures->setItem(last, 1, cell(QString::number(r.total), true));
    // With nobody counted the total's share is 0.0, in line with the empty rows above it, and not
    // 100.0.
    tblFigures->setItem(last, 2, cell(r.total > 0 ? percent(1.0) : percent(0.0), true));
    // The totals of the parts are added up here, as the result carries none. This needs a count in
    // each row for each part label, in the same order.
    for (int p = 0; p < r.partLabels.size(); ++p) {
        qint64 sum = 0;
        for (const ReportRow &row : r.rows)
            sum += row.parts.at(p);
        tblFigures->setItem(last, 3 + p, cell(QString::number(sum), true));
    }
    // The modes are set on each fill because the meaning and number of the columns change with the
    // report. The sections must exist by then, so this follows setColumnCount().
    tblFigures->horizontalHeader()->setSectionResizeMode(0, years ? QHeaderView::ResizeToContents : QHeaderView::Stretch);
    for (int c = 1; c < headers.size(); ++c)
        tblFigures->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
}

QList<int> frmStatistics::chartRows() const
{
    QList<int> rows;
    if (!m_result)
        return rows;
    const QList<ReportRow> &all = m_result->rows;
    for (int i = 0; i < all.size(); ++i)
        rows << i;
    // The year and age charts are drawn from the full list of rows, and their clicks use the bar's
    // index directly as the row. These kinds therefore keep their full list here, however long it
    // is.
    if (m_result->kind == ReportKind::LeavingYear || m_result->kind == ReportKind::AgeBand || rows.size() <= ChartRows)
        return rows;
    // The rows with the most employees, in the report's order.
    std::stable_sort(rows.begin(), rows.end(), [&all](int a, int b) { return all.at(a).count > all.at(b).count; });
    // The sort above is stable, so of equal counts at the cut the row listed earlier stays.
    rows.resize(ChartRows);
    // Sorting the indexes themselves brings the remaining rows back into the report's order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Reads m_result and m_chartRows, so both must belong to the same run. The chart has no owner yet:
// the caller passes it to the chart view. In each bar chart the series and the axes are added to
// the chart before attachAxis(), which works only for those the chart already holds.
QChart *frmStatistics::buildChart() const
{
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(chartTitle());
    QFont titleFont = Fonts::song(11);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->legend()->setFont(Fonts::song(9));
    if (!m_result)
        return chart;
    const ReportResult &r = *m_result;
    QStringList labels;
    qint64 most = 0;
    // The maximum is taken over the full result. It also fits a shortened bar chart, because the
    // largest row is among those kept.
    for (const ReportRow &row : r.rows) {
        labels << row.label;
        most = std::max(most, row.count);
    }

    switch (r.kind) {
    case ReportKind::AgeBand: {
        auto *set = new QBarSet(u"人数"_s);
        for (const ReportRow &row : r.rows)
            *set << double(row.count);
        set->setLabelFont(Fonts::song(9));
        set->setLabelColor(Qt::black);
        auto *series = new QBarSeries;
        series->append(set);
        series->setLabelsVisible(true);
        series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        chart->addSeries(series);
        // Under a narrow bar the longer labels take two lines: after the age, or halved.
        QStringList broken;
        for (const QString &label : labels) {
            // The cut comes after the first 岁 or, without one, just past the middle: ten
            // characters are cut after the sixth. Labels of up to six characters stay on one line.
            const qsizetype at = label.indexOf(u'岁') >= 0 ? label.indexOf(u'岁') + 1 : label.size() / 2 + 1;
            // The <br> makes the axis label rich text, so the label's own characters are escaped;
            // a "<" in it would otherwise be read as markup.
            broken << (label.size() > 6 ? label.left(at).toHtmlEscaped() + u"<br>"_s + label.mid(at).toHtmlEscaped()
                                        : label.toHtmlEscaped());
        }
        QBarCategoryAxis *x = categoryAxis(broken);
        // Room for the figure above the tallest bar: a count of 80 asks for 91, which countAxis
        // rounds to 100.
        QValueAxis *y = countAxis(most + most / 8 + 1);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
        chart->legend()->hide();
        break;
    }
    case ReportKind::LeavingYear: {
        auto *series = new QStackedBarSeries;
        // The sets are added in the order of partLabels, since a click on a bar turns the set's
        // position into the part.
        for (int p = 0; p < r.partLabels.size(); ++p) {
            auto *set = new QBarSet(r.partLabels.at(p));
            set->setColor(paletteColour(p));
            set->setBorderColor(Qt::black);
            // Each row gives a value, zero included. Leaving one out would shift the later bars
            // against their years and list the wrong people on a click.
            for (const ReportRow &row : r.rows)
                *set << double(row.parts.at(p));
            series->append(set);
        }
        chart->addSeries(series);
        QBarCategoryAxis *x = categoryAxis(labels);
        QValueAxis *y = countAxis(most);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
        chart->legend()->setAlignment(Qt::AlignBottom);
        break;
    }
    default:
        // Departments never become a pie: each counts its whole subtree, so an employee can be in
        // several rows and the slices would not make up a whole.
        if (r.kind != ReportKind::Department && r.rows.size() <= PieRows) {
            // The legend names each slice with its figures; labels beside the slices would be
            // cut short where slices are many or narrow.
            auto *series = new QPieSeries;
            series->setPieSize(0.8);
            // The order of the slices is that of m_chartRows, which the click handler uses to find
            // the row again.
            for (int index : m_chartRows) {
                const ReportRow &row = r.rows.at(index);
                QPieSlice *slice = series->append(
                    row.label + u' ' + QString::number(row.count) + u" ("_s + percent(row.share) + u"%)"_s, double(row.count));
                // The slice is already in the series, so count() - 1 is its own index and the
                // first slice gets the first colour.
                slice->setColor(paletteColour(series->count() - 1));
                slice->setBorderColor(Qt::black);
            }
            chart->addSeries(series);
            chart->legend()->setAlignment(Qt::AlignRight);
            break;
        }
        // Bars across, the first row on top: a horizontal bar chart draws its first category
        // at the bottom.
        auto *set = new QBarSet(u"人数"_s);
        QStringList reversed;
        // Values and labels are filled in the same backward pass, so each bar keeps its name.
        // connectClicks turns the order round again.
        for (auto it = m_chartRows.crbegin(); it != m_chartRows.crend(); ++it) {
            *set << double(r.rows.at(*it).count);
            reversed << r.rows.at(*it).label;
        }
        set->setLabelFont(Fonts::song(9));
        set->setLabelColor(Qt::black);
        auto *series = new QHorizontalBarSeries;
        series->append(set);
        series->setLabelsVisible(true);
        series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        chart->addSeries(series);
        QBarCategoryAxis *y = categoryAxis(reversed);
        // Undoes the upright labels categoryAxis sets for more than 12 entries; beside horizontal
        // bars they are read across.
        y->setLabelsAngle(0);
        QValueAxis *x = countAxis(most + most / 8 + 1);
        // Only when rows were left out does the axis say so: with 20 rows it names the 15 drawn
        // and points to the table.
        if (m_chartRows.size() < r.rows.size())
            x->setTitleText(u"图中为人数最多的%1项，全部见右表"_s.arg(m_chartRows.size()));
        x->setTitleFont(Fonts::song(9));
        chart->addAxis(y, Qt::AlignLeft);
        chart->addAxis(x, Qt::AlignBottom);
        series->attachAxis(x);
        series->attachAxis(y);
        chart->legend()->hide();
        break;
    }
    return chart;
}

// Called once for each new chart. The series are the senders, so their connections end when the
// old chart is deleted with them, and clicks are not handled twice.
void frmStatistics::connectClicks(QChart *chart)
{
    for (QAbstractSeries *series : chart->series()) {
        if (auto *pie = qobject_cast<QPieSeries *>(series)) {
            connect(pie, &QPieSeries::clicked, this, [this, pie](QPieSlice *slice) {
                // The slice is looked up at the time of the click; one that is not found gives -1
                // and is dropped by the check.
                const qsizetype at = pie->slices().indexOf(slice);
                if (at >= 0 && at < m_chartRows.size())
                    listRow(m_chartRows.at(at));
            });
        } else if (auto *stacked = qobject_cast<QStackedBarSeries *>(series)) {
            // The bar's index is the row and the set's position is the part, so a click lists one
            // kind of leaving within one year.
            connect(stacked, &QStackedBarSeries::clicked, this, [this, stacked](int index, QBarSet *set) {
                listRow(index, int(stacked->barSets().indexOf(set)));
            });
        } else if (auto *horizontal = qobject_cast<QHorizontalBarSeries *>(series)) {
            connect(horizontal, &QHorizontalBarSeries::clicked, this, [this](int index, QBarSet *) {
                // The bars run from bottom to top in reverse: of 15, index 0 is the last chart row
                // (14) and index 14 the first (0). m_chartRows then gives the row in the result,
                // which differs when rows were left out.
                const qsizetype at = m_chartRows.size() - 1 - index;
                if (at >= 0 && at < m_chartRows.size())
                    listRow(m_chartRows.at(at));
            });
        } else if (auto *bars = qobject_cast<QBarSeries *>(series)) {
            // The age chart draws each row in order, so the bar's index is already the row.
            connect(bars, &QBarSeries::clicked, this, [this](int index, QBarSet *) { listRow(index); });
        }
    }
}
