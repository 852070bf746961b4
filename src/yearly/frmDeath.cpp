/*
 * Registers a death for the people passed in, or undoes the registration of a single person.
 * Form_Load decides which: if one person is given and an entry exists, the form shows it locked
 * and offers the undo, otherwise it takes a date and a note. Both actions ask first, write through
 * DeathRegister, emit changedDeaths, report success and end in done, which reloads the main
 * window's list and closes the form. A refusal or a declined question leaves the form open. The
 * main window is disabled from Form_Load to Form_Unload.
 */
#include "frmDeath.h"

#include "YearRecords.h"
#include "YearWindows.h"

#include "core/Value.h"
#include "platform/Desktop.h"
#include "platform/DialogButtons.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Twips::px;

namespace {

constexpr int FormWidth = 6300; // the line about a registration on one line
constexpr int FormHeight = 2700;
constexpr int NoteLength = 255;

} // namespace

frmDeath::frmDeath(QStringList numbers, QWidget *parent)
    : FixedDialog(FormWidth, FormHeight, parent), m_numbers(std::move(numbers))
{
    setObjectName(u"frmDeath"_s);
    setWindowTitle(u"去世登记"_s);
    setFont(Fonts::song(9));

    lblWho = new QLabel(this);
    lblWho->setObjectName(u"lblWho"_s);
    dtpDate = YearWindows::dateBox(this, u"dtpDate"_s);
    txtNote = new QLineEdit(this);
    txtNote->setObjectName(u"txtNote"_s);
    // Limits the note to 255 characters, whether typed, pasted or set from a stored entry.
    txtNote->setMaxLength(NoteLength);
    lblState = new QLabel(this);
    lblState->setObjectName(u"lblState"_s);
    lblState->setWordWrap(true);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(px(120));
    fields->setVerticalSpacing(px(90));
    fields->addWidget(new QLabel(u"人员:"_s, this), 0, 0);
    fields->addWidget(lblWho, 0, 1);
    fields->addWidget(YearWindows::buddyLabel(u"去世日期(&T):"_s, dtpDate, this), 1, 0);
    fields->addWidget(dtpDate, 1, 1, Qt::AlignLeft);
    fields->addWidget(YearWindows::buddyLabel(u"备注(&N):"_s, txtNote, this), 2, 0);
    fields->addWidget(txtNote, 2, 1);
    fields->addWidget(lblState, 3, 0, 1, 2);
    fields->setColumnStretch(1, 1);

    auto *buttons = new DialogButtons(this);
    cmdOK = buttons->add(u"确定(&O)"_s, DialogButtons::AcceptRole);
    cmdUndo = buttons->add(u"恢复(&R)"_s, DialogButtons::ActionRole);
    cmdCancel = buttons->add(u"取消(&C)"_s, DialogButtons::RejectRole);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdUndo->setObjectName(u"cmdUndo"_s);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    // Keeps a focused button from taking over the Enter key, so the default button decides. That
    // matters when Form_Load moves the default to cmdCancel.
    for (QPushButton *button : {cmdOK, cmdUndo, cmdCancel})
        button->setAutoDefault(false);
    setDefaultButton(cmdOK);
    setCancelButton(cmdCancel);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(px(120), px(120), px(120), px(120));
    outer->setSpacing(px(120));
    outer->addLayout(fields);
    outer->addStretch(1);
    outer->addWidget(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &frmDeath::cmdOK_Click);
    connect(cmdUndo, &QPushButton::clicked, this, &frmDeath::cmdUndo_Click);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { unload(UnloadMode::Code); });
}

void frmDeath::Form_Load()
{
    enableMainWindow(false, this);
    // Switched off before the lookup, so that each early return below, or a failure, leaves the
    // undo unavailable. Only an entry that was found switches it on.
    cmdUndo->setEnabled(false);
    skipOnError([this] { lblWho->setText(YearWindows::whoText(*gConnection, m_numbers)); });
    // One person whose death is registered: the registration as stored, and its undo.
    skipOnError([this] {
        if (m_numbers.size() != 1)
            return;
        const auto entry = DeathRegister::of(*gConnection, m_numbers.first());
        if (!entry)
            return;
        dtpDate->setDate(entry->date);
        txtNote->setText(entry->note);
        // The stored values are for reading only: the undo passes just the person's number, so
        // edits here would have no effect.
        dtpDate->setEnabled(false);
        txtNote->setEnabled(false);
        cmdOK->setEnabled(false);
        cmdUndo->setEnabled(true);
        // cmdOK was the default and is now disabled. Enter closes the form instead of starting the
        // undo.
        setDefaultButton(cmdCancel);
        lblState->setText(u"已登记去世。恢复将撤销这次登记，状态恢复为登记前的“%1”。"_s.arg(entry->formerStatus));
    });
    centre();
}

void frmDeath::Form_Unload(bool &)
{
    enableMainWindow(true, this);
}

void frmDeath::cmdOK_Click()
{
    if (m_numbers.isEmpty())
        return;
    // Asked before the write; an answer other than Yes leaves the register and the form as they
    // are.
    if (MsgBox(u"确认要登记去世吗?"_s, MsgButtons::YesNo, MsgIcon::Information) != MsgResult::Yes)
        return;
    try {
        DeathRegister::record(*gConnection, m_numbers, dtpDate->date(), txtNote->text());
    } catch (const std::exception &error) {
        YearWindows::reportRefusal(error);
        return;
    }
    // Reached only when record returned without raising, so listeners never hear of a refused
    // registration. It comes before done, while the form is still loaded.
    emit changedDeaths();
    MsgBox(u"登记成功!"_s, MsgButtons::Ok, MsgIcon::Information);
    done();
}

void frmDeath::cmdUndo_Click()
{
    // The undo is for a single person, the same condition under which Form_Load enables the
    // button. It is checked again because the method is public and can be called without the
    // button.
    if (m_numbers.size() != 1)
        return;
    if (MsgBox(u"确认要撤销去世登记吗?"_s, MsgButtons::YesNo, MsgIcon::Information) != MsgResult::Yes)
        return;
    try {
        DeathRegister::undo(*gConnection, m_numbers.first());
    } catch (const std::exception &error) {
        YearWindows::reportRefusal(error);
        return;
    }
    emit changedDeaths();
    MsgBox(u"恢复成功!"_s, MsgButtons::Ok, MsgIcon::Information);
    done();
}

void frmDeath::done()
{
    // The grid shows the new status.
    if (MainServices *main = mainWindow())
        skipOnError([main] { main->ManageLoad(0); });
    // Outside skipOnError and after the reload, so the form closes also when there is no main
    // window.
    unload(UnloadMode::Code);
}
