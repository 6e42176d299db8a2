#pragma once

#include "zkfileinterface.h"

#include <QFile>
#include <QMutex>

// Byte source over a local file. Its thread is never started. All operations
// are serialised by a mutex, so close() from another thread cannot pull the
// file away under a running read.
class ZKLocalFile : public ZKFileInterface
{
    Q_OBJECT

public:
    ZKLocalFile();
    ~ZKLocalFile() override;

    int type() override;
    bool open(const ZKVideoSource &source, const QString &cachePath) override;
    bool isOpen() override;
    bool close() override;
    qint64 size() override;
    bool read(qint64 pos, qint64 endPos, QByteArray *out) override;
    void cancelWait() override;
    QList<ZKByteRange> segments() override;

private:
    QMutex m_mutex;
    QFile m_file;
    qint64 m_size = -1;
};
