#pragma once

#include "platform/Desktop.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct MessageRecord {
    QString text;
    MsgButtons buttons;
    MsgIcon icon;
    QString title;
    /// The button the box names as its default; nullopt when it leaves it to the box.
    std::optional<MsgResult> defaultButton = std::nullopt;
};

/// The desktop of the tests: records every message box and file dialog and answers them from
/// queues; ending the process is only recorded.
class FakeDesktop : public Desktop {
public:
    MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title,
                         std::optional<MsgResult> defaultButton = std::nullopt) override;
    std::optional<QString> fileDialog(const FileDialogRequest &request) override;
    std::optional<QString> askPassword(const QString &prompt, const QString &) override
    {
        passwordPrompts << prompt;
        return passwordAnswers.isEmpty() ? std::nullopt : passwordAnswers.takeFirst();
    }
    void endProcess(int exitCode) override;
    bool processEnded() const override { return ended; }
    bool anotherInstanceRunning() override { return otherInstance; }
    QString programDirectory() override { return programDir; }
    bool openDocument(const QString &path) override;
    void beep() override { ++beeps; }

    /// Answers for the next message boxes, in order; when empty the first button is pressed.
    QList<MsgResult> answers;
    /// Called for each message box before the queue is used (may open or close windows).
    std::function<void(const MessageRecord &)> onMessage;
    QList<MessageRecord> messages;

    /// Answers for the next file dialogs: a path, or nullopt for Cancel. When empty: Cancel.
    QList<std::optional<QString>> fileAnswers;
    QList<FileDialogRequest> fileRequests;

    /// Answers for the next password questions: the password, or nullopt for Cancel.
    QList<std::optional<QString>> passwordAnswers;
    QStringList passwordPrompts;

    bool ended = false;
    int endCount = 0;
    int exitCode = 0;
    bool otherInstance = false;
    QString programDir;
    QStringList openedDocuments;
    int beeps = 0;

    const MessageRecord &lastMessage() const { return messages.constLast(); }
    void clear();
};
