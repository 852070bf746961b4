#pragma once

#include "shell/FixedDialog.h"

#include <QString>

#include <array>

class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;

// The department properties: a read-only summary of the department of the tree node gSelNode
// (its text the name and "(" head count ")") with the list of its own employees.
class frmProperty : public FixedDialog {
    Q_OBJECT
public:
    explicit frmProperty(QWidget *parent = nullptr);

    /// Opens the department editor at this department, through the main window.
    void cmdEdit_Click();
    void cmdExit_Click();

    QTabWidget *stbProperty;
    QWidget *fraBottom;
    QLabel *imgPic;
    QLabel *Label1;
    /// 0 部门职责:, 1 上层部门:, 2 人员数量:, 3 员工信息:
    std::array<QLabel *, 4> lblTxt{};
    /// 0 name, 1 duties, 2 parent, 3 head count.
    std::array<QLabel *, 4> lblProperty{};
    /// The list view: 员工编号, 姓名, 职务.
    QTreeWidget *lvwProperty;
    /// Two etched separators, each a grey line over a white one: 1/2 under the name, 4/7 under
    /// the head count.
    QFrame *Line1, *Line2, *Line4, *Line7;
    QPushButton *cmdEdit;
    QPushButton *cmdExit;

    QString strDeptName;

protected:
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

private:
    void buildControls();
};
