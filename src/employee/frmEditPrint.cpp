// The employee form: printing the record card of what it shows.
#include "frmEdit.h"

#include "platform/DatePicker.h"
#include "printing/CardSource.h"
#include "printing/PrintPreview.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

using namespace Qt::StringLiterals;

// The form is both parent and receiver of the shortcut, so the connection ends with it.
void frmEdit::installPrintShortcut()
{
    // A shortcut, not a button: the form's layout stays as it is.
    auto *shortcut = new QShortcut(QKeySequence::Print, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { printCard(); });
}

CardRecord frmEdit::shownCard() const
{
    CardRecord card;
    card.values.insert(lblCboManage->text(), cboManage->currentText());
    for (std::size_t i = 0; i < TxtPersonal.size(); ++i)
        card.values.insert(lblTxtPersonal[i]->text(), TxtPersonal[i]->text());
    for (std::size_t i = 0; i < cboPersonal.size(); ++i)
        card.values.insert(lblCboPersonal[i]->text(), cboPersonal[i]->currentText());
    for (std::size_t i = 0; i < txtDate.size(); ++i)
        card.values.insert(lblDate[i]->text(), txtDate[i]->text());
    for (std::size_t i = 0; i < txtCorp.size(); ++i)
        card.values.insert(lblCorp[i]->text(), txtCorp[i]->text());
    card.photoPath = strPhotoPath;
    // The picture the form shows: the one chosen since the load, else the stored one.
    card.photo = mChosenPhoto ? mChosenPhoto->bytes
                              : (blnAdding ? QByteArray() : EmployeeSave::storedPhoto(*gConnection, gCurEmpNo).bytes);
    return card;
}

void frmEdit::printCard()
{
    // The call comes from a Qt signal, and an exception must not pass into the event loop.
    try {
        // The report gets a list of one card; gConnection must be set, as it is dereferenced for
        // the company name.
        RecordCardReport report({shownCard()}, companyName(*gConnection));
        showPrintPreview(report, this);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
