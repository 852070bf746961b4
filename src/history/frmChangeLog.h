#pragma once

#include "data/ChangeLog.h"
#include "shell/FixedDialog.h"

#include <QList>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

/// 变更记录: the change log for super users, filtered by date range, account, table, record and
/// text, exported to a workbook; a deleted employee (or all that one delete removed) put back.
/// The log itself can be neither edited nor deleted here.
class frmChangeLog : public FixedDialog {
    Q_OBJECT
public:
    explicit frmChangeLog(QWidget *parent = nullptr);

    QLineEdit *txtFrom = nullptr;
    QLineEdit *txtTo = nullptr;
    QComboBox *cboAccount = nullptr;
    QComboBox *cboTable = nullptr;
    QLineEdit *txtKey = nullptr;
    QLineEdit *txtText = nullptr;
    QComboBox *cboDepartment = nullptr; ///< where restored employees go whose department is gone
    QTableWidget *grdLog = nullptr;
    QPushButton *cmdFind = nullptr;
    QPushButton *cmdExport = nullptr;
    QPushButton *cmdRestore = nullptr;
    QPushButton *cmdClose = nullptr;

    void cmdFind_Click();
    void cmdExport_Click();
    void cmdRestore_Click();
    /// The entries the grid shows, in its order.
    const QList<ChangeLog::Entry> &entries() const { return m_entries; }
    /// Writes the shown entries to a workbook at path.
    void exportTo(const QString &path) const;

protected:
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

private:
    void fillLists();
    QList<ChangeLog::Entry> m_entries;
};
