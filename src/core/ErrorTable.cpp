#include "core/RuntimeError.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

// Every error number with the one text the user reads for it. A raising site may give a text
// of its own that names the file or the value concerned; the number keeps its meaning.

namespace {

/// A number and its text: one of the program's error numbers, or an engine result code (an
/// extended one, or a primary one standing for all its extended codes).
struct Entry {
    long key;
    const char16_t *text;
};

/// The text of key in table, null when the table does not know it.
template <std::size_t N>
const char16_t *textOf(const Entry (&table)[N], long key)
{
    for (const Entry &entry : table)
        if (entry.key == key)
            return entry.text;
    return nullptr;
}

const Entry errorTexts[] = {
    {ErrOverflow, u"溢出"},
    {ErrOutOfMemory, u"内存不足"},
    {ErrTypeMismatch, u"类型不匹配。"},
    {ErrWorkbookCancelled, u"已取消读取工作簿。"},
    {ErrInternal, u"内部错误"},
    {ErrFileNotFound, u"文件未找到。"},
    {ErrFileAlreadyExists, u"文件已存在。"},
    {ErrFileAccess, u"路径/文件访问错误。"},
    {ErrInvalidUseOfNull, u"无效使用 Null"},
    {ErrWorkbookFormat, u"无效的文件格式。"},
    {ErrInvalidPicture, u"无效图片"},
    {ErrWorkbook, u"不能写入工作簿。"},
    {ErrInvalidArgument, u"参数类型不正确，或不在可以接受的范围之内，或与其他参数冲突。"},
    {ErrNoCurrentRecord, u"BOF 或 EOF 中有一个是“真”，或者当前的记录已被删除，所需的操作要求一个当前的记录。"},
    {ErrNoTransaction, u"没有活动的事务，不能提交或回滚。"},
    {ErrWorkbookTooLarge, u"工作簿解压后太大，为安全起见未读取任何数据。"},
    {ErrCannotOpenDatabase, u"不能打开数据库。"},
    {ErrDatabaseInUse, u"文件已在使用中。"},
    {ErrDamaged, u"数据库文件已损坏。"},
    {ErrServerStatement, u"数据库服务器拒绝执行命令。"},
    {ErrServerPassword, u"数据库服务器要求输入密码。"},
    {ErrServerConnection, u"不能连接数据库服务器。"},
    {ErrServerPasswordRefused, u"数据库服务器拒绝了这个密码。"},
    {ErrServerReconnected, u"与数据库服务器的连接已断开，已重新连接。请再试一次。"},
    {ErrServerAway, u"数据库服务器暂时不能连接，请稍后再试。"},
    {ErrRowChanged, u"记录已被其他用户修改,请重新打开后再修改。"},
    {ErrForeign, u"数据库中没有本程序的表或查询。"},
    {ErrNoSuperUser, u"数据库中没有超级用户帐号。"},
    {ErrFieldTooSmall, u"字段太小而不能接受所要添加的数据的数量。试着插入或粘贴较少的数据。"},
    {ErrRecordDeleted, u"记录已被删除。"},
    {ErrIllegalOperation, u"在此上下文中不允许操作。"},
    {ErrNotUpdatable, u"当前记录集不支持更新。这可能是提供程序的限制，也可能是选定锁定类型的限制。"},
    {ErrItemNotFound, u"在对应所需名称或序数的集合中，未找到项目。"},
    {ErrNotADatabase, u"不可识别的数据库格式。"},
    {ErrObjectClosed, u"对象关闭时，不允许操作。"},
    {ErrObjectOpen, u"对象打开时，不允许操作。"},
    {ErrTransactionOpen, u"正在写入数据，现在不能复制数据库文件。"},
    {ErrIndexOutOfBounds, u"索引越界"},
    {ErrElementNotFound, u"找不到元素"},
    {ErrKeyNotUnique, u"键值不唯一"},
};

// The engine's result codes as the user reads them. An extended code is looked up first, then
// its primary code; the number reported stays the engine's own.
const Entry engineTexts[] = {
    {SQLITE_READONLY_DIRECTORY, u"不能更新。数据库文件所在的文件夹为只读。"},
    {SQLITE_READONLY, u"不能更新。数据库或对象为只读。"},
    {SQLITE_BUSY, u"数据库正被其他程序使用，暂时不能访问。请稍后再试。"},
    {SQLITE_LOCKED, u"数据库中的表已被锁定，暂时不能访问。请稍后再试。"},
    {SQLITE_FULL, u"磁盘已满，不能写入数据库。"},
    {SQLITE_CORRUPT, u"数据库文件已损坏。"},
    {SQLITE_NOTADB, u"不可识别的数据库格式。"},
    {SQLITE_TOOBIG, u"文本或数据太大，超出了数据库允许的长度。"},
    {SQLITE_IOERR, u"读写数据库文件时发生磁盘或网络错误。"},
    {SQLITE_CANTOPEN, u"不能打开数据库文件。"},
    {SQLITE_PERM, u"没有访问数据库文件的权限。"},
    {SQLITE_NOMEM, u"内存不足。"},
    {SQLITE_CONSTRAINT_UNIQUE, u"索引中出现重复的值，更改未能保存。"},
    {SQLITE_CONSTRAINT_PRIMARYKEY, u"主关键字中出现重复的值，更改未能保存。"},
    {SQLITE_CONSTRAINT_NOTNULL, u"必填字段不能为空，更改未能保存。"},
    {SQLITE_CONSTRAINT, u"数据不符合数据库的规则，更改未能保存。"},
    {SQLITE_MISMATCH, u"数据类型不匹配。"},
    {SQLITE_INTERRUPT, u"操作已被中断。"},
    {SQLITE_ABORT, u"操作已被取消，更改未能保存。"},
    {SQLITE_SCHEMA, u"数据库的结构已改变，请再试一次。"},
    {SQLITE_PROTOCOL, u"数据库的锁定出错，请稍后再试。"},
    {SQLITE_NOLFS, u"系统不支持这样大的数据库文件。"},
    {SQLITE_AUTH, u"没有执行该操作的权限。"},
    {SQLITE_RANGE, u"参数的序号超出范围。"},
    {SQLITE_MISUSE, u"数据库接口使用不当。"},
    {SQLITE_INTERNAL, u"数据库引擎内部错误。"},
};

/// The part of an engine message after "prefix", or a null string when it does not start so.
QString after(const QString &message, QLatin1String prefix)
{
    return message.startsWith(prefix) ? message.mid(prefix.size()).trimmed() : QString();
}

} // namespace

QString describeEngine(int code, const QString &message)
{
    if ((code & 0xff) == SQLITE_ERROR) {
        // The generic code: the engine's message says which statement error it is.
        if (QString name = after(message, "no such table: "_L1); !name.isNull())
            return QStringLiteral("找不到表或查询“%1”。").arg(name);
        if (QString name = after(message, "no such view: "_L1); !name.isNull())
            return QStringLiteral("找不到表或查询“%1”。").arg(name);
        if (QString name = after(message, "no such column: "_L1); !name.isNull())
            return QStringLiteral("找不到字段“%1”。").arg(name);
        if (QString name = after(message, "no such function: "_L1); !name.isNull())
            return QStringLiteral("表达式中有未定义的函数“%1”。").arg(name);
        if (message.startsWith("LIKE or GLOB pattern too complex"_L1))
            return QStringLiteral("LIKE 的匹配模式太复杂。");
        if (message.contains("syntax error"_L1) || message == "incomplete input"_L1)
            return QStringLiteral("SQL 语句的语法错误。");
        if (message.startsWith("ambiguous column name"_L1))
            return QStringLiteral("字段名称不明确，它属于多个表。");
        return QStringLiteral("SQL 语句不能执行（%1）。").arg(message);
    }
    if (const char16_t *text = textOf(engineTexts, code))
        return QString::fromUtf16(text);
    if (const char16_t *text = textOf(engineTexts, code & 0xff))
        return QString::fromUtf16(text);
    return message;
}

QString describeError(ErrorNumber number)
{
    if (const char16_t *text = textOf(errorTexts, number))
        return QString::fromUtf16(text);
    return QStringLiteral("数据访问错误。");
}

void Engine::raise(ErrorNumber number)
{
    throw RuntimeError(number, describeError(number));
}
