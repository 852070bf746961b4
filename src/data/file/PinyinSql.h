#pragma once

// Inside the file engine only: pinyin order and search as SQL of the file.

struct sqlite3;

namespace Pinyin {
/// Registers the collation and the function on an open engine handle; raises on failure.
void registerOn(sqlite3 *db);
} // namespace Pinyin
