// make-database [--admin-password-file=FILE] PATH
// Creates a new Data.mdb with every table, the view, the indexes and the starter lists.
// The initial password of admin is read from the first line of FILE ("-" for standard input),
// so it never shows in a process list; without the option it is the delivered "pelko".

#include "data/RuntimeError.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

int usage()
{
    std::fputs("用法: make-database [--admin-password-file=FILE|-] PATH\n", stderr);
    return 2;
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
    args.removeFirst();

    QString password = QString::fromUtf16(Schema::DefaultAdminPassword);
    QString path;
    for (const QString &arg : std::as_const(args)) {
        const QString option = QStringLiteral("--admin-password-file=");
        if (arg.startsWith(option)) {
            const std::optional<QString> read = readPassword(arg.mid(option.size()));
            if (!read) {
                std::fputs("make-database: 无法读取密码文件\n", stderr);
                return 1;
            }
            if (read->trimmed().isEmpty()) {
                std::fputs("make-database: 密码不能为空\n", stderr);
                return 1;
            }
            password = *read;
        } else if (arg == u"-h" || arg == u"--help" || arg.startsWith(u"--") || !path.isEmpty()) {
            return usage();
        } else {
            path = arg;
        }
    }
    if (path.isEmpty())
        return usage();

    try {
        Schema::createDatabase(path, password);
    } catch (const RuntimeError &error) {
        std::fprintf(stderr, "make-database: %s\n", error.description().toLocal8Bit().constData());
        return 1;
    }
    std::printf("已创建数据库 %s\n", path.toLocal8Bit().constData());
    return 0;
}
