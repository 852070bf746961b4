#include "modManage.h"

#include "platform/Desktop.h"
#include "platform/Form.h"

#include <QDir>

#include <new>

using namespace Qt::StringLiterals;

QString gConnString;
AutoNew<Connection> gConnection;
AutoNew<Recordset> gRecordset;
AutoNew<Recordset> gRecordset2;
bool gConnFailed = false;
QString gUserName;
bool gIsSuper = false;
bool gMainShown = false;
bool gAskOnExit = false;
QString gCurDept;
QString gCurEmpNo;
std::array<qint16, 2> gTotals = {0, 0};
QTreeWidgetItem *gSelNode = nullptr;

namespace {
// Numbers for failures that did not come from the data or platform layers.
constexpr long ErrOutOfMemory = 7;
constexpr long ErrInternal = 51;
} // namespace

WindowFactories &windowFactories()
{
    static WindowFactories factories;
    return factories;
}

QString connectionStringFor(const QString &programDirectory)
{
    // The path is quoted when it needs to be (a folder named with ";"), so that the string names
    // this file and no other.
    return u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s
        + Connection::quoteValue(QDir(programDirectory).filePath(u"Data.mdb"_s)) + u";Persist Security Info=True"_s;
}

void Main()
{
    if (desktop().anotherInstanceRunning()) {
        MsgBox(u"程序已经运行，不能再次装载。"_s, MsgButtons::Ok, MsgIcon::Exclamation, appTitle());
        desktop().endProcess(0);
        return;
    }
    gMainShown = false;
    gConnFailed = false;
    gConnString = connectionStringFor(desktop().programDirectory());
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

void ReportError(const RuntimeError &error)
{
    MsgBox(u"错误："_s + QString::number(error.number()) + u"\r\n"_s + error.description(), MsgButtons::Ok,
           MsgIcon::Exclamation, u"运行错误"_s);
}

RuntimeError errorOf(const std::exception &error)
{
    if (const auto *runtime = dynamic_cast<const RuntimeError *>(&error))
        return *runtime;
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return RuntimeError(ErrOutOfMemory, u"内存不足"_s);
    const QString what = QString::fromUtf8(error.what());
    return RuntimeError(ErrInternal, what.isEmpty() ? u"内部错误"_s : what);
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
}
