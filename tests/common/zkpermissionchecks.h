#pragma once

#include <linux/capability.h>

namespace ZKTest {

// While it lives, the calling thread's file accesses obey the permission
// bits also when the tests run as the superuser: the capabilities that
// override them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER) leave
// the thread's effective set, and come back when it ends. So a read-only
// folder refuses new files to root as it does to a user. For a user without
// those capabilities nothing changes. Other threads keep theirs.
class PermissionChecks
{
public:
    PermissionChecks();
    ~PermissionChecks();
    PermissionChecks(const PermissionChecks &) = delete;
    PermissionChecks &operator=(const PermissionChecks &) = delete;

    // Whether the permission bits now hold for this thread.
    bool isActive() const { return m_active; }

private:
    __user_cap_data_struct m_previous[2]{};
    bool m_lowered = false;
    bool m_active = false;
};

} // namespace ZKTest
