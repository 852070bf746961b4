/*
 * Turns the progress calls of an index build into a wait cursor and, for a longer build, a modal
 * window. One static Build carries the state between calls: the first call with done below total
 * starts it, later ones update it, and a call with done at or above total ends it and restores the
 * cursor.
 */
#include "IndexBuildProgress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>

using namespace Qt::StringLiterals;

namespace {

// A build shorter than this passes under the wait cursor alone.
constexpr int QuietMs = 400;

struct Build {
    QElapsedTimer since;
    QPointer<QProgressDialog> dialog;
    bool running = false;
};

Build &build()
{
    static Build state;
    return state;
}

} // namespace

void showIndexBuildProgress(qint64 done, qint64 total)
{
    Build &b = build();
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (!b.running) {
        // A finished count with no build running changes nothing, so each cursor override is
        // paired with one restore.
        if (done >= total)
            return;
        b.running = true;
        b.since.start();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    if (done >= total) {
        // The QPointer turns null with the delete, so a later build starts without a window.
        delete b.dialog;
        b.running = false;
        QApplication::restoreOverrideCursor();
        return;
    }
    if (!b.dialog && b.since.elapsed() >= QuietMs) {
        b.dialog = new QProgressDialog(u"正在为查询建立索引，只在第一次打开此数据库时进行，请稍候……"_s, QString(), 0, 100);
        b.dialog->setWindowTitle(u"建立查询索引"_s);
        // Nothing else may be touched while the connection is being opened.
        b.dialog->setWindowModality(Qt::ApplicationModal);
        b.dialog->setMinimumDuration(0);
        b.dialog->setAutoClose(false);
        b.dialog->setAutoReset(false);
        b.dialog->show();
    }
    if (b.dialog) {
        // Integer division rounds down: 999 of 1000 gives 99, so the bar stays below 100 until the
        // build ends.
        b.dialog->setValue(total > 0 ? int(done * 100 / total) : 0);
        b.dialog->setLabelText(u"正在为查询建立索引，只在第一次打开此数据库时进行，请稍候……\n已完成 %1 / %2 名人员"_s
                                   .arg(done)
                                   .arg(total));
        // Paint the window; input stays blocked by its modality.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}
