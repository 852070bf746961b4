#pragma once

#include "AppFixture.h"
#include "MainStandIn.h"

#include "data/Connection.h"

#include <memory>

/// The world of one test case of a child window, made in init() and let go in cleanup(): the
/// application fixture with the shared connection open, a connection of the test's own to check
/// the database, and the main window stand-in the case makes (if any). A test class derives from
/// QObject first, then from this.
template <class Main = MainStandIn>
class ChildWindowCase {
protected:
    /// The fixture and both connections; the case makes its main window stand-in after.
    void startCase()
    {
        m_app = std::make_unique<AppFixture>();
        m_app->connect();
        m_db = std::make_unique<Connection>();
        m_db->open(m_app->dir.connectionString());
    }
    /// Unloads every window while the main window is still registered, then lets it and the
    /// test's connection go.
    void endCase()
    {
        m_app.reset();
        m_main.reset();
        m_db.reset();
    }
    FakeDesktop &desk() { return m_app->desktop; }

    std::unique_ptr<AppFixture> m_app;
    std::unique_ptr<Connection> m_db;
    std::unique_ptr<Main> m_main;
};
