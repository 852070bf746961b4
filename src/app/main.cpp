// Process entry: the command line, the application, its Chinese translation and fonts, then Main().
//   halvenor [--data DIR]     DIR holds Data.mdb, bak/ and the print files (also: HALVENOR_DATA_DIR)
//   halvenor --version
#include "HalvenorVersion.h"
#include "login/frmLogin.h"
#include "main/frmInfo.h"
#include "platform/ChineseLocale.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "shell/DataLocation.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

int usage()
{
    std::fputs("用法: halvenor [--data 文件夹]\n"
               "      halvenor --version\n"
               "  --data 文件夹  数据文件 Data.mdb、备份 bak/ 与打印文件所在的文件夹\n"
               "                 (也可由环境变量 HALVENOR_DATA_DIR 指定)\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    useChineseLocale();
    // The options are read before the application exists: --version needs no display.
    const char *dataFolder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("halvenor %s\n", HALVENOR_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return usage();
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc && argv[i + 1][0] != '\0')
            dataFolder = argv[++i];
        else if (std::strncmp(argv[i], "--data=", 7) == 0 && argv[i][7] != '\0')
            dataFolder = argv[i] + 7;
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return usage();
    }
    QApplication app(argc, argv);
    if (dataFolder)
        DataLocation::setDataFolder(QFile::decodeName(dataFolder));
    app.setApplicationName(appTitle());
    // The icon and desktop entry the package installs (the theme's, when there is one).
    app.setDesktopFileName(u"org.halvenor.Halvenor"_s);
    app.setWindowIcon(QIcon::fromTheme(u"halvenor"_s));
    // The process ends when the last window unloads (Form), not when the last one hides.
    app.setQuitOnLastWindowClosed(false);
    installChineseTranslations(app);
    app.setFont(Fonts::song(9));

    windowFactories().showLogin = [] { (new frmLogin)->showForm(); };
    windowFactories().showMain = [] { (new frmInfo)->showForm(); };

    Main();
    if (desktop().processEnded())
        return 0;
    return app.exec();
}
