/*
 * Translates between the server's text form of jsonb scalars and the program's integers, reals and
 * UTF-8 texts. read() picks the kind from the first character and, for numbers, from whether a
 * point or exponent occurs; ofReal() and ofText() write forms that read() turns back into the same
 * kind. Both directions for strings share the table of short escapes, and only strings containing
 * a backslash go through decode().
 */
#include "data/server/ServerJson.h"

#include <QLocale>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

/// JSON's short escapes: the letter after the backslash and the character it stands for.
constexpr std::pair<char, char> ShortEscapes[] = {{'"', '"'}, {'\\', '\\'}, {'/', '/'}, {'b', '\b'},
                                                  {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Returns 0xFFFFFFFF when fewer than four characters are left or one is not a hex digit. Four
// digits give at most 0xFFFF, so the mark cannot be mistaken for a value.
unsigned hex4(const char *p, const char *end)
{
    if (end - p < 4)
        return 0xFFFFFFFF;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hexDigit(p[i]);
        if (d < 0)
            return 0xFFFFFFFF;
        value = value << 4 | unsigned(d);
    }
    return value;
}

// Spreads the code over one to four bytes, six bits in each byte after the first: 0x4E2D becomes
// E4 B8 AD.
void appendUtf8(std::string &out, unsigned code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

/// The characters of a JSON string between its quotes, escapes decoded.
void decode(const char *p, const char *end, std::string &out)
{
    out.clear();
    out.reserve(std::size_t(end - p));
    while (p < end) {
        // A backslash as the very last character has nothing to escape and is copied as it is.
        if (*p != '\\' || p + 1 >= end) {
            out += *p++;
            continue;
        }
        const char c = p[1];
        p += 2;
        if (c != 'u') {
            // A letter missing from the table stands for itself.
            char meant = c;
            for (const auto &[letter, character] : ShortEscapes)
                if (letter == c)
                    meant = character;
            out += meant;
            continue;
        }
        unsigned code = hex4(p, end);
        if (code == 0xFFFFFFFF) {
            // Without four hex digits the two characters are put back, and the loop goes on with
            // what follows them as ordinary text.
            out += "\\u";
            continue;
        }
        p += 4;
        // Characters above 0xFFFF come as two escapes in a row. D83D and DE00 give 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600. The second escape is consumed only if it is a low half;
        // otherwise the loop reads it on its own.
        if (code >= 0xD800 && code < 0xDC00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
            const unsigned low = hex4(p + 2, end);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                p += 6;
            }
        }
        appendUtf8(out, code);
    }
}

} // namespace

namespace ServerJson {

Scalar read(const char *text, int length, std::string &decoded)
{
    // Starts as Null, which is also the answer for empty input and for the word null.
    Scalar scalar;
    if (length <= 0)
        return scalar;
    const char first = text[0];
    if (first == '"' && length >= 2 && text[length - 1] == '"') {
        scalar.kind = Scalar::Text;
        const char *begin = text + 1;
        const char *end = text + length - 1;
        // Without escapes nothing is copied: bytes points into text, so the scalar is valid only
        // as long as the caller's buffer. In the other case it depends on decoded staying
        // unchanged.
        if (!std::memchr(begin, '\\', std::size_t(end - begin))) {
            scalar.bytes = begin;
            scalar.length = int(end - begin);
            return scalar;
        }
        decode(begin, end, decoded);
        scalar.bytes = decoded.data();
        scalar.length = int(decoded.size());
        return scalar;
    }
    if (first == '-' || (first >= '0' && first <= '9')) {
        bool whole = true;
        for (int i = 0; i < length && whole; ++i)
            whole = text[i] != '.' && text[i] != 'e' && text[i] != 'E';
        if (whole) {
            // strtoll sets errno on overflow but does not clear it on success, so an old error
            // would spoil the test below.
            errno = 0;
            char *stop = nullptr;
            const long long value = std::strtoll(text, &stop, 10);
            // A whole number beyond 64 bits, such as 9223372036854775808, fails here and is read
            // as a Real, with the precision of a double.
            if (errno == 0 && stop == text + length) {
                scalar.kind = Scalar::Integer;
                scalar.integer = value;
                return scalar;
            }
        }
        scalar.kind = Scalar::Real;
        scalar.real = std::strtod(text, nullptr);
        return scalar;
    }
    if (length == 4 && std::memcmp(text, "null", 4) == 0)
        return scalar;
    // Booleans come back as the integers 1 and 0; for false the default of the field is already
    // right.
    if (length == 4 && std::memcmp(text, "true", 4) == 0) {
        scalar.kind = Scalar::Integer;
        scalar.integer = 1;
        return scalar;
    }
    if (length == 5 && std::memcmp(text, "false", 5) == 0) {
        scalar.kind = Scalar::Integer;
        return scalar;
    }
    scalar.kind = Scalar::Other;
    scalar.bytes = text;
    scalar.length = length;
    return scalar;
}

QByteArray ofReal(double value)
{
    // The shortest digits that read back as the same double, written out in full: the server
    // keeps a number's digits and prints them without an exponent.
    QByteArray digits = QByteArray::number(value, 'f', QLocale::FloatingPointShortest);
    // The point is what makes read() return a Real: 3 is written as 3.0, while 0.5 stays as it is.
    if (!digits.contains('.'))
        digits += ".0";
    return digits;
}

QByteArray ofText(const char *text, qsizetype length)
{
    QByteArray out;
    out.reserve(length + 2);
    out += '"';
    static const char hex[] = "0123456789abcdef";
    for (qsizetype i = 0; i < length; ++i) {
        // Unsigned, so that the bytes of multi-byte UTF-8 characters count as 0x80 and above and
        // pass unescaped; as negative chars they would fall among the control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            out += char(c);
            continue;
        }
        char letter = 0;
        for (const auto &[shortLetter, character] : ShortEscapes)
            if (character == char(c))
                letter = shortLetter;
        if (letter) {
            out += '\\';
            out += letter;
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out += '"';
    return out;
}

} // namespace ServerJson
