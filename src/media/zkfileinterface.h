#pragma once

#include "zkbyterange.h"
#include "zkvideosource.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

// Random-access byte source the decoder reads media through: a local file, or
// an online video still being downloaded into a local cache. Used by the
// decoder thread; cancelWait() and close() may also be called from another
// thread while a read is waiting, so implementations make them thread-safe.
class ZKFileInterface : public QThread
{
    Q_OBJECT

public:
    enum Type { LocalFile = 2, OnlineFile = 10 };

    ZKFileInterface();
    ~ZKFileInterface() override;

    // Kind of source: 2 for a local file, 10 for an online file.
    virtual int type() = 0;
    // Opens the source; cachePath names the cache file of an online source.
    virtual bool open(const ZKVideoSource &source, const QString &cachePath) = 0;
    virtual bool isOpen() = 0;
    // Closes the source, or asks it to stop.
    virtual bool close() = 0;
    // Total size in bytes.
    virtual qint64 size() = 0;
    // Places the bytes from pos to endPos, both included, into *out. A local
    // read that starts at or beyond the end succeeds with less or no data; the
    // online reader cuts endPos to the size and refuses a range left empty.
    virtual bool read(qint64 pos, qint64 endPos, QByteArray *out) = 0;
    // Makes a read that is waiting for data return at once with false.
    virtual void cancelWait() = 0;
    // The byte ranges that can be read without waiting (none before open).
    virtual QList<ZKByteRange> segments() = 0;

    // The source given to the last open().
    ZKVideoSource source() const { return m_source; }
    // The cache file given to the last open() (empty for a local file). Safe
    // from any thread.
    QString cachePath() const;

signals:
    void waitingOnData();
    void dataRetrieved();
    void dataLoaded();

protected:
    // For open(): records the cache file it was given.
    void setCachePath(const QString &path);

    ZKVideoSource m_source;

private:
    mutable QMutex m_cachePathMutex;
    QString m_cachePath;
};
