/*
 * Scans a statement once, without parsing it, and records byte offsets of its main clauses and
 * flags for joins, combined rows and several statements. Comments and quoted stretches are skipped
 * whole, so keywords inside them don't count. Clause positions are taken only outside parentheses,
 * which leaves subqueries out. For "SELECT a FROM t ORDER BY a LIMIT 5" it gives afterSelect 6,
 * from 9, orderBy 24 and orderEnd 27.
 */
#include "data/SqlShape.h"

/// Looks at the keywords of a statement outside literals, quoted names and comments.
SqlShape shapeOf(const QByteArray &sql)
{
    SqlShape shape;
    const char *s = sql.constData();
    const qsizetype n = sql.size();
    qsizetype i = 0;
    bool firstWord = true;
    int depth = 0;
    QByteArray previous; // the last word seen outside parentheses
    bool inFrom = false; // between the outermost FROM and the clause after it
    bool ended = false;  // past a semicolon outside parentheses
    // Bytes with the high bit set count as word characters, so a Chinese name in UTF-8 stays one
    // word.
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
            // An unclosed comment takes i to n or beyond, which ends the scan.
            i += 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            shape.several = shape.several || ended;
            const char close = c == '[' ? ']' : c;
            ++i;
            while (i < n) {
                if (s[i] == close) {
                    // A doubled quote stands for one quote inside the text and doesn't close it;
                    // brackets have no such escape.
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
            shape.several = shape.several || ended;
            if (firstWord && word == "SELECT")
                shape.afterSelect = i;
            // Tested at every depth, so a DISTINCT inside count(...) or a subquery sets it too.
            if (word == "DISTINCT" || word == "GROUP" || word == "HAVING" || word == "UNION" || word == "INTERSECT"
                || word == "EXCEPT" || word == "OVER" || word == "WINDOW")
                shape.combines = true;
            if (depth == 0) {
                if (word == "FROM" && shape.from < 0) {
                    shape.from = start;
                    inFrom = true;
                } else if (word == "WHERE" || word == "GROUP" || word == "ORDER" || word == "LIMIT" || word == "HAVING"
                           || word == "WINDOW" || word == "UNION" || word == "INTERSECT" || word == "EXCEPT") {
                    inFrom = false;
                } else if (word == "JOIN" && inFrom) {
                    shape.joins = true;
                }
                // orderBy is the offset just after BY, and orderEnd that of LIMIT's first letter,
                // so the sort terms lie between them.
                if (word == "BY" && previous == "ORDER" && shape.orderBy < 0)
                    shape.orderBy = i;
                else if (word == "LIMIT" && shape.orderBy >= 0 && shape.orderEnd < 0)
                    shape.orderEnd = start;
                previous = word;
            }
            firstWord = false;
        } else {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                firstWord = false;
                // Blanks, comments and further semicolons after the first don't make a second
                // statement: "SELECT 1;;" leaves several unset.
                shape.several = shape.several || (ended && c != ';');
            }
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            else if (c == ',' && depth == 0 && inFrom)
                shape.joins = true;
            if (c == ';' && depth == 0) {
                if (shape.orderBy >= 0 && shape.orderEnd < 0)
                    shape.orderEnd = i;
                ended = true;
            }
            ++i;
        }
    }
    // With no LIMIT or semicolon after it, the sort list runs to the end of the text.
    if (shape.orderBy >= 0 && shape.orderEnd < 0)
        shape.orderEnd = n;
    return shape;
}
