/*
 * Gives the tests a PostgreSQL server and makes databases on it. The server is the one the
 * environment names or, failing that, a private cluster built in a temporary folder when first
 * asked for. Building runs as a chain of steps that ends at the first failure and keeps its
 * message as the reason; the connection string is set last, so having one means the whole chain
 * succeeded. Callers can thus tell a machine without server programs, where tests may skip, from a
 * cluster that failed to start, which throws.
 */
#include "TestServer.h"

#include "core/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// With listen_addresses empty, the number only forms the socket's file name inside the cluster's
// own folder, so test programs running side by side can share it.
constexpr int Port = 55431;
const QString BinDir = u"/usr/lib/postgresql/15/bin"_s;

} // namespace

struct TestServer::OwnCluster::Private {
    std::unique_ptr<QTemporaryDir> dir;
    bool programsFound = false;
    bool root = false;
    bool started = false;
    std::optional<QString> conninfo;
    QString reason;
    QString data;
    QString options;

    // Waits up to two minutes; a program that cannot start, times out, crashes or exits non-zero
    // gives false. The merged channels put its error output into reason too.
    bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            reason = u"%1 失败：%2"_s.arg(program, QString::fromLocal8Bit(process.readAll()));
            return false;
        }
        return true;
    }

    // initdb refuses root: the cluster then belongs to the user postgres.
    bool runAsOwner(const QString &program, const QStringList &arguments)
    {
        if (!root)
            return run(program, arguments);
        // The "--" ends runuser's own options, so that a following -D or -U reaches the program.
        return run(u"runuser"_s, QStringList{u"-u"_s, u"postgres"_s, u"--"_s, program} + arguments);
    }

    // Needs data to be set, so it comes after initdb in the constructor.
    bool pgctl(const QStringList &arguments)
    {
        return runAsOwner(BinDir + u"/pg_ctl"_s, QStringList{u"-D"_s, data} + arguments);
    }
};

TestServer::OwnCluster::OwnCluster(int port) : d(std::make_unique<Private>())
{
    const QString initdb = BinDir + u"/initdb"_s;
    if (!QFile::exists(initdb)) {
        d->reason = u"没有 PostgreSQL 服务器程序（%1），也没有设置 HALVENOR_TEST_PG"_s.arg(initdb);
        return;
    }
    d->programsFound = true;
    // The socket path has a length limit: a short folder when the temporary one is deep.
    QString base = QDir::tempPath();
    // A base of 60 characters plus 13 for the folder and 15 for "/.s.PGSQL.55431" makes 88, below
    // the 107 that Linux allows for a socket path.
    if (base.size() > 60)
        base = u"/tmp"_s;
    d->dir = std::make_unique<QTemporaryDir>(base + u"/hv-pg-XXXXXX"_s);
    if (!d->dir->isValid()) {
        d->reason = u"不能创建临时文件夹：%1"_s.arg(d->dir->errorString());
        return;
    }
    d->root = geteuid() == 0;
    // The temporary folder is open to its owner alone, so postgres must own it before initdb can
    // create data inside.
    if (d->root && !d->run(u"chown"_s, {u"postgres:postgres"_s, d->dir->path()}))
        return;
    d->data = d->dir->path() + u"/data"_s;
    // The same locale as scripts/test-server.sh's cluster: lower() and ILIKE fold letters beyond
    // ASCII (é, É) there, and not in the C locale.
    if (!d->runAsOwner(initdb, {u"-D"_s, d->data, u"-U"_s, u"postgres"_s, u"-A"_s, u"trust"_s, u"-E"_s, u"UTF8"_s,
                                u"--locale=C.UTF-8"_s, u"--no-sync"_s}))
        return;
    // The role hv_office logs in with its password only (the login's password questions).
    if (!d->runAsOwner(u"sh"_s, {u"-c"_s, u"printf 'local all hv_office scram-sha-256\\n' | cat - '%1/pg_hba.conf' > '%1/pg_hba.new' && mv '%1/pg_hba.new' '%1/pg_hba.conf'"_s.arg(d->data)}))
        return;
    // Kept for start(), which must pass the same socket folder and port. Going without fsync is
    // acceptable because the data is thrown away.
    d->options = u"-k %1 -c listen_addresses='' -p %2 -c fsync=off"_s.arg(d->dir->path()).arg(port);
    if (!d->pgctl({u"-o"_s, d->options, u"-l"_s, d->dir->path() + u"/log"_s, u"-w"_s, u"start"_s}))
        return;
    d->started = true;
    // A test program that dies on a signal runs no destructor: a watcher stops the cluster
    // when the program is gone.
    const QString stop = u"while kill -0 %1 2>/dev/null; do sleep 1; done; if [ -d '%3' ]; then %2 -D '%3' -m immediate stop; rm -rf '%4'; fi"_s.arg(
        QString::number(getpid()), (d->root ? u"runuser -u postgres -- "_s : QString()) + BinDir + u"/pg_ctl"_s, d->data,
        d->dir->path());
    // The watcher polls once a second and does nothing if the folder is already gone, as after a
    // normal end.
    QProcess watcher;
    watcher.setProgram(u"sh"_s);
    watcher.setArguments({u"-c"_s, stop});
    watcher.setStandardOutputFile(QProcess::nullDevice());
    watcher.setStandardErrorFile(QProcess::nullDevice());
    watcher.startDetached();
    d->conninfo = u"host=%1 port=%2 user=postgres dbname=postgres"_s.arg(d->dir->path()).arg(port);
}

TestServer::OwnCluster::~OwnCluster()
{
    // An immediate stop skips the final checkpoint; the folder is deleted right afterwards, when d
    // is destroyed.
    if (d->started)
        d->pgctl({u"-m"_s, u"immediate"_s, u"-w"_s, u"stop"_s});
}

std::optional<QString> TestServer::OwnCluster::conninfo() const
{
    if (!d->conninfo && d->programsFound)
        throw RuntimeError(ErrInternal, u"测试用的 PostgreSQL 没有启动：%1"_s.arg(d->reason));
    return d->conninfo;
}

QString TestServer::OwnCluster::reason() const
{
    return d->reason;
}

bool TestServer::OwnCluster::stop()
{
    return d->pgctl({u"-m"_s, u"fast"_s, u"-w"_s, u"stop"_s});
}

bool TestServer::OwnCluster::start()
{
    return d->pgctl({u"-o"_s, d->options, u"-l"_s, d->dir->path() + u"/log"_s, u"-w"_s, u"start"_s});
}

bool TestServer::OwnCluster::restart()
{
    // No options are passed: pg_ctl restart reuses those of the previous start.
    return d->pgctl({u"-m"_s, u"fast"_s, u"-w"_s, u"restart"_s});
}

namespace {

TestServer::OwnCluster &cluster()
{
    static TestServer::OwnCluster instance(Port);
    return instance;
}

struct ConnectionCloser {
    void operator()(PGconn *conn) const { PQfinish(conn); }
};

void exec(PGconn *conn, const QString &sql)
{
    // Commands only: a statement that returns rows has another status and would throw.
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn, sql.toUtf8().constData()), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw RuntimeError(ErrInternal, QString::fromUtf8(PQerrorMessage(conn)));
}

} // namespace

namespace TestServer {

std::optional<QString> conninfo()
{
    // An empty variable counts as unset. The value must be in key=value form, since
    // freshDatabase() appends a dbname key.
    if (const QString given = qEnvironmentVariable("HALVENOR_TEST_PG"); !given.isEmpty())
        return given;
    return cluster().conninfo();
}

QString reason()
{
    return cluster().reason();
}

QString freshDatabase(const QString &name, const QString &copyOf)
{
    const std::optional<QString> admin = conninfo();
    if (!admin)
        throw RuntimeError(ErrInternal, reason());
    std::unique_ptr<PGconn, ConnectionCloser> conn(PQconnectdb(admin->toUtf8().constData()));
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw RuntimeError(ErrInternal, QString::fromUtf8(PQerrorMessage(conn.get())));
    const auto quote = [&](const QString &identifier) {
        const QByteArray utf8 = identifier.toUtf8();
        char *escaped = PQescapeIdentifier(conn.get(), utf8.constData(), size_t(utf8.size()));
        const QString quoted = QString::fromUtf8(escaped);
        PQfreemem(escaped);
        return quoted;
    };
    const QString quoted = quote(name);
    // FORCE ends sessions left over from an earlier case. Drop and create are sent separately, as
    // neither may run inside a transaction block.
    exec(conn.get(), u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(quoted));
    // Copying needs copyOf free of other connections. In the returned string backslashes are
    // doubled before quotes are escaped, so a'b becomes a\'b.
    if (copyOf.isEmpty())
        exec(conn.get(), u"CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'"_s.arg(quoted));
    else
        exec(conn.get(), u"CREATE DATABASE %1 TEMPLATE %2"_s.arg(quoted, quote(copyOf)));
    // A later key of a conninfo overrides an earlier one.
    return *admin + u" dbname='"_s + QString(name).replace(u'\\', u"\\\\"_s).replace(u'\'', u"\\'"_s) + u'\'';
}

} // namespace TestServer
