#pragma once
// What the windows of the retiree office's year share.

#include <QString>
#include <QStringList>

class Connection;
class QDateEdit;
class QLabel;
class QWidget;

namespace YearWindows {

/// A date box as the program's others: year-month-day without leading zeros, a calendar to
/// pick from, today at first.
QDateEdit *dateBox(QWidget *parent, const QString &name);

/// A label for field, announced with it.
QLabel *buddyLabel(const QString &caption, QWidget *field, QWidget *parent);

/// The people of numbers as a line of a window: "A004 张三" for one, "张三、李四等 5 人" for more.
QString whoText(Connection &connection, const QStringList &numbers);

/// Shows a refusal of a rule (its own text, the error icon) or any other failure as the common
/// error report.
void reportRefusal(const std::exception &error);

} // namespace YearWindows
