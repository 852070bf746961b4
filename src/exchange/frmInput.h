#pragma once

#include "EmployeeImport.h"

#include "shell/FixedDialog.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;

/// The rows of an import as the preview grid shows them: row number, outcome, reason, then
/// every column of the workbook as read.
class ImportPreview : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    /// Shows the rows of import (nullptr empties the grid); the import must outlive the showing.
    void setImport(const EmployeeImport *import);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// The outcome as the grid writes it: 新增, 更新, 未改变 or 拒绝.
    static QString outcomeText(ImportOutcome outcome);
    /// An update's changes, one "列：旧值 → 新值" a line ("(空)" for an empty value).
    static QString changesText(const ImportRow &row);
    /// The import's row shown at row of the grid; nullptr outside.
    const ImportRow *importRow(int row) const;

private:
    const EmployeeImport *m_import = nullptr;
};

/// The preview's rows of one outcome, or all of them, in the order of the column clicked (行 by
/// its number).
class ImportFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    /// What cboFilter offers, in its order.
    enum class Show { All, Refuse, Add, Update, Same, Noted };
    explicit ImportFilter(ImportPreview &preview, QObject *parent = nullptr);
    void setShow(Show show);
    Show show() const { return m_show; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    ImportPreview &m_preview;
    Show m_show = Show::All;
};

// The import window: employees from a workbook in the export's layout, previewed row by row
// (新增, 更新 or 拒绝 with its reason), then written in one transaction. Refused rows go to a
// workbook beside the source, ready to be fixed and loaded again.
class frmInput : public FixedDialog {
    Q_OBJECT
public:
    explicit frmInput(QWidget *parent = nullptr);
    ~frmInput() override;

    /// Chooses a workbook through the main window's file dialog and previews it.
    void cmdBrowse_Click();
    /// Reads and checks the workbook at path and shows the preview (what the dialog's choice does).
    void loadFile(const QString &path);
    void cmdIn_Click();
    void cmdCancel_Click();
    /// Shows only the rows of one outcome (an index of ImportFilter::Show).
    void cboFilter_Click(int index);
    /// A refused row's reason, an update's changes (old → new), a row's notes, in a message box.
    void grdPreview_DblClick(const QModelIndex &index);
    /// Opens the log of an earlier import (its text in a message box when nothing opens it).
    void lstLog_DblClick(int row);

    QTabWidget *stbIn = nullptr;
    QLabel *lblFile = nullptr;
    QLineEdit *txtFile = nullptr;
    QPushButton *cmdBrowse = nullptr;
    QLabel *lblFilter = nullptr;
    QComboBox *cboFilter = nullptr;
    /// Above the grid: the headers of the workbook that are not imported, named.
    QLabel *lblUnmatched = nullptr;
    /// 性别 M/F/男性/女性 imported as 男/女.
    QCheckBox *chkSex = nullptr;
    QTableView *grdPreview = nullptr;
    /// The mapping step: each header of the workbook with the column it goes to.
    QTableWidget *grdMapping = nullptr;
    /// The last imports, newest first, by the first line of their logs.
    QListWidget *lstLog = nullptr;
    QLabel *lblInfo = nullptr;
    QLabel *lblCount = nullptr;
    QProgressBar *proBar = nullptr;
    QPushButton *cmdIn = nullptr;
    QPushButton *cmdCancel = nullptr;

    /// True while rows are read or written; 取消 clears it to ask for a stop.
    bool blnRunning = false;

    /// The checked rows of the workbook shown, or nullptr.
    const EmployeeImport *import() const { return m_import.get(); }
    const ImportPreview &preview() const { return m_preview; }
    /// Where the import logs are kept: a folder beside the program's settings.
    static QString logFolder();

protected:
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;
    void Form_QueryUnload(bool &cancel, UnloadMode mode) override;

private:
    void buildControls();
    void clearPreview();
    void showCounts();
    /// The end of a read or write on every path: buttons back, status and bar cleared.
    void endRun();
    /// Lets the window repaint and 取消 be pressed during a long step.
    void pumpEvents();
    /// Checks the rows of the sheet read again, with the choices remembered for its headers.
    void checkSheet();
    /// checkSheet, a failure said and the 导入 button left off.
    void recheck();
    void showMapping();
    /// A header's drop-down changed: the choice is remembered and the rows checked again.
    void cboMapping_Change(int row, const QString &column);
    EmployeeImport::Choices rememberedChoices() const;
    /// The log of the import just written; a failure to keep it is said, the import stands.
    void keepLog();
    void showLogs();
    /// After an import: offers to add the values the lists of 基础数据 lack.
    void offerListValues();
    /// The first size: every mapping row and the preview in view, within the screen.
    void sizeToScreen();

    ImportPreview m_preview;
    ImportFilter m_filter{m_preview};
    std::unique_ptr<EmployeeImport> m_import;
    std::shared_ptr<const SheetData> m_sheet; ///< the sheet as read, checked again when a choice changes
    QString m_path;
    bool m_written = false; ///< the rows shown are in the database; only their reasons remain
};
