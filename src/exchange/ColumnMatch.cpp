#include "ColumnMatch.h"

#include "core/Value.h"

using namespace Qt::StringLiterals;

namespace ColumnMatch {

const QHash<QString, QString> &synonyms()
{
    // The names offices give the columns in their own workbooks, with the column each means.
    // Keys are written as normalised() leaves them (no blanks, no colon).
    static const QHash<QString, QString> table = [] {
        const std::pair<const char16_t *, const char16_t *> pairs[] = {
            // the employee number
            {u"工号", u"员工编号"}, {u"职工编号", u"员工编号"}, {u"人员编号", u"员工编号"}, {u"职工号", u"员工编号"},
            {u"编号", u"员工编号"}, {u"员工号", u"员工编号"},
            // the department
            {u"部门", u"隶属部门"}, {u"所在部门", u"隶属部门"}, {u"单位", u"隶属部门"}, {u"所属部门", u"隶属部门"},
            {u"部门名称", u"隶属部门"},
            // the person
            {u"名字", u"姓名"}, {u"员工姓名", u"姓名"}, {u"职工姓名", u"姓名"},
            {u"出生年月", u"出生日期"}, {u"生日", u"出生日期"}, {u"出生年月日", u"出生日期"},
            {u"身份证", u"身份证号"}, {u"身份证号码", u"身份证号"}, {u"公民身份号码", u"身份证号"},
            {u"电话", u"联系电话"}, {u"手机", u"联系电话"}, {u"联系方式", u"联系电话"}, {u"手机号", u"联系电话"},
            {u"手机号码", u"联系电话"}, {u"电话号码", u"联系电话"},
            {u"邮箱", u"电子邮件"}, {u"email", u"电子邮件"}, {u"e-mail", u"电子邮件"},
            {u"住址", u"地址"}, {u"家庭住址", u"地址"}, {u"通讯地址", u"地址"},
            {u"邮政编码", u"邮编"},
            {u"文化程度", u"学历"}, {u"参加工作时间", u"何时工作"}, {u"参加工作日期", u"何时工作"},
            {u"入职日期", u"入本单位日期"}, {u"进单位时间", u"入本单位日期"},
            // leaving
            {u"退休日期", u"离职日期"}, {u"离退休日期", u"离职日期"}, {u"退休时间", u"离职日期"},
            {u"离职时间", u"离职日期"}, {u"离退休类别", u"离职类别"},
            // bank
            {u"银行账号", u"银行帐号"}, {u"银行卡号", u"银行帐号"}, {u"开户银行", u"银行名称"}, {u"开户行", u"银行名称"},
            {u"说明", u"备注"},
        };
        QHash<QString, QString> out;
        for (const auto &[name, column] : pairs)
            out.insert(normalised(QString::fromUtf16(name)), QString::fromUtf16(column));
        return out;
    }();
    return table;
}

QString normalised(const QString &header)
{
    // NFKC turns full-width letters, digits, colons and blanks into their plain forms.
    const QString plain = header.normalized(QString::NormalizationForm_KC);
    QString out;
    out.reserve(plain.size());
    for (const QChar c : plain)
        if (!c.isSpace())
            out.append(c);
    while (out.endsWith(u':'))
        out.chop(1);
    for (QChar &c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return out;
}

QString column(const QString &header, const QStringList &columns)
{
    const QString key = normalised(header);
    if (key.isEmpty())
        return {};
    for (const QString &name : columns)
        if (normalised(name) == key)
            return name;
    const auto synonym = synonyms().constFind(key);
    if (synonym != synonyms().constEnd() && columns.contains(*synonym))
        return *synonym;
    return {};
}

int headerRow(const SheetData &sheet, const QStringList &columns)
{
    for (const SheetRow &row : sheet.rows) {
        if (row.number > HeaderSearchRows)
            break;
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

int firstTable(const std::vector<SheetData> &sheets)
{
    const QStringList required{u"员工编号"_s, u"姓名"_s};
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (headerRow(sheets[i], required) > 0)
            return int(i);
    return 0;
}

} // namespace ColumnMatch
