#include "modManage.h"

#include "data/ChangeLog.h"
#include "data/SearchProgress.h"
#include "data/ServerSetting.h"

#include "platform/Desktop.h"
#include "platform/ErrorReport.h"
#include "platform/Form.h"
#include "formats/Workbook.h"
#include "shell/DataLocation.h"
#include "shell/IndexBuildProgress.h"
#include "shell/OverlongTexts.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>
#include <QFile>
#include <QTemporaryFile>

#include <new>

using namespace Qt::StringLiterals;

QString gConnString;
AutoNew<Connection> gConnection;
AutoNew<Recordset> gRecordset;
AutoNew<Recordset> gRecordset2;
bool gConnFailed = false;
QString gUserName;
// The change log names the logged-in account in each entry.
static const bool gLogAccount = (ChangeLog::setAccountSource([] { return gUserName; }), true);
// A first open that builds the search index shows its wait.
static const bool gIndexBuildShown = (SearchIndex::setBuildProgress(showIndexBuildProgress), true);
bool gIsSuper = false;
bool gMainShown = false;
bool gAskOnExit = false;
QString gCurDept;
QString gCurEmpNo;
std::array<qint64, 2> gTotals = {0, 0};
QTreeWidgetItem *gSelNode = nullptr;
QString gNewDatabaseNote;

WindowFactories &windowFactories()
{
    static WindowFactories factories;
    return factories;
}

QString connectionStringForFile(const QString &path)
{
    // The path is quoted when it needs to be (a folder named with ";"), so that the string names
    // this file and no other.
    return u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s + Connection::quoteValue(path)
        + u";Persist Security Info=True"_s;
}

QString connectionStringFor(const QString &programDirectory)
{
    return connectionStringForFile(QDir(programDirectory).filePath(u"Data.mdb"_s));
}

QString serverConnectionString(const QString &conninfo)
{
    return u"Server="_s + Connection::quoteValue(conninfo) + u';';
}

QString startConnectionString(const QString &programDirectory)
{
    const QString server = ServerSetting::server(programDirectory);
    return server.isEmpty() ? connectionStringFor(programDirectory) : serverConnectionString(server);
}

QString startConnectionString()
{
    const QString server = ServerSetting::server(DataLocation::configFolder());
    return server.isEmpty() ? connectionStringFor(DataLocation::dataFolder()) : serverConnectionString(server);
}

namespace {

const QString PrintFilePattern = u"Halvenor-打印-*.xlsx"_s;

/// The workbooks an earlier run left for the spreadsheet program (it has had them since):
/// removed once per process, at the first start, so a print of this run stays untouched.
void removeOldPrintFiles()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QDir temp(DataLocation::printFolder());
    for (const QFileInfo &file : temp.entryInfoList({PrintFilePattern}, QDir::Files))
        if (file.ownerId() == ::getuid())
            QFile::remove(file.absoluteFilePath());
}

} // namespace

void Main()
{
    if (desktop().anotherInstanceRunning()) {
        MsgBox(u"程序已经运行，不能再次装载。"_s, MsgButtons::Ok, MsgIcon::Exclamation, appTitle());
        desktop().endProcess(0);
        return;
    }
    removeOldPrintFiles();
    gMainShown = false;
    gConnFailed = false;
    gNewDatabaseNote.clear();
    try {
        const QString made = DataLocation::makeMissingDatabase();
        if (!made.isEmpty())
            gNewDatabaseNote = u"已新建数据库 %1"_s.arg(QDir::toNativeSeparators(made));
    } catch (const std::exception &failure) {
        ReportError(failure);
    }
    gConnString = startConnectionString();
    if (windowFactories().showLogin)
        windowFactories().showLogin();
}

void UnloadAllForms(bool force)
{
    // The shared objects go first; a later use creates fresh ones.
    skipOnError([] { gConnection.release(); });
    skipOnError([] { gRecordset.release(); });
    skipOnError([] { gRecordset2.release(); });

    // Newest window first. The list is read again at every step: an unload handler may close
    // other windows, or call this routine again (the main window does).
    for (qsizetype index = Form::forms().size() - 1; index >= 0; --index) {
        skipOnError([index] {
            const QList<Form *> open = Form::forms();
            if (index < open.size())
                open.at(index)->unload(UnloadMode::Code);
        });
        // A window that is still there refused to close: leave it and the older ones open.
        if (!force && Form::forms().size() > index)
            return;
    }

    if (!Form::forms().isEmpty() || force)
        desktop().endProcess(0);
}

void subToExcel(Recordset &records)
{
    if (!records.isOpen() || records.recordCount() == 0)
        return;
    QString path;
    try {
        records.moveFirst();
        Workbook book(Workbook::Rows::InOrder);
        Worksheet &sheet = book.worksheet(1);
        const int fields = records.fieldCount();
        for (int c = 0; c < fields; ++c)
            sheet.setText(1, c + 1, records.fieldName(c));
        // The rows are read in place, so that the grid bound to the record set does not follow
        // every record; the record set ends after its last record as a walk would leave it.
        const int count = records.recordCount();
        QStringList names;
        for (int c = 0; c < fields; ++c)
            names << records.fieldName(c);
        OverlongTexts texts(names);
        const int numberField = texts.numberField();
        for (int j = 0; j < count; ++j) {
            for (int c = 0; c < fields; ++c) {
                const QVariant value = records.valueAt(j, c);
                if (value.typeId() == QMetaType::QDate)
                    sheet.setText(j + 2, c + 1, value.toDate().toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s);
                else if (value.typeId() == QMetaType::QDateTime)
                    sheet.setText(j + 2, c + 1, value.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s));
                else if (!texts.write(sheet, j + 2, c, value,
                                      numberField >= 0 ? records.valueAt(j, numberField) : QVariant()))
                    return; // the user stopped: nothing is written, nothing opened
            }
        }
        records.moveLast();
        records.moveNext();

        {
            QTemporaryFile file(QDir(DataLocation::printFolder()).filePath(u"Halvenor-打印-XXXXXX.xlsx"_s));
            file.setAutoRemove(false); // the spreadsheet program opens it after this routine
            if (!file.open())
                throw RuntimeError(ErrFileAccess, u"不能在文件夹“%1”中创建打印用的工作簿。"_s.arg(
                    QDir::toNativeSeparators(DataLocation::printFolder())));
            path = file.fileName();
        }
        book.saveAs(path);
        texts.reportCuts();
    } catch (const std::exception &failure) {
        if (!path.isEmpty())
            QFile::remove(path);
        ReportError(failure);
        return;
    }
    if (!desktop().openDocument(path))
        MsgBox(u"不能打开电子表格程序，请确认系统中已安装能打开Excel工作簿(*.xlsx)的程序。\r\n列表已保存在“"_s
                   + QDir::toNativeSeparators(path) + u"”。"_s,
               MsgButtons::Ok, MsgIcon::Exclamation);
}

void ReportError(const RuntimeError &error)
{
    showErrorReport(error);
}

RuntimeError errorOf(const std::exception &error)
{
    if (const auto *runtime = dynamic_cast<const RuntimeError *>(&error))
        return *runtime;
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return RuntimeError(ErrOutOfMemory, describeError(ErrOutOfMemory));
    const QString what = QString::fromUtf8(error.what());
    return RuntimeError(ErrInternal, what.isEmpty() ? describeError(ErrInternal) : what);
}

void ReportError(const std::exception &error)
{
    ReportError(errorOf(error));
}

void resetApplicationState()
{
    gConnString.clear();
    gRecordset2.release();
    gRecordset.release();
    gConnection.release();
    gConnFailed = false;
    gUserName.clear();
    gIsSuper = false;
    gMainShown = false;
    gAskOnExit = false;
    gCurDept.clear();
    gCurEmpNo.clear();
    gTotals = {0, 0};
    gSelNode = nullptr;
    gNewDatabaseNote.clear();
}
