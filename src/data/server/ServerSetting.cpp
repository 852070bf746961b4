/*
 * Keeps the server's connection string in an INI file in the program's directory, and a typed
 * password in a static variable of the process. Text to be stored is first brought to conninfo
 * form and checked, so a refused string leaves the file untouched. A trial connection goes through
 * the same check before it is opened. The password is tied to the exact conninfo it was given
 * with.
 */
#include "data/ServerSetting.h"

#include "core/RuntimeError.h"
#include "data/server/ServerConnect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <libpq-fe.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Key = u"Database/Server"_s;

struct ConninfoFree {
    void operator()(PQconninfoOption *options) const { PQconninfoFree(options); }
};

/// A conninfo value: bare when libpq reads it so, else in single quotes with \ and ' escaped.
QString conninfoValue(const QString &value)
{
    bool bare = !value.isEmpty();
    for (const QChar c : value)
        bare = bare && !c.isSpace() && c != u'\'' && c != u'\\' && c != u'=';
    if (bare)
        return value;
    QString quoted = value;
    // Backslashes are doubled first; in the other order the ones put before the quotes would be
    // doubled too. o'b comes out as 'o\'b', and an empty value as ''.
    quoted.replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"\\'"_s);
    return u'\'' + quoted + u'\'';
}

QString fromLibpq(const char *text)
{
    // libpq ends its messages with a line break, which would otherwise land in the middle of a
    // sentence.
    return QString::fromUtf8(text).trimmed();
}

} // namespace

namespace ServerSetting {

QString filePath(const QString &programDirectory)
{
    return QDir(programDirectory).filePath(QString::fromUtf16(FileName));
}

QString server(const QString &programDirectory)
{
    const QString path = filePath(programDirectory);
    if (!QFileInfo::exists(path))
        return {};
    const QSettings settings(path, QSettings::IniFormat);
    return settings.value(Key).toString().trimmed();
}

// Text that holds = or starts as a URI is taken as a conninfo already; other text is a service
// name. So hr gives service=hr, and my hr gives service='my hr'. Blank text gives an empty string,
// which save() treats as no server.
QString normalized(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || text.contains(u'=') || text.startsWith(u"postgresql://"_s) || text.startsWith(u"postgres://"_s))
        return text;
    return u"service="_s + conninfoValue(text);
}

// Gives the reason a conninfo can't be used, or nullopt when it is accepted; a blank one is
// accepted.
std::optional<QString> refusal(const QString &conninfo)
{
    if (conninfo.trimmed().isEmpty())
        return std::nullopt;
    char *error = nullptr;
    const std::unique_ptr<PQconninfoOption, ConninfoFree> options(PQconninfoParse(conninfo.toUtf8().constData(), &error));
    if (!options) {
        // Copied into a QString before the next line frees libpq's buffer. A failed parse without
        // a message means libpq ran out of memory.
        const QString reason = error ? fromLibpq(error) : u"内存不足"_s;
        PQfreemem(error);
        return u"连接参数有误：%1"_s.arg(reason);
    }
    // libpq lists the options it knows, with val null for those the string doesn't set, and ends
    // the list with a null keyword. Going by the parsed list also finds a password written inside
    // a URI.
    for (const PQconninfoOption *option = options.get(); option->keyword; ++option)
        if (qstrcmp(option->keyword, "password") == 0 && option->val)
            return u"连接参数中不能包含密码。程序不保存密码，请把密码写入 ~/.pgpass 文件（权限 0600）。"_s;
    return std::nullopt;
}

void save(const QString &programDirectory, const QString &conninfo)
{
    const QString value = normalized(conninfo);
    if (const std::optional<QString> refused = refusal(value))
        throw RuntimeError(ErrInvalidArgument, *refused);

    const QString path = filePath(programDirectory);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The file is made owner-only before the first write; the settings store replaces it
    // through a temporary file that keeps those permissions.
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        // NewOnly makes the open fail, and not truncate, if the file has appeared since the check
        // above.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            throw RuntimeError(ErrFileAccess, u"不能写入连接设置“%1”：%2"_s.arg(QDir::toNativeSeparators(path), file.errorString()));
    } else {
        QFile::setPermissions(path, ownerOnly);
    }
    QSettings settings(path, QSettings::IniFormat);
    if (value.isEmpty())
        settings.remove(Key);
    else
        settings.setValue(Key, value);
    // QSettings writes lazily, so the status tested below tells of the write only after sync().
    settings.sync();
    QFile::setPermissions(path, ownerOnly);
    if (settings.status() != QSettings::NoError)
        throw RuntimeError(ErrFileAccess, u"不能写入连接设置“%1”。"_s.arg(QDir::toNativeSeparators(path)));
}

std::optional<QString> tryConnect(const QString &conninfo)
{
    // A refused conninfo is answered here and not tried on the server.
    if (const std::optional<QString> refused = refusal(conninfo))
        return refused;
    try {
        ServerConnect::open(conninfo);
    } catch (const RuntimeError &error) {
        return error.description();
    }
    return std::nullopt;
}

namespace {
struct TypedPassword {
    QString conninfo;
    QString password;
};
TypedPassword &typedPassword()
{
    static TypedPassword kept;
    return kept;
}
} // namespace

void rememberPassword(const QString &conninfo, const QString &password)
{
    forgetPassword();
    typedPassword() = {conninfo, password};
}

void forgetPassword()
{
    TypedPassword &kept = typedPassword();
    // Overwritten in place before it goes.
    kept.password.fill(u'\0');
    kept.password.clear();
    kept.conninfo.clear();
}

// Compares the text exactly: the same server spelled another way gets no password. The test for
// empty keeps a cleared slot from matching an empty conninfo.
QString passwordFor(const QString &conninfo)
{
    const TypedPassword &kept = typedPassword();
    return !kept.conninfo.isEmpty() && kept.conninfo == conninfo ? kept.password : QString();
}

} // namespace ServerSetting
