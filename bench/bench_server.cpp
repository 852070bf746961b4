// The data layer on a local PostgreSQL server against bare libpq doing the same work in the same
// run, at 1,000 and 100,000 employees: the company list to its first screen, the tree's head
// counts and the company's total, one keystroke of the query bar (Like with one to three
// characters, 拼音 with three letters), the first read after the server ended the session, an
// employee save.
//
//   bench_server [google benchmark flags]
//
// The server is the one HALVENOR_TEST_PG names (a conninfo of a role that may create databases;
// bench/run.sh starts a throwaway cluster with scripts/test-server.sh), else a cluster of the
// bench's own. Each size is generated into a file once (kept in bench-cache/ of the build folder,
// or HV_BENCH_CACHE) and copied to a fresh database at every start.
//
// The bare side is what a program without the record-set layer must at least do for the same
// result. The list: the keys of the same statement in its order (one query, binary, which is
// also the count the grid's scroll bar needs), then the first screen's rows by key, placed in that
// order; a cursor with FETCH 40 gives no count, and a count besides it runs the statement twice.
// The save: the UPDATE of the one column, conditioned on every column still holding what was
// read, between BEGIN and COMMIT, prepared once.

#include "BenchSupport.h"

#include "support/TestServer.h"

#include "data/Connection.h"
#include "copy/DataCopy.h"
#include "text/Pinyin.h"
#include "data/Recordset.h"
#include "data/server/ServerConnect.h"
#include "employee/EmployeeSave.h"
#include "query/ConditionQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

/// Rows of the grid's first screen.
constexpr int ScreenRows = 40;

using BareConn = ServerConnect::Handle;
using BareResult = ServerConnect::Result;

/// A generated company on the server, and what the benchmarks pick from it.
struct Company {
    QString conninfo;
    QString connectionString;
    std::string typed[2];     ///< two names' first characters, typed in turn
    std::string typedLonger[2]; ///< their first two characters
    std::string typedThree[2];  ///< their three characters
    std::string initials[2];    ///< their pinyin initials (three letters)
    QString number;           ///< the employee the saves change
    qint64 key = 0;           ///< its hv_rowid
    QString department;       ///< its department id
    QString names[2];         ///< the two names the saves alternate
    QVariantList stored;      ///< its row as the program read it (every column, table order)
    int nameIndex = -1;       ///< 姓名 in that row
};
std::map<int, Company> g_companies;

[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error(what);
}

/// A session set up as the program's (client_encoding UTF8, DateStyle ISO).
BareConn bareConnect(const QString &conninfo)
{
    return ServerConnect::open(conninfo);
}

BareResult bareRun(PGconn *conn, const char *sql, const std::vector<const char *> &values = {}, int binary = 0)
{
    BareResult result(PQexecParams(conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, binary));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        fail(PQerrorMessage(conn));
    return result;
}

/// The first n characters (not bytes) of a UTF-8 text.
std::string firstChars(const std::string &text, int n)
{
    return QString::fromStdString(text).left(n).toStdString();
}

/// Generates the company (cached as a file), copies it to a fresh database and picks the names
/// the keystrokes type and the employee the saves change.
Company &company(int employees)
{
    if (const auto found = g_companies.find(employees); found != g_companies.end())
        return found->second;
    const int departments = std::max(10, employees / 100);
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(u"Data.mdb"_s);
    if (!generateInChild(file, employees, departments))
        fail("cannot generate the company");
    Company c;
    c.conninfo = TestServer::freshDatabase(u"hv_bench_%1"_s.arg(employees));
    DataCopy::copy(DataCopy::Place::parse(file), DataCopy::Place::parse(u"server:"_s + c.conninfo));
    c.connectionString = u"Server="_s + Connection::quoteValue(c.conninfo) + u';';

    BareConn conn = bareConnect(c.conninfo);
    // Statistics as autovacuum leaves them soon after a load.
    bareRun(conn.get(), "VACUUM ANALYZE");
    BareResult names = bareRun(conn.get(), "SELECT 姓名 FROM 员工详细资料 WHERE char_length(姓名) = 3 ORDER BY hv_rowid");
    const int n = PQntuples(names.get());
    if (n < 3)
        fail("the company has no names of three characters");
    for (int i = 0; i < 2; ++i) {
        const std::string name = PQgetvalue(names.get(), (i + 1) * n / 3, 0);
        c.typed[i] = firstChars(name, 1);
        c.typedLonger[i] = firstChars(name, 2);
        c.typedThree[i] = firstChars(name, 3);
        BareResult keys = bareRun(conn.get(),
                                  "SELECT key FROM hv_pinyin_keys k JOIN 员工详细资料 e ON e.hv_rowid = k.hv_rowid "
                                  "WHERE e.姓名 = $1 AND k.field = '姓名' AND length(k.key) = 3 ORDER BY key LIMIT 1",
                                  {name.c_str()});
        if (PQntuples(keys.get()) != 1)
            fail("the name has no pinyin keys");
        c.initials[i] = PQgetvalue(keys.get(), 0, 0);
    }
    BareResult one = bareRun(conn.get(), "SELECT 员工编号, hv_rowid, 隶属部门, 姓名 FROM 员工详细资料 "
                                          "WHERE 员工编号 IS NOT NULL ORDER BY hv_rowid OFFSET $1 LIMIT 1",
                             {QByteArray::number(employees / 2).constData()});
    c.number = QString::fromUtf8(PQgetvalue(one.get(), 0, 0));
    c.key = std::strtoll(PQgetvalue(one.get(), 0, 1), nullptr, 10);
    c.department = QString::fromUtf8(PQgetvalue(one.get(), 0, 2));
    c.names[0] = QString::fromUtf8(PQgetvalue(one.get(), 0, 3));
    c.names[1] = c.names[0].left(2) + u'丰';
    if (c.names[1] == c.names[0])
        c.names[1] = c.names[0].left(2) + u'山';

    Connection program;
    program.open(c.connectionString);
    c.stored = EmployeeSave::storedRow(program, c.number);
    Recordset columns;
    columns.open(u"select * from 员工详细资料 where 1 = 0"_s, program, CursorType::ForwardOnly, LockType::ReadOnly);
    c.nameIndex = columns.fieldIndex(u"姓名"_s);
    return g_companies.emplace(employees, std::move(c)).first->second;
}

// ---- the company list to its first screen -------------------------------------------------------

/// The statement ManageLoad(1) opens: the whole view, in the order of the numbers.
QString firstScreenSql()
{
    return u"select * from v员工详细资料 order by "_s + Pinyin::orderTerm(quoteIdentifier(u"员工编号"_s));
}

/// Opens the list as ManageLoad does (the count taken by a move to the last row) and reads the
/// first screen's cells as the grid does; returns the count.
int programScreen(Connection &conn, const QString &sql, const QVariantList &params)
{
    Recordset list;
    list.open(sql, conn, CursorType::Dynamic, LockType::Pessimistic, params);
    int count = 0;
    if (!list.eof()) {
        list.moveLast();
        count = list.recordCount();
        list.moveFirst();
    }
    const int rows = std::min(count, ScreenRows);
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < list.fieldCount(); ++col)
            benchmark::DoNotOptimize(list.valueAt(r, col));
    return count;
}

/// The keys in order, then the first screen's rows by key (their key in their first column),
/// each copied into its place; returns the count.
std::size_t bareScreen(PGconn *conn, const char *keysSql, const char *rowsSql, const char *param)
{
    std::vector<const char *> values;
    if (param)
        values.push_back(param);
    BareResult keys = bareRun(conn, keysSql, values, 1);
    const int count = PQntuples(keys.get());
    const int rows = std::min(count, ScreenRows);
    std::string array = "{";
    std::unordered_map<qint64, int> at;
    for (int r = 0; r < rows; ++r) {
        const auto *p = reinterpret_cast<const unsigned char *>(PQgetvalue(keys.get(), r, 0));
        quint64 v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | p[i];
        if (r)
            array += ',';
        array += std::to_string(qint64(v));
        at.emplace(qint64(v), r);
    }
    array += '}';
    BareRows screen(static_cast<std::size_t>(rows));
    BareResult page = bareRun(conn, rowsSql, {array.c_str()});
    const int columns = PQnfields(page.get());
    for (int r = 0; r < PQntuples(page.get()); ++r) {
        std::vector<std::string> &row = screen[std::size_t(at.at(std::strtoll(PQgetvalue(page.get(), r, 0), nullptr, 10)))];
        for (int col = 1; col < columns; ++col)
            row.emplace_back(PQgetvalue(page.get(), r, col), std::size_t(PQgetlength(page.get(), r, col)));
    }
    benchmark::DoNotOptimize(screen.data());
    return std::size_t(count);
}

const char *const BareKeysSql = "SELECT hv_rowid FROM v员工详细资料 ORDER BY 员工编号 COLLATE pinyin";

void BM_Program_FirstScreen(benchmark::State &state)
{
    Company &c = company(int(state.range(0)));
    Connection conn;
    conn.setCursorLocation(CursorLocation::Client);
    conn.open(c.connectionString);
    const QString sql = firstScreenSql();
    int count = 0;
    for (auto _ : state)
        count = programScreen(conn, sql, {});
    state.counters["rows"] = count;
}

void BM_Bare_FirstScreen(benchmark::State &state)
{
    Company &c = company(int(state.range(0)));
    BareConn conn = bareConnect(c.conninfo);
    // The view's key comes last in its columns; the bare side reads it first to place the rows.
    const std::string rowsSql = "SELECT hv_rowid AS k, * FROM v员工详细资料 WHERE hv_rowid = ANY($1::bigint[])";
    std::size_t count = 0;
    for (auto _ : state)
        count = bareScreen(conn.get(), BareKeysSql, rowsSql.c_str(), nullptr);
    state.counters["rows"] = double(count);
}

// ---- the tree's head counts and the company's total ---------------------------------------------

/// The departments in the tree's order, each with its head count, as the tree's build reads them
/// (the departments, then the counts by name); returns the nodes.
int programTree(Connection &conn)
{
    Recordset departments;
    departments.open(u"select * from 隶属部门 order by 层次,id"_s, conn, CursorType::ForwardOnly, LockType::ReadOnly);
    const std::optional<DepartmentHeads> heads = conn.keptHeads();
    if (!heads)
        fail("the server keeps no head counts");
    const int name = departments.fieldIndex(u"隶属部门"_s);
    int nodes = 0;
    qint64 shown = 0;
    for (; !departments.eof(); departments.moveNext(), ++nodes)
        shown += heads->byName.value(departments.field(name).text(), 0);
    benchmark::DoNotOptimize(shown + heads->total);
    return nodes;
}

/// Runs read on a program's connection to the company of the state's size; its last result is
/// the counter.
template <typename Read>
void onProgram(benchmark::State &state, const char *counter, Read read)
{
    Company &c = company(int(state.range(0)));
    Connection conn;
    conn.open(c.connectionString);
    double last = 0;
    for (auto _ : state)
        last = double(read(conn));
    state.counters[counter] = last;
}

void BM_Program_TreeCounts(benchmark::State &state)
{
    onProgram(state, "nodes", programTree);
}

/// The bare tree: the departments, then the counts by name, matched. /0 counts the employees
/// (what the tree read before the kept counts), /1 sums the kept table as the program does.
void BM_Bare_TreeCounts(benchmark::State &state)
{
    Company &c = company(int(state.range(0)));
    BareConn conn = bareConnect(c.conninfo);
    const char *const countsSql = state.range(1) == 0
        ? "SELECT 隶属部门, count(*) FROM v员工详细资料 GROUP BY 隶属部门"
        : "SELECT d.隶属部门, sum(h.人数) FROM hv_dept_heads AS h JOIN 隶属部门 AS d ON h.部门 = d.id GROUP BY d.隶属部门";
    int nodes = 0;
    for (auto _ : state) {
        BareResult departments = bareRun(conn.get(), "SELECT * FROM 隶属部门 ORDER BY 层次, id");
        BareResult counts = bareRun(conn.get(), countsSql);
        std::unordered_map<std::string, qint64> byName;
        for (int r = 0; r < PQntuples(counts.get()); ++r)
            byName.emplace(PQgetvalue(counts.get(), r, 0), std::strtoll(PQgetvalue(counts.get(), r, 1), nullptr, 10));
        const int name = PQfnumber(departments.get(), "隶属部门");
        qint64 shown = 0;
        nodes = PQntuples(departments.get());
        for (int r = 0; r < nodes; ++r)
            if (const auto found = byName.find(PQgetvalue(departments.get(), r, name)); found != byName.end())
                shown += found->second;
        benchmark::DoNotOptimize(shown);
    }
    state.counters["nodes"] = nodes;
}

void BM_Program_CompanyTotal(benchmark::State &state)
{
    onProgram(state, "rows", [](Connection &conn) { return conn.keptHeads()->total; });
}

/// /0 counts the view's rows, /1 sums the kept table on the server, /2 reads it by department name
/// as the program does (the total comes with the tree's counts) and sums on the client.
void BM_Bare_CompanyTotal(benchmark::State &state)
{
    Company &c = company(int(state.range(0)));
    BareConn conn = bareConnect(c.conninfo);
    const char *const sql = state.range(1) == 0 ? "SELECT count(*) FROM v员工详细资料"
        : state.range(1) == 1 ? "SELECT sum(h.人数) FROM hv_dept_heads AS h JOIN 隶属部门 AS d ON h.部门 = d.id"
                              : "SELECT d.隶属部门, sum(h.人数) FROM hv_dept_heads AS h JOIN 隶属部门 AS d ON h.部门 = d.id "
                                "GROUP BY d.隶属部门";
    qint64 total = 0;
    for (auto _ : state) {
        BareResult counted = bareRun(conn.get(), sql);
        total = 0;
        for (int r = 0; r < PQntuples(counted.get()); ++r)
            total += std::strtoll(PQgetvalue(counted.get(), r, PQnfields(counted.get()) - 1), nullptr, 10);
    }
    state.counters["rows"] = double(total);
}

// ---- one keystroke of the query bar -----------------------------------------------------------

/// Types the names' first one or two characters in turn, as the query bar's Like on 姓名 lists
/// them: the filter from ConditionQuery, the list of the number, department and name.
/// What the keystroke types: the first 1, 2 or 3 characters of a name, or (0) its pinyin initials.
const std::string &typedOf(const Company &c, int length, int turn)
{
    switch (length) {
    case 0: return c.initials[turn % 2];
    case 1: return c.typed[turn % 2];
    case 2: return c.typedLonger[turn % 2];
    default: return c.typedThree[turn % 2];
    }
}

void BM_Program_Keystroke(benchmark::State &state)
{
    Company &c = company(int(state.range(0)));
    const int op = state.range(1) == 0 ? ConditionQuery::PinyinLetters : ConditionQuery::Like;
    Connection conn;
    conn.setCursorLocation(CursorLocation::Client);
    conn.open(c.connectionString);
    const ConditionQuery query(conn, ViewColumns::read(conn));
    const QString order = Pinyin::orderTerm(quoteIdentifier(u"员工编号"_s));
    int turn = 0, count = 0;
    for (auto _ : state) {
        const std::string &typed = typedOf(c, int(state.range(1)), turn++);
        const ConditionQuery::Filter filter = query.single(u"姓名"_s, op, QString::fromStdString(typed));
        count = programScreen(conn, u"select 员工编号,隶属部门,姓名 from v员工详细资料 where "_s + filter.clause
                                        + u" order by "_s + order, filter.params);
    }
    state.counters["rows"] = count;
}

/// Letters of a 拼音 keystroke of one or two: common ones, and a rare pair.
const char *const ShortLetters[] = {"a", "n", "an", "ng", "zh", "zs"};

/// One keystroke of a 拼音 query of one or two letters on 姓名: through the filter of
/// ConditionQuery (/0) or the match read for every name, as the server did before the kept
/// pieces (/1).
void BM_Program_ShortPinyin(benchmark::State &state)
{
    Company &c = company(100000);
    Connection conn;
    conn.setCursorLocation(CursorLocation::Client);
    conn.open(c.connectionString);
    const ConditionQuery query(conn, ViewColumns::read(conn));
    const QString order = Pinyin::orderTerm(quoteIdentifier(u"员工编号"_s));
    const QString letters = QString::fromLatin1(ShortLetters[state.range(0)]);
    const ConditionQuery::Filter filter = state.range(1) == 0
        ? query.single(u"姓名"_s, ConditionQuery::PinyinLetters, letters)
        : ConditionQuery::Filter{u"pinyin_match(姓名, ?)"_s, {letters}};
    int count = 0;
    for (auto _ : state)
        count = programScreen(conn, u"select 员工编号,隶属部门,姓名 from v员工详细资料 where "_s + filter.clause
                                        + u" order by "_s + order, filter.params);
    state.counters["rows"] = count;
    state.SetLabel(ShortLetters[state.range(0)]);
}

void BM_Bare_Keystroke(benchmark::State &state)
{
    Company &c = company(int(state.range(0)));
    const bool pinyin = state.range(1) == 0;
    // One or two characters through the short-search index (the ILIKE checking the candidates);
    // /4 and /5 scan for one and two characters, as the server did before that index.
    const int length = state.range(1) > 3 ? int(state.range(1)) - 3 : int(state.range(1));
    const bool shortIndex = state.range(1) == 1 || state.range(1) == 2;
    BareConn conn = bareConnect(c.conninfo);
    // Planned for each pattern, as the program's session plans its searches.
    bareRun(conn.get(), "SET plan_cache_mode = force_custom_plan");
    // The 拼音 search through the keys' index, the match itself checking the candidates.
    const char *const keysSql = pinyin
        ? "SELECT hv_rowid FROM v员工详细资料 WHERE pinyin_match(姓名, $1) AND hv_rowid IN (SELECT hv_rowid FROM "
          "hv_pinyin_keys WHERE field = '姓名' AND key LIKE '%' || $1 || '%' UNION ALL SELECT hv_rowid FROM hv_pinyin_keys "
          "WHERE key = '*') ORDER BY 员工编号 COLLATE pinyin"
        : shortIndex ? "SELECT hv_rowid FROM v员工详细资料 WHERE 姓名 ILIKE $1 ESCAPE '' AND "
                       "hv_short_grams(lower(姓名)) @> hv_pattern_grams($1) ORDER BY 员工编号 COLLATE pinyin"
                     : "SELECT hv_rowid FROM v员工详细资料 WHERE 姓名 ILIKE $1 ESCAPE '' ORDER BY 员工编号 COLLATE pinyin";
    const char *const rowsSql = "SELECT hv_rowid, 员工编号, 隶属部门, 姓名 FROM v员工详细资料 WHERE hv_rowid = ANY($1::bigint[])";
    int turn = 0;
    std::size_t count = 0;
    for (auto _ : state) {
        const std::string &typed = typedOf(c, length, turn++);
        const std::string pattern = pinyin ? typed : "%" + typed + "%";
        count = bareScreen(conn.get(), keysSql, rowsSql, pattern.c_str());
    }
    state.counters["rows"] = double(count);
}

// ---- the first read after the server ended the session --------------------------------------

/// Ends the session's backend from another connection, as a server restart does, and waits
/// until it is gone (the server answers again at once).
void endBackend(PGconn *admin, const std::string &pid)
{
    bareRun(admin, "SELECT pg_terminate_backend($1::int)", {pid.c_str()});
    for (int i = 0; i < 1000; ++i) {
        BareResult left = bareRun(admin, "SELECT 1 FROM pg_stat_activity WHERE pid = $1::int", {pid.c_str()});
        if (PQntuples(left.get()) == 0)
            return;
    }
}

/// The program's read of one employee on a session the server ended: it notices, connects
/// again, prepares the statement again and reads.
void BM_Program_Reconnect(benchmark::State &state)
{
    Company &c = company(int(state.range(0)));
    BareConn admin = bareConnect(c.conninfo);
    Connection conn;
    conn.open(c.connectionString);
    const QString sql = u"select 员工编号, 姓名 from 员工详细资料 where 员工编号 = ?"_s;
    for (auto _ : state) {
        state.PauseTiming();
        Recordset pid;
        pid.open(u"select pg_backend_pid()"_s, conn, CursorType::ForwardOnly, LockType::ReadOnly);
        endBackend(admin.get(), pid.field(0).text().toStdString());
        state.ResumeTiming();
        Recordset rs;
        rs.open(sql, conn, CursorType::ForwardOnly, LockType::ReadOnly, {c.number});
        benchmark::DoNotOptimize(rs.field(1).text());
    }
}

void BM_Bare_Reconnect(benchmark::State &state)
{
    Company &c = company(int(state.range(0)));
    BareConn admin = bareConnect(c.conninfo);
    BareConn conn = bareConnect(c.conninfo);
    const std::string number = c.number.toStdString();
    for (auto _ : state) {
        state.PauseTiming();
        endBackend(admin.get(), std::to_string(PQbackendPID(conn.get())));
        state.ResumeTiming();
        // The query fails on the ended session, PQreset connects again, the query runs.
        BareResult failed(PQexec(conn.get(), "SELECT 1"));
        PQreset(conn.get());
        bareRun(conn.get(), "SET DateStyle = ISO");
        BareResult row = bareRun(conn.get(), "SELECT 员工编号, 姓名 FROM 员工详细资料 WHERE 员工编号 = $1", {number.c_str()});
        benchmark::DoNotOptimize(PQgetvalue(row.get(), 0, 1));
    }
}

// ---- an employee save -------------------------------------------------------------------------

/// Changes the employee's name, alternating between two, as the form saves it: only what
/// changed, refused when the row is not what the form loaded.
void BM_Program_Save(benchmark::State &state)
{
    Company &c = company(int(state.range(0)));
    Connection conn;
    conn.setCursorLocation(CursorLocation::Client);
    conn.open(c.connectionString);
    QVariantList expected = EmployeeSave::storedRow(conn, c.number);
    int turn = 0;
    for (auto _ : state) {
        const QString &before = expected.at(c.nameIndex).toString();
        const QString &after = before == c.names[0] ? c.names[1] : c.names[0];
        const EmployeeFields shown{{u"隶属部门"_s, WriteRule::Department, c.department},
                                   {u"员工编号"_s, WriteRule::Text, c.number},
                                   {u"姓名"_s, WriteRule::Text, before}};
        EmployeeFields now = shown;
        now[2].text = after;
        EmployeeSave save(conn, now, EmployeeSave::shownOf(shown), false, c.number);
        save.expectStored(expected);
        save.write();
        expected[c.nameIndex] = after;
        ++turn;
    }
    state.counters["saves"] = turn;
}

void BM_Bare_Save(benchmark::State &state)
{
    Company &c = company(int(state.range(0)));
    BareConn conn = bareConnect(c.conninfo);
    // The change log's triggers read the account from the session, as the program's session sets it.
    bareRun(conn.get(), "SELECT set_config('halvenor.account', 'admin', false), set_config('halvenor.note', '', false)");
    const std::string key = std::to_string(c.key);
    BareResult read = bareRun(conn.get(), "SELECT * FROM 员工详细资料 WHERE hv_rowid = $1", {key.c_str()});
    if (PQntuples(read.get()) != 1)
        fail("the employee is gone");
    // SET 姓名 = $1 WHERE hv_rowid = $2 AND every column as read ($3.. ; NULL as IS NULL).
    std::string sql = "UPDATE 员工详细资料 SET 姓名 = $1 WHERE hv_rowid = $2";
    std::vector<std::string> expected;
    int nameParam = -1;
    for (int col = 0; col < PQnfields(read.get()); ++col) {
        const char *name = PQfname(read.get(), col);
        if (std::strcmp(name, "hv_rowid") == 0)
            continue;
        char *quoted = PQescapeIdentifier(conn.get(), name, std::strlen(name));
        if (PQgetisnull(read.get(), 0, col)) {
            sql += std::string(" AND ") + quoted + " IS NULL";
        } else {
            if (std::strcmp(name, "姓名") == 0)
                nameParam = int(expected.size());
            expected.emplace_back(PQgetvalue(read.get(), 0, col));
            sql += std::string(" AND ") + quoted + " = $" + std::to_string(expected.size() + 2);
        }
        PQfreemem(quoted);
    }
    if (nameParam < 0)
        fail("the employee has no name");
    BareResult prepared(PQprepare(conn.get(), "save", sql.c_str(), 0, nullptr));
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
        fail(PQerrorMessage(conn.get()));
    const std::string names[2] = {c.names[0].toStdString(), c.names[1].toStdString()};
    int turn = 0;
    for (auto _ : state) {
        const std::string after = expected[std::size_t(nameParam)] == names[0] ? names[1] : names[0];
        std::vector<const char *> values{after.c_str(), key.c_str()};
        for (const std::string &value : expected)
            values.push_back(value.c_str());
        bareRun(conn.get(), "BEGIN");
        BareResult updated(PQexecPrepared(conn.get(), "save", int(values.size()), values.data(), nullptr, nullptr, 0));
        if (PQresultStatus(updated.get()) != PGRES_COMMAND_OK || std::strcmp(PQcmdTuples(updated.get()), "1") != 0)
            fail("the row changed: " + std::string(PQerrorMessage(conn.get())));
        bareRun(conn.get(), "COMMIT");
        expected[std::size_t(nameParam)] = after;
        ++turn;
    }
    state.counters["saves"] = turn;
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}

/// For what waits on the server most of its time: the iterations sized by the time that passes.
void sizesRealTime(benchmark::internal::Benchmark *b)
{
    sizes(b);
    b->UseRealTime();
}

void sizesAndLengths(benchmark::internal::Benchmark *b)
{
    for (const int employees : {1000, 100000})
        for (const int typed : {0, 1, 2, 3})
            b->Args({employees, typed});
    b->Unit(benchmark::kMillisecond)->MinTime(2.0);
}

void sizesAndScans(benchmark::internal::Benchmark *b)
{
    sizesAndLengths(b);
    for (const int employees : {1000, 100000})
        for (const int scanned : {4, 5})
            b->Args({employees, scanned});
    b->UseRealTime();
}

void sizesAndKinds(benchmark::internal::Benchmark *b)
{
    for (const int employees : {1000, 100000})
        for (const int kind : {0, 1})
            b->Args({employees, kind});
    b->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
}

BENCHMARK(BM_Bare_FirstScreen)->Apply(sizes);
BENCHMARK(BM_Program_FirstScreen)->Apply(sizes);
BENCHMARK(BM_Bare_TreeCounts)->Apply(sizesAndKinds);
BENCHMARK(BM_Program_TreeCounts)->Apply(sizesRealTime);
BENCHMARK(BM_Bare_CompanyTotal)->Apply(sizesAndKinds)->Args({1000, 2})->Args({100000, 2});
BENCHMARK(BM_Program_CompanyTotal)->Apply(sizesRealTime);
BENCHMARK(BM_Bare_Keystroke)->Apply(sizesAndScans);
BENCHMARK(BM_Program_Keystroke)->Apply(sizesAndLengths)->UseRealTime();
BENCHMARK(BM_Program_ShortPinyin)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
BENCHMARK(BM_Bare_Reconnect)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Program_Reconnect)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Bare_Save)->Apply(sizes);
BENCHMARK(BM_Program_Save)->Apply(sizes);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("HV_BENCH_CACHE"))
        qputenv("HV_BENCH_CACHE", QDir(QCoreApplication::applicationDirPath()).filePath(u"../bench-cache"_s).toUtf8());
    takeIntOptions(argc, argv, {});

    RatioReporter reporter;
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_server: %s\n", error.what());
        return 1;
    }
    benchmark::Shutdown();
    for (const char *size : {"1000", "100000"}) {
        std::printf("-- %s employees\n", size);
        const std::string at = std::string("/") + size;
        reporter.printRatio("company list to its first screen", "BM_Program_FirstScreen" + at, "BM_Bare_FirstScreen" + at,
                            1.5);
        reporter.printRatio("tree with head counts, against the bare kept table", "BM_Program_TreeCounts" + at,
                            "BM_Bare_TreeCounts" + at + "/1", 1.5);
        reporter.printRatio("tree with head counts, against the bare grouped count", "BM_Program_TreeCounts" + at,
                            "BM_Bare_TreeCounts" + at + "/0", 1.5);
        reporter.printRatio("company total, against the bare kept table read by name", "BM_Program_CompanyTotal" + at,
                            "BM_Bare_CompanyTotal" + at + "/2", 1.5);
        reporter.printRatio("company total, against the bare sum of the kept table", "BM_Program_CompanyTotal" + at,
                            "BM_Bare_CompanyTotal" + at + "/1", 1.5);
        reporter.printRatio("company total, against the bare count", "BM_Program_CompanyTotal" + at,
                            "BM_Bare_CompanyTotal" + at + "/0", 1.5);
        reporter.printRatio("keystroke, 姓名 Like, one character", "BM_Program_Keystroke" + at + "/1",
                            "BM_Bare_Keystroke" + at + "/1", 1.5);
        reporter.printRatio("keystroke, 姓名 Like, two characters", "BM_Program_Keystroke" + at + "/2",
                            "BM_Bare_Keystroke" + at + "/2", 1.5);
        reporter.printRatio("keystroke, one character, against the bare scan", "BM_Program_Keystroke" + at + "/1",
                            "BM_Bare_Keystroke" + at + "/4", 1.5);
        reporter.printRatio("keystroke, two characters, against the bare scan", "BM_Program_Keystroke" + at + "/2",
                            "BM_Bare_Keystroke" + at + "/5", 1.5);
        reporter.printRatio("keystroke, 姓名 Like, three characters", "BM_Program_Keystroke" + at + "/3",
                            "BM_Bare_Keystroke" + at + "/3", 1.5);
        reporter.printRatio("keystroke, 姓名 拼音, three letters", "BM_Program_Keystroke" + at + "/0",
                            "BM_Bare_Keystroke" + at + "/0", 1.5);
        reporter.printRatio("employee save, one column", "BM_Program_Save" + at, "BM_Bare_Save" + at, 1.5);
    }
    for (int i = 0; i < 6; ++i) {
        const std::string at = "BM_Program_ShortPinyin/" + std::to_string(i);
        const double kept = reporter.time(at + "/0"), scanned = reporter.time(at + "/1");
        if (kept > 0 && scanned > 0)
            std::printf("拼音 keystroke \"%s\" at 100,000 employees: %.2f ms, the match read for every name %.2f ms\n",
                        ShortLetters[i], kept, scanned);
    }
    const double first = reporter.time("BM_Program_FirstScreen/100000");
    if (first > 0)
        std::printf("first screen at 100,000 employees: %.2f ms (target < 50 ms)\n", first);
    if (const double three = reporter.time("BM_Program_Keystroke/100000/3"); three > 0)
        std::printf("Like keystroke of three characters at 100,000 employees: %.2f ms (target < 16 ms)\n", three);
    if (const double pinyin = reporter.time("BM_Program_Keystroke/100000/0"); pinyin > 0)
        std::printf("拼音 keystroke of three letters at 100,000 employees: %.2f ms (target < 50 ms)\n", pinyin);
    if (const double again = reporter.time("BM_Program_Reconnect/100000"); again > 0)
        std::printf("first read after the session ended: %.2f ms (target < 1000 ms)\n", again);
    return 0;
}
