/*
 * Shows a report in Qt's print preview and saves it as a PDF, with a cancellable progress window
 * around either job. Each paintRequested of the preview runs printReport on the printer it hands
 * over, which setUpPage has prepared beforehand. The tool bar's save entry goes through savePdfAs
 * as well, so failures are reported in one place.
 */
#include "PrintPreview.h"

#include "PdfOutput.h"
#include "Report.h"
#include "platform/CommonDialog.h"
#include "shell/modManage.h"

#include <QAction>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QToolBar>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

/// A progress window for a long print: shown once the work takes more than half a second; its
/// 取消 cancels. The returned function is what the report is told progress through.
class PrintProgressWindow {
public:
    PrintProgressWindow(const QString &label, QWidget *parent) : m_dialog(label, u"取消"_s, 0, 100, parent)
    {
        m_dialog.setWindowTitle(u"打印"_s);
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(500);
        // With both off, the window neither hides nor resets when the value reaches the maximum;
        // it goes when this object does.
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
    }
    // The returned function holds this, so it must not be called once the window is gone.
    PrintProgress progress()
    {
        return [this](int done, int total) {
            if (m_dialog.maximum() != total)
                m_dialog.setMaximum(total);
            // In a modal dialog setValue also processes events, so a click on 取消 arrives here and
            // is read right after.
            m_dialog.setValue(done);
            return !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
};

} // namespace

bool savePdfAs(Report &report, QWidget *parent)
{
    CommonDialog dialog;
    dialog.DialogTitle = u"另存为PDF"_s;
    dialog.Filter = u"PDF文件(*.pdf)|*.pdf|"_s;
    dialog.FileName = report.fileTitle() + u".pdf"_s;
    if (!dialog.showSave() || dialog.FileName.trimmed().isEmpty())
        return false;
    QString path = dialog.FileName.trimmed();
    // "card" becomes "card.pdf", while "card.PDF" stays.
    if (!path.endsWith(u".pdf"_s, Qt::CaseInsensitive))
        path += u".pdf"_s;
    try {
        // Declared inside the try, so the window is gone before ReportError runs.
        PrintProgressWindow window(u"正在生成PDF文件..."_s, parent);
        return writePdf(report, path, window.progress());
    } catch (const std::exception &error) {
        ReportError(error);
        return false;
    }
}

void showPrintPreview(Report &report, QWidget *parent, const PreviewAction *extra)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPage(printer, report);
    printer.setDocName(report.fileTitle());
    printer.setCreator(u"Halvenor"_s);

    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(u"打印预览"_s);
    // Capturing by reference holds because exec() below returns only once the preview is closed.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter *target) {
        PrintProgressWindow window(u"正在排版..."_s, &preview);
        printReport(report, *target, window.progress());
    });
    if (auto *tools = preview.findChild<QToolBar *>()) {
        tools->addSeparator();
        QAction *save = tools->addAction(u"另存为PDF..."_s);
        save->setObjectName(u"savePdf"_s);
        QObject::connect(save, &QAction::triggered, &preview, [&] { savePdfAs(report, &preview); });
        if (extra) {
            QAction *more = tools->addAction(extra->text);
            QObject::connect(more, &QAction::triggered, &preview, [&] {
                if (!extra->run(&preview))
                    return;
                setUpPage(printer, report); // the orientation may follow the change
                // This triggers paintRequested again, so the page has to be set up before it.
                if (auto *pages = preview.findChild<QPrintPreviewWidget *>())
                    pages->updatePreview();
            });
        }
    }
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        preview.resize(screen->availableSize() * 4 / 5);
    preview.exec();
}
