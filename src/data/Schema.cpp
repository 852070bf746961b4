/*
 * Holds the program's database layout as constant column tables and turns it into SQL text;
 * nothing here opens or changes a database. The column arrays become Table values, and
 * createStatement renders those as CREATE TABLE statements. Three groups come out separately: the
 * base schema with its view and indexes, the later tables with their indexes, and the photo table.
 * The lists of employee column names are derived from the same employee array, so a column added
 * there reaches the table, the view and those lists together.
 */
#include "data/Schema.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "text/Password.h"
#include "core/Value.h"

#include <QFile>
#include <QFileInfo>

namespace {

struct ColumnDef {
    const char16_t *name;
    // Pasted unchanged after the column name, so it may also carry constraints and defaults, as in
    // INTEGER PRIMARY KEY AUTOINCREMENT. SQLite does not enforce a VARCHAR width by itself.
    const char16_t *type;
};

// 员工详细资料 in reading order: identity, person, origin and education, work, contact, family,
// contract and insurance numbers, bank, leaving, photo and remarks.
const ColumnDef employeeTable[] = {
    {u"员工编号", u"VARCHAR(20)"},
    {u"隶属部门", u"SMALLINT"},
    {u"姓名", u"VARCHAR(20)"},
    {u"性别", u"VARCHAR(2)"},
    {u"出生日期", u"DATE"},
    {u"年龄", u"SMALLINT"},
    {u"民族", u"VARCHAR(20)"},
    {u"籍贯", u"VARCHAR(50)"},
    {u"身份证号", u"VARCHAR(18)"},
    {u"政治面貌", u"VARCHAR(20)"},
    {u"户口性质", u"VARCHAR(20)"},
    {u"户口", u"VARCHAR(100)"},
    {u"学历", u"VARCHAR(20)"},
    {u"专业", u"VARCHAR(50)"},
    {u"毕业院校", u"VARCHAR(50)"},
    {u"电脑水平", u"VARCHAR(20)"},
    {u"外语语种", u"VARCHAR(20)"},
    {u"外语水平", u"VARCHAR(20)"},
    {u"特长", u"VARCHAR(100)"},
    {u"何时工作", u"DATE"},
    {u"入本单位日期", u"DATE"},
    {u"职务", u"VARCHAR(30)"},
    {u"职责", u"LONGTEXT"},
    {u"行政级别", u"VARCHAR(20)"},
    {u"工资等级", u"VARCHAR(20)"},
    {u"联系电话", u"VARCHAR(30)"},
    {u"电子邮件", u"VARCHAR(50)"},
    {u"邮编", u"VARCHAR(10)"},
    {u"地址", u"VARCHAR(100)"},
    {u"配偶姓名", u"VARCHAR(20)"},
    {u"配偶年龄", u"SMALLINT"},
    {u"配偶单位", u"VARCHAR(50)"},
    {u"合同号", u"VARCHAR(30)"},
    {u"合同签订日期", u"DATE"},
    {u"合同终止日期", u"DATE"},
    {u"社保证号", u"VARCHAR(30)"},
    {u"养老保险号", u"VARCHAR(30)"},
    {u"医保证号", u"VARCHAR(30)"},
    {u"就业证号", u"VARCHAR(30)"},
    {u"暂住证号", u"VARCHAR(30)"},
    {u"银行名称", u"VARCHAR(50)"},
    {u"银行帐号", u"VARCHAR(30)"},
    {u"个人简历", u"LONGTEXT"},
    {u"离职类别", u"VARCHAR(20)"},
    {u"离职日期", u"DATE"},
    {u"状态", u"VARCHAR(20)"},
    {u"照片路径", u"VARCHAR(255)"},
    {u"备注", u"LONGTEXT"},
};

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// Each list bears the name and the width of an employee column (专业 is 50 in both), so a change of
// width there belongs here too.
QList<Schema::ReferenceList> lists()
{
    // Entries are separated by single spaces, so none may contain one. Where a literal runs over
    // several lines, each line but the last ends in a space; without it the last word would fuse
    // with the next line's first, and a space at the very end would add an empty entry.
    return {
        {QStringLiteral("民族"), 20,
         QStringLiteral("汉族 蒙古族 回族 藏族 维吾尔族 苗族 彝族 壮族 布依族 朝鲜族 满族 侗族 瑶族 白族 土家族 "
                        "哈尼族 哈萨克族 傣族 黎族 傈僳族 佤族 畲族 高山族 拉祜族 水族 东乡族 纳西族 景颇族 "
                        "柯尔克孜族 土族 达斡尔族 仫佬族 羌族 布朗族 撒拉族 毛南族 仡佬族 锡伯族 阿昌族 普米族 "
                        "塔吉克族 怒族 乌孜别克族 俄罗斯族 鄂温克族 德昂族 保安族 裕固族 京族 塔塔尔族 独龙族 "
                        "鄂伦春族 赫哲族 门巴族 珞巴族 基诺族")
             .split(u' ')},
        {QStringLiteral("籍贯"), 50,
         QStringLiteral("北京 天津 上海 重庆 河北 山西 辽宁 吉林 黑龙江 江苏 浙江 安徽 福建 江西 山东 河南 湖北 "
                        "湖南 广东 海南 四川 贵州 云南 陕西 甘肃 青海 台湾 内蒙古 广西 西藏 宁夏 新疆 香港 澳门")
             .split(u' ')},
        {QStringLiteral("政治面貌"), 20, QStringLiteral("中共党员 中共预备党员 共青团员 民主党派 无党派人士 群众").split(u' ')},
        {QStringLiteral("户口性质"), 20, QStringLiteral("非农业户口 农业户口 居民户口").split(u' ')},
        {QStringLiteral("专业"), 50,
         QStringLiteral("计算机科学与技术 软件工程 机械设计制造及其自动化 电气工程及其自动化 土木工程 "
                        "化学工程与工艺 会计学 财务管理 工商管理 市场营销 人力资源管理 法学 汉语言文学 英语")
             .split(u' ')},
        {QStringLiteral("学历"), 20, QStringLiteral("小学 初中 高中 中专 技校 大专 本科 硕士研究生 博士研究生").split(u' ')},
        {QStringLiteral("电脑水平"), 20, QStringLiteral("不会 初级 中级 高级 精通").split(u' ')},
        {QStringLiteral("外语语种"), 20, QStringLiteral("英语 日语 俄语 德语 法语 韩语").split(u' ')},
        {QStringLiteral("外语水平"), 20, QStringLiteral("一般 良好 熟练 精通 大学英语四级 大学英语六级").split(u' ')},
        {QStringLiteral("行政级别"), 20, QStringLiteral("无 科员 副科级 正科级 副处级 正处级 副局级 正局级").split(u' ')},
        {QStringLiteral("银行名称"), 50,
         QStringLiteral("中国工商银行 中国农业银行 中国银行 中国建设银行 交通银行 招商银行 中国邮政储蓄银行")
             .split(u' ')},
        {QStringLiteral("工资等级"), 20, QStringLiteral("一级 二级 三级 四级 五级 六级 七级 八级 九级 十级").split(u' ')},
        {QStringLiteral("离职类别"), 20, QStringLiteral("退休 辞职 辞退 合同到期 调离 内退 其他").split(u' ')},
        {QStringLiteral("状态"), 20, QStringLiteral("在职 离职 退休 内退 返聘").split(u' ')},
    };
}

const ColumnDef accountTable[] = {{u"用户名", u"VARCHAR(16)"}, {u"密码", u"VARCHAR(128)"}, {u"权限", u"BIT DEFAULT 0"}};
// Here 隶属部门 is the department's name as text, while the employee column of the same name holds
// this table's id. AUTOINCREMENT keeps SQLite from giving a deleted department's id to a new one,
// so an old employee row cannot slip into another department.
const ColumnDef departmentTable[] = {{u"id", u"INTEGER PRIMARY KEY AUTOINCREMENT"},
                                     {u"隶属部门", u"VARCHAR(16)"},
                                     {u"上层部门", u"VARCHAR(16) DEFAULT ''"},
                                     {u"部门职责", u"VARCHAR(60)"},
                                     {u"层次", u"SMALLINT"}};
const ColumnDef companyTable[] = {{u"公司名称", u"VARCHAR(50)"}, {u"法人代表", u"VARCHAR(20)"}, {u"电话", u"VARCHAR(30)"},
                                  {u"传真", u"VARCHAR(30)"},     {u"邮编", u"VARCHAR(10)"},     {u"地址", u"VARCHAR(100)"},
                                  {u"网址", u"VARCHAR(100)"},    {u"商标", u"VARCHAR(255)"}};
// UNIQUE allows one photo row per employee number and already gives SQLite an index on it, so no
// separate index statement is needed.
const ColumnDef photoColumns[] = {{u"员工编号", u"VARCHAR(20) NOT NULL UNIQUE"},
                                  {u"照片", u"BLOB"},
                                  {u"格式", u"VARCHAR(10)"},
                                  {u"宽度", u"SMALLINT"},
                                  {u"高度", u"SMALLINT"}};
const ColumnDef listsTable[] = {{u"TableName", u"VARCHAR(50)"}};
// The yearly certification that a pensioner is alive, one row per employee and year (an employee
// certified twice in a year keeps the first row), and the deaths registered.
const ColumnDef certificationTable[] = {{u"员工编号", u"VARCHAR(20)"},
                                        {u"认证年度", u"SMALLINT"},
                                        {u"认证日期", u"DATE"},
                                        {u"认证方式", u"VARCHAR(20)"},
                                        {u"备注", u"VARCHAR(255)"},
                                        {u"登记人", u"VARCHAR(16)"}};
// The types say nothing of uniqueness; the index from laterTableIndexes limits an employee number
// to one death row.
const ColumnDef deathTable[] = {{u"员工编号", u"VARCHAR(20)"},
                                {u"去世日期", u"DATE"},
                                {u"备注", u"VARCHAR(255)"},
                                {u"原状态", u"VARCHAR(20)"},
                                {u"登记人", u"VARCHAR(16)"}};
// SQLite wants an expression default in parentheses and evaluates it at each insert, so a note
// stored without isDay gets the local date of that moment.
const ColumnDef noteTable[] = {{u"ID", u"INTEGER PRIMARY KEY AUTOINCREMENT"},
                               {u"Note", u"LONGTEXT"},
                               {u"isDay", u"DATE DEFAULT (date('now','localtime'))"}};

// Takes the array by reference so that its length is deduced; a plain pointer would not compile.
template <std::size_t N>
QList<Schema::Column> columnsOf(const ColumnDef (&defs)[N])
{
    QList<Schema::Column> columns;
    for (const ColumnDef &def : defs)
        columns.append({QString::fromUtf16(def.name), QString::fromUtf16(def.type)});
    return columns;
}

/// The file's statement of a table; the employees' and the lists' names are written quoted.
QString createStatement(const Schema::Table &table, bool quoted)
{
    QStringList columns;
    for (const Schema::Column &column : table.columns)
        columns << (quoted ? quoteIdentifier(column.name) : column.name) + u' ' + column.type;
    // The employee table is the mixed case: its columns are quoted but its own name stays bare.
    // Both values go in through one arg call, so a percent sign in the first is not taken for a
    // placeholder.
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted && table.name != u"员工详细资料" ? quoteIdentifier(table.name) : table.name,
                                                    columns.join(u", "));
}

} // namespace

namespace Schema {

QList<ReferenceList> referenceLists()
{
    return lists();
}

QList<Table> tables()
{
    QList<Table> all{{QStringLiteral("系统管理员"), columnsOf(accountTable)},
                     {QStringLiteral("员工详细资料"), columnsOf(employeeTable)},
                     {QStringLiteral("隶属部门"), columnsOf(departmentTable)},
                     {QStringLiteral("公司信息"), columnsOf(companyTable)},
                     {QStringLiteral("可查询列表清单"), columnsOf(listsTable)}};
    // A reference table has a single column named like the table itself: 民族 with width 20 becomes
    // table 民族 with column 民族 VARCHAR(20).
    for (const ReferenceList &list : lists())
        all.append({list.table, {{list.table, QStringLiteral("VARCHAR(%1)").arg(list.width)}}});
    all.append({QStringLiteral("Note"), columnsOf(noteTable)});
    all.append({QString::fromUtf16(CertificationTable), columnsOf(certificationTable)});
    all.append({QString::fromUtf16(DeathTable), columnsOf(deathTable)});
    return all;
}

// Kept out of tables(), so neither schemaStatements nor laterTableStatements creates it;
// photoTableStatement does.
Table photoTable()
{
    return {QStringLiteral("员工照片"), columnsOf(photoColumns)};
}

QString photoTableStatement()
{
    return createStatement(photoTable(), false);
}

QStringList referenceTables()
{
    QStringList names;
    for (const ReferenceList &list : lists())
        names.append(list.table);
    return names;
}

QStringList employeeColumns()
{
    QStringList names;
    for (const ColumnDef &column : employeeTable)
        names.append(s(column.name));
    return names;
}

QStringList employeeTextColumns()
{
    QStringList names;
    for (const ColumnDef &column : employeeTable) {
        const QString type = s(column.type);
        // The width follows the word, so VARCHAR is matched as a prefix: VARCHAR(20) and LONGTEXT
        // pass, SMALLINT and DATE do not.
        if (type.startsWith(u"VARCHAR") || type == u"LONGTEXT")
            names.append(s(column.name));
    }
    return names;
}

QStringList employeeLongTextColumns()
{
    QStringList names;
    for (const ColumnDef &column : employeeTable) {
        // Picks 职责, 个人简历 and 备注, in table order.
        if (s(column.type) == u"LONGTEXT")
            names.append(s(column.name));
    }
    return names;
}

// The statements are meant to run in list order: tables first, then the view and the indexes,
// since SQLite refuses an index on a table that does not exist.
QStringList schemaStatements()
{
    QStringList statements;
    const QStringList references = referenceTables();
    const QStringList later = laterTables();
    for (const Table &table : tables())
        if (!later.contains(table.name))
            statements << createStatement(table, table.name == u"员工详细资料" || references.contains(table.name));

    // The view: the employee columns in table order, the department as its name.
    QStringList viewColumns;
    for (const ColumnDef &column : employeeTable) {
        const QString name = quoteIdentifier(s(column.name));
        // Compares the bare name, because the quoted one would not match. The view gives the
        // department's name in place of its number: an employee with 3 shows the name from the
        // department row whose id is 3.
        if (s(column.name) == u"隶属部门")
            viewColumns << QStringLiteral("d.隶属部门 AS 隶属部门");
        else
            viewColumns << QStringLiteral("e.%1 AS %1").arg(name);
    }
    // The inner join leaves out an employee whose department number is NULL or matches no
    // department row.
    statements << QStringLiteral("CREATE VIEW v员工详细资料 AS SELECT %1 FROM 员工详细资料 AS e "
                                 "INNER JOIN 隶属部门 AS d ON e.隶属部门 = d.id")
                      .arg(viewColumns.join(u", "));

    // This index is what makes employee numbers unique, as the column's type does not.
    statements << QStringLiteral("CREATE UNIQUE INDEX 员工编号索引 ON 员工详细资料 (员工编号)");
    statements << QStringLiteral("CREATE INDEX 员工部门索引 ON 员工详细资料 (隶属部门)");
    statements << QStringLiteral("CREATE INDEX 部门名称索引 ON 隶属部门 (隶属部门)");
    return statements;
}

// A table named here must also be in tables(), which supplies its columns. Leaving a name out
// would move its creation into schemaStatements.
QStringList laterTables()
{
    return {QString::fromUtf16(CertificationTable), QString::fromUtf16(DeathTable)};
}

QStringList laterTableIndexes()
{
    // With the first index, a second row for the same employee and year is refused, while the next
    // year's is accepted. The table names are spelled out here and must agree with the constants
    // used in laterTables.
    return {QStringLiteral("CREATE UNIQUE INDEX 资格认证索引 ON 资格认证 (员工编号, 认证年度)"),
            QStringLiteral("CREATE UNIQUE INDEX 去世登记索引 ON 去世登记 (员工编号)")};
}

QStringList laterTableStatements()
{
    QStringList statements;
    const QStringList later = laterTables();
    for (const Table &table : tables())
        if (later.contains(table.name))
            statements << createStatement(table, false);
    // Indexes come last because their tables must exist first.
    return statements + laterTableIndexes();
}

} // namespace Schema
