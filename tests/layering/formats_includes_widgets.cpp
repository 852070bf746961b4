// Built only by the layering test, which expects it not to compile: the workbook code is Qt Core
// only, so GUI-free rules that read or write workbooks build without Widgets.
#include "formats/Workbook.h"
#include <QWidget>
