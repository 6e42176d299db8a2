#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

// A fixed ring of reusable frame entries between one writer thread and one
// reader thread, without a lock.
//
// Counters (all monotonic, never reset):
//  - write counter: entries published; written by the writer only;
//  - discard counter: entries before it are thrown away; written by the writer
//    only (reset() moves it to the write counter);
//  - read counter: the next entry the reader looks at; written by the reader
//    only. The reader jumps it forward to the discard counter by itself.
// Entry n lives in slot n modulo the capacity. The writer never writes into the
// slot of an unread entry nor into that of the entry handed out last, so a ring
// holds at most capacity - 1 unread entries; a frame that finds it full is
// dropped by the caller. An entry handed out by takeReadable() stays intact
// until the reader's next takeReadable() call.
//
// resize() and clear() replace the slots: call them only while no reader can
// be inside takeReadable(). The previous slot records are kept until the next
// resize, and their buffers move on to the new slots rather than being freed,
// so an entry the reader still copies never points into freed memory.
//
// Slot buffers are allocated once (when a slot is first written, or all at
// once by prepareSlots) and every page of theirs is written as they are made
// (large ones on huge pages where that wastes little), so storing into a slot
// costs no page faults, and no first write of fresh memory, after that:
// neither after a reset nor after a resize that keeps the sizes.
//
// A video entry may hold the decoded picture in its planar form (half the
// bytes of 24-bit RGB for 4:2:0) instead of RGB pixels: its picture format is
// then the FFmpeg pixel format of the planes, converted to the entry's own
// format shortly before the picture is shown.
class ZKFrameRing
{
public:
    struct BufferDeleter
    {
        void operator()(uchar *buffer) const;
    };
    using Buffer = std::unique_ptr<uchar[], BufferDeleter>;

    // Bytes every buffer has beyond its size, which vector code may write.
    static constexpr int kSlackBytes = 64;
    // Line alignment of planar pictures held in entries.
    static constexpr int kPlaneAlignment = 64;

    struct Entry
    {
        std::atomic<bool> inUse{false};
        qint64 sequence = 0;
        int tag = 0;
        Buffer data;
        int size = 0;
        double pts = 0.0;
        int width = -1;
        int height = -1;
        double aspect = 1.0;
        int format = 0;
        int stride = 0;
        double rotation = 0.0;
        int channels = 0;
        int frames = 0;
        int sampleRate = 0;
        // Bytes the buffer holds (at least size + kSlackBytes).
        qint64 allocatedBytes = 0;
        // Planar picture held in data (video): FFmpeg pixel format (-1: none
        // held, the picture was converted when it was stored), decoded size,
        // colour range; lines aligned to kPlaneAlignment bytes.
        int pictureFormat = -1;
        int pictureWidth = 0;
        int pictureHeight = 0;
        int pictureRange = 0;

        // Gives the entry a buffer of len bytes (contents undefined), plus the
        // slack. The buffer is kept when it already fits and is not more than
        // twice as large, so slightly varying lengths (sound) reuse it.
        void ensureSize(int len);
    };

    explicit ZKFrameRing(int tag = 0, int capacity = 0);
    ~ZKFrameRing();

    ZKFrameRing(const ZKFrameRing &) = delete;
    ZKFrameRing &operator=(const ZKFrameRing &) = delete;

    int tag() const { return m_tag; }
    int capacity() const { return m_capacity; }

    // Makes n fresh slots; everything written so far is discarded. Buffers of
    // the old slots are handed on to the new ones (contents undefined), the
    // rest are freed. Writer side, with no reader active.
    void resize(int n);
    // Gives every slot a touched buffer of len bytes, so that the first pass
    // through the ring allocates nothing and costs no page faults. Slots
    // whose buffer already fits keep it. Writer side, with no reader active.
    void prepareSlots(int len);
    // Frees all slots; capacity 0. Writer side, with no reader active.
    void clear();

    // Writer side: discards every entry written so far. The reader skips them
    // on its next call; nothing the reader holds is overwritten by this.
    void reset();

    // Writer side: the slot for the next entry with a buffer of len bytes, or
    // null when the ring is full. Fill it and call publish().
    Entry *acquireWriteSlot(int len);
    // Writer side: makes the entry returned by acquireWriteSlot() readable.
    void publish();

    // Writer side: true when the ring has slots but acquireWriteSlot() finds
    // none free: the reader has not yet passed capacity - 1 entries, discarded
    // ones included (it skips those only on its next call).
    bool isFull() const;
    // Writer side: how many entries are stored and not yet discarded or read,
    // as far as the writer knows.
    int pendingCount() const;
    // Writer side: entry n (a sequence number) while it is stored and not
    // discarded, else null. The reader may have taken it already.
    Entry *storedEntry(qint64 n);
    // Writer side: pts of the newest entry written since the last reset (0 when none).
    double newestPts() const;
    // Writer side: pts of the oldest entry still stored since the last reset (0 when none).
    double oldestPts() const;

    // Reader side: the next unread entry when its pts is not above clock, else
    // null. Marks it in use.
    Entry *takeReadable(double clock);
    // Reader side: moves the read position past discarded entries.
    void skipDiscarded();
    // Reader side: pts of the entry takeReadable() would hand out next once
    // it is due; NaN when no unread entry is stored.
    double nextReadablePts() const;

    // Counters, for tests and diagnostics.
    qint64 writeCount() const { return m_writeCount.load(std::memory_order_acquire); }
    qint64 readCount() const { return m_readCount.load(std::memory_order_acquire); }
    qint64 discardCount() const { return m_discardCount.load(std::memory_order_acquire); }

private:
    Entry &slot(qint64 n) const { return m_entries[static_cast<size_t>(n % m_capacity)]; }
    qint64 readerStart() const;

    int m_tag = 0;
    std::unique_ptr<Entry[]> m_entries;
    std::unique_ptr<Entry[]> m_previousEntries;
    int m_capacity = 0;
    std::atomic<qint64> m_writeCount{0};
    std::atomic<qint64> m_discardCount{0};
    std::atomic<qint64> m_readCount{0};
};
