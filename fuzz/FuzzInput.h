#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

// The input of one run, as the targets take it apart.
namespace FuzzInput {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The input cut at its first `count - 1` NUL bytes into `count` parts (the
// last holds the rest, NULs and all); missing parts are empty.
inline QList<QByteArray> fields(const uint8_t *data, size_t size, int count)
{
    QList<QByteArray> parts;
    QByteArray rest = bytes(data, size);
    while (parts.size() < count - 1) {
        const qsizetype nul = rest.indexOf('\0');
        if (nul < 0)
            break;
        parts.append(rest.left(nul));
        rest.remove(0, nul + 1);
    }
    parts.append(rest);
    while (parts.size() < count)
        parts.append(QByteArray());
    return parts;
}

} // namespace FuzzInput

// Stops the run the way libFuzzer counts as a finding, with what was wrong.
[[noreturn]] void fuzzFailure(const char *what);
#define FUZZ_CHECK(condition) ((condition) ? (void)0 : fuzzFailure("check failed: " #condition))
