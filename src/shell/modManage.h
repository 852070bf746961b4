#pragma once

#include "AutoNew.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "core/RuntimeError.h"

#include <QString>

#include <array>
#include <functional>

class QTreeWidgetItem;

// The application state shared by the windows.
extern QString gConnString;
extern AutoNew<Connection> gConnection;
extern AutoNew<Recordset> gRecordset;
extern AutoNew<Recordset> gRecordset2;
extern bool gConnFailed;
extern QString gUserName;
extern bool gIsSuper;
extern bool gMainShown;
extern bool gAskOnExit;
extern QString gCurDept;
extern QString gCurEmpNo;
/// Element 0: departments of the company; element 1: its employees.
extern std::array<qint64, 2> gTotals;
/// The tree node last clicked; cleared whenever the tree is cleared or rebuilt.
extern QTreeWidgetItem *gSelNode;
/// Set by Main when it made a new Data.mdb at this start: the login window's hint line says so once.
extern QString gNewDatabaseNote;

/// Start-up: refuses a second copy, builds gConnString and shows the login window.
void Main();
/// Closes every open window, newest first, after releasing the shared connection and record
/// sets. Without force a refusing window stops the walk: it and the older windows stay open and
/// the routine returns with the process running. After a full walk the process ends when force
/// is set or a window is still open; when every window closed the routine returns.
void UnloadAllForms(bool force);

/// Print: copies the records into a new workbook (row 1 the column names, then one row per
/// record, dates as the text yyyy-mm-dd hh:mm:ss) and opens it in the desktop's spreadsheet
/// program from a temporary file. An empty or closed record set does nothing. Failures are
/// reported to the user, never raised; the record set is left after its last record.
void subToExcel(Recordset &records);

/// The common error report: "错误：" + number + CRLF + description, exclamation icon, OK, "运行错误".
void ReportError(const RuntimeError &error);
void ReportError(const std::exception &error);
/// The number and description a failure is reported with (any other exception gets a generic
/// number and its own text).
RuntimeError errorOf(const std::exception &error);

/// The connection string of the database file at path.
QString connectionStringForFile(const QString &path);
/// The connection string for Data.mdb in the given program directory.
QString connectionStringFor(const QString &programDirectory);
/// The connection string for the PostgreSQL server of a libpq conninfo.
QString serverConnectionString(const QString &conninfo);
/// What Main connects to: the server Halvenor.ini in the program directory names, else Data.mdb.
QString startConnectionString(const QString &programDirectory);
/// The same for the folders of DataLocation (Halvenor.ini's folder, the data folder).
QString startConnectionString();

/// How Main and the login window reach windows of other folders: the program entry registers
/// them, tests register their own.
struct WindowFactories {
    std::function<void()> showLogin; ///< load and show frmLogin (login or About mode by gMainShown)
    std::function<void()> showMain;  ///< load and show frmInfo
};
WindowFactories &windowFactories();

/// Resets the state to its process-start values (tests start every case from here).
void resetApplicationState();
