#pragma once

#include <QList>
#include <QWidget>

class QEventLoop;

enum class UnloadMode { ControlMenu, Code, AppWindows };

/// The window base: a top-level widget with the load / activate / query-unload / unload events
/// of the windows, and the list of open (loaded) windows in load order.
///
/// Load runs once, before the window is first shown (or at the first call to load()).
/// Unload runs QueryUnload then Unload; either can refuse by setting cancel. An unloaded window
/// is hidden, leaves the list of open windows and is deleted later.
/// When the last open window unloads and no new window opened meanwhile, the process ends.
/// An unload asked for while the same window's QueryUnload or Unload handler is running
/// returns false at once (the handlers run once; the outer unload decides).
class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget *parent = nullptr);
    ~Form() override;

    /// Loads (if not yet loaded) and shows the window. A modal show returns when the window
    /// has unloaded or hidden; other windows are blocked meanwhile. After a modal show the
    /// window may already be deleted (deleteLater): do not touch it unless it is still loaded.
    void showForm(bool modal = false);
    /// Makes sure Form_Load has run.
    void load();
    /// Asks the window to close; returns true when it unloaded.
    bool unload(UnloadMode mode = UnloadMode::Code);
    bool isLoaded() const { return m_loaded && !m_unloaded; }
    bool isUnloaded() const { return m_unloaded; }

    /// The open windows, in load order.
    static QList<Form *> forms();
    /// Centres the window on its screen (or on owner when given).
    void centre(QWidget *owner = nullptr);
    /// Sets the outer size of the window in twips (frame included where the platform has one).
    /// Before the window is shown and framed the size is taken as its inner size; a window that
    /// needs the exact outer size asks again once it is up (at its activation).
    void setOuterSizeTwips(int widthTwips, int heightTwips);
    /// A fixed dialog's size: the outer size in twips, which the user cannot change. A window
    /// calls it again at its activation when the frame made the outer size differ.
    void setFixedOuterSizeTwips(int widthTwips, int heightTwips);
    /// Whether the outer size (frame included) is the one given in twips.
    bool hasOuterSizeTwips(int widthTwips, int heightTwips) const;

protected:
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    virtual void Form_Resize() {}
    virtual void Form_QueryUnload(bool &cancel, UnloadMode mode) {}
    virtual void Form_Unload(bool &cancel) {}

    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void leaveModalLoop();
    bool m_loaded = false;
    bool m_unloaded = false;
    bool m_unloading = false;
    bool m_modal = false;
    QEventLoop *m_modalLoop = nullptr;
};
