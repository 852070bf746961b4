#pragma once

#include <QList>
#include <QString>

#include <functional>

/// The version of a database's schema and the ordered steps that bring an older one up to date.
///
/// Each engine records the version in its own way (a file in its header, a server database in the
/// one row of the table 数据库版本) and applies each step in its own way; the list of steps and
/// what each brings is one and the same. Databases made before versions were kept hold 0.
/// Opening an older database runs every step after its version, in order and in one
/// transaction, and then records the program's version; a file is first copied to a dated
/// backup beside it (bak/). A newer database than the program knows is refused, nothing written.
/// A new step goes at the end of steps() (and into each engine's list of what it does), and
/// Current becomes its number.
namespace SchemaVersion {

/// The version this program makes and upgrades to.
inline constexpr int Current = 9;

/// The server's table of the version.
inline constexpr auto ServerTable = u"数据库版本";

/// One step: the version a database holds after it and what it brings.
struct Step {
    int version;
    QString what; ///< in the words of a report ("变更记录表")
};

/// Every step in order; step i brings a database from version i to version i + 1.
const QList<Step> &steps();

/// A step with what one engine does for it on its database handle Db, inside the upgrade's
/// transaction (raising rolls the whole upgrade back).
template <typename Db>
struct EngineStep {
    int version;
    QString what;
    std::function<void(Db *)> apply;
};

/// steps() in their order, each with the engine's part for its version (part(version)).
template <typename Db, typename Part>
QList<EngineStep<Db>> withEngineParts(Part part)
{
    QList<EngineStep<Db>> made;
    for (const Step &step : steps())
        made.append({step.version, step.what, part(step.version)});
    return made;
}

/// Raises ErrForeign for a database of a newer version (name as shown to the user).
[[noreturn]] void raiseNewer(const QString &name, int version);
/// Raises when the upgrade from version from failed at the step named what (empty while
/// recording the version), for reason; the database is as it was.
[[noreturn]] void raiseFailed(const QString &name, int from, const QString &what, const QString &reason);

} // namespace SchemaVersion
