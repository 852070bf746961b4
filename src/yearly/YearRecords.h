#pragma once

#include "exchange/CertificationImport.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class Connection;

/// What a recording of certifications did.
struct CertifyResult {
    int added = 0;
    QStringList already; ///< the numbers certified in that year before, left as they were
};

/// The yearly certification (资格认证): one row per employee and year, with its date, way, note
/// and the account that recorded it.
namespace Certification {

/// Records the employees of numbers as certified on date (its year), in one transaction.
/// Raises, writing nothing, for a date after today, a way not offered, or a number no employee has.
CertifyResult record(Connection &connection, const QStringList &numbers, const QDate &date, const QString &way,
                     const QString &note, const QDate &today = QDate::currentDate());

/// Whether number is certified in year.
bool isCertified(Connection &connection, const QString &number, int year);

} // namespace Certification

/// A registered death.
struct DeathEntry {
    QDate date;
    QString note;
    QString formerStatus; ///< 状态 before the registration
};

/// Registering a death (去世登记): the date and note kept in 去世登记, the employee's 状态 set to
/// "去世" (added to the list 状态 when missing); the record itself stays.
namespace DeathRegister {

/// Registers the deaths of numbers on date, in one transaction. Raises, writing nothing, for a
/// date after today, a number no employee has, or one whose death is already registered.
void record(Connection &connection, const QStringList &numbers, const QDate &date, const QString &note,
            const QDate &today = QDate::currentDate());

/// The registration of number, if any.
std::optional<DeathEntry> of(Connection &connection, const QString &number);

/// Undoes the registration of number: the row goes, 状态 is what it was before (unless it was
/// changed since). Raises when there is none.
void undo(Connection &connection, const QString &number);

/// The status a registration gives.
inline constexpr auto DeadStatus = u"去世";

} // namespace DeathRegister
