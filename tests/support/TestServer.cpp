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

constexpr int Port = 55431;
const QString BinDir = u"/usr/lib/postgresql/15/bin"_s;

/// The cluster of this test program; stopped and removed at exit.
class Cluster {
public:
    Cluster()
    {
        const QString initdb = BinDir + u"/initdb"_s;
        if (!QFile::exists(initdb)) {
            m_reason = u"没有 PostgreSQL 服务器程序（%1），也没有设置 HALVENOR_TEST_PG"_s.arg(initdb);
            return;
        }
        m_programsFound = true;
        // The socket path has a length limit: a short folder when the temporary one is deep.
        QString base = QDir::tempPath();
        if (base.size() > 60)
            base = u"/tmp"_s;
        m_dir = std::make_unique<QTemporaryDir>(base + u"/hv-pg-XXXXXX"_s);
        if (!m_dir->isValid()) {
            m_reason = u"不能创建临时文件夹：%1"_s.arg(m_dir->errorString());
            return;
        }
        m_root = geteuid() == 0;
        if (m_root && !run(u"chown"_s, {u"postgres:postgres"_s, m_dir->path()}))
            return;
        const QString data = m_dir->path() + u"/data"_s;
        if (!runAsOwner(initdb, {u"-D"_s, data, u"-U"_s, u"postgres"_s, u"-A"_s, u"trust"_s, u"-E"_s, u"UTF8"_s,
                                 u"--no-locale"_s, u"--no-sync"_s}))
            return;
        const QString options = u"-k %1 -c listen_addresses='' -p %2 -c fsync=off"_s.arg(m_dir->path()).arg(Port);
        if (!runAsOwner(BinDir + u"/pg_ctl"_s, {u"-D"_s, data, u"-o"_s, options, u"-l"_s, m_dir->path() + u"/log"_s,
                                                 u"-w"_s, u"start"_s}))
            return;
        m_started = true;
        // A test program that dies on a signal runs no destructor: a watcher stops the cluster
        // when the program is gone.
        const QString stop = u"while kill -0 %1 2>/dev/null; do sleep 1; done; if [ -d '%3' ]; then %2 -D '%3' -m immediate stop; rm -rf '%4'; fi"_s.arg(
            QString::number(getpid()), (m_root ? u"runuser -u postgres -- "_s : QString()) + BinDir + u"/pg_ctl"_s, data,
            m_dir->path());
        QProcess watcher;
        watcher.setProgram(u"sh"_s);
        watcher.setArguments({u"-c"_s, stop});
        watcher.setStandardOutputFile(QProcess::nullDevice());
        watcher.setStandardErrorFile(QProcess::nullDevice());
        watcher.startDetached();
        m_conninfo = u"host=%1 port=%2 user=postgres dbname=postgres"_s.arg(m_dir->path()).arg(Port);
    }

    ~Cluster()
    {
        if (m_started)
            runAsOwner(BinDir + u"/pg_ctl"_s, {u"-D"_s, m_dir->path() + u"/data"_s, u"-m"_s, u"immediate"_s, u"-w"_s,
                                                u"stop"_s});
    }

    std::optional<QString> conninfo() const
    {
        if (!m_conninfo && m_programsFound)
            throw RuntimeError(ErrInternal, u"测试用的 PostgreSQL 没有启动：%1"_s.arg(m_reason));
        return m_conninfo;
    }
    QString reason() const { return m_reason; }

private:
    bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            m_reason = u"%1 失败：%2"_s.arg(program, QString::fromLocal8Bit(process.readAll()));
            return false;
        }
        return true;
    }

    // initdb refuses root: the cluster then belongs to the user postgres.
    bool runAsOwner(const QString &program, const QStringList &arguments)
    {
        if (!m_root)
            return run(program, arguments);
        return run(u"runuser"_s, QStringList{u"-u"_s, u"postgres"_s, u"--"_s, program} + arguments);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_programsFound = false;
    bool m_root = false;
    bool m_started = false;
    std::optional<QString> m_conninfo;
    QString m_reason;
};

Cluster &cluster()
{
    static Cluster instance;
    return instance;
}

struct ConnectionCloser {
    void operator()(PGconn *conn) const { PQfinish(conn); }
};

void exec(PGconn *conn, const QString &sql)
{
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn, sql.toUtf8().constData()), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw RuntimeError(ErrInternal, QString::fromUtf8(PQerrorMessage(conn)));
}

} // namespace

namespace TestServer {

std::optional<QString> conninfo()
{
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
    exec(conn.get(), u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(quoted));
    if (copyOf.isEmpty())
        exec(conn.get(), u"CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'"_s.arg(quoted));
    else
        exec(conn.get(), u"CREATE DATABASE %1 TEMPLATE %2"_s.arg(quoted, quote(copyOf)));
    // A later key of a conninfo overrides an earlier one.
    return *admin + u" dbname='"_s + QString(name).replace(u'\\', u"\\\\"_s).replace(u'\'', u"\\'"_s) + u'\'';
}

} // namespace TestServer
