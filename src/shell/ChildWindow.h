#pragma once

class QWidget;

/// Makes a window a dialog that the main window owns: the window manager keeps it above the
/// main window and out of the task bar, and cannot minimise it alone (which would leave a
/// disabled main window with no way back). Does nothing while no main window is loaded.
void keepAboveMainWindow(QWidget *window);
