#pragma once

#include "shell/FixedDialog.h"

#include <QStringList>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

/// 去世登记: the date of death and a note for the people given; for one whose death is
/// registered, the registration as stored and 恢复, which undoes it. Modal; holds the main window.
class frmDeath : public FixedDialog {
    Q_OBJECT
public:
    explicit frmDeath(QStringList numbers, QWidget *parent = nullptr);

    QLabel *lblWho = nullptr;
    QDateEdit *dtpDate = nullptr;
    QLineEdit *txtNote = nullptr;
    QLabel *lblState = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdUndo = nullptr;
    QPushButton *cmdCancel = nullptr;

    void cmdOK_Click();
    void cmdUndo_Click();

signals:
    /// A death was registered or undone.
    void changedDeaths();

protected:
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

private:
    void done();

    QStringList m_numbers;
};
