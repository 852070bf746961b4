#pragma once

#include "support/AppFixture.h"
#include "support/Departments.h"
#include "support/MainStandIn.h"
#include "support/TestProgramDir.h"

#include "data/Connection.h"

/// The main window as the exchange windows see it, recording the refreshes asked of it in order
/// and whether the shared connection was open at each.
class FakeMain : public MainStandIn {
public:
    void ManageLoad(qint16 mode) override
    {
        MainStandIn::ManageLoad(mode);
        calls.append(QStringLiteral("ManageLoad(") + QString::number(mode) + u')');
        connectionOpenAtRefresh.append(gConnection->isOpen());
    }
    void AddTreeView() override
    {
        MainStandIn::AddTreeView();
        calls.append(QStringLiteral("AddTreeView"));
        connectionOpenAtRefresh.append(gConnection->isOpen());
    }

    QStringList calls;
    QList<bool> connectionOpenAtRefresh;
};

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

/// A fresh database with the department 销售部 (id 1), and the path of a workbook to write.
struct SalesDepartment {
    SalesDepartment()
    {
        db.open(dir.connectionString());
        addDepartment(db, 1, QStringLiteral("销售部"));
    }
    TestProgramDir dir;
    Connection db;
    const QString path = dir.path() + QStringLiteral("/in.xlsx");
};
