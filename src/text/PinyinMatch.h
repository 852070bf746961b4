#pragma once

// Inside the data layer only: the pinyin of a value as the matcher walks it.

#include <cstddef>
#include <string_view>
#include <vector>

namespace Pinyin {

/// The readings of one character, "zeng,ceng"; empty when it has none.
std::string_view readingList(char32_t c);
/// The readings of the surname text begins with, one syllable per character; empty when it
/// begins with none of the listed surnames.
std::vector<std::string_view> surnameSyllables(const char32_t *text, std::size_t length);

/// The surnames that surnameSyllables knows, in the order it tries them.
struct SurnameReading {
    std::u16string_view characters;
    std::vector<std::string_view> syllables;
};
std::vector<SurnameReading> surnameReadings();

namespace Match {

/// A value as syllables: position i may be read as any of alternatives[first[i] .. first[i + 1]).
/// A Latin letter is a syllable of itself; a digit or a Han character without a reading is a
/// syllable that no letter matches, so a match never runs across it. Blanks and punctuation are
/// left out.
struct Parsed {
    std::vector<unsigned> first{0};
    std::vector<std::string_view> alternatives;
    std::size_t positions() const { return first.size() - 1; }
};

Parsed parse(const char *utf8, std::size_t length);

/// Whether typed (lower-case letters, not empty) occurs in the initials of some reading of the
/// value or in its full pinyin.
bool matches(const Parsed &value, std::string_view typed);

} // namespace Match
} // namespace Pinyin
