#pragma once

#include "shell/FixedDialog.h"

#include <QString>

class QPushButton;
class QTableWidget;

/// 变更记录: the history of one employee from the change log, newest first (time, account, field,
/// old and new value). Read only.
class frmHistory : public FixedDialog {
    Q_OBJECT
public:
    frmHistory(QString number, const QString &name, QWidget *parent = nullptr);

    QTableWidget *grdHistory = nullptr;
    QPushButton *cmdClose = nullptr;

protected:
    void Form_Load() override;

private:
    QString m_number;
};
