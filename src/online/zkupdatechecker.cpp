#include "zkupdatechecker.h"

#include "zkappinfo.h"
#include "zkawsstorage.h"
#include "zklogstream.h"

ZKUpdateChecker::ZKUpdateChecker() : QThread(nullptr) {}

ZKUpdateChecker::~ZKUpdateChecker()
{
    wait();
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
    quint64 updateVersion = quint64(m_updateVersion);
    int updateBuildNumber = m_updateBuildNumber;
    QString updateDescription = m_updateDescription;
    const ZK::Error result = storage.updateCheck(quint64(version), buildNumber(), osName(), productId(), available,
                                                 updateVersion, updateBuildNumber, updateDescription);
    m_updateIsAvailable = available;
    if (available) {
        m_updateVersion = qint64(updateVersion);
        m_updateBuildNumber = updateBuildNumber;
        m_updateDescription = updateDescription;
    }
    ZKLOG(0) << "Update check done, update available:" << int(m_updateIsAvailable)
             << "   update version:" << m_updateVersion << "   update buildnumber:" << m_updateBuildNumber
             << "   update desc:" << m_updateDescription;
    if (result.code == 0 && m_updateIsAvailable)
        emit updateAvailable();
}
