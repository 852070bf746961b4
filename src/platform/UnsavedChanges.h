#pragma once

#include <functional>

/// What an editor does when it is closed while it holds changes not yet saved: asks
/// "数据已修改,是否保存?" with 是/否/取消. 是 runs save (true when it saved; a refused save keeps
/// the window open), 否 closes without saving, 取消 keeps the window open. Without changes it
/// closes at once and asks nothing. Returns true when the window may close.
bool mayCloseWithChanges(bool hasChanges, const std::function<bool()> &save);
