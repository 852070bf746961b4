// placeholder until the translator lands: ? -> $n, quoted names lower-cased, LIKE -> ILIKE
#include "SqlDialect.h"
namespace SqlDialect {
// Copies the UTF-8 text byte by byte, handling literals, quoted names and placeholders as whole
// tokens; the keyword and collation replacements then run over the finished text.
ServerSql toServer(const QString &sqliteSql)
{
    ServerSql out;
    const QByteArray in = sqliteSql.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\'') {
            // A doubled quote is stepped over as a pair, so 'it''s?' is copied whole and its ?
            // gets no number.
            qsizetype j = i + 1;
            while (j < in.size() && !(in[j] == '\'' && (j + 1 >= in.size() || in[j + 1] != '\''))) j += in[j] == '\'' ? 2 : 1;
            out.text += in.mid(i, j - i + 1); i = j; continue;
        }
        if (c == '"' || c == '[') {
            const char close = c == '[' ? ']' : '"';
            qsizetype j = in.indexOf(close, i + 1); if (j < 0) j = in.size();
            out.text += '"' + in.mid(i + 1, j - i - 1).toLower() + '"'; i = j; continue;
        }
        // The count doubles as the number: "a = ? and b = ?" gives $1 and $2, and leaves
        // parameters at 2.
        if (c == '?') { out.text += '$' + QByteArray::number(++out.parameters); continue; }
        out.text += c;
    }
    out.text.replace(" like ", " ILIKE ").replace(" LIKE ", " ILIKE ").replace("collate nocase", "COLLATE nocase").replace("COLLATE NOCASE", "COLLATE nocase").replace("COLLATE PINYIN", "COLLATE pinyin").replace("_rowid_", "hv_rowid");
    return out;
}
}
