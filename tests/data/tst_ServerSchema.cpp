/*
 * Builds the same database twice, as a SQLite file and on a PostgreSQL server, runs the same
 * SQLite-dialect text on both and requires equal results. onServer and onFile reduce rows to plain
 * text so that they compare directly, while typedRows keeps the kind of each value for the change
 * log. Cases that write build their own BothEngines under a separate database name. The cases that
 * only read share the pair from readOnlyEngines, so they must leave its content alone. Expected
 * values come mostly from the SQLite side, with constants where the exact content matters.
 */
#include "support/TestMain.h"
#include "support/TestProgramDir.h"
#include "support/TestServer.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/RowReader.h"
#include "core/RuntimeError.h"
#include "data/Schema.h"
#include "data/server/ServerConnect.h"
#include "data/server/ServerSchema.h"
#include "data/server/SqlDialect.h"

#include <QtTest>

#include <libpq-fe.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using ServerConnection = ServerConnect::Handle;
using Result = ServerConnect::Result;

// Stands for SQL NULL in parameters and in text results alike. A column holding the text NULL
// would look the same, so test data must not use that word as a value.
const QString Null = u"NULL"_s;

/// Runs SQLite-dialect sql on the server, translated as the data layer does; every value as text.
QList<QStringList> onServer(PGconn *conn, const QString &sql, const QStringList &params = {})
{
    const SqlDialect::ServerSql server = SqlDialect::toServer(sql);
    // Owns the UTF-8 buffers that values points into, so it has to live until PQexecParams has
    // returned.
    QList<QByteArray> bytes;
    std::vector<const char *> values;
    // Null is converted as well, though its bytes go unused, so that bytes and params keep the
    // same indexes.
    for (const QString &param : params)
        bytes << param.toUtf8();
    // libpq takes a null pointer as SQL NULL; an empty string still goes out as an empty text.
    for (qsizetype i = 0; i < params.size(); ++i)
        values.push_back(params[i] == Null ? nullptr : bytes[i].constData());
    // Without given types the server infers each parameter's type from its place in the statement,
    // so the text "34" can fill a number column. The final 0 asks for results as text.
    const Result result(PQexecParams(conn, server.text.constData(), int(values.size()), nullptr, values.data(), nullptr,
                                     nullptr, 0));
    // Statements without a result set end in PGRES_COMMAND_OK, selects in PGRES_TUPLES_OK. Any
    // other status throws with the translated text, since that is what the server's message refers
    // to.
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw RuntimeError(ErrInternal, QString::fromUtf8(server.text) + u": "_s + QString::fromUtf8(PQerrorMessage(conn)));
    // Stays empty for an insert, update or other command, because PQntuples is 0 for those.
    QList<QStringList> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        QStringList row;
        // PQgetvalue gives an empty string for NULL too, so PQgetisnull has to be asked first to
        // keep the two apart.
        for (int c = 0; c < PQnfields(result.get()); ++c)
            row << (PQgetisnull(result.get(), r, c) ? Null : QString::fromUtf8(PQgetvalue(result.get(), r, c)));
        rows << row;
    }
    return rows;
}

// Gives the file side the same input as onServer: Null becomes an invalid QVariant and everything
// else stays text, so number columns get their values as text on both engines.
QVariantList asParams(const QStringList &params)
{
    QVariantList out;
    for (const QString &param : params)
        out << (param == Null ? QVariant() : QVariant(param));
    return out;
}

// The counterpart of onServer for an open Connection: same SQL, same text parameters and the same
// shape of result, so the two lists can be passed to QCOMPARE as they are.
QList<QStringList> onFile(Connection &connection, const QString &sql, const QStringList &params = {})
{
    RowReader rows(connection, sql, asParams(params));
    QList<QStringList> out;
    while (rows.next()) {
        QStringList row;
        for (int c = 0; c < rows.fieldCount(); ++c)
        {
            const QVariant value = rows.value(c);
            // A BIT column reads as a bool; the server keeps it as the number SQLite stores.
            row << (value.isNull() ? Null : value.typeId() == QMetaType::Bool ? QString::number(value.toInt()) : value.toString());
        }
        out << row;
    }
    return out;
}

/// Every row of sql through the data layer, each value with its kind: "integer:30", "text:30".
QList<QStringList> typedRows(Connection &connection, const QString &sql)
{
    RowReader rows(connection, sql);
    QList<QStringList> out;
    while (rows.next()) {
        QStringList row;
        for (int c = 0; c < rows.fieldCount(); ++c) {
            const QVariant value = rows.value(c);
            // NULL is tested before the type, so a null value counts as "null" whatever type it
            // carries. Int and LongLong share one kind, which keeps a mere difference in integer
            // width from failing a comparison. A type outside the list shows under its Qt name.
            const QString kind = value.isNull() ? u"null"_s
                : value.typeId() == QMetaType::QString ? u"text"_s
                : value.typeId() == QMetaType::Double ? u"real"_s
                : value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int ? u"integer"_s
                : QString::fromLatin1(value.typeName());
            // A null value converts to an empty string and so reads "null:", while an empty text
            // reads "text:".
            row << kind + u':' + value.toString();
        }
        out << row;
    }
    return out;
}

/// Both engines: a file from Schema::createDatabase and a server database from ServerSchema::create
/// holding the same admin account.
class BothEngines {
public:
    // Works in a fixed order: the server database must exist before the connection, and the file
    // must be open before its stored password can be handed to ServerSchema::create. Throws if the
    // server can't be reached.
    explicit BothEngines(const QString &database)
    {
        conninfo = TestServer::freshDatabase(database);
        m_server.reset(PQconnectdb(conninfo.toUtf8().constData()));
        // PQconnectdb returns a handle even when connecting fails, so the status is the only sign
        // of failure.
        if (PQstatus(m_server.get()) != CONNECTION_OK)
            throw RuntimeError(ErrInternal, QString::fromUtf8(PQerrorMessage(m_server.get())));
        // onServer decodes results as UTF-8 and compares dates as text, so both settings are
        // pinned. The last argument false makes them last for the session, not just for one
        // transaction.
        onServer(m_server.get(), u"select set_config('client_encoding', 'UTF8', false), set_config('DateStyle', 'ISO', false)"_s);
        file.open(dir.connectionString());
        // value(0) yields an empty list or string when there is no row, where an index would be
        // out of range.
        const QString stored = onFile(file, u"select 密码 from 系统管理员"_s).value(0).value(0);
        ServerSchema::create(m_server.get(), stored);
    }
    PGconn *server() const { return m_server.get(); }

    // Declared before file, so it is destroyed after it: members go in reverse order, and the
    // connection must not outlive the directory its database is in.
    TestProgramDir dir;
    Connection file;
    // Kept so that a case can open the same server database a second time through Connection, as
    // the change log case does.
    QString conninfo;

private:
    ServerConnection m_server;
};

/// One pair of databases for the cases that only read, made on first use.
BothEngines *readOnlyEngines()
{
    // If the constructor throws, the pointer stays null and the next case tries again. Call this
    // only after SKIP_WITHOUT_SERVER, since building the pair needs the server.
    static std::unique_ptr<BothEngines> both;
    if (!both)
        both = std::make_unique<BothEngines>(u"hv_schema_read"_s);
    return both.get();
}

// QSKIP returns from the function it is expanded in, so this has to stand directly in the test
// function, ahead of any use of the server. In a helper it would leave only the helper.
#define SKIP_WITHOUT_SERVER()                                                                                          \
    if (!TestServer::conninfo())                                                                                       \
        QSKIP(qPrintable(TestServer::reason()));

} // namespace

// Qt Test runs the private slots as cases, and a slot ending in _data fills the rows for the one
// with the same name before it.
class tst_ServerSchema : public QObject {
    Q_OBJECT

private slots:
    // Checks isEmpty on both sides of creation, then compares each schema table row by row with
    // the file, and finally pins a few values that would also be wrong if both engines were wrong
    // together.
    void createsTheFilesContent()
    {
        SKIP_WITHOUT_SERVER();
        const QString conninfo = TestServer::freshDatabase(u"hv_schema_empty"_s);
        ServerConnection conn(PQconnectdb(conninfo.toUtf8().constData()));
        QVERIFY(ServerSchema::isEmpty(conn.get()));
        conn.reset();

        BothEngines both(u"hv_schema_content"_s);
        QVERIFY(!ServerSchema::isEmpty(both.server()));
        // Every table holds the same rows in the same order, the change log none.
        for (const Schema::Table &table : Schema::tables()) {
            // In SQLite an INTEGER PRIMARY KEY column is the rowid itself, so such tables are
            // ordered by id. The others are ordered by rowid, which the translation turns into the
            // server's hv_rowid column.
            const bool ownKey = table.columns.first().type.startsWith(u"INTEGER PRIMARY KEY");
            const QString sql = u"select * from %1 order by %2"_s.arg(quoteIdentifier(table.name), ownKey ? u"id"_s : u"rowid"_s);
            QList<QStringList> server = onServer(both.server(), sql);
            // onServer talks to libpq directly, so select * returns hv_rowid as the last column
            // here. Without dropping it each row would be one value longer than the file's.
            if (!ownKey)
                for (QStringList &row : server)
                    row.removeLast(); // hv_rowid, which the data layer hides
            QCOMPARE(server, onFile(both.file, sql));
        }
        // Creating the schema inserts rows, and this shows that those inserts leave no entries
        // behind.
        QCOMPARE(onServer(both.server(), u"select count(*) from 变更记录"_s), QList<QStringList>{{u"0"_s}});
        QCOMPARE(onServer(both.server(), u"select 用户名, 权限 from 系统管理员"_s), (QList<QStringList>{{u"admin"_s, u"1"_s}}));
        QCOMPARE(onServer(both.server(), u"select [TableName] from 可查询列表清单 limit 2"_s),
                 (QList<QStringList>{{u"民族"_s}, {u"籍贯"_s}}));
    }

    // Statements with many kinds of syntax to translate: collations, glob and like, date
    // functions, rowid-free inserts, and numbered placeholders out of order, where ?2 before ?1
    // must keep its number.
    void preparesTheProgramsSql_data()
    {
        QTest::addColumn<QString>("sql");
        const QStringList texts = {
            u"select id, 隶属部门 from 隶属部门 order by 层次, id"_s,
            u"select * from 系统管理员 where 用户名 = ?"_s,
            u"select 用户名 from 系统管理员 where 用户名 = ? collate nocase"_s,
            u"select 用户名 from 系统管理员 where 用户名 = ? collate nocase and 用户名 <> ?"_s,
            u"select * from 系统管理员 order by 用户名 collate PINYIN"_s,
            u"select 密码 from 系统管理员 where trim(用户名) = ?"_s,
            u"select (case when 出生日期 glob '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' then ? - cast(substr(出生日期, 1, 4) as integer)"
            " - (cast(substr(出生日期, 6, 2) || substr(出生日期, 9, 2) as integer) > ?) end), count(*) from v员工详细资料"
            " group by 1"_s,
            u"select substr(离职日期, 1, 4), trim(离职类别), count(*) from v员工详细资料 where 离职日期 glob "
            "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' group by 1, 2"_s,
            u"select min(substr(离职日期, 1, 4)), max(substr(离职日期, 1, 4)) from v员工详细资料 where 离职日期 glob '[0-9]*'"_s,
            u"select count(*) from v员工详细资料 where not coalesce(出生日期 glob '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*', 0)"_s,
            u"select 隶属部门, count(*) from v员工详细资料 group by 隶属部门"_s,
            u"select * from v员工详细资料 where 0"_s,
            u"select * from 员工详细资料 where 1 = 0"_s,
            u"select * from v员工详细资料 where pinyin_match(\"姓名\", ?)"_s,
            u"select * from v员工详细资料 where \"姓名\" like ?"_s,
            u"select * from v员工详细资料 where \"年龄\" like ?"_s,
            u"select * from v员工详细资料 where (strftime('%Y', \"出生日期\") || '-' || cast(strftime('%m', \"出生日期\") as integer)"
            " || '-' || cast(strftime('%d', \"出生日期\") as integer)) like ?"_s,
            u"select * from v员工详细资料 where \"出生日期\" < ? and \"年龄\" >= ?"_s,
            u"select 员工编号, 姓名 from 员工详细资料 where upper(trim(身份证号)) in (?, ?)"_s,
            u"select 员工编号, 姓名, 身份证号 from 员工详细资料 where trim(coalesce(身份证号, '')) <> '' order by 员工编号"_s,
            u"insert into 员工详细资料 (\"员工编号\", \"姓名\", \"隶属部门\") values (?, ?, ?)"_s,
            u"update 员工详细资料 set \"姓名\" = ?, \"出生日期\" = ? where 员工编号 = ?"_s,
            u"select * from [Note] order by id desc"_s,
            u"select TableName from 可查询列表清单"_s,
            u"select distinct 帐号 from 变更记录 where 帐号 is not null and 帐号 <> '' order by 帐号"_s,
            u"select id, 事件, 时间, 帐号, 类别, 表名, 记录键, 字段, 旧值, 新值, 行号, 说明 from 变更记录 where 1 = 1 and 时间 >= ?2"
            " and 时间 < date(?3, '+1 day') and 记录键 like ?4 escape '\\' and (字段 like ?1 escape '\\' or 旧值"
            " like ?1 escape '\\' or 新值 like ?1 escape '\\' or 说明 like ?1 escape '\\') order by id desc"_s,
            u"insert into 变更记录 (事件, 时间, 帐号, 类别, 表名, 记录键, 字段, 旧值, 新值, 行号, 说明) values (hv_log_event(), "
            "strftime('%Y-%m-%d %H:%M:%S','now','localtime'), hv_log_account(), '恢复', '', ?, '', null, ?, null, ?)"_s,
            u"select 行号, max(case when 字段 = '员工编号' then 旧值 end), max(case when 字段 = '隶属部门' then 旧值 end) from 变更记录"
            " where 事件 = ? and 表名 = ? and 类别 = '删除' and 行号 = ? group by 行号 order by min(id)"_s,
            u"select name from pragma_table_info('员工详细资料')"_s,
            u"select * from v员工详细资料 where \"员工编号\" is ?"_s,
        };
        // Only the row's name is cut to 60 characters; the statement itself is passed whole.
        for (const QString &text : texts)
            QTest::newRow(qPrintable(text.left(60))) << text;
    }

    // Prepares each statement without running it. The server then parses it and resolves its
    // tables, columns, functions and operators, yet no row changes, which is why inserts and
    // updates may use the shared pair.
    void preparesTheProgramsSql()
    {
        SKIP_WITHOUT_SERVER();
        BothEngines *both = readOnlyEngines();
        QFETCH(QString, sql);
        const SqlDialect::ServerSql server = SqlDialect::toServer(sql);
        // The empty name is the unnamed statement, which the next prepare replaces, so nothing has
        // to be deallocated. With no types given, the server must be able to infer each one by
        // itself.
        const Result result(PQprepare(both->server(), "", server.text.constData(), 0, nullptr));
        QVERIFY2(PQresultStatus(result.get()) == PGRES_COMMAND_OK,
                 qPrintable(QString::fromUtf8(server.text) + u"\n"_s + QString::fromUtf8(PQerrorMessage(both->server()))));
    }

    // Expressions without a table, picked where the engines differ by nature. For
    // date('2021-01-31', '+1 month') SQLite runs over from February 31 to 2021-03-03, where the
    // server's own interval arithmetic stops at February 28. Impossible dates, NULL operands and
    // letter case in glob and like are covered too.
    void sqliteFunctionsAgree_data()
    {
        QTest::addColumn<QString>("expression");
        for (const QString &e : {
                 u"strftime('%Y-%m-%d %H:%M', '2020-03-04 05:06:07')"_s, u"strftime('%Y', '2020-03-04')"_s,
                 u"strftime('%d/%m %j %w %%', '2024-02-29')"_s, u"date('2021-01-31', '+1 month')"_s,
                 u"date('2020-02-29', '+1 year')"_s, u"date('2020-03-01', '-1 day')"_s,
                 u"date('2020-03-15', 'start of month')"_s, u"date('2020-13-45', '+0 days')"_s, u"date('x', 'localtime')"_s,
                 u"datetime('2020-03-04 23:30:00', '+1 hour')"_s, u"ifnull(NULL, 'x')"_s, u"ifnull('a', 'x')"_s,
                 u"instr('张三丰', '丰')"_s, u"instr('abc', 'z')"_s, u"typeof(1)"_s, u"typeof('a')"_s, u"typeof(NULL)"_s,
                 u"'2020-01-05' glob '[0-9][0-9][0-9][0-9]-*'"_s, u"'abc' glob 'a?c'"_s, u"'aBc' glob 'ab*'"_s,
                 u"'a.c' glob 'a[.x]c'"_s, u"'abc' glob 'a[^b]c'"_s, u"'abc' not glob 'a*'"_s,
                 u"'ABC' like 'a%'"_s, u"'a_c' like 'a\\_c'"_s, u"'50%' like '50%'"_s, u"'ABC' = 'abc' collate nocase"_s,
                 u"10 - (3 > 2)"_s, u"coalesce(NULL glob 'a', 0)"_s,
             })
            QTest::newRow(qPrintable(e)) << e;
    }

    // The file's SQLite supplies the expected value, so a new expression needs no result written
    // down.
    void sqliteFunctionsAgree()
    {
        SKIP_WITHOUT_SERVER();
        BothEngines *both = readOnlyEngines();
        QFETCH(QString, expression);
        // A select without a table gives exactly one row, so server[0] exists. The loop below also
        // turns a text result of "t" or "f" into a digit, so expressions must not yield those as
        // text.
        QList<QStringList> server = onServer(both->server(), u"select "_s + expression);
        // The server's booleans are SQLite's 1 and 0.
        for (QString &value : server[0])
            value = value == u"t" ? u"1"_s : value == u"f" ? u"0"_s : value;
        QCOMPARE(server, onFile(both->file, u"select "_s + expression));
    }

    void tableColumnsAsTheFiles_data()
    {
        QTest::addColumn<QString>("table");
        for (const QString &table : {u"员工详细资料"_s, u"公司信息"_s, u"系统管理员"_s})
            QTest::newRow(qPrintable(table)) << table;
    }

    // One table's columns, in their order, and no other table's.
    void tableColumnsAsTheFiles()
    {
        SKIP_WITHOUT_SERVER();
        BothEngines *both = readOnlyEngines();
        QFETCH(QString, table);
        const QString sql = u"select name from pragma_table_info(?)"_s;
        QCOMPARE(onServer(both->server(), sql, {table}), onFile(both->file, sql, {table}));
    }

    // Pairs of a stored value and what a user types. Several characters have more than one
    // reading, such as 曾 (zeng, ceng), 单 (shan, dan) and 重 (chong, zhong), and are tried with
    // both. Other rows have full-width letters, digits, spaces, an empty side, or a match that
    // starts inside a syllable.
    void pinyinMatchAsTheFiles_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("typed");
        const QList<std::pair<QString, QString>> cases = {
            {u"张三丰"_s, u"zsf"_s},       {u"张三丰"_s, u"ZhangSanFeng"_s}, {u"张三丰"_s, u"sanf"_s},
            {u"张三丰"_s, u"angsa"_s},     {u"张三丰"_s, u"zsx"_s},          {u"张三丰"_s, u"z s"_s},
            {u"张三丰"_s, u""_s},          {u"张三丰"_s, u"z1"_s},           {u"曾国藩"_s, u"zgf"_s},
            {u"曾国藩"_s, u"cgf"_s},       {u"国曾"_s, u"gz"_s},             {u"单田芳"_s, u"shantian"_s},
            {u"单田芳"_s, u"dtf"_s},       {u"尉迟恭"_s, u"ycg"_s},          {u"尉迟恭"_s, u"weichi"_s},
            {u"长孙无忌"_s, u"zhangsun"_s}, {u"长孙无忌"_s, u"csw"_s},        {u"IT部"_s, u"itb"_s},
            {u"ＡＢ组"_s, u"abz"_s},       {u"阿卜杜拉·买买提"_s, u"dlmm"_s}, {u"1号楼"_s, u"hl"_s},
            {u"3号"_s, u"3"_s},            {u"张 三"_s, u"zs"_s},            {u"王五"_s, u"wangwu"_s},
            {u"王五"_s, u"wangwuu"_s},     {u"李四"_s, u"lis"_s},            {u"重庆"_s, u"cq"_s},
            {u"重庆"_s, u"zq"_s},          {u""_s, u"a"_s},                  {u"吕布"_s, u"lb"_s},
        };
        for (const auto &[value, typed] : cases)
            QTest::newRow(qPrintable(value + u' ' + typed)) << value << typed;
    }

    void pinyinMatchAsTheFiles()
    {
        SKIP_WITHOUT_SERVER();
        BothEngines *both = readOnlyEngines();
        QFETCH(QString, value);
        QFETCH(QString, typed);
        const QString sql = u"select pinyin_match(?, ?)"_s;
        // The server answers with a boolean, shown as "t" or "f", and SQLite with a number, so the
        // first is mapped to 1 or 0 before comparing.
        const QString server = onServer(both->server(), sql, {value, typed})[0][0];
        QCOMPARE(server == u"t" ? u"1"_s : server == u"f" ? u"0"_s : server, onFile(both->file, sql, {value, typed})[0][0]);
    }

    // Applies the same writes to both databases, one transaction per group, then compares the logs
    // they leave, including ids, event numbers and value kinds.
    void changeLogEntriesAsTheFiles()
    {
        SKIP_WITHOUT_SERVER();
        BothEngines both(u"hv_schema_log"_s);
        ChangeLog::setAccountSource([] { return u"admin"_s; });
        // The server takes the account from this session setting and the file from the account
        // source above. Both must name the same account, since the 帐号 column is compared.
        onServer(both.server(), u"select set_config('halvenor.account', 'admin', false)"_s);

        // One statement with its text parameters and the note that goes with it; most writes have
        // an empty note.
        struct Write {
            QString sql;
            QStringList params;
            QString note;
        };
        // Each group runs in one transaction.
        const QList<QList<Write>> groups = {
            {{u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values (?, ?, ?, ?)"_s, {u"人事部"_s, u""_s, u"招聘"_s, u"1"_s}, {}}},
            {{u"insert into 隶属部门 (隶属部门, 层次) values (?, ?)"_s, {u"财务部"_s, u"1"_s}, {}},
             {u"insert into 员工详细资料 (\"员工编号\", \"隶属部门\", \"姓名\", \"性别\", \"出生日期\", \"年龄\") values (?, ?, ?, ?, ?, ?)"_s,
              {u"A001"_s, u"1"_s, u"张三"_s, u"男"_s, u"1990-05-06"_s, u"34"_s}, {}}},
            // A move, a changed and an unchanged value, a value cleared.
            {{u"update 员工详细资料 set \"隶属部门\" = ?, \"姓名\" = ?, \"性别\" = ?, \"年龄\" = ? where 员工编号 = ?"_s,
              {u"2"_s, u"张三丰"_s, u"男"_s, Null, u"A001"_s}, {}}},
            // Nothing changes: no entry, no event.
            {{u"update 员工详细资料 set \"姓名\" = ? where 员工编号 = ?"_s, {u"张三丰"_s, u"A001"_s}, {}}},
            {{u"update 系统管理员 set 密码 = ? where 用户名 = ?"_s, {u"x"_s, u"admin"_s}, {}},
             {u"insert into 系统管理员 (用户名, 密码, 权限) values (?, ?, ?)"_s, {u"王五"_s, u"y"_s, u"0"_s}, {}}},
            {{u"insert into [Note] (Note) values (?)"_s, {u"开会"_s}, {}}, {u"update Note set isDay = ? where ID = ?"_s, {u"2024-01-02"_s, u"1"_s}, {}}},
            {{u"insert into 民族 (民族) values (?)"_s, {u"其他"_s}, {}}, {u"delete from 民族 where 民族 = ?"_s, {u"汉族"_s}, {}}},
            {{u"insert into 公司信息 (公司名称, 电话) values (?, ?)"_s, {u"华光"_s, u"010"_s}, {}}},
            {{u"delete from 员工详细资料 where 员工编号 = ?"_s, {u"A001"_s}, u"删除人员"_s},
             {u"delete from 系统管理员 where 用户名 = ?"_s, {u"王五"_s}, u"删除人员"_s}},
        };
        for (const QList<Write> &group : groups) {
            // Opened before any write of the group, to match the server's begin, so both engines
            // see the same statements as one transaction.
            Transaction transaction(both.file);
            onServer(both.server(), u"begin"_s);
            for (const Write &write : group) {
                // The setting lasts for the session, so it is sent before each write, even when
                // empty. Otherwise the note of an earlier write would stay in force.
                onServer(both.server(), u"select set_config('halvenor.note', ?, false)"_s, {write.note});
                // Lives until the end of this pass, so it is in place while the statement below
                // runs on the file.
                ChangeLog::Note note(both.file, write.note);
                both.file.execute(write.sql, asParams(write.params));
                onServer(both.server(), write.sql, write.params);
            }
            onServer(both.server(), u"commit"_s);
            transaction.commit();
        }
        // Leaves out 时间, because the two engines write at slightly different moments. It is
        // compared separately, to the hour.
        const QString entries = u"select id, 事件, 帐号, 类别, 表名, 记录键, 字段, 旧值, 新值, 行号, 说明 from 变更记录 order by id"_s;
        const QList<QStringList> fromFile = typedRows(both.file, entries);
        // Two empty logs would compare equal, so this makes sure that the writes were logged at
        // all.
        QVERIFY(fromFile.size() > 20);
        // A second connection through the data layer, because onServer returns everything as text
        // and would hide the kinds. It sees only committed rows, so it is read after the loop. The
        // connection info is quoted to stay one value of the string.
        Connection server;
        server.open(u"Server="_s + Connection::quoteValue(both.conninfo) + u';');
        // The ids and event numbers are part of the rows, so the update that changes nothing must
        // not use up a number on one engine alone.
        QCOMPARE(typedRows(server, entries), fromFile);
        // A new employee is one entry, its row's JSON the same text on both engines.
        const QString added = u"select 字段, 新值 from 变更记录 where 表名 = '员工详细资料' and 类别 = '新增'"_s;
        const QList<QStringList> wholeRow = typedRows(server, added);
        QCOMPARE(wholeRow.size(), 1);
        QCOMPARE(wholeRow[0][0], u"text:"_s);
        // Both values were sent as text, yet the JSON holds 34 as a bare number and the department
        // as its name instead of id 1. Only the start is checked here; the full text was already
        // compared with the file's.
        QVERIFY2(wholeRow[0][1].startsWith(u"text:{\"员工编号\":\"A001\",\"隶属部门\":\"人事部\",\"姓名\":\"张三\",\"性别\":\"男\","
                                           "\"出生日期\":\"1990-05-06\",\"年龄\":34,\"民族\":null,"_s),
                 qPrintable(wholeRow[0][1]));
        // The values keep their kinds: the old age a number, the old department its name, the
        // birthday the file's text, a cleared age no value.
        const QString age = u"select 类别, 旧值, 新值 from 变更记录 where 表名 = '员工详细资料' "
                                "and 字段 in ('年龄', '隶属部门', '出生日期') order by id"_s;
        // The first two rows come from the update, the last two from deleting the employee. A
        // deletion keeps the department as the stored number 2, not as its name. The age was
        // already cleared by then, so it has no deletion entry.
        QCOMPARE(typedRows(server, age),
                 (QList<QStringList>{{u"text:修改"_s, u"text:人事部"_s, u"text:财务部"_s},
                                     {u"text:修改"_s, u"integer:34"_s, u"null:"_s},
                                     {u"text:删除"_s, u"integer:2"_s, u"null:"_s},
                                     {u"text:删除"_s, u"text:1990-05-06"_s, u"null:"_s}}));
        // The times are the local time of the same moment.
        const QString time = onServer(both.server(), u"select max(时间) from 变更记录"_s)[0][0];
        // The first 13 characters are the date and the hour, as in "2024-01-02 09". A server
        // writing UTC would differ here wherever the local offset is an hour or more.
        QCOMPARE(time.left(13), onFile(both.file, u"select max(时间) from 变更记录"_s)[0][0].left(13));
        // The server refuses to delete from the log, and onServer turns that refusal into the
        // exception. No transaction is open at this point, so the failure leaves none to roll
        // back.
        QVERIFY_THROWS_EXCEPTION(RuntimeError, onServer(both.server(), u"delete from 变更记录"_s));
    }

    // Sorts by PINYIN and compares by nocase on both engines, over names that mix Chinese, Latin
    // letters in both cases, a digit and an empty text.
    void collationsAsTheFiles()
    {
        SKIP_WITHOUT_SERVER();
        BothEngines both(u"hv_schema_collations"_s);
        const QStringList names = {u"张三丰"_s, u"alice"_s, u"Bob"_s, u"Alice"_s, u"曾国藩"_s, u"1号楼"_s, u"李四"_s,
                                   u"zhang"_s, u"王五"_s,  u"汪峰"_s, u""_s,      u"IT部"_s, u"章子怡"_s, u"吕布"_s};
        // Both sides get the names in the same order after equal starting rows, so rowid means the
        // same on each and can settle ties below.
        for (const QString &name : names) {
            both.file.execute(u"insert into 民族 (民族) values (?)"_s, {name});
            onServer(both.server(), u"insert into 民族 (民族) values (?)"_s, {name});
        }
        // Names that the collation holds equal would otherwise come in no fixed order, and the
        // comparison could fail by chance.
        const QString ordered = u"select 民族 from 民族 order by 民族 collate PINYIN, rowid"_s;
        QCOMPARE(onServer(both.server(), ordered), onFile(both.file, ordered));
        // A count shows how many spellings match: ALICE finds both alice and Alice, which makes 2,
        // and it部 finds IT部.
        const QString equal = u"select count(*) from 民族 where 民族 = ? collate nocase"_s;
        for (const QString &typed : {u"ALICE"_s, u"bob"_s, u"it部"_s, u"张三丰"_s})
            QCOMPARE(onServer(both.server(), equal, {typed}), onFile(both.file, equal, {typed}));
    }
};

HV_TEST_MAIN(tst_ServerSchema)
#include "tst_ServerSchema.moc"
