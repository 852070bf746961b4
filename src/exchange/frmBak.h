#pragma once

#include "shell/FixedDialog.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;

// The backup and restore window: dated backup copies of the database file, and putting one of
// them back (super users only). It leaves the main window enabled. Controls are public members
// for the tests.
class frmBak : public FixedDialog {
    Q_OBJECT
public:
    explicit frmBak(QWidget *parent = nullptr);

    QTabWidget *SSTab1;   ///< tabs 备份 and 恢复
    QLabel *Label1;
    QPushButton *cmdBak;
    QLabel *Label2;
    QTreeWidget *lvwBak;   ///< the backup copies, newest first: time, size, employees, departments
    QPushButton *Command1; ///< 恢复
    QPushButton *cmdCancel;

    void cmdBak_Click();
    void Command1_Click();
    void cmdCancel_Click();
    /// Lists the backup copies again, the newest chosen.
    void subLoadBackups();

protected:
    void Form_Load() override;

private:
    enum class Copy { Backup, Restore };
    /// Runs one copy with the shared connection closed, then reopens it, refreshes the main
    /// window and reports the outcome.
    void copyFile(Copy copy, const QString &chosen = {});
};
