// make-database --version
// make-database [--admin-password-file=FILE] PATH
// make-database [--admin-password-file=FILE] --server CONNINFO
// make-database --copy FROM TO
// Creates a new Data.mdb, or the same schema in an empty database of a PostgreSQL server, with
// every table, the view, the indexes and the starter lists. The initial password of admin is
// read from the first line of FILE ("-" for standard input), so it never shows in a process
// list; without the option it is the delivered "pelko". CONNINFO is libpq's ("service=name",
// "host=... dbname=... user=..."); its password comes from ~/.pgpass, never the command line.
// --copy copies a whole data set between a file and a server; FROM and TO are each a file's
// path or "server:CONNINFO".

#include "copy/DataCopy.h"
#include "text/Password.h"
#include "core/RuntimeError.h"
#include "data/Schema.h"
#include "data/server/ServerConnect.h"
#include "data/server/ServerSchema.h"
#include "data/ServerSetting.h"
#include "core/Value.h"

#include "HalvenorVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

/// The name the tool was started by (make-database in the tree, halvenor-make-database installed).
QByteArray toolName = "make-database";

int usage()
{
    const char *name = toolName.constData();
    std::fprintf(stderr,
                 "用法: %s [--admin-password-file=FILE|-] PATH\n"
                 "      %s [--admin-password-file=FILE|-] --server CONNINFO\n"
                 "      %s --copy FROM TO    (FROM、TO 为数据文件路径或 server:CONNINFO)\n"
                 "      %s --version\n",
                 name, name, name, name);
    return 2;
}

int fail(const QString &description)
{
    std::fprintf(stderr, "%s: %s\n", toolName.constData(), description.toLocal8Bit().constData());
    return 1;
}

/// The schema and the starter content in the empty database conninfo names.
void createOnServer(const QString &conninfo, const QString &password)
{
    if (const std::optional<QString> refused = ServerSetting::refusal(conninfo))
        throw RuntimeError(ErrInvalidArgument, *refused);
    if (Value::characterCount(password.trimmed()) > Schema::MaxPasswordLength)
        throw RuntimeError(ErrInvalidArgument,
                           QStringLiteral("初始密码不能超过 %1 个字符（登录窗口的密码框最多接受 %1 个字符）。")
                               .arg(Schema::MaxPasswordLength));
    const QString stored = Password::hash(password);
    const ServerConnect::Handle conn = ServerConnect::open(conninfo);
    if (!ServerSchema::isEmpty(conn.get()))
        throw RuntimeError(ErrIllegalOperation, QStringLiteral("服务器上的数据库不是空的（public 中已有表），只能在空数据库中建立。"));
    ServerSchema::create(conn.get(), stored);
}

int copy(const QString &from, const QString &to)
{
    try {
        const auto copied = DataCopy::copy(DataCopy::Place::parse(from), DataCopy::Place::parse(to));
        std::printf("已复制:\n");
        for (const auto &[table, rows] : copied)
            std::printf("  %s %lld 行\n", table.toLocal8Bit().constData(), static_cast<long long>(rows));
    } catch (const RuntimeError &error) {
        return fail(error.description());
    }
    return 0;
}

/// The first line of the file, or of standard input for "-"; nullopt when it cannot be read.
std::optional<QString> readPassword(const QString &source)
{
    QFile file;
    const bool opened = source == u"-" ? file.open(stdin, QIODevice::ReadOnly | QIODevice::Text)
                                       : (file.setFileName(source), file.open(QIODevice::ReadOnly | QIODevice::Text));
    if (!opened)
        return std::nullopt;
    QString line = QString::fromUtf8(file.readLine());
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    toolName = QFileInfo(args.takeFirst()).fileName().toLocal8Bit();
    if (args == QStringList{QStringLiteral("--version")}) {
        std::printf("%s %s\n", toolName.constData(), HALVENOR_VERSION);
        return 0;
    }

    if (!args.isEmpty() && args.first() == u"--copy")
        return args.size() == 3 ? copy(args[1], args[2]) : usage();

    QString password = QString::fromUtf16(Schema::DefaultAdminPassword);
    QString path;
    std::optional<QString> server;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        const QString option = QStringLiteral("--admin-password-file=");
        if (arg.startsWith(option)) {
            const std::optional<QString> read = readPassword(arg.mid(option.size()));
            if (!read) {
                std::fprintf(stderr, "%s: 无法读取密码文件\n", toolName.constData());
                return 1;
            }
            if (read->trimmed().isEmpty()) {
                std::fprintf(stderr, "%s: 密码不能为空\n", toolName.constData());
                return 1;
            }
            password = *read;
        } else if (arg == u"--server" && i + 1 < args.size() && !server && path.isEmpty()) {
            server = args[++i];
        } else if (arg == u"-h" || arg == u"--help" || arg.startsWith(u"--") || !path.isEmpty() || server) {
            return usage();
        } else {
            path = arg;
        }
    }
    if (server) {
        try {
            createOnServer(*server, password);
        } catch (const RuntimeError &error) {
            return fail(error.description());
        }
        std::printf("已在服务器上建立数据库 %s\n", server->toLocal8Bit().constData());
        return 0;
    }
    if (path.isEmpty())
        return usage();

    try {
        Schema::createDatabase(path, password);
    } catch (const RuntimeError &error) {
        return fail(error.description());
    }
    std::printf("已创建数据库 %s\n", path.toLocal8Bit().constData());
    return 0;
}
