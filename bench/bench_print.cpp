// The roster of the whole company (every column the grid shows by default) written as PDF,
// against QTextDocument's own PDF output of the same table in the same run; and one record card.
//
//   bench_print [--employees=N] [google benchmark flags]

#include "BenchSupport.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "platform/DataGrid.h"
#include "printing/CardSource.h"
#include "printing/PdfOutput.h"
#include "printing/RecordCard.h"
#include "printing/RosterReport.h"
#include "platform/Fonts.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The globals borrow objects that live on main's stack, so the benchmarks can run only between
// their setup there and main's return. Main generates the company, opens one record set over the
// view and wraps it in a model. The roster and the QTextDocument table both read that model, while
// the card goes back to the connection with the first employee's number. Each benchmark overwrites
// its own PDF in the temporary folder.
Connection *g_connection = nullptr;
RecordsetModel *g_model = nullptr;
QString g_outDir;
QString g_firstNumber;

// Needs g_model to be set. Gives the indexes in model order, 0 to columnCount() - 1, or an empty
// list for a model without columns.
QList<int> allColumns()
{
    QList<int> columns;
    for (int c = 0; c < g_model->columnCount(); ++c)
        columns.append(c);
    return columns;
}

void BM_Roster_Pdf(benchmark::State &state)
{
    const QString path = QDir(g_outDir).filePath(u"roster.pdf"_s);
    int pages = 0;
    for (auto _ : state) {
        // Built anew in each iteration, so constructing the report is timed together with writing
        // it.
        RosterReport report(*g_model, allColumns(), u"华宇机械厂"_s, u"全公司"_s);
        writePdf(report, path);
        pages = report.pageCount();
    }
    state.counters["pages"] = pages;
    // The size of the file the last iteration left, in units of 1e6 bytes: 2,500,000 bytes show as
    // 2.5.
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

void BM_TextDocument_Pdf(benchmark::State &state)
{
    const QString path = QDir(g_outDir).filePath(u"textdocument.pdf"_s);
    const int rows = g_model->rowCount();
    const int columns = g_model->columnCount();
    for (auto _ : state) {
        QTextDocument document;
        document.setDefaultFont(Fonts::song(9));
        QTextCursor cursor(&document);
        QTextTableFormat format;
        format.setCellPadding(1);
        format.setBorderCollapse(true);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // Row 0 holds the headers, so model row r goes to table row r + 1; 20,000 employees make
        // 20,001 table rows.
        QTextTable *table = cursor.insertTable(rows + 1, columns, format);
        for (int c = 0; c < columns; ++c)
            table->cellAt(0, c).firstCursorPosition().insertText(
                g_model->headerData(c, Qt::Horizontal).toString());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                table->cellAt(r + 1, c).firstCursorPosition().insertText(
                    g_model->data(g_model->index(r, c)).toString());
        // The format is a value that insertTable has already applied, so this change reaches the
        // table only through setFormat. Header rows are repeated at the top of each page the table
        // runs onto.
        format.setHeaderRowCount(1);
        table->setFormat(format);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        // Landscape A4 is 297 x 210 mm; margins of 12 mm on every side leave 273 x 186 mm for the
        // table.
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                          QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
        document.print(&printer);
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

void BM_RecordCard_Pdf(benchmark::State &state)
{
    const QString path = QDir(g_outDir).filePath(u"card.pdf"_s);
    for (auto _ : state) {
        // The card's data and the company name are read inside the loop, so their reading is part
        // of the time, whereas the roster uses the model main prepared once.
        RecordCardReport report(readCards(*g_connection, {g_firstNumber}), companyName(*g_connection));
        writePdf(report, path);
    }
}

// A fixed single iteration keeps the library from repeating a long job to fill a minimum time.
// Repetitions(2) runs the whole roster benchmark twice, each as a separate measurement.
BENCHMARK(BM_Roster_Pdf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(BM_TextDocument_Pdf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RecordCard_Pdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    useOwnDesktopFolders(home.path());
    QApplication app(argc, argv);
    const int employees = takeIntOptions(argc, argv, {{"employees", 20000}})["employees"];
    const QString db = QDir(home.path()).filePath(u"Data.mdb"_s);
    g_outDir = home.path();
    // The last argument is the number of departments, fixed at 300 here. A failed generation ends
    // the program before anything is measured.
    if (!generateInChild(db, employees, 300))
        return 1;

    // Connection, record set and model are declared in order of dependence, so they are destroyed
    // in reverse: the model goes before the set it shows, and the set before its connection.
    Connection connection;
    connection.setCursorLocation(CursorLocation::Client);
    connection.open(connectionStringFor(home.path()));
    g_connection = &connection;
    Recordset list;
    list.open(u"select * from v员工详细资料 order by 员工编号"_s, connection);
    g_firstNumber = list.field(u"员工编号"_s).text();
    RecordsetModel model;
    model.setRecordset(&list);
    g_model = &model;
    std::printf("roster: %d rows x %d columns\n", model.rowCount(), model.columnCount());

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatio("roster to PDF", "BM_Roster_Pdf", "BM_TextDocument_Pdf", 2.0);
    return 0;
}
