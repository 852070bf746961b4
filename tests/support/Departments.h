#pragma once

#include "data/Connection.h"

#include <QList>
#include <QString>

/// A department row as the tests seed it.
struct Dept {
    int id;
    QString name;
    QString parent;
    int level;
    QString duties = {};
};

/// Inserts a department with the given id (an empty parent and duties stored as "", not NULL).
inline void addDepartment(Connection &db, int id, const QString &name, const QString &parent = {}, int level = 1,
                          const QString &duties = {})
{
    db.execute(QStringLiteral("insert into 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) values (?, ?, ?, ?, ?)"),
               {id, name, parent.isNull() ? QStringLiteral("") : parent, duties.isNull() ? QStringLiteral("") : duties,
                level});
}

inline void addDepartments(Connection &db, const QList<Dept> &depts)
{
    for (const Dept &d : depts)
        addDepartment(db, d.id, d.name, d.parent, d.level, d.duties);
}
