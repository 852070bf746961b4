/*
 * Lets the user pick one name from a list in a modal dialog. The OK button and a double click both
 * end in cmdOK_Click, which emits chosen and then unloads the form; choose turns that signal into
 * a return value.
 */
#include "frmSheet.h"

#include "platform/DialogButtons.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int FormWidth = 4200;
constexpr int FormHeight = 3300;
constexpr int Margin = 120;
} // namespace

frmSheet::frmSheet(const QStringList &names, int preferred, QWidget *parent) : FixedDialog(FormWidth, FormHeight, parent)
{
    setWindowTitle(u"选择工作表"_s);
    setFont(Fonts::song(9));
    const int margin = Twips::toPx(Margin);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(margin / 2);
    lblSheet = new QLabel(u"工作簿中有多个工作表，请选择要导入的工作表："_s, this);
    lblSheet->setWordWrap(true);
    lstSheet = new QListWidget(this);
    lstSheet->addItems(names);
    // A preferred index outside the list falls back to the first name: with three names, both -1
    // and 3 select row 0.
    lstSheet->setCurrentRow(preferred >= 0 && preferred < names.size() ? preferred : 0);
    lblSheet->setBuddy(lstSheet);
    layout->addWidget(lblSheet);
    layout->addWidget(lstSheet, 1);

    auto *buttons = new DialogButtons(this, DialogButtons::Sizing::Exactly);
    buttons->setSpacingTwips(Margin / 2);
    cmdOK = buttons->add(u"确定"_s, DialogButtons::AcceptRole);
    cmdCancel = buttons->add(u"取消"_s, DialogButtons::RejectRole);
    layout->addWidget(buttons);
    setDefaultButton(cmdOK);
    setCancelButton(cmdCancel);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(lstSheet, &QListWidget::itemDoubleClicked, this, [this] { cmdOK_Click(); });
}

int frmSheet::choose(const QStringList &names, int preferred)
{
    // Stays -1 unless chosen is emitted. The lambda writes to this local by reference, which
    // relies on the modal showForm returning only after the dialog has ended.
    int answer = -1;
    auto *form = new frmSheet(names, preferred);
    connect(form, &frmSheet::chosen, form, [&answer](int index) { answer = index; });
    form->showForm(true);
    return answer;
}

void frmSheet::cmdOK_Click()
{
    // With no row selected the dialog stays open, so chosen never carries a negative index.
    if (lstSheet->currentRow() < 0)
        return;
    // Emitted before unload, so the answer is stored while the form is still there.
    emit chosen(lstSheet->currentRow());
    unload();
}

void frmSheet::cmdCancel_Click()
{
    unload();
}
