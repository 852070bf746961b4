#pragma once

#include <QString>

/// Department node texts: the name followed, while head counts are shown, by "(" count ")".
namespace NodeText {

/// Where the shortest ending of at least three characters that begins with "(" and ends with
/// ")" starts, or -1 when the text has none. A name that itself ends in a parenthesised part
/// keeps it: 研发(北京)(4) gives the position of "(4)".
qsizetype countStart(const QString &text);

} // namespace NodeText
