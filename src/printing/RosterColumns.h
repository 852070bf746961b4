#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// The columns of a roster by name: the usual 花名册 columns, a user's remembered choice, and
/// the list of a table's columns they stand for. No widgets: the print window and any other
/// report that prints a roster share them.
namespace RosterColumns {

/// The row's number: no column of the data, counted as the roster prints.
inline const QString RowNumber = QStringLiteral("序号");

/// 序号, 员工编号, 姓名, 性别, 出生日期, 年龄, 隶属部门, 职务, 离职类别, 离职日期, 联系电话, 身份证号.
QStringList defaults();

/// The columns this account chose last, or the defaults when it chose none.
QStringList remembered(const QString &account);
void remember(const QString &account, const QStringList &names);

/// The positions of names among fields (RosterReport::RowNumber for 序号), in the order of
/// names; a name the fields do not hold is left out.
QList<int> positions(const QStringList &names, const QStringList &fields);

} // namespace RosterColumns
