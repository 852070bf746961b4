/*
 * Turns the global super-user flag into the enabled state and the tips of menu entries and
 * controls. apply reads the flag at the moment of the call and does not watch it, so it has to run
 * again after the flag changes.
 */
#include "Rights.h"

#include "modManage.h"

#include <QAction>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace Rights {

bool mayUse(SuperUse)
{
    return gIsSuper;
}

QString reason(SuperUse use)
{
    switch (use) {
    case SuperUse::Connection:
        return u"只有超级用户可以设置数据库连接"_s;
    case SuperUse::Import:
        return u"只有超级用户可以导入资料"_s;
    case SuperUse::ChangeLog:
        return u"只有超级用户可以查看变更记录"_s;
    case SuperUse::Restore:
        return u"只有超级用户可以恢复数据"_s;
    }
    return {};
}

void apply(QAction *entry, SuperUse use)
{
    const bool may = mayUse(use);
    entry->setEnabled(may);
    entry->setToolTip(may ? QString() : reason(use));
    entry->setStatusTip(may ? QString() : reason(use));
}

void apply(QWidget *control, SuperUse use)
{
    const bool may = mayUse(use);
    control->setEnabled(may);
    control->setToolTip(may ? QString() : reason(use));
}

} // namespace Rights
