// make-database [--admin-password=TEXT] PATH
// Creates a new Data.mdb with every table, the view, the indexes and the starter lists.

#include "data/RuntimeError.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("用法: make-database [--admin-password=TEXT] PATH\n", stderr);
    return 2;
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
        const QString option = QStringLiteral("--admin-password=");
        if (arg.startsWith(option))
            password = arg.mid(option.size());
        else if (arg == u"-h" || arg == u"--help")
            return usage();
        else if (arg.startsWith(u"--") || !path.isEmpty())
            return usage();
        else
            path = arg;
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
