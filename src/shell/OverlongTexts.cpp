/*
 * Writes values into worksheet cells and asks the user before the first overlong text is cut. The
 * consent and the list of cuts live in the object, so one object should serve one workbook: write
 * for each cell, then reportCuts once at the end.
 */
#include "OverlongTexts.h"

#include "formats/Workbook.h"
#include "platform/Desktop.h"

using namespace Qt::StringLiterals;

namespace {

// The closing message names this many cut cells, then their count.
constexpr qsizetype ListedCuts = 20;

} // namespace

// The number field is looked up in the member because the parameter has been moved from; this
// relies on m_fieldNames being declared first.
OverlongTexts::OverlongTexts(QStringList fieldNames)
    : m_fieldNames(std::move(fieldNames)), m_numberField(int(m_fieldNames.indexOf(u"员工编号"_s)))
{
}

QString OverlongTexts::whose(const QVariant &number, int sheetRow)
{
    // A null or empty number falls back to the sheet row.
    if (const QString text = number.toString(); !text.isEmpty())
        return u"员工编号为“%1”的员工"_s.arg(text);
    return u"工作表第%1行"_s.arg(sheetRow);
}

bool OverlongTexts::write(Worksheet &sheet, int row, int field, const QVariant &value, const QVariant &number)
{
    const int column = field + 1;
    // Only strings can be too long; other types are written as they are.
    if (value.typeId() != QMetaType::QString || Worksheet::fits(value.toString())) {
        sheet.setValue(row, column, value);
        return true;
    }
    const QString text = value.toString();
    const QString where = whose(number, row) + u"的“"_s + m_fieldNames.value(field) + u"”"_s;
    if (!m_cutAllowed) {
        const QString question = where + u"有%1个字符，超过了单元格能容纳的32767个字符。\r\n"_s.arg(text.size())
            + u"截为32767个字符（该单元格标为黄色）继续输出吗？之后超长的文本也这样截断，输出结束时一并列出。\r\n"_s
              u"选“否”中止输出，不保存文件。"_s;
        if (MsgBox(question, MsgButtons::YesNo, MsgIcon::Exclamation) != MsgResult::Yes)
            return false;
        m_cutAllowed = true;
    }
    sheet.setCutText(row, column, text);
    m_cuts << where + u"（原有%1个字符，保留%2个）"_s.arg(text.size()).arg(Worksheet::fitted(text).size());
    return true;
}

void OverlongTexts::reportCuts() const
{
    if (m_cuts.isEmpty())
        return;
    QString text = u"以下文本超过了单元格能容纳的32767个字符，已截断，单元格标为黄色：\r\n"_s
        + m_cuts.mid(0, ListedCuts).join(u"\r\n"_s);
    // With 21 cuts, 20 are listed and the total of 21 follows; exactly 20 need no total.
    if (m_cuts.size() > ListedCuts)
        text += u"\r\n……共%1处。"_s.arg(m_cuts.size());
    MsgBox(text, MsgButtons::Ok, MsgIcon::Information);
}
