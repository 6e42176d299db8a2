/*
 * Polls the online service for changes that other users saved to the open project, and signals
 * when their timelines no longer match the local ones. start() arms a repeating timer whose
 * timeout runs onTimer(). onTimer() lists the project's user files through its own ZKAwsStorage,
 * drops the active user's files and reduces the rest to an MD5 fingerprint. Only a fingerprint
 * that differs from the last stored one leads to a comparison with the local timelines in
 * differsFromLocal(), and only a real difference emits changeDetected().
 */
#include "zkawschecker.h"

#include "zklogstream.h"
#include "zkproject.h"
#include "zktimeline.h"

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>

ZKAwsChecker::ZKAwsChecker(QObject *parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &ZKAwsChecker::onTimer);
}

void ZKAwsChecker::start(int intervalMs)
{
    // The session is handed over here and again at every poll, so a session set after start() is
    // still used.
    m_storage.setSession(m_session);
    m_timer.stop();
    m_timer.setSingleShot(false);
    m_timer.start(intervalMs);
}

void ZKAwsChecker::stop()
{
    m_timer.stop();
}

QString ZKAwsChecker::filesFingerprint(const QList<ZKAwsStorage::UserFileInfo> &files)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The list order enters the hash, so the same files listed in another order give another
    // fingerprint.
    for (const ZKAwsStorage::UserFileInfo &file : files)
        hash.addData(file.md5.toLatin1());
    return QString::fromLatin1(hash.result().toHex());
}

void ZKAwsChecker::onTimer()
{
    // The listing waits in a nested event loop, and the timer can fire again during that wait;
    // m_busy keeps that second poll from starting.
    if (m_busy || !m_project || m_project->onlineId() == -1)
        return;
    m_busy = true;
    const QString uuid = m_project->id().text();
    m_storage.setSession(m_session);
    m_storage.setProjectId(ZKNet::KLID(m_project->onlineId(), uuid));
    QList<ZKAwsStorage::UserFileInfo> files;
    const ZK::Error error = m_storage.prjListUserfiles(files);

    // The project may have been closed or replaced during the wait.
    if (!m_project || m_project->id().text() != uuid) {
        m_busy = false;
        return;
    }
    // A listing that failed tells nothing about the service's state: the
    // fingerprint of the last real state stays.
    if (error.code != 0) {
        ZKLOG(0) << "Change check: listing the user files failed:" << error.code << " " << error.message;
        m_busy = false;
        return;
    }

    const QString activeUser = m_project->state()->activeUser();
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&activeUser](const ZKAwsStorage::UserFileInfo &file) {
                                   return QString::compare(file.owner, activeUser, Qt::CaseInsensitive) == 0;
                               }),
                files.end());

    const QString fingerprint = filesFingerprint(files);
    if (fingerprint != m_lastFingerprint) {
        // The fingerprint is stored before the comparison. Each new state is therefore judged
        // once, and a state that matches locally is not rechecked on later polls.
        m_lastFingerprint = fingerprint;
        if (differsFromLocal(files)) {
            ZKLOG(0) << "Change check: other users' timelines changed on the service";
            emit changeDetected();
        }
    }
    m_busy = false;
}

bool ZKAwsChecker::differsFromLocal(const QList<ZKAwsStorage::UserFileInfo> &files) const
{
    const ZKProject::TimelineGroup *group = m_project->timelines();
    QSet<QString> seen;
    for (const ZKAwsStorage::UserFileInfo &file : files) {
        // Stored lower-cased so the lookup against the local ids below does not depend on the case
        // the service used.
        seen.insert(file.fileId.uuid.toLower());
        const ZKProject::Timeline *timeline = group->timeline(ZKProject::Id(file.fileId.uuid));
        if (!timeline || timeline->onlineContentChecksum() != file.md5)
            return true;
    }
    const ZKProject::Timeline *own = group->currentUserTimeline();
    for (const ZKProject::Id &id : group->timelineIdsOfUsers({})) {
        // The active user's own timeline is skipped because the active user's files were removed
        // from the list before this call.
        if (own && own->id() == id)
            continue;
        if (!seen.contains(id.toString()))
            return true;
    }
    return false;
}
