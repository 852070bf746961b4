/*
 * Opens libpq connections to PostgreSQL and runs statements on them, turning what the server or
 * libpq reports into RuntimeError. A connection attempt that fails goes through a classifier that
 * picks a Chinese reason from libpq's text; a statement that fails keeps the server's text under a
 * general heading. Connections and results are held in owning handles, so a throw releases them.
 * Error text is read from the connection itself, so it has to be taken before the connection is
 * closed or used again.
 */
#include "data/server/ServerConnect.h"

#include "core/RuntimeError.h"
#include "core/Value.h"
#include "data/ServerSetting.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace ServerConnect {

Handle open(const QString &conninfo)
{
    // The conninfo comes last, so that its own connect_timeout wins over the default.
    const QByteArray info = conninfo.toUtf8();
    // Kept in a named variable, as info is, because the arrays below hold bare pointers into both
    // until the connect call returns.
    const QByteArray password = ServerSetting::passwordFor(conninfo).toUtf8();
    // libpq stops at the first null keyword, so an empty password ends the list after dbname and
    // leaves libpq to its own lookup. A later entry wins over an earlier one, so a password given
    // here also overrides one inside conninfo. Both arrays must keep the same order.
    const char *keywords[] = {"connect_timeout", "application_name", "dbname", password.isEmpty() ? nullptr : "password",
                              nullptr};
    const char *values[] = {"10", "Halvenor", info.constData(), password.isEmpty() ? nullptr : password.constData(),
                            nullptr};
    // The 1 lets libpq expand dbname as a whole connection string instead of taking it as a
    // database name.
    Handle conn(PQconnectdbParams(keywords, values, 1));
    if (!conn)
        throw RuntimeError(ErrOutOfMemory, describeError(ErrOutOfMemory));
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw failure(conn.get());
    // The server's notices (a table that was not there to drop) are no one's business here.
    PQsetNoticeProcessor(conn.get(), [](void *, const char *) {}, nullptr);
    // The session as the program reads and writes values, whatever the conninfo asked for.
    if (PQsetClientEncoding(conn.get(), "UTF8") != 0)
        raise(conn.get(), u"不能设置连接的字符集"_s);
    exec(conn.get(), "SET DateStyle = ISO");
    exec(conn.get(), "SET extra_float_digits = 1");
    return conn;
}

namespace {

/// The quoted name in libpq's text after prefix ("database \"hr\" does not exist" gives hr).
QString quotedAfter(const QString &text, const QString &prefix)
{
    // For database "hr" does not exist and the prefix "database ", the quotes are at 9 and 12, so
    // mid(10, 2) gives hr. A missing prefix or quote gives an empty name.
    const qsizetype at = text.indexOf(prefix);
    if (at < 0)
        return {};
    const qsizetype open = text.indexOf(u'"', at + prefix.size());
    const qsizetype close = open < 0 ? -1 : text.indexOf(u'"', open + 1);
    return close < 0 ? QString() : text.mid(open + 1, close - open - 1);
}

} // namespace

RuntimeError failure(PGconn *conn)
{
    // libpq's text on one line: "connection to server ... failed: FATAL:  ..." and hints.
    const QString told = QString::fromUtf8(PQerrorMessage(conn)).simplified();
    const auto answer = [&](const QString &reason) { return reason + u"\r\n服务器的回答："_s + told; };
    const auto has = [&](const char *words) { return told.contains(QLatin1StringView(words), Qt::CaseInsensitive); };
    if (PQconnectionNeedsPassword(conn))
        return RuntimeError(ErrServerPassword, answer(u"数据库服务器要求输入密码。"_s));
    if (has("password authentication failed"))
        return RuntimeError(ErrServerPasswordRefused, answer(u"数据库服务器拒绝了这个密码。"_s));
    // The first match wins, so order matters: "not yet accepting connections" must be tested
    // before the bare "accepting", or a starting server would be reported as not running. Likewise
    // a pg_hba.conf refusal that mentions "SSL off" gets the encryption reason.
    QString reason;
    if (has("does not exist") && has("role \""))
        reason = u"数据库服务器上没有用户“%1”。"_s.arg(quotedAfter(told, u"role "_s));
    else if (has("does not exist") && has("database \""))
        reason = u"数据库服务器上没有数据库“%1”。"_s.arg(quotedAfter(told, u"database "_s));
    else if (has("permission denied for database"))
        reason = u"这个用户没有连接数据库“%1”的权限。"_s.arg(quotedAfter(told, u"permission denied for database "_s));
    else if (has("could not translate host name"))
        reason = u"找不到数据库服务器的主机“%1”。"_s.arg(quotedAfter(told, u"host name "_s));
    else if (has("timeout expired"))
        reason = u"连接数据库服务器超时，服务器没有回答。"_s;
    else if (has("certificate") || has("SSL error") || has("tlsv1 alert"))
        reason = u"数据库服务器的证书不可信，连接已中止。"_s;
    else if (has("SSL was required") || has("SSL off") || has("GSSAPI encryption"))
        reason = u"数据库服务器要求加密连接（SSL），或不支持所要求的加密。"_s;
    else if (has("no pg_hba.conf entry"))
        reason = u"数据库服务器不允许这个用户从这台计算机连接（pg_hba.conf）。"_s;
    else if (has("too many clients") || has("connection slots are reserved") || has("too many connections"))
        reason = u"数据库服务器的连接数已满，请稍后再试。"_s;
    else if (has("shutting down"))
        reason = u"数据库服务器正在关闭。"_s;
    else if (has("starting up") || has("in recovery mode") || has("not yet accepting connections"))
        reason = u"数据库服务器正在启动，请稍后再试。"_s;
    else if (has("Connection refused") || has("No such file or directory") || has("accepting"))
        reason = u"数据库服务器没有运行，或不接受连接。"_s;
    else if (has("Network is unreachable") || has("No route to host"))
        reason = u"网络不通，不能到达数据库服务器。"_s;
    else
        reason = u"不能连接数据库服务器。"_s;
    return RuntimeError(ErrServerConnection, answer(reason));
}

void raise(PGconn *conn, const QString &what)
{
    throw RuntimeError(ErrInternal, u"%1：服务器的回答：%2"_s.arg(what, QString::fromUtf8(PQerrorMessage(conn)).trimmed()));
}

Result exec(PGconn *conn, const QByteArray &sql, const QList<QByteArray> &params)
{
    // These pointers borrow from params. An empty but non-null QByteArray is sent as an empty
    // string, not as NULL.
    QList<const char *> values;
    for (const QByteArray &param : params)
        values << (param.isNull() ? nullptr : param.constData());
    Result result(PQexecParams(conn, sql.constData(), int(values.size()), nullptr, values.constData(), nullptr, nullptr, 0));
    // libpq can return no result at all, which counts as a fatal error here.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        raise(conn, u"服务器不能执行语句"_s);
    return result;
}

QString foldedName(const QString &name)
{
    return Value::asciiLower(name);
}

QByteArray quoted(const QString &foldedName)
{
    // Quoting makes the server match case exactly, so the name must already be folded. An inner
    // quote is doubled: a"b becomes "a""b".
    QString name = foldedName;
    name.replace(u'"', u"\"\""_s);
    return (u'"' + name + u'"').toUtf8();
}

} // namespace ServerConnect
