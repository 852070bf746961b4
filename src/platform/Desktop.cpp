/*
 * Carries the program's dealings with its surroundings: message boxes, password and file prompts,
 * ending the process, the single-instance lock and opening documents. Callers reach it through
 * desktop(), which yields an installed replacement or else the one Qt-backed object built on first
 * use. A message box request is translated into Qt's buttons and icon, shown modally, and its
 * result translated back. The instance lock is claimed at the first question about another copy
 * and kept in that same object until the application object goes.
 */
#include "Desktop.h"
#include "Fonts.h"
#include "Twips.h"

#include "CommonDialog.h"

#include <QApplication>
#include <QDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QLockFile>
#include <QGridLayout>
#include <QMessageBox>
#include <QProcess>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QMessageBox::Icon qtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None:
        return QMessageBox::NoIcon;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// Ok is the fallback for a value outside the enumeration, so the box still has a button to close
// it with.
QMessageBox::StandardButtons qtButtons(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
        return QMessageBox::Ok;
    case MsgButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    case MsgButtons::AbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

/// What a box closed without a button press (Escape, close box) answers.
MsgResult dismissResult(MsgButtons buttons)
{
    // The answer is a button the box really offers: a YesNo box has no Cancel, so closing it
    // counts as No, and an AbortRetryIgnore box gives Abort.
    switch (buttons) {
    case MsgButtons::Ok:
        return MsgResult::Ok;
    case MsgButtons::YesNo:
        return MsgResult::No;
    case MsgButtons::AbortRetryIgnore:
        return MsgResult::Abort;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel:
        return MsgResult::Cancel;
    }
    return MsgResult::Cancel;
}

QMessageBox::StandardButton qtButton(MsgResult result)
{
    switch (result) {
    case MsgResult::Ok:
        return QMessageBox::Ok;
    case MsgResult::Cancel:
        return QMessageBox::Cancel;
    case MsgResult::Yes:
        return QMessageBox::Yes;
    case MsgResult::No:
        return QMessageBox::No;
    case MsgResult::Retry:
        return QMessageBox::Retry;
    case MsgResult::Abort:
        return QMessageBox::Abort;
    case MsgResult::Ignore:
        return QMessageBox::Ignore;
    }
    return QMessageBox::NoButton;
}

// The button set is needed only for numbers that match no button: 0 from an AbortRetryIgnore box,
// for example, falls to the default case and becomes Abort.
MsgResult fromQt(int button, MsgButtons buttons)
{
    switch (button) {
    case QMessageBox::Ok:
        return MsgResult::Ok;
    case QMessageBox::Cancel:
        return MsgResult::Cancel;
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    case QMessageBox::Retry:
        return MsgResult::Retry;
    case QMessageBox::Abort:
        return MsgResult::Abort;
    case QMessageBox::Ignore:
        return MsgResult::Ignore;
    default:
        return dismissResult(buttons);
    }
}

// Falls back to the numeric user id, such as 1000, so the name is not empty even when neither
// variable is set. instanceLockPath() relies on it to keep users' folders apart.
QString currentUserName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("LOGNAME");
    if (name.isEmpty())
        name = QString::number(::getuid());
    return name;
}

class RealDesktop final : public Desktop {
public:
    MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title,
                         std::optional<MsgResult> defaultButton) override
    {
        QString shown = text;
        // The pairs must go first: "a\r\nb" becomes "a\nb", while replacing single carriage
        // returns first would leave two line breaks.
        shown.replace(u"\r\n"_s, u"\n"_s);
        shown.replace(u'\r', u'\n');
        QMessageBox box(qtIcon(icon), title, shown, qtButtons(buttons), QApplication::activeWindow());
        box.setWindowModality(Qt::ApplicationModal);
        // Without this Qt guesses the format, and a message containing markup-like text could be
        // rendered instead of shown literally.
        box.setTextFormat(Qt::PlainText);
        if (buttons == MsgButtons::YesNo)
            box.setEscapeButton(QMessageBox::No);
        if (defaultButton)
            box.setDefaultButton(qtButton(*defaultButton));
        // A short message still gets a box wide enough for its title.
        if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
            grid->addItem(new QSpacerItem(Twips::toPx(3600), 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                          grid->rowCount(), 0, 1, grid->columnCount());
        return fromQt(box.exec(), buttons);
    }

    // Cancelling returns nullopt, while confirming an empty line returns an empty string; callers
    // have to tell the two apart.
    std::optional<QString> askPassword(const QString &prompt, const QString &title) override
    {
        // A small box in the look of the program's own: the prompt, a hidden line, 确定 and 取消.
        QDialog box(QApplication::activeWindow());
        box.setWindowTitle(title);
        box.setWindowModality(Qt::ApplicationModal);
        box.setFont(Fonts::song(9));
        auto *layout = new QVBoxLayout(&box);
        const int margin = Twips::toPx(120);
        layout->setContentsMargins(margin, margin, margin, margin);
        auto *label = new QLabel(prompt, &box);
        auto *line = new QLineEdit(&box);
        line->setEchoMode(QLineEdit::Password);
        line->setMinimumWidth(Twips::toPx(3600));
        auto *buttons = new QHBoxLayout;
        auto *ok = new QPushButton(u"确定"_s, &box);
        auto *cancel = new QPushButton(u"取消"_s, &box);
        ok->setDefault(true);
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addWidget(label);
        layout->addWidget(line);
        layout->addLayout(buttons);
        QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
        QObject::connect(cancel, &QPushButton::clicked, &box, &QDialog::reject);
        if (box.exec() != QDialog::Accepted)
            return std::nullopt;
        return line->text();
    }

    std::optional<QString> fileDialog(const FileDialogRequest &request) override
    {
        QFileDialog dialog(QApplication::activeWindow(), request.title, request.initialDir);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setWindowModality(Qt::ApplicationModal);
        const QString filter = qtFileFilter(request.filter);
        // Splitting an empty string would give one empty entry, so an empty filter is turned into
        // an empty list and the filter setup is skipped.
        const QStringList filters = filter.isEmpty() ? QStringList{} : filter.split(u";;"_s);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            // The requested index counts from 1 and is clamped to the list: with three filters, 0
            // selects the first and 5 the third. The check for an empty list above keeps the
            // bounds in order.
            const int index = qBound(1, request.filterIndex, static_cast<int>(filters.size())) - 1;
            dialog.selectNameFilter(filters.at(index));
        }
        if (request.kind == FileDialogRequest::Save) {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            // A name typed without an extension gets the one of the chosen filter.
            const auto setSuffixFrom = [&dialog](const QString &nameFilter) {
                // For "Text (*.txt *.log)" the part after the last "(*." is "txt *.log)", which is
                // cut at the bracket and then at the space to "txt". "(*.*)" leaves "*", and "(*)"
                // has no match, so both clear the suffix and the typed name stays as it is.
                const qsizetype star = nameFilter.lastIndexOf(u"(*."_s);
                QString suffix = star < 0 ? QString{} : nameFilter.mid(star + 3);
                suffix = suffix.section(u')', 0, 0).section(u' ', 0, 0);
                dialog.setDefaultSuffix(suffix.contains(u'*') ? QString{} : suffix);
            };
            if (!filters.isEmpty())
                setSuffixFrom(dialog.selectedNameFilter());
            // Follows later filter changes by the user; the direct call above covers the filter
            // selected before the dialog opens.
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, setSuffixFrom);
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
        }
        if (!request.fileName.isEmpty())
            dialog.selectFile(request.fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath());
    }

    void endProcess(int exitCode) override
    {
        // QCoreApplication::exit only asks the event loop to stop and then returns, so code after
        // this call still runs. The flag lets it find out through processEnded(), and it is not
        // cleared again.
        m_ended = true;
        QCoreApplication::exit(exitCode);
    }

    bool processEnded() const override { return m_ended; }

    bool anotherInstanceRunning() override
    {
        // The lock is claimed once and held until the process ends; asking again (Main after a
        // logout) answers from that first attempt.
        if (!m_lockTried) {
            m_lockTried = true;
            m_lock = claimLockFile(instanceLockPath());
            // A null lock counts as another running copy, whatever kept claimLockFile() from
            // getting it.
            m_otherRunning = !m_lock;
            // Given back when the application object goes, while the runtime folder still exists.
            if (m_lock)
                qAddPostRoutine([] { static_cast<RealDesktop &>(realDesktop()).releaseLock(); });
        }
        return m_otherRunning;
    }

    QString programDirectory() override { return QCoreApplication::applicationDirPath(); }

    bool openDocument(const QString &path) override
    {
        // QDesktopServices::openUrl reports success as soon as the launcher starts, even when
        // it then finds no program for the file (xdg-open exits 3 or 4): run the launcher and
        // read its exit status. A launcher that is still running after a few seconds is running
        // the program itself, and is left to it.
        const QString launcher = QStandardPaths::findExecutable(u"xdg-open"_s);
        if (launcher.isEmpty())
            return false;
        // Allocated on the heap and owned by the application, because destroying a QProcess kills
        // a program that is still running. The finished signal disposes of it, even long after
        // this method has returned.
        auto *process = new QProcess(qApp);
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->start(launcher, {path});
        if (!process->waitForStarted(5000)) {
            // A process that failed to start does not emit finished, so it has to be disposed of
            // here.
            process->deleteLater();
            return false;
        }
        if (!process->waitForFinished(5000))
            return true;
        // The process object is still valid although finished has fired, since deleteLater waits
        // for the event loop. Exit code 0 gives true; 3 or a crash gives false.
        return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    }

    void beep() override { QApplication::beep(); }

    // Destroying the lock object unlocks the file. The remembered answer stays, so
    // anotherInstanceRunning() does not claim the lock again.
    void releaseLock() { m_lock.reset(); }

private:
    bool m_ended = false;
    bool m_lockTried = false;
    bool m_otherRunning = false;
    std::unique_ptr<QLockFile> m_lock;
};

// Not owned; null means the real desktop is in use.
Desktop *g_installed = nullptr;
quint64 g_generation = 0;

} // namespace

Desktop &realDesktop()
{
    static RealDesktop real;
    return real;
}

// Chosen anew at each call, so a reference kept across setDesktop() may point to the previous
// object.
Desktop &desktop()
{
    return g_installed ? *g_installed : realDesktop();
}

// The caller keeps ownership and must pass nullptr before the replacement is destroyed. The
// generation rises on every call, also for nullptr or the same pointer: installing and removing
// one replacement takes it from 0 to 2.
void setDesktop(Desktop *replacement)
{
    g_installed = replacement;
    ++g_generation;
}

quint64 desktopGeneration()
{
    return g_generation;
}

// Without a runtime folder the lock goes into a folder under the temporary directory that carries
// the user's name, so different users do not block each other.
QString instanceLockPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir(QDir::tempPath()).filePath(u"halvenor-"_s + currentUserName());
    return QDir(folder).filePath(u"halvenor.lock"_s);
}

std::unique_ptr<QLockFile> claimLockFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto lock = std::make_unique<QLockFile>(path);
    // Never steal a live copy's lock by age; a crashed copy's lock (its process is gone) is
    // still recognised as stale and taken over.
    lock->setStaleLockTime(0);
    // A timeout of 0 means no waiting: a lock held by a live process gives nullptr at once.
    // Otherwise the caller owns the lock and holds it for as long as the returned object lives.
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

QString appTitle()
{
    return u"Halvenor"_s;
}

// Goes through desktop(), so an installed replacement answers in place of a box on the screen.
MsgResult MsgBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title,
                 std::optional<MsgResult> defaultButton)
{
    return desktop().messageBox(text, buttons, icon, title, defaultButton);
}
