#pragma once

#include <QByteArray>
#include <QString>

// Digests of data through OpenSSL's EVP interface, and bytes as hexadecimal text.
namespace ZRDigest {

// 16 bytes.
QByteArray md5Digest(const QByteArray &data);
// 20 bytes.
QByteArray sha1Digest(const QByteArray &data);
// Two lower-case hexadecimal digits per byte, no separators; "" for no bytes.
QString stringWithHexBytes(const QByteArray &bytes);

} // namespace ZRDigest
