/*
 * The constructor saves the old file-size limit and SIGXFSZ action, ignores the signal, then
 * lowers the soft limit. The destructor restores both only when every step succeeded.
 */
#include "zkwritelimit.h"

namespace ZKTest {

WriteLimit::WriteLimit(qint64 maxFileBytes)
{
    if (getrlimit(RLIMIT_FSIZE, &m_previous) != 0)
        return;
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // The signal is ignored before the limit drops, so no write in between can raise it.
    if (sigaction(SIGXFSZ, &ignore, &m_previousAction) != 0)
        return;
    rlimit lowered = m_previous;
    // A negative size is clamped to 0. A value above a finite hard limit is cut to that hard
    // limit, because the soft limit cannot exceed it.
    lowered.rlim_cur = rlim_t(qMax<qint64>(0, maxFileBytes));
    if (m_previous.rlim_max != RLIM_INFINITY && lowered.rlim_cur > m_previous.rlim_max)
        lowered.rlim_cur = m_previous.rlim_max;
    if (setrlimit(RLIMIT_FSIZE, &lowered) != 0) {
        // When lowering fails, the old signal action is put back and m_active stays false, so the
        // destructor does nothing.
        sigaction(SIGXFSZ, &m_previousAction, nullptr);
        return;
    }
    m_active = true;
}

WriteLimit::~WriteLimit()
{
    if (!m_active)
        return;
    setrlimit(RLIMIT_FSIZE, &m_previous);
    sigaction(SIGXFSZ, &m_previousAction, nullptr);
}

} // namespace ZKTest
