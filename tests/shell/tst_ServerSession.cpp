// A server session through what an office meets: the server restarted or the backend ended in the
// middle of the work, the server stopped while a form holds typed input, a transaction that failed
// on the server, the change log's note. On a cluster of the test's own, which it stops and starts.

#include "main/MainFixture.h"
#include "support/NoticeCloser.h"
#include "support/TestServer.h"

#include "text/Password.h"
#include "core/RuntimeError.h"
#include "data/ChangeLog.h"
#include "data/server/ServerSchema.h"
#include "data/ServerSetting.h"
#include "query/ConditionQuery.h"

#include <libpq-fe.h>

namespace {

// The cluster is made on first use and shared by all tests in the process. Databases are renewed
// per test, but roles, rights and whether the server is running carry over, so a test that changes
// those must put them back.
TestServer::OwnCluster &cluster()
{
    static TestServer::OwnCluster own(55512);
    return own;
}

/// Runs sql as the cluster's superuser on database (postgres when empty); raises on failure.
QStringList admin(const QString &sql, const QString &database = {})
{
    // Needs a cluster that could be set up: conninfo() is dereferenced here unchecked, and
    // initTestCase skips the whole run when it is empty.
    QString info = *cluster().conninfo();
    if (!database.isEmpty())
        info += u" dbname="_s + database;
    PGconn *conn = PQconnectdb(info.toUtf8().constData());
    // PQexec accepts several statements in one string and returns the result of the last, so
    // callers can put SET or CREATE before the query whose rows they want. The connection lives
    // for this call only, and so do such settings. After a failed connection the status is not a
    // success either, and the throw below reports it.
    PGresult *result = PQexec(conn, sql.toUtf8().constData());
    QStringList rows;
    const ExecStatusType status = PQresultStatus(result);
    // The message belongs to the connection and must be copied before PQfinish frees it.
    const QString error = QString::fromUtf8(PQerrorMessage(conn));
    // Only the first column is returned; callers join several values with || in the SQL.
    for (int r = 0; r < PQntuples(result); ++r)
        rows << QString::fromUtf8(PQgetvalue(result, r, 0));
    PQclear(result);
    PQfinish(conn);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw RuntimeError(ErrInternal, error);
    return rows;
}

const QString Database = u"hv_session"_s;

/// The program's schema and the standard company on a fresh database of the own cluster; the
/// shared connection string naming it; a connection of the test's own.
struct SessionWorld : AppFixture {
    // Order matters here: the database must exist before the schema, the schema before the rows,
    // and the departments before the employees that refer to them. The globals are set to a
    // signed-in superuser, so no login is needed.
    SessionWorld()
    {
        // Dropping and creating are separate calls because PostgreSQL refuses both inside a
        // transaction block, and several statements sent in one string run as one. FORCE ends
        // sessions still connected from an earlier test.
        admin(u"DROP DATABASE IF EXISTS hv_session WITH (FORCE)"_s);
        // template0 allows an encoding other than the one the cluster's default template has.
        admin(u"CREATE DATABASE hv_session TEMPLATE template0 ENCODING 'UTF8'"_s);
        conninfo = *cluster().conninfo() + u" dbname="_s + Database;
        PGconn *conn = PQconnectdb(conninfo.toUtf8().constData());
        ServerSchema::create(conn, Password::hash(u"pelko"_s));
        PQfinish(conn);
        gConnString = serverConnectionString(conninfo);
        own.open(gConnString);
        gUserName = u"admin"_s;
        gIsSuper = true;
        // Inserted in list order into an empty table, which is why the tests below can speak of
        // 销售部 as id 1.
        for (const Dept &d : StandardDepts)
            own.execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values (?, ?, '', ?)"_s,
                        {d.name, d.parent, d.level});
        for (const Employee &e : standardEmployees())
            own.execute(u"insert into 员工详细资料 (员工编号, 姓名, 隶属部门, 职务, 离职类别, 状态, 照片路径) "
                        "values (?, ?, ?, ?, '', '', '')"_s,
                        {e.number, e.name, e.dept, e.post});
        // Closed once the rows are in, so the sessions broken later are those the test opens
        // itself.
        own.close();
    }

    // Connects and shows the main window, then waits until a notice has appeared and no modal
    // window is left; a click sent sooner could be blocked by the notice. The result of the wait
    // is dropped on purpose, so a timeout shows up in the test's own checks.
    frmInfo *openMain()
    {
        connect();
        auto *w = new frmInfo;
        w->showForm();
        (void)QTest::qWaitFor([this] { return notices.shows() >= 1 && QApplication::activeModalWidget() == nullptr; });
        return w;
    }

    /// The first column of sql's rows, read in the server's own dialect.
    static QStringList rows(const QString &sql) { return admin(sql, Database); }

    /// Ends the program's backends as an administrator would (pg_terminate_backend).
    static void terminateSessions()
    {
        // The database name in the filter spares the session running this statement, which is
        // connected to postgres.
        admin(u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'Halvenor' "
              "AND datname = 'hv_session'"_s);
    }

    // The libpq form of the connection; gConnString holds the same target in the program's own
    // form.
    QString conninfo;
    Connection own;
    NoticeCloser notices;
};

// Restart takes the whole server down and up again; Terminate ends only the program's sessions
// while the server keeps accepting new ones.
enum class Break { Restart, Terminate };

// QVERIFY returns from this helper only, so after a failed restart the calling test is marked
// failed but goes on.
void breakSessions(Break how)
{
    if (how == Break::Restart)
        QVERIFY(cluster().restart());
    else
        SessionWorld::terminateSessions();
}

} // namespace

// Needed before Break can be a column type for addColumn and QFETCH, and it has to stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Break)

class tst_ServerSession : public QObject {
    Q_OBJECT

private slots:
    // A skip in initTestCase skips every test of the class, so the bodies below may dereference
    // cluster().conninfo() freely.
    void initTestCase()
    {
        if (!cluster().conninfo())
            QSKIP(qPrintable(u"没有 PostgreSQL 服务器程序："_s + cluster().reason()));
    }

    void readAfterBreak_data();
    void readAfterBreak();
    void saveWhoseSessionBroke();
    void formWhileServerStopped();
    void refreshWhileServerAway();
    void chineseReasons_data();
    void chineseReasons();
    void rollbackAfterFailedStatement();
    void logNoteSentWhenItChanges();
    void searchThroughIndexes_data();
    void searchThroughIndexes();
    void treeAfterAnotherClerksRename();
    void savingARowAnotherClerkDeleted_data();
    void savingARowAnotherClerkDeleted();
};

void tst_ServerSession::readAfterBreak_data()
{
    QTest::addColumn<Break>("how");
    QTest::newRow("pg_ctl restart -m fast") << Break::Restart;
    QTest::newRow("pg_terminate_backend") << Break::Terminate;
}

// A break between statements, outside any transaction, must go unnoticed: reads, an already open
// record set and a write all work, and no message is shown.
void tst_ServerSession::readAfterBreak()
{
    QFETCH(Break, how);
    SessionWorld fx;
    fx.connect();
    Recordset list;
    // Opened before the break and used again after it, to show that a record set outlives the
    // session it was read on.
    list.open(u"select 员工编号, 姓名 from v员工详细资料 order by 员工编号"_s, *gConnection, CursorType::Dynamic,
              LockType::Pessimistic);
    QCOMPARE(list.recordCount(), 8);
    breakSessions(how);

    // The next read on the connection works as if nothing had happened, with its prepared
    // statements made again; so does the record set opened before.
    for (int round = 0; round < 2; ++round) {
        // The first round meets the dead session; the second runs the same parameterised statement
        // on the restored one.
        Recordset rs;
        rs.open(u"select 姓名 from 员工详细资料 where 员工编号 = ?"_s, *gConnection, CursorType::Dynamic,
                LockType::Pessimistic, {u"E002"_s});
        QCOMPARE(rs.field(0).text(), u"李四"_s);
    }
    list.moveLast();
    QCOMPARE(list.field(u"员工编号"_s).text(), u"E008"_s);
    // A write outside a transaction after the break goes through once.
    breakSessions(how);
    Recordset rs;
    rs.open(u"select 员工编号 from 员工详细资料 order by 员工编号"_s, *gConnection, CursorType::Dynamic,
            LockType::Pessimistic);
    // execute returns the number of rows changed. The value is then read over a separate
    // connection, which sees only what was committed.
    QCOMPARE(gConnection->execute(u"update 员工详细资料 set 职务 = ? where 员工编号 = ?"_s, {u"主管"_s, u"E001"_s}), 1);
    QCOMPARE(fx.rows(u"select 职务 from 员工详细资料 where 员工编号 = 'E001'"_s), QStringList{u"主管"_s});
    QVERIFY(fx.desktop.messages.isEmpty());
}

// When the session dies during a save, the form does not repeat the write by itself. It says that
// it has reconnected, keeps the typed input, and the second click on save stores it.
void tst_ServerSession::saveWhoseSessionBroke()
{
    SessionWorld fx;
    frmInfo *w = fx.openMain();
    clickRow(w, 1); // E002 李四
    QTest::mouseClick(w->cmdButton[1], Qt::LeftButton);
    frmEdit *f = openEditForm();
    QVERIFY(f);
    QCOMPARE(f->TxtPersonal[18]->text(), u"李四"_s);
    // The session breaks under the write itself: the server's backend ends while it updates
    // the row (once: a sequence is not rolled back), so the update is never committed.
    admin(u"CREATE SEQUENCE hv_break_once; "
          "CREATE FUNCTION hv_break() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
          "IF nextval('hv_break_once') = 1 THEN "
          "PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); END IF; RETURN NEW; END $$; "
          "CREATE TRIGGER hv_break BEFORE UPDATE ON 员工详细资料 FOR EACH ROW EXECUTE FUNCTION hv_break()"_s,
          Database);
    // With the trigger in place, the first update draws 1 from the sequence and ends its own
    // backend; the second draws 2 and passes. The sleep holds the statement until the termination
    // takes effect, so the update cannot finish first.
    f->TxtPersonal[18]->setText(u"李四光"_s);
    f->txtDate[0]->setText(u"1980-2-29"_s);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(fx.desktop.messages.size(), 1);
    expectMessage(fx.desktop.lastMessage(), u"与数据库服务器的连接已断开，已重新连接。请再保存一次。"_s, MsgButtons::Ok,
                  MsgIcon::Exclamation);
    QCOMPARE(f->TxtPersonal[18]->text(), u"李四光"_s);
    QCOMPARE(f->txtDate[0]->text(), u"1980-2-29"_s);
    // Nothing of the first attempt was stored. coalesce is needed because the birth date is still
    // null, and joining null with || would make the whole text null.
    QCOMPARE(fx.rows(u"select 姓名 || '|' || coalesce(出生日期::text, '') from 员工详细资料 where 员工编号 = 'E002'"_s),
             QStringList{u"李四|"_s});

    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(fx.desktop.lastMessage().text, u"保存成功!"_s);
    // Still eight rows: the second save updated E002 and did not add a person.
    QCOMPARE(fx.rows(u"select count(*) from 员工详细资料"_s), QStringList{u"8"_s});
    // The date typed as 1980-2-29 comes back from the server as 1980-02-29.
    QCOMPARE(fx.rows(u"select 姓名 || '|' || 出生日期 from 员工详细资料 where 员工编号 = 'E002'"_s),
             QStringList{u"李四光|1980-02-29"_s});
    QCOMPARE(fx.desktop.messages.size(), 2);
}

// Unlike a broken session, a stopped server cannot be reconnected to, so the message asks the user
// to save later. The input must stay in the form until then.
void tst_ServerSession::formWhileServerStopped()
{
    SessionWorld fx;
    frmInfo *w = fx.openMain();
    clickRow(w, 2);
    QTest::mouseClick(w->cmdButton[1], Qt::LeftButton);
    frmEdit *f = openEditForm();
    QVERIFY(f);
    // The employee number is read from the form to find the same person in the database
    // afterwards.
    const QString number = f->TxtPersonal[21]->text();
    f->TxtPersonal[18]->setText(u"赵六一"_s);

    QVERIFY(cluster().stop());
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    // The server is started before anything is compared. A failing QCOMPARE leaves the function at
    // once and would leave the shared cluster stopped for the tests that follow.
    QVERIFY(cluster().start());
    QCOMPARE(fx.desktop.messages.size(), 1);
    expectMessage(fx.desktop.lastMessage(), u"数据库服务器暂时不能连接，您输入的内容仍在窗口中，请稍后再保存。"_s,
                  MsgButtons::Ok, MsgIcon::Exclamation);
    QCOMPARE(f->TxtPersonal[18]->text(), u"赵六一"_s);

    QTest::qWait(600); // past the pause after a failed reconnection
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(fx.desktop.lastMessage().text, u"保存成功!"_s);
    QCOMPARE(fx.rows(u"select 姓名 from 员工详细资料 where 员工编号 = '"_s + number + u'\''),
             QStringList{u"赵六一"_s});
    QCOMPARE(fx.rows(u"select count(*) from 员工详细资料"_s), QStringList{u"8"_s});
}

// A refresh that cannot reach the server reports it once and leaves the window usable, so that a
// later refresh succeeds without a new message.
void tst_ServerSession::refreshWhileServerAway()
{
    SessionWorld fx;
    frmInfo *w = fx.openMain();
    QVERIFY(cluster().stop());
    // F5 while the server is away: one message, whatever the refresh would have read.
    w->refreshFromDatabase();
    // Started again before the comparisons, which may leave the function early.
    QVERIFY(cluster().start());
    QCOMPARE(fx.desktop.messages.size(), 1);
    expectMessage(fx.desktop.lastMessage(), u"错误：3153\r\n数据库服务器暂时不能连接，请稍后再试。"_s, MsgButtons::Ok,
                  MsgIcon::Exclamation, u"运行错误"_s);
    QTest::qWait(600);
    // Changes a name behind the program's back, so the last check can only pass if the second
    // refresh really read from the server.
    admin(u"update 员工详细资料 set 姓名 = '王小明二' where 员工编号 = 'E001'"_s, Database);
    w->refreshFromDatabase();
    // The count is still the one message from the failed refresh.
    QCOMPARE(fx.desktop.messages.size(), 1);
    QCOMPARE(gridNumbers(w).size(), 8);
    QCOMPARE(w->mrsList->field(u"姓名"_s).text(), u"王小明二"_s);
}

void tst_ServerSession::chineseReasons_data()
{
    // libpq lets a later setting replace an earlier one with the same keyword, so the user or
    // dbname appended here takes the place of the superuser's.
    QTest::addColumn<QString>("where");    // what to append to the superuser's conninfo
    QTest::addColumn<bool>("stopped");      // with the server stopped
    QTest::addColumn<long>("number");
    QTest::addColumn<QString>("reason");
    // A refused password and a missing one have error numbers of their own; the remaining cases
    // share ErrServerConnection and differ in the text only.
    QTest::newRow("wrong password") << u" user=hv_office password=wrong dbname=hv_session"_s << false
                                    << long(ErrServerPasswordRefused) << u"数据库服务器拒绝了这个密码。"_s;
    // The passfile points to a file that does not exist, so libpq cannot pick up a password from
    // the user's own password file.
    QTest::newRow("no password") << u" user=hv_office passfile=/nonexistent dbname=hv_session"_s << false
                                 << long(ErrServerPassword) << u"数据库服务器要求输入密码。"_s;
    QTest::newRow("missing database") << u" dbname=hv_not_there"_s << false << long(ErrServerConnection)
                                      << u"数据库服务器上没有数据库“hv_not_there”。"_s;
    QTest::newRow("missing role") << u" user=hv_nobody dbname=hv_session"_s << false << long(ErrServerConnection)
                                  << u"数据库服务器上没有用户“hv_nobody”。"_s;
    // The login itself is valid here; the connection fails because the test takes CONNECT on
    // postgres away from PUBLIC.
    QTest::newRow("no connect right") << u" user=hv_office password=secret dbname=postgres"_s << false
                                      << long(ErrServerConnection)
                                      << u"这个用户没有连接数据库“postgres”的权限。"_s;
    QTest::newRow("stopped server") << u" dbname=hv_session"_s << true << long(ErrServerConnection)
                                    << u"数据库服务器没有运行，或不接受连接。"_s;
}

// Opens a connection that must fail and checks the error number and the wording. The surroundings
// are restored before the first comparison.
void tst_ServerSession::chineseReasons()
{
    QFETCH(QString, where);
    QFETCH(bool, stopped);
    QFETCH(long, number);
    QFETCH(QString, reason);
    SessionWorld fx;
    // Roles belong to the cluster and not to a database, so hv_office survives the renewal of
    // hv_session and is made anew for each data row. This must run before the server is stopped.
    admin(u"DROP ROLE IF EXISTS hv_office; CREATE ROLE hv_office LOGIN PASSWORD 'secret'; "
          "REVOKE CONNECT ON DATABASE postgres FROM PUBLIC"_s);
    if (stopped)
        QVERIFY(cluster().stop());
    Connection c;
    // 0 remains if open() succeeds, and the comparison with the expected number then fails.
    long raised = 0;
    QString text;
    try {
        c.open(serverConnectionString(*cluster().conninfo() + where));
    } catch (const RuntimeError &error) {
        raised = error.number();
        text = error.description();
    }
    // Server and right are put back before any check can leave the function, so one failing row
    // does not spoil the next.
    if (stopped)
        QVERIFY(cluster().start());
    admin(u"GRANT CONNECT ON DATABASE postgres TO PUBLIC"_s);
    QCOMPARE(raised, number);
    // The reason in Chinese, then libpq's own text kept after it.
    QVERIFY2(text.startsWith(reason + u"\r\n服务器的回答："_s), qPrintable(text));
    // The line break and 服务器的回答： take 9 characters, so more than 12 means that at least four
    // characters of the server's own text follow.
    QVERIFY2(text.size() > reason.size() + 12, qPrintable(text));
    // Neither password used in the data rows may turn up in a message shown to the user.
    QVERIFY(!text.contains(u"secret"_s) && !text.contains(u"wrong"_s));
}

void tst_ServerSession::rollbackAfterFailedStatement()
{
    SessionWorld fx;
    fx.connect();
    gConnection->beginTrans();
    gConnection->execute(u"update 员工详细资料 set 职务 = '经理' where 员工编号 = 'E001'"_s);
    bool refused = false;
    try {
        // E001 exists already, so the server refuses the row. PostgreSQL then rejects every
        // further statement of the transaction until it is rolled back.
        gConnection->execute(u"insert into 员工详细资料 (员工编号, 姓名, 隶属部门) values ('E001', '重复', 1)"_s);
    } catch (const RuntimeError &) {
        refused = true;
    }
    QVERIFY(refused);
    // The transaction is aborted on the server, not gone: the rollback ends it and the next
    // statement works on the rows as they were.
    gConnection->rollbackTrans();
    // The program's own idea of the transaction must end together with the server's, or the next
    // statement would be treated as part of it.
    QVERIFY(!gConnection->inTransaction());
    Recordset rs;
    rs.open(u"select 职务 from 员工详细资料 where 员工编号 = 'E001'"_s, *gConnection, CursorType::Dynamic,
            LockType::Pessimistic);
    // The change to 经理 was valid by itself but belonged to the same transaction, so the original
    // post is back.
    QCOMPARE(rs.field(0).text(), standardEmployees().first().post);
}

// A note applies to the changes made while the Note object lives. The second update falls outside
// the block and must be logged without the first one's text.
void tst_ServerSession::logNoteSentWhenItChanges()
{
    SessionWorld fx;
    fx.connect();
    {
        const ChangeLog::Note note(*gConnection, u"按文件更正"_s);
        gConnection->execute(u"update 员工详细资料 set 职务 = '甲' where 员工编号 = 'E001'"_s);
    }
    gConnection->execute(u"update 员工详细资料 set 职务 = '乙' where 员工编号 = 'E001'"_s);
    // 新值 is stored as JSON, and #>> '{}' yields its value as plain text. coalesce turns the
    // missing note of the second entry into an empty string, giving 乙| and not null.
    QCOMPARE(fx.rows(u"select (新值 #>> '{}') || '|' || coalesce(说明, '') from 变更记录 where 字段 = '职务' and 类别 = '修改' order by id"_s),
             (QStringList{u"甲|按文件更正"_s, u"乙|"_s}));
}

void tst_ServerSession::searchThroughIndexes_data()
{
    QTest::addColumn<int>("op"); // the query bar's operator
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("index"); // the index EXPLAIN names; empty where none serves it
    const int like = ConditionQuery::Like;
    const int pinyin = ConditionQuery::PinyinLetters;
    // The plan is searched for this text as a substring, so the name up to the underscore is
    // enough for 姓名 and 职务 alike.
    QTest::newRow("three Han characters") << like << u"姓名"_s << u"王小明"_s << u"员工全文索引_"_s;
    QTest::newRow("ASCII, other case") << like << u"姓名"_s << u"ABC"_s << u"员工全文索引_"_s;
    // The underscore acts as the ILIKE wildcard for one character, so 王_明 finds 王小明, 王大明 and 王晓明
    // as well as the literal name.
    QTest::newRow("with a wildcard") << like << u"姓名"_s << u"王_明"_s << u"员工全文索引_"_s;
    // No index is expected for two characters; the found rows are still compared with a full scan.
    QTest::newRow("two characters") << like << u"姓名"_s << u"小明"_s << QString();
    QTest::newRow("another column") << like << u"职务"_s << u"工程师"_s << u"员工全文索引_"_s;
    // From three letters on, the whole keys are searched: zsf are the initials of 张三丰.
    QTest::newRow("pinyin initials") << pinyin << u"姓名"_s << u"zsf"_s << u"hv_pinyin_keys_key"_s;
    // The letters may start and end inside syllables: iaom lies within xiaoming.
    QTest::newRow("full pinyin inside a syllable") << pinyin << u"姓名"_s << u"iaom"_s << u"hv_pinyin_keys_key"_s;
    QTest::newRow("a surname's reading") << pinyin << u"姓名"_s << u"shanl"_s << u"hv_pinyin_keys_key"_s;
    QTest::newRow("pinyin of the spouse") << pinyin << u"配偶姓名"_s << u"wxm"_s << u"hv_pinyin_keys_key"_s;
    QTest::newRow("a name of too many readings") << pinyin << u"姓名"_s << u"yll"_s << u"hv_pinyin_keys_key"_s;
    // One or two letters: the pieces of the keys decide, a name of too many readings the match.
    const QString pieces = u"hv_pinyin_pieces_pieces"_s;
    QTest::newRow("two initials") << pinyin << u"姓名"_s << u"wx"_s << pieces;
    QTest::newRow("one letter") << pinyin << u"姓名"_s << u"z"_s << pieces;
    QTest::newRow("two letters of a syllable") << pinyin << u"姓名"_s << u"ao"_s << pieces;
    // The g ends zhang and the s begins san, so the pair is found across the two characters of
    // 张三丰.
    QTest::newRow("a syllable across characters") << pinyin << u"姓名"_s << u"gs"_s << pieces;
    QTest::newRow("capitals") << pinyin << u"姓名"_s << u"ZS"_s << pieces;
    QTest::newRow("another reading") << pinyin << u"姓名"_s << u"yu"_s << pieces;
    QTest::newRow("a surname's other reading") << pinyin << u"姓名"_s << u"da"_s << pieces;
    QTest::newRow("only the name of too many readings") << pinyin << u"姓名"_s << u"yl"_s << pieces;
    QTest::newRow("Latin letters") << pinyin << u"姓名"_s << u"bc"_s << pieces;
    // The m of 明 and the y of 英 meet across the 1 in 乐小明1英, a name the loop in the test makes by
    // adding 英.
    QTest::newRow("across a digit") << pinyin << u"姓名"_s << u"my"_s << pieces;
    // Matches shu ren of 周树人, a name that exists only after the update in the test, so the pieces
    // must have followed the change.
    QTest::newRow("a changed name") << pinyin << u"姓名"_s << u"sr"_s << pieces;
    QTest::newRow("spouses, some none") << pinyin << u"配偶姓名"_s << u"x"_s << pieces;
}

// Checks each search twice over: the program must find the rows that a scan of the whole table
// finds, and the server must be able to use the expected index for that kind of condition.
void tst_ServerSession::searchThroughIndexes()
{
    QFETCH(int, op);
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, index);
    SessionWorld fx;
    const QStringList names{u"王小明"_s, u"张三丰"_s, u"乐乐乐乐乐乐乐"_s /* more readings than keys */, u"单良"_s, u"王大明"_s, u"abc王"_s, u"ABCD"_s, u"小明"_s,
                            u"王晓明"_s, u"长孙无忌"_s, u"乐小明1"_s, u"王_明"_s, u"Zhang三丰"_s};
    QStringList values;
    // 240 rows cycle through the 13 names. Every fifth gets 英 added, every third the senior post,
    // every seventh no spouse. So S000 is 王小明英, 高级工程师, without a spouse, and S001 is 张三丰, 工程师,
    // married to 王大明. The spouse value brings its own quotes so that NULL can stand bare.
    for (int i = 0; i < 240; ++i)
        values << u"('S%1', '%2', 1, '%3', %4, '', '', '')"_s.arg(i, 3, 10, QChar(u'0'))
                      .arg(names[i % names.size()] + (i % 5 ? QString() : u"英"_s),
                           i % 3 ? u"工程师"_s : u"高级工程师"_s,
                           i % 7 ? u'\'' + names[(i + 3) % names.size()] + u'\'' : u"NULL"_s);
    admin(u"insert into 员工详细资料 (员工编号, 姓名, 隶属部门, 职务, 配偶姓名, 离职类别, 状态, 照片路径) values "_s
              + values.join(u", "_s),
          Database);
    // Keys and pieces kept through a change, a new key and a deletion.
    admin(u"update 员工详细资料 set 姓名 = '周树人' where 员工编号 in ('S001', 'S002'); "
          "update 员工详细资料 set 姓名 = NULL where 员工编号 = 'S003'; "
          "update 员工详细资料 set hv_rowid = 100000 where 员工编号 = 'S004'; "
          "delete from 员工详细资料 where 员工编号 = 'S005'"_s,
          Database);
    // Gives the planner statistics for the rows after all the changes above.
    admin(u"analyze"_s, Database);
    fx.connect();
    // The filter holds the clause and its parameters separately; they have to be passed to the
    // record set together.
    const ConditionQuery::Filter filter = ConditionQuery(*gConnection, ViewColumns::read(*gConnection)).single(column, op, typed);
    Recordset rs;
    rs.open(u"select 员工编号 from v员工详细资料 where "_s + filter.clause + u" order by 员工编号"_s, *gConnection,
            CursorType::Dynamic, LockType::Pessimistic, filter.params);
    QStringList found;
    for (; !rs.eof(); rs.moveNext())
        found << rs.field(0).text();
    // The same rows as reading every row.
    const QString quoted = QString(typed).replace(u'\'', u"''"_s);
    // Only %1 and %2 are replaced, the other percent signs stay as wildcards: 王小明 gives 姓名 ILIKE
    // '%王小明%'. For pinyin, pinyin_match is asked about each row.
    const QString scan = op == ConditionQuery::Like ? u"%1 ILIKE '%%2%'"_s.arg(column, quoted)
                                                    : u"pinyin_match(%1, '%2')"_s.arg(column, quoted);
    // Settings and query share one string and thus one connection. With the index scans turned off
    // the rows come from reading the table. The "C" collation fixes the order, since the two lists
    // are compared element by element.
    const QStringList scanned = admin(u"SET enable_bitmapscan = off; SET enable_indexscan = off; "
                                      "SELECT 员工编号 FROM v员工详细资料 WHERE "_s + scan + u" ORDER BY 员工编号 COLLATE \"C\""_s,
                                      Database);
    // Two empty lists would be equal and prove nothing, so each data row has to match someone.
    QVERIFY(!scanned.isEmpty());
    QCOMPARE(found, scanned);
    // The index the search reads (the planner is told to prefer it, the table being small).
    if (!index.isEmpty()) {
        // The condition is written out here with literals and not taken from filter, so it must be
        // kept in step with the SQL ConditionQuery builds. One or two letters look for an exact
        // piece and are lowered first; longer input uses ilike, which ignores case.
        const QString where = op == ConditionQuery::Like ? scan
                              : typed.size() < 3
                              ? u"hv_rowid in (select hv_rowid from hv_pinyin_pieces where field = '%1' "
                                "and pieces @> array['%2'])"_s.arg(column, quoted.toLower())
                              : u"hv_rowid in (select hv_rowid from hv_pinyin_keys where field = '%1' "
                                "and key ilike '%%2%')"_s.arg(column, quoted);
        // With sequential and plain index scans discouraged, a bitmap scan is what the planner is
        // left to choose if an index can serve the condition.
        const QString plan = admin(u"SET enable_seqscan = off; SET enable_indexscan = off; EXPLAIN SELECT 员工编号 FROM v员工详细资料 WHERE "_s + where,
                                   Database).join(u'\n');
        QVERIFY2(plan.contains(index), qPrintable(plan));
    }
}

// After a save, the nodes of the old and the new department must show what is stored now,
// including a rename made by someone else while the form was open.
void tst_ServerSession::treeAfterAnotherClerksRename()
{
    SessionWorld fx;
    frmInfo *w = fx.openMain();
    w->chkCount->setChecked(true);
    QTRY_COMPARE(TreeView::text(node(w, u"C1"_s)), u"销售部(3)"_s);
    clickRow(w, 1); // E002 of 销售部
    QTest::mouseClick(w->cmdButton[1], Qt::LeftButton);
    frmEdit *f = openEditForm();
    QVERIFY(f);
    // Renamed over another connection after the tree was drawn, so the program still shows 销售部
    // until the save.
    admin(u"update 隶属部门 set 隶属部门 = '南昌分公司' where id = 1"_s, Database);
    // The employee moves to 研发(北京): both nodes read their names and counts as stored now.
    f->cboManage->setCurrentIndex(1);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(fx.desktop.lastMessage().text, u"保存成功!"_s);
    QCOMPARE(TreeView::text(node(w, u"C2"_s)), u"研发(北京)(5)"_s);
    // E002 has left, taking the count from 3 to 2, and the new name appears although this program
    // did not make the change.
    QCOMPARE(TreeView::text(node(w, u"C1"_s)), u"南昌分公司(2)"_s);
}

void tst_ServerSession::savingARowAnotherClerkDeleted_data()
{
    QTest::addColumn<QString>("removal"); // what the other clerk's program runs
    QTest::newRow("the employee") << u"delete from 员工详细资料 where 员工编号 = 'E002'"_s;
    // The employees go before the department, whose id their rows hold.
    QTest::newRow("the department with its employees")
        << u"delete from 员工详细资料 where 隶属部门 = 1; delete from 隶属部门 where id = 1"_s;
}

// Saving to a row that is gone must be reported, not turned into a new row. The input stays in the
// form, which can still be closed without saving.
void tst_ServerSession::savingARowAnotherClerkDeleted()
{
    QFETCH(QString, removal);
    SessionWorld fx;
    frmInfo *w = fx.openMain();
    clickRow(w, 1); // E002 李四 of 销售部 (id 1)
    QTest::mouseClick(w->cmdButton[1], Qt::LeftButton);
    // Closing may delete the form. The QPointer then becomes null, which the wait for its end
    // below tests before touching the form.
    QPointer<frmEdit> f = openEditForm();
    QVERIFY(f);
    f->TxtPersonal[18]->setText(u"李四光"_s);
    // Runs after the form has loaded the employee, so only the save can notice that the row is
    // missing.
    admin(removal, Database);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(fx.desktop.messages.size(), 1);
    expectMessage(fx.desktop.lastMessage(), u"记录已被其他用户删除。"_s, MsgButtons::Ok, MsgIcon::Exclamation);
    QCOMPARE(f->TxtPersonal[18]->text(), u"李四光"_s);
    // 关闭 asks about the typed input once; 否 closes the form.
    fx.desktop.answers = {MsgResult::No};
    QTest::mouseClick(f->cmdEdit[4], Qt::LeftButton);
    QTRY_VERIFY(f.isNull() || f->isUnloaded());
    // One message from the save and one question from closing; a second question would make it
    // three.
    QCOMPARE(fx.desktop.messages.size(), 2);
    QCOMPARE(fx.desktop.lastMessage().text, u"数据已修改,是否保存?"_s);
    // Neither the failed save nor the closing has brought the deleted employee back.
    QCOMPARE(fx.rows(u"select count(*) from 员工详细资料 where 员工编号 = 'E002'"_s), QStringList{u"0"_s});
}

QTEST_MAIN(tst_ServerSession)
#include "tst_ServerSession.moc"
