#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QThread;

// Catches a thread in its finished() signal: a direct slot, run in the ending
// thread after the thread's own slots, says the thread is ending, waits long
// enough for the owner to get to its delete meanwhile, then runs `inSlot`
// (which reads the object the owner is deleting). waitForEnding() polls
// without an event loop, so nothing that runs meanwhile delays the delete.
class ZKThreadEndProbe
{
public:
    ZKThreadEndProbe(QThread *thread, std::function<void()> inSlot);

    // Whether the thread got to its finished() signal within 30 s.
    bool waitForEnding() const;
    bool slotDone() const { return m_slotDone.load(); }

private:
    std::atomic<bool> m_ending{false};
    std::atomic<bool> m_slotDone{false};
};
