/*
 * Lets the user tick the columns a roster prints and hands them back by name. The constructor
 * fixes the order of the list once, and ticking never moves an item, so chosen() reads both the
 * choice and its print order from the list itself. The OK handler closes the dialog only after the
 * choice has passed the test for emptiness and then the caller's check.
 */
#include "RosterColumnsDialog.h"

#include "RosterColumns.h"
#include "platform/Desktop.h"
#include "platform/DialogButtons.h"
#include "platform/Fonts.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

RosterColumnsDialog::RosterColumnsDialog(const QStringList &available, const QStringList &chosen,
                                         std::function<QString(const QStringList &)> check, QWidget *parent)
    : QDialog(parent), m_check(std::move(check))
{
    setWindowTitle(u"选择列"_s);
    setFont(Fonts::song());
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(u"花名册打印的列(&L):"_s, this);
    layout->addWidget(label);
    lstColumns = new QListWidget(this);
    label->setBuddy(lstColumns);
    layout->addWidget(lstColumns);

    // The chosen columns first, in their order; then the others as the list holds them.
    QStringList order;
    // A remembered name the table no longer has is dropped here, so it cannot be ticked or
    // returned.
    for (const QString &name : chosen)
        if (name == RosterColumns::RowNumber || available.contains(name))
            order << name;
    for (const QString &name : QStringList{RosterColumns::RowNumber} + available)
        if (!order.contains(name))
            order << name;
    // The list widget is the items' parent, so it owns them and appends each one as it is made.
    for (const QString &name : std::as_const(order)) {
        auto *item = new QListWidgetItem(name, lstColumns);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }
    tick(chosen);

    auto *buttons = new DialogButtons(this);
    cmdOK = buttons->add(u"确定"_s, QDialogButtonBox::AcceptRole);
    cmdDefault = buttons->add(u"默认(&D)"_s, QDialogButtonBox::ActionRole);
    cmdCancel = buttons->add(u"取消"_s, QDialogButtonBox::RejectRole);
    cmdOK->setDefault(true);
    layout->addWidget(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &RosterColumnsDialog::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Replaces the ticks but not the order: the usual columns print in the places they already
    // have in the list.
    connect(cmdDefault, &QPushButton::clicked, this, [this] { tick(RosterColumns::defaults()); });
    resize(sizeHint().width() + 80, 520);
}

void RosterColumnsDialog::tick(const QStringList &names)
{
    for (int i = 0; i < lstColumns->count(); ++i) {
        QListWidgetItem *item = lstColumns->item(i);
        item->setCheckState(names.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList RosterColumnsDialog::chosen() const
{
    QStringList names;
    for (int i = 0; i < lstColumns->count(); ++i)
        if (lstColumns->item(i)->checkState() == Qt::Checked)
            names << lstColumns->item(i)->text();
    return names;
}

void RosterColumnsDialog::cmdOK_Click()
{
    const QStringList names = chosen();
    if (names.isEmpty()) {
        MsgBox(u"请至少选择一列!"_s, MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    // Without a check every choice that is not empty is accepted; an empty text from the check
    // means no objection.
    if (const QString refusal = m_check ? m_check(names) : QString(); !refusal.isEmpty()) {
        MsgBox(refusal, MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    accept();
}
