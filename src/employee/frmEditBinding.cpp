// The employee form's binding: each control shows and writes the column its label names; loading,
// clearing and what a save is given all walk the control arrays by index.

#include "frmEdit.h"

#include "core/Value.h"
#include "platform/PictureBox.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The photo has no label to take its column from, so load and save share this name.
const QString PhotoColumn = u"照片路径"_s;

/// Shows a stored number whole, even one longer than the box lets the user type.
void setNumberText(QLineEdit *box, int length, const QString &text)
{
    // The limit comes first because QLineEdit cuts a text longer than its maximum. A stored 1234
    // gives max(3, 4) = 4 and is shown whole; 45 gives 3, which also undoes a wider limit left by
    // an earlier record.
    setMaxCharacters(box, std::max(length, int(Value::characterCount(text))));
    box->setText(text);
}

} // namespace

void frmEdit::subLoad()
{
    skipOnError([this] {
        Recordset &rs = openRecordset(u"select * from v员工详细资料 where 员工编号 = ?"_s, {gCurEmpNo});
        const bool found = !rs.eof();
        cmdEdit[0]->setEnabled(true);
        cmdEdit[1]->setEnabled(found);
        cmdEdit[3]->setEnabled(found);
        if (!found)
            return;

        auto text = [&rs](const QLabel *label) { return Value::toText(rs.field(label->text()).value()); };
        for (size_t i = 0; i < txtDate.size(); ++i)
            txtDate[i]->setText(text(lblDate[i]));
        for (int i = 0; i < StoredListsCut; ++i)
            setComboText(cboPersonal[i], text(lblCboPersonal[i]));

        const QString department = text(lblCboManage);
        cboManage->setCurrentIndex(cboManage->findText(department));
        strLoadedDept = department;

        for (size_t i = 0; i < TxtPersonal.size(); ++i)
            TxtPersonal[i]->setText(text(lblTxtPersonal[i]));
        for (int i = 0; i < BoundNumberBoxes; ++i)
            setNumberText(txtCorp[i], NumberLength, text(lblCorp[i]));
        setComboText(cboPersonal[LeaveKindList], text(lblCboPersonal[LeaveKindList]));
        setComboText(cboPersonal[StatusList], text(lblCboPersonal[StatusList]));

        // The photo: the stored picture, else the file; a missing or unreadable file shows
        // nothing but keeps its path.
        resetPhoto();
        mChosenPhoto.reset();
        strPhotoPath = rs.field(PhotoColumn).text().trimmed();
        rememberShown();
        // The form shows today's age; the stored one stays what a save compares with, so that
        // a save brings a stale stored age up to date.
        ageFromBirthDate();
        mBaseline = EmployeeSave::shownOf(fields());
        mStoredRow = EmployeeSave::storedRow(*gConnection, gCurEmpNo);
        showStoredPhoto();
    });
    skipOnError([this] { closeRecordset(); });
}

void frmEdit::subClear()
{
    for (QLineEdit *box : txtDate)
        box->clear();
    for (int i = 0; i < StoredListsCut; ++i)
        setComboText(cboPersonal[i], QString());
    for (TextBox *box : TxtPersonal)
        box->setText(QString());
    for (QLineEdit *box : txtCorp) {
        box->clear();
        setMaxCharacters(box, NumberLength);
    }
    resetPhoto();
    strPhotoPath.clear();
    mChosenPhoto.reset();
    mShown.clear();
    mStoredRow.clear();
    mBaseline = EmployeeSave::shownOf(fields());
}

EmployeeFields frmEdit::fields() const
{
    EmployeeFields fields;
    const int department = cboManage->currentIndex();
    // The save gets the id, not the name: with ids 5, 9 and 12 in intDeptId, position 2 gives 12.
    // No selection gives an empty value. at() throws if the list and the ids are out of step.
    fields.push_back({lblCboManage->text(), WriteRule::Department,
                      department < 0 ? QString() : QString::number(intDeptId.at(static_cast<size_t>(department)))});
    for (size_t i = 0; i < txtDate.size(); ++i)
        fields.push_back({lblDate[i]->text(), WriteRule::Date, txtDate[i]->text()});
    for (int i = 0; i < StoredListsCut; ++i)
        fields.push_back({lblCboPersonal[i]->text(), WriteRule::Text, cboPersonal[i]->currentText()});
    for (size_t i = 0; i < TxtPersonal.size(); ++i)
        fields.push_back({lblTxtPersonal[i]->text(), WriteRule::Text, TxtPersonal[i]->text()});
    for (int i = 0; i < BoundNumberBoxes; ++i)
        fields.push_back({lblCorp[i]->text(), WriteRule::Number, txtCorp[i]->text()});
    fields.push_back({PhotoColumn, WriteRule::Photo, strPhotoPath});
    // These two come last and under their own rule, outside the text rule of lists 0 to 12.
    for (int i : {LeaveKindList, StatusList})
        fields.push_back({lblCboPersonal[i]->text(), WriteRule::AsTyped, cboPersonal[i]->currentText()});
    return fields;
}

QWidget *frmEdit::boxOf(const QString &column) const
{
    if (lblCboManage->text() == column)
        return cboManage;
    for (size_t i = 0; i < TxtPersonal.size(); ++i)
        if (lblTxtPersonal[i]->text() == column)
            return TxtPersonal[i];
    for (size_t i = 0; i < cboPersonal.size(); ++i)
        if (lblCboPersonal[i]->text() == column)
            return cboPersonal[i];
    for (size_t i = 0; i < txtDate.size(); ++i)
        if (lblDate[i]->text() == column)
            return txtDate[i];
    // Reached for the number columns and the photo too, which are not searched, so a caller must
    // allow for null.
    return nullptr;
}

// Takes the snapshot from the controls and not from the row read, so a value a control cannot show
// exactly does not later look like an edit.
void frmEdit::rememberShown()
{
    mShown = EmployeeSave::shownOf(fields());
    mBaseline = mShown;
}

void frmEdit::showStoredPhoto()
{
    const QImage stored = Photos::decoded(EmployeeSave::storedPhoto(*gConnection, gCurEmpNo).bytes);
    if (!stored.isNull())
        imgPersonal->setPicture(stored);
    else if (!strPhotoPath.isEmpty())
        skipOnError([this] { imgPersonal->loadPicture(strPhotoPath); });
}

bool frmEdit::hasUnsavedChanges() const
{
    // Compared as a changing save compares, against what the form showed when nothing was pending.
    return cmdEdit[1]->isEnabled() && (mChosenPhoto || EmployeeSave(*gConnection, fields(), mBaseline, false, gCurEmpNo).hasChanges());
}
