// The employee form's use of 身份证号: what a valid number says fills the empty fields it
// answers, and a save asks before storing a number that looks wrong or belongs to someone else.

#include "frmEdit.h"

#include "data/Connection.h"
#include "data/IdCard.h"
#include "data/Value.h"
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
constexpr size_t Age = 0;       // txtCorp(0), 年龄
constexpr int BasicPage = 0;    // 基本档案, the page that holds 身份证号

/// Why the number cannot be a 身份证号, in the user's words.
QString faultText(const IdCard &card)
{
    switch (card.fault) {
    case IdCard::Fault::None:
        break;
    case IdCard::Fault::Length:
        return u"身份证号应为18位(旧号码为15位),现在是%1位。"_s.arg(card.length);
    case IdCard::Fault::Characters:
        return u"身份证号只能由数字组成,18位号码的最后一位可以是X。"_s;
    case IdCard::Fault::CheckDigit:
        return u"身份证号校验位不正确,号码中可能有输错的数字。"_s;
    case IdCard::Fault::NoSuchDate:
        return u"身份证号中的出生日期%1不存在。"_s.arg(card.dateDigits);
    case IdCard::Fault::FutureDate:
        return u"身份证号中的出生日期%1晚于今天。"_s.arg(card.dateDigits);
    }
    return {};
}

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
    QLineEdit *age = txtCorp[Age];
    if (age->text().trimmed().isEmpty() && Value::parseDate(txtDate[BirthDate]->text()) == card.birthDate) {
        const QString years = QString::number(IdCard::ageOn(card.birthDate, QDate::currentDate()));
        if (years.size() <= age->maxLength())
            age->setText(years);
    }
}

bool frmEdit::confirmIdCard()
{
    const QString typed = TxtPersonal[IdCardBox]->text();
    if (typed.trimmed().isEmpty())
        return true;

    // What is wrong with the number itself, or where it disagrees with the fields it answers.
    // A date the date box would not take is left to the save, which refuses it.
    const IdCard card = IdCard::read(typed);
    QStringList doubts;
    if (!card.isValid()) {
        doubts << faultText(card);
    } else {
        const QString birth = txtDate[BirthDate]->text().trimmed();
        if (const auto date = Value::parseDate(birth); date && *date != card.birthDate)
            doubts << u"身份证号中的出生日期是%1,与出生日期%2不符。"_s.arg(Value::formatDate(card.birthDate), birth);
        const QString sex = cboPersonal[SexList]->currentText().trimmed();
        if (!sex.isEmpty() && sex != card.sexText())
            doubts << u"身份证号表明性别为%1,与性别%2不符。"_s.arg(card.sexText(), sex);
    }
    if (!doubts.isEmpty() && !askSaveAnyway(doubts.join(u"\r\n"_s)))
        return false;

    if (const QString holder = idCardHolder(typed); !holder.isEmpty())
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

QString frmEdit::idCardHolder(const QString &typed)
{
    // A valid number is looked for under each form it may be stored in (the old 15-digit one
    // and the 18-character one, X in either case); any other text as it stands.
    const IdCard card = IdCard::read(typed);
    const QStringList forms = card.isValid() ? card.storedForms() : QStringList{typed.trimmed().toUpper()};
    QString sql = u"select 员工编号, 姓名 from 员工详细资料 where upper(trim(身份证号)) in (?"_s;
    QVariantList params{forms.first()};
    for (qsizetype i = 1; i < forms.size(); ++i) {
        sql += u", ?"_s;
        params << forms[i];
    }
    sql += u')';
    // When changing, the record being written is the one loaded, whatever its number becomes.
    if (!blnAdding) {
        sql += u" and 员工编号 <> ?"_s;
        params << gCurEmpNo;
    }
    sql += u" order by 员工编号"_s;

    Recordset rs;
    rs.open(sql, *gConnection, CursorType::ForwardOnly, LockType::ReadOnly, params);
    if (rs.eof())
        return {};
    return u"员工编号为%1的员工%2"_s.arg(rs.field(u"员工编号"_s).text(), rs.field(u"姓名"_s).text());
}
