/*
 * Answers the program's dialogs without showing them, recording each request and taking the reply
 * from a queue the test filled beforehand. An empty queue gives the first button for a message box
 * and Cancel for a file dialog.
 */
#include "FakeDesktop.h"

namespace {
MsgResult firstButton(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel:
        return MsgResult::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
        return MsgResult::Yes;
    case MsgButtons::RetryCancel:
        return MsgResult::Retry;
    case MsgButtons::AbortRetryIgnore:
        return MsgResult::Abort;
    }
    // Reached only for a value outside the cases above.
    return MsgResult::Ok;
}
} // namespace

MsgResult FakeDesktop::messageBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title,
                                   std::optional<MsgResult> defaultButton)
{
    messages.append({text, buttons, icon, title, defaultButton});
    // Runs before the queue is read, so the handler can still put in the answer to this very box.
    if (onMessage)
        onMessage(messages.constLast());
    if (!answers.isEmpty())
        return answers.takeFirst();
    return firstButton(buttons);
}

std::optional<QString> FakeDesktop::fileDialog(const FileDialogRequest &request)
{
    fileRequests.append(request);
    if (fileAnswers.isEmpty())
        return std::nullopt;
    return fileAnswers.takeFirst();
}

void FakeDesktop::endProcess(int code)
{
    // Returns to the caller, so the code after the call goes on running.
    ended = true;
    ++endCount;
    exitCode = code;
}

bool FakeDesktop::openDocument(const QString &path)
{
    openedDocuments.append(path);
    return true;
}

void FakeDesktop::clear()
{
    // The handler, program directory and other-instance setting stay as the test set them.
    answers.clear();
    messages.clear();
    fileAnswers.clear();
    fileRequests.clear();
    ended = false;
    endCount = 0;
    openedDocuments.clear();
    beeps = 0;
}
