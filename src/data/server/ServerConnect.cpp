#include "data/server/ServerConnect.h"

#include "core/RuntimeError.h"
#include "core/Value.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace ServerConnect {

Handle open(const QString &conninfo)
{
    // The conninfo comes last, so that its own connect_timeout wins over the default.
    const QByteArray info = conninfo.toUtf8();
    const char *keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char *values[] = {"10", "Halvenor", info.constData(), nullptr};
    Handle conn(PQconnectdbParams(keywords, values, 1));
    if (!conn)
        throw RuntimeError(ErrOutOfMemory, describeError(ErrOutOfMemory));
    if (PQstatus(conn.get()) == CONNECTION_OK) {
        // The server's notices (a table that was not there to drop) are no one's business here.
        PQsetNoticeProcessor(conn.get(), [](void *, const char *) {}, nullptr);
        // The session as the program reads and writes values, whatever the conninfo asked for.
        if (PQsetClientEncoding(conn.get(), "UTF8") != 0)
            raise(conn.get(), u"不能设置连接的字符集"_s);
        exec(conn.get(), "SET DateStyle = ISO");
        exec(conn.get(), "SET extra_float_digits = 1");
        return conn;
    }
    const QString reason = QString::fromUtf8(PQerrorMessage(conn.get())).trimmed();
    if (PQconnectionNeedsPassword(conn.get()))
        throw RuntimeError(ErrCannotOpenDatabase,
                           u"不能连接数据库服务器：服务器要求密码，请把这个连接的密码写入 ~/.pgpass 文件（权限 0600）。\r\n"
                           "服务器的回答：%1"_s.arg(reason));
    throw RuntimeError(ErrCannotOpenDatabase, u"不能连接数据库服务器：%1"_s.arg(reason));
}

void raise(PGconn *conn, const QString &what)
{
    throw RuntimeError(ErrInternal, u"%1：服务器的回答：%2"_s.arg(what, QString::fromUtf8(PQerrorMessage(conn)).trimmed()));
}

Result exec(PGconn *conn, const QByteArray &sql, const QList<QByteArray> &params)
{
    QList<const char *> values;
    for (const QByteArray &param : params)
        values << (param.isNull() ? nullptr : param.constData());
    Result result(PQexecParams(conn, sql.constData(), int(values.size()), nullptr, values.constData(), nullptr, nullptr, 0));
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
    QString name = foldedName;
    name.replace(u'"', u"\"\""_s);
    return (u'"' + name + u'"').toUtf8();
}

} // namespace ServerConnect
