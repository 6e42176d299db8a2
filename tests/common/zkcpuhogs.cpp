/*
 * Forks count children that spin forever; only successful forks are recorded, and the destructor
 * kills them all before reaping each, so none is left behind.
 */
#include "zkcpuhogs.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace ZKTest {

CpuHogProcesses::CpuHogProcesses(int count)
{
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Touches nothing of the parent's (its other threads are gone).
            volatile unsigned long x = 0;
            for (;;)
                x = x + 1;
        }
        if (pid > 0)
            m_pids.push_back(pid);
    }
}

CpuHogProcesses::~CpuHogProcesses()
{
    for (const pid_t pid : m_pids)
        kill(pid, SIGKILL);
    for (const pid_t pid : m_pids)
        waitpid(pid, nullptr, 0);
}

} // namespace ZKTest
