#pragma once

#include "employee/EmployeeSave.h"
#include "data/Recordset.h"
#include "printing/RecordCard.h"
#include "platform/Form.h"
#include "platform/TextBox.h"
#include "shell/AutoNew.h"

#include <QDate>
#include <QString>
#include <QVariantList>

#include <array>
#include <vector>

class DatePicker;
class PictureBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QAction;
class QPushButton;
class QTabWidget;

// The employee record form.
//
// Every field control is paired with the label of the same index in its label array; the
// label's caption is the column the control shows and writes (for a drop-down also the reference
// table of its list). Load, save and clear walk the arrays and read the column from the caption.
class frmEdit : public Form {
    Q_OBJECT
public:
    explicit frmEdit(QWidget *parent = nullptr);
    ~frmEdit() override;

    /// Shows the employee whose number is gCurEmpNo.
    void subLoad();
    /// Empties the fields (not the department, 离职类别 or 状态).
    void subClear();
    /// The five buttons: 0 添加, 1 保存, 2 取消, 3 删除, 4 关闭.
    void cmdEdit_Click(int index);

    // Events of the field controls, by index as the control arrays have them.
    void cboPersonal_GotFocus(int index);
    void txtDate_LostFocus(int index);
    void DTPDate_Change(int index, const QDate &value);
    void txtCorp_LostFocus(int index);
    /// 0 添加照片, 1 清除照片.
    void cmdPersonal_Click(int index);
    /// 变更记录: the history of the employee shown, in a window of its own.
    void mnuHistory_Click();
    void mnuDeath_Click();
    /// Leaving 身份证号 (index 0): a valid number fills an empty 出生日期 and 性别, and an empty
    /// 年龄 from its birth date when 出生日期 shows that date.
    void TxtPersonal_LostFocus(int index);
    /// Ctrl+P: the record card of what the form shows, in the print preview.
    void printCard();
    /// The card of what the form shows: every field by its label's caption, and the photo.
    CardRecord shownCard() const;

    // Controls. The frames are numbered as the form numbers them: 2 当前记录, 3 一寸照片.
    std::array<QGroupBox *, 4> fraEdit{};
    QComboBox *cboManage = nullptr;
    QLabel *lblCboManage = nullptr;
    QTabWidget *stbEdit = nullptr;
    std::array<TextBox *, 23> TxtPersonal{};
    std::array<QLabel *, 23> lblTxtPersonal{};
    std::array<QComboBox *, 15> cboPersonal{};
    std::array<QLabel *, 15> lblCboPersonal{};
    std::array<QLineEdit *, 6> txtDate{};
    std::array<QLabel *, 6> lblDate{};
    std::array<DatePicker *, 6> DTPDate{};
    std::array<QLineEdit *, 4> txtCorp{};
    std::array<QLabel *, 4> lblCorp{};
    /// The separator lines: page 0 above 配偶姓名; page 1 above 行政级别 and above 社保证号.
    std::array<QFrame *, 3> linEdit{};
    PictureBox *imgPersonal = nullptr;
    std::array<QPushButton *, 2> cmdPersonal{};
    std::array<QPushButton *, 5> cmdEdit{};
    QAction *mnuHistory = nullptr;
    /// 去世登记(&D)...: the death of the employee shown, or its undo (the top frame's context menu).
    QAction *mnuDeath = nullptr;

    // Window state.
    /// The department id of each entry of cboManage, in list order.
    std::vector<qint16> intDeptId;
    /// True from 添加 until a successful save or 取消.
    bool blnAdding = false;
    /// Full path of the picture shown in imgPersonal, or empty.
    QString strPhotoPath;
    /// The picture chosen or removed since the load, stored at the next save (a null one removes).
    std::optional<StoredPhoto> mChosenPhoto;
    /// Shows the stored picture, else the file at strPhotoPath.
    void showStoredPhoto();
    /// The record's stored row as subLoad or the last save left it (empty while adding), so a
    /// save or delete can tell that another user changed the record meanwhile.
    QVariantList mStoredRow;
    /// The department of the record as subLoad last read it.
    QString strLoadedDept;

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool &cancel, UnloadMode mode) override;
    void Form_Unload(bool &cancel) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Cell;
    /// The characters a number box takes.
    static constexpr int NumberLength = 3;
    /// 年龄 and 配偶年龄 are stored; 工龄 and 本单位工龄 are shown only.
    static constexpr int BoundNumberBoxes = 2;
    /// 离职类别 and 状态: written as typed, never NULL, not cut.
    static constexpr int LeaveKindList = 13;
    static constexpr int StatusList = 14;
    /// cboPersonal(0..12) follow the text rule.
    static constexpr int StoredListsCut = 13;

    /// Shows text in an editable drop-down, selecting the list entry that equals it.
    static void setComboText(QComboBox *box, const QString &text);
    void buildControls();
    void installPrintShortcut();
    QWidget *makeField(QWidget *parent, const Cell &cell, QLabel *&label);
    void addRow(QGridLayout *grid, int row, QWidget *parent, std::initializer_list<Cell> cells);
    void addSeparator(QGridLayout *grid, int row, QWidget *parent, int index);
    QGroupBox *buildPhotoFrame(QWidget *parent);

    void cmdAdd();
    /// True when the record was written.
    bool cmdSave();
    /// The save's steps; cmdSave adds what the clerk is told when the record or the session
    /// went away under it (the typed input stays in the form).
    bool saveRecord();
    void cmdCancel();
    void cmdDelete();

    /// Opens the window's record set on sql (closing it first when open).
    Recordset &openRecordset(const QString &sql, const QVariantList &params = {});
    void closeRecordset();
    /// Rewrites the tree node of the department at list position p with its name and head
    /// count as stored now.
    void setDepartmentNode(int position);
    void resetPhoto();
    /// Validation message: error icon, OK; the focus goes to the named control.
    void refuse(const QString &text, QWidget *focus);

    // Binding (frmEditBinding.cpp).
    /// Every bound column with what its control shows now, in the order a save writes them.
    EmployeeFields fields() const;
    /// The control that shows the column.
    QWidget *boxOf(const QString &column) const;
    /// Remembers what every bound control shows now, as the stored record gives it.
    void rememberShown();

    /// What each bound column showed at the last load or save (empty while adding): a save writes
    /// only the columns whose control shows something else, so that an unchanged record is saved
    /// byte for byte as it was.
    ShownFields mShown;
    /// What the form showed when it last held nothing unsaved: after the load of the window or of
    /// a record, a save, or an emptying. Closing asks before it drops anything else.
    ShownFields mBaseline;
    /// The user changed a field since mBaseline and the form can save (保存 is enabled).
    bool hasUnsavedChanges() const;

    // 身份证号 (frmEditIdCard.cpp).
    /// The questions about 身份证号 once the form's own checks have passed: a number that is not
    /// valid or disagrees with 出生日期 or 性别, then a number another employee holds. False when
    /// the user answers 否 (the focus is then in the box and nothing is written).
    bool confirmIdCard(const EmployeeSave &save);
    /// A save by its access key (or from the close question) leaves the focus in 身份证号: the
    /// fields leaving the box fills are filled before the save reads them.
    void fillFromIdCardBeforeSave();
    /// 年龄 as 出生日期 gives it today, when the box holds a date (else the age box is left).
    void ageFromBirthDate();
    /// Asks whether to save in spite of what text says; 否 puts the focus in 身份证号.
    bool askSaveAnyway(const QString &text);

    AutoNew<Recordset> mrsEdit;
};
