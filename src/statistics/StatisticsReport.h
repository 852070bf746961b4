#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <optional>

class Connection;

/// The reports of the statistics window, in the order the window lists them.
enum class ReportKind {
    LeavingKind, ///< 离职类别
    Status,      ///< 状态
    Sex,         ///< 性别
    Nation,      ///< 民族
    Political,   ///< 政治面貌
    Education,   ///< 学历
    AgeBand,     ///< age on the report date, from 出生日期
    Department,  ///< each department below the scope with its whole subtree
    LeavingYear, ///< year of 离职日期, split by 离职类别
};
inline constexpr int ReportKindCount = 9;

/// Some employees of the view v员工详细资料: a WHERE clause with "?" placeholders and its values.
struct Selection {
    QString clause; ///< empty: every employee
    QVariantList params;
    /// Both conditions.
    Selection operator&&(const Selection &other) const;
};

struct ReportRow {
    QString label;
    qint64 count = 0;
    double share = 0; ///< of the report's total, 0 to 1
    Selection selection; ///< the employees counted in this row (the scope included)
    QList<qint64> parts; ///< LeavingYear: the count of each of the report's parts
};

struct ReportResult {
    ReportKind kind = ReportKind::LeavingKind;
    QList<ReportRow> rows;
    qint64 total = 0;
    QString scopeText; ///< "全公司" or the department's name + "及下属部门"
    /// LeavingYear: the kinds of leaving the years are split by, and who has each.
    QStringList partLabels;
    QList<Selection> partSelections;
};

/// A department as the tree places it.
struct DepartmentNode {
    int id = 0;
    QString name;    ///< as stored
    int parent = -1; ///< index into the list, -1 under the company
};

/// The figures of the statistics window, read with grouped queries through the view. The scope
/// is the whole company or a department with every department the tree shows below it.
class StatisticsReport {
public:
    explicit StatisticsReport(Connection &connection) : m_connection(connection) {}

    /// nullopt: the whole company.
    void setScope(std::optional<int> departmentId) { m_scope = departmentId; }
    /// The day the ages are counted on.
    void setDate(const QDate &date) { m_date = date; }
    /// The years of the LeavingYear report, both included.
    void setYears(int from, int to);

    ReportResult run(ReportKind kind);

    /// The first and last year of 离职日期 in the whole company; nullopt when nobody has one.
    std::optional<std::pair<int, int>> leavingYears();
    /// The departments in the tree's order (by 层次, then id), each with its parent by the
    /// tree's rule: the first department read so far with the parent's name, else the first
    /// department of the same level, else the company.
    QList<DepartmentNode> departments();

    /// The program's one rule of a person's age: whole years on day from the view's 出生日期, as
    /// an SQL expression with its parameters; NULL where the birth date is missing or unreadable.
    static Selection ageOn(const QDate &day);

    static QString kindName(ReportKind kind);
    /// The age bands' labels, youngest first, then the one for a missing birth date.
    static QStringList ageBandLabels();
    static QString notFilledLabel() { return QStringLiteral("(未填)"); }

private:
    ReportResult valueReport(ReportKind kind, const Selection &scope);
    ReportResult ageReport(const Selection &scope);
    ReportResult departmentReport();
    ReportResult yearReport(const Selection &scope);
    /// The scope as a selection and its text; raises when the department is gone.
    std::pair<Selection, QString> scopeSelection(const QList<DepartmentNode> &nodes);
    /// The names of the department at index and of every department below it, each once.
    static QStringList subtreeNames(const QList<DepartmentNode> &nodes, int index);
    QStringList listValues(const QString &table);

    Connection &m_connection;
    std::optional<int> m_scope;
    QDate m_date = QDate::currentDate();
    int m_fromYear = QDate::currentDate().year() - 9;
    int m_toYear = QDate::currentDate().year();
};
