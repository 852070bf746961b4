// What reading a workbook costs, in time and resident growth: three hostile files that are
// small on disk and huge unpacked (each must be refused or read within 300 MB and 10 s), and
// genuine workbooks of a generated company, whose cost grows with the rows they hold.
//
//   bench_workbook_limits [--employees=N] [google benchmark flags]

#include "BenchSupport.h"
#include "support/LegacyWorkbook.h"
#include "support/ZipParts.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "core/RuntimeError.h"
#include "formats/Workbook.h"
#include "formats/WorkbookReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zip.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QString g_folder;
QString g_blanks, g_tiny, g_tinyUnderLimit, g_liar;
QString g_chinese100k, g_ascii100k, g_chinese32k, g_ascii32k;
QString g_xlsManySheets, g_xlsOneHugeSheet, g_xlsLyingList, g_xlsAtLimit;
QString g_genuine10k, g_genuine20k;

const QByteArray Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray Rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const QByteArray Pkg = "http://schemas.openxmlformats.org/package/2006/relationships";

/// A workbook of one sheet (xl/worksheets/sheet1.xml) and shared strings; the parts named in
/// `repeated` are made by their sources, the others are given.
bool writePackage(const QString &path, std::map<QByteArray, QByteArray> parts,
                  std::map<QByteArray, RepeatedPart *> repeated)
{
    parts["[Content_Types].xml"] = R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
    parts["_rels/.rels"] = "<Relationships xmlns=\"" + Pkg + "\"><Relationship Id=\"rId1\" Type=\"" + Rel
                           + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    parts["xl/workbook.xml"] = "<workbook xmlns=\"" + Main + "\" xmlns:r=\"" + Rel
                               + "\"><sheets><sheet name=\"员工\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    parts["xl/_rels/workbook.xml.rels"] = "<Relationships xmlns=\"" + Pkg + "\"><Relationship Id=\"rId1\" Type=\"" + Rel
                                          + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\""
                                          + Rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return false;
    for (const auto &[name, bytes] : parts) {
        zip_source_t *source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source || zip_file_add(zip, name.constData(), source, ZIP_FL_OVERWRITE) < 0)
            return false;
    }
    for (const auto &[name, part] : repeated) {
        zip_source_t *source = zip_source_function(zip, &RepeatedPart::callback, part);
        const zip_int64_t index = source ? zip_file_add(zip, name.constData(), source, ZIP_FL_OVERWRITE) : -1;
        if (index < 0)
            return false;
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    return zip_close(zip) == 0;
}

const QByteArray OneRowSheet = "<worksheet xmlns=\"" + Main
                               + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>";

bool makeHostileFiles()
{
    // Shared strings: one text of 505 MB of blanks, claiming 500 million strings.
    RepeatedPart blanks{"<sst xmlns=\"" + Main + "\" count=\"500000000\" uniqueCount=\"500000000\"><si><t>", " ",
                        "</t></si></sst>", zip_uint64_t(505) << 20};
    g_blanks = QDir(g_folder).filePath(u"blanks.xlsx"_s);
    if (!writePackage(g_blanks, {{"xl/worksheets/sheet1.xml", OneRowSheet}}, {{"xl/sharedStrings.xml", &blanks}}))
        return false;
    // A sheet of 528 MB of tiny cells, and one of 500 MB, which the unpacked-size limit lets
    // through to the count of cells.
    const QByteArray row = "<row>" + QByteArray("<c><v>1</v></c>").repeated(32) + "</row>";
    for (auto [megabytes, path] : {std::pair{528, &g_tiny}, std::pair{500, &g_tinyUnderLimit}}) {
        RepeatedPart tiny{"<worksheet xmlns=\"" + Main + "\"><sheetData>", row, "</sheetData></worksheet>",
                          zip_uint64_t((qint64(megabytes) << 20) / row.size() * row.size())};
        *path = QDir(g_folder).filePath(u"tiny-%1MB.xlsx"_s.arg(megabytes));
        if (!writePackage(*path, {{"xl/sharedStrings.xml", "<sst xmlns=\"" + Main + "\"/>"}},
                          {{"xl/worksheets/sheet1.xml", &tiny}}))
            return false;
    }
    // A sheet that says it holds 1,000 bytes and inflates to 1.5 GB.
    RepeatedPart liar{"<worksheet xmlns=\"" + Main + "\"><sheetData>", " ", "</sheetData></worksheet>",
                      zip_uint64_t(1536) << 20};
    g_liar = QDir(g_folder).filePath(u"liar.xlsx"_s);
    if (!writePackage(g_liar, {{"xl/sharedStrings.xml", "<sst xmlns=\"" + Main + "\"/>"}}, {{"xl/worksheets/sheet1.xml", &liar}}))
        return false;
    if (!lieAboutSizes(g_liar, 1000))
        return false;

    // Long texts in one column (职责): 1,400 rows of 100,000 "长" and 4,900 rows of 100,000 "a"
    // (longer than any column takes), 900 rows of 32,000 "长" (within the text held) and 4,900
    // of 32,000 "a" (beyond it).
    const auto longTexts = [](QString &path, const QString &name, const QByteArray &text, int rows) {
        const QByteArray row = "<row><c t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>";
        RepeatedPart sheet{"<worksheet xmlns=\"" + Main + "\"><sheetData><row><c t=\"inlineStr\"><is><t>职责</t></is></c></row>",
                           row, "</sheetData></worksheet>", zip_uint64_t(row.size()) * zip_uint64_t(rows)};
        path = QDir(g_folder).filePath(name);
        return writePackage(path, {{"xl/sharedStrings.xml", "<sst xmlns=\"" + Main + "\"/>"}},
                            {{"xl/worksheets/sheet1.xml", &sheet}});
    };
    if (!longTexts(g_chinese100k, u"chinese-100k.xlsx"_s, QByteArray("长").repeated(100'000), 1400)
        || !longTexts(g_ascii100k, u"ascii-100k.xlsx"_s, QByteArray("a").repeated(100'000), 4900)
        || !longTexts(g_chinese32k, u"chinese-32k.xlsx"_s, QByteArray("长").repeated(32'000), 900)
        || !longTexts(g_ascii32k, u"ascii-32k.xlsx"_s, QByteArray("a").repeated(32'000), 4900))
        return false;

    // Old-format files whose DIMENSION records claim far more cells than they hold: 200 sheets of
    // 65,536 x 152, one sheet of every row and column, a BOUNDSHEET list naming one sheet of
    // three, and one sheet just under the cell limit (read: what FreeXL takes for it).
    using LegacyWorkbook::Sheet;
    const auto writeXls = [](QString &path, const QString &name, const std::vector<Sheet> &sheets, int listed) {
        path = QDir(g_folder).filePath(name);
        QFile file(path);
        return file.open(QIODevice::WriteOnly)
            && file.write(LegacyWorkbook::compound(LegacyWorkbook::stream(sheets, listed))) > 0;
    };
    return writeXls(g_xlsManySheets, u"200-sheets.xls"_s, std::vector<Sheet>(200, Sheet{65'536, 152, {{0, 0, 1.0}}}), -1)
        && writeXls(g_xlsOneHugeSheet, u"huge-sheet.xls"_s, {Sheet{0xFFFFFFFF, 0xFFFF, {{0, 0, 1.0}}}}, -1)
        && writeXls(g_xlsLyingList, u"lying-list.xls"_s, std::vector<Sheet>(3, Sheet{4'000'000, 1, {{0, 0, 1.0}}}), 1)
        && writeXls(g_xlsAtLimit, u"at-limit.xls"_s, {Sheet{65'536, 152, {{0, 0, 1.0}}}}, -1);
}

/// The first `rows` employees of the generated company, every column, as the export writes them.
bool writeGenuine(const QString &dbPath, const QString &path, int rows)
{
    try {
        Connection db;
        db.open(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s + Connection::quoteValue(dbPath));
        Recordset rs;
        rs.open(u"select * from v员工详细资料 order by 员工编号 limit ?"_s, db, CursorType::ForwardOnly,
                LockType::ReadOnly, {rows});
        Workbook book(Workbook::Rows::InOrder);
        Worksheet &sheet = book.worksheet(1);
        for (int c = 0; c < rs.fieldCount(); ++c)
            sheet.setText(1, c + 1, rs.fieldName(c));
        int row = 2;
        for (; !rs.eof(); rs.moveNext(), ++row)
            for (int c = 0; c < rs.fieldCount(); ++c)
                sheet.setValue(row, c + 1, rs.field(c).value());
        book.saveAs(path);
        return true;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "genuine workbook: %s\n", error.what());
        return false;
    }
}

/// Reads path once per iteration; counters: the peak resident growth, the rows kept, whether it
/// was refused, and the file's size.
void readAndMeasure(benchmark::State &state, const QString &path)
{
    long long growth = 0;
    std::size_t rows = 0;
    bool refused = false;
    QString said;
    for (auto _ : state) {
        // Freed memory goes back to the system first, so that what the reading takes shows.
        malloc_trim(0);
        const long long before = residentBytes();
        resetPeakResident();
        try {
            SheetData sheet = WorkbookReader::readFirstSheet(path);
            rows = sheet.rows.size();
            growth = std::max(growth, peakResidentBytes() - before);
        } catch (const RuntimeError &error) {
            growth = std::max(growth, peakResidentBytes() - before);
            refused = true;
            said = error.description();
        }
    }
    state.counters["growth_MB"] = double(growth) / (1 << 20);
    state.counters["rows"] = double(rows);
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024;
    if (rows > 0)
        state.counters["MB_per_10k_rows"] = double(growth) / (1 << 20) * 10000.0 / double(rows);
    if (!said.isEmpty())
        state.SetLabel(said.toStdString());
}

void BM_Hostile_BlankSharedStrings(benchmark::State &state) { readAndMeasure(state, g_blanks); }
void BM_Hostile_TinyCells(benchmark::State &state) { readAndMeasure(state, g_tiny); }
void BM_Hostile_TinyCellsUnderSizeLimit(benchmark::State &state) { readAndMeasure(state, g_tinyUnderLimit); }
void BM_Hostile_LyingEntrySize(benchmark::State &state) { readAndMeasure(state, g_liar); }
void BM_LongTexts_Chinese100k(benchmark::State &state) { readAndMeasure(state, g_chinese100k); }
void BM_LongTexts_Ascii100k(benchmark::State &state) { readAndMeasure(state, g_ascii100k); }
void BM_LongTexts_Chinese32k(benchmark::State &state) { readAndMeasure(state, g_chinese32k); }
void BM_LongTexts_Ascii32k(benchmark::State &state) { readAndMeasure(state, g_ascii32k); }
void BM_HostileXls_200Sheets(benchmark::State &state) { readAndMeasure(state, g_xlsManySheets); }
void BM_HostileXls_OneHugeSheet(benchmark::State &state) { readAndMeasure(state, g_xlsOneHugeSheet); }
void BM_HostileXls_LyingSheetList(benchmark::State &state) { readAndMeasure(state, g_xlsLyingList); }
void BM_HostileXls_SheetAtCellLimit(benchmark::State &state) { readAndMeasure(state, g_xlsAtLimit); }
void BM_Genuine_10000(benchmark::State &state) { readAndMeasure(state, g_genuine10k); }
void BM_Genuine_20000(benchmark::State &state) { readAndMeasure(state, g_genuine20k); }

BENCHMARK(BM_Hostile_BlankSharedStrings)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Hostile_TinyCells)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Hostile_TinyCellsUnderSizeLimit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Hostile_LyingEntrySize)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongTexts_Chinese100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongTexts_Ascii100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongTexts_Chinese32k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongTexts_Ascii32k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HostileXls_200Sheets)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HostileXls_OneHugeSheet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HostileXls_LyingSheetList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HostileXls_SheetAtCellLimit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Genuine_10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Genuine_20000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    g_folder = folder.path();
    auto options = takeIntOptions(argc, argv, {{"employees", 20000}});
    const int employees = options["employees"];
    const QString dbPath = QDir(g_folder).filePath(u"Data.mdb"_s);
    if (!generateInChild(dbPath, employees, 300) || !makeHostileFiles())
        return 1;
    g_genuine10k = QDir(g_folder).filePath(u"genuine-10000.xlsx"_s);
    g_genuine20k = QDir(g_folder).filePath(u"genuine-20000.xlsx"_s);
    if (!writeGenuine(dbPath, g_genuine10k, employees / 2) || !writeGenuine(dbPath, g_genuine20k, employees))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("targets: each hostile file refused or read within 300 MB growth and 10,000 ms\n");
    reporter.printRatio("20,000 rows against 10,000 (time)", "BM_Genuine_20000", "BM_Genuine_10000", 2.2);
    return 0;
}
