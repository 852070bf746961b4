/*
 * Checks the schema a newly made database carries and the ways such a file is made. The schema
 * tests build an Opened, which pairs a fresh program folder with a connection to its database, and
 * compare columns, starting rows and query plans with fixed expectations. The creation tests start
 * from a folder without a database, call Schema::createDatabase or run make-database as a separate
 * process, then look at the error or exit code and at the file left behind. Tests share no state,
 * so they can run singly or in another order.
 */
#include "ErrorOf.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/Connection.h"
#include "text/Password.h"
#include "data/Recordset.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

// Lets FieldKind travel through QVariant as test data. The macro has to stand at global scope, so
// it cannot move into the namespace below.
Q_DECLARE_METATYPE(FieldKind)

namespace {

// The order of the members matters: dir is built first, so its database is there when conn opens
// it, and conn is destroyed first, before the folder goes.
struct Opened {
    TestProgramDir dir;
    Connection conn;
    Opened() { conn.open(dir.connectionString()); }
};

QStringList fieldNames(Recordset &rs)
{
    QStringList names;
    for (int i = 0; i < rs.fieldCount(); ++i)
        names << rs.fieldName(i);
    return names;
}

// Collects the first field of each row in the order the query delivers them, so comparing the
// result with a list checks the order too. A query without rows gives an empty list.
QStringList column(Connection &conn, const QString &sql, const QVariantList &params = {})
{
    Recordset rs;
    rs.open(sql, conn, CursorType::Dynamic, LockType::ReadOnly, params);
    QStringList values;
    for (; !rs.eof(); rs.moveNext())
        values << rs.field(0).text();
    return values;
}

/// Runs make-database with args, the given text on its standard input; true when it finished.
bool runMakeDatabase(QProcess &tool, const QStringList &args, const QString &input)
{
    tool.start(QStringLiteral(MAKE_DATABASE_PATH), args);
    if (!tool.waitForStarted())
        return false;
    // The input goes out as UTF-8 with a line end added. Closing the channel then signals end of
    // input, without which a tool that reads to the end would wait until the timeout.
    tool.write(input.toUtf8() + "\n");
    tool.closeWriteChannel();
    return tool.waitForFinished(60000);
}

} // namespace

class tst_Schema : public QObject {
    Q_OBJECT
private slots:
    void tableColumns_data();
    void tableColumns();
    void employeeTableAndView();
    void referenceLists();
    void departmentCountUsesIndexes();
    void adminAccount();
    void passwordForms();
    void refusesExistingFile();
    void makeDatabaseTool();
    void makeDatabasePasswordLength_data();
    void makeDatabasePasswordLength();
};

void tst_Schema::tableColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<FieldKind>>("kinds");
    QTest::addColumn<QList<int>>("minimumWidths"); // text columns; 0 for the others
    // Short form for the rows below. In each row names, kinds and widths are parallel lists, so a
    // new column needs an entry at the same position in all three.
    const FieldKind T = FieldKind::Text;
    QTest::newRow("accounts") << u"系统管理员"_s << QStringList{u"用户名"_s, u"密码"_s, u"权限"_s}
                              << QList<FieldKind>{T, T, FieldKind::YesNo} << QList<int>{16, 97, 0};
    QTest::newRow("departments") << u"隶属部门"_s
                                 << QStringList{u"id"_s, u"隶属部门"_s, u"上层部门"_s, u"部门职责"_s, u"层次"_s}
                                 << QList<FieldKind>{FieldKind::Integer32, T, T, T, FieldKind::Integer16}
                                 << QList<int>{0, 16, 16, 60, 0};
    QTest::newRow("company") << u"公司信息"_s
                             << QStringList{u"公司名称"_s, u"法人代表"_s, u"电话"_s, u"传真"_s, u"邮编"_s, u"地址"_s,
                                            u"网址"_s, u"商标"_s}
                             << QList<FieldKind>(8, T) << QList<int>{50, 20, 30, 30, 10, 100, 100, 255};
    QTest::newRow("list of lists") << u"可查询列表清单"_s << QStringList{u"TableName"_s} << QList<FieldKind>{T}
                                   << QList<int>{20};
    QTest::newRow("notices") << u"Note"_s << QStringList{u"ID"_s, u"Note"_s, u"isDay"_s}
                             << QList<FieldKind>{FieldKind::Integer32, FieldKind::Memo, FieldKind::Date}
                             << QList<int>{0, 0, 0};
}

void tst_Schema::tableColumns()
{
    QFETCH(QString, table);
    QFETCH(QStringList, names);
    QFETCH(QList<FieldKind>, kinds);
    QFETCH(QList<int>, minimumWidths);
    Opened db;
    Recordset rs;
    rs.open(u"select * from "_s + quoteIdentifier(table), db.conn);
    // Compared before the loop: a failed QCOMPARE leaves the test, so the loop only runs when the
    // recordset has exactly the fields in names and every index is valid.
    QCOMPARE(fieldNames(rs), names);
    QVERIFY(rs.isUpdatable());
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(rs.field(i).kind(), kinds[i]);
        // The width is a lower bound, so a column may be wider than listed. The 0 given for other
        // kinds sets no real demand.
        QVERIFY2(rs.field(i).definedSize() >= minimumWidths[i], qPrintable(names[i]));
    }
}

void tst_Schema::employeeTableAndView()
{
    Opened db;
    Recordset table;
    table.open(u"select * from 员工详细资料"_s, db.conn);
    QCOMPARE(fieldNames(table), Schema::employeeColumns());
    // The fixed count and the first three names pin down employeeColumns() itself. Without them
    // the table and the list could lose the same column together and still agree.
    QCOMPARE(table.fieldCount(), 48);
    QCOMPARE(Schema::employeeColumns().mid(0, 3), (QStringList{u"员工编号"_s, u"隶属部门"_s, u"姓名"_s}));
    // The table holds the department's number here, while the view further down shows its name as
    // text.
    QCOMPARE(table[u"隶属部门"_s].kind(), FieldKind::Integer16);
    for (const QString &name : {u"出生日期"_s, u"何时工作"_s, u"入本单位日期"_s, u"离职日期"_s, u"合同签订日期"_s,
                                u"合同终止日期"_s})
        QVERIFY2(table[name].kind() == FieldKind::Date, qPrintable(name));
    for (const QString &name : {u"年龄"_s, u"配偶年龄"_s})
        QVERIFY2(table[name].kind() == FieldKind::Integer16, qPrintable(name));
    for (const QString &name : {u"备注"_s, u"个人简历"_s, u"职责"_s})
        QVERIFY2(table[name].kind() == FieldKind::Memo, qPrintable(name));
    QCOMPARE(table[u"员工编号"_s].definedSize(), 20);
    QCOMPARE(table[u"身份证号"_s].definedSize(), 18);
    QCOMPARE(table[u"照片路径"_s].definedSize(), 255);
    // A list column holds every entry its reference table can hold.
    for (const QString &list : Schema::referenceTables()) {
        // Each reference table's name is also the name of the employee column that it feeds, so
        // the same string picks the table and the field.
        Recordset ref;
        ref.open(u"select * from "_s + quoteIdentifier(list), db.conn);
        QVERIFY2(table[list].kind() == FieldKind::Text, qPrintable(list));
        QVERIFY2(table[list].definedSize() >= ref.field(0).definedSize(), qPrintable(list));
    }

    // The view: same names in the same order, the department as its name, the same widths.
    Recordset view;
    view.open(u"select * from v员工详细资料"_s, db.conn);
    QCOMPARE(fieldNames(view), Schema::employeeColumns());
    QCOMPARE(view[u"隶属部门"_s].kind(), FieldKind::Text);
    for (int i = 0; i < view.fieldCount(); ++i) {
        // Index 1 is 隶属部门, the one column whose kind differs between table (Integer16) and view
        // (Text). The order was fixed by the name checks above.
        if (i != 1) {
            QCOMPARE(view.field(i).kind(), table.field(i).kind());
            QCOMPARE(view.field(i).definedSize(), table.field(i).definedSize());
        }
    }
    // No id is given, and the next insert refers to department 1. That relies on the first row of
    // an empty department table getting id 1.
    db.conn.execute(u"insert into 隶属部门 (隶属部门, 层次) values (?, 1)"_s, {u"质检部"_s});
    db.conn.execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名) values (?, 1, ?)"_s, {u"A1"_s, u"赵六"_s});
    // The view was opened while both tables were empty, so the query must run again to pick up the
    // inserted rows.
    view.requery();
    QCOMPARE(view.recordCount(), 1);
    QCOMPARE(view.field(0).text(), u"A1"_s);
    QCOMPARE(view.field(1).text(), u"质检部"_s);
    QCOMPARE(view.field(2).text(), u"赵六"_s);
    QCOMPARE(column(db.conn, u"select 上层部门 from 隶属部门"_s), QStringList{QString()});
    // The insert left 上层部门 out. A null and an empty QString compare equal, so the line above
    // cannot rule out NULL; typeof can, as it would answer "null" instead of "text".
    QCOMPARE(column(db.conn, u"select typeof(上层部门) from 隶属部门"_s), QStringList{u"text"_s});
}

void tst_Schema::referenceLists()
{
    Opened db;
    const QStringList tables = Schema::referenceTables();
    QCOMPARE(tables, (QStringList{u"民族"_s, u"籍贯"_s, u"政治面貌"_s, u"户口性质"_s, u"专业"_s, u"学历"_s,
                                  u"电脑水平"_s, u"外语语种"_s, u"外语水平"_s, u"行政级别"_s, u"银行名称"_s,
                                  u"工资等级"_s, u"离职类别"_s, u"状态"_s}));
    // The list of lists must name the tables in the same order as referenceTables(), not just the
    // same set.
    QCOMPARE(column(db.conn, u"select TableName from 可查询列表清单"_s), tables);
    for (const QString &table : tables) {
        Recordset rs;
        rs.open(u"select * from "_s + quoteIdentifier(table), db.conn);
        // The first column of a reference table carries the table's own name.
        QCOMPARE(rs.fieldName(0), table);
        QVERIFY2(rs.recordCount() > 0, qPrintable(table));
        QVERIFY(rs.isUpdatable());
    }
    const QStringList nations = column(db.conn, u"select * from 民族"_s);
    // Going through a set counts distinct names, so a repeated entry cannot make up for a missing
    // one.
    QCOMPARE(QSet<QString>(nations.begin(), nations.end()).size(), 56);
    QVERIFY(nations.contains(u"汉族"_s) && nations.contains(u"基诺族"_s));
    const QStringList schooling = column(db.conn, u"select * from 学历"_s);
    for (const QString &entry : {u"小学"_s, u"初中"_s, u"高中"_s, u"中专"_s, u"大专"_s, u"本科"_s, u"硕士研究生"_s,
                                 u"博士研究生"_s})
        QVERIFY2(schooling.contains(entry), qPrintable(entry));
    QVERIFY(column(db.conn, u"select * from 离职类别"_s).contains(u"退休"_s));
    QVERIFY(column(db.conn, u"select * from 状态"_s).contains(u"在职"_s));
    QCOMPARE(column(db.conn, u"select count(*) from 公司信息"_s), QStringList{u"0"_s});
    QCOMPARE(column(db.conn, u"select count(*) from [Note]"_s), QStringList{u"0"_s});
}

void tst_Schema::departmentCountUsesIndexes()
{
    Opened db;
    const QStringList queries = {
        u"select count(*) from v员工详细资料 where 隶属部门 = ?"_s,
        u"select count(*) from 员工详细资料 where 隶属部门 = ?"_s,
        u"select * from 员工详细资料 where 员工编号 = ?"_s,
        u"select * from 隶属部门 where 隶属部门 = ?"_s,
    };
    // SQLite answers "explain query plan" with a row per step and does not run the query, so the
    // bound x need not match anything. A step whose detail starts with SCAN walks a whole table or
    // index, while an indexed lookup starts with SEARCH. The first query goes through the view, so
    // its join is covered as well.
    for (const QString &query : queries) {
        Recordset plan;
        plan.open(u"explain query plan "_s + query, db.conn, CursorType::Dynamic, LockType::ReadOnly, {u"x"_s});
        const int detail = plan.fieldIndex(u"detail"_s);
        // Checked first because the loop uses the result as a field index.
        QVERIFY(detail >= 0);
        for (; !plan.eof(); plan.moveNext())
            QVERIFY2(!plan.field(detail).text().startsWith(u"SCAN"_s),
                     qPrintable(query + u": "_s + plan.field(detail).text()));
    }
}

void tst_Schema::adminAccount()
{
    Opened db;
    Recordset rs;
    rs.open(u"select * from 系统管理员 order by 用户名"_s, db.conn);
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs[u"用户名"_s].text(), u"admin"_s);
    QVERIFY(rs[u"权限"_s].toBool());
    const QString stored = rs[u"密码"_s].text();
    QVERIFY(!stored.contains(u"pelko"_s));
    // The stored form must fit the declared width of its own column.
    QVERIFY(stored.size() <= rs[u"密码"_s].definedSize());
    QVERIFY(Password::verify(stored, u"pelko"_s));
    // Blanks around the typed password do not count, but case and every remaining character do, as
    // the next checks show.
    QVERIFY(Password::verify(stored, u"  pelko "_s));
    QVERIFY(!Password::verify(stored, u"PELKO"_s));
    QVERIFY(!Password::verify(stored, u"pelk"_s));
    QVERIFY(!Password::verify(stored, QString()));
}

void tst_Schema::passwordForms()
{
    // Salted: the same password gives two different stored forms that both verify.
    const QString a = Password::hash(u"口令123"_s);
    const QString b = Password::hash(u"口令123"_s);
    QVERIFY(a != b);
    QVERIFY(Password::verify(a, u"口令123"_s) && Password::verify(b, u"口令123"_s));
    QVERIFY(!Password::verify(a, u"口令124"_s));

    // Blanks only is the empty password.
    const QString blank = Password::hash(u"   "_s);
    QVERIFY(Password::verify(blank, QString()));
    // The reverse of the pair above: blanks and the empty password match whichever of them was
    // hashed.
    QVERIFY(Password::verify(Password::hash(QString()), u"  "_s));
    QVERIFY(!Password::verify(blank, u"x"_s));

    // Nothing stored, or garbage, never matches.
    QVERIFY(!Password::verify(QString(), QString()));
    // A stored value of blanks is not the same as a stored hash of blanks: the former matches
    // nothing, the latter the empty password.
    QVERIFY(!Password::verify(u"   "_s, QString()));
    QVERIFY(!Password::verify(u"$argon2id$v=19$broken"_s, QString()));
    // Plain text in the password column does not match even itself, so only a hashed value can let
    // someone in.
    QVERIFY(!Password::verify(u"明文密码"_s, u"明文密码"_s));
}

void tst_Schema::refusesExistingFile()
{
    // With false the folder starts without a database, so the test can put its own file at that
    // path.
    TestProgramDir dir(false);
    QFile file(dir.databasePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    QCOMPARE(errorOf([&] { Schema::createDatabase(dir.databasePath()); }), long(ErrFileAlreadyExists));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The error alone would not show that the file was left as it was; the unchanged content does.
    QCOMPARE(file.readAll(), QByteArray("keep me"));

    // A file that cannot be created leaves nothing behind.
    const QString nowhere = QDir(dir.path()).filePath(u"no/such/folder/Data.mdb"_s);
    // Any error will do here, whereas the existing file above must give one particular number.
    QVERIFY(errorOf([&] { Schema::createDatabase(nowhere); }) != 0);
    QVERIFY(!QFile::exists(nowhere));
}

void tst_Schema::makeDatabaseTool()
{
    TestProgramDir dir(false);
    // The space and the Chinese characters check that the password reaches the tool whole through
    // standard input.
    const QString secret = u"秘密 s3cret"_s;
    QProcess tool;
    QVERIFY(runMakeDatabase(tool, {u"--admin-password-file=-"_s, dir.databasePath()}, secret));
    QCOMPARE(tool.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError());
    QVERIFY(output.contains(dir.databasePath()));
    // Only the ASCII part is looked for, since it reads the same in whichever local encoding the
    // output was decoded from.
    QVERIFY(!output.contains(u"s3cret"_s));

    Connection conn;
    conn.open(dir.connectionString());
    // Without a matching row value(0) gives an empty string, which never verifies, so a missing
    // account fails the next check.
    const QString stored = column(conn, u"select 密码 from 系统管理员 where 用户名 = ?"_s, {u"admin"_s}).value(0);
    QVERIFY(Password::verify(stored, secret));
    QVERIFY(!Password::verify(stored, u"pelko"_s));
    // Closed before the raw bytes are read, so that this connection has no part in the comparison
    // below.
    conn.close();

    // A second run refuses to overwrite the file and says so through its exit code.
    QFile file(dir.databasePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Started directly, with no password option and with standard input left open. The tool has to
    // refuse without waiting for input, or waitForFinished would time out.
    tool.start(QStringLiteral(MAKE_DATABASE_PATH), {dir.databasePath()});
    QVERIFY(tool.waitForFinished(60000));
    QVERIFY(tool.exitCode() != 0);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);

    tool.start(QStringLiteral(MAKE_DATABASE_PATH), {});
    QVERIFY(tool.waitForFinished(60000));
    QVERIFY(tool.exitCode() != 0);
}

void tst_Schema::makeDatabasePasswordLength_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    // Each 密 takes three bytes in UTF-8, so 50 of them make 150 bytes. The limit therefore counts
    // characters, not bytes.
    QTest::newRow("50 characters, as many as the login box takes") << QString(50, u'密') << true;
    QTest::newRow("51 characters") << QString(51, u'密') << false;
    // 2 + 50 + 1 = 53 characters are sent and accepted. The next row also sends 53, as 1 + 51 + 1,
    // and is refused: what counts is the length between the outer blanks.
    QTest::newRow("blanks around 50, not typed") << u"  "_s + QString(50, u'x') + u" "_s << true;
    QTest::newRow("51 between blanks") << u" "_s + QString(51, u'x') + u" "_s << false;
}

void tst_Schema::makeDatabasePasswordLength()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    TestProgramDir dir(false);
    QProcess tool;
    // True only means that the tool ran to its end, which a refusal does too. The exit code tells
    // the two apart.
    QVERIFY(runMakeDatabase(tool, {u"--admin-password-file=-"_s, dir.databasePath()}, password));
    const QString output = QString::fromUtf8(tool.readAllStandardError());
    if (!accepted) {
        QCOMPARE(tool.exitCode(), 1);
        QCOMPARE(output, u"make-database: 初始密码不能超过 50 个字符（登录窗口的密码框最多接受 50 个字符）。\n"_s);
        // A refused password must leave no database behind, so there is nothing more to open in
        // this case.
        QVERIFY(!QFile::exists(dir.databasePath()));
        return;
    }
    QCOMPARE(tool.exitCode(), 0);
    // Readable by its owner only: it holds ID numbers and bank accounts.
    QCOMPARE(QFile::permissions(dir.databasePath())
                 & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                    | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                    | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Connection conn;
    conn.open(dir.connectionString());
    // The password is verified as it was sent, outer blanks included, so the row with blanks also
    // shows that storing and checking treat them alike.
    QVERIFY(Password::verify(column(conn, u"select 密码 from 系统管理员"_s).value(0), password));
}

HV_TEST_MAIN(tst_Schema)
#include "tst_Schema.moc"
