#pragma once

#include "data/Value.h"
#include "formats/WorkbookReader.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class Connection;

enum class ImportOutcome { Add, Update, Refuse };

/// One data row of the workbook and what the import does with it.
struct ImportRow {
    int sheetRow = 0;                 ///< row number in the workbook
    const SheetRow *source = nullptr; ///< the row's cells
    ImportOutcome outcome = ImportOutcome::Refuse;
    QString reason;                   ///< why it is refused, "" otherwise
    QString note;                     ///< doubts about the 身份证号, which do not refuse the row
    QString number;                   ///< the employee number written (add) or matched (update)
    qint16 departmentId = 0;
    std::vector<QVariant> values;     ///< per known column, as stored
};

/// The employees of a workbook in the export's layout: row 1 holds view column names, 员工编号,
/// 隶属部门 and 姓名 required, the others optional in any order. Each row is matched against the
/// database and converted as the employee form converts what is typed; nothing is written until
/// write().
class EmployeeImport {
public:
    /// A column of the workbook that names a column of the employees.
    struct Column {
        int sheetColumn = 0;
        QString name;     ///< as the database names it
        ColumnType type;  ///< of the table 员工详细资料
    };

    /// Checks every row of the sheet; raises, with nothing checked, when row 1 lacks a required
    /// column name or names a column twice.
    EmployeeImport(SheetData sheet, Connection &connection);
    // Each row points into the import's own copy of the sheet.
    EmployeeImport(const EmployeeImport &) = delete;
    EmployeeImport &operator=(const EmployeeImport &) = delete;

    const std::vector<Column> &columns() const { return m_columns; }
    /// The texts of row 1 by workbook column (index 0 is column A), up to its last name.
    const QStringList &headers() const { return m_headers; }
    /// Names in row 1 that are no column of the employees, in workbook order.
    const QStringList &unknownHeaders() const { return m_unknownHeaders; }
    /// Department names that no department has, in the order the rows name them.
    const QStringList &unknownDepartments() const { return m_unknownDepartments; }
    const std::vector<ImportRow> &rows() const { return m_rows; }
    int count(ImportOutcome outcome) const;
    /// Rows with a note about their 身份证号, whatever their outcome.
    int doubtful() const;

    /// Called while rows are written: rows done of the total; answering false asks to stop.
    using Progress = std::function<bool(int done, int total)>;
    /// Adds and updates every accepted row in one transaction. Returns false when progress asked
    /// to stop; then, as on any failure (which raises), everything is rolled back.
    bool write(Connection &connection, const Progress &progress = {});

    /// The refused rows in the workbook's own layout with 未导入原因 in front, saved to path.
    void writeRefused(const QString &path) const;
    /// "<folder>/<name>-未导入.xlsx" beside the source workbook.
    static QString refusedPath(const QString &source);

    /// The first column of the workbook of refused rows.
    static QString reasonHeader();

private:
    void readHeader(Connection &connection);
    void checkRows(Connection &connection);
    void checkRow(ImportRow &row, QHash<QString, int> &seen);
    /// The doubts the employee form would raise about a row's 身份证号, as a note.
    void checkIdCard(ImportRow &row, QHash<QString, int> &seenCards) const;
    /// The stored employee a number names: the one stored exactly so, else the only one that
    /// differs in letter case; empty when none, "" with ambiguous set when several.
    QString matchStored(const QString &number, bool &ambiguous) const;

    SheetData m_sheet;
    std::vector<Column> m_columns;
    QStringList m_headers;
    QStringList m_unknownHeaders;
    QStringList m_unknownDepartments;
    std::vector<ImportRow> m_rows;
    /// Every column of 员工详细资料, in table order.
    std::vector<std::pair<QString, ColumnType>> m_tableColumns;
    int m_numberColumn = -1, m_departmentColumn = -1, m_nameColumn = -1; ///< indexes into m_columns
    int m_reasonSheetColumn = 0; ///< a 未导入原因 column of an earlier import, left out again
    QHash<QString, qint16> m_departments;   ///< trimmed name -> id
    QHash<QString, QStringList> m_existing; ///< number folded for matching -> stored numbers
    /// Stored 身份证号 (trimmed, upper case) -> the employees' numbers and names.
    QHash<QString, QList<std::pair<QString, QString>>> m_cardHolders;
};
