/*
 * Drives the backup window, the check at program start and the file copying beneath them on an
 * SQLite Data.mdb in the fixture's own directory, then compares file bytes, rows, messages and
 * main-window refreshes. Tests change the data through the shared gConnection or a short-lived
 * connection of their own, and queue the answer to a question in desk().answers before the click
 * that asks it. Where a test damages or replaces Data.mdb by hand it closes gConnection first, and
 * connects again if the window is to work on that file.
 */
#include "BackupFiles.h"
#include "ExchangeFixture.h"
#include "support/FixedDialogCheck.h"
#include "support/MainWindowShown.h"
#include "support/RaisedBy.h"
#include "support/TestMain.h"

#include "data/DatabaseFile.h"
#include "data/Recordset.h"
#include "exchange/frmBak.h"
#include "login/frmLogin.h"
#include "main/StatusPanels.h"
#include "main/frmInfo.h"
#include "notices/frmView.h"
#include "platform/DataGrid.h"
#include "platform/Settings.h"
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
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTreeWidget>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

// Qt Test calls the private slots as tests, with init() and cleanup() around each one and around
// each data row. A slot named like a test plus _data supplies that test's rows, so the two names
// must stay in step.
class tst_frmBak : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAndControls();
    void backupChangesRestore();
    void datedCopiesListedAndPruned();
    void restoreDeclined();
    void restoreOfTheFixedCopy();
    void restoreOfAnEarlierVersion();
    void restoreRefused_data();
    void restoreRefused();
    void restoreRefusedAtStart_data();
    void restoreRefusedAtStart();
    void restoreOfLogModeCopyLeavesNoFiles();
    void staleCopiesRemovedAtStart();
    void backupOverSymlinkIsOwnerOnly();
    void readOnlyDatabaseRefused();
    void refusedWhileWriting_data();
    void refusedWhileWriting();
    void ordinaryUserCannotRestore();
    void failedBackupKeepsPrevious();
    void staleJournalNeverPlayed();
    void gridAndTreeShowRestoredData();
    void damagedAtStart_data();
    void damagedAtStart();
    void damagedAtLogin();
    void oneUsableSuperUserIsEnough();
    void tailsBeyondThePagesLeftBehind();
    void failedSaveOfCurrentDataStopsRestore();
    void failedWriteIntoCopyLeavesTarget();

private:
    frmBak *open();
    // Computed from m_app on each call, so the paths here are valid only between init() and
    // cleanup().
    QString dbPath() const { return m_app->dir.databasePath(); }
    // The bak folder does not exist after init(). A test that copies a file there by hand has to
    // make the folder first, or QFile::copy fails.
    QString bakPath() const { return QDir(m_app->dir.path()).filePath(u"bak/人力资源.bak"_s); }
    QString bakFolder() const { return QFileInfo(bakPath()).absolutePath(); }
    /// The files in the program directory and in bak.
    QStringList filesBeside() const
    {
        // Names only, the program directory's before those in bak, each part sorted by name
        // without regard to case. A missing bak folder adds nothing. refusedWhileWriting() relies
        // on Data.mdb coming first.
        return QDir(m_app->dir.path()).entryList(QDir::Files | QDir::Hidden)
            + QDir(bakFolder()).entryList(QDir::Files | QDir::Hidden);
    }
    void seed();
    FakeDesktop &desk() { return m_app->desktop; }
    /// Runs fn with the test's own connection open on Data.mdb, closed again afterwards.
    template <class F>
    void withDb(F &&fn)
    {
        // A local object, so the connection goes away when fn throws as well. A QVERIFY that fails
        // inside a lambda passed as fn returns from the lambda only, not from the test.
        Connection db;
        db.open(m_app->dir.connectionString());
        fn(db);
    }

    // Rebuilt for each test, so files, messages and queued answers do not carry over from one test
    // to the next.
    std::unique_ptr<AppFixture> m_app;
    // Stands in for the main window and records the refreshes asked of it, with whether
    // gConnection was open at that moment. Tests that show a real window drop it first.
    std::unique_ptr<FakeMain> m_main;
};

void tst_frmBak::init()
{
    m_app = std::make_unique<AppFixture>();
    m_app->connect();
    m_main = std::make_unique<FakeMain>();
    // A global that outlives the test: ordinaryUserCannotRestore() leaves it false, and the
    // restore button would then be disabled in the tests after it.
    gIsSuper = true;
}

// Runs after a failed test too: QCOMPARE and QVERIFY only return from the test function, so what
// must be undone for certain belongs here or in a scope guard.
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

// Gives two departments with one employee each. The counts in the tests build on this: "2"
// employees and "2" departments before any further change.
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
    // The helper returns a description of what is wrong, so an empty string is the pass and a
    // failure prints the fault itself.
    QCOMPARE(fixedDialogFault(f, 6270, 4800), QString());
    QCOMPARE(f->SSTab1->count(), 2);
    QCOMPARE(f->SSTab1->tabText(0), u"备份"_s);
    QCOMPARE(f->SSTab1->tabText(1), u"恢复"_s);
    QCOMPARE(f->Label1->text(), u"请点击下面按钮，以备份数据库"_s);
    QCOMPARE(f->cmdBak->text(), u"备份"_s);
    QCOMPARE(f->Label2->text(), u"请点击下面按钮，以恢复数据库"_s);
    QCOMPARE(f->Command1->text(), u"恢复"_s);
    QCOMPARE(f->cmdCancel->text(), u"关闭(&C)"_s);
    QCOMPARE(f->lvwBak->headerItem()->text(0), u"备份时间"_s);
    QCOMPARE(f->lvwBak->headerItem()->text(1), u"大小"_s);
    QCOMPARE(f->lvwBak->headerItem()->text(2), u"员工数"_s);
    QCOMPARE(f->lvwBak->headerItem()->text(3), u"部门数"_s);
    QCOMPARE(f->lvwBak->topLevelItemCount(), 1);
    QCOMPARE(f->lvwBak->topLevelItem(0)->text(0), u"尚无备份"_s);
    // Without flags the line can be neither selected nor used, so the restore finds no chosen copy
    // although the list has one item.
    QCOMPARE(f->lvwBak->topLevelItem(0)->flags(), Qt::NoItemFlags);
    QCOMPARE(f->lvwBak->font().family(), f->Label2->font().family());
    // The button stays enabled with an empty list; the click below answers with a message instead.
    QVERIFY(f->Command1->isEnabled());
    QVERIFY(f->SSTab1->widget(0)->isAncestorOf(f->cmdBak));
    QVERIFY(f->SSTab1->widget(1)->isAncestorOf(f->Command1));
    QVERIFY(f->SSTab1->widget(1)->isAncestorOf(f->lvwBak));
    QVERIFY(!f->SSTab1->isAncestorOf(f->cmdCancel));
    // 恢复 with no copy yet (the line that says so is none) copies nothing.
    const QByteArray before = contentOf(dbPath());
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    // A single message shows that the refusal came without the yes/no question before it.
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"没有可以恢复的备份。"_s);
    QCOMPARE(contentOf(dbPath()), before);
    // The main window stays usable; Esc closes the window without copying anything.
    QVERIFY(m_main->frame.isEnabled());
    QTest::keyClick(f, Qt::Key_Escape);
    QVERIFY(f->isUnloaded());
    QVERIFY(m_main->frame.isEnabled());
    QVERIFY(!QFileInfo::exists(bakPath()));
    QCOMPARE(desk().messages.size(), 1);
}

// The whole round trip through the window: back up, change the data, restore, then check the file,
// the saved copies, the log, the permissions and the shared connection.
void tst_frmBak::backupChangesRestore()
{
    seed();
    // Data.mdb readable by all (a fresh temporary file is not): a restore keeps that, backups do not.
    QVERIFY(QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // Read back instead of reusing the flags just set, because permissions() also reports the User
    // flags, which that call does not name.
    const auto permissions = QFile::permissions(dbPath());
    // A picture kept in the data, bytes of every kind among them.
    const QByteArray photo = QByteArray("\xff\xd8\x00\\\n\r", 6) + QByteArray(300000, '\x5a');
    // The picture is 300006 bytes: six chosen ones, a zero byte among them, and 300000 of filler.
    // Bound as a parameter, it needs no quoting and is not cut at the zero byte.
    gConnection->execute(u"insert into 员工照片 (员工编号, 照片, 格式, 宽度, 高度) values ('E001', ?, 'JPEG', 3, 4)"_s, {photo});
    frmBak *f = open();
    QVERIFY(!QFileInfo::exists(bakFolder()));
    const QString today = QDate::currentDate().toString(u"yyyyMMdd"_s);
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"备份成功!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Information);
    QCOMPARE(desk().lastMessage().title, u"Halvenor"_s);
    const QStringList dated = datedCopiesIn(bakFolder());
    QCOMPARE(dated.size(), 1);
    QVERIFY2(QRegularExpression(u"^人力资源-%1-\\d{6}\\.bak$"_s.arg(today)).match(dated.first()).hasMatch(),
             qPrintable(dated.first()));
    const QString firstCopy = QDir(bakFolder()).filePath(dated.first());
    // Nothing writes during the backup, so both copies must equal Data.mdb byte for byte, not
    // merely row for row.
    QCOMPARE(contentOf(bakPath()), contentOf(dbPath()));
    QCOMPARE(contentOf(firstCopy), contentOf(dbPath()));
    // The dated name comes first because '-' sorts before '.' at the place where the two names
    // part.
    QCOMPARE(QDir(bakFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({dated.first(), u"人力资源.bak"_s}));
    QCOMPARE(QFile::permissions(bakPath()), OwnerOnly);
    QCOMPARE(QFile::permissions(firstCopy), OwnerOnly);
    QCOMPARE(QFile::permissions(bakFolder()), OwnerOnly | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    // One refresh of the main window so far; the next line checks that the shared connection was
    // open when it came.
    QCOMPARE(m_main->calls, QStringList({u"ManageLoad(1)"_s}));
    QCOMPARE(m_main->connectionOpenAtRefresh, QList<bool>({true}));
    QVERIFY(gConnection->isOpen());
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // Changes after the backup, through the shared connection as the windows make them.
    gConnection->execute(u"delete from 员工详细资料 where 员工编号 = 'E001'"_s);
    gConnection->execute(u"delete from 员工照片"_s);
    gConnection->execute(u"update 员工详细资料 set 姓名 = '改名' where 员工编号 = 'E002'"_s);
    addEmployee(*gConnection, u"E003"_s, u"新人"_s, 2);
    QCOMPARE(employeesIn(dbPath()), QStringList({u"E002 改名"_s, u"E003 新人"_s}));
    // Taken before the restore, as the bytes that the automatic copy of the current data must have
    // afterwards.
    const QByteArray changed = contentOf(dbPath());

    // The list names the one copy, chosen; the restore asks with its time, then saves the
    // current data as a copy of its own before putting the chosen one back.
    QCOMPARE(f->lvwBak->topLevelItemCount(), 1);
    QCOMPARE(f->lvwBak->currentItem()->text(0), takenOf(dated.first()));
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    // The three are the backup's report, the question, and the restore's report.
    QCOMPARE(desk().messages.size(), 3);
    QCOMPARE(desk().messages.at(1).text,
             u"确认要用%1的备份替换当前数据吗?当前数据将先另存为一个备份。"_s.arg(takenOf(dated.first())));
    QCOMPARE(desk().messages.at(1).buttons, MsgButtons::YesNo);
    QCOMPARE(desk().messages.at(1).icon, MsgIcon::Information);
    QCOMPARE(desk().lastMessage().text, u"恢复成功!"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Information);
    QCOMPARE(employeesIn(dbPath()), QStringList({u"E001 王小明"_s, u"E002 李四"_s}));
    // The restored file holds the copy's rows as they were, its log too, and one entry more:
    // the restore itself, naming the copy.
    QCOMPARE(rowsOf(dbPath(), 1), rowsOf(firstCopy));
    QCOMPARE(newestLogged(dbPath()),
             u"恢复|%1|从备份文件恢复数据库"_s.arg(QDir::toNativeSeparators(firstCopy)));
    // The restored file must take over the mode of the file it replaces. Had it kept the backup's
    // owner-only mode, other readers would have lost access.
    QCOMPARE(QFile::permissions(dbPath()), permissions);
    const QStringList after = datedCopiesIn(bakFolder());
    QCOMPARE(after.size(), 2);
    // The list runs newest first, so the copy just restored has moved to second place behind the
    // one saved by the restore.
    QCOMPARE(after.at(1), dated.first());
    QCOMPARE(contentOf(QDir(bakFolder()).filePath(after.first())), changed);
    // The automatic save replaces 人力资源.bak as well, so after a restore that file holds the data
    // that was replaced, not the data put back.
    QCOMPARE(contentOf(bakPath()), changed);
    QCOMPARE(m_main->calls, QStringList({u"ManageLoad(1)"_s, u"AddTreeView"_s}));
    QCOMPARE(m_main->connectionOpenAtRefresh, QList<bool>({true, true}));
    // The shared connection reads the restored file; the list shows the new copy first.
    QVERIFY(gConnection->isOpen());
    Recordset rs;
    rs.open(u"select 姓名 from 员工详细资料 where 员工编号 = 'E001'"_s, *gConnection);
    QCOMPARE(rs.field(0).text(), u"王小明"_s);
    rs.close();
    rs.open(u"select 照片 from 员工照片 where 员工编号 = 'E001'"_s, *gConnection);
    QCOMPARE(rs.field(0).value().toByteArray(), photo);
    rs.close();
    QCOMPARE(f->lvwBak->topLevelItemCount(), 2);
    QCOMPARE(f->lvwBak->currentItem()->text(0), takenOf(after.first()));
    // No temporary file is left beside the database.
    QCOMPARE(QDir(m_app->dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({u"Data.mdb"_s}));
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// Checks the limit on dated copies and the list's contents. The four backups hold 2, 3, 4 and 5
// employees; with a limit of 3 the first one goes and the list reads 5, 4, 3.
void tst_frmBak::datedCopiesListedAndPruned()
{
    seed();
    SaveSetting(u"Halvenor"_s, u"Settings"_s, u"BackupsKept"_s, u"3"_s);
    // The setting is kept outside the fixture. The guard empties it on an early return from a
    // failed check too, so the limit does not reach other tests.
    auto restoreSetting = qScopeGuard([] { SaveSetting(u"Halvenor"_s, u"Settings"_s, u"BackupsKept"_s, QString()); });
    frmBak *f = open();
    // Four backups, each with one employee more; within one second they take successive times.
    for (int i = 0; i < 4; ++i) {
        // The first backup holds just the seeded rows; the later ones each follow one more insert,
        // which makes the copies distinguishable by their count.
        if (i > 0)
            addEmployee(*gConnection, u"N%1"_s.arg(i), u"新人"_s, 2);
        QTest::mouseClick(f->cmdBak, Qt::LeftButton);
        QCOMPARE(desk().lastMessage().text, u"备份成功!"_s);
    }
    QStringList dated = datedCopiesIn(bakFolder());
    QCOMPARE(dated.size(), 3);
    QCOMPARE(employeesIn(QDir(bakFolder()).filePath(dated.first())).size(), 5);
    QCOMPARE(employeesIn(QDir(bakFolder()).filePath(dated.last())).size(), 3);
    QCOMPARE(contentOf(bakPath()), contentOf(QDir(bakFolder()).filePath(dated.first())));

    // Newest first, the newest chosen, with the counts read from each copy.
    QCOMPARE(f->lvwBak->topLevelItemCount(), 3);
    QStringList rows;
    for (int i = 0; i < 3; ++i) {
        const QTreeWidgetItem *item = f->lvwBak->topLevelItem(i);
        rows << item->text(0) + u'|' + item->text(2) + u'|' + item->text(3);
        // The size is rounded up to whole KB: 40960 bytes give 40, while 40961 give (40961 + 1023)
        // / 1024 = 41.
        QCOMPARE(item->text(1), u"%1 KB"_s.arg((QFileInfo(QDir(bakFolder()).filePath(dated.at(i))).size() + 1023) / 1024));
    }
    QCOMPARE(rows, QStringList({takenOf(dated.at(0)) + u"|5|2"_s, takenOf(dated.at(1)) + u"|4|2"_s,
                                takenOf(dated.at(2)) + u"|3|2"_s}));
    QCOMPARE(f->lvwBak->currentItem(), f->lvwBak->topLevelItem(0));

    // A backup that fails removes nothing.
    gConnection->close();
    damage(dbPath());
    // Connecting to the damaged file has to succeed here, since the failure under test is the
    // backup's own check and not the opening.
    m_app->connect();
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    QVERIFY(desk().lastMessage().text.startsWith(u"备份失败!"_s));
    // Three copies are at the limit already, so pruning ahead of a successful copy would show up
    // as a missing name.
    QCOMPARE(datedCopiesIn(bakFolder()), dated);
}

void tst_frmBak::restoreDeclined()
{
    seed();
    frmBak *f = open();
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    // Makes Data.mdb differ from the backup; without this a restore carried out in spite of the No
    // could go unnoticed.
    addEmployee(*gConnection, u"E003"_s, u"新人"_s, 2);
    const QByteArray before = contentOf(dbPath());
    const QStringList copies = filesBeside();
    desk().answers = {MsgResult::No};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 2);
    QCOMPARE(contentOf(dbPath()), before);
    // The automatic copy of the current data is made after a Yes only, so a No leaves the file
    // names as they were.
    QCOMPARE(filesBeside(), copies);
    QCOMPARE(m_main->calls, QStringList({u"ManageLoad(1)"_s}));
}

void tst_frmBak::restoreOfTheFixedCopy()
{
    // 人力资源.bak alone, put there by hand: the save of the current data replaces it first, and
    // still the restore brings back what it held.
    seed();
    QVERIFY(QDir().mkpath(bakFolder()));
    QVERIFY(QFile::copy(dbPath(), bakPath()));
    // Read now, because the restore overwrites bakPath() with the current data before it finishes.
    const QStringList kept = rowsOf(bakPath());
    gConnection->execute(u"delete from 员工详细资料 where 员工编号 = 'E001'"_s);
    frmBak *f = open();
    // With no dated copy beside it the fixed file gets a line of its own. After a normal backup
    // the dated copy and 人力资源.bak together show as one line.
    QCOMPARE(f->lvwBak->topLevelItemCount(), 1);
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"恢复成功!"_s);
    QCOMPARE(employeesIn(dbPath()), QStringList({u"E001 王小明"_s, u"E002 李四"_s}));
    QCOMPARE(rowsOf(dbPath(), 1), kept);
    QCOMPARE(newestLogged(dbPath()), u"恢复|%1|从备份文件恢复数据库"_s.arg(QDir::toNativeSeparators(bakPath())));
    const QStringList dated = datedCopiesIn(bakFolder());
    QCOMPARE(dated.size(), 1);
    // The automatic copy lacks E001, which proves it was taken from the data before the restore
    // and not from the file being restored.
    QCOMPARE(employeesIn(QDir(bakFolder()).filePath(dated.first())), QStringList({u"E002 李四"_s}));
    QCOMPARE(QDir(bakFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({dated.first(), u"人力资源.bak"_s}));
}

void tst_frmBak::restoreOfAnEarlierVersion()
{
    // A backup from before the change log and versions: restored, then upgraded as any older file
    // is at its open (a dated copy of what was restored kept first), the restore its first entry.
    seed();
    QVERIFY(QDir().mkpath(bakFolder()));
    QVERIFY(QFile::copy(dbPath(), bakPath()));
    // Takes away the log and photo tables and sets the version to 0, which leaves a file that the
    // open must upgrade.
    runSql(bakPath(), "DROP TABLE 变更记录; DROP TABLE 员工照片; PRAGMA user_version = 0");
    gConnection->execute(u"delete from 员工详细资料 where 员工编号 = 'E001'"_s);
    frmBak *f = open();
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"恢复成功!"_s);
    QCOMPARE(employeesIn(dbPath()), QStringList({u"E001 王小明"_s, u"E002 李四"_s}));
    QCOMPARE(newestLogged(dbPath()), u"恢复|%1|从备份文件恢复数据库"_s.arg(QDir::toNativeSeparators(bakPath())));
    // Read through SQLite directly and read-only: the data layer upgrades an older file when it
    // opens it, which would hide a restore that had left the version at 0.
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(dbPath().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &stmt, nullptr);
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    const int version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    QCOMPARE(version, SchemaVersion::Current);
    // The upgrade made the photo table: a picture can be stored at once.
    QCOMPARE(gConnection->execute(u"insert into 员工照片 (员工编号, 照片) values ('E001', x'00')"_s), 1);
    // The 0 in the pattern is the version the file had before its upgrade, so this copy cannot be
    // mistaken for the dated backups.
    const QStringList upgradeCopies =
        QDir(bakFolder()).entryList({u"Data.mdb.版本0-*"_s}, QDir::Files);
    QCOMPARE(upgradeCopies.size(), 1);
    // E001 was deleted from the data before the restore, so its presence shows that this copy was
    // made from the restored file, after the restore and before the upgrade.
    QCOMPARE(employeesIn(QDir(bakFolder()).filePath(upgradeCopies.first())),
             QStringList({u"E001 王小明"_s, u"E002 李四"_s}));
}

// The same rows feed the check at start below, so a kind of tampering added to tamperedBackups()
// is tried on both paths.
void tst_frmBak::restoreRefused_data()
{
    tamperedBackups();
}

void tst_frmBak::restoreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, sql);
    QFETCH(QString, reason);
    seed();
    // Built from the seeded Data.mdb, so the tampering is what sets the backup apart from a file
    // that would be accepted.
    makeTampered(dbPath(), bakPath(), kind, sql);
    const QByteArray before = contentOf(dbPath());

    frmBak *f = open();
    QCOMPARE(f->lvwBak->topLevelItemCount(), 1);
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    // The question still comes first: the file is examined and refused after the Yes.
    QCOMPARE(desk().messages.size(), 2);
    // The reason carries a %1 where it names the file; arg() puts in the path of the backup, not
    // that of Data.mdb.
    QCOMPARE(desk().lastMessage().text,
             u"恢复失败!\r\n"_s + reason.arg(QDir::toNativeSeparators(bakPath())) + u"\r\n数据库文件没有改变。"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Exclamation);
    QCOMPARE(desk().lastMessage().title, u"Halvenor"_s);
    QCOMPARE(contentOf(dbPath()), before);
    // Nothing was written: no copy of the current data, no file beside either.
    QCOMPARE(filesBeside(), QStringList({u"Data.mdb"_s, u"人力资源.bak"_s}));
    QVERIFY(gConnection->isOpen());
    QCOMPARE(m_main->calls, QStringList({u"ManageLoad(1)"_s}));
    QCOMPARE(m_main->connectionOpenAtRefresh, QList<bool>({true}));
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void tst_frmBak::restoreRefusedAtStart_data()
{
    tamperedBackups();
}

// The same tampered files met at program start, when Data.mdb is damaged and the one backup must
// not be offered.
void tst_frmBak::restoreRefusedAtStart()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, sql);
    QFETCH(QString, reason);
    seed();
    gConnection->close();
    makeTampered(dbPath(), QDir(bakFolder()).filePath(u"人力资源-20240102-030405.bak"_s), kind, sql);
    damage(dbPath());
    const QByteArray damaged = contentOf(dbPath());
    // Stays empty if nothing is thrown, so a check that returned normally fails the comparison
    // below.
    QString raised;
    try {
        checkDatabaseAtStart();
    } catch (const RuntimeError &error) {
        raised = error.description();
    }
    // With no usable backup there is nothing to ask: the caller gets the error and the desktop
    // shows no message.
    QCOMPARE(desk().messages.size(), 0);
    QCOMPARE(raised, u"数据库文件“%1”已损坏，也没有可用的备份。\r\n最新的备份不能使用："_s.arg(QDir::toNativeSeparators(dbPath()))
                         + reason.arg(QDir::toNativeSeparators(QDir(bakFolder()).filePath(u"人力资源-20240102-030405.bak"_s))));
    QCOMPARE(contentOf(dbPath()), damaged);
    QCOMPARE(filesBeside(), QStringList({u"Data.mdb"_s, u"人力资源-20240102-030405.bak"_s}));
}

void tst_frmBak::restoreOfLogModeCopyLeavesNoFiles()
{
    seed();
    gConnection->close();
    // A copy whose file is in write-ahead-log mode, its log already written back.
    const QString copy = QDir(bakFolder()).filePath(u"人力资源-20240102-030405.bak"_s);
    QVERIFY(QDir().mkpath(bakFolder()));
    QVERIFY(QFile::copy(dbPath(), copy));
    // Once the last connection to a file in this mode closes, SQLite writes the log back and
    // deletes it. The mode itself stays recorded in the file.
    runSql(copy, "PRAGMA journal_mode=WAL; DELETE FROM 员工详细资料 WHERE 员工编号 = 'E002'");
    // Makes sure of the starting point: a -wal or -shm file left by the setup would otherwise be
    // blamed on the window.
    QCOMPARE(QDir(bakFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({u"人力资源-20240102-030405.bak"_s}));
    m_app->connect();

    frmBak *f = open();
    // E002 was deleted in the copy, so a count of 1 shows that the number was read from the copy
    // and not from Data.mdb.
    QCOMPARE(f->lvwBak->topLevelItem(0)->text(2), u"1"_s);
    // Reading the counts opens the copy, and a plain open of such a file creates -wal and -shm
    // files beside it; the list must leave none behind.
    QCOMPARE(QDir(bakFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({u"人力资源-20240102-030405.bak"_s}));
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"恢复成功!"_s);
    QCOMPARE(employeesIn(dbPath()), QStringList({u"E001 王小明"_s}));
    QCOMPARE(QDir(m_app->dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({u"Data.mdb"_s}));
    const QStringList inBak = QDir(bakFolder()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(inBak.filter(u"-wal"_s) + inBak.filter(u"-shm"_s) + inBak.filter(u"-journal"_s), QStringList());
    QCOMPARE(integrityOf(dbPath()), u"ok"_s);
}

void tst_frmBak::staleCopiesRemovedAtStart()
{
    gConnection->close();
    QVERIFY(QDir().mkpath(bakFolder()));
    const QDir program(m_app->dir.path());
    const QStringList stale = {u"Data.mdb.Ab12Cd"_s, u"Data.mdb.Xy34Zw.old-journal"_s};
    // Left-over names are a known file name, a dot and six letters or digits, for the dated copies
    // as well as the fixed one.
    const QStringList staleInBak = {u"人力资源.bak.Qq11Rr"_s, u"人力资源-20240102-030405.bak.k9K9k9"_s};
    // Near misses that must stay: a damaged file kept by a restore, a plain .bak suffix, and a
    // suffix of seven characters instead of six.
    const QStringList kept = {u"Data.mdb.损坏-20240102-030405"_s, u"Data.mdb.bak"_s, u"Data.mdb.Ab12Cd7"_s};
    for (const QString &name : stale + kept)
        QVERIFY(QFile::copy(dbPath(), program.filePath(name)));
    for (const QString &name : staleInBak)
        QVERIFY(QFile::copy(dbPath(), QDir(bakFolder()).filePath(name)));
    QVERIFY(QFile::copy(dbPath(), bakPath()));

    checkDatabaseAtStart();
    QCOMPARE(desk().messages.size(), 0);
    // sort() heeds case and the directory listing does not. For these names both give the same
    // order, as they differ only after the common "Data.mdb".
    QStringList expected = QStringList({u"Data.mdb"_s}) + kept;
    expected.sort();
    QCOMPARE(program.entryList(QDir::Files | QDir::Hidden), expected);
    QCOMPARE(QDir(bakFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({u"人力资源.bak"_s}));
}

void tst_frmBak::backupOverSymlinkIsOwnerOnly()
{
    seed();
    QVERIFY(QDir().mkpath(bakFolder()));
    const QString elsewhere = QDir(m_app->dir.path()).filePath(u"shared.bak"_s);
    writeFile(elsewhere, "old");
    QVERIFY(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // If the backup wrote through the link, the data would land in a file that others may read.
    // The checks below want the link replaced and its target still "old".
    QVERIFY(QFile::link(elsewhere, bakPath()));
    frmBak *f = open();
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"备份成功!"_s);
    QVERIFY(!QFileInfo(bakPath()).isSymLink());
    QCOMPARE(QFile::permissions(bakPath()), OwnerOnly);
    QCOMPARE(contentOf(bakPath()), contentOf(dbPath()));
    QCOMPARE(contentOf(elsewhere), QByteArray("old"));
}

void tst_frmBak::readOnlyDatabaseRefused()
{
    seed();
    frmBak *f = open();
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    const QStringList copies = filesBeside();
    QVERIFY(QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::ReadUser));
    // Makes the file writable again on every way out of the test, a failed check included, and
    // before the fixture is taken down.
    auto writable = qScopeGuard([this] { QFile::setPermissions(dbPath(), OwnerOnly); });
    const QByteArray before = contentOf(dbPath());
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    // The refusal, then the report that the connection could not be opened again on that file.
    QCOMPARE(desk().messages.size(), 4);
    const QString readOnly = u"不能更新。数据库文件“%1”为只读。"_s.arg(dbPath());
    // The third message, after the backup's report and the question; the fourth is the failure to
    // reconnect.
    QCOMPARE(desk().messages.at(2).text, u"恢复失败!\r\n"_s + readOnly + u"\r\n数据库文件没有改变。"_s);
    QCOMPARE(desk().messages.at(3).title, u"运行错误"_s);
    QVERIFY(desk().messages.at(3).text.endsWith(readOnly));
    QCOMPARE(contentOf(dbPath()), before);
    // The mask leaves the owner's two bits: read must still be set and write still clear, so the
    // restore may not lift the protection to get its way.
    QCOMPARE(QFile::permissions(dbPath()) & (QFile::ReadOwner | QFile::WriteOwner), QFile::ReadOwner);
    QCOMPARE(filesBeside(), copies);
}

void tst_frmBak::refusedWhileWriting_data()
{
    QTest::addColumn<bool>("restore");
    QTest::newRow("backup") << false;
    QTest::newRow("restore") << true;
}

// Backup and restore both have to stand back while the shared connection is inside a transaction,
// and must leave that transaction running.
void tst_frmBak::refusedWhileWriting()
{
    QFETCH(bool, restore);
    seed();
    frmBak *f = open();
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    const QStringList copies = filesBeside();
    const QByteArray before = contentOf(dbPath());
    // An import writing its rows, as it does in one transaction.
    gConnection->beginTrans();
    addEmployee(*gConnection, u"I001"_s, u"导入的人"_s, 1);
    // Queued for both rows but not used: the refusal comes before any question, hence two messages
    // in all, the first backup's and this one.
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(restore ? f->Command1 : f->cmdBak, Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 2);
    QCOMPARE(desk().lastMessage().text,
             u"正在写入数据（例如导入尚未结束），现在不能%1。请等写入结束后再试。"_s.arg(restore ? u"恢复"_s : u"备份"_s));
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Exclamation);
    // Only the transaction's own journal is new.
    QCOMPARE(filesBeside(), QStringList({u"Data.mdb"_s, u"Data.mdb-journal"_s}) + copies.mid(1));
    QCOMPARE(m_main->calls, QStringList({u"ManageLoad(1)"_s}));
    // The import goes on and finishes on the same connection.
    QVERIFY(gConnection->inTransaction());
    // Would fail if the refused click had closed or reopened the connection, since the transaction
    // would be gone with it.
    gConnection->commitTrans();
    // The two seeded employees and the imported one.
    QCOMPARE(employeesIn(dbPath()).size(), 3);
    QVERIFY(contentOf(dbPath()) != before);
}

void tst_frmBak::ordinaryUserCannotRestore()
{
    seed();
    // Set before open(), so the window is built and shown for an ordinary user.
    gIsSuper = false;
    frmBak *f = open();
    // Backup stays open to every user.
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"备份成功!"_s);
    QCOMPARE(f->lvwBak->topLevelItemCount(), 1);
    // Rows and columns sized for their text.
    const QFontMetrics metrics(f->lvwBak->font());
    QVERIFY(f->lvwBak->visualItemRect(f->lvwBak->topLevelItem(0)).height() >= metrics.height() + 6);
    // Starts at 1: the width check covers size, employees and departments, not the time column.
    for (int c = 1; c < 4; ++c)
        QVERIFY(f->lvwBak->columnWidth(c) >= metrics.horizontalAdvance(f->lvwBak->headerItem()->text(c)) + 12);
    QVERIFY(!f->Command1->isEnabled());
    QCOMPARE(f->Command1->toolTip(), u"只有超级用户可以恢复数据"_s);
    QCOMPARE(f->Label2->text(), u"只有超级用户可以恢复数据"_s);
    addEmployee(*gConnection, u"E003"_s, u"新人"_s, 2);
    const QByteArray before = contentOf(dbPath());
    const QStringList copies = filesBeside();
    desk().answers = {MsgResult::Yes};
    // A disabled button ignores clicks, so the handler is called directly: it must refuse by
    // itself, without a question even though a Yes is queued.
    f->Command1_Click();
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(contentOf(dbPath()), before);
    QCOMPARE(filesBeside(), copies);
}

void tst_frmBak::failedBackupKeepsPrevious()
{
    seed();
    frmBak *f = open();
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    const QByteArray previous = contentOf(bakPath());
    const QStringList copies = QDir(bakFolder()).entryList(QDir::Files | QDir::Hidden);

    // Data.mdb is damaged behind the program's back: its copy fails the check.
    gConnection->close();
    // Done with the shared connection closed, so the damage is met on the next open and not masked
    // by pages already in its cache.
    damage(dbPath());
    m_app->connect();
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 2);
    QCOMPARE(desk().lastMessage().text, u"备份失败!\r\n文件“%1”已损坏，不能作为数据库使用。\r\n原有的备份文件没有改变。"_s.arg(
                                            QDir::toNativeSeparators(dbPath())));
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Exclamation);
    QCOMPARE(contentOf(bakPath()), previous);
    QCOMPARE(QDir(bakFolder()).entryList(QDir::Files | QDir::Hidden), copies);
    QVERIFY(gConnection->isOpen());

    // Without an earlier backup the message does not speak of one.
    QVERIFY(QDir(bakFolder()).removeRecursively());
    // The bak folder is gone at this point, so the backup fails with no earlier copy to speak of.
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text,
             u"备份失败!\r\n文件“%1”已损坏，不能作为数据库使用。"_s.arg(QDir::toNativeSeparators(dbPath())));
    // Holds whether the folder was made again or not: a missing folder and an empty one both list
    // nothing.
    QCOMPARE(QDir(bakFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(gConnection->isOpen());
}

// A rollback journal belongs to the old Data.mdb. Were it still beside the file when the restored
// one is opened, SQLite would write old pages into it.
void tst_frmBak::staleJournalNeverPlayed()
{
    seed();
    frmBak *f = open();
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    const QByteArray backup = contentOf(bakPath());
    const QStringList backupRows = rowsOf(bakPath());

    // Later state, and the rollback journal a crash in the middle of a large change leaves. The
    // shared connection stays open and idle, as in the program, so the journal stays unplayed.
    const QString journal = dbPath() + u"-journal"_s;
    const QString savedJournal = QDir(m_app->dir.path()).filePath(u"saved-journal"_s);
    // Works on a connection of its own, so that rolling back and closing do not touch gConnection,
    // which stays open throughout.
    withDb([&](Connection &db) {
        for (int i = 0; i < 300; ++i)
            addEmployee(db, u"N%1"_s.arg(i, 3, 10, QChar(u'0')), u"后来的人"_s, 1, {{u"备注"_s, QString(400, u'后')}});
        // With room for two pages, SQLite has to write changed pages to the file before the
        // commit, and for that it must first put a valid journal on disk. With a larger cache the
        // journal might not be playable.
        db.execute(u"PRAGMA cache_size = 2"_s);
        db.beginTrans();
        // Rewrites the note of all 302 employees, 400 characters each, far more than the cache
        // holds.
        db.execute(u"update 员工详细资料 set 备注 = ?"_s, {QString(400, u'中')});
        QVERIFY(QFile::copy(journal, savedJournal));
        // Restores the file and deletes the live journal; the copy saved a line earlier is what
        // remains of it.
        db.rollbackTrans();
    });
    QVERIFY(!QFileInfo::exists(journal));
    // Puts the journal back under the name SQLite looks for, as if the program had died in the
    // middle of the change.
    QVERIFY(QFile::rename(savedJournal, journal));
    // That journal is hot: opened beside a copy of the backup, the engine plays it in.
    {
        const QString probe = QDir(m_app->dir.path()).filePath(u"probe.mdb"_s);
        QVERIFY(QFile::copy(bakPath(), probe));
        QVERIFY(QFile::copy(journal, probe + u"-journal"_s));
        // Either result shows that the journal was played: a file that fails the integrity check,
        // or a sound one whose bytes changed. If neither held, the test would prove nothing.
        QVERIFY(integrityOf(probe) != u"ok"_s || contentOf(probe) != backup);
        QFile::remove(probe);
        QFile::remove(probe + u"-journal"_s);
    }

    // The file must still be waiting when the restore begins; the check after the restore wants it
    // gone.
    QVERIFY(QFileInfo(journal).size() > 0);
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QVERIFY(gConnection->isOpen());
    QVERIFY(!QFileInfo::exists(journal));
    QCOMPARE(rowsOf(dbPath(), 1), backupRows);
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
    // The node key is "C" and the department's id; the text ends with the number of its employees.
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
    // The deletes went straight to the database, so the window has to be told to rebuild its tree.
    w->AddTreeView();
    // One department and one further node; with both departments back the count is 3.
    QCOMPARE(w->tvwManage().nodeCount(), 2);
    QCOMPARE(w->dgdmain->model()->rowCount(), 1);

    // The same menu item brings the open window forward rather than a second one.
    w->mnuOut[0]->trigger();
    // Adds one for each open form of this type; a second window would make it 2.
    int windows = 0;
    for (Form *form : Form::forms())
        windows += qobject_cast<frmBak *>(form) != nullptr;
    QCOMPARE(windows, 1);

    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"恢复成功!"_s);
    QCOMPARE(w->tvwManage().nodeCount(), 3);
    QCOMPARE(TreeView::text(w->tvwManage().findNode(u"C1"_s)), u"销售部(1)"_s);
    QCOMPARE(w->dgdmain->model()->rowCount(), 2);
    QCOMPARE(w->staInfo->text(3), u"公司员工数:2个"_s);
}

void tst_frmBak::damagedAtStart_data()
{
    QTest::addColumn<QString>("backup");   // none, sound, damaged, or a sound dated copy under a newer tampered one
    QTest::addColumn<MsgResult>("answer");
    QTest::addColumn<bool>("restored");
    QTest::newRow("sound backup, restore") << u"sound"_s << MsgResult::Yes << true;
    QTest::newRow("newest tampered, older sound") << u"older"_s << MsgResult::Yes << true;
    QTest::newRow("sound backup, declined") << u"sound"_s << MsgResult::No << false;
    QTest::newRow("no backup") << u"none"_s << MsgResult::Yes << false;
    QTest::newRow("damaged backup") << u"damaged"_s << MsgResult::Yes << false;
}

// Runs the check twice: on the sound file, where it must stay silent, and after damage, where the
// row decides whether a backup is offered, restored or reported as unusable.
void tst_frmBak::damagedAtStart()
{
    QFETCH(QString, backup);
    QFETCH(MsgResult, answer);
    QFETCH(bool, restored);
    seed();
    gConnection->close();
    QByteArray sound;
    // The backup the question should name. The "older" row changes it to the dated file, because
    // the newer 人力资源.bak is tampered with.
    QString offered = bakPath();
    if (backup != u"none") {
        QVERIFY(QDir().mkpath(QFileInfo(bakPath()).absolutePath()));
        QVERIFY(QFile::copy(dbPath(), bakPath()));
        if (backup == u"damaged")
            damage(bakPath());
        // Read after any damage, as the bytes the backup must still have once it has been restored
        // from.
        sound = contentOf(bakPath());
    }
    if (backup == u"older") {
        offered = QDir(bakFolder()).filePath(u"人力资源-20240102-030405.bak"_s);
        QVERIFY(QFile::rename(bakPath(), offered));
        // Adds a trigger that changes the super-user flag. The file is intact as a database, so
        // what rules it out is the check of its contents, and the search must go on to the older
        // copy.
        makeTampered(dbPath(), bakPath(), u"sql"_s, "CREATE TRIGGER 提权 AFTER INSERT ON 系统管理员 BEGIN UPDATE 系统管理员 SET 权限=1; END");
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
        // Number and text together, so the comparisons cover the error's code too. Empty means
        // that the check returned normally.
        raised = QString::number(error.number()) + u' ' + error.description();
    }
    const QString shown = QDir::toNativeSeparators(dbPath());
    QDir folder(m_app->dir.path());
    const QStringList kept = folder.entryList({u"Data.mdb.损坏-*"_s}, QDir::Files);
    if (backup == u"sound" || backup == u"older") {
        QCOMPARE(desk().messages.first().buttons, MsgButtons::YesNo);
        QCOMPARE(desk().messages.first().icon, MsgIcon::Information);
        QVERIFY(desk().messages.first().text.startsWith(
            u"数据库文件“%1”已损坏，不能使用。\r\n\r\n是否用备份文件“%2”（备份于"_s.arg(shown, QDir::toNativeSeparators(offered))));
    }
    // The time comes from the name, not from the file's date, which is that of the test run:
    // 20240102-030405 shows as 2024-01-02 03:04, without seconds.
    if (backup == u"older")
        QVERIFY(desk().messages.first().text.contains(u"（备份于2024-01-02 03:04）"_s));
    if (restored) {
        QCOMPARE(raised, QString());
        QCOMPARE(desk().messages.size(), 2);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(desk().lastMessage().text, u"恢复成功!\r\n损坏的文件已改名保存为“%1”。"_s.arg(kept.first()));
        // The question already promises the name under which the damaged file is kept, and that
        // must be the name really used.
        QVERIFY(desk().messages.first().text.endsWith(u"损坏的文件将改名保存为“%1”。"_s.arg(kept.first())));
        // The copy's rows and log as they were, and the restore as the log's newest entry, as
        // the backup window's restore writes it.
        QCOMPARE(rowsOf(dbPath(), 1), rowsOf(offered));
        QCOMPARE(newestLogged(dbPath()), u"恢复|%1|从备份文件恢复数据库"_s.arg(QDir::toNativeSeparators(offered)));
        // Restoring reads the backup but may not change it; the log entry of the restore goes into
        // Data.mdb.
        QCOMPARE(contentOf(offered), sound);
        QCOMPARE(contentOf(folder.filePath(kept.first())), damaged);
        m_app->connect();
        QCOMPARE(employeesIn(dbPath()), QStringList({u"E001 王小明"_s, u"E002 李四"_s}));
    } else {
        // Only the row with a sound backup gets as far as the question, which is then declined;
        // the other two raise the error straight away.
        QCOMPARE(desk().messages.size(), backup == u"sound" ? 1 : 0);
        QString expected = u"3049 数据库文件“%1”已损坏，也没有可用的备份。"_s.arg(shown);
        // After a No the text does not claim that there is no usable backup, since one was just
        // offered.
        if (backup == u"sound")
            expected = u"3049 数据库文件“%1”已损坏。"_s.arg(shown);
        if (backup == u"damaged")
            expected += u"\r\n最新的备份不能使用：文件“%1”已损坏，不能作为数据库使用。"_s.arg(QDir::toNativeSeparators(bakPath()));
        QCOMPARE(raised, expected);
        QCOMPARE(contentOf(dbPath()), damaged);
        QCOMPARE(kept, QStringList());
    }
}

void tst_frmBak::damagedAtLogin()
{
    // The login window's file check, which runs beside the window: a damaged Data.mdb with a
    // sound backup, restored on request, and the accounts are listed from the restored file.
    m_main.reset();
    gConnection->close();
    QVERIFY(QDir().mkpath(QFileInfo(bakPath()).absolutePath()));
    QVERIFY(QFile::copy(dbPath(), bakPath()));
    damage(dbPath());
    desk().answers = {MsgResult::Yes};
    // A QPointer turns null if the window is deleted while events are processed, which the
    // condition below tests before it uses the window.
    QPointer<frmLogin> login = new frmLogin;
    login->showForm();
    // The file check runs beside the window, so the event loop has to turn until it has ended and
    // the list of accounts is showing.
    QTRY_VERIFY(login && login->fileCheckEnded() && login->cboName->isVisible());
    QCOMPARE(desk().messages.size(), 2);
    QVERIFY(desk().lastMessage().text.startsWith(u"恢复成功!"_s));
    QVERIFY(gConnection->isOpen());
    QCOMPARE(login->cboName->currentText(), u"admin"_s);
    QVERIFY(!gConnFailed);
}

void tst_frmBak::oneUsableSuperUserIsEnough()
{
    // admin's stored password is gone, a second super user's is whole: the restore goes ahead.
    seed();
    gConnection->close();
    // The order counts: boss is given admin's stored password first, and only then is admin's
    // blanked. The other way round neither account would be usable.
    makeTampered(dbPath(), bakPath(), u"sql"_s,
                 "INSERT INTO 系统管理员 (用户名, 密码, 权限) SELECT 'boss', 密码, 1 FROM 系统管理员 WHERE 用户名 = 'admin'; "
                 "UPDATE 系统管理员 SET 密码 = '' WHERE 用户名 = 'admin'");
    m_app->connect();
    frmBak *f = open();
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"恢复成功!"_s);
    QCOMPARE(newestLogged(dbPath()).section(u'|', 0, 0), u"恢复"_s);
}

void tst_frmBak::tailsBeyondThePagesLeftBehind()
{
    // A copy and the database file each run on for a GiB past their pages (sparse): the restore
    // puts back the copy's pages alone, and the save of the current data takes Data.mdb's only.
    seed();
    frmBak *f = open();
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    const QString copy = QDir(bakFolder()).filePath(datedCopiesIn(bakFolder()).first());
    // Read before the file is lengthened, so the comparison has the real content and the test does
    // not load a GiB.
    const QByteArray copied = contentOf(copy);
    gConnection->execute(u"update 员工详细资料 set 姓名 = '改名' where 员工编号 = 'E002'"_s);
    gConnection->close();
    const QByteArray current = contentOf(dbPath());
    // Cast before the shift, so the arithmetic is in 64 bits: 1073741824 bytes.
    const qint64 tail = qint64(1) << 30;
    QVERIFY(QFile::resize(copy, copied.size() + tail));
    QVERIFY(QFile::resize(dbPath(), current.size() + tail));
    m_app->connect();
    f->lvwBak->setCurrentItem(f->lvwBak->topLevelItem(0));
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"恢复成功!"_s);
    QCOMPARE(employeesIn(dbPath()), QStringList({u"E001 王小明"_s, u"E002 李四"_s}));
    QCOMPARE(rowsOf(dbPath(), 1), rowsOf(copy));
    // The exact length of the copy before its tail was added; a restore by whole file would come
    // out a GiB longer.
    QCOMPARE(QFileInfo(dbPath()).size(), qint64(copied.size()));
    const QString saved = QDir(bakFolder()).filePath(datedCopiesIn(bakFolder()).first());
    QCOMPARE(contentOf(saved), current);
    QCOMPARE(contentOf(bakPath()), current);
}

void tst_frmBak::failedSaveOfCurrentDataStopsRestore()
{
    // bak cannot be made (a file holds its name): the current data cannot be saved first, so
    // nothing is restored.
    seed();
    gConnection->close();
    const QString elsewhere = QDir(m_app->dir.path()).filePath(u"副本.bak"_s);
    // The file passes as a backup but has no employees, so a restore that went ahead would visibly
    // change Data.mdb.
    makeTampered(dbPath(), elsewhere, u"sql"_s, "DELETE FROM 员工详细资料");
    writeFile(bakFolder(), "不是文件夹");
    const QByteArray before = contentOf(dbPath());
    QString raised;
    try {
        // Called without the window, so no question is asked and the error arrives as it was
        // raised.
        restoreDatabase(elsewhere);
    } catch (const RuntimeError &error) {
        raised = error.description();
    }
    QCOMPARE(raised, u"当前数据不能另存为备份：不能创建文件夹“%1”。"_s.arg(QDir::toNativeSeparators(bakFolder())));
    QCOMPARE(contentOf(dbPath()), before);
    // "bak" is the plain file that blocks the folder. It is listed before Data.mdb because the
    // listing ignores case.
    QCOMPARE(QDir(m_app->dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({u"bak"_s, u"Data.mdb"_s, u"副本.bak"_s}));
}

void tst_frmBak::failedWriteIntoCopyLeavesTarget()
{
    // The restore's log entry goes into the copy before it lands: when that write fails the
    // database file is as it was and no copy is left beside it.
    seed();
    gConnection->close();
    const QString other = QDir(m_app->dir.path()).filePath(u"副本.bak"_s);
    makeTampered(dbPath(), other, u"sql"_s, "DELETE FROM 员工详细资料");
    const QByteArray before = contentOf(dbPath());
    DatabaseFile::CopyOptions options;
    QString written;
    // copyOver() calls this with the path of its working copy before checking it. Throwing here
    // plays the part of a write that fails at that point.
    options.beforeCheck = [&written](const QString &copy) {
        written = copy;
        throw RuntimeError(DatabaseFile::ErrFileAccess, u"磁盘已满。"_s);
    };
    QCOMPARE(raisedBy([&] { DatabaseFile::copyOver(other, dbPath(), options); }).description(), u"磁盘已满。"_s);
    // The working copy is made in the directory of the target, so a copy left behind would show in
    // the listing below.
    QCOMPARE(QFileInfo(written).absolutePath(), QFileInfo(dbPath()).absolutePath());
    QCOMPARE(contentOf(dbPath()), before);
    QCOMPARE(QDir(m_app->dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({u"Data.mdb"_s, u"副本.bak"_s}));
}

HV_TEST_MAIN(tst_frmBak)
#include "tst_frmBak.moc"
