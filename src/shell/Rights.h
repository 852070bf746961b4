#pragma once

#include <QString>

class QAction;
class QWidget;

/// What only a super user may use; an ordinary user finds it disabled, its reason beside it.
enum class SuperUse { Connection, Import, ChangeLog, Restore };

namespace Rights {

/// Whether the user logged in may use it.
bool mayUse(SuperUse use);
/// Why an ordinary user may not: "只有超级用户可以…".
QString reason(SuperUse use);
/// Enables entry for a user who may use it; else disables it, its tooltip naming the right.
void apply(QAction *entry, SuperUse use);
void apply(QWidget *control, SuperUse use);

} // namespace Rights
