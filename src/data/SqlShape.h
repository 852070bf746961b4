#pragma once

// Inside the data layer only: what a record set needs to know of its statement's text.

#include <QByteArray>

struct SqlShape {
    qsizetype afterSelect = -1; ///< byte offset just after a leading SELECT keyword, or -1
    bool combines = false;      ///< DISTINCT, GROUP BY, set operations or window functions
};

/// Looks at the keywords of a statement outside literals, quoted names and comments.
SqlShape shapeOf(const QByteArray &sql);
