#pragma once

#include "zkbyterange.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QString>

// The local cache file of an online media file and the list of byte ranges it
// holds. Each received byte is stored at its own position of the remote file;
// bytes outside the ranges mean nothing (the file is sparse where nothing was
// written). The ranges are kept sorted by start, without overlaps and without
// two ranges that touch.
//
// The list of ranges is saved in an index file beside the cache file
// (path + "." + suffix): 8-bit text, one "start,end\n" line per range. The
// index is written whole, atomically and only after the data it describes has
// left the file's buffer, so it never claims bytes that are not on disk.
//
// One lock guards the file position, the ranges and the size: a writer thread
// and a reader thread may use one cache at the same time.
class ZKFileCache
{
public:
    ZKFileCache() = default;
    // Saves the index and closes the file when open.
    ~ZKFileCache();

    ZKFileCache(const ZKFileCache &) = delete;
    ZKFileCache &operator=(const ZKFileCache &) = delete;

    // False when already open. Opens (creates when missing) the file for
    // reading and writing; the size becomes the file's size and, when above
    // 0, the index is loaded.
    bool open(const QString &path, const QString &suffix);
    bool isOpen() const;
    // Reads the index: lines that are not "start,end" with two decimal
    // integers are skipped, ranges outside [0, size - 1] are dropped, the rest
    // is sorted and merged. False when the file is not open or the index
    // cannot be read (the ranges are then empty).
    bool loadIndex();
    // Writes the index; false when the file is not open or the index cannot
    // be written.
    bool saveIndex();
    // saveIndex() when open.
    bool flush();
    // Saves the index and closes the file; false when it was not open.
    bool close();
    // Forgets every range, removes the index file and cuts the file to 0
    // bytes (the remote file changed). False when not open.
    bool clear();

    // Resizes the file; a failed resize keeps the old size.
    void setSize(qint64 sizeBytes);
    qint64 size() const;
    QList<ZKByteRange> ranges() const;
    QString filePath() const;
    QString indexPath() const;

    // Writes the bytes at the position and adds their range. False when not
    // open, when the position lies outside [0, size - 1] or the write failed.
    bool write(qint64 pos, const QByteArray &bytes);
    // True when [pos, endPos] is cached as a whole; then its bytes are read
    // into *out (when given). *out is emptied first.
    bool read(qint64 pos, qint64 endPos, QByteArray *out);
    // Copies of the ranges that overlap [first, last], in order.
    QList<ZKByteRange> rangesOverlapping(qint64 first, qint64 last) const;
    // Adds [start, end], merging it with ranges it overlaps or touches.
    void addRange(qint64 start, qint64 end);
    // The first run of uncached bytes that ends at or after the position,
    // its start raised to the position; invalid when everything from the
    // position to the end is cached or the position lies beyond the end.
    ZKByteRange nextMissingRange(qint64 pos) const;
    // One range covering [0, size - 1] of a file that is not empty.
    bool isComplete() const;

private:
    void addRangeLocked(qint64 start, qint64 end);
    bool saveIndexLocked();

    mutable QMutex m_mutex;
    QFile m_file;
    QList<ZKByteRange> m_ranges;
    qint64 m_sizeBytes = 0;
    QString m_filePath;
    QString m_indexPath;
};
