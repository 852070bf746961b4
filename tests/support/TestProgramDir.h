#pragma once

#include <QString>
#include <QTemporaryDir>

/// A fresh temporary program directory; with a new Data.mdb made by the same code as the
/// make-database tool unless told otherwise.
class TestProgramDir {
public:
    explicit TestProgramDir(bool withDatabase = true);
    QString path() const { return m_dir.path(); }
    QString databasePath() const;
    QString connectionString() const;

private:
    QTemporaryDir m_dir;
};
