/*
 * Keeps a sparse cache file and the sorted list of byte ranges it holds in step, both guarded by
 * one mutex. open() sets the size from the file and loads the index; write() stores bytes at their
 * own offset and records them through addRangeLocked(); read() and nextMissingRange() answer from
 * the ranges alone before touching the file. The index is written by saveIndexLocked(), which
 * close() and the destructor reach, and which flushes the file first. Public methods take m_mutex
 * themselves; the *Locked helpers expect the caller to hold it already.
 */
#include "zkfilecache.h"

#include "zkutils.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

namespace {

// Sorts and merges ranges that overlap or touch.
QList<ZKByteRange> merged(QList<ZKByteRange> ranges)
{
    // Sorting by start lets each range be compared only with the last merged one; e.g.
    // [5,9],[0,4],[3,6] sorts to [0,4],[3,6],[5,9] and merges to [0,9].
    std::sort(ranges.begin(), ranges.end(),
              [](const ZKByteRange &a, const ZKByteRange &b) { return a.start < b.start; });
    QList<ZKByteRange> result;
    for (const ZKByteRange &range : std::as_const(ranges)) {
        // The "+ 1" joins ranges that only touch: [0,4] and [5,9] become [0,9], while [0,4] and
        // [6,9] stay apart.
        if (!result.isEmpty() && result.last().end + 1 >= range.start)
            result.last().end = std::max(result.last().end, range.end);
        else
            result.append(range);
    }
    return result;
}

} // namespace

ZKFileCache::~ZKFileCache()
{
    // close() saves the index first; on a cache that is not open it does nothing.
    close();
}

bool ZKFileCache::open(const QString &path, const QString &suffix)
{
    QMutexLocker locker(&m_mutex);
    // A second open() keeps the current file, size and ranges untouched.
    if (m_file.isOpen())
        return false;
    // Reset before the open attempt, so a failed open leaves no size or ranges of an earlier file.
    m_sizeBytes = 0;
    m_ranges.clear();
    m_filePath = QFileInfo(path).absoluteFilePath();
    // With path "/a/b.mp4" and suffix "idx" the index is "/a/b.mp4.idx".
    m_indexPath = m_filePath + QLatin1Char('.') + suffix;
    m_file.setFileName(m_filePath);
    // Unbuffered: a write the disk refuses fails at once, so that no range
    // ever names bytes that only a buffer held.
    if (!openPrivateFile(m_file, QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    m_sizeBytes = m_file.size();
    // Released here because loadIndex() takes m_mutex itself.
    locker.unlock();
    // An empty file can hold no range, so its index is not read.
    if (m_sizeBytes > 0)
        loadIndex();
    return true;
}

bool ZKFileCache::isOpen() const
{
    QMutexLocker locker(&m_mutex);
    return m_file.isOpen();
}

bool ZKFileCache::loadIndex()
{
    QMutexLocker locker(&m_mutex);
    if (!m_file.isOpen())
        return false;
    // Cleared first, so a missing or unreadable index leaves no ranges.
    m_ranges.clear();
    QFile index(m_indexPath);
    if (!index.open(QIODevice::ReadOnly))
        return false;
    QList<ZKByteRange> ranges;
    const QList<QByteArray> lines = index.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        // Blank lines, including the empty piece after the last newline, have one field and are
        // skipped.
        if (fields.size() < 2)
            continue;
        bool startOk = false;
        bool endOk = false;
        const qint64 start = fields.at(0).trimmed().toLongLong(&startOk);
        const qint64 end = fields.at(1).trimmed().toLongLong(&endOk);
        // A range the file cannot hold is a damaged line, not data.
        if (!startOk || !endOk || start < 0 || end < start || end >= m_sizeBytes)
            continue;
        ranges.append(ZKByteRange(start, end));
    }
    // The lines need not be sorted or apart; merging restores the list's invariant.
    m_ranges = merged(ranges);
    return true;
}

bool ZKFileCache::saveIndex()
{
    QMutexLocker locker(&m_mutex);
    return saveIndexLocked();
}

bool ZKFileCache::saveIndexLocked()
{
    if (!m_file.isOpen())
        return false;
    // The index must not name bytes still in the file's buffer.
    if (!m_file.flush())
        return false;
    QByteArray text;
    // Ranges [0,99] and [200,299] give the text "0,99\n200,299\n".
    for (const ZKByteRange &range : std::as_const(m_ranges))
        text += QByteArray::number(range.start) + ',' + QByteArray::number(range.end) + '\n';
    // A failed write keeps the earlier index, which names fewer bytes.
    return writePrivateFile(m_indexPath, text);
}

bool ZKFileCache::flush()
{
    return isOpen() && saveIndex();
}

bool ZKFileCache::close()
{
    QMutexLocker locker(&m_mutex);
    if (!m_file.isOpen())
        return false;
    // The file is closed even when the index could not be saved.
    saveIndexLocked();
    m_file.close();
    // The ranges stay in memory until the next open() clears them.
    m_sizeBytes = 0;
    return true;
}

bool ZKFileCache::clear()
{
    QMutexLocker locker(&m_mutex);
    if (!m_file.isOpen())
        return false;
    m_ranges.clear();
    QFile::remove(m_indexPath);
    // The ranges are gone even when the resize fails and the old size stays.
    if (m_file.resize(0))
        m_sizeBytes = 0;
    return true;
}

void ZKFileCache::setSize(qint64 sizeBytes)
{
    QMutexLocker locker(&m_mutex);
    if (!m_file.isOpen() || sizeBytes < 0)
        return;
    // The size is read back from the file, so it is the one actually set.
    m_file.resize(sizeBytes);
    m_sizeBytes = m_file.size();
    // Ranges beyond a shortened file are gone with their bytes.
    QList<ZKByteRange> kept;
    // With ranges [0,99],[150,299]: size 200 keeps [0,99],[150,199]; size 100 keeps only [0,99].
    for (ZKByteRange range : std::as_const(m_ranges)) {
        if (range.start >= m_sizeBytes)
            continue;
        range.end = std::min(range.end, m_sizeBytes - 1);
        kept.append(range);
    }
    m_ranges = kept;
}

qint64 ZKFileCache::size() const
{
    QMutexLocker locker(&m_mutex);
    return m_sizeBytes;
}

QList<ZKByteRange> ZKFileCache::ranges() const
{
    QMutexLocker locker(&m_mutex);
    return m_ranges;
}

QString ZKFileCache::filePath() const
{
    QMutexLocker locker(&m_mutex);
    return m_filePath;
}

QString ZKFileCache::indexPath() const
{
    QMutexLocker locker(&m_mutex);
    return m_indexPath;
}

bool ZKFileCache::write(qint64 pos, const QByteArray &bytes)
{
    QMutexLocker locker(&m_mutex);
    // The start must lie inside the current size, so setSize() comes first; bytes running past the
    // end raise the size, e.g. 10 bytes at 95 in a 100-byte file give 105.
    if (!m_file.isOpen() || pos < 0 || pos >= m_sizeBytes)
        return false;
    if (bytes.isEmpty())
        return true;
    if (!m_file.seek(pos))
        return false;
    const qint64 written = m_file.write(bytes);
    m_sizeBytes = std::max(m_sizeBytes, m_file.size());
    // Only what reached the file is cached.
    if (written > 0)
        addRangeLocked(pos, pos + written - 1);
    return written == bytes.size();
}

bool ZKFileCache::read(qint64 pos, qint64 endPos, QByteArray *out)
{
    QMutexLocker locker(&m_mutex);
    if (!m_file.isOpen())
        return false;
    if (out)
        out->clear();
    // *out was already emptied, so every false leaves it empty.
    if (pos < 0 || pos >= m_sizeBytes || endPos < pos)
        return false;
    // Because touching ranges are merged, a fully cached span always lies inside a single range,
    // so one range must hold [pos, endPos].
    const auto holder = std::find_if(m_ranges.cbegin(), m_ranges.cend(), [&](const ZKByteRange &range) {
        return range.start <= pos && range.end >= endPos;
    });
    if (holder == m_ranges.cend())
        return false;
    // A null out asks only whether the span is cached.
    if (!out)
        return true;
    if (!m_file.seek(pos))
        return false;
    *out = m_file.read(endPos - pos + 1);
    if (out->size() != endPos - pos + 1) {
        out->clear();
        return false;
    }
    return true;
}

QList<ZKByteRange> ZKFileCache::rangesOverlapping(qint64 first, qint64 last) const
{
    QMutexLocker locker(&m_mutex);
    QList<ZKByteRange> result;
    for (const ZKByteRange &range : m_ranges) {
        // Ranges and span share at least one byte: [10,20] overlaps [20,30].
        if (range.start <= last && range.end >= first)
            result.append(range);
    }
    return result;
}

void ZKFileCache::addRange(qint64 start, qint64 end)
{
    QMutexLocker locker(&m_mutex);
    addRangeLocked(start, end);
}

void ZKFileCache::addRangeLocked(qint64 start, qint64 end)
{
    // Reversed or negative spans are ignored; the span is not checked against the size.
    if (start < 0 || end < start)
        return;
    // The new range goes before the first range starting after it, which keeps the list sorted;
    // equal starts go after the existing one.
    const auto after = std::find_if(m_ranges.cbegin(), m_ranges.cend(),
                                    [start](const ZKByteRange &range) { return range.start > start; });
    qsizetype i = after - m_ranges.cbegin();
    m_ranges.insert(i, ZKByteRange(start, end));
    // Ranges before the new one's neighbour neither overlap nor touch.
    i = std::max<qsizetype>(1, i);
    // With [0,9],[20,29],[40,49], adding [8,21] inserts at 1; [0,9] absorbs it into [0,21], then
    // [20,29] into [0,29], and [40,49] stays.
    while (i < m_ranges.size()) {
        ZKByteRange &previous = m_ranges[i - 1];
        const ZKByteRange current = m_ranges.at(i);
        if (previous.end + 1 >= current.start) {
            previous.end = std::max(previous.end, current.end);
            m_ranges.removeAt(i);
        } else {
            ++i;
        }
    }
}

ZKByteRange ZKFileCache::nextMissingRange(qint64 pos) const
{
    QMutexLocker locker(&m_mutex);
    // This also covers an empty file, where size - 1 is -1.
    if (pos < 0 || pos > m_sizeBytes - 1)
        return ZKByteRange(-1, -1);
    qint64 start = pos;
    // Size 100 with [0,9],[20,29]: pos 5 moves start to 10 and returns [10,19]; pos 25 moves it to
    // 30 and, with no range left, returns [30,99].
    for (const ZKByteRange &range : m_ranges) {
        if (range.end < start)
            continue;
        if (range.start <= start) {
            // The position lies in this range: the gap begins after it.
            start = range.end + 1;
            continue;
        }
        return ZKByteRange(start, range.start - 1);
    }
    if (start > m_sizeBytes - 1)
        return ZKByteRange(-1, -1);
    return ZKByteRange(start, m_sizeBytes - 1);
}

bool ZKFileCache::isComplete() const
{
    QMutexLocker locker(&m_mutex);
    // A single range from 0 reaching the last byte means every byte is held, since the ranges
    // never overlap.
    return m_sizeBytes > 0 && m_ranges.size() == 1 && m_ranges.first().start == 0
        && m_ranges.first().end >= m_sizeBytes - 1;
}
