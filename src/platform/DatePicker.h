#pragma once

#include <QDate>
#include <QToolButton>

/// The drop-down button of a date picker: a click opens a calendar; picking a day raises Change.
class DatePicker : public QToolButton {
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);
    QDate value() const { return m_value; }
    /// Sets the value as if picked (raises Change), for the windows and the tests. A date outside
    /// the years the date boxes accept (Value::minDate() to Value::maxDate()) is not taken.
    void pick(const QDate &date);

signals:
    void Change(QDate value);

private:
    void openCalendar();
    QDate m_value = QDate::currentDate();
};
