#pragma once

#include "formats/WorkbookReader.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class Connection;

/// The ways a pensioner is certified alive (资格认证), in the order the windows offer them.
QStringList certificationWays();

/// One data row of a workbook of certifications and what the import does with it.
struct CertificationRow {
    enum class Outcome { Add, Already, Refuse };
    int sheetRow = 0;
    const SheetRow *source = nullptr;
    Outcome outcome = Outcome::Refuse;
    QString reason;   ///< why it is refused, or the earlier certification it repeats
    QString number;   ///< the employee it names
    QString name;
    QDate date;
    QString way;
    QString note;
};

/// Certifications (资格认证) from a workbook: a header row (the first of rows 1 to 10 naming
/// 认证日期) with 身份证号 or 员工编号, 认证日期 and 认证方式, and 备注 at will. Each row names an
/// employee by 员工编号 when it has one, else by 身份证号; one already certified in the year of
/// the date (in the database or on an earlier row) is shown as such and not written twice.
/// Nothing is written until write().
class CertificationImport {
public:
    /// Raises, with nothing checked, when the header row lacks a column it needs.
    CertificationImport(SheetData sheet, Connection &connection, const QDate &today = QDate::currentDate());

    const std::vector<CertificationRow> &rows() const { return m_rows; }
    int count(CertificationRow::Outcome outcome) const;
    /// The texts of the header row by workbook column (index 0 is column A).
    const QStringList &headers() const { return m_headers; }
    int headerRow() const { return m_headerRow; }

    /// Writes every row to add in one transaction; raises, writing nothing, on failure.
    void write(Connection &connection) const;
    /// The refused rows in the workbook's layout with 未导入原因 in front, saved to path.
    void writeRefused(const QString &path) const;
    /// What the import did, for its log: the summary line first, then each refused row.
    QString logText(const QString &source, const QDateTime &at, const QString &account) const;

    /// The outcome as the preview writes it: 新增, 已认证 or 拒绝.
    static QString outcomeText(CertificationRow::Outcome outcome);

private:
    void check(Connection &connection, const QDate &today);

    SheetData m_sheet;
    int m_headerRow = 1;
    QStringList m_headers;
    int m_numberColumn = 0, m_cardColumn = 0, m_dateColumn = 0, m_wayColumn = 0, m_noteColumn = 0;
    std::vector<CertificationRow> m_rows;
};
