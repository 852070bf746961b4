#pragma once

#include "AppFixture.h"

#include "data/Connection.h"

#include <QString>

/// A case's world with the user logged in: the application fixture with the shared connection
/// open, a connection of the test's own to check the database, and gUserName / gIsSuper set as
/// a login of admin (a super user) leaves them.
struct LoggedInFixture : AppFixture {
    explicit LoggedInFixture(const QString &user = QStringLiteral("admin"), bool super = true)
    {
        own.open(dir.connectionString());
        connect();
        gUserName = user;
        gIsSuper = super;
    }

    Connection own;
};
