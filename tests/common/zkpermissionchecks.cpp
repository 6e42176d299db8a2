#include "zkpermissionchecks.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace ZKTest {

namespace {

constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

bool capabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

// Reads the thread's capability sets with capget. When any of the three overrides is effective, it
// clears them from the effective set with capset, and the destructor restores the saved sets. Only
// the first data word changes, since these capability numbers are below 32.
PermissionChecks::PermissionChecks()
{
    if (!capabilities(m_previous))
        return;
    // None of them is effective, so the bits already hold and there is nothing to restore.
    if ((m_previous[0].effective & kOverrides) == 0) {
        m_active = true;
        return;
    }
    __user_cap_data_struct lowered[2] = {m_previous[0], m_previous[1]};
    lowered[0].effective &= ~kOverrides;
    m_lowered = setCapabilities(lowered);
    m_active = m_lowered;
}

PermissionChecks::~PermissionChecks()
{
    if (m_lowered)
        setCapabilities(m_previous);
}

} // namespace ZKTest
