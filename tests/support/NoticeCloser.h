#pragma once

#include "notices/frmView.h"
#include "platform/Form.h"

#include <QTimer>

/// While it lives, closes the notice viewer each time it shows (the real main window opens it,
/// modal, at its first activation), so that a test can go on with the main window; counts the
/// times it did.
class NoticeCloser {
public:
    NoticeCloser()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (Form *form : Form::forms())
                if (auto *view = qobject_cast<frmView *>(form); view && view->isVisible()) {
                    ++m_shows;
                    view->unload();
                }
        });
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    int shows() const { return m_shows; }

private:
    QTimer m_timer;
    int m_shows = 0;
};
