#include "DatePicker.h"

#include "core/Value.h"

#include <QCalendarWidget>
#include <QGuiApplication>
#include <QScreen>

DatePicker::DatePicker(QWidget *parent) : QToolButton(parent)
{
    setArrowType(Qt::DownArrow);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QToolButton::clicked, this, &DatePicker::openCalendar);
}

void DatePicker::pick(const QDate &date)
{
    // The calendar offers only the years the date boxes and the database accept.
    if (!date.isValid() || date < Value::minDate() || date > Value::maxDate())
        return;
    // Every pick raises Change, also of the day already held: the date box in front of the
    // picker may have been typed over since.
    m_value = date;
    emit Change(date);
}

void DatePicker::openCalendar()
{
    auto *calendar = new QCalendarWidget(this);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setDateRange(Value::minDate(), Value::maxDate());
    calendar->setGridVisible(true);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setSelectedDate(m_value.isValid() ? m_value : QDate::currentDate());
    calendar->setObjectName(QStringLiteral("calendarPopup"));
    connect(calendar, &QCalendarWidget::clicked, this, [this, calendar](QDate date) {
        calendar->close();
        pick(date);
    });
    connect(calendar, &QCalendarWidget::activated, this, [this, calendar](QDate date) {
        calendar->close();
        pick(date);
    });

    // Under the button, right edges aligned, kept on the screen.
    calendar->adjustSize();
    const QSize size = calendar->sizeHint();
    QPoint at = mapToGlobal(QPoint(width() - size.width(), height()));
    if (const QScreen *s = screen()) {
        const QRect area = s->availableGeometry();
        if (at.y() + size.height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - size.width())));
        at.setY(qMax(area.top(), at.y()));
    }
    calendar->move(at);
    calendar->show();
    calendar->setFocus();
}
