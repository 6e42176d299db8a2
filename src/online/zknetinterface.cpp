#include "zknetinterface.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex gCommLogMutex;
QString gCommLogPath;

} // namespace

ZKNetInterface::ZKNetInterface(QObject *parent) : QObject(parent) {}

void ZKNetInterface::setCommLogPath(const QString &absolutePath)
{
    QMutexLocker locker(&gCommLogMutex);
    gCommLogPath = absolutePath;
}

QString ZKNetInterface::commLogPath()
{
    QMutexLocker locker(&gCommLogMutex);
    return gCommLogPath;
}
