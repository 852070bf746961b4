// The check that a database file holds this program's schema and nothing else, as a restore and
// a copy between files make it: what the engine treats as the same definition passes, what
// changes a column's rules is refused.

#include "ErrorOf.h"
#include "support/EngineStore.h"
#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "data/DatabaseFile.h"

#include <QtTest>

#include <sqlite3.h>

namespace {

/// Rewrites the stored definitions of path, as another program writing the file could.
void rewriteSchema(const QString &path, const QByteArray &sql)
{
    // Uses the SQLite library directly, because these edits are not something the program's own
    // connection is meant to make.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *error = nullptr;
    // SQLite refuses changes to sqlite_master unless writable_schema is on, and it does not check
    // the new text when it is stored.
    const int rc = sqlite3_exec(db, "PRAGMA writable_schema = ON; " + sql + "; PRAGMA writable_schema = OFF", nullptr,
                                nullptr, &error);
    // Copied before sqlite3_free releases the buffer. On success error stays null, and freeing
    // null does nothing.
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

QString refusalOf(const QString &path)
{
    return descriptionOf([&] { DatabaseFile::verify(path, DatabaseFile::Depth::Full); });
}

} // namespace

class tst_SchemaCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { engineRows(); }
    void init()
    {
        // Qt Test calls init before each test row, so a skip here keeps the test body from
        // running.
        SKIP_WITHOUT_SERVER();
        FILE_ONLY("a server database's schema is the program's own, made by it; only a file can come from "
                  "elsewhere (a backup, a copy) and is checked");
    }
    void sameDefinitionOtherwiseWritten_data();
    void sameDefinitionOtherwiseWritten();
};

void tst_SchemaCheck::sameDefinitionOtherwiseWritten_data()
{
    QTest::addColumn<QByteArray>("sql");
    // replace() is case-sensitive and returns its input unchanged when nothing matches, so the
    // search texts must follow the program's stored definitions letter for letter.
    QTest::newRow("keywords in lower case")
        << QByteArray("UPDATE sqlite_master SET sql = replace(replace(replace(replace(sql, 'CREATE TABLE', 'create table'), "
                      "'PRIMARY KEY', 'primary key'), 'DEFAULT', 'default'), 'VARCHAR', 'varchar')");
    QTest::newRow("view and indexes in mixed case")
        << QByteArray("UPDATE sqlite_master SET sql = replace(replace(replace(sql, 'SELECT', 'Select'), 'INNER JOIN', "
                      "'inner join'), 'CREATE UNIQUE INDEX', 'create unique Index') WHERE type IN ('view', 'index')");
    // Quotes are doubled inside an SQL literal: ''now'' stands for 'now'. Only spacing and the
    // case of the function name change.
    QTest::newRow("a default laid out otherwise")
        << QByteArray("UPDATE sqlite_master SET sql = replace(sql, 'DEFAULT (date(''now'',''localtime''))', "
                      "'DEFAULT ( DATE(''now'', ''localtime'') )') WHERE name = 'Note'");
    // Name, tbl_name and the SQL text change together so that the entry still agrees with itself.
    // SQLite ignores case in table names.
    QTest::newRow("table NOTE for Note")
        << QByteArray("UPDATE sqlite_master SET name = 'NOTE', tbl_name = 'NOTE', sql = replace(sql, 'TABLE Note', "
                      "'TABLE NOTE') WHERE name = 'Note'");
}

void tst_SchemaCheck::sameDefinitionOtherwiseWritten()
{
    QFETCH(QByteArray, sql);
    TestProgramDir dir;
    rewriteSchema(dir.databasePath(), sql);
    // An empty description means that the full check raised no error.
    QCOMPARE(refusalOf(dir.databasePath()), QString());
}

HV_TEST_MAIN(tst_SchemaCheck)
#include "tst_SchemaCheck.moc"
