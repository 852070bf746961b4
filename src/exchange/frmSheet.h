#pragma once

#include "shell/FixedDialog.h"

#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

// Which worksheet of a workbook to import, when it has several.
class frmSheet : public FixedDialog {
    Q_OBJECT
public:
    frmSheet(const QStringList &names, int preferred, QWidget *parent = nullptr);

    /// Shows the dialog modally with preferred selected; the index chosen, -1 when cancelled.
    static int choose(const QStringList &names, int preferred);

    void cmdOK_Click();
    void cmdCancel_Click();

    QLabel *lblSheet = nullptr;
    QListWidget *lstSheet = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

signals:
    void chosen(int index);
};
