#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <optional>

class Connection;

/// The people a list of the retiree office's year may show: those of the view v员工详细资料 that
/// pass clause (a WHERE clause with "?" placeholders for params; empty: the whole company).
struct PeopleScope {
    QString clause;
    QVariantList params;
};

/// One person of a list.
struct YearPerson {
    QString number;     ///< 员工编号
    QString name;       ///< 姓名
    QString department; ///< the department's name
    QDate birth;        ///< 出生日期; null when missing
    QDate day;          ///< 生日: the day of the birthday in the window; 高龄: the day counted on
    int age = 0;        ///< the age reached on day
    QString mark;       ///< 生日: "整寿" (70, 80, 90), "百岁" (100), "百岁以上"; 高龄: the band
};

/// 高龄: everybody of 80 or more on a day, oldest first, and the count of each band.
struct ElderlyList {
    QList<YearPerson> people;
    std::array<qint64, 3> bands{}; ///< 80-89岁, 90-99岁, 100岁及以上
    static QStringList bandLabels();
};

/// The lists of the retiree office's year. None shows a person whose death is registered (or
/// whose 状态 is "去世"); ages follow the statistics' rule (StatisticsReport::ageOn).
class YearLists {
public:
    explicit YearLists(Connection &connection) : m_connection(connection) {}
    void setScope(const PeopleScope &scope) { m_scope = scope; }

    /// The most days a birthday list looks ahead: every birthday comes at most once.
    static constexpr int MaxDays = 365;

    /// Birthdays on the days days from first on (first included; days 1 to MaxDays), by day then
    /// number. Someone born on 29 February has it on 1 March of a common year.
    QList<YearPerson> birthdays(const QDate &first, int days);
    ElderlyList elderly(const QDate &day);
    /// Everybody not certified in year, by department then number.
    QList<YearPerson> uncertified(int year);

    /// The condition on the view's rows of the living, without parameters.
    static QString livingClause();

private:
    QList<YearPerson> read(const QString &select, const QVariantList &selectParams, const QString &where,
                           const QVariantList &whereParams, const QString &orderBy);

    Connection &m_connection;
    PeopleScope m_scope;
};
