#pragma once

// Inside the data layer only: what a record set needs to know of its statement's text.

#include <QByteArray>

struct SqlShape {
    qsizetype afterSelect = -1; ///< byte offset just after a leading SELECT keyword, or -1
    bool combines = false;      ///< DISTINCT, GROUP BY, HAVING, set operations or window functions
    qsizetype from = -1;        ///< byte offset of the outermost FROM keyword, or -1
    qsizetype orderBy = -1;     ///< byte offset just after the outermost ORDER BY, or -1
    qsizetype orderEnd = -1;    ///< where that ORDER BY's terms end (LIMIT or the end of the text)
    bool joins = false;         ///< the outermost FROM names more than one table (JOIN or a comma)
    bool several = false;       ///< more than one statement: text after a semicolon
};

/// Looks at the keywords of a statement outside literals, quoted names and comments.
SqlShape shapeOf(const QByteArray &sql);
