#pragma once
// What the main window's source files share: the column list of a department or company list,
// the frame icons.

#include "core/Value.h"
#include "platform/Form.h"
#include "platform/Twips.h"

#include <QLabel>
#include <QString>

namespace frmInfoShared {

using namespace Qt::StringLiterals;

/// The section of the main window's per-user settings.
inline const QString SettingsSection = u"Settings"_s;
/// Whether 含下属部门 is ticked ("1") or not ("0").
inline const QString SubDeptsKey = u"SubDepartments"_s;

/// The column list of a department or whole-company list.
inline const QString AllColumns = u"*"_s;

/// A 16 x 16 image placed at (left, top) twips.
inline QLabel *makeImage(QWidget *parent, int left, int top)
{
    auto *image = new QLabel(parent);
    image->setGeometry(Twips::toPx(left), Twips::toPx(top), 16, 16);
    return image;
}

/// The open window of this kind, or a new one: one window of each kind that the main window
/// opens this way.
template <class W>
W *openWindow()
{
    for (Form *form : Form::forms())
        if (auto *window = qobject_cast<W *>(form); window && window->isLoaded())
            return window;
    return new W;
}

} // namespace frmInfoShared
