#pragma once

#include <QDialog>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QPushButton>

#include <optional>


enum class UnloadMode { ControlMenu, Code, AppWindows };

/// The window base: a top-level dialog with the load / activate / query-unload / unload events
/// of the windows, and the list of open (loaded) windows in load order.
///
/// Every window is a top-level window of its own, made without a parent: a parent would
/// take the window down with it when the parent is disabled (setEnabled reaches child windows).
/// Keys: Enter (the main key or the keypad's, no other modifier) presses the default button when
/// it is visible and enabled; a focused multi-line box or a widget that takes Enter itself (a
/// grid) keeps the key, and a focused push button that Qt would have made auto-default is pressed
/// itself. Push buttons other than the default draw plain, also while they have the focus (Qt's
/// auto-default is turned off for them when the window is shown). Esc, alone, presses the cancel button when it is
/// visible and enabled; a window without one ignores Esc. Both keys are used up once they
/// reach the window, also when the button is disabled.
///
/// Load runs once, before the window is first shown (or at the first call to load()).
/// Unload runs QueryUnload then Unload; either can refuse by setting cancel. An unloaded window
/// is hidden, leaves the list of open windows and is deleted later.
/// When the last open window unloads and no new window opened meanwhile, the process ends.
/// An unload asked for while the same window's QueryUnload or Unload handler is running
/// returns false at once (the handlers run once; the outer unload decides).
class Form : public QDialog {
    Q_OBJECT
public:
    explicit Form(QWidget *parent = nullptr);
    ~Form() override;

    /// Loads (if not yet loaded) and shows the window. A modal show runs exec(): it returns when
    /// the window has unloaded or hidden; other windows are blocked meanwhile. After a modal show
    /// the window may already be deleted (deleteLater): do not touch it unless it is still loaded.
    void showForm(bool modal = false);
    /// Makes sure Form_Load has run.
    void load();
    /// Asks the window to close; returns true when it unloaded.
    bool unload(UnloadMode mode = UnloadMode::Code);
    bool isLoaded() const { return m_loaded && !m_unloaded; }
    bool isUnloaded() const { return m_unloaded; }

    /// The button that Enter presses (drawn as the default button); nullptr for none.
    void setDefaultButton(QPushButton *button);
    QPushButton *defaultButton() const { return m_defaultButton; }
    /// The button that Esc presses; nullptr for none (Esc is then ignored).
    void setCancelButton(QAbstractButton *button);
    QAbstractButton *cancelButton() const { return m_cancelButton; }

    /// Esc: presses the cancel button when there is one (its handler decides what closing means).
    void reject() override;
    /// Records the result and unloads the window.
    void done(int result) override;
    /// Shows without QDialog's own default-button and focus choices: the window's own stand.
    void setVisible(bool visible) override;

    /// The open windows, in load order.
    static QList<Form *> forms();
    /// Centres the window on its screen (or on owner when given).
    void centre(QWidget *owner = nullptr);
    /// Sets the outer size of the window in twips (frame included where the platform has one).
    /// Before the window is framed the frame is the one learnt from the windows framed so far.
    void setOuterSizeTwips(int widthTwips, int heightTwips);
    /// Makes the window a fixed-size dialog of this outer size in twips, the frame counted in as
    /// setOuterSizeTwips counts it.
    void setFixedOuterSizeTwips(int widthTwips, int heightTwips);
    /// What the window manager's frame adds to the inner size: the window's own frame once it
    /// is framed, else the frame learnt from an earlier window of the same kind (titled or not,
    /// fixed size or not); none before any was framed, and none where the platform draws none.
    QSize frameSize() const;
    /// The window's outer rectangle, frame included (the learnt frame before it is framed).
    QRect outerGeometry() const;

protected:
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    virtual void Form_Resize() {}
    virtual void Form_QueryUnload([[maybe_unused]] bool &cancel, [[maybe_unused]] UnloadMode mode) {}
    virtual void Form_Unload([[maybe_unused]] bool &cancel) {}

    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    /// Turns Qt's auto-default off for the push buttons that are not the window's default.
    void keepButtonsPlain();
    void learnFrame();
    bool isFramed() const;
    QMargins frameMargins() const;
    bool m_loaded = false;
    bool m_unloaded = false;
    bool m_unloading = false;
    bool m_inExec = false; ///< a modal show is running
    /// The window that was active when this dialog was shown: it owns the dialog for the window
    /// manager and gets the focus back when the dialog unloads.
    QPointer<QWidget> m_opener;
    QPointer<QPushButton> m_defaultButton;
    QPointer<QAbstractButton> m_cancelButton;
    QSize m_pendingOuter; ///< px, an outer size asked for before any frame was known
    QSize m_pendingInner; ///< px, the size the window was given then
    /// How the window was last centred.
    struct Centring {
        QPointer<QWidget> owner;
        bool onOwner = false;
    };
    std::optional<Centring> m_centring;
};
