#include "zkframering.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t kHugePageBytes = size_t(2) << 20;
constexpr size_t kLineBytes = 64;

size_t roundUp(size_t value, size_t step)
{
    return (value + step - 1) / step * step;
}

// A buffer of at least bytes, aligned for vector code, with every page written.
// Large buffers are aligned to huge pages and asked to use them, which makes
// touching them cheap, unless rounding up to whole huge pages would waste
// more than an eighth; others are faulted in by one call first (page faults
// one by one cost much more, on virtual machines above all). They are written
// all the same: a virtual machine may give a page faulted in that way its
// memory only when it is first written, which then costs as much as the
// fault, when a picture is stored.
uchar *allocateTouched(size_t bytes, size_t *allocated)
{
    static const size_t page = size_t(std::max(4096L, sysconf(_SC_PAGESIZE)));
    const bool huge = bytes >= kHugePageBytes && roundUp(bytes, kHugePageBytes) - bytes <= bytes / 8;
    const size_t alignment = huge ? kHugePageBytes : bytes >= page ? page : kLineBytes;
    const size_t total = roundUp(bytes, alignment);
    auto *buffer = static_cast<uchar *>(std::aligned_alloc(alignment, total));
    if (!buffer) {
        *allocated = 0;
        return nullptr;
    }
#ifdef MADV_HUGEPAGE
    if (huge)
        madvise(buffer, total, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    if (!huge && alignment == page)
        madvise(buffer, total, MADV_POPULATE_WRITE);
#endif
    for (size_t offset = 0; offset < total; offset += page)
        buffer[offset] = 0;
    if (total > 0)
        buffer[total - 1] = 0;
    *allocated = total;
    return buffer;
}

} // namespace

void ZKFrameRing::BufferDeleter::operator()(uchar *buffer) const
{
    std::free(buffer);
}

void ZKFrameRing::Entry::ensureSize(int len)
{
    if (len < 0)
        len = 0;
    const qint64 needed = qint64(len) + kSlackBytes;
    if (data && allocatedBytes >= needed && allocatedBytes <= 2 * needed + qint64(kHugePageBytes)) {
        // A slot that fits is left untouched: a reader may be copying it.
        if (size != len)
            size = len;
        return;
    }
    data.reset();
    allocatedBytes = 0;
    size = 0;
    if (len == 0)
        return;
    size_t allocated = 0;
    data.reset(allocateTouched(size_t(needed), &allocated));
    if (data) {
        allocatedBytes = qint64(allocated);
        size = len;
    }
}

ZKFrameRing::ZKFrameRing(int tag, int capacity) : m_tag(tag)
{
    resize(capacity);
}

ZKFrameRing::~ZKFrameRing() = default;

void ZKFrameRing::resize(int n)
{
    n = std::max(n, 0);
    std::unique_ptr<Entry[]> fresh(n > 0 ? new Entry[static_cast<size_t>(n)] : nullptr);
    for (int i = 0; i < std::min(n, m_capacity); ++i) {
        Entry &from = m_entries[static_cast<size_t>(i)];
        Entry &to = fresh[static_cast<size_t>(i)];
        to.data = std::move(from.data);
        to.size = from.size;
        to.allocatedBytes = from.allocatedBytes;
        from.size = 0;
        from.allocatedBytes = 0;
    }
    m_previousEntries = std::move(m_entries);
    if (m_previousEntries) {
        // Buffers that found no new slot are freed now.
        for (int i = n; i < m_capacity; ++i) {
            Entry &old = m_previousEntries[static_cast<size_t>(i)];
            old.data.reset();
            old.size = 0;
            old.allocatedBytes = 0;
        }
    }
    m_entries = std::move(fresh);
    m_capacity = n;
    reset();
}

void ZKFrameRing::prepareSlots(int len)
{
    for (int i = 0; i < m_capacity; ++i)
        m_entries[static_cast<size_t>(i)].ensureSize(len);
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
    if (isFull())
        return nullptr;
    const qint64 written = m_writeCount.load(std::memory_order_relaxed);
    Entry &e = slot(written);
    e.inUse.store(false, std::memory_order_relaxed);
    e.ensureSize(len);
    return &e;
}

bool ZKFrameRing::isFull() const
{
    // The reader may still look at any entry from its read position on, and it
    // may still use the one before it (handed out last).
    const qint64 written = m_writeCount.load(std::memory_order_relaxed);
    const qint64 read = m_readCount.load(std::memory_order_acquire);
    return m_capacity > 0 && written - read >= m_capacity - 1;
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

ZKFrameRing::Entry *ZKFrameRing::storedEntry(qint64 n)
{
    const qint64 written = m_writeCount.load(std::memory_order_relaxed);
    if (m_capacity == 0 || n < 0 || n >= written || n < m_discardCount.load(std::memory_order_relaxed)
        || n < written - m_capacity)
        return nullptr;
    Entry &e = slot(n);
    return e.sequence == n ? &e : nullptr;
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

double ZKFrameRing::nextReadablePts() const
{
    if (m_capacity == 0)
        return std::numeric_limits<double>::quiet_NaN();
    const qint64 written = m_writeCount.load(std::memory_order_acquire);
    const qint64 start = readerStart();
    if (start >= written)
        return std::numeric_limits<double>::quiet_NaN();
    return slot(start).pts;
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
