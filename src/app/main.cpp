// Process entry: the application, its Chinese translation and fonts, then Main().
#include "login/frmLogin.h"
#include "main/frmInfo.h"
#include "platform/ChineseLocale.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "shell/modManage.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    useChineseLocale();
    QApplication app(argc, argv);
    app.setApplicationName(appTitle());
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
