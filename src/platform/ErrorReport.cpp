/*
 * Turns a runtime error into one message box, its number above its description.
 */
#include "ErrorReport.h"

#include "Desktop.h"

using namespace Qt::StringLiterals;

void showErrorReport(const RuntimeError &error)
{
    MsgBox(u"错误："_s + QString::number(error.number()) + u"\r\n"_s + error.description(), MsgButtons::Ok,
           MsgIcon::Exclamation, u"运行错误"_s);
}
