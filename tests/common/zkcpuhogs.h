#pragma once

#include <sys/types.h>

#include <vector>

namespace ZKTest {

// CPU-bound processes (each a busy loop in a process of its own, not a thread
// of the caller) that make the machine as busy as other programs would; they
// are ended and reaped when this goes.
class CpuHogProcesses
{
public:
    explicit CpuHogProcesses(int count);
    ~CpuHogProcesses();
    CpuHogProcesses(const CpuHogProcesses &) = delete;
    CpuHogProcesses &operator=(const CpuHogProcesses &) = delete;

    int count() const { return int(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
};

} // namespace ZKTest
