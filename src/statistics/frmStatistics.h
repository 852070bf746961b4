#pragma once

#include "StatisticsPrint.h"
#include "StatisticsReport.h"

#include "platform/Form.h"

#include <QString>

#include <array>
#include <optional>

class QChart;
class QChartView;
class QCheckBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The statistics window: a report chosen from the list, drawn as a chart beside a table of its
// figures. It only reads, so the main window stays usable beside it: a click on a bar or slice
// lists that bar's employees in the main window's grid. Controls are public for the tests.
class frmStatistics : public Form {
    Q_OBJECT
public:
    explicit frmStatistics(QWidget *parent = nullptr);
    ~frmStatistics() override;

    QListWidget *lstReport = nullptr;
    QCheckBox *chkScope = nullptr; ///< 仅当前部门及下属部门: the department selected in the tree
    QLabel *lblDate = nullptr;
    QDateEdit *dtpDate = nullptr; ///< the day the ages are counted on
    QLabel *lblYears = nullptr;
    std::array<QSpinBox *, 2> spnYear{}; ///< first and last year of leaving
    QChartView *chvChart = nullptr;
    QTableWidget *tblFigures = nullptr;
    /// 0 导出, 1 保存图片, 2 打印, 3 关闭.
    std::array<QPushButton *, 4> cmdButton{};

    /// Runs the chosen report again and draws it; failures show the common error report.
    void lstReport_Click();
    void cmdButton_Click(int index);
    /// Lists the employees of row (and, in the year report, of one kind of leaving in it) in
    /// the main window's grid.
    void listRow(int row, std::optional<int> part = std::nullopt);

    /// The report shown, if one ran.
    const std::optional<ReportResult> &result() const { return m_result; }
    /// The chart's title: the report, the scope and the date.
    QString chartTitle() const;
    /// Writes the table to a new workbook (numbers as numbers); raises on failure.
    void exportTo(const QString &fileName) const;
    /// Saves the chart as a PNG picture; raises on failure, leaving no half-written file.
    void saveChart(const QString &fileName) const;
    /// The chart above the table, as 打印 previews, prints and saves them as PDF.
    StatisticsPrint printout() const;

protected:
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

private:
    ReportKind chosenKind() const;
    /// The department selected in the main window's tree, nullopt for the company root or none.
    std::optional<int> selectedDepartment() const;
    void fillTable();
    /// The rows the chart draws (indexes into the result): all, or the largest where they are
    /// too many to read.
    QList<int> chartRows() const;
    QChart *buildChart() const;
    void connectClicks(QChart *chart);
    void showControlsFor(ReportKind kind);
    /// Asks for a file name to save under; empty when cancelled.
    QString askFileName(const QString &title, const QString &filter, const QString &extension) const;

    std::optional<ReportResult> m_result;
    QList<int> m_chartRows; ///< the rows the chart shows, in its order
    QDate m_reportDate; ///< the day the shown report was made for
};
