/*
 * Scans a node text backwards for the bracketed count at its end.
 */
#include "NodeText.h"

namespace NodeText {

qsizetype countStart(const QString &text)
{
    if (!text.endsWith(u')'))
        return -1;
    // Starting at size - 3 skips an empty pair: "A()" gives -1.
    for (qsizetype i = text.size() - 3; i >= 0; --i)
        if (text.at(i) == u'(')
            return i;
    return -1;
}

} // namespace NodeText
