#pragma once

#include "core/Value.h"
#include "formats/WorkbookReader.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class Connection;

enum class ImportOutcome { Add, Update, Refuse, Same };

/// The kinds of doubt a row may carry, which never refuse it.
enum class ImportNote : unsigned {
    IdCard = 1u << 0,    ///< the 身份证号 is faulty, disagrees with the row or names someone else
    MonthOnly = 1u << 1, ///< a date gave only its year and month
    Sex = 1u << 2,       ///< a 性别 other than 男 or 女
    NotInList = 1u << 3, ///< a value that its list in 基础数据 lacks
    Dates = 1u << 4,     ///< a leave before the 16th birthday or after today, a birth in the future
};

/// A column an update changes, as the preview shows it.
struct ImportChange {
    QString column;
    QString before;
    QString after;
};

/// One data row of the workbook and what the import does with it.
struct ImportRow {
    int sheetRow = 0;                 ///< row number in the workbook
    const SheetRow *source = nullptr; ///< the row's cells
    ImportOutcome outcome = ImportOutcome::Refuse;
    QString reason;                   ///< why it is refused, "" otherwise
    QString note;                     ///< the doubts about the row, which do not refuse it
    unsigned notes = 0;               ///< the kinds of those doubts (ImportNote)
    std::vector<ImportChange> changes; ///< an update's changed columns, in workbook order
    QString number;                   ///< the employee number written (add) or matched (update)
    qint16 departmentId = 0;
    std::vector<QVariant> values;     ///< per known column, as stored
};

/// How the rows of an import are taken beyond the mapping.
struct ImportOptions {
    /// 性别 M, F, 男性, 女性 (letter case aside) written as 男 or 女; else kept as they stand.
    bool sexAsMaleFemale = false;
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

    using Options = ImportOptions;

    /// Choices made for header texts, by ColumnMatch::normalised(header): the view column it
    /// goes to, or "" for a header not imported.
    using Choices = QHash<QString, QString>;

    /// How one header of the header row is taken.
    struct HeaderMatch {
        int sheetColumn = 0;
        QString header;
        QString column;        ///< the view column, "" when not imported
        bool chosen = false;   ///< by a choice, not by name or synonym
    };

    /// Finds the header row (the first of rows 1 to 10 naming 员工编号 and 姓名, synonyms
    /// included; row 1 when none does), takes each header by the choice made for its text, else
    /// by its name or a synonym, and checks every row below it. Raises, with nothing checked,
    /// when the header row lacks a required column or names a column twice.
    EmployeeImport(SheetData sheet, Connection &connection, const Choices &chosen = {}, const Options &options = {});
    /// The same on a sheet shared with its reader (checked again when a choice changes), so
    /// that a second import of it holds no second copy of its cells.
    EmployeeImport(std::shared_ptr<const SheetData> sheet, Connection &connection, const Choices &chosen = {},
                   const Options &options = {});
    // Each row points into the import's own copy of the sheet.
    EmployeeImport(const EmployeeImport &) = delete;
    EmployeeImport &operator=(const EmployeeImport &) = delete;

    const std::vector<Column> &columns() const { return m_columns; }
    /// The texts of the header row by workbook column (index 0 is column A), up to its last name.
    const QStringList &headers() const { return m_headers; }
    /// Headers that are no column of the employees and were not chosen for one, in workbook order.
    const QStringList &unknownHeaders() const { return m_unknownHeaders; }
    /// Every header not imported (unknown, chosen away or repeated), in workbook order.
    QStringList notImported() const;
    /// Headers left out because an earlier header goes to the same column ("手机（与电话同为联系电话）").
    const QStringList &repeatedHeaders() const { return m_repeatedHeaders; }
    /// Every non-empty header of the header row with the column it goes to.
    const std::vector<HeaderMatch> &headerMatches() const { return m_matches; }
    /// The view's columns, in its order: what a header can be taken as.
    const QStringList &viewColumns() const { return m_viewColumns; }
    /// The row of column names (1 unless titles stand above it).
    int headerRow() const { return m_headerRow; }
    /// The rows above the header row, each as "第1行“title”", ignored by the import.
    const QStringList &aboveHeader() const { return m_aboveHeader; }
    /// Department names that no department has, in the order the rows name them.
    const QStringList &unknownDepartments() const { return m_unknownDepartments; }
    const std::vector<ImportRow> &rows() const { return m_rows; }
    int count(ImportOutcome outcome) const;
    /// Rows with a note, whatever their outcome.
    int doubtful() const;
    /// Rows with a note of that kind.
    int noted(ImportNote kind) const;

    /// Values of the rows taken that a list of 基础数据 lacks: per list, in the order of the lists
    /// and of the rows.
    using ListValues = std::vector<std::pair<QString, QStringList>>;
    ListValues newListValues() const;
    /// Adds the values to their lists, in one transaction.
    static void addToLists(Connection &connection, const ListValues &values);

    /// Called while rows are written: rows done of the total; answering false asks to stop.
    using Progress = std::function<bool(int done, int total)>;
    /// Adds every new row and writes the changed columns of every updated one, in one
    /// transaction; rows that change nothing are not written. Returns false when progress asked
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
    /// Notes on the values the form's lists and dates would question.
    void checkDoubts(ImportRow &row);
    /// Compares each update with the stored employee: what changes, or 未改变.
    void compareStored(Connection &connection);
    int columnIndex(const QString &name) const;
    /// The stored employee a number names: the one stored exactly so, else the only one that
    /// differs in letter case; empty when none, "" with ambiguous set when several.
    QString matchStored(const QString &number, bool &ambiguous) const;

    std::shared_ptr<const SheetData> m_sheet;
    Choices m_chosen;
    Options m_options;
    int m_headerRow = 1;
    QStringList m_viewColumns;
    QStringList m_aboveHeader;
    QStringList m_repeatedHeaders;
    std::vector<HeaderMatch> m_matches;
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
    /// The lists of 基础数据 the rows are checked against: list -> its trimmed values.
    std::vector<std::pair<QString, QSet<QString>>> m_lists;
    /// The day the rows are checked on, read once (the clock's time zone is read at every look).
    QDate m_today;
};
