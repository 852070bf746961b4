/*
 * Fills an SQLite database with an invented company inside one transaction. A single seeded Dice
 * is handed through all the helpers, so the sequence of draws is part of the result: adding or
 * removing one changes everything drawn after it. The reference lists are read first, then the
 * departments are inserted from the top level down, because each picks its parent among those
 * already stored, and the employees follow. SQLite errors end in fail(), whose exception unwinds
 * the statements and then the connection, so an unfinished transaction is rolled back.
 */
#include "Generator.h"

#include "core/RuntimeError.h"
#include "data/Schema.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// These two deleters tie SQLite handles to unique_ptr, so an exception in the middle of generation
// still finalizes the statements and closes the connection.
struct DbCloser {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// The message belongs to the connection, so it is copied into the exception before unwinding
// closes the handle. The error number is the extended SQLite code shifted by ErrEngineBase.
[[noreturn]] void fail(sqlite3 *db)
{
    throw RuntimeError(ErrEngineBase + sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db);
}

Stmt prepare(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // The length is in UTF-8 bytes, not characters; the Chinese table names take three bytes per
    // character.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        fail(db);
    return Stmt(stmt);
}

// Splits at spaces. In the lists below, each literal that continues on the next line ends with a
// space; without it the last word and the next line's first would fuse into one.
QStringList words(const char16_t *text)
{
    return QString::fromUtf16(text).split(u' ', Qt::SkipEmptyParts);
}

/// The deterministic source of every choice.
class Dice {
public:
    explicit Dice(unsigned seed) : m_engine(seed) {}
    // Both ends are included and low must not exceed high. The distribution is made anew for each
    // call, so the engine holds the only state.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_engine); }
    // Draws 1 to 100, so chance(65) holds for 1 to 65, chance(0) never and chance(100) always.
    bool chance(int percent) { return between(1, 100) <= percent; }
    // The list must not be empty, as the range would then be 0 to -1. The result refers into the
    // list and lives only as long as it does.
    const QString &pick(const QStringList &list) { return list[between(0, int(list.size()) - 1)]; }
    // Returns text, so leading zeros survive and the length is exactly count.
    QString digits(int count)
    {
        QString out;
        out.reserve(count);
        for (int i = 0; i < count; ++i)
            out += QChar(u'0' + between(0, 9));
        return out;
    }
    QDate date(int fromYear, int toYear)
    {
        const QDate from(fromYear, 1, 1);
        // Both end years count in full: for 1940 and 1990 the last possible day is 31 December
        // 1990.
        return from.addDays(between(0, int(from.daysTo(QDate(toYear, 12, 31)))));
    }

private:
    std::mt19937 m_engine;
};

const QStringList &surnames()
{
    static const QStringList list = words(
        u"王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐 许 韩 冯 邓 曹 彭 曾 肖 田 董 "
        u"袁 潘 于 蒋 蔡 余 杜 叶 程 苏 魏 吕 丁 任 沈 姚 卢 姜 崔 钟 谭 陆 汪 范 金 石 廖 贾 夏 韦 付 方 白 邹 孟 "
        u"熊 秦 邱 江 尹 薛 闫 段 雷 侯 龙 史 陶 黎 贺 顾 毛 郝 龚 邵 万 钱 严 覃 武 戴 莫 孔 向 汤 欧阳 司马 诸葛");
    return list;
}

const QStringList &givenChars()
{
    static const QStringList list = words(
        u"伟 芳 娜 秀 英 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 霞 平 刚 桂 兰 华 建 国 文 辉 玲 红 林 波 斌 "
        u"宇 浩 鹏 飞 凯 瑞 晨 欣 怡 婷 雪 梅 琳 晓 东 海 峰 春 秋 冬 玉 珍 凤 荣 德 福 生 志 成 清 宏 光 永 "
        u"庆 新 利 亮 虹 慧 颖 博 俊 帆 佳 嘉 思 雨 翔 龙 云 彬");
    return list;
}

QString personName(Dice &dice)
{
    // One surname and one or two given characters make two to four characters, since a few
    // surnames have two. Nothing prevents the same name from coming up twice.
    QString name = dice.pick(surnames()) + dice.pick(givenChars());
    if (dice.chance(65))
        name += dice.pick(givenChars());
    return name;
}

/// An 18-character resident ID number with its check character.
QString idNumber(Dice &dice, const QDate &birth)
{
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char checks[] = "10X98765432";
    // Six digits, the eight of the birth date and three more make the 17 that the weights cover.
    QString body = QString::number(dice.between(110000, 659000)) + birth.toString(u"yyyyMMdd") + dice.digits(3);
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (body[i].unicode() - u'0') * weights[i];
    // The remainder 0 to 10 indexes the eleven check characters. For 110000 19400101 000 the
    // weighted sum is 65, 65 % 11 is 10, and the check character is 2.
    return body + QChar::fromLatin1(checks[sum % 11]);
}

// Draws with replacement, so a piece can occur twice in one text.
QString joined(Dice &dice, const QStringList &pieces, int count, const QString &separator)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << dice.pick(pieces);
    return out.join(separator);
}

struct Department {
    QString name;
    int level;
};

// Returns the departments ordered by level, which the insertion relies on to find parents. Names
// are unique because a parent is recorded by its name.
std::vector<Department> makeDepartments(Dice &dice, int total)
{
    const QStringList regions = words(u"北京 上海 广州 深圳 天津 重庆 成都 武汉 南京 杭州 西安 沈阳 长沙 郑州 济南 "
                                      u"青岛 大连 厦门 苏州 合肥 福州 昆明 南宁 贵阳 兰州 太原 石家庄 哈尔滨 长春 南昌");
    const QStringList functions = words(u"销售 市场 财务 人事 行政 技术 研发 生产 质检 采购 物流 仓储 客服 法务 审计 "
                                        u"安全 设备 工程 信息 培训 后勤 保卫 档案 宣传 计划 统计 外联 项目");
    const QStringList kinds = {u"分公司"_s, u"部"_s, u"科"_s, u"组"_s, u"班"_s};
    const QStringList ordinals = words(u"一 二 三 四 五 六 七 八 九 十");
    // Shares of the five levels: a wide bottom and a narrow top.
    const int shares[5] = {1, 2, 3, 4, 5};
    std::vector<Department> out;
    QSet<QString> taken;
    for (int level = 1; level <= 5; ++level) {
        // The shares add up to 15 and the division rounds down, so the last level takes whatever
        // remains. A total of 300 gives 20, 40, 60, 80 and 100; a total of 20 gives 1, 2, 4, 5 and
        // 8.
        int count = total * shares[level - 1] / 15;
        if (level == 5)
            count = total - int(out.size());
        for (int i = 0; i < count; ++i) {
            QString base = level == 1 ? dice.pick(regions) + kinds[0]
                                      : dice.pick(functions) + (level >= 4 ? dice.pick(ordinals) : QString()) + kinds[level - 1];
            // A taken name gets a city in front, then a number behind.
            QString name = base;
            // Each try puts a fresh city before the base, not before the previous attempt, so 销售部
            // may become 北京销售部 but never collects two cities.
            for (int tries = 0; taken.contains(name) && tries < 20; ++tries)
                name = dice.pick(regions) + base;
            // Runs only when the name is still taken or too long. Twelve characters of the base
            // leave room for four digits within the limit of 16, and counting up from 2 goes on
            // until a name is free.
            for (int n = 2; taken.contains(name) || name.size() > 16; ++n)
                name = base.left(12) + QString::number(n);
            taken.insert(name);
            out.push_back({name, level});
        }
    }
    return out;
}

} // namespace

void generateCompany(const QString &dbPath, int employees, int departments, unsigned seed)
{
    if (!QFileInfo::exists(dbPath))
        Schema::createDatabase(dbPath);
    sqlite3 *raw = nullptr;
    // Opened without the create flag, so a wrong path fails instead of leaving an empty file.
    const int rc = sqlite3_open_v2(dbPath.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite usually hands out a handle even when opening fails, so it is owned before rc is
    // checked. Being declared before the statements, the connection is also destroyed after them.
    Db db(raw);
    if (rc != SQLITE_OK)
        fail(raw);
    Dice dice(seed);

    // The database's own reference lists feed the list columns.
    QHash<QString, QStringList> lists;
    for (const QString &table : Schema::referenceTables()) {
        const QString quoted = u'"' + table + u'"';
        // Relies on each reference table having a column of the same name as the table.
        Stmt stmt = prepare(raw, u"SELECT "_s + quoted + u" FROM "_s + quoted);
        QStringList entries;
        while (sqlite3_step(stmt.get()) == SQLITE_ROW)
            entries << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0)));
        // An empty table would leave pick without a valid range, so its own name serves as the
        // only entry.
        if (entries.isEmpty())
            entries << table;
        lists.insert(table, entries);
    }
    // The name must be one of Schema::referenceTables(); for another, the hash would insert an
    // empty list and pick would have nothing to draw from.
    auto list = [&](const char16_t *table) -> const QString & { return dice.pick(lists[QString::fromUtf16(table)]); };

    // One transaction spares a commit for every row, and a failure before COMMIT keeps none of the
    // new rows.
    exec(raw, "BEGIN");

    // Departments, level by level, each below a random department of the level above.
    const std::vector<Department> depts = makeDepartments(dice, departments);
    const QStringList duties = words(u"负责本部门日常管理 组织实施年度计划 协调各部门工作 编制预算并控制成本 "
                                     u"执行公司规章制度 完成上级交办的任务 负责员工培训与考核");
    {
        Stmt insert = prepare(raw, u"INSERT INTO 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) VALUES (?, ?, ?, ?)"_s);
        // Indexed by level 1 to 5; entry 0 stays empty.
        std::vector<std::vector<QString>> byLevel(6);
        for (const Department &dept : depts) {
            const QString parent = dept.level == 1 || byLevel[dept.level - 1].empty()
                ? QString()
                : byLevel[dept.level - 1][std::size_t(dice.between(0, int(byLevel[dept.level - 1].size()) - 1))];
            const QByteArray name = dept.name.toUtf8(), up = parent.toUtf8(), duty = dice.pick(duties).toUtf8();
            sqlite3_reset(insert.get());
            sqlite3_bind_text(insert.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert.get(), 2, up.constData(), int(up.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert.get(), 3, duty.constData(), int(duty.size()), SQLITE_TRANSIENT);
            // A department that finds no possible parent is stored as a top one. With fewer than
            // 15 departments the first share rounds down to zero, and all of them end up on level
            // 1.
            const int level = parent.isEmpty() ? 1 : dept.level;
            sqlite3_bind_int(insert.get(), 4, level);
            if (sqlite3_step(insert.get()) != SQLITE_DONE)
                fail(raw);
            // Filed under the level actually stored, so later departments see the same tree as the
            // database.
            byLevel[std::size_t(level)].push_back(dept.name);
        }
    }

    const QStringList provinces = lists[u"籍贯"_s];
    const QStringList cities = words(u"朝阳区 海淀区 浦东新区 天河区 南山区 和平区 渝中区 武侯区 江汉区 鼓楼区 西湖区 "
                                     u"雁塔区 历下区 市南区 思明区 姑苏区 庐阳区 五华区 青秀区 城关区");
    const QStringList streets = words(u"人民路 解放路 中山路 建设路 和平路 新华路 胜利路 朝阳路 文化路 长江路 黄河路 "
                                      u"光明街 青年街 幸福街 友谊大街 学府路 科技路 滨江路");
    const QStringList schools = words(u"北京大学 清华大学 复旦大学 浙江大学 南京大学 武汉大学 中山大学 四川大学 "
                                      u"吉林大学 山东大学 西安交通大学 哈尔滨工业大学 华中科技大学 同济大学 "
                                      u"东北大学 湖南大学 重庆大学 厦门大学 兰州大学 郑州大学 本市职业技术学院");
    const QStringList posts = words(u"职员 主管 副经理 经理 高级经理 总监 工程师 高级工程师 会计 出纳 技术员 "
                                    u"办事员 班组长 车间主任 司机 保管员");
    const QStringList skills = words(u"书法 摄影 篮球 乒乓球 写作 演讲 驾驶 绘画 围棋 游泳 歌唱 计算机维护");
    const QStringList employers = words(u"市第一人民医院 市实验中学 区税务局 市电力公司 本市银行支行 个体经营 "
                                        u"市自来水公司 区人民法院 市图书馆 无业");
    const QStringList phrases = words(
        u"工作认真负责 积极肯干 团结同事 多次被评为先进工作者 熟悉本岗位业务流程 具有较强的组织协调能力 "
        u"参与完成多项重点工程 按时完成各项工作任务 曾获公司年度优秀员工称号 服从组织安排 "
        u"负责部门的日常管理和对外联络 主持编写岗位操作规程 带领班组完成年度生产指标");

    // The employees: every one of the 48 columns, in table order.
    const QStringList columns = Schema::employeeColumns();
    QStringList marks;
    QStringList quoted;
    for (const QString &column : columns) {
        quoted << u'"' + column + u'"';
        marks << u"?"_s;
    }
    Stmt insert = prepare(raw, u"INSERT INTO 员工详细资料 ("_s + quoted.join(u", ") + u") VALUES ("_s
                                   + marks.join(u", ") + u')');
    // The employees' second value is a number from 1 to this count, not a name, so employees need
    // at least one department.
    const int departmentCount = int(depts.size());
    // One buffer per column, kept outside the loop because the text is bound without copying and
    // must stay in place until the row has been stepped.
    std::vector<QByteArray> texts(std::size_t(columns.size()));
    for (int e = 0; e < employees; ++e) {
        const bool male = dice.chance(55);
        const QDate birth = dice.date(1940, 1990);
        // Each date builds on the one before, so starting work, joining and signing can never fall
        // out of order.
        const QDate workStart = birth.addYears(dice.between(17, 24)).addDays(dice.between(0, 300));
        const QDate joined_ = workStart.addYears(dice.between(0, 12)).addDays(dice.between(0, 300));
        const QDate signedOn = joined_.addYears(dice.between(0, 10));
        const QDate contractEnd = signedOn.addYears(dice.chance(50) ? 3 : 5).addDays(-1);
        const bool left = dice.chance(80);
        // The shortest contract runs about 1094 days and at most 700 are taken off, so nobody
        // leaves before signing.
        const QDate leftOn = left ? contractEnd.addDays(-dice.between(0, 700)) : QDate();
        // Drawn once and used for three columns, so origin, household place and address name the
        // same province.
        const QString province = dice.pick(provinces);
        const QString address = province + u"省"_s + dice.pick(cities) + dice.pick(streets)
            + QString::number(dice.between(1, 999)) + u"号"_s;
        const bool married = dice.chance(75);

        // The values must follow the order of Schema::employeeColumns(); the check below compares
        // only the number, so two swapped entries would go unnoticed. Ages count from the fixed
        // year 2024, not from the clock, which keeps them the same on any day: births from 1940 to
        // 1990 give 84 down to 34.
        QVariantList values;
        values.reserve(columns.size());
        values << QStringLiteral("E%1").arg(e + 1, 6, 10, QLatin1Char('0'))
               << dice.between(1, departmentCount)
               << personName(dice)
               << (male ? u"男"_s : u"女"_s)
               << birth.toString(Qt::ISODate)
               << 2024 - birth.year()
               << (dice.chance(88) ? u"汉族"_s : list(u"民族"))
               << province
               << idNumber(dice, birth)
               << list(u"政治面貌")
               << list(u"户口性质")
               << province + u"省"_s + dice.pick(cities)
               << list(u"学历")
               << list(u"专业")
               << dice.pick(schools)
               << list(u"电脑水平")
               << list(u"外语语种")
               << list(u"外语水平")
               << joined(dice, skills, dice.between(1, 2), u"、"_s)
               << workStart.toString(Qt::ISODate)
               << joined_.toString(Qt::ISODate)
               << dice.pick(posts)
               << joined(dice, phrases, dice.between(3, 6), u"，"_s) + u"。"_s
               << list(u"行政级别")
               << list(u"工资等级")
               << u"1"_s + QString::number(dice.between(3, 9)) + dice.digits(9)
               << QStringLiteral("e%1@example.com.cn").arg(e + 1)
               << QString::number(dice.between(100000, 850000))
               << address
               << (married ? QVariant(personName(dice)) : QVariant())
               << (married ? QVariant(2024 - birth.year() + dice.between(-5, 5)) : QVariant())
               << (married ? QVariant(dice.pick(employers)) : QVariant())
               << QStringLiteral("HT%1-%2").arg(signedOn.year()).arg(e + 1, 6, 10, QLatin1Char('0'))
               << signedOn.toString(Qt::ISODate)
               << contractEnd.toString(Qt::ISODate)
               << u"SB"_s + dice.digits(12)
               << u"YL"_s + dice.digits(12)
               << u"YB"_s + dice.digits(12)
               << (dice.chance(60) ? QVariant(u"JY"_s + dice.digits(10)) : QVariant())
               << (dice.chance(20) ? QVariant(u"ZZ"_s + dice.digits(10)) : QVariant())
               << list(u"银行名称")
               << u"6222"_s + dice.digits(15)
               << QStringLiteral("%1年%2月毕业于%3；%4年参加工作；%5年进入本单位，历任%6、%7。%8")
                      .arg(workStart.year()).arg(workStart.month()).arg(dice.pick(schools))
                      .arg(workStart.year()).arg(joined_.year()).arg(dice.pick(posts), dice.pick(posts))
                      .arg(joined(dice, phrases, dice.between(4, 8), u"，"_s) + u"。"_s)
               << (left ? list(u"离职类别") : QString())
               << (left ? QVariant(leftOn.toString(Qt::ISODate)) : QVariant())
               << (left ? list(u"状态") : u"在职"_s)
               << (dice.chance(30) ? QStringLiteral("/home/hr/照片/E%1.jpg").arg(e + 1, 6, 10, QLatin1Char('0'))
                                   : QString())
               << (dice.chance(50) ? QVariant(joined(dice, phrases, dice.between(1, 3), u"；"_s)) : QVariant());

        if (values.size() != columns.size())
            throw RuntimeError(ErrInvalidArgument, u"员工的列数与表不符。"_s);
        // SQLite refuses new bindings on a statement that has been stepped until it is reset. Old
        // bindings survive the reset, but every column is bound again below.
        sqlite3_reset(insert.get());
        for (int c = 0; c < values.size(); ++c) {
            const QVariant &v = values[c];
            // Only an empty QVariant() becomes NULL. In Qt 6 a variant holding QString() is not
            // null, so such a value goes through the text branch.
            if (v.isNull()) {
                sqlite3_bind_null(insert.get(), c + 1);
            } else if (v.typeId() == QMetaType::Int) {
                // Ages and the department number keep their integer type instead of being sent as
                // text.
                sqlite3_bind_int(insert.get(), c + 1, v.toInt());
            } else {
                texts[std::size_t(c)] = v.toString().toUtf8();
                sqlite3_bind_text(insert.get(), c + 1, texts[std::size_t(c)].constData(),
                                  int(texts[std::size_t(c)].size()), SQLITE_STATIC);
            }
        }
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            fail(raw);
    }
    // Finalized first, so no insert is open on the connection when the transaction is committed.
    insert.reset();
    exec(raw, "COMMIT");
}
