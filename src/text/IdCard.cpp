#include "text/IdCard.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

constexpr int NewLength = 18;
constexpr int OldLength = 15;
constexpr int AreaDigits = 6;
constexpr int BodyDigits = 17;

bool allDigits(QStringView text)
{
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

int digit(QChar c)
{
    return c.unicode() - u'0';
}

} // namespace

QChar IdCard::checkCharacter(QStringView digits)
{
    static constexpr std::array<int, BodyDigits> weights{7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static constexpr char16_t characters[] = u"10X98765432";
    int sum = 0;
    for (int i = 0; i < BodyDigits; ++i)
        sum += digit(digits[i]) * weights[static_cast<size_t>(i)];
    return QChar(characters[sum % 11]);
}

int IdCard::ageOn(const QDate &birth, const QDate &day)
{
    int age = day.year() - birth.year();
    if (day.month() < birth.month() || (day.month() == birth.month() && day.day() < birth.day()))
        --age;
    return age;
}

IdCard IdCard::read(const QString &text, const QDate &today)
{
    IdCard card;
    const QString typed = text.trimmed().toUpper();
    card.length = static_cast<int>(typed.size());

    if (card.length != NewLength && card.length != OldLength) {
        card.fault = Fault::Length;
        return card;
    }
    card.oldForm = card.length == OldLength;

    const QStringView view(typed);
    const QStringView body = card.oldForm ? view : view.left(BodyDigits);
    const bool lastOk = card.oldForm || allDigits(view.right(1)) || view.back() == u'X';
    if (!allDigits(body) || !lastOk) {
        card.fault = Fault::Characters;
        return card;
    }

    // The old form has no check character: its 18-character equivalent puts the century 19
    // before the birth year and the check character after the sequence number.
    QString full = typed;
    if (card.oldForm) {
        full = typed.left(AreaDigits) + u"19"_s + typed.mid(AreaDigits);
        full += checkCharacter(full);
    } else if (view.back() != checkCharacter(body)) {
        card.fault = Fault::CheckDigit;
        return card;
    }

    card.dateDigits = full.mid(AreaDigits, 8);
    const QDate birth = QDate::fromString(card.dateDigits, u"yyyyMMdd"_s);
    if (!birth.isValid()) {
        card.fault = Fault::NoSuchDate;
        return card;
    }
    if (birth > today) {
        card.fault = Fault::FutureDate;
        return card;
    }

    card.fault = Fault::None;
    card.number = full;
    card.birthDate = birth;
    card.sex = digit(full[BodyDigits - 1]) % 2 == 1 ? Sex::Male : Sex::Female;
    return card;
}

QString IdCard::sexText() const
{
    return sex == Sex::Male ? u"男"_s : u"女"_s;
}

QStringList IdCard::storedForms() const
{
    if (!isValid())
        return {};
    QStringList forms{number};
    if (number.mid(AreaDigits, 2) == u"19")
        forms << number.left(AreaDigits) + number.mid(AreaDigits + 2, OldLength - AreaDigits);
    return forms;
}
