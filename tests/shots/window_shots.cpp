// Writes a picture of every window, as its widgets paint it, into the folder given as the first
// argument: run it before and after a change that must not change the windows' look, and compare
// the two folders picture by picture.
#include "main/MainFixture.h"

#include "connection/frmConnection.h"
#include "employee/frmHistory.h"
#include "exchange/frmBak.h"
#include "exchange/frmInput.h"
#include "exchange/frmOutput.h"
#include "exchange/frmSheet.h"
#include "organisation/frmCroInfo.h"
#include "organisation/frmManage.h"
#include "organisation/frmProperty.h"
#include "query/frmQuery.h"
#include "reference/frmBasic.h"
#include "statistics/frmStatistics.h"
#include "exchange/frmCertifyImport.h"
#include "yearly/frmCertify.h"
#include "yearly/frmDeath.h"
#include "yearly/frmRemind.h"
#include "users/frmUser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

QString g_out;

/// The picture of a window and, beside it, the order Tab moves the focus in.
void save(QWidget *w, const QString &name)
{
    QCoreApplication::processEvents();
    w->grab().save(QDir(g_out).filePath(name + u".png"_s));
    QFile chain(QDir(g_out).filePath(name + u".txt"_s));
    if (!chain.open(QIODevice::WriteOnly))
        return;
    for (QWidget *next = w->nextInFocusChain(); next && next != w; next = next->nextInFocusChain())
        if (next->focusPolicy() & Qt::TabFocus)
            chain.write((QString::fromLatin1(next->metaObject()->className()) + u' ' + next->objectName() + u' '
                         + next->property("text").toString() + u'\n')
                            .toUtf8());
}

/// The newest visible window that is not the main window.
Form *newest()
{
    const auto forms = Form::forms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if ((*it)->isVisible() && !qobject_cast<frmInfo *>(*it))
            return *it;
    return nullptr;
}

/// Opens a window through open(), pictures it once it has settled and closes it again; a modal
/// window is pictured from inside its own event loop.
void shoot(const QString &name, const std::function<void()> &open)
{
    bool done = false;
    QTimer::singleShot(400, [&] {
        if (Form *f = newest()) {
            save(f, name);
            f->unload();
        }
        done = true;
    });
    open();
    (void)QTest::qWaitFor([&] { return done; }, 3000);
    AppFixture::pump(50);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(u"config"_s).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    if (argc < 2)
        return 2;
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);

    {
        // The login window in its stages.
        AppFixture fx;
        auto *login = new frmLogin;
        login->showForm();
        save(login, u"frmLogin-connecting"_s);
        (void)QTest::qWaitFor([&] { return login->cboName->isVisible() && login->initialPasswordChecked(); }, 5000);
        AppFixture::pump(100);
        save(login, u"frmLogin-credentials"_s);
        login->unload();
    }
    {
        MainFixture fx;
        fx.seed();
        frmInfo *w = fx.open();
        w->showNormal();
        w->resize(Twips::toPx(12000), Twips::toPx(8000));
        AppFixture::pump(200);
        save(w, u"frmInfo"_s);

        shoot(u"frmLogin-about"_s, [] { (new frmLogin)->showForm(); });
        shoot(u"frmUser"_s, [w] { w->mnuUser->trigger(); });
        shoot(u"frmConnection"_s, [] { (new frmConnection)->showForm(); });
        shoot(u"frmCroInfo"_s, [w] { w->mnuEdit[0]->trigger(); });
        shoot(u"frmManage"_s, [w] { w->mnuEdit[1]->trigger(); });
        shoot(u"frmProperty"_s, [] {
            gCurDept = u"销售部"_s;
            (new frmProperty)->showForm();
        });
        shoot(u"frmBasic"_s, [w] { w->mnuBasic->trigger(); });
        shoot(u"frmStatistics"_s, [w] { w->mnuStatistics->trigger(); });
        shoot(u"frmQuery"_s, [w] { w->mnuQuery->trigger(); });
        shoot(u"frmRemind"_s, [w] { w->mnuYear[0]->trigger(); });
        shoot(u"frmCertify"_s, [] { (new frmCertify({u"E001"_s}))->showForm(true); });
        shoot(u"frmDeath"_s, [] { (new frmDeath({u"E001"_s}))->showForm(true); });
        shoot(u"frmCertifyImport"_s, [] { (new frmCertifyImport)->showForm(); });
        shoot(u"frmBak"_s, [w] { w->mnuOut[0]->trigger(); });
        shoot(u"frmOutput"_s, [w] { w->mnuOut[1]->trigger(); });
        shoot(u"frmInput"_s, [] { (new frmInput)->showForm(); });
        shoot(u"frmChangeLog"_s, [w] { w->mnuLog->trigger(); });
        shoot(u"frmNote"_s, [w] { w->mnuNote->trigger(); });
        shoot(u"frmSheet"_s, [] { frmSheet::choose({u"员工"_s, u"Sheet2"_s}, 0); });
        shoot(u"frmHistory"_s, [] { (new frmHistory(u"E001"_s, u"张三"_s))->showForm(true); });
        shoot(u"frmEdit"_s, [] {
            gCurEmpNo = u"E001"_s;
            auto *form = new frmEdit;
            form->showForm();
            form->subLoad();
        });
        fx.viewerCloser.stop();
        shoot(u"frmView"_s, [] { (new frmView)->showForm(true); });
    }
    return 0;
}
