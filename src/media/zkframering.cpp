#include "zkframering.h"

#include <algorithm>

void ZKFrameRing::Entry::ensureSize(int len)
{
    if (len < 0)
        len = 0;
    if (data && size == len)
        return;
    data.reset(len > 0 ? new uchar[static_cast<size_t>(len)] : nullptr);
    size = len;
}

ZKFrameRing::ZKFrameRing(int tag, int capacity) : m_tag(tag)
{
    resize(capacity);
}

ZKFrameRing::~ZKFrameRing() = default;

void ZKFrameRing::resize(int n)
{
    n = std::max(n, 0);
    m_previousEntries = std::move(m_entries);
    m_entries.reset(n > 0 ? new Entry[static_cast<size_t>(n)] : nullptr);
    m_capacity = n;
    reset();
}

void ZKFrameRing::clear()
{
    resize(0);
}

void ZKFrameRing::reset()
{
    m_discardCount.store(m_writeCount.load(std::memory_order_relaxed), std::memory_order_release);
}

ZKFrameRing::Entry *ZKFrameRing::acquireWriteSlot(int len)
{
    if (m_capacity == 0)
        return nullptr;
    const qint64 written = m_writeCount.load(std::memory_order_relaxed);
    // The reader may still look at any entry from its read position on, and it
    // may still use the one before it (handed out last).
    const qint64 read = m_readCount.load(std::memory_order_acquire);
    if (written - read >= m_capacity - 1)
        return nullptr;
    Entry &e = slot(written);
    e.inUse.store(false, std::memory_order_relaxed);
    e.ensureSize(len);
    return &e;
}

void ZKFrameRing::publish()
{
    const qint64 written = m_writeCount.load(std::memory_order_relaxed);
    Entry &e = slot(written);
    e.tag = m_tag;
    e.sequence = written;
    m_writeCount.store(written + 1, std::memory_order_release);
}

int ZKFrameRing::pendingCount() const
{
    const qint64 written = m_writeCount.load(std::memory_order_relaxed);
    const qint64 start = std::max(m_readCount.load(std::memory_order_acquire),
                                  m_discardCount.load(std::memory_order_relaxed));
    return static_cast<int>(std::max<qint64>(written - start, 0));
}

double ZKFrameRing::newestPts() const
{
    const qint64 written = m_writeCount.load(std::memory_order_relaxed);
    if (m_capacity == 0 || written <= m_discardCount.load(std::memory_order_relaxed))
        return 0.0;
    return slot(written - 1).pts;
}

double ZKFrameRing::oldestPts() const
{
    const qint64 written = m_writeCount.load(std::memory_order_relaxed);
    const qint64 discarded = m_discardCount.load(std::memory_order_relaxed);
    if (m_capacity == 0 || written <= discarded)
        return 0.0;
    return slot(std::max(written - m_capacity, discarded)).pts;
}

qint64 ZKFrameRing::readerStart() const
{
    // Called after loading the write counter, so a discard published before the
    // entries seen is seen too.
    const qint64 discarded = m_discardCount.load(std::memory_order_acquire);
    return std::max(m_readCount.load(std::memory_order_relaxed), discarded);
}

void ZKFrameRing::skipDiscarded()
{
    if (m_capacity == 0)
        return;
    const qint64 start = readerStart();
    if (start != m_readCount.load(std::memory_order_relaxed))
        m_readCount.store(start, std::memory_order_release);
}

ZKFrameRing::Entry *ZKFrameRing::takeReadable(double clock)
{
    if (m_capacity == 0)
        return nullptr;
    const qint64 written = m_writeCount.load(std::memory_order_acquire);
    const qint64 start = readerStart();
    if (start != m_readCount.load(std::memory_order_relaxed))
        m_readCount.store(start, std::memory_order_release);
    if (start >= written)
        return nullptr;
    Entry &e = slot(start);
    if (clock < e.pts)
        return nullptr;
    e.inUse.store(true, std::memory_order_relaxed);
    m_readCount.store(start + 1, std::memory_order_release);
    return &e;
}
