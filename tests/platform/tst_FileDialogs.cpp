// Qt's own file dialog in Chinese under any LANG, and each kind of file's last folder.
#include "support/FakeDesktop.h"

#include "platform/ChineseLocale.h"
#include "platform/CommonDialog.h"
#include "platform/Desktop.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class tst_FileDialogs : public QObject {
    Q_OBJECT

private slots:
    // The fake is the current desktop for each test function, and cleanup hands the place back.
    // m_desk lives as long as the test object, so its recorded requests are not emptied between
    // functions.
    void init() { setDesktop(&m_desk); }
    void cleanup() { setDesktop(nullptr); }

    void listInChineseUnderTheCLocale()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"子目录"_s));
        QFile file(dir.filePath(u"名单.xlsx"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 49336 bytes are 49336 / 1024 = 48.18 KiB, the size text expected below.
        file.write(QByteArray(49336, 'x'));
        file.close();
        const QDateTime when(QDate(2027, 1, 4), QTime(22, 18, 44));
        // The time is set on a second opening because closing the first flushes the written bytes,
        // which would stamp the file anew. WriteOnly here would truncate it to 0 bytes.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        file.close();

        // The columns as the file dialog's list shows them: 名称, 大小, 类型, 修改日期.
        QFileSystemModel model;
        // The model reads folders on another thread. The spy exists before setRootPath, so the
        // signal can't be missed, and the rows are waited for.
        QSignalSpy loaded(&model, &QFileSystemModel::directoryLoaded);
        const QModelIndex root = model.setRootPath(dir.path());
        QTRY_VERIFY(!loaded.isEmpty());
        QTRY_COMPARE(model.rowCount(root), 2);
        const QModelIndex folder = model.index(dir.filePath(u"子目录"_s));
        const QModelIndex sheet = model.index(dir.filePath(u"名单.xlsx"_s));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), u"类型"_s);
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), u"修改日期"_s);
        QCOMPARE(model.data(folder.siblingAtColumn(2)).toString(), u"文件夹"_s);
        // Sizes and dates in the Chinese locale's forms.
        QCOMPARE(QLocale::system().name(), u"zh_CN"_s);
        QCOMPARE(model.data(sheet.siblingAtColumn(1)).toString(), u"48.18 KiB"_s);
        QCOMPARE(model.data(sheet.siblingAtColumn(3)).toString(), u"2027/1/4 22:18"_s);
    }

    void eachKindOpensInItsLastFolder()
    {
        QTemporaryDir pictures, sheets;
        const QString picture = QDir::toNativeSeparators(pictures.filePath(u"标志.bmp"_s));
        const QString sheet = QDir::toNativeSeparators(sheets.filePath(u"员工.xlsx"_s));
        const QString pictureFilter = u"bmp位图(*.bmp)|*.bmp|JPEG图片(*.jpg)|*.jpg|"_s;
        const QString sheetFilter = u"Excel文件(*.xlsx)|*.xlsx|"_s;
        // Runs one open dialog and returns the start folder the desktop was asked for. The dialog
        // is new each time, so a remembered folder has to be kept outside it. nullopt as the
        // answer is a cancel.
        const auto choose = [this](const QString &filter, const QString &fileName, std::optional<QString> answer) {
            m_desk.fileAnswers = {answer};
            CommonDialog dialog;
            dialog.Filter = filter;
            dialog.FileName = fileName;
            dialog.showOpen();
            return m_desk.fileRequests.constLast().initialDir;
        };
        // Nothing is remembered yet for either filter, so the start folder is empty; the answers
        // given here set the folders expected next.
        QCOMPARE(choose(pictureFilter, {}, picture), QString());
        QCOMPARE(choose(sheetFilter, u"员工.xlsx"_s, sheet), QString());
        // Each kind where its last file was; a cancel forgets nothing.
        QCOMPARE(choose(pictureFilter, {}, std::nullopt), QDir::toNativeSeparators(pictures.path()));
        QCOMPARE(choose(sheetFilter, u"员工.xlsx"_s, std::nullopt), QDir::toNativeSeparators(sheets.path()));
        QCOMPARE(choose(pictureFilter, {}, std::nullopt), QDir::toNativeSeparators(pictures.path()));
        // A name with a folder of its own keeps it.
        QCOMPARE(choose(sheetFilter, sheet, std::nullopt), QString());
    }

private:
    FakeDesktop m_desk;
};

int main(int argc, char **argv)
{
    // Both variables point into a temporary folder, which is removed after the application object
    // is gone. The environment and the locale have to be set before QApplication is constructed,
    // as it reads them at its start; the translations need the finished application.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    // What a user's shell may say; the program's start makes Qt Chinese anyway.
    qputenv("LANG", "C.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");
    useChineseLocale();
    QApplication app(argc, argv);
    installChineseTranslations(app);
    tst_FileDialogs tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_FileDialogs.moc"
