#pragma once

#include <QFont>

/// The faces the windows name, mapped to what the desktop has.
namespace Fonts {
QFont arial(int pointSize = 9); ///< Latin face with the CJK fallback
QFont song(int pointSize = 9);  ///< 宋体: the Song (Ming) face of data-entry forms
QFont lishu(int pointSize = 18); ///< 隶书: the calligraphic title face, proportional Latin
}
