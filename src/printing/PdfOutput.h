#pragma once

#include "Report.h"

#include <QString>

class QPrinter;

/// Writes the report as a PDF file at path. The pages go to a temporary file beside it, which
/// replaces path only once every page is written: a cancelled or failed print leaves no file
/// behind, and a file that was at path stays as it was. Its text carries every character drawn
/// (see PdfTextLayer). False when cancelled; raises RuntimeError when the file cannot be written.
bool writePdf(Report &report, const QString &path, const PrintProgress &progress = {});

/// Paints the report on the printer, which setUpPage has set up; false when progress cancelled.
/// Printed to a PDF file, the file's text carries every character drawn (see PdfTextLayer).
bool printReport(Report &report, QPrinter &printer, const PrintProgress &progress = {});
