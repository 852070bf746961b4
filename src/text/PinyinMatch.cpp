#include "text/PinyinMatch.h"

#include <algorithm>

namespace Pinyin::Match {

namespace {

constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view Untypable = "#";

/// Decodes UTF-8 (an invalid byte reads as a character of its own that cannot be typed).
std::vector<char32_t> decode(const char *s, std::size_t n)
{
    std::vector<char32_t> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || (extra > 0 && i + std::size_t(extra) >= n)) { // a lead byte without its followers
            out.push_back(0xfffd);
            ++i;
            continue;
        }
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1f) : extra == 2 ? (b & 0x0f) : (b & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + std::size_t(k)]);
            ok = ok && (t >> 6) == 2;
            c = (c << 6) | (t & 0x3f);
        }
        if (!ok) {
            out.push_back(0xfffd);
            ++i;
            continue;
        }
        out.push_back(c);
        i += std::size_t(extra) + 1;
    }
    return out;
}

bool isBlank(char32_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000 || c == 0xa0;
}

bool isDigit(char32_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= 0xff10 && c <= 0xff19);
}

/// The blocks of Han characters (a character in them without a reading cannot be typed).
bool isHan(char32_t c)
{
    return (c >= 0x3400 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0x20000 && c <= 0x3134f);
}

/// Full-width letters (Ａ, ｚ) read as the letters.
char32_t narrow(char32_t c)
{
    if (c >= 0xff21 && c <= 0xff3a)
        return c - 0xff21 + u'A';
    if (c >= 0xff41 && c <= 0xff5a)
        return c - 0xff41 + u'a';
    return c;
}

/// Length of the common start of a and b.
std::size_t common(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

/// The substring search over a value whose positions each offer several syllables, every
/// syllable cut to its first letter (initials) or whole (full pinyin). reached[k] says that
/// typed[0, k) has been matched up to the boundary before the current position; both buffers
/// hold typed.size() + 1 flags.
bool search(const Parsed &value, std::string_view typed, bool initials, char *reached, char *next)
{
    const std::size_t n = typed.size();
    std::fill(reached, reached + n + 1, 0);
    for (std::size_t p = 0; p < value.positions(); ++p) {
        std::fill(next, next + n + 1, 0);
        reached[0] = 1; // a match may start at every position
        for (unsigned a = value.first[p]; a < value.first[p + 1]; ++a) {
            std::string_view syllable = value.alternatives[a];
            if (initials)
                syllable = syllable.substr(0, 1);
            for (std::size_t k = 0; k < n; ++k) {
                if (!reached[k] || syllable[0] != typed[k])
                    continue;
                const std::size_t m = common(syllable, typed.substr(k));
                if (k + m == n)
                    return true;
                if (m == syllable.size())
                    next[k + m] = 1;
            }
            // Full pinyin: a match may also start inside a syllable (sanf in zhangsanfeng).
            if (!initials) {
                for (std::size_t j = 1; j < syllable.size(); ++j) {
                    if (syllable[j] != typed[0])
                        continue;
                    const std::size_t m = common(syllable.substr(j), typed);
                    if (m == n)
                        return true;
                    if (j + m == syllable.size())
                        next[m] = 1;
                }
            }
        }
        std::swap(reached, next);
    }
    return false;
}

} // namespace

Parsed parse(const char *utf8, std::size_t length)
{
    const std::vector<char32_t> text = decode(utf8, length);
    Parsed out;
    out.alternatives.reserve(text.size() * 2);
    const std::vector<std::string_view> surname = surnameSyllables(text.data(), text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = narrow(text[i]);
        if (isBlank(c))
            continue;
        const std::string_view list = c < 0x80 ? std::string_view() : readingList(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            out.alternatives.push_back(Letters.substr(std::size_t((c | 0x20) - 'a'), 1));
        } else if (isDigit(c) || (list.empty() && isHan(c) && i >= surname.size())) {
            out.alternatives.push_back(Untypable);
        } else if (list.empty() && i >= surname.size()) {
            continue; // punctuation such as the dot in 阿卜杜拉·买买提 is passed over like a blank
        } else {
            if (i < surname.size())
                out.alternatives.push_back(surname[i]);
            std::size_t start = 0;
            while (start < list.size()) {
                std::size_t comma = list.find(',', start);
                if (comma == std::string_view::npos)
                    comma = list.size();
                const std::string_view syllable = list.substr(start, comma - start);
                if (i >= surname.size() || syllable != surname[i])
                    out.alternatives.push_back(syllable);
                start = comma + 1;
            }
        }
        out.first.push_back(unsigned(out.alternatives.size()));
    }
    return out;
}

bool matches(const Parsed &value, std::string_view typed)
{
    if (typed.empty())
        return true;
    // A query is a few letters: its flags live on the stack.
    constexpr std::size_t Short = 64;
    char small[2][Short + 1];
    std::vector<char> large;
    char *reached = small[0], *next = small[1];
    if (typed.size() > Short) {
        large.resize(2 * (typed.size() + 1));
        reached = large.data();
        next = reached + typed.size() + 1;
    }
    return search(value, typed, true, reached, next) || search(value, typed, false, reached, next);
}

} // namespace Pinyin::Match
