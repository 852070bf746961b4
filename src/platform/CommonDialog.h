#pragma once

#include <QString>

/// The common file dialog as the windows use it: set the title, filter and file name, show it,
/// read FileName. Goes through the desktop seam.
class CommonDialog {
public:
    QString DialogTitle;
    QString Filter;   ///< "描述|*.ext|..."
    int FilterIndex = 1;
    QString FileName;
    QString InitDir;

    /// True when the user picked a file (FileName holds its full path); false when cancelled.
    bool showOpen();
    bool showSave();
};

/// Turns "bmp位图(*.bmp)|*.bmp|..." into a Qt file-dialog filter.
QString qtFileFilter(const QString &vbFilter);
