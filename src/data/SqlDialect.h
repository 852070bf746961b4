/*
 * Turns SQLite statement text into PostgreSQL text with numbered parameters.
 */
#pragma once

#include <QByteArray>
#include <QString>

namespace SqlDialect {
struct ServerSql {
    QByteArray text;
    int parameters = 0;
};
ServerSql toServer(const QString &sqliteSql);
} // namespace SqlDialect
