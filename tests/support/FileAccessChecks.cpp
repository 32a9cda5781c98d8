/*
 * Takes the capabilities that bypass file permissions out of the thread's effective set while an
 * object lives, so that permission bits count even for root. The permitted set is left alone,
 * which lets the destructor raise them again.
 */
#include "tests/support/FileAccessChecks.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Pid 0 means the calling thread. Version 3 splits each set into two 32-bit words, hence the array
// of two.
bool capabilities(__user_cap_data_struct (&data)[2], bool set)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

constexpr std::uint32_t overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

} // namespace

ScopedFileAccessChecks::ScopedFileAccessChecks()
{
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data, false))
        return;
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    data[0].effective &= ~overrides;
    m_ok = capabilities(data, true);
}

ScopedFileAccessChecks::~ScopedFileAccessChecks()
{
    __user_cap_data_struct data[2] = {};
    // Reads the current sets again, so only the effective words are put back.
    if (!m_ok || !capabilities(data, false))
        return;
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    capabilities(data, true);
}
