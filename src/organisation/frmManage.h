#pragma once

#include "platform/EditorButtons.h"
#include "shell/FixedDialog.h"
#include "shell/AutoNew.h"

#include "data/Recordset.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class DataGrid;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// The department editor: the grid of departments on gRecordset2 and the fields of the selected
// one. The captions of lblUser(0..2) name the columns of txtUser(0..2).
// Controls and state are public so that the main window and the tests can reach them.
class frmManage : public FixedDialog {
    Q_OBJECT
public:
    explicit frmManage(QWidget *parent = nullptr);
    ~frmManage() override;

    /// Fills the fields and the parent list from the grid's current record; nothing while adding.
    void dgdFind_RowColChange();
    /// The level the department gets under the chosen parent.
    void cboUser_Click();
    /// 1 添加, 2 删除, 3 保存, 4 取消.
    void cmdEdit_Click(int index);
    void cmdEnd_Click();

    QTabWidget *stbManage;
    DataGrid *dgdFind;
    QGroupBox *FraBottom;
    /// 0 name (QLineEdit), 1 level (QLineEdit, display only), 2 duties (QPlainTextEdit).
    std::array<QWidget *, 3> txtUser{};
    std::array<QLabel *, 3> lblUser{};
    QComboBox *cboUser;
    QLabel *lblCboUser;
    /// Indices 1..4 as the buttons are numbered; 0 is unused.
    std::array<QPushButton *, 5> cmdEdit{};
    QPushButton *cmdEnd;

    bool blnAdding = false;
    QString strOldName;
    QString strParent;
    /// intLevel[i]: the stored level of the department of parent-list entry i (entry 0 unused).
    std::vector<qint16> intLevel;

    QLineEdit *nameBox() const;
    QLineEdit *levelBox() const;
    QPlainTextEdit *dutiesBox() const;

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool &cancel, UnloadMode mode) override;
    void Form_Unload(bool &cancel) override;
    void keyPressEvent(QKeyEvent *event) override;
    void Form_Resize() override;

private:
    void buildControls();
    void placeControls();
    void cmdAdd();
    void cmdDelete();
    /// True when the department was written.
    bool cmdSave();
    void cmdCancel();
    /// Clears the parent list, puts "无上层" at entry 0 and selects it.
    void startParentList();
    struct ParentEntry {
        QString name;
        qint16 level;
    };
    /// The departments of the private record set, in its order.
    std::vector<ParentEntry> readParents();
    /// Appends departments to the parent list, selecting the one named parent (trimmed) when given.
    void appendParents(const std::vector<ParentEntry> &entries, const QString &parent);
    /// The name, the parent and the duties as the fields show them.
    QStringList fieldsShown() const;
    /// What the fields show now counts as nothing to save.
    void markUnchanged();
    bool hasChanges() const;
    Recordset &openPrivate(const QString &sql, const QVariantList &params = {});
    /// Runs a write of the rules, then gRecordset2 reads the table again (its first row current);
    /// when the write fails, gRecordset2 reads the table again and stands on the department
    /// with id keep (when given), and the error goes on to the caller.
    void writeThenRequery(const std::function<void()> &write, int keep);
    /// Moves gRecordset2 to the department with this id, if it is there.
    void positionOn(int id);
    void refuse(const QString &text, QWidget *focus = nullptr);

    EditorButtons m_buttons;
    AutoNew<Recordset> m_rs;
    bool m_quiet = false; ///< the grid's row changes are not handled (a step of ours moves it)
    int m_shownId = -1;   ///< the department the fields describe; -1 for none
    QStringList m_unchanged;
};
