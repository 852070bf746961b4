#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

/// The statements of the export over the view v员工详细资料: its first three columns and the
/// chosen ones, of every employee by department and number, or of the rows of a list as it is
/// shown. Only names the view itself supplies are spliced in; values go as parameters.
class ExportQuery {
public:
    /// The view's first columns, always exported and not offered.
    static constexpr int FixedColumns = 3;

    /// chosen: names of the view's further columns, in the order they are written.
    explicit ExportQuery(const QStringList &chosen = {});

    /// Limits the export to the rows of a shown list: its condition (empty: every employee) with
    /// its parameters, in its order.
    void restrictTo(const QString &where, const QVariantList &params, const QString &orderBy);

    /// The column list: 员工编号,隶属部门,姓名 and each chosen name, in brackets when it holds
    /// "(" followed by ")" (which would read as a call), otherwise quoted.
    QString columnList() const;
    /// The rows in their order: the columns of columnList(), and 出生日期 after them when 年龄
    /// is chosen without it, for the age it gives (not written).
    QString rows() const;
    /// The field of rows() that holds 年龄 and the one that holds 出生日期; -1 when 年龄 is not chosen.
    int ageField() const;
    int birthField() const;
    /// The fields of rows() that are written: the fixed ones and the chosen ones.
    int writtenFields() const { return FixedColumns + int(m_chosen.size()); }
    /// How many rows there are.
    QString count() const;
    /// The parameters of both statements.
    const QVariantList &params() const { return m_params; }

private:
    QString from() const;

    QStringList m_chosen;
    QString m_where;
    QVariantList m_params;
    QString m_orderBy;
};
