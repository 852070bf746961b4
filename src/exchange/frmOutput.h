#pragma once

#include "shell/FixedDialog.h"

#include <QElapsedTimer>

#include <array>

class ExportQuery;
class QLabel;
class QListWidget;
class QProgressBar;
class QRadioButton;
class QPushButton;
class QTabWidget;

// The export window: chosen columns of every employee into a new workbook saved under a name
// the user picks. Controls are public members named as the window names them, for the tests.
class frmOutput : public FixedDialog {
    Q_OBJECT
public:
    explicit frmOutput(QWidget *parent = nullptr);

    QTabWidget *stbOut;
    QListWidget *litName;               ///< the optional columns, a check box each
    std::array<QPushButton *, 2> cmdselect; ///< 全部选中, 都不选
    QLabel *lblInfo;
    /// What is written: 当前列表 (0), the main window's list as it shows it, or 全部员工 (1).
    std::array<QRadioButton *, 2> optRange;
    QLabel *lblCount;                   ///< status text while exporting
    QProgressBar *proBar;
    QPushButton *cmdOut;
    QPushButton *cmdCancel;

    /// True while rows are being written; 取消 clears it to ask for an abort.
    bool blnRunning = false;

    void cmdselect_Click(int index);
    void cmdOut_Click();
    void cmdCancel_Click();

    /// The column list of the export's statement for the ticked items, in list order.
    QString columnList() const;

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool &cancel, UnloadMode mode) override;
    void Form_Unload(bool &cancel) override;

private:
    /// The export's statements for the ticked items.
    ExportQuery exportQuery() const;
    void exportTo(const QString &fileName);
    void showProgress(int written, int total);
    void endStep();

    bool m_closeAsked = false;     ///< the close box was used while rows were written
    QElapsedTimer m_shown;         ///< since the status text was last shown
};
