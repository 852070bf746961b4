#pragma once

#include "support/AppFixture.h"

#include "data/Connection.h"
#include "platform/CommonDialog.h"
#include "platform/ImageList.h"
#include "platform/TreeView.h"
#include "shell/MainServices.h"

#include <QWidget>

/// The main window as the exchange windows see it: its frame (to be disabled), the file
/// dialog, the image list, and a record of the refreshes asked of it.
class FakeMain : public MainServices {
public:
    FakeMain() { setMainWindow(this); }
    ~FakeMain() override { setMainWindow(nullptr); }

    QWidget *window() override { return &frame; }
    void ManageLoad(qint16 mode) override
    {
        calls.append(QStringLiteral("ManageLoad(") + QString::number(mode) + u')');
        connectionOpenAtRefresh.append(gConnection->isOpen());
    }
    void AddTreeView() override
    {
        calls.append(QStringLiteral("AddTreeView"));
        connectionOpenAtRefresh.append(gConnection->isOpen());
    }
    TreeView &tvwManage() override { return tree; }
    void setStatusPanel3(const QString &) override {}
    const ImageList &iltPic() override { return images; }
    CommonDialog &cdgMain() override { return dialog; }
    void mnuPopMenuA_Click(int) override {}

    QWidget frame;
    TreeView tree{&frame};
    ImageList images = makeIltPic();
    CommonDialog dialog;
    QStringList calls;
    QList<bool> connectionOpenAtRefresh;
};

/// Inserts a department with the given id.
inline void addDepartment(Connection &db, int id, const QString &name, const QString &parent = {}, int level = 1)
{
    db.execute(QStringLiteral("insert into 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) values (?, ?, ?, '', ?)"),
               {id, name, parent.isNull() ? QStringLiteral("") : parent, level});
}

/// Inserts an employee; extra names further columns and their values.
inline void addEmployee(Connection &db, const QString &number, const QString &name, int department,
                        const QList<std::pair<QString, QVariant>> &extra = {})
{
    QString columns = QStringLiteral("员工编号, 姓名, 隶属部门, 离职类别, 状态, 照片路径");
    QString marks = QStringLiteral("?, ?, ?, '', '', ''");
    QVariantList values{number, name, department};
    for (const auto &[column, value] : extra) {
        columns += QStringLiteral(", ") + quoteIdentifier(column);
        marks += QStringLiteral(", ?");
        values.append(value);
    }
    db.execute(QStringLiteral("insert into 员工详细资料 (") + columns + QStringLiteral(") values (") + marks + u')', values);
}
