/*
 * Copies the program's tables between a database file and a server through two CopyEnd objects,
 * one read and one written. The source is opened and its tables checked before the target is
 * opened; then, table by table, the two layouts are matched, the rows passed across and the
 * auto-number counter carried over. The commit at the end is what keeps the result, so an
 * exception at any earlier step leaves the function without it.
 */
#include "copy/DataCopy.h"

#include "data/ChangeLog.h"
#include "data/CopyEnd.h"
#include "data/Schema.h"
#include "core/Value.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

/// Both ends' layouts of a table agree on its columns (letter case aside); raises otherwise.
/// The target's columns come in the source's order, named in messages as the file names them.
void match(const QString &table, const Layout &source, Layout &target, bool targetNamesAsProgram)
{
    QStringList from, to;
    for (const Column &column : source.columns)
        from << Value::asciiLower(column.name);
    // Collects the target's columns in source order, so that equal positions mean the same column:
    // source (ID, Name) and target (name, id) give id, name.
    QList<Column> ordered;
    for (const QString &name : std::as_const(from)) {
        const auto it = std::find_if(target.columns.cbegin(), target.columns.cend(),
                                     [&](const Column &column) { return Value::asciiLower(column.name) == name; });
        if (it == target.columns.cend())
            throw RuntimeError(ErrForeign, u"目标的表“%1”没有列“%2”，两边的结构不同。"_s.arg(table, name));
        ordered << *it;
        // The column has just been appended, so size() - 1 is its position in the source as well:
        // 0 on the first pass, 1 on the second.
        ordered.last().shown = targetNamesAsProgram ? it->name : source.columns[ordered.size() - 1].name;
    }
    // Every source column has been found by now, so a differing count means extra target columns:
    // 3 against 4 raises. The target layout is replaced only after this check.
    if (ordered.size() != target.columns.size())
        throw RuntimeError(ErrForeign, u"目标的表“%1”比来源多出列，两边的结构不同。"_s.arg(table));
    target.columns = ordered;
}

} // namespace

namespace DataCopy {

Place Place::parse(const QString &argument)
{
    const QString prefix = u"server:"_s;
    // The prefix is matched with its letter case. "server: host=db " gives a server with
    // "host=db", while a path is kept untrimmed; "server:" alone leaves where empty, which copy()
    // refuses.
    if (argument.startsWith(prefix))
        return {true, argument.mid(prefix.size()).trimmed()};
    return {false, argument};
}

QStringList tables()
{
    return QStringList{u"系统管理员"_s, u"员工详细资料"_s, u"隶属部门"_s, u"公司信息"_s, u"可查询列表清单"_s}
        + Schema::referenceTables() + QStringList{u"Note"_s, Schema::photoTable().name} + Schema::laterTables()
        + QStringList{QString::fromUtf16(ChangeLog::Table)};
}

QList<std::pair<QString, qint64>> copy(const Place &from, const Place &to, const Options &options)
{
    if (from.where.isEmpty() || to.where.isEmpty())
        throw RuntimeError(ErrInvalidArgument, u"没有指定复制的来源或目标。"_s);
    // From here on the two ends are of different kinds, so a replacing copy, which needs a server
    // as target, reads from a file.
    if (from.server == to.server)
        throw RuntimeError(ErrInvalidArgument, u"只能在数据文件和数据库服务器之间复制。"_s);
    if (options.replace && !to.server)
        throw RuntimeError(ErrInvalidArgument, u"只有服务器上的数据可以整体替换。"_s);
    const QStringList names = tables();
    // Data of earlier versions may lack these tables; a new target has them, empty.
    const QString log = QString::fromUtf16(ChangeLog::Table);
    const QStringList later{Schema::photoTable().name};

    // The source first: a source that cannot be read leaves no target behind.
    const std::unique_ptr<CopyEnd> source = CopyEnds::openToRead(from.server, from.where);
    // Gives no value for an optional table the source lacks and raises for a required one. It
    // serves both the check ahead of the copy and the copying loop.
    const auto sourceLayout = [&](const QString &table) {
        std::optional<Layout> layout = source->layout(table);
        // The log and the tables of later versions may be missing from an older source.
        if (!layout && table != log && !later.contains(table) && !Schema::laterTables().contains(table))
            throw RuntimeError(ErrForeign, u"来源没有表“%1”，不是本程序的数据。"_s.arg(table));
        return layout;
    };
    // The layouts are discarded; this pass only makes a source lacking a required table fail
    // before the target is created or opened for replacing.
    for (const QString &table : names)
        sourceLayout(table);
    const std::unique_ptr<CopyEnd> target = options.replace ? CopyEnds::openToReplace(to.where, names)
                                                            : CopyEnds::create(to.server, to.where, names);

    QList<std::pair<QString, qint64>> copied;
    for (const QString &table : names) {
        const std::optional<Layout> from = sourceLayout(table);
        // A table missing from the source is also missing from the returned list, unlike an empty
        // one, which is listed with its count.
        if (!from)
            continue;
        std::optional<Layout> into = target->layout(table);
        if (!into)
            throw RuntimeError(ErrForeign, u"目标没有表“%1”。"_s.arg(table));
        match(table, *from, *into, target->namesAsProgram());
        // The rows are not gathered here: write() receives this function and supplies the sink
        // that source->read fills. It captures the loop's locals by reference, so it must not
        // outlive the pass.
        const auto rows = [&](const RowSink &sink) { source->read(table, *from, sink); };
        const std::optional<qint64> counter = source->counter(table, *from);
        const qint64 count = target->write(table, *into, rows);
        target->setCounter(table, *into, counter);
        copied.append({table, count});
    }
    // Must come before commit() so that the log entry stands or falls with the copied rows. A
    // restoredFrom given without replace has no effect.
    if (options.replace && !options.restoredFrom.isEmpty())
        target->logRestore(options.restoredFrom);
    target->commit();
    return copied;
}

} // namespace DataCopy
