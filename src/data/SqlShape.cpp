#include "SqlShape.h"

/// Looks at the keywords of a statement outside literals, quoted names and comments.
SqlShape shapeOf(const QByteArray &sql)
{
    SqlShape shape;
    const char *s = sql.constData();
    const qsizetype n = sql.size();
    qsizetype i = 0;
    bool firstWord = true;
    auto isWordChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
            || (static_cast<unsigned char>(c) & 0x80);
    };
    while (i < n) {
        const char c = s[i];
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/'))
                ++i;
            i += 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            ++i;
            while (i < n) {
                if (s[i] == close) {
                    if (close != ']' && i + 1 < n && s[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
            firstWord = false;
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(s[i]))
                ++i;
            const QByteArray word = QByteArray(s + start, i - start).toUpper();
            if (firstWord && word == "SELECT")
                shape.afterSelect = i;
            if (word == "DISTINCT" || word == "GROUP" || word == "UNION" || word == "INTERSECT" || word == "EXCEPT"
                || word == "OVER" || word == "WINDOW")
                shape.combines = true;
            firstWord = false;
        } else {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                firstWord = false;
            ++i;
        }
    }
    return shape;
}
