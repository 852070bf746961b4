#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class Worksheet;

/// Writes the values of a list of employees into worksheet cells for the export and the print, and
/// deals with a text longer than a cell holds: the user is told whose value it is (员工编号) and
/// in which column, and may have it cut to what the cell holds (the cell marked) and go on, or
/// stop. The first 是 covers the later such texts of the same workbook; the cuts are listed at
/// the end.
class OverlongTexts {
public:
    /// fieldNames: the columns in the order written (column c + 1 holds field c).
    explicit OverlongTexts(QStringList fieldNames);

    /// The index of the 员工编号 field among the names, or -1.
    int numberField() const { return m_numberField; }
    /// Writes value, of field `field`, into (row, field + 1); number is the row's 员工编号 (null
    /// without one), which names the row when the value is too long. False when the user chose to
    /// stop; nothing is written then.
    bool write(Worksheet &sheet, int row, int field, const QVariant &value, const QVariant &number);
    /// One line per cut cell, in the order written.
    const QStringList &cuts() const { return m_cuts; }
    /// The closing message that lists the cut cells; nothing when none was cut.
    void reportCuts() const;

private:
    static QString whose(const QVariant &number, int sheetRow);

    QStringList m_fieldNames;
    int m_numberField = -1;
    bool m_cutAllowed = false;
    QStringList m_cuts;
};
