#pragma once

#include "platform/Form.h"

// The employee record form.
class frmEdit : public Form {
    Q_OBJECT
public:
    explicit frmEdit(QWidget *parent = nullptr);

    /// Shows the employee whose number is gCurEmpNo.
    void subLoad();
    /// Empties the fields (not the department, 离职类别 or 状态).
    void subClear();
    /// The five buttons: 0 添加, 1 保存, 2 取消, 3 删除, 4 关闭.
    void cmdEdit_Click(int index);
    // (controls and the rest: to be completed by the form's implementation)
};
