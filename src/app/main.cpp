// Process entry: the application, its Chinese translation and fonts, then Main().
#include "login/frmLogin.h"
#include "main/frmInfo.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(appTitle());
    // The process ends when the last window unloads (Form), not when the last one hides.
    app.setQuitOnLastWindowClosed(false);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    QTranslator qtbase;
    if (qtbase.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtbase);
    app.setFont(Fonts::song(9));

    windowFactories().showLogin = [] { (new frmLogin)->showForm(); };
    windowFactories().showMain = [] { (new frmInfo)->showForm(); };

    Main();
    if (desktop().processEnded())
        return 0;
    return app.exec();
}
