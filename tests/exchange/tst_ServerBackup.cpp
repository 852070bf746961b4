// Backup and restore when the records are on a PostgreSQL server: a backup is a file of
// Data.mdb's format holding the server's rows, a restore puts such a file's rows on the server in
// one transaction, and the file restore's refusals hold.

#include "BackupFiles.h"
#include "ExchangeFixture.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include "data/ChangeLog.h"
#include "copy/DataCopy.h"
#include "data/DatabaseFile.h"
#include "text/Password.h"
#include "data/Recordset.h"
#include "data/server/ServerSchema.h"
#include "exchange/frmBak.h"
#include "shell/DatabaseBackup.h"

#include <QDir>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace {

const QString Account = u"管理员甲"_s;

QString fileConnection(const QString &path)
{
    return u"Data Source="_s + path + u';';
}

/// Every row of the program's tables through a connection of the test's own, on either engine:
/// "table|key|values" with the values as the data layer reads them, in key order; the newest
/// entries of the change log left out (dropLogged of them).
QStringList rowsAt(const QString &connectionString, int dropLogged = 0)
{
    Connection db;
    db.open(connectionString);
    QStringList rows;
    for (const QString &table : DataCopy::tables()) {
        // 隶属部门 and Note are keyed by their own id; the rest by the row number.
        const bool ownKey = table == u"隶属部门" || table == u"Note";
        QString sql = ownKey ? u"select 0 as k, * from %1"_s : u"select rowid as k, * from %1"_s;
        sql = sql.arg(quoteIdentifier(table));
        if (table == QString::fromUtf16(ChangeLog::Table))
            sql += u" where id <= (select max(id) - %1 from 变更记录)"_s.arg(dropLogged);
        sql += ownKey ? u" order by 2"_s : u" order by rowid"_s;
        Recordset rs;
        rs.open(sql, db, CursorType::ForwardOnly, LockType::ReadOnly);
        for (; !rs.eof(); rs.moveNext()) {
            QStringList values{table};
            for (int i = 0; i < rs.fieldCount(); ++i) {
                const QVariant value = rs.field(i).value();
                values << (value.isNull() ? u"NULL"_s : rs.field(i).text());
            }
            rows << values.join(u'|');
        }
    }
    return rows;
}

/// One value through a connection of the test's own.
QString valueAt(const QString &connectionString, const QString &sql)
{
    Connection db;
    db.open(connectionString);
    Recordset rs;
    rs.open(sql, db, CursorType::ForwardOnly, LockType::ReadOnly);
    return rs.eof() ? u"(none)"_s : rs.field(0).text();
}

} // namespace

class tst_ServerBackup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void backupHoldsTheServersRows();
    void restoreReplacesTheServersRows();
    void restoreRefused_data();
    void restoreRefused();
    void failureMidRestoreLeavesTheServerAlone_data();
    void failureMidRestoreLeavesTheServerAlone();
    void restoreWaitsForNoOneLong();
    void ordinaryUserCannotRestore();
    void startCheckLeavesTheServerAlone();

private:
    frmBak *open();
    QString bakPath() const { return QDir(m_app->dir.path()).filePath(u"bak/人力资源.bak"_s); }
    QString bakFolder() const { return QFileInfo(bakPath()).absolutePath(); }
    QString dated(int i) const { return QDir(bakFolder()).filePath(datedCopiesIn(bakFolder()).at(i)); }
    /// A sound backup of the seeded server, outside the bak folder.
    QString soundCopy();
    FakeDesktop &desk() { return m_app->desktop; }

    std::unique_ptr<AppFixture> m_app;
    std::unique_ptr<FakeMain> m_main;
    QString m_server; ///< the connection string of the server
};

void tst_ServerBackup::init()
{
    if (!TestServer::conninfo())
        QSKIP(qPrintable(u"没有可用的 PostgreSQL 服务器："_s + TestServer::reason()));
    // The program directory holds no Data.mdb: nothing here may reach for one.
    m_app = std::make_unique<AppFixture>(false);
    const QString conninfo = TestServer::freshDatabase(u"hv_server_backup"_s);
    PGconn *conn = PQconnectdb(conninfo.toUtf8().constData());
    ServerSchema::create(conn, Password::hash(u"pelko"_s));
    PQfinish(conn);
    m_server = u"Server="_s + Connection::quoteValue(conninfo) + u';';
    gConnString = m_server;
    ChangeLog::setAccountSource([] { return Account; });
    m_app->connect();
    m_main = std::make_unique<FakeMain>();
    gIsSuper = true;

    addDepartment(*gConnection, 1, u"销售部"_s);
    addDepartment(*gConnection, 2, u"研发部"_s, {}, 1, u"产品开发"_s);
    addEmployee(*gConnection, u"E001"_s, u"王小明"_s, 1,
                {{u"出生日期"_s, u"1980-05-01"_s}, {u"年龄"_s, 44}, {u"备注"_s, u"第一行\r\n第二行"_s}});
    addEmployee(*gConnection, u"E002"_s, u"李四"_s, 2, {{u"身份证号"_s, u"11010519491231002X"_s}});
    gConnection->execute(u"update 员工详细资料 set 姓名 = '李斯' where 员工编号 = 'E002'"_s);
    gConnection->execute(u"insert into Note (Note) values ('周五开会')"_s);
}

void tst_ServerBackup::cleanup()
{
    m_app.reset();
    m_main.reset();
    ChangeLog::setAccountSource({});
}

frmBak *tst_ServerBackup::open()
{
    auto *f = new frmBak;
    f->showForm();
    return f;
}

QString tst_ServerBackup::soundCopy()
{
    const QString path = QDir(m_app->dir.path()).filePath(u"sound.mdb"_s);
    DataCopy::copy({true, Connection::serverInfo(m_server)}, {false, path});
    return path;
}

// ---------------------------------------------------------------------------------------------

void tst_ServerBackup::backupHoldsTheServersRows()
{
    const QStringList onServer = rowsAt(m_server);
    frmBak *f = open();
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"备份成功!"_s);
    QCOMPARE(datedCopiesIn(bakFolder()).size(), 1);

    // The dated copy and 人力资源.bak hold the server's rows, log and keys included, as a file
    // the restore accepts, readable by its owner only.
    for (const QString &path : {dated(0), bakPath()}) {
        QCOMPARE(rowsAt(fileConnection(path)), onServer);
        QCOMPARE(QFile::permissions(path), OwnerOnly);
        DatabaseFile::verify(path, DatabaseFile::Depth::Full);
    }
    const QString backup = fileConnection(dated(0));
    QCOMPARE(valueAt(backup, u"select 姓名 || '|' || 身份证号 || '|' || 隶属部门 from 员工详细资料 where rowid = 2"_s),
             u"李斯|11010519491231002X|2"_s);
    QCOMPARE(valueAt(backup, u"select 出生日期 || '|' || 年龄 || '|' || 备注 from 员工详细资料 where 员工编号 = 'E001'"_s),
             u"1980-05-01|44|第一行\r\n第二行"_s);
    QCOMPARE(valueAt(backup, u"select 类别 || '|' || 帐号 || '|' || 旧值 || '|' || 新值 from 变更记录 where 字段 = '姓名' "
                             "order by id desc limit 1"_s),
             u"修改|%1|李四|李斯"_s.arg(Account));
    // Nothing of a file beside the program: the server is the data.
    QCOMPARE(QDir(m_app->dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // The list shows the copy with the counts read from it.
    QCOMPARE(f->lvwBak->topLevelItemCount(), 1);
    const QTreeWidgetItem *item = f->lvwBak->topLevelItem(0);
    QCOMPARE(item->text(0), takenOf(datedCopiesIn(bakFolder()).first()));
    QCOMPARE(item->text(2) + u'|' + item->text(3), u"2|2"_s);
    QCOMPARE(m_main->calls, QStringList({u"ManageLoad(1)"_s}));
    QVERIFY(gConnection->isOpen());
}

void tst_ServerBackup::restoreReplacesTheServersRows()
{
    frmBak *f = open();
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    const QString copy = dated(0);
    const QStringList atBackup = rowsAt(fileConnection(copy));

    // Changes after the backup: one employee gone, one renamed, one new, a department more.
    gConnection->execute(u"delete from 员工详细资料 where 员工编号 = 'E001'"_s);
    gConnection->execute(u"update 员工详细资料 set 姓名 = '改名' where 员工编号 = 'E002'"_s);
    addDepartment(*gConnection, 3, u"财务部"_s);
    addEmployee(*gConnection, u"E003"_s, u"新人"_s, 3);
    const QStringList changed = rowsAt(m_server);

    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 3);
    QCOMPARE(desk().messages.at(1).text,
             u"确认要用%1的备份替换当前数据吗?当前数据将先另存为一个备份。"_s.arg(takenOf(QFileInfo(copy).fileName())));
    QCOMPARE(desk().messages.at(1).buttons, MsgButtons::YesNo);
    QCOMPARE(desk().lastMessage().text, u"恢复成功!"_s);

    // The server holds the copy's rows exactly, its log too, and the restore's own entry.
    QCOMPARE(rowsAt(m_server, 1), atBackup);
    QCOMPARE(valueAt(m_server, u"select count(*) from 员工详细资料"_s), u"2"_s);
    QCOMPARE(valueAt(m_server, u"select 姓名 from 员工详细资料 where 员工编号 = 'E002'"_s), u"李斯"_s);
    QCOMPARE(valueAt(m_server, u"select 备注 from 员工详细资料 where 员工编号 = 'E001'"_s), u"第一行\r\n第二行"_s);
    QCOMPARE(valueAt(m_server, u"select count(*) from 隶属部门 where 隶属部门 = '财务部'"_s), u"0"_s);
    QCOMPARE(valueAt(m_server, u"select 类别 || '|' || 帐号 || '|' || 记录键 || '|' || 说明 from 变更记录 "
                               "order by id desc limit 1"_s),
             u"恢复|%1|%2|从备份文件恢复数据库"_s.arg(Account, QDir::toNativeSeparators(copy)));
    // The log's values keep their kind: read as the column, the entry's new value is its text.
    QCOMPARE(valueAt(m_server, u"select 新值 from 变更记录 order by id desc limit 1"_s), u"2名人员"_s);
    // Nothing else was logged: the rows came back as they were, not as new ones.
    QCOMPARE(valueAt(m_server, u"select count(*) from 变更记录"_s), QString::number(atBackup.filter(u"变更记录|"_s).size() + 1));

    // The data before the restore went to a dated copy first.
    QCOMPARE(datedCopiesIn(bakFolder()).size(), 2);
    QCOMPARE(rowsAt(fileConnection(dated(0))), changed);
    QCOMPARE(rowsAt(fileConnection(bakPath())), changed);

    // New rows continue after the restored keys, through the shared connection reopened.
    QVERIFY(gConnection->isOpen());
    QCOMPARE(m_main->calls, QStringList({u"ManageLoad(1)"_s, u"AddTreeView"_s}));
    gConnection->execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values ('新部门', '', '', 1)"_s);
    QCOMPARE(valueAt(m_server, u"select id from 隶属部门 where 隶属部门 = '新部门'"_s), u"3"_s);
    addEmployee(*gConnection, u"E004"_s, u"后来"_s, 1);
    QCOMPARE(valueAt(m_server, u"select rowid as k from 员工详细资料 where 员工编号 = 'E004'"_s), u"3"_s);
    // The log's triggers are back on.
    QCOMPARE(valueAt(m_server, u"select count(*) from 变更记录 where 记录键 = 'E004' and 类别 = '新增' and 字段 = ''"_s),
             u"1"_s);
}

void tst_ServerBackup::restoreRefused_data()
{
    tamperedBackups();
}

void tst_ServerBackup::restoreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, sql);
    QFETCH(QString, reason);
    makeTampered(soundCopy(), bakPath(), kind, sql);
    const QStringList before = rowsAt(m_server);

    frmBak *f = open();
    QCOMPARE(f->lvwBak->topLevelItemCount(), 1);
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 2);
    QCOMPARE(desk().lastMessage().text, u"恢复失败!\r\n"_s + reason.arg(QDir::toNativeSeparators(bakPath()))
                                            + u"\r\n服务器上的数据没有改变。"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Exclamation);
    QCOMPARE(rowsAt(m_server), before);
    // Refused before anything was written: no copy of the current data either.
    QCOMPARE(QDir(bakFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({u"人力资源.bak"_s}));
    QVERIFY(gConnection->isOpen());
}

void tst_ServerBackup::failureMidRestoreLeavesTheServerAlone_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QString>("reason");
    // Values a file keeps that the server's columns cannot: the first in the second table
    // copied, the second in the last one, after every other table has been replaced.
    QTest::newRow("name longer than its column")
        << QByteArray("UPDATE 员工详细资料 SET 姓名 = '一二三四五六七八九十一二三四五六七八九十一' WHERE 员工编号 = 'E002'")
        << u"不能原样复制：表“员工详细资料”行号 2 的“姓名”有 21 个字符，目标的列最多 20 个字符。"_s;
    QTest::newRow("text in the log's row number")
        << QByteArray("UPDATE 变更记录 SET 行号 = '第一' WHERE id = (SELECT max(id) FROM 变更记录)")
        << u"不能原样复制：表“变更记录”行号 %1 的“行号”是文本，目标的列是 bigint。"_s;
}

void tst_ServerBackup::failureMidRestoreLeavesTheServerAlone()
{
    QFETCH(QByteArray, sql);
    QFETCH(QString, reason);
    const QString sound = soundCopy();
    const QString lastLogged = valueAt(fileConnection(sound), u"select max(id) from 变更记录"_s);
    QVERIFY(QDir().mkpath(bakFolder()));
    QVERIFY(QFile::copy(sound, bakPath()));
    runSql(bakPath(), sql.constData());
    // The file itself passes every check: only the server finds the value.
    DatabaseFile::verify(bakPath(), DatabaseFile::Depth::Full);
    const QStringList before = rowsAt(m_server);

    frmBak *f = open();
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text,
             u"恢复失败!\r\n"_s + reason.arg(lastLogged) + u"\r\n服务器上的数据没有改变。"_s);
    QCOMPARE(rowsAt(m_server), before);
    // The triggers are back: a change is logged again.
    const QString entries = valueAt(m_server, u"select count(*) from 变更记录"_s);
    gConnection->execute(u"update 员工详细资料 set 姓名 = '再改' where 员工编号 = 'E001'"_s);
    QCOMPARE(valueAt(m_server, u"select count(*) from 变更记录"_s), QString::number(entries.toInt() + 1));
    // The current data had been saved first; that copy stays.
    QCOMPARE(datedCopiesIn(bakFolder()).size(), 1);
    QCOMPARE(rowsAt(fileConnection(dated(0))), before);
}

void tst_ServerBackup::restoreWaitsForNoOneLong()
{
    QVERIFY(QDir().mkpath(bakFolder()));
    QVERIFY(QFile::copy(soundCopy(), bakPath()));
    gConnection->execute(u"delete from 员工详细资料 where 员工编号 = 'E001'"_s);
    const QStringList before = rowsAt(m_server);
    // Another user's write, not yet committed.
    PGconn *other = PQconnectdb(Connection::serverInfo(m_server).toUtf8().constData());
    PQclear(PQexec(other, "BEGIN; UPDATE 员工详细资料 SET 联系电话 = '010-1' WHERE 员工编号 = 'E002'"));

    frmBak *f = open();
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"恢复失败!\r\n其他用户正在写入服务器上的数据，现在不能替换。请稍后再试。\r\n"
                                        "服务器上的数据没有改变。"_s);
    PQclear(PQexec(other, "ROLLBACK"));
    PQfinish(other);
    QCOMPARE(rowsAt(m_server), before);
}

void tst_ServerBackup::ordinaryUserCannotRestore()
{
    gIsSuper = false;
    frmBak *f = open();
    QVERIFY(!f->Command1->isEnabled());
    QCOMPARE(f->Command1->toolTip(), u"只有超级用户可以恢复数据"_s);
    // Backup stays open to every user.
    QTest::mouseClick(f->cmdBak, Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, u"备份成功!"_s);
    gConnection->execute(u"delete from 员工详细资料 where 员工编号 = 'E001'"_s);
    const QStringList before = rowsAt(m_server);
    const QStringList copies = QDir(bakFolder()).entryList(QDir::Files | QDir::Hidden);
    desk().answers = {MsgResult::Yes};
    f->Command1_Click();
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(rowsAt(m_server), before);
    QCOMPARE(QDir(bakFolder()).entryList(QDir::Files | QDir::Hidden), copies);
}

void tst_ServerBackup::startCheckLeavesTheServerAlone()
{
    // What a backup cut short left in the bak folder goes; no database file is looked for.
    gConnection->close();
    QVERIFY(QDir().mkpath(bakFolder()));
    writeFile(QDir(bakFolder()).filePath(u"人力资源-20240105-093000.bak.AbC123"_s), "part of a copy");
    writeFile(QDir(bakFolder()).filePath(u"人力资源-20240105-093000.bak.AbC123-journal"_s), "its journal");
    writeFile(QDir(bakFolder()).filePath(u"人力资源-20240104-170000.bak"_s), "a copy kept");
    checkDatabaseAtStart();
    QCOMPARE(desk().messages.size(), 0);
    QCOMPARE(QDir(bakFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({u"人力资源-20240104-170000.bak"_s}));
    QCOMPARE(QDir(m_app->dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

HV_TEST_MAIN(tst_ServerBackup)
#include "tst_ServerBackup.moc"
