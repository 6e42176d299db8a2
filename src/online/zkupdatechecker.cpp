/*
 * Runs one update check per start on the checker's own thread and keeps what it found under the
 * mutex. checkForUpdates starts the thread unless it is running. run() passes the last result's
 * version, build number and description with the request, stores the reported availability and,
 * only when an update is available, the newer values. It emits updateAvailable only when the call
 * reported no error. Each getter reads a locked copy of the whole result.
 */
#include "zkupdatechecker.h"

#include "zkappinfo.h"
#include "zkawsstorage.h"
#include "zklogstream.h"

ZKUpdateChecker::ZKUpdateChecker() : QThread(nullptr) {}

ZKUpdateChecker::~ZKUpdateChecker()
{
    // Blocks until a running check's run() returns, so the thread never outlives the object that
    // owns its state.
    wait();
}

ZKUpdateChecker::Result ZKUpdateChecker::lastResult() const
{
    const QMutexLocker lock(&m_mutex);
    return m_result;
}

qint64 ZKUpdateChecker::updateVersion() const { return lastResult().version; }
QString ZKUpdateChecker::updateDescription() const { return lastResult().description; }
int ZKUpdateChecker::updateBuildNumber() const { return lastResult().buildNumber; }
bool ZKUpdateChecker::isUpdateAvailable() const { return lastResult().available; }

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
    // The previous newer version goes in with the request; when the service reports none
    // available, these values are not stored.
    const Result previous = lastResult();
    quint64 updateVersion = quint64(previous.version);
    int updateBuildNumber = previous.buildNumber;
    QString updateDescription = previous.description;
    const ZK::Error result = storage.updateCheck(quint64(version), buildNumber(), osName(), productId(), available,
                                                 updateVersion, updateBuildNumber, updateDescription);
    Result stored;
    {
        const QMutexLocker lock(&m_mutex);
        m_result.available = available;
        if (available) {
            m_result.version = qint64(updateVersion);
            m_result.buildNumber = updateBuildNumber;
            m_result.description = updateDescription;
        }
        stored = m_result;
    }
    ZKLOG(0) << "Update check done, update available:" << int(available) << "   update version:" << stored.version
             << "   update buildnumber:" << stored.buildNumber << "   update desc:" << stored.description;
    // The signal needs both a successful call and an available update; a failed call still stores
    // its availability flag.
    if (result.code == 0 && available)
        emit updateAvailable();
}
