#pragma once

#include "shell/FixedDialog.h"

#include <QStringList>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

/// 资格认证 for one person or the grid's selection: the date, the way and a note. Modal; holds
/// the main window.
class frmCertify : public FixedDialog {
    Q_OBJECT
public:
    explicit frmCertify(QStringList numbers, QWidget *parent = nullptr);

    QLabel *lblWho = nullptr;
    QDateEdit *dtpDate = nullptr;
    QComboBox *cboWay = nullptr;
    QLineEdit *txtNote = nullptr;
    QLabel *lblState = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    void cmdOK_Click();
    /// Says whether the one person shown is certified in the year of the date.
    void dtpDate_Change();

protected:
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

private:
    QStringList m_numbers;
};
