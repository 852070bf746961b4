// Writes the pinyin readings of the Han characters as a C++ table for the data layer.
//
//   pinyin-readings OUTPUT [UNIHAN_READINGS]
//
// UNIHAN_READINGS is Unihan_Readings.txt (decompressed): a character keeps its common readings
// only, the one of kMandarin and those of present-day usage (kHanyuPinlu); a character neither
// covers keeps the reading each dictionary (kTGHZ2013, kXHC1983, else kHanyuPinyin) lists first.
// The rare readings the dictionaries list after it (丁 as zhēng) are left out, so a typed query
// finds the people a clerk means; surnames read otherwise are the matcher's own table. ICU's
// Han-Latin transliteration adds its own reading of each Han character, and is the only source
// when no Unihan file is given. Readings are written without
// tones, in lower-case ASCII, ü as "v" with "u" as a second spelling (lv and lu both find 吕).
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Readings = std::vector<std::string>;

void add(Readings &list, const std::string &reading)
{
    if (!reading.empty() && std::find(list.begin(), list.end(), reading) == list.end())
        list.push_back(reading);
}

/// "lǜ" -> "lv", "zhāng" -> "zhang"; empty when anything but a Latin letter is left.
std::string plain(const icu::UnicodeString &toned)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::UnicodeString split = nfd->normalize(toned, status);
    if (U_FAILURE(status))
        return {};
    std::string out;
    for (int32_t i = 0; i < split.length();) {
        const UChar32 c = split.char32At(i);
        i += U16_LENGTH(c);
        if (c == u'u' || c == u'U') {
            if (i < split.length() && split.charAt(i) == 0x308) { // u with diaeresis
                out += 'v';
                ++i;
                continue;
            }
            out += 'u';
        } else if (c >= 0x300 && c <= 0x36f) {
            continue; // tone marks, the circumflex of ê
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            out += char(c | 0x20);
        } else {
            return {};
        }
    }
    return out;
}

void addPlain(Readings &list, const icu::UnicodeString &toned)
{
    const std::string reading = plain(toned);
    add(list, reading);
    if (reading.find('v') != std::string::npos) {
        std::string u = reading;
        std::replace(u.begin(), u.end(), 'v', 'u');
        add(list, u);
    }
}

/// The readings of one Unihan field value: "zēng céng", "21521.030:zēng,céng", "212.030:lè 453.020:yuè",
/// "lè(34)" (kHanyuPinlu).
void addField(Readings &list, const std::string &value, bool firstOnly = false)
{
    std::istringstream words(value);
    std::string word;
    while (words >> word) {
        const auto colon = word.find(':');
        if (colon != std::string::npos)
            word = word.substr(colon + 1);
        const auto paren = word.find('(');
        if (paren != std::string::npos)
            word = word.substr(0, paren);
        std::istringstream parts(word);
        std::string part;
        while (std::getline(parts, part, ',')) {
            addPlain(list, icu::UnicodeString::fromUTF8(part));
            if (firstOnly)
                return;
        }
    }
}

void readUnihan(const char *path, std::map<UChar32, Readings> &table)
{
    std::ifstream in(path);
    if (!in) {
        std::cerr << "pinyin-readings: cannot read " << path << "\n";
        std::exit(1);
    }
    std::map<UChar32, Readings> common, dictionary, fallback;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("U+", 0) != 0)
            continue;
        std::istringstream fields(line);
        std::string code, field, value;
        std::getline(fields, code, '\t');
        std::getline(fields, field, '\t');
        std::getline(fields, value);
        const UChar32 c = UChar32(std::stoul(code.substr(2), nullptr, 16));
        if (field == "kMandarin" || field == "kHanyuPinlu")
            addField(common[c], value);
        else if (field == "kTGHZ2013" || field == "kXHC1983")
            addField(dictionary[c], value, true);
        else if (field == "kHanyuPinyin")
            addField(fallback[c], value, true);
    }
    for (auto &[c, list] : dictionary)
        if (!common.count(c))
            common[c] = list;
    for (auto &[c, list] : fallback)
        if (!common.count(c))
            common[c] = list;
    for (auto &[c, list] : common)
        for (const std::string &r : list)
            add(table[c], r);
}

void readIcu(std::map<UChar32, Readings> &table)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> hanLatin(
        icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
    icu::UnicodeSet han(icu::UnicodeString::fromUTF8("[[:Unified_Ideograph:][:Ideographic:]]"), status);
    if (U_FAILURE(status)) {
        std::cerr << "pinyin-readings: ICU: " << u_errorName(status) << "\n";
        std::exit(1);
    }
    for (int32_t r = 0; r < han.getRangeCount(); ++r) {
        for (UChar32 c = han.getRangeStart(r); c <= han.getRangeEnd(r); ++c) {
            icu::UnicodeString text(c);
            hanLatin->transliterate(text);
            if (text == icu::UnicodeString(c))
                continue; // ICU knows no reading
            Readings &list = table[c];
            // ICU's reading goes first: it is the common one.
            Readings mine;
            addPlain(mine, text);
            for (const std::string &old : list)
                add(mine, old);
            list = mine;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::cerr << "usage: pinyin-readings OUTPUT [Unihan_Readings.txt]\n";
        return 2;
    }
    std::map<UChar32, Readings> table;
    if (argc > 2)
        readUnihan(argv[2], table);
    readIcu(table);

    // Each distinct list once in the pool; the table maps a code point to its list's offset.
    std::map<std::string, unsigned> offsets;
    std::string pool;
    std::vector<std::pair<UChar32, unsigned>> entries;
    for (const auto &[c, list] : table) {
        if (list.empty())
            continue;
        std::string joined;
        for (const std::string &r : list)
            joined += (joined.empty() ? "" : ",") + r;
        auto [it, inserted] = offsets.emplace(joined, unsigned(pool.size()));
        if (inserted) {
            pool += joined;
            pool += '\0';
        }
        entries.emplace_back(c, it->second);
    }

    std::ofstream out(argv[1]);
    out << "// Generated by tools/pinyin-readings from ICU's Han-Latin transliteration"
        << (argc > 2 ? " and the Unicode Han database" : "") << ". Do not edit.\n";
    out << "namespace PinyinTable {\n";
    out << "constexpr unsigned Count = " << entries.size() << ";\n";
    out << "// Lists of readings separated by commas, each ending in a zero byte.\n";
    out << "const char Pool[] =\n";
    std::size_t start = 0;
    while (start < pool.size()) {
        const std::size_t end = pool.find('\0', start);
        out << "    \"" << pool.substr(start, end - start) << "\\0\"\n";
        start = end + 1;
    }
    out << "    ;\n";
    out << "// Code points in ascending order, each with the offset of its list in Pool.\n";
    out << "const unsigned CodePoints[Count] = {";
    for (std::size_t i = 0; i < entries.size(); ++i)
        out << (i == 0 ? "\n    " : i % 12 ? "," : ",\n    ") << "0x" << std::hex << entries[i].first << std::dec;
    out << "\n};\n";
    out << "const unsigned Offsets[Count] = {";
    for (std::size_t i = 0; i < entries.size(); ++i)
        out << (i == 0 ? "\n    " : i % 16 ? "," : ",\n    ") << entries[i].second;
    out << "\n};\n";
    out << "} // namespace PinyinTable\n";
    return out ? 0 : 1;
}
