/*
 * A direct slot on the thread's finished() sets the ending flag, sleeps 150 ms, runs the callback,
 * then sets the done flag. waitForEnding busy-polls the first flag.
 */
#include "zkthreadendprobe.h"

#include <QElapsedTimer>
#include <QThread>

ZKThreadEndProbe::ZKThreadEndProbe(QThread *thread, std::function<void()> inSlot)
{
    // The thread is also the context object, and DirectConnection runs the slot in the ending
    // thread itself, not through an event loop.
    QObject::connect(
        thread, &QThread::finished, thread,
        [this, inSlot = std::move(inSlot)] {
            m_ending.store(true);
            QThread::msleep(150);
            inSlot();
            m_slotDone.store(true);
        },
        Qt::DirectConnection);
}

bool ZKThreadEndProbe::waitForEnding() const
{
    QElapsedTimer waited;
    waited.start();
    // Polls every 200 µs for at most 30 s.
    while (!m_ending.load() && waited.elapsed() < 30000)
        QThread::usleep(200);
    return m_ending.load();
}
