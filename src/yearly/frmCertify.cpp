/*
 * Records the yearly certification of the people whose numbers the caller passes in. The
 * constructor builds the controls, and Form_Load disables the main window, names the people and
 * looks up the state for the first date; Form_Unload enables the main window again. Each change of
 * date repeats that lookup when exactly one person is concerned. OK writes through
 * Certification::record, tells how many were added or already certified, and closes the form;
 * after a failure the form stays open with its input.
 */
#include "frmCertify.h"

#include "YearRecords.h"
#include "YearWindows.h"

#include "platform/Desktop.h"
#include "platform/DialogButtons.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Twips::px;

namespace {

constexpr int FormWidth = 5400;
constexpr int FormHeight = 3000;
constexpr int NoteLength = 255;

} // namespace

frmCertify::frmCertify(QStringList numbers, QWidget *parent)
    : FixedDialog(FormWidth, FormHeight, parent), m_numbers(std::move(numbers))
{
    setObjectName(u"frmCertify"_s);
    setWindowTitle(u"资格认证"_s);
    setFont(Fonts::song(9));

    lblWho = new QLabel(this);
    lblWho->setObjectName(u"lblWho"_s);
    dtpDate = YearWindows::dateBox(this, u"dtpDate"_s);
    cboWay = new QComboBox(this);
    cboWay->setObjectName(u"cboWay"_s);
    // Items added to an empty combo box make the first one current, so a way is chosen from the
    // start and cmdOK_Click can pass currentText without a check.
    cboWay->addItems(certificationWays());
    txtNote = new QLineEdit(this);
    txtNote->setObjectName(u"txtNote"_s);
    txtNote->setMaxLength(NoteLength);
    lblState = new QLabel(this);
    lblState->setObjectName(u"lblState"_s);
    lblState->setWordWrap(true);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(px(120));
    fields->setVerticalSpacing(px(90));
    fields->addWidget(new QLabel(u"人员:"_s, this), 0, 0);
    fields->addWidget(lblWho, 0, 1);
    fields->addWidget(YearWindows::buddyLabel(u"认证日期(&T):"_s, dtpDate, this), 1, 0);
    fields->addWidget(dtpDate, 1, 1, Qt::AlignLeft);
    fields->addWidget(YearWindows::buddyLabel(u"认证方式(&W):"_s, cboWay, this), 2, 0);
    fields->addWidget(cboWay, 2, 1, Qt::AlignLeft);
    fields->addWidget(YearWindows::buddyLabel(u"备注(&N):"_s, txtNote, this), 3, 0);
    fields->addWidget(txtNote, 3, 1);
    fields->addWidget(lblState, 4, 0, 1, 2);
    fields->setColumnStretch(1, 1);

    auto *buttons = new DialogButtons(this);
    cmdOK = buttons->add(u"确定(&O)"_s, DialogButtons::AcceptRole);
    cmdCancel = buttons->add(u"取消(&C)"_s, DialogButtons::RejectRole);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    // In a dialog a focused auto-default button takes over the Enter key. With this off, the
    // default set below decides.
    for (QPushButton *button : {cmdOK, cmdCancel})
        button->setAutoDefault(false);
    setDefaultButton(cmdOK);
    setCancelButton(cmdCancel);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(px(120), px(120), px(120), px(120));
    outer->setSpacing(px(120));
    outer->addLayout(fields);
    outer->addStretch(1);
    outer->addWidget(buttons);

    // Connected after dateBox has set today, so building the form starts no lookup; Form_Load
    // makes the first one.
    connect(dtpDate, &QDateEdit::dateChanged, this, &frmCertify::dtpDate_Change);
    connect(cmdOK, &QPushButton::clicked, this, &frmCertify::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { unload(UnloadMode::Code); });
}

void frmCertify::Form_Load()
{
    enableMainWindow(false, this);
    skipOnError([this] { lblWho->setText(YearWindows::whoText(*gConnection, m_numbers)); });
    // The date was set before its signal was connected, so the line for today has to be asked for
    // here.
    dtpDate_Change();
    centre();
}

void frmCertify::Form_Unload(bool &)
{
    enableMainWindow(true, this);
}

void frmCertify::dtpDate_Change()
{
    // Cleared before anything else, so the line for the former year does not stay when the new
    // year has no certification or the lookup fails.
    lblState->clear();
    if (m_numbers.size() != 1)
        return;
    // Only the year counts: 2027-1-1 and 2027-12-31 give the same answer.
    const int year = dtpDate->date().year();
    skipOnError([this, year] {
        if (Certification::isCertified(*gConnection, m_numbers.first(), year))
            lblState->setText(u"%1年度已认证，不再重复记录。"_s.arg(year));
    });
}

void frmCertify::cmdOK_Click()
{
    if (m_numbers.isEmpty())
        return;
    CertifyResult result;
    try {
        result = Certification::record(*gConnection, m_numbers, dtpDate->date(), cboWay->currentText(), txtNote->text());
    } catch (const std::exception &error) {
        YearWindows::reportRefusal(error);
        return;
    }
    // Three outcomes: nobody was certified before, nobody was added, or a mix. With added at 3 and
    // two numbers in already, the last message tells of 3 recorded and 2 left as they were.
    const int year = dtpDate->date().year();
    if (result.already.isEmpty())
        MsgBox(u"认证成功!"_s, MsgButtons::Ok, MsgIcon::Information);
    else if (result.added == 0)
        MsgBox(u"%1年度已认证，未重复记录。"_s.arg(year), MsgButtons::Ok, MsgIcon::Information);
    else
        MsgBox(u"已记录 %1 人的资格认证；%2 人%3年度已认证，未重复记录。"_s.arg(result.added).arg(result.already.size()).arg(year),
               MsgButtons::Ok, MsgIcon::Information);
    unload(UnloadMode::Code);
}
