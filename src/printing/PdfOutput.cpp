#include "PdfOutput.h"

#include "PdfTextLayer.h"

#include "core/RuntimeError.h"
#include "formats/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {
constexpr long ErrPathFileAccess = 75;

[[noreturn]] void cannotWrite(const QString &path)
{
    throw RuntimeError(ErrPathFileAccess, u"无法写入文件: "_s + QDir::toNativeSeparators(path));
}
} // namespace

bool writePdf(Report &report, const QString &path, const PrintProgress &progress)
{
    const QFileInfo target(path);
    // The temporary file lives in the target's folder, so that the rename never crosses a file system.
    QTemporaryFile part(target.absolutePath() + u"/."_s + target.fileName() + u".XXXXXX.part"_s);
    if (!part.open())
        cannotWrite(path);
    part.close();

    bool finished = false;
    PdfTextLayer textLayer;
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(part.fileName());
        printer.setDocName(report.fileTitle());
        printer.setCreator(u"Halvenor"_s);
        printer.setFontEmbeddingEnabled(true);
        setUpPage(printer, report);
        QPainter painter;
        if (!painter.begin(&printer))
            cannotWrite(path);
        finished = report.paint(painter, printer, progress);
        if (!painter.end() && finished)
            cannotWrite(path);
    }
    if (!finished)
        return false; // the temporary file goes with `part`
    textLayer.complete(part.fileName()); // as Qt wrote it when the update cannot be made

    // The printer may write the file anew: it holds personal data, its owner's alone.
    QFile::setPermissions(part.fileName(), PrivateFiles::OwnerOnly);
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(part.fileName()).toStdString(), QFile::encodeName(path).toStdString(),
                            error);
    if (error)
        cannotWrite(path);
    part.setAutoRemove(false);
    return true;
}

bool printReport(Report &report, QPrinter &printer, const PrintProgress &progress)
{
    PdfTextLayer textLayer;
    bool finished = false;
    bool toFile = false;
    {
        QPainter painter(&printer);
        // The print preview paints on the same printer through an engine of its own, the file
        // name of an earlier print still set: only the PDF engine writes the file.
        toFile = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf
            && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
        finished = report.paint(painter, printer, progress);
    }
    if (finished && toFile)
        textLayer.complete(printer.outputFileName());
    return finished;
}
