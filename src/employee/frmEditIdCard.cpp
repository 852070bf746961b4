// The employee form's use of 身份证号: what a valid number says fills the empty fields it
// answers, and a save asks before storing a number that looks wrong or belongs to someone else.

#include "frmEdit.h"

#include "text/Age.h"
#include "text/IdCard.h"
#include "core/Value.h"
#include "platform/Desktop.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace {

constexpr size_t IdCardBox = 0; // TxtPersonal(0), 身份证号
constexpr size_t SexList = 0;   // cboPersonal(0), 性别
constexpr size_t BirthDate = 0; // txtDate(0), 出生日期
constexpr size_t AgeBox = 0;    // txtCorp(0), 年龄
constexpr int BasicPage = 0;    // 基本档案, the page that holds 身份证号

} // namespace

void frmEdit::TxtPersonal_LostFocus(int index)
{
    if (static_cast<size_t>(index) != IdCardBox)
        return;
    const IdCard card = IdCard::read(TxtPersonal[IdCardBox]->text());
    if (!card.isValid())
        return;

    if (txtDate[BirthDate]->text().trimmed().isEmpty())
        txtDate[BirthDate]->setText(Value::formatDate(card.birthDate));
    if (QComboBox *sex = cboPersonal[SexList]; sex->currentText().trimmed().isEmpty()) {
        sex->setCurrentIndex(sex->findText(card.sexText()));
        sex->setEditText(card.sexText());
    }
    // The age only from a birth date the form shows too, so that the two never disagree.
    QLineEdit *age = txtCorp[AgeBox];
    if (age->text().trimmed().isEmpty() && Value::parseDate(txtDate[BirthDate]->text()) == card.birthDate) {
        const QString years = QString::number(IdCard::ageOn(card.birthDate, QDate::currentDate()));
        if (years.size() <= maxCharacters(age))
            age->setText(years);
    }
}

void frmEdit::ageFromBirthDate()
{
    const std::optional<QDate> birth = Value::parseDate(txtDate[BirthDate]->text());
    if (!birth)
        return; // without a birth date the stored age stands
    const std::optional<int> years = Age::on(*birth, QDate::currentDate());
    QLineEdit *age = txtCorp[AgeBox];
    if (years)
        age->setText(QString::number(*years));
}

void frmEdit::fillFromIdCardBeforeSave()
{
    if (focusWidget() == TxtPersonal[IdCardBox]->editor())
        TxtPersonal_LostFocus(int(IdCardBox));
}

bool frmEdit::confirmIdCard(const EmployeeSave &save)
{
    if (TxtPersonal[IdCardBox]->text().trimmed().isEmpty())
        return true;
    // What is wrong with the number itself, or where it disagrees with the fields it answers.
    if (const QStringList doubts = save.idCardDoubts(); !doubts.isEmpty() && !askSaveAnyway(doubts.join(u"\r\n"_s)))
        return false;
    if (const QString holder = save.idCardHolder(); !holder.isEmpty())
        return askSaveAnyway(holder + u"已登记了同一个身份证号。"_s);
    return true;
}

bool frmEdit::askSaveAnyway(const QString &text)
{
    if (MsgBox(text + u"\r\n是否仍然保存?"_s, MsgButtons::YesNo, MsgIcon::Information) == MsgResult::Yes)
        return true;
    stbEdit->setCurrentIndex(BasicPage);
    TxtPersonal[IdCardBox]->setFocus(Qt::OtherFocusReason);
    return false;
}
