#include "zkupdatechecker.h"

#include "zkappinfo.h"
#include "zkawsstorage.h"
#include "zklogstream.h"

ZKUpdateChecker::ZKUpdateChecker() : QThread(nullptr) {}

ZKUpdateChecker::~ZKUpdateChecker()
{
    wait();
}

qint64 ZKUpdateChecker::updateVersion() const
{
    const QMutexLocker lock(&m_mutex);
    return m_updateVersion;
}

QString ZKUpdateChecker::updateDescription() const
{
    const QMutexLocker lock(&m_mutex);
    return m_updateDescription;
}

int ZKUpdateChecker::updateBuildNumber() const
{
    const QMutexLocker lock(&m_mutex);
    return m_updateBuildNumber;
}

bool ZKUpdateChecker::isUpdateAvailable() const
{
    const QMutexLocker lock(&m_mutex);
    return m_updateIsAvailable;
}

void ZKUpdateChecker::checkForUpdates()
{
    if (isRunning())
        return;
    start();
}

void ZKUpdateChecker::run()
{
    ZKAwsStorage storage(m_session);
    const qint64 version = appVersionNumber();
    ZKLOG(0) << "Checking for updates, current version:" << version << " OS:" << osName()
             << "  ProductId:" << productId();

    bool available = false;
    quint64 updateVersion = quint64(this->updateVersion());
    int updateBuildNumber = this->updateBuildNumber();
    QString updateDescription = this->updateDescription();
    const ZK::Error result = storage.updateCheck(quint64(version), buildNumber(), osName(), productId(), available,
                                                 updateVersion, updateBuildNumber, updateDescription);
    {
        const QMutexLocker lock(&m_mutex);
        m_updateIsAvailable = available;
        if (available) {
            m_updateVersion = qint64(updateVersion);
            m_updateBuildNumber = updateBuildNumber;
            m_updateDescription = updateDescription;
        }
    }
    ZKLOG(0) << "Update check done, update available:" << int(available)
             << "   update version:" << this->updateVersion() << "   update buildnumber:" << this->updateBuildNumber()
             << "   update desc:" << this->updateDescription();
    if (result.code == 0 && available)
        emit updateAvailable();
}
