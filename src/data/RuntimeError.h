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

/// Numbers of the errors the layers raise themselves (the classic run-time numbers, so that an
/// operator who has seen them before recognises them). Engine errors carry the SQLite result code
/// plus EngineBase.
enum ErrorNumber : long {
    ErrOverflow = 6,
    ErrTypeMismatch = 13,
    ErrFileNotFound = 53,
    ErrFileAlreadyExists = 58,
    ErrInvalidPicture = 481,
    ErrNoCurrentRecord = 3021,
    ErrFieldTooSmall = 3163,
    ErrRecordDeleted = 3167,
    ErrNotUpdatable = 3251,
    ErrItemNotFound = 3265,
    ErrInvalidArgument = 3001,
    ErrObjectClosed = 3704,
    ErrObjectOpen = 3705,
    ErrNoTransaction = 3034,
    ErrCannotOpenDatabase = 3044,
    ErrDatabaseInUse = 3045,
    ErrNotADatabase = 3343,
    ErrIndexOutOfBounds = 35600,
    ErrElementNotFound = 35601,
    ErrKeyNotUnique = 35602,
    ErrEngineBase = -2147217000,
    // Backup and restore.
    ErrForeignSchema = 3078,      ///< a sound database that is not of this program's schema
    ErrNoSuperUser = 3079,        ///< a database without a super-user account
    ErrTransactionOpen = 3732,    ///< a file copy asked for while a transaction is open
};

/// The data layer's own Chinese description of one of its numbers.
QString describeError(ErrorNumber number);

/// Runs one step of a load sequence; a failing step is skipped and the caller goes on.
template <class F>
void skipOnError(F &&step) noexcept
{
    try {
        step();
    } catch (const std::exception &) {
    }
}
