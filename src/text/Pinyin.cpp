#include "text/Pinyin.h"

#include "text/PinyinMatch.h"

#include <algorithm>
#include <array>

#include "PinyinReadings.inc"

using namespace Qt::StringLiterals;

namespace {

// Surnames that are read otherwise than the character's common word: at the start of a value
// these readings are offered first, beside the character's others.
struct Surname {
    const char16_t *characters;
    std::array<const char *, 2> syllables; // one per character
};
constexpr Surname Surnames[] = {
    {u"尉迟", {"yu", "chi"}},  // Yuchi, not weichi
    {u"万俟", {"mo", "qi"}},   // Moqi, not wansi
    {u"长孙", {"zhang", "sun"}},
    {u"曾", {"zeng"}},         // not ceng
    {u"单", {"shan"}},         // not dan
    {u"解", {"xie"}},          // not jie
    {u"仇", {"qiu"}},          // not chou
    {u"区", {"ou"}},           // not qu
    {u"查", {"zha"}},          // not cha
    {u"朴", {"piao"}},         // not pu
    {u"盖", {"ge"}},           // not gai
    {u"乐", {"yue"}},          // not le
    {u"缪", {"miao"}},         // not mou
    {u"翟", {"zhai"}},         // not di
    {u"秘", {"bi"}},           // not mi
    {u"覃", {"qin"}},          // not tan
    {u"种", {"chong"}},        // not zhong
    {u"召", {"shao"}},         // not zhao
    {u"句", {"gou"}},          // not ju
};

} // namespace

namespace Pinyin {

std::string_view readingList(char32_t c)
{
    const unsigned *begin = PinyinTable::CodePoints;
    const unsigned *end = begin + PinyinTable::Count;
    const unsigned *at = std::lower_bound(begin, end, unsigned(c));
    if (at == end || *at != c)
        return {};
    return std::string_view(PinyinTable::Pool + PinyinTable::Offsets[at - begin]);
}

std::vector<std::string_view> surnameSyllables(const char32_t *text, std::size_t length)
{
    for (const Surname &s : Surnames) {
        const std::u16string_view name(s.characters);
        if (name.size() > length)
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = text[i] == char32_t(name[i]);
        if (!same)
            continue;
        std::vector<std::string_view> out;
        for (std::size_t i = 0; i < name.size(); ++i)
            out.emplace_back(s.syllables[i]);
        return out;
    }
    return {};
}

std::vector<SurnameReading> surnameReadings()
{
    std::vector<SurnameReading> out;
    for (const Surname &s : Surnames) {
        SurnameReading reading{s.characters, {}};
        for (std::size_t i = 0; i < reading.characters.size(); ++i)
            reading.syllables.emplace_back(s.syllables[i]);
        out.push_back(std::move(reading));
    }
    return out;
}

QString orderTerm(const QString &expression)
{
    return expression + u" collate "_s + QLatin1StringView(CollationName);
}

std::optional<QString> normalizeTyped(QStringView typed)
{
    QString out;
    out.reserve(typed.size());
    for (const QChar c : typed) {
        if (c.isSpace())
            continue;
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'))
            out += QChar(u | 0x20);
        else
            return std::nullopt;
    }
    return out;
}

QStringList readings(char32_t character)
{
    QStringList out;
    const std::string_view list = readingList(character);
    for (const auto part : QLatin1StringView(list.data(), qsizetype(list.size())).tokenize(u',', Qt::SkipEmptyParts))
        out += part.toString();
    return out;
}

bool matches(QStringView value, QStringView typed)
{
    const QByteArray utf8 = value.toUtf8();
    const QByteArray letters = typed.toLatin1();
    const Match::Parsed parsed = Match::parse(utf8.constData(), std::size_t(utf8.size()));
    return Match::matches(parsed, std::string_view(letters.constData(), std::size_t(letters.size())));
}

} // namespace Pinyin
