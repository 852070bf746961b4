#pragma once

#include "platform/Form.h"

#include <array>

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

    void tmrLoad_Timer();
    void cmdOK_Click();
    void cmdExit_Click();
    void cmdCancel_Click();

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(bool &cancel) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void subLoadUsers();
    /// Shows the hint once the admin account is seen to accept the initial password.
    void checkInitialPassword();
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
};
