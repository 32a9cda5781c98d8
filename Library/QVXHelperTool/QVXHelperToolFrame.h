#pragma once

#include "Platform/Result.h"

#include <QVariantMap>

#include <chrono>

// The helper tools' wire format on a Unix stream socket: one frame each way per
// connection, a 4-byte big-endian length and that many bytes of an XML property
// list whose top level is a dictionary.
namespace QVXHelperToolFrame {

// What a tool takes from a caller, and how long the caller may take to send it.
inline constexpr qsizetype MostRequestBytes = 64 * 1024;
inline constexpr std::chrono::seconds RequestTime{10};
// What a caller takes from a tool: a reply may carry a program's output.
inline constexpr qsizetype MostReplyBytes = 32 * 1024 * 1024;

// Reads one frame within `time`. A cut or late frame, one longer than `mostBytes`
// and one that holds no dictionary are errors that say which.
Result<QVariantMap> read(int socket, qsizetype mostBytes, std::chrono::milliseconds time);
VoidResult write(int socket, const QVariantMap &dictionary, std::chrono::milliseconds time);

} // namespace QVXHelperToolFrame
