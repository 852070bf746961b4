#pragma once

#include <QString>

#include <memory>
#include <optional>

class QLockFile;

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgResult { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct FileDialogRequest {
    enum Kind { Open, Save } kind = Open;
    QString title;
    QString filter;   ///< "描述|*.ext|描述|*.ext|" as the windows write it
    int filterIndex = 1;
    QString fileName; ///< initial file name
    QString initialDir;
};

/// Everything the windows need from the desktop beyond their own widgets. One replaceable
/// place, so that tests answer message boxes and file dialogs and ending the process does not
/// end the test.
class Desktop {
public:
    virtual ~Desktop() = default;

    /// Shows a message box; "\r\n" in text is a line break. Returns the button pressed.
    /// defaultButton: the button Enter presses (the box's first button when none is named).
    virtual MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title,
                                 std::optional<MsgResult> defaultButton = std::nullopt) = 0;
    /// Shows a file dialog; nullopt when the user cancels.
    virtual std::optional<QString> fileDialog(const FileDialogRequest &request) = 0;
    /// Asks for a password (typed hidden) with prompt; nullopt when the user cancels.
    virtual std::optional<QString> askPassword(const QString &prompt, const QString &title) = 0;
    /// Ends the process: the event loop stops and no further window event runs.
    virtual void endProcess(int exitCode = 0) = 0;
    virtual bool processEnded() const = 0;
    /// True when another copy of the program runs for this user; the first call claims the lock.
    virtual bool anotherInstanceRunning() = 0;
    /// The folder that holds the program (and Data.mdb).
    virtual QString programDirectory() = 0;
    /// Opens a document with the program the desktop associates with it.
    virtual bool openDocument(const QString &path) = 0;
    virtual void beep() = 0;
};

/// The desktop in use (the real one unless a test installed its own).
Desktop &desktop();
/// Installs a desktop (not owned); nullptr restores the real one.
void setDesktop(Desktop *replacement);

/// The real desktop: Qt message boxes and file dialogs, a per-user lock file, QApplication::exit.
Desktop &realDesktop();
/// Counts the installs of a desktop: a deferred step queued for one desktop acts only while the
/// generation it saw is still the current one.
quint64 desktopGeneration();
/// The single-instance lock file of this user ("halvenor.lock" in the runtime folder).
QString instanceLockPath();
/// Claims the lock file at path for this process and holds it while the result lives; null
/// when a running process holds it. The lock of a process that is gone is taken over.
std::unique_ptr<QLockFile> claimLockFile(const QString &path);

/// The application title, used by most message boxes.
QString appTitle();

/// MsgBox as the windows call it: title defaults to the application title.
MsgResult MsgBox(const QString &text, MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                 const QString &title = appTitle(), std::optional<MsgResult> defaultButton = std::nullopt);
