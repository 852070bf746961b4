#pragma once

#include "shell/FixedDialog.h"

class QLabel;
class QPushButton;
class QTabWidget;

// The backup and restore window: one backup copy of the database file, and putting it back.
// It leaves the main window enabled. Controls are public members for the tests.
class frmBak : public FixedDialog {
    Q_OBJECT
public:
    explicit frmBak(QWidget *parent = nullptr);

    QTabWidget *SSTab1;   ///< tabs 备份 and 恢复
    QLabel *Label1;
    QPushButton *cmdBak;
    QLabel *Label2;
    QPushButton *Command1; ///< 恢复
    QPushButton *cmdCancel;

    void cmdBak_Click();
    void Command1_Click();
    void cmdCancel_Click();

protected:
    void Form_Load() override;

private:
    enum class Copy { Backup, Restore };
    void copyFile(Copy copy);
};
