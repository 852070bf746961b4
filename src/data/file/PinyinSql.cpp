// The pinyin collation and match function as the engine calls them.
#include "data/file/PinyinSql.h"
#include "text/Pinyin.h"

#include "data/file/FileHandle.h"
#include "text/PinyinMatch.h"

#include <unicode/ucol.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// The engine passes byte lengths, not terminated strings, and only the sign of the result counts
// for it. The collator is the one registerOn handed over with the collation.
int collate(void *collator, int lengthA, const void *a, int lengthB, const void *b)
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(static_cast<UCollator *>(collator),
                                                     static_cast<const char *>(a), lengthA,
                                                     static_cast<const char *>(b), lengthB, &status);
    if (U_FAILURE(status)) { // text the collator cannot read keeps its byte order
        const int n = std::min(lengthA, lengthB);
        const int c = std::memcmp(a, b, std::size_t(n));
        // When the shared bytes are equal the shorter text sorts first: "ab" against "abc" gives 2
        // - 3 = -1.
        return c != 0 ? c : lengthA - lengthB;
    }
    return int(result);
}

void closeCollator(void *collator)
{
    ucol_close(static_cast<UCollator *>(collator));
}

/// The values of one connection already turned into syllables: a query per keystroke reads the
/// same names again and again.
struct MatchCache {
    struct Hash {
        using is_transparent = void;
        // Together with equal_to<>, this lets find take a string_view, so a value already parsed
        // is looked up without building a std::string.
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, Pinyin::Match::Parsed, Hash, std::equal_to<>> parsed;
    // Counted in values, not bytes; on reaching it, match empties the whole map and starts again.
    static constexpr std::size_t Limit = 200000;
};

// The first argument is the stored value, the second the typed letters. The answer is 1 or 0, or
// NULL when either is NULL, which a WHERE takes as no match.
void match(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const char *typedText = reinterpret_cast<const char *>(sqlite3_value_text(args[1]));
    // The length is asked for after the text, because fetching the text may convert the value and
    // change its byte count.
    const int typedLength = sqlite3_value_bytes(args[1]);
    // Letters only, blanks and case ignored (the window refuses anything else before it asks).
    std::string typed;
    typed.reserve(std::size_t(typedLength));
    for (int i = 0; i < typedLength; ++i) {
        const char c = typedText[i];
        if (c == ' ' || c == '\t')
            continue;
        // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61) and moves no other character into a to
        // z; bytes of non-ASCII text also fall outside the range.
        const char lower = char(c | 0x20);
        if (lower < 'a' || lower > 'z') {
            sqlite3_result_int(context, 0);
            return;
        }
        typed += lower;
    }
    const char *value = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
    const int length = sqlite3_value_bytes(args[0]);
    if (!value) {
        sqlite3_result_error_nomem(context);
        return;
    }
    auto *cache = static_cast<MatchCache *>(sqlite3_user_data(context));
    const std::string_view key(value, std::size_t(length));
    auto found = cache->parsed.find(key);
    if (found == cache->parsed.end()) {
        // Clearing comes before the insertion, so the entry found points to stays valid for the
        // match below.
        if (cache->parsed.size() >= MatchCache::Limit)
            cache->parsed.clear();
        found = cache->parsed.emplace(std::string(key), Pinyin::Match::parse(value, std::size_t(length))).first;
    }
    sqlite3_result_int(context, Pinyin::Match::matches(found->second, typed) ? 1 : 0);
}

void dropCache(void *cache)
{
    delete static_cast<MatchCache *>(cache);
}

} // namespace

namespace Pinyin {

void registerOn(sqlite3 *db)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open("zh", &status);
    if (U_SUCCESS(status)) {
        // The Chinese order puts Han before Latin; a Chinese office lists Latin names first.
        const int32_t order[] = {USCRIPT_LATIN, USCRIPT_HAN};
        ucol_setReorderCodes(collator, order, 2, &status);
    }
    // One check serves both calls, as the reordering runs only after a successful open.
    if (U_FAILURE(status)) {
        if (collator)
            ucol_close(collator);
        throw RuntimeError(ErrInternal, QStringLiteral("不能创建拼音排序规则：%1").arg(QString::fromLatin1(u_errorName(status))));
    }
    int rc = sqlite3_create_collation_v2(db, CollationName, SQLITE_UTF8, collator, collate, closeCollator);
    if (rc != SQLITE_OK) {
        // A failed collation registration does not call closeCollator, unlike the function's
        // below, so the collator is closed here.
        ucol_close(collator);
        Engine::raiseEngine(db, rc);
    }
    auto *cache = new MatchCache;
    rc = sqlite3_create_function_v2(db, FunctionName, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    cache, match, nullptr, nullptr, dropCache);
    if (rc != SQLITE_OK) // the engine has called dropCache already
        Engine::raiseEngine(db, rc);
}

} // namespace Pinyin
