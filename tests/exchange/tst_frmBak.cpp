#include "ExchangeFixture.h"
#include "support/FixedDialogCheck.h"
#include "support/MainWindowShown.h"
#include "support/TestMain.h"

#include "data/DatabaseFile.h"
#include "data/Recordset.h"
#include "exchange/frmBak.h"
#include "login/frmLogin.h"
#include "main/StatusPanels.h"
#include "main/frmInfo.h"
#include "notices/frmView.h"
#include "platform/DataGrid.h"
#include "platform/Twips.h"
#include "shell/DatabaseBackup.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

/// Overwrites the root page of the employee table with a pattern: the catalogue stays
/// readable (the file still opens), the table does not.
void damage(const QString &path)
{
    int page = 0, pageSize = 0;
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "select rootpage, (select page_size from pragma_page_size) from sqlite_master "
                               "where name = '员工详细资料'", -1, &stmt, nullptr);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            page = sqlite3_column_int(stmt, 0);
            pageSize = sqlite3_column_int(stmt, 1);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    QVERIFY(page > 1 && pageSize > 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(qint64(page - 1) * pageSize));
    QCOMPARE(file.write(QByteArray(pageSize, '\x5a')), qint64(pageSize));
}

/// Employee numbers and names through a connection of the test's own.
QStringList employeesIn(const QString &path)
{
    Connection db;
    db.open(u"Data Source="_s + path + u';');
    Recordset rs;
    rs.open(u"select 员工编号, 姓名 from 员工详细资料 order by 员工编号"_s, db, CursorType::Dynamic, LockType::ReadOnly);
    QStringList rows;
    for (; !rs.eof(); rs.moveNext())
        rows << rs.field(0).text() + u' ' + rs.field(1).text();
    return rows;
}

QString integrityOf(const QString &path)
{
    Connection db;
    db.open(u"Data Source="_s + path + u';');
    Recordset rs;
    rs.open(u"PRAGMA integrity_check"_s, db, CursorType::Dynamic, LockType::ReadOnly);
    return rs.field(0).text();
}

} // namespace

class tst_frmBak : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAndControls();
    void backupChangesRestore();
    void secondBackupReplacesFirst();
    void restoreRefused_data();
    void restoreRefused();
    void failedBackupKeepsPrevious();
    void staleJournalNeverPlayed();
    void gridAndTreeShowRestoredData();
    void damagedAtStart_data();
    void damagedAtStart();
    void damagedAtLogin();

private:
    frmBak *open();
    QString dbPath() const { return m_app->dir.databasePath(); }
    QString bakPath() const { return QDir(m_app->dir.path()).filePath(u"bak/人力资源.bak"_s); }
    void seed();
    FakeDesktop &desk() { return m_app->desktop; }
    /// Runs fn with the test's own connection open on Data.mdb, closed again afterwards.
    template <class F>
    void withDb(F &&fn)
    {
        Connection db;
        db.open(m_app->dir.connectionString());
        fn(db);
    }

    std::unique_ptr<AppFixture> m_app;
    std::unique_ptr<FakeMain> m_main;
};

void tst_frmBak::init()
{
    m_app = std::make_unique<AppFixture>();
    m_app->connect();
    m_main = std::make_unique<FakeMain>();
}

void tst_frmBak::cleanup()
{
    m_app.reset();
    m_main.reset();
}

frmBak *tst_frmBak::open()
{
    auto *f = new frmBak;
    f->showForm();
    return f;
}

void tst_frmBak::seed()
{
    withDb([](Connection &db) {
        addDepartment(db, 1, u"销售部"_s);
        addDepartment(db, 2, u"研发部"_s);
        addEmployee(db, u"E001"_s, u"王小明"_s, 1);
        addEmployee(db, u"E002"_s, u"李四"_s, 2);
    });
}

// ---------------------------------------------------------------------------------------------

void tst_frmBak::windowAndControls()
{
    frmBak *f = open();
    QCOMPARE(f->windowTitle(), u"备份与恢复"_s);
    QCOMPARE(fixedDialogFault(f, 6270, 3945), QString());
    QCOMPARE(f->SSTab1->count(), 2);
    QCOMPARE(f->SSTab1->tabText(0), u"备份"_s);
    QCOMPARE(f->SSTab1->tabText(1), u"恢复"_s);
    QCOMPARE(f->Label1->text(), u"请点击下面按钮，以备份数据库"_s);
    QCOMPARE(f->cmdBak->text(), u"备份"_s);
    QCOMPARE(f->Label2->text(), u"请点击下面按钮，以恢复数据库"_s);
    QCOMPARE(f->Command1->text(), u"恢复"_s);
    QCOMPARE(f->cmdCancel->text(), u"关闭(&C)"_s);
    QVERIFY(f->SSTab1->widget(0)->isAncestorOf(f->cmdBak));
    QVERIFY(f->SSTab1->widget(1)->isAncestorOf(f->Command1));
    QVERIFY(!f->SSTab1->isAncestorOf(f->cmdCancel));
    // The main window stays usable; Esc closes the window without copying anything.
    QVERIFY(m_main->frame.isEnabled());
    QTest::keyClick(f, Qt::Key_Escape);
    QVERIFY(f->isUnloaded());
    QVERIFY(m_main->frame.isEnabled());
    QVERIFY(!QFileInfo::exists(bakPath()));
    QCOMPARE(desk().messages.size(), 0);
}

void tst_frmBak::backupChangesRestore()
{
    seed();
    // Data.mdb readable by all (a fresh temporary file is not): the copies keep that.
    QVERIFY(QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const auto permissions = QFile::permissions(dbPath());
    frmBak *f = open();
    QVERIFY(!QFileInfo::exists(QFileInfo(bakPath()).absolutePath()));
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"备份成功!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Information);
    QCOMPARE(desk().lastMessage().title, u"Halvenor"_s);
    QCOMPARE(contentOf(bakPath()), contentOf(dbPath()));
    QCOMPARE(QDir(QFileInfo(bakPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList({u"人力资源.bak"_s}));
    QCOMPARE(m_main->calls, QStringList({u"ManageLoad(1)"_s}));
    QCOMPARE(m_main->connectionOpenAtRefresh, QList<bool>({true}));
    QVERIFY(gConnection->isOpen());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QCOMPARE(QFile::permissions(bakPath()), permissions);

    // Changes after the backup, through the shared connection as the windows make them.
    gConnection->execute(u"delete from 员工详细资料 where 员工编号 = 'E001'"_s);
    gConnection->execute(u"update 员工详细资料 set 姓名 = '改名' where 员工编号 = 'E002'"_s);
    addEmployee(*gConnection, u"E003"_s, u"新人"_s, 2);
    QCOMPARE(employeesIn(dbPath()), QStringList({u"E002 改名"_s, u"E003 新人"_s}));

    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 2);
    QCOMPARE(desk().lastMessage().text, u"恢复成功!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Information);
    QCOMPARE(employeesIn(dbPath()), QStringList({u"E001 王小明"_s, u"E002 李四"_s}));
    QCOMPARE(contentOf(dbPath()), contentOf(bakPath()));
    QCOMPARE(QFile::permissions(dbPath()), permissions);
    QCOMPARE(m_main->calls, QStringList({u"ManageLoad(1)"_s, u"AddTreeView"_s}));
    QCOMPARE(m_main->connectionOpenAtRefresh, QList<bool>({true, true}));
    // The shared connection reads the restored file.
    QVERIFY(gConnection->isOpen());
    Recordset rs;
    rs.open(u"select 姓名 from 员工详细资料 where 员工编号 = 'E001'"_s, *gConnection);
    QCOMPARE(rs.field(0).text(), u"王小明"_s);
    // No temporary file is left beside the database.
    QCOMPARE(QDir(m_app->dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({u"Data.mdb"_s}));
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void tst_frmBak::secondBackupReplacesFirst()
{
    seed();
    frmBak *f = open();
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    const QByteArray first = contentOf(bakPath());
    addEmployee(*gConnection, u"E003"_s, u"新人"_s, 2);
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 2);
    QCOMPARE(desk().lastMessage().text, u"备份成功!"_s);
    QVERIFY(contentOf(bakPath()) != first);
    QCOMPARE(contentOf(bakPath()), contentOf(dbPath()));
    QCOMPARE(employeesIn(bakPath()), QStringList({u"E001 王小明"_s, u"E002 李四"_s, u"E003 新人"_s}));
    QCOMPARE(QDir(QFileInfo(bakPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList({u"人力资源.bak"_s}));
}

void tst_frmBak::restoreRefused_data()
{
    QTest::addColumn<QString>("backup");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << u"missing"_s << u"找不到文件“%1”。"_s;
    QTest::newRow("truncated") << u"truncated"_s << u"文件“%1”已损坏，不能作为数据库使用。"_s;
    QTest::newRow("damaged") << u"damaged"_s << u"文件“%1”已损坏，不能作为数据库使用。"_s;
    QTest::newRow("not a database") << u"text"_s << u"文件“%1”不是数据库，或已严重损坏。"_s;
    QTest::newRow("another program's") << u"foreign"_s << u"文件“%1”不是本程序的数据库（缺少表“系统管理员”）。"_s;
}

void tst_frmBak::restoreRefused()
{
    QFETCH(QString, backup);
    QFETCH(QString, reason);
    seed();
    QVERIFY(QDir().mkpath(QFileInfo(bakPath()).absolutePath()));
    if (backup == u"truncated" || backup == u"damaged") {
        QVERIFY(QFile::copy(dbPath(), bakPath()));
        if (backup == u"truncated")
            QVERIFY(QFile::resize(bakPath(), QFileInfo(bakPath()).size() / 2));
        else
            damage(bakPath());
    } else if (backup == u"text") {
        writeFile(bakPath(), QByteArray("员工名单\n王小明\n").repeated(200));
    } else if (backup == u"foreign") {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(bakPath()).constData(), &db);
        sqlite3_exec(db, "create table 客户 (名称 text); insert into 客户 values ('甲')", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const QByteArray before = contentOf(dbPath());

    frmBak *f = open();
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text,
             u"恢复失败!\r\n"_s + reason.arg(QDir::toNativeSeparators(bakPath())) + u"\r\n数据库文件没有改变。"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Exclamation);
    QCOMPARE(desk().lastMessage().title, u"Halvenor"_s);
    QCOMPARE(contentOf(dbPath()), before);
    QCOMPARE(QDir(m_app->dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({u"Data.mdb"_s}));
    QVERIFY(gConnection->isOpen());
    QCOMPARE(m_main->calls, QStringList({u"ManageLoad(1)"_s}));
    QCOMPARE(m_main->connectionOpenAtRefresh, QList<bool>({true}));
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void tst_frmBak::failedBackupKeepsPrevious()
{
    seed();
    frmBak *f = open();
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    const QByteArray previous = contentOf(bakPath());

    // Data.mdb is damaged behind the program's back: its copy fails the check.
    gConnection->close();
    damage(dbPath());
    m_app->connect();
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 2);
    QCOMPARE(desk().lastMessage().text, u"备份失败!\r\n文件“%1”已损坏，不能作为数据库使用。\r\n原有的备份文件没有改变。"_s.arg(
                                            QDir::toNativeSeparators(dbPath())));
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Exclamation);
    QCOMPARE(contentOf(bakPath()), previous);
    QCOMPARE(QDir(QFileInfo(bakPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList({u"人力资源.bak"_s}));
    QVERIFY(gConnection->isOpen());

    // Without an earlier backup the message does not speak of one.
    QVERIFY(QFile::remove(bakPath()));
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text,
             u"备份失败!\r\n文件“%1”已损坏，不能作为数据库使用。"_s.arg(QDir::toNativeSeparators(dbPath())));
    QVERIFY(!QFileInfo::exists(bakPath()));
    QVERIFY(gConnection->isOpen());
}

void tst_frmBak::staleJournalNeverPlayed()
{
    seed();
    frmBak *f = open();
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    const QByteArray backup = contentOf(bakPath());

    // Later state, and the rollback journal a crash in the middle of a large change leaves. The
    // shared connection stays open and idle, as in the program, so the journal stays unplayed.
    const QString journal = dbPath() + u"-journal"_s;
    const QString savedJournal = QDir(m_app->dir.path()).filePath(u"saved-journal"_s);
    withDb([&](Connection &db) {
        for (int i = 0; i < 300; ++i)
            addEmployee(db, u"N%1"_s.arg(i, 3, 10, QChar(u'0')), u"后来的人"_s, 1, {{u"备注"_s, QString(400, u'后')}});
        db.execute(u"PRAGMA cache_size = 2"_s);
        db.beginTrans();
        db.execute(u"update 员工详细资料 set 备注 = ?"_s, {QString(400, u'中')});
        QVERIFY(QFile::copy(journal, savedJournal));
        db.rollbackTrans();
    });
    QVERIFY(!QFileInfo::exists(journal));
    QVERIFY(QFile::rename(savedJournal, journal));
    // That journal is hot: opened beside a copy of the backup, the engine plays it in.
    {
        const QString probe = QDir(m_app->dir.path()).filePath(u"probe.mdb"_s);
        QVERIFY(QFile::copy(bakPath(), probe));
        QVERIFY(QFile::copy(journal, probe + u"-journal"_s));
        QVERIFY(integrityOf(probe) != u"ok"_s || contentOf(probe) != backup);
        QFile::remove(probe);
        QFile::remove(probe + u"-journal"_s);
    }

    QVERIFY(QFileInfo(journal).size() > 0);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QVERIFY(gConnection->isOpen());
    QVERIFY(!QFileInfo::exists(journal));
    QCOMPARE(contentOf(dbPath()), backup);
    QCOMPARE(integrityOf(dbPath()), u"ok"_s);
    QCOMPARE(employeesIn(dbPath()), QStringList({u"E001 王小明"_s, u"E002 李四"_s}));
    QCOMPARE(QDir(m_app->dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({u"Data.mdb"_s}));
}

void tst_frmBak::gridAndTreeShowRestoredData()
{
    m_main.reset();
    seed();
    frmInfo *w = showMainWindow();
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(TreeView::text(w->tvwManage().findNode(u"C1"_s)), u"销售部(1)"_s);

    // 备份与恢复 from the menu, a backup, then a department and its employees go.
    w->mnuOut[0]->trigger();
    frmBak *f = nullptr;
    for (Form *form : Form::forms())
        if (auto *bak = qobject_cast<frmBak *>(form))
            f = bak;
    QVERIFY(f && f->isVisible());
    QVERIFY(w->isEnabled());
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"备份成功!"_s);
    gConnection->execute(u"delete from 员工详细资料 where 隶属部门 = 1"_s);
    gConnection->execute(u"delete from 隶属部门 where id = 1"_s);
    w->AddTreeView();
    QCOMPARE(w->tvwManage().nodeCount(), 2);
    QCOMPARE(w->dgdmain->model()->rowCount(), 1);

    // The same menu item brings the open window forward rather than a second one.
    w->mnuOut[0]->trigger();
    int windows = 0;
    for (Form *form : Form::forms())
        windows += qobject_cast<frmBak *>(form) != nullptr;
    QCOMPARE(windows, 1);

    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"恢复成功!"_s);
    QCOMPARE(w->tvwManage().nodeCount(), 3);
    QCOMPARE(TreeView::text(w->tvwManage().findNode(u"C1"_s)), u"销售部(1)"_s);
    QCOMPARE(w->dgdmain->model()->rowCount(), 2);
    QCOMPARE(w->staInfo->text(3), u"公司员工数:2个"_s);
}

void tst_frmBak::damagedAtStart_data()
{
    QTest::addColumn<QString>("backup");   // none, sound or damaged
    QTest::addColumn<MsgResult>("answer");
    QTest::addColumn<bool>("restored");
    QTest::newRow("sound backup, restore") << u"sound"_s << MsgResult::Yes << true;
    QTest::newRow("sound backup, declined") << u"sound"_s << MsgResult::No << false;
    QTest::newRow("no backup") << u"none"_s << MsgResult::Yes << false;
    QTest::newRow("damaged backup") << u"damaged"_s << MsgResult::Yes << false;
}

void tst_frmBak::damagedAtStart()
{
    QFETCH(QString, backup);
    QFETCH(MsgResult, answer);
    QFETCH(bool, restored);
    seed();
    gConnection->close();
    QByteArray sound;
    if (backup != u"none") {
        QVERIFY(QDir().mkpath(QFileInfo(bakPath()).absolutePath()));
        QVERIFY(QFile::copy(dbPath(), bakPath()));
        if (backup == u"damaged")
            damage(bakPath());
        sound = contentOf(bakPath());
    }
    // A sound file passes without a word.
    checkDatabaseAtStart();
    QCOMPARE(desk().messages.size(), 0);

    damage(dbPath());
    const QByteArray damaged = contentOf(dbPath());
    desk().answers = {answer};
    QString raised;
    try {
        checkDatabaseAtStart();
    } catch (const RuntimeError &error) {
        raised = QString::number(error.number()) + u' ' + error.description();
    }
    const QString shown = QDir::toNativeSeparators(dbPath());
    QDir folder(m_app->dir.path());
    const QStringList kept = folder.entryList({u"Data.mdb.损坏-*"_s}, QDir::Files);
    if (backup == u"sound") {
        QCOMPARE(desk().messages.first().buttons, MsgButtons::YesNo);
        QCOMPARE(desk().messages.first().icon, MsgIcon::Information);
        QVERIFY(desk().messages.first().text.startsWith(
            u"数据库文件“%1”已损坏，不能使用。\r\n\r\n是否用备份文件“%2”（备份于"_s.arg(shown, QDir::toNativeSeparators(bakPath()))));
    }
    if (restored) {
        QCOMPARE(raised, QString());
        QCOMPARE(desk().messages.size(), 2);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(desk().lastMessage().text, u"恢复成功!\r\n损坏的文件已改名保存为“%1”。"_s.arg(kept.first()));
        QVERIFY(desk().messages.first().text.endsWith(u"损坏的文件将改名保存为“%1”。"_s.arg(kept.first())));
        QCOMPARE(contentOf(dbPath()), sound);
        QCOMPARE(contentOf(folder.filePath(kept.first())), damaged);
        m_app->connect();
        QCOMPARE(employeesIn(dbPath()), QStringList({u"E001 王小明"_s, u"E002 李四"_s}));
    } else {
        QCOMPARE(desk().messages.size(), backup == u"sound" ? 1 : 0);
        QCOMPARE(raised, backup == u"sound" ? u"3049 数据库文件“%1”已损坏。"_s.arg(shown)
                                            : u"3049 数据库文件“%1”已损坏，也没有可用的备份。"_s.arg(shown));
        QCOMPARE(contentOf(dbPath()), damaged);
        QCOMPARE(kept, QStringList());
    }
}

void tst_frmBak::damagedAtLogin()
{
    // The login window's connection step: a damaged Data.mdb with a sound backup, restored on
    // request, and the accounts are listed from the restored file.
    m_main.reset();
    gConnection->close();
    QVERIFY(QDir().mkpath(QFileInfo(bakPath()).absolutePath()));
    QVERIFY(QFile::copy(dbPath(), bakPath()));
    damage(dbPath());
    desk().answers = {MsgResult::Yes};
    QPointer<frmLogin> login = new frmLogin;
    login->showForm();
    QTRY_VERIFY(login && login->cboName->isVisible());
    QCOMPARE(desk().messages.size(), 2);
    QVERIFY(desk().lastMessage().text.startsWith(u"恢复成功!"_s));
    QVERIFY(gConnection->isOpen());
    QCOMPARE(login->cboName->currentText(), u"admin"_s);
    QVERIFY(!gConnFailed);
}

HV_TEST_MAIN(tst_frmBak)
#include "tst_frmBak.moc"
