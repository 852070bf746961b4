/*
 * Enables and disables an editor's grid, buttons and value box for its current mode. No mode is
 * stored here, so the window passes its state in on each call.
 */
#include "EditorButtons.h"

#include <QWidget>

namespace {

void enable(QWidget *control, bool enabled)
{
    if (control)
        control->setEnabled(enabled);
}

} // namespace

void EditorButtons::browse(bool hasRecord) const
{
    enable(m_controls.grid, true);
    enable(m_controls.add, true);
    enable(m_controls.cancel, false);
    // Browsing and moving between records share one rule for these three controls.
    followRecord(hasRecord);
}

void EditorButtons::adding() const
{
    enable(m_controls.grid, false);
    enable(m_controls.add, false);
    enable(m_controls.remove, false);
    enable(m_controls.save, true);
    enable(m_controls.cancel, true);
    enable(m_controls.field, true);
}

void EditorButtons::followRecord(bool hasRecord) const
{
    enable(m_controls.remove, hasRecord);
    enable(m_controls.save, hasRecord);
    enable(m_controls.field, hasRecord);
}

void EditorButtons::followMode(bool isAdding) const
{
    enable(m_controls.grid, !isAdding);
    enable(m_controls.add, !isAdding);
}
