#include "text/Password.h"

#include "core/RuntimeError.h"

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

} // namespace Password
