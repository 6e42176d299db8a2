/*
 * Constructs the base thread without a parent and guards the cache path with a mutex so any thread
 * may read it.
 */
#include "zkfileinterface.h"

#include <QMutexLocker>

ZKFileInterface::ZKFileInterface() : QThread(nullptr) {}

ZKFileInterface::~ZKFileInterface() = default;

QString ZKFileInterface::cachePath() const
{
    QMutexLocker lock(&m_cachePathMutex);
    return m_cachePath;
}

void ZKFileInterface::setCachePath(const QString &path)
{
    QMutexLocker lock(&m_cachePathMutex);
    m_cachePath = path;
}
