#pragma once

#include <cstdint>

// For the life of the object the calling thread meets the files' modes as an
// ordinary user does: tests run as root (or as root of a user namespace), whose
// capabilities would let them write into a read-only folder. The capabilities
// are a thread's own; other threads keep theirs.
class ScopedFileAccessChecks
{
public:
    ScopedFileAccessChecks();
    ~ScopedFileAccessChecks();
    ScopedFileAccessChecks(const ScopedFileAccessChecks &) = delete;
    ScopedFileAccessChecks &operator=(const ScopedFileAccessChecks &) = delete;

    bool ok() const { return m_ok; }

private:
    std::uint32_t m_effective[2] = {0, 0};
    bool m_ok = false;
};
