#pragma once

#include "shell/FixedDialog.h"

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The database connection window (super users): where the data is, Data.mdb beside the program
// or a PostgreSQL server named by a libpq conninfo or a service name, written to Halvenor.ini.
// The choice takes effect at the next login. Controls are public members for the tests.
class frmConnection : public FixedDialog {
    Q_OBJECT
public:
    explicit frmConnection(QWidget *parent = nullptr);

    QGroupBox *fraWhere;
    /// 0 本机数据文件 (Data.mdb), 1 数据库服务器.
    std::array<QRadioButton *, 2> optWhere{};
    QLabel *lblServer;
    QLineEdit *txtServer;
    QLabel *lblInfo;
    QPushButton *cmdTest;
    QPushButton *cmdSave;
    QPushButton *cmdCancel;

    void optWhere_Click(int index);
    void cmdTest_Click();
    void cmdSave_Click();
    void cmdCancel_Click();

protected:
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

private:
    /// The server as it would be stored; empty (after telling the user) when none is typed.
    QString typedServer();
};
