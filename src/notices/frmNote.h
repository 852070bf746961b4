#pragma once

#include "data/Connection.h"
#include "data/Recordset.h"
#include "platform/Form.h"

#include <QString>

#include <array>
#include <optional>

class DataGrid;
class QLabel;
class QPushButton;
class TextBox;

// The notice board editor: one notice at a time in the bound boxes, every notice in the grid,
// an action bar and a navigation bar. It works on a connection of its own, open from its load to
// its unload, and writes through a static record set whose pending changes 更新 sends as a batch.
class frmNote : public Form {
    Q_OBJECT
public:
    explicit frmNote(QWidget *parent = nullptr);
    ~frmNote() override;

    // Buttons.
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdUpdate_Click();
    void cmdCancel_Click();
    void cmdDelete_Click();
    void cmdRefresh_Click();
    void cmdClose_Click();
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();

    /// The window's key table, seen before the focused control; true when the key acted.
    bool Form_KeyDown(int keyCode, Qt::KeyboardModifiers shift);

    // Controls. The boxes and labels are numbered as the window numbers them: 0 ID, 2 内容.
    std::array<TextBox *, 3> txtFields{};
    std::array<QLabel *, 3> lblLabels{};
    DataGrid *grdDataGrid = nullptr;
    QWidget *picButtons = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdEdit = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdRefresh = nullptr;
    QPushButton *cmdClose = nullptr;
    QPushButton *cmdUpdate = nullptr;
    QPushButton *cmdCancel = nullptr;
    QWidget *picStatBox = nullptr;
    QPushButton *cmdFirst = nullptr;
    QPushButton *cmdPrevious = nullptr;
    QPushButton *cmdNext = nullptr;
    QPushButton *cmdLast = nullptr;
    QLabel *lblStatus = nullptr;

    /// The notices, on the window's own connection.
    Recordset *adoPrimaryRS = nullptr;
    /// The window's own connection (closed once the window has unloaded).
    const Connection &connection() const { return m_connection; }

    /// True from 添加 until 更新 or 取消.
    bool blnAdding = false;
    /// True from 编辑 until 更新 or 取消.
    bool blnEditing = false;

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_QueryUnload(bool &cancel, UnloadMode mode) override;
    void Form_Unload(bool &cancel) override;
    void Form_Activate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    QPushButton *addButton(QWidget *bar, const QString &name, const QString &caption, int place);
    QPushButton *addPictureButton(const QString &name, const QString &caption, int left);
    /// Shows the browsing layout (true) or the adding and editing layout (false).
    void subToggleButtons(bool browsing);
    void sizeGridColumns();
    void adoPrimaryRS_MoveComplete();
    /// lblStatus: "Record: " and the current notice's position (none without a current notice).
    void showPosition();
    /// The bound boxes show the current notice; with none they are empty and take no typing.
    void showCurrentRecord();
    /// A box's edit reaches its column of the current notice.
    void txtFields_Change(int index);
    /// Runs a button's work; a failure shows its description alone.
    template <class Step>
    void reportFailure(Step &&step);

    Connection m_connection;
    /// The notice that was current at the last 添加 that found one.
    std::optional<Bookmark> m_bookmark;
    bool m_framed = false;
    /// The user typed into the current notice since it was shown.
    bool m_typed = false;
};
