#pragma once

#include "platform/Form.h"

#include "shell/DatabaseBackup.h"

#include <array>
#include <exception>

class DialogButtons;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The login window, also the About box (mode chosen at load from gMainShown).
// Its controls are public members named as the window names them, so tests can drive them.
class frmLogin : public Form {
    Q_OBJECT
public:
    explicit frmLogin(QWidget *parent = nullptr);

    QLabel *Label1;      ///< product title, calligraphic face
    QLabel *Label2;      ///< hint naming the delivered account
    QLabel *lblTitle;    ///< greeting and progress while connecting
    QLabel *lblName;
    QComboBox *cboName;  ///< account names, pick from the list only
    QLabel *lblPassword;
    QLineEdit *txtPassword;
    QPushButton *cmdOK;
    QPushButton *cmdExit;
    QGroupBox *fraInfo;
    std::array<QLabel *, 2> lblInfo;
    QPushButton *cmdCancel;
    QTimer *tmrLoad;     ///< connects once, 50 ms after a login-mode load

    /// True when the window loaded as the About box.
    bool isAboutBox() const { return m_stage == Stage::About; }

    /// The check whether the delivered account still takes its initial password has ended
    /// (Label2 shows the hint exactly when it does).
    bool initialPasswordChecked() const { return m_hintChecked; }

    /// The quick check of the database file, which runs beside the window once the login fields
    /// show, has ended (at once for a server).
    bool fileCheckEnded() const { return m_fileChecked; }

    void tmrLoad_Timer();
    void cmdOK_Click();
    void cmdExit_Click();
    void cmdCancel_Click();

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(bool &cancel) override;
    void paintEvent(QPaintEvent *event) override;

signals:
    void fileChecked();

private:
    void subLoadUsers();
    void openSharedConnection();
    void connectionFailed(const std::exception &failure);
    void startFileCheck();
    /// Waits, the window live, for the file's check; false when the login must not go on.
    bool waitForFileCheck();
    /// The damaged-file offer for the file the check found damaged, then the login fields again
    /// on the restored file, or the connection failure when it stays damaged.
    void restoreDamaged();
    /// Shows the hint once the admin account is seen to accept the initial password.
    void checkInitialPassword();
    /// Opens gConnection, asking for the server's password where it wants one.
    void openWithPassword();
    void showCredentials();
    /// The hint line names the Data.mdb this start made (once per process).
    void showNewDatabaseNote();
    void setHeightTwips(int heightTwips);
    void arrange();

    DialogButtons *m_loginButtons; ///< 登录 and 退出
    DialogButtons *m_aboutButtons; ///< 关闭 of the About box

    enum class Stage { Connecting, Credentials, About };
    Stage m_stage = Stage::Connecting;
    int m_heightTwips = 0;     ///< the outer height the current stage asks for
    qint16 m_listPosition = 0; ///< where the next name goes while the list fills
    bool m_hintChecked = false;
    bool m_fileChecked = false;  ///< the file's check has ended (or there is none)
    bool m_loginWaiting = false; ///< 登录 waits for the check
    FileCheck m_fileCheck = FileCheck::Sound;
};
