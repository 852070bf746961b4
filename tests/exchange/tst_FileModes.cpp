#include "support/TestMain.h"
#include "support/TestProgramDir.h"

#include "exchange/ImportLog.h"
#include "formats/Workbook.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

#include <functional>

using namespace Qt::StringLiterals;

// Every file the program writes holds personal data: -rw------- whatever the umask, in folders
// it makes drwx------.

namespace {

constexpr QFileDevice::Permissions OwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
constexpr QFileDevice::Permissions OwnerFolder = OwnerOnly | QFileDevice::ExeOwner | QFileDevice::ExeUser;

/// Writes a file under folder the way one of the program's writers does; returns its path.
using Writer = std::function<QString(const QString &folder)>;

QString workbookAt(const QString &path)
{
    Workbook book;
    book.worksheet(1).setText(1, 1, u"身份证号"_s);
    book.worksheet(1).setText(2, 1, u"110105196003150012"_s);
    book.saveAs(path);
    return path;
}

} // namespace

Q_DECLARE_METATYPE(Writer)

class tst_FileModes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ::umask(022); }
    void ownerOnly_data();
    void ownerOnly();
};

void tst_FileModes::ownerOnly_data()
{
    QTest::addColumn<Writer>("write");
    QTest::addColumn<QStringList>("foldersMade"); ///< below the test's folder, made by the writer

    // The workbook writer serves the export, the refused rows of an import, the statistics,
    // the change log's export and the print.
    QTest::newRow("workbook") << Writer([](const QString &folder) { return workbookAt(folder + u"/导出.xlsx"_s); })
                              << QStringList();
    QTest::newRow("workbook over a file readable by all") << Writer([](const QString &folder) {
        const QString path = folder + u"/导出.xlsx"_s;
        QFile old(path);
        if (old.open(QIODevice::WriteOnly))
            old.write("x");
        old.close();
        QFile::setPermissions(path, OwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        return workbookAt(path);
    }) << QStringList();
    QTest::newRow("import log, its folders made") << Writer([](const QString &folder) {
        return ImportLog::write(folder + u"/日志/导入"_s, u"第3行：身份证号“110105196003150012”重复\n"_s,
                                QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    }) << QStringList{u"日志"_s, u"日志/导入"_s};
}

void tst_FileModes::ownerOnly()
{
    QFETCH(Writer, write);
    QFETCH(QStringList, foldersMade);
    TestProgramDir dir;
    const QString path = write(dir.path());
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QFile::permissions(path), OwnerOnly);
    for (const QString &folder : foldersMade)
        QCOMPARE(QFile::permissions(dir.path() + u'/' + folder), OwnerFolder);
}

HV_TEST_MAIN(tst_FileModes)
#include "tst_FileModes.moc"
