#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class Recordset;
class Worksheet;

/// Writes the values of a record set into worksheet cells for the export and the print, and
/// deals with a text longer than a cell holds: the user is told whose value it is (员工编号) and
/// in which column, and may have it cut to what the cell holds (the cell marked) and go on, or
/// stop. The first 是 covers the later such texts of the same workbook; the cuts are listed at
/// the end.
class OverlongTexts {
public:
    explicit OverlongTexts(const Recordset &records);

    /// Writes the value of field `field` of record `record` into (row, field + 1). False when the
    /// user chose to stop; nothing is written then.
    bool write(Worksheet &sheet, int row, int record, int field, const QVariant &value);
    /// One line per cut cell, in the order written.
    const QStringList &cuts() const { return m_cuts; }
    /// The closing message that lists the cut cells; nothing when none was cut.
    void reportCuts() const;

private:
    QString whose(int record, int sheetRow) const;

    const Recordset &m_records;
    int m_numberField = -1;
    bool m_cutAllowed = false;
    QStringList m_cuts;
};
