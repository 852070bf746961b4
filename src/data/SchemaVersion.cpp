#include "data/SchemaVersion.h"

#include "core/RuntimeError.h"

using namespace Qt::StringLiterals;

namespace SchemaVersion {

const QList<Step> &steps()
{
    static const QList<Step> all = {
        // A server database has had the change log from its start.
        {1, u"变更记录表"_s},
        // The trigram search index, in place of the earlier one over every text column with
        // positions. The server has none: its searches scan.
        {2, u"全文索引"_s},
        // The server's search indexes: pg_trgm's on the short text columns and the pinyin keys
        // of the name columns. A file has its search index since step 2.
        {3, u"服务器的搜索索引"_s},
        // The head counts and the short searches' counts and names, kept by triggers.
        {4, u"人数与短词表"_s},
        // The yearly certifications and the deaths registered, with their indexes.
        {5, u"资格认证与去世登记表"_s},
        // The employees' pictures kept in the data, beside the path of the file they came from.
        {6, u"员工照片表"_s},
        // The server's pinyin readings of now, a character's everyday readings only, and the
        // pinyin keys read again with them. A file reads pinyin in the program.
        {7, u"服务器的拼音读音"_s},
        // The server's kept head counts and short-search indexes. A file has its own since step 4.
        {8, u"服务器的人数与短词索引"_s},
        // The pieces of the server's pinyin keys, which serve a 拼音 search of one or two letters.
        {9, u"服务器的拼音短词"_s},
    };
    return all;
}

void raiseNewer(const QString &name, int version)
{
    throw RuntimeError(ErrForeign, u"数据库“%1”的版本为 %2，由较新版本的程序建立；本程序只能打开版本 %3 及以前的数据库。"
                                   "请使用较新版本的 Halvenor。数据库未作任何改动。"_s
                                       .arg(name)
                                       .arg(version)
                                       .arg(Current));
}

void raiseFailed(const QString &name, int from, const QString &what, const QString &reason)
{
    throw RuntimeError(ErrCannotOpenDatabase,
                       u"不能把数据库“%1”从版本 %2 升级到版本 %3（%4）：%5\r\n数据库未作任何改动。"_s.arg(name)
                           .arg(from)
                           .arg(Current)
                           .arg(what.isEmpty() ? u"记录版本"_s : what, reason));
}

} // namespace SchemaVersion
