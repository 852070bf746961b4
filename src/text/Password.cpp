#include "text/Password.h"

#include "core/RuntimeError.h"

#include <QList>

#include <sodium.h>

namespace {

void ensureSodium()
{
    static const int ready = sodium_init();
    if (ready < 0)
        throw RuntimeError(ErrEngineBase, QStringLiteral("密码库初始化失败。"));
}

} // namespace

namespace Password {

QString hash(const QString &password)
{
    ensureSodium();
    const QByteArray plain = password.trimmed().toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, plain.constData(), quint64(plain.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw RuntimeError(ErrOutOfMemory, QStringLiteral("内存不足，不能计算密码的存储形式。"));
    return QString::fromLatin1(out);
}

bool verify(const QString &stored, const QString &typed)
{
    const QByteArray encoded = stored.trimmed().toLatin1();
    if (encoded.isEmpty() || encoded.size() >= qsizetype(crypto_pwhash_STRBYTES)
        || stored.trimmed() != QString::fromLatin1(encoded))
        return false;
    ensureSodium();
    const QByteArray plain = typed.trimmed().toUtf8();
    return crypto_pwhash_str_verify(encoded.constData(), plain.constData(), quint64(plain.size())) == 0;
}

bool isUsable(const QString &stored)
{
    const QByteArray encoded = stored.trimmed().toLatin1();
    if (encoded.size() >= qsizetype(crypto_pwhash_STRBYTES) || stored.trimmed() != QString::fromLatin1(encoded)
        || !encoded.startsWith(crypto_pwhash_argon2id_STRPREFIX))
        return false;
    // "$argon2id$v=19$m=...,t=...,p=1$" then the salt (16 bytes) and the hash (32 bytes) in
    // unpadded base64: a string cut short still decodes, to a shorter hash.
    const QList<QByteArray> fields = encoded.split('$');
    if (fields.size() != 6 || fields[4].size() != 22 || fields[5].size() != 43)
        return false;
    ensureSodium();
    // needs_rehash decodes the whole string; 0 means it holds exactly the limits hash uses.
    return crypto_pwhash_str_needs_rehash(encoded.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        == 0;
}

} // namespace Password
