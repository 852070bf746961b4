#pragma once

#include <QString>

#include <functional>

class QWidget;
class Report;

/// Shows the report in the print preview on the system's default printer (A4, in the report's
/// orientation), with Qt's 打印 and a 另存为PDF... entry; returns when the preview is closed.
/// One more entry of the preview's tool bar: run is told the preview window and answers whether
/// the report changed, which lays its pages out again.
struct PreviewAction {
    QString text;
    std::function<bool(QWidget *preview)> run;
};
void showPrintPreview(Report &report, QWidget *parent = nullptr, const PreviewAction *extra = nullptr);

/// Asks for a PDF file (offering the report's file title), writes it with a progress window
/// that can cancel it, and reports a failure. True when a file was written.
bool savePdfAs(Report &report, QWidget *parent = nullptr);
