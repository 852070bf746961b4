#pragma once

#include "platform/EditorButtons.h"
#include "shell/FixedDialog.h"

#include <QString>

#include <array>

class DataGrid;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The reference lists editor: the lookup tables named in 可查询列表清单, one at a time in the
// grid, their first column edited in the value box. The tables reach SQL only by the names that
// list holds.
class frmBasic : public FixedDialog {
    Q_OBJECT
public:
    explicit frmBasic(QWidget *parent = nullptr);
    ~frmBasic() override;

    /// The table choice: opens the table named by the selected entry of cboFind in gRecordset2.
    void cboFind_Click();
    /// The five buttons: 0 添加, 1 删除, 2 保存, 3 取消, 4 关闭.
    void cmdEdit_Click(int index);
    void dgdFind_RowColChange();

    // Controls.
    QTabWidget *stbBasic = nullptr;
    DataGrid *dgdFind = nullptr;
    QGroupBox *FraButtom = nullptr;
    QComboBox *cboFind = nullptr;
    QLineEdit *txtFind = nullptr;
    /// 0 the value box's label (captioned with the chosen table), 2 the table list's label;
    /// the window has no label 1.
    std::array<QLabel *, 3> lblFind{};
    std::array<QPushButton *, 5> cmdEdit{};

    // Window state.
    /// The table chosen in cboFind.
    QString strTableName;
    /// True from 添加 until a save or 取消.
    bool blnAdding = false;

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool &cancel, UnloadMode mode) override;
    void Form_Unload(bool &cancel) override;

private:
    void buildControls();
    void cmdAdd();
    void cmdDelete();
    /// True when the value was written.
    bool cmdSave();
    /// Something typed while adding, or a value changed from the stored one.
    bool hasChanges() const;
    void cmdCancel();
    /// The end of 添加, 删除, 保存 and 取消: grid and 添加 enabled exactly when not adding.
    void closingStep();
    bool hasCurrentRecord() const;
    /// The first column of the current record, "" when there is none.
    QString currentValue() const;

    EditorButtons m_buttons;
    /// A table of the list is open in gRecordset2: only then do the editing buttons act (with
    /// an empty list gRecordset2 still holds the list of tables itself).
    bool m_tableOpen = false;
    /// Set while 保存 writes: the moves of the record set then are not the user's.
    bool m_saving = false;
};
