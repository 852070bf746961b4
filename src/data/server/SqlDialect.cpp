/*
 * Rewrites a statement in SQLite's dialect into PostgreSQL's. The text is cut into tokens that
 * together cover it completely, and one pass from left to right then edits the output text of
 * tokens in place. Tokens are not added or removed, so their indexes stay valid while a rule looks
 * ahead or back. Joining the pieces gives the server's statement, with untouched parts, spaces and
 * comments as they were written. There is no full parse: the rules go by neighbouring tokens and
 * bracket depth.
 */
#include "data/server/SqlDialect.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace {

enum class Kind { Space, Comment, Literal, Name, Word, Number, Parameter, Symbol };

// before and after let a rule put text around a token without shifting the indexes of the others.
// Tests read text, which stays as written, even where out has changed.
struct Token {
    Kind kind;
    QString text;   ///< as written
    QString out;    ///< as the server gets it
    QString before; ///< written before the token
    QString after;  ///< written after the token
};

// Everything from 0x80 up counts, so Chinese table and column names are read as single words.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

/// ASCII letters in lower case, the rest as it is (the server folds only ASCII).
QString asciiLower(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() | 0x20);
    return out;
}

// The server's names are folded to lower case, while a quoted name is matched exactly, so the
// folding has to be done here. [Ab"c] becomes "ab""c".
QString quoted(const QString &name)
{
    QString inner = asciiLower(name);
    inner.replace(u'"', u"\"\""_s);
    return u'"' + inner + u'"';
}

/// Reads a quoted section that ends at close, a doubled close standing for itself; returns the
/// end (one past the close) and the unquoted content.
qsizetype readQuoted(const QString &sql, qsizetype from, QChar close, QString *content)
{
    qsizetype i = from + 1;
    while (i < sql.size()) {
        if (sql[i] == close) {
            // A closing ] has no doubled form, so the first one ends the name.
            if (close != u']' && i + 1 < sql.size() && sql[i + 1] == close) {
                if (content)
                    *content += close;
                i += 2;
                continue;
            }
            return i + 1;
        }
        if (content)
            *content += sql[i];
        ++i;
    }
    // An unclosed section runs to the end of the statement.
    return i;
}

QList<Token> tokenize(const QString &sql)
{
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    auto add = [&](Kind kind, qsizetype end, QString out = {}) {
        const QString text = sql.mid(i, end - i);
        // A null out means the token goes to the server as written.
        tokens.append({kind, text, out.isNull() ? text : out, {}, {}});
        i = end;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            qsizetype e = i;
            while (e < n && sql[e].isSpace())
                ++e;
            add(Kind::Space, e);
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            qsizetype e = sql.indexOf(u'\n', i);
            add(Kind::Comment, e < 0 ? n : e);
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            qsizetype e = sql.indexOf(u"*/"_s, i + 2);
            add(Kind::Comment, e < 0 ? n : e + 2);
        } else if (c == u'\'') {
            add(Kind::Literal, readQuoted(sql, i, u'\'', nullptr));
        } else if ((c == u'E' || c == u'e') && i + 1 < n && sql[i + 1] == u'\''
                   && (i == 0 || !isWordChar(sql[i - 1]))) {
            // An escape string: a backslash keeps the next character, quote included.
            qsizetype e = i + 2;
            while (e < n && sql[e] != u'\'') {
                e += sql[e] == u'\\' ? 2 : 1;
                if (e < n && sql[e] == u'\'' && e + 1 < n && sql[e + 1] == u'\'')
                    e += 2;
            }
            // A backslash as the last character takes e past the end, so the end is held to n.
            add(Kind::Literal, std::min(e + 1, n));
        } else if ((c == u'X' || c == u'x') && i + 1 < n && sql[i + 1] == u'\'') {
            add(Kind::Literal, readQuoted(sql, i + 1, u'\'', nullptr));
        } else if (c == u'"' || c == u'`' || c == u'[') {
            QString content;
            const qsizetype e = readQuoted(sql, i, c == u'[' ? u']' : c, &content);
            add(Kind::Name, e, quoted(content));
        } else if (c == u'?') {
            qsizetype e = i + 1;
            while (e < n && sql[e].isDigit())
                ++e;
            add(Kind::Parameter, e);
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            qsizetype e = i;
            // A sign belongs to the number only straight after e or E: 1e-5 is one token, 1-5 is
            // three. The first character is a digit or a dot, so sql[e - 1] is not read before the
            // number's start.
            while (e < n && (sql[e].isLetterOrNumber() || sql[e] == u'.'
                             || ((sql[e] == u'+' || sql[e] == u'-') && (sql[e - 1] == u'e' || sql[e - 1] == u'E'))))
                ++e;
            add(Kind::Number, e);
        } else if (isWordChar(c)) {
            qsizetype e = i;
            while (e < n && isWordChar(sql[e]))
                ++e;
            add(Kind::Word, e);
        } else {
            // Two-character operators must be found whole: || read as two bars, or == as two
            // equals signs, would miss the rules that look for them.
            static const QStringList pairs = {u"||"_s, u"<="_s, u">="_s, u"<>"_s, u"!="_s, u"=="_s, u"<<"_s, u">>"_s};
            const QString two = sql.mid(i, 2);
            add(Kind::Symbol, i + (pairs.contains(two) ? 2 : 1));
        }
    }
    return tokens;
}

class Translator {
public:
    explicit Translator(QList<Token> tokens) : t(std::move(tokens)) {}

    SqlDialect::ServerSql run()
    {
        // The order matters: a bare ? takes its number from the parameters already passed. Edits
        // made ahead of i last, because the tokens they touch are numbers, collation names and
        // NOT, which translate() leaves alone when it reaches them.
        for (qsizetype i = 0; i < t.size(); ++i)
            translate(i);
        QString out;
        for (const Token &token : t)
            out += token.before + token.out + token.after;
        return {out.toUtf8(), m_highest};
    }

private:
    QList<Token> t;
    int m_highest = 0;

    bool significant(qsizetype i) const { return t[i].kind != Kind::Space && t[i].kind != Kind::Comment; }

    /// The next significant token after i, or t.size().
    qsizetype next(qsizetype i) const
    {
        for (++i; i < t.size(); ++i)
            if (significant(i))
                return i;
        return t.size();
    }

    // The significant token before i, or -1; isWord() and isSymbol() accept both out-of-range
    // results and answer false.
    qsizetype previous(qsizetype i) const
    {
        for (--i; i >= 0; --i)
            if (significant(i))
                return i;
        return -1;
    }

    bool isWord(qsizetype i, QStringView word) const
    {
        return i >= 0 && i < t.size() && t[i].kind == Kind::Word && t[i].text.compare(word, Qt::CaseInsensitive) == 0;
    }

    bool isSymbol(qsizetype i, QStringView symbol) const
    {
        return i >= 0 && i < t.size() && t[i].kind == Kind::Symbol && t[i].text == symbol;
    }

    /// The token that closes the bracket at open ("(" or CASE), or t.size().
    qsizetype closing(qsizetype open) const
    {
        // Only the opener's own kind is counted, so brackets inside a CASE don't disturb the
        // search for its END, nor the reverse.
        const bool isCase = isWord(open, u"case");
        int depth = 0;
        for (qsizetype i = open; i < t.size(); ++i) {
            if (isCase ? isWord(i, u"case") : isSymbol(i, u"("))
                ++depth;
            else if ((isCase ? isWord(i, u"end") : isSymbol(i, u")")) && --depth == 0)
                return i;
        }
        return t.size();
    }

    /// The last token of the operand that starts at i: a value, a name, a call, a bracket or a
    /// CASE, with its COLLATE, joined to more of them by the operators that bind tighter than
    /// LIKE and GLOB.
    qsizetype operandEnd(qsizetype i) const
    {
        // Stays -1 when no operand follows; callers test for that before they use it as an index.
        qsizetype last = -1;
        while (i < t.size()) {
            while (isSymbol(i, u"-") || isSymbol(i, u"+") || isSymbol(i, u"~"))
                i = next(i);
            if (i >= t.size())
                break;
            if (isSymbol(i, u"(") || isWord(i, u"case")) {
                last = closing(i);
            } else if (t[i].kind == Kind::Word || t[i].kind == Kind::Name) {
                last = i;
                // Follows a dotted name to its last part, then takes in the bracket of a call, as
                // in e.name or lower(e.name).
                for (qsizetype dot = next(last); isSymbol(dot, u"."); dot = next(last))
                    last = next(dot);
                if (const qsizetype call = next(last); isSymbol(call, u"("))
                    last = closing(call);
            } else {
                last = i;
            }
            // An unclosed bracket or a name cut off after its dot ends the operand at the last
            // token.
            if (last >= t.size())
                return t.size() - 1;
            qsizetype after = next(last);
            if (isWord(after, u"collate")) {
                last = next(after);
                after = next(last);
            }
            // In a LIKE '%' || ? || '%' AND b the operand runs to the second '%', since AND is not
            // among these.
            static const QStringList joins = {u"||"_s, u"*"_s, u"/"_s, u"%"_s, u"+"_s, u"-"_s, u"&"_s, u"|"_s, u"<<"_s, u">>"_s};
            if (after < t.size() && t[after].kind == Kind::Symbol && joins.contains(t[after].text)) {
                i = next(after);
                continue;
            }
            break;
        }
        return last;
    }

    /// Whether the top level of tokens [from, to) holds a test that gives true or false.
    bool holdsTest(qsizetype from, qsizetype to) const
    {
        static const QStringList tests = {u"="_s, u"=="_s, u"<>"_s, u"!="_s, u"<"_s, u">"_s, u"<="_s, u">="_s};
        int depth = 0;
        for (qsizetype i = from; i < to; ++i) {
            if (isSymbol(i, u"("))
                ++depth;
            else if (isSymbol(i, u")"))
                --depth;
            else if (depth == 0
                     && (isWord(i, u"glob") || isWord(i, u"like") || isWord(i, u"in") || isWord(i, u"between")
                         || isWord(i, u"exists") || (t[i].kind == Kind::Symbol && tests.contains(t[i].text))))
                return true;
        }
        return false;
    }

    void translate(qsizetype i)
    {
        Token &token = t[i];
        if (token.kind == Kind::Parameter) {
            // SQLite's numbering: a bare ? gets one more than the highest number so far. For ?,
            // ?5, ? the result is $1, $5, $6.
            const int number = token.text.size() > 1 ? token.text.mid(1).toInt() : m_highest + 1;
            m_highest = std::max(m_highest, number);
            token.out = u'$' + QString::number(number);
            return;
        }
        if (token.kind == Kind::Symbol && token.text == u"==") {
            token.out = u"="_s;
            return;
        }
        if (token.kind != Kind::Word)
            return;
        const QString word = token.text.toLower();
        if (word == u"rowid" || word == u"_rowid_" || word == u"oid") {
            // A word followed by a bracket is a function call and keeps its name. Quoted names are
            // of another kind and don't come here.
            if (!isSymbol(next(i), u"("))
                token.out = u"hv_rowid"_s;
        } else if (word == u"collate") {
            const qsizetype name = next(i);
            if (name < t.size() && (t[name].kind == Kind::Word || t[name].kind == Kind::Name)) {
                // A quoted collation was already folded by quoted(), so only its quotes are taken
                // off. NOCASE in either form becomes nocase; other collations stay as they are.
                const QString which = asciiLower(t[name].kind == Kind::Name ? t[name].out.mid(1, t[name].out.size() - 2)
                                                                            : t[name].text);
                if (which == u"nocase" || which == u"pinyin")
                    t[name].out = which;
            }
        } else if (word == u"like" || word == u"glob") {
            const bool negated = isWord(previous(i), u"not");
            const qsizetype start = next(i);
            const qsizetype end = operandEnd(start);
            if (word == u"like") {
                // SQLite's LIKE ignores the case of ASCII letters, which the server's plain LIKE
                // doesn't.
                token.out = token.text.isLower() ? u"ilike"_s : u"ILIKE"_s;
                // The server takes a backslash as the escape character unless told otherwise,
                // while SQLite has none by default. ESCAPE '' turns it off, so a LIKE ? becomes a
                // ILIKE $1 ESCAPE ''. A statement's own ESCAPE is kept.
                if (end >= 0 && !isWord(next(end), u"escape"))
                    t[end].after += u" ESCAPE ''"_s;
            } else {
                // The server's glob operator; NOT GLOB becomes its negation.
                if (negated)
                    for (qsizetype k = previous(i); k < i; ++k)
                        t[k].out.clear();
                token.out = negated ? u"#!~#"_s : u"#~#"_s;
                // The brackets are needed because the server gives #~# and || the same precedence
                // and groups them from the left: without them a #~# $1 || '*' would match first
                // and join afterwards. a NOT GLOB ? || '*' becomes a #!~# ($1 || '*').
                if (end >= 0) {
                    t[start].before += u'(';
                    t[end].after += u')';
                }
            }
        } else if (word == u"is") {
            // SQLite's IS compares any two values and counts two NULLs as equal; the server's IS
            // takes only certain keywords. a IS ? becomes a IS NOT DISTINCT FROM $1, and a IS NOT
            // ? becomes a IS DISTINCT FROM $1.
            qsizetype right = next(i);
            const bool negated = isWord(right, u"not");
            if (negated)
                right = next(right);
            static const QStringList keeps = {u"null"_s, u"true"_s, u"false"_s, u"unknown"_s, u"distinct"_s};
            if (right < t.size() && !(t[right].kind == Kind::Word && keeps.contains(t[right].text.toLower()))) {
                token.out = negated ? u"IS DISTINCT FROM"_s : u"IS NOT DISTINCT FROM"_s;
                // Clears NOT and the space before it, as the new operator already holds the
                // negation; the space after NOT stays to separate the operand.
                if (negated)
                    for (qsizetype k = i + 1; k <= previous(right); ++k)
                        t[k].out.clear();
            }
        } else if (word == u"where") {
            // The server wants a boolean after WHERE, so a lone 0 or 1 becomes false or true. What
            // follows must end the condition: in WHERE 1 = 1 the number is an operand and stays.
            const qsizetype value = next(i);
            const qsizetype after = next(value);
            static const QStringList ends = {u"order"_s, u"group"_s, u"limit"_s, u"union"_s, u"except"_s, u"intersect"_s};
            if (value < t.size() && t[value].kind == Kind::Number && (t[value].text == u"0" || t[value].text == u"1")
                && (after >= t.size() || isSymbol(after, u")") || isSymbol(after, u";")
                    || (t[after].kind == Kind::Word && ends.contains(t[after].text.toLower()))))
                t[value].out = t[value].text == u"0" ? u"false"_s : u"true"_s;
        } else if (word == u"coalesce" || word == u"ifnull") {
            // A test with 0 or 1 in its place when it gives NULL: the server wants a boolean there.
            const qsizetype open = next(i);
            if (!isSymbol(open, u"("))
                return;
            const qsizetype close = closing(open);
            QList<qsizetype> commas;
            int depth = 0;
            for (qsizetype k = open + 1; k < close; ++k) {
                if (isSymbol(k, u"(") || isWord(k, u"case"))
                    ++depth;
                else if (isSymbol(k, u")") || isWord(k, u"end"))
                    --depth;
                else if (depth == 0 && isSymbol(k, u","))
                    commas << k;
            }
            // The first argument decides: coalesce(a = ?, 0) becomes coalesce(a = $1, false),
            // while coalesce(a, 0) keeps its number.
            if (commas.isEmpty() || !holdsTest(open + 1, commas.first()))
                return;
            // The closing bracket joins the list as a last boundary, so the final argument is
            // delimited like the others.
            commas << close;
            for (qsizetype c = 0; c + 1 < commas.size(); ++c) {
                const qsizetype value = next(commas[c]);
                // Only an argument that is a single token is changed; the 1 in 1 + b stays a
                // number.
                if (next(value) == commas[c + 1] && t[value].kind == Kind::Number
                    && (t[value].text == u"0" || t[value].text == u"1"))
                    t[value].out = t[value].text == u"0" ? u"false"_s : u"true"_s;
            }
        }
    }
};

} // namespace

namespace SqlDialect {

ServerSql toServer(const QString &sqliteSql)
{
    return Translator(tokenize(sqliteSql)).run();
}

} // namespace SqlDialect
