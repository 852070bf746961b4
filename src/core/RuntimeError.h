#pragma once

#include <QString>

#include <exception>
#include <string>

/// The one error type of the data and platform layers: a number and a description, as a
/// window's error report shows them.
class RuntimeError : public std::exception {
public:
    RuntimeError(long number, QString description)
        : m_number(number), m_description(std::move(description)), m_what(m_description.toStdString()) {}

    long number() const noexcept { return m_number; }
    const QString &description() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    long m_number;
    QString m_description;
    std::string m_what;
};

/// Every error number the program raises, one meaning each (the classic run-time numbers, so
/// that an operator who has seen them before recognises them). Engine errors carry the SQLite
/// result code plus ErrEngineBase. ErrorTable.cpp holds the Chinese text of each.
enum ErrorNumber : long {
    ErrOverflow = 6,
    ErrOutOfMemory = 7,
    ErrTypeMismatch = 13,
    ErrWorkbookCancelled = 18,   ///< the reading of a workbook was stopped by the user
    ErrInternal = 51,            ///< a failure that is not one of the layers' own
    ErrFileNotFound = 53,
    ErrFileAlreadyExists = 58,
    ErrFileAccess = 75,          ///< a file that cannot be read or written as a whole
    ErrInvalidUseOfNull = 94,
    ErrWorkbookFormat = 321,     ///< not a workbook, damaged, or encrypted
    ErrInvalidPicture = 481,
    ErrWorkbook = 1004,          ///< a failing call into a workbook being written
    ErrInvalidArgument = 3001,
    ErrNoCurrentRecord = 3021,
    ErrNoTransaction = 3034,
    ErrWorkbookTooLarge = 3035,  ///< a workbook part would unpack beyond the limit
    ErrCannotOpenDatabase = 3044,
    ErrDatabaseInUse = 3045,
    ErrDamaged = 3049,           ///< a database file unreadable as one or failing its check
    ErrServerStatement = 3146,   ///< a statement the database server refused
    ErrServerPassword = 3029,    ///< the database server wants a password libpq did not find
    ErrServerConnection = 3151,  ///< the database server cannot be reached or refused the login
    ErrServerPasswordRefused = 3031, ///< the database server refused the password given
    ErrServerReconnected = 3152, ///< the session broke under a write and is connected again: nothing was written
    ErrServerAway = 3153,        ///< the session broke and the server does not answer yet
    ErrRowChanged = 3197,        ///< the row was changed by another user since it was read
    ErrForeign = 3078,           ///< a sound database that is not of this program's schema
    ErrNoSuperUser = 3079,       ///< a database without a super-user account
    ErrFieldTooSmall = 3163,
    ErrRecordDeleted = 3167,
    ErrIllegalOperation = 3219,
    ErrNotUpdatable = 3251,
    ErrItemNotFound = 3265,
    ErrNotADatabase = 3343,
    ErrObjectClosed = 3704,
    ErrObjectOpen = 3705,
    ErrTransactionOpen = 3732,   ///< a file copy asked for while a transaction is open
    ErrIndexOutOfBounds = 35600,
    ErrElementNotFound = 35601,
    ErrKeyNotUnique = 35602,
    ErrEngineBase = -2147217000,
};

/// The Chinese description of one of the program's numbers.
QString describeError(ErrorNumber number);
/// The Chinese description of an engine error: an extended SQLite result code and the
/// engine's own message, which is kept only for a code the table does not know.
QString describeEngine(int code, const QString &message);

namespace Engine {
/// Raises RuntimeError with number and its Chinese description.
[[noreturn]] void raise(ErrorNumber number);
} // namespace Engine

/// Runs one step of a load sequence; a failing step is skipped and the caller goes on.
template <class F>
void skipOnError(F &&step) noexcept
{
    try {
        step();
    } catch (const std::exception &) {
    }
}
