/*
 * Finds which known column a workbook heading means, and with that which row and which sheet hold
 * the employee table. column() compares a heading with the wanted names first and with the
 * synonyms second. headerRow() applies it to the cells of the top rows, and firstTable() applies
 * headerRow() to each sheet in turn. Headings, names and synonyms all pass through normalised()
 * before they are compared, so a change there affects every match.
 */
#include "ColumnMatch.h"

#include "core/Value.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace ColumnMatch {

// Built on the first call and shared afterwards. To teach it a new heading, add the text to the
// line of its column.
const QHash<QString, QString> &synonyms()
{
    // The names offices give the columns in their own workbooks, with the column each means.
    // Keys are written as normalised() leaves them (no blanks, no colon).
    static const QHash<QString, QString> table = [] {
        // One line per column of the view, in its order: the column, then what offices call it.
        // 帐 and 账, full-width and plain brackets, blanks and a trailing colon compare alike.
        const std::pair<const char16_t *, std::vector<const char16_t *>> names[] = {
            {u"员工编号", {u"工号", u"职工编号", u"人员编号", u"职工号", u"编号", u"员工号", u"人员代码", u"职工代码"}},
            {u"隶属部门", {u"部门", u"所在部门", u"单位", u"所属部门", u"部门名称", u"所在单位", u"工作单位", u"科室"}},
            {u"姓名", {u"名字", u"员工姓名", u"职工姓名", u"人员姓名"}},
            {u"性别", {}},
            {u"出生日期", {u"出生年月", u"生日", u"出生年月日", u"出生时间", u"出生年月(日)"}},
            {u"年龄", {u"年纪", u"岁数", u"年龄(岁)"}},
            {u"民族", {u"族别"}},
            {u"籍贯", {u"原籍", u"出生地"}},
            {u"身份证号", {u"身份证", u"身份证号码", u"公民身份号码", u"身份号码", u"证件号码"}},
            {u"政治面貌", {u"政治面目", u"党派"}},
            {u"户口性质", {u"户籍性质", u"户口类别"}},
            {u"户口", {u"户籍", u"户口所在地", u"户籍所在地", u"户籍地址"}},
            {u"学历", {u"文化程度", u"最高学历"}},
            {u"专业", {u"所学专业"}},
            {u"毕业院校", {u"毕业学校", u"学校"}},
            {u"电脑水平", {u"计算机水平"}},
            {u"外语语种", {u"外语"}},
            {u"外语水平", {u"外语等级"}},
            {u"特长", {u"专长"}},
            {u"何时工作", {u"参加工作时间", u"参加工作日期", u"工作时间", u"参工时间"}},
            {u"入本单位日期", {u"进厂时间", u"入厂时间", u"进单位时间", u"入职时间", u"入职日期", u"到岗时间",
                               u"进厂日期", u"入厂日期", u"进本单位时间"}},
            {u"职务", {u"岗位", u"职位"}},
            {u"职责", {u"工作职责", u"岗位职责"}},
            {u"行政级别", {u"级别"}},
            {u"工资等级", {u"工资级别", u"薪级"}},
            {u"联系电话", {u"电话", u"手机", u"联系方式", u"手机号", u"手机号码", u"电话号码"}},
            {u"电子邮件", {u"邮箱", u"email", u"e-mail", u"电子邮箱"}},
            {u"邮编", {u"邮政编码"}},
            {u"地址", {u"家庭住址", u"住址", u"现住址", u"通讯地址", u"家庭地址", u"联系地址"}},
            {u"配偶姓名", {u"爱人姓名", u"配偶"}},
            {u"配偶年龄", {u"爱人年龄"}},
            {u"配偶单位", {u"爱人单位", u"配偶工作单位"}},
            {u"合同号", {u"合同编号", u"劳动合同号"}},
            {u"合同签订日期", {u"合同开始日期", u"签订日期"}},
            {u"合同终止日期", {u"合同结束日期", u"合同到期日期", u"终止日期"}},
            {u"社保证号", {u"社保号", u"社会保障号"}},
            {u"养老保险号", {u"养老保险编号"}},
            {u"医保证号", {u"医保号", u"医疗保险号"}},
            {u"就业证号", {u"就业证编号"}},
            {u"暂住证号", {u"居住证号"}},
            {u"银行名称", {u"开户银行", u"开户行"}},
            {u"银行帐号", {u"银行卡号", u"工资卡号", u"工资帐号"}},
            {u"个人简历", {u"简历", u"工作简历"}},
            {u"离职类别", {u"离退休类别", u"离职类型", u"退休类别"}},
            {u"离职日期", {u"退休(离职)日期", u"退休日期", u"退休时间", u"离退休时间", u"离职时间", u"离退休日期",
                           u"离岗日期"}},
            {u"状态", {u"人员状态"}},
            {u"照片路径", {u"照片"}},
            {u"备注", {u"说明"}},
        };
        // Turns the list round, from each synonym to its column. A synonym entered under two
        // columns would end up with the later one, so each should stand on one line only.
        QHash<QString, QString> out;
        for (const auto &[column, others] : names)
            for (const char16_t *name : others)
                out.insert(normalised(QString::fromUtf16(name)), QString::fromUtf16(column));
        return out;
    }();
    return table;
}

// Two headings count as equal when this gives the same text for both: "银行账号 ：" and "银行帐号" both
// become "银行帐号". A heading of nothing but blanks and colons becomes empty.
QString normalised(const QString &header)
{
    // NFKC turns full-width letters, digits, colons and blanks into their plain forms.
    const QString plain = header.normalized(QString::NormalizationForm_KC);
    QString out;
    out.reserve(plain.size());
    for (const QChar c : plain)
        if (!c.isSpace())
            out.append(c);
    // Done after the blanks are gone, so a colon followed by a space is still at the end. A colon
    // inside the heading stays.
    while (out.endsWith(u':'))
        out.chop(1);
    // 账 is the newer form of 帐; square and lenticular brackets are written for round ones.
    for (QChar &c : out) {
        if (c == u'账')
            c = u'帐';
        else if (c == u'【' || c == u'〔' || c == u'[')
            c = u'(';
        else if (c == u'】' || c == u'〕' || c == u']')
            c = u')';
    }
    // Lowers only the plain letters A to Z; full-width ones have already become plain above.
    // "E-Mail" thus meets the synonym "e-mail".
    for (QChar &c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return out;
}

// Returns the name as spelt in columns, or an empty string when nothing fits. The wanted names are
// tried before the synonyms, so a heading that is itself a wanted column is never led to another.
QString column(const QString &header, const QStringList &columns)
{
    const QString key = normalised(header);
    if (key.isEmpty())
        return {};
    for (const QString &name : columns)
        if (normalised(name) == key)
            return name;
    const auto synonym = synonyms().constFind(key);
    // A synonym counts only if the caller wants its column: "工号" gives 员工编号 when that is in
    // columns, and nothing otherwise.
    if (synonym != synonyms().constEnd() && columns.contains(*synonym))
        return *synonym;
    return {};
}

// Returns the number of the first row naming both 员工编号 and 姓名, or 0 if there is none. The columns
// passed must include both names, or no row can qualify. The early stop expects rows in ascending
// order.
int headerRow(const SheetData &sheet, const QStringList &columns)
{
    for (const SheetRow &row : sheet.rows) {
        if (row.number > HeaderSearchRows)
            break;
        // Reset for each row, as both headings must stand on the same one. A row with "工号" and
        // "姓名" qualifies through the synonym.
        bool number = false, name = false;
        for (const auto &[at, value] : row.cells) {
            const QString matched = column(Value::toText(value), columns);
            number = number || matched == u"员工编号";
            name = name || matched == u"姓名";
        }
        if (number && name)
            return row.number;
    }
    return 0;
}

// Gives the index of the first sheet with a usable header row. The result is also 0 when no sheet
// has one or the list is empty, so 0 alone does not show that a table was found.
int firstTable(const std::vector<SheetData> &sheets)
{
    const QStringList required{u"员工编号"_s, u"姓名"_s};
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (headerRow(sheets[i], required) > 0)
            return int(i);
    return 0;
}

} // namespace ColumnMatch
