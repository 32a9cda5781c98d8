#include "Library/TalvorenTools/Digest/ZRDigest.h"

#include "Platform/OpenSSLGlobal.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace ZRDigest {
namespace {

QByteArray digest(const EVP_MD *algorithm, const QByteArray &data)
{
    OpenSSLGlobal::ensureInitialised();
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Fails only when OpenSSL itself is broken (no default provider): nothing
    // sensible can follow, and a wrong digest must never pass for a right one.
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), value, &length, algorithm, nullptr) != 1)
        std::abort();
    return QByteArray(reinterpret_cast<const char *>(value), static_cast<qsizetype>(length));
}

} // namespace

QByteArray md5Digest(const QByteArray &data)
{
    return digest(EVP_md5(), data);
}

QByteArray sha1Digest(const QByteArray &data)
{
    return digest(EVP_sha1(), data);
}

QString stringWithHexBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace ZRDigest
