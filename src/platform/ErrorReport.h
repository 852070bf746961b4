#pragma once

#include "core/RuntimeError.h"

/// The common error report: "错误：", the number, a line break and the description, with the
/// exclamation icon, an OK button and the title "运行错误".
void showErrorReport(const RuntimeError &error);
