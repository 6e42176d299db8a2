/*
 * Publishes a project on a thread of its own. startPublishing() runs in the interface thread: it
 * makes sure the session has an id, builds the working copy, records the video id and path and
 * starts run(). run() resets the results, saves the copy (step 1), reports step 2 and uploads and
 * links the video (step 3). Results are shared under m_resultMutex. The wait for the uploader uses
 * m_waitMutex with m_waitCondition and is woken by the upload's end or by cancelPublishing().
 * m_cancelled is atomic, so the run can read it without a lock.
 */
#include "zkprojectpublisher.h"

#include "zkawsstorage.h"
#include "zklogstream.h"
#include "zkproject.h"
#include "zksession.h"
#include "zktimeline.h"

#include <QMutexLocker>

ZKProjectPublisher::ZKProjectPublisher(QObject *parent) : QThread(parent)
{
    // Both come from the upload thread and touch only locked or atomic state.
    connect(&m_uploader, &ZKVideoUploader::progress, this, &ZKProjectPublisher::onVideoUploadProgress,
            Qt::DirectConnection);
    connect(&m_uploader, &ZKVideoUploader::uploadFinished, this, &ZKProjectPublisher::onVideoUploadFinished,
            Qt::DirectConnection);
}

ZKProjectPublisher::~ZKProjectPublisher()
{
    // Cancelling first wakes a run blocked on the upload, so the unbounded wait() can return; only
    // then is the uploader stopped and joined.
    cancelPublishing();
    wait();
    m_uploader.stop();
    m_uploader.wait();
}

bool ZKProjectPublisher::startPublishing()
{
    if (isRunning() || !m_session || !m_project)
        return false;
    // isRunning() is checked again after the login, before the copy and the recorded values are
    // replaced.
    if (m_session->sessionId().isEmpty() && !m_session->login(true))
        return false;
    if (isRunning())
        return false;
    // A full copy, taken and prepared for its online owner here, while
    // nothing else touches the project; the run only reads it.
    const QString user = m_session->username();
    m_copy = std::make_unique<ZKProject::Project>();
    m_copy->copyFrom(m_project);
    m_copy->setWorkingCopy(true);
    m_copy->setOfflineUser(QString());
    m_copy->state()->setActiveUser(user);
    // Timelines without an owner get the session user as owner in the copy; the original project
    // is left unchanged.
    for (const ZKProject::Id &id : m_copy->timelines()->timelineIdsOfUsers({}))
        if (ZKProject::Timeline *timeline = m_copy->timelines()->timeline(id); timeline && timeline->owner().isEmpty())
            timeline->setOwner(ZKProject::Id(user));
    // Taken from the original project; publishVideo() uploads only when this id is -1.
    m_startVideoId = m_project->videoId();
    m_startVideoPath = m_project->videoPath();
    // Cleared here rather than in the run: a cancel that comes before the
    // thread has begun must hold.
    m_cancelled = false;
    start();
    return true;
}

ZK::Error ZKProjectPublisher::lastError() const
{
    QMutexLocker locker(&m_resultMutex);
    return m_lastError;
}

ZKNet::KLID ZKProjectPublisher::projectKlid() const
{
    QMutexLocker locker(&m_resultMutex);
    return m_projectKlid;
}

int ZKProjectPublisher::videoId() const
{
    QMutexLocker locker(&m_resultMutex);
    return m_videoId;
}

void ZKProjectPublisher::onVideoUploadProgress(double fraction, const QString &text)
{
    Q_UNUSED(text)
    // The step ends only after the video is linked; the result of the upload
    // is known only at its end.
    emit stateChanged(3, fraction >= 1.0 ? 0.99 : fraction, true);
}

void ZKProjectPublisher::onVideoUploadFinished()
{
    // The flag is set under the lock the waiter holds while testing its predicate, so the notify
    // cannot fall between that test and the sleep.
    const std::lock_guard<std::mutex> locker(m_waitMutex);
    m_uploadFinished = true;
    m_waitCondition.notify_all();
}

void ZKProjectPublisher::cancelPublishing()
{
    const std::lock_guard<std::mutex> locker(m_waitMutex);
    // m_cancelled is atomic, but it is still set under m_waitMutex for the same reason as in
    // onVideoUploadFinished().
    m_cancelled = true;
    m_waitCondition.notify_all();
}

void ZKProjectPublisher::run()
{
    {
        // Cleared at the start of every run, so a second run does not report the id or error of an
        // earlier one.
        QMutexLocker locker(&m_resultMutex);
        m_projectKlid = ZKNet::KLID();
        m_videoId = -1;
        m_lastError = ZK::Error();
    }
    // A session without an id fails with code 1 before any step is reported.
    if (!m_session || m_session->sessionId().isEmpty()) {
        QMutexLocker locker(&m_resultMutex);
        m_lastError = ZK::Error(QStringLiteral("SessionID is not set"), 1);
        return;
    }
    if (!publishMetadata())
        return;
    emit stateChanged(2, 0.0, true);
    // Step 2 makes no call of its own; it reports a start and an end kStepPauseMs (500 ms) apart.
    msleep(kStepPauseMs);
    emit stateChanged(2, 1.0, true);
    publishVideo();
}

bool ZKProjectPublisher::publishMetadata()
{
    emit stateChanged(1, 0.0, true);
    ZKProject::Project *copy = m_copy.get();

    ZKAwsStorage storage(m_session);
    const bool saved = storage.save(copy, false);
    {
        QMutexLocker locker(&m_resultMutex);
        if (saved)
            m_projectKlid = ZKNet::KLID(storage.savedOnlineId(), copy->id().text());
        else
            m_lastError = storage.lastError().isError() ? storage.lastError()
                                                        : ZK::Error(tr("Failed to save project"), 1);
    }
    // lastError() locks m_resultMutex again, so it is called only after the locked block has
    // ended; QMutex is not recursive.
    ZKLOG(0) << "Publishing project metadata:" << (saved ? QStringLiteral("done") : lastError().toString());
    emit stateChanged(1, 1.0, saved);
    return saved;
}

bool ZKProjectPublisher::publishVideo()
{
    emit stateChanged(3, 0.0, true);
    bool ok = true;
    {
        QMutexLocker locker(&m_resultMutex);
        // Starts as the existing video id; a project that has one (not -1) skips the upload and
        // the step succeeds at once.
        m_videoId = m_startVideoId;
    }
    if (m_startVideoId == -1) {
        {
            const std::lock_guard<std::mutex> locker(m_waitMutex);
            // Cleared before the upload starts, so the finish of an earlier upload cannot end this
            // wait.
            m_uploadFinished = false;
        }
        // A cancel requested before this point stops the upload from starting at all.
        ok = !m_cancelled && m_uploader.startUpload(m_startVideoPath, m_session);
        if (ok) {
            {
                std::unique_lock<std::mutex> locker(m_waitMutex);
                // Woken by onVideoUploadFinished() or cancelPublishing(); the predicate also
                // covers spurious wakeups.
                m_waitCondition.wait(locker, [this] { return m_uploadFinished || m_cancelled; });
            }
            // The run may still be returning after its last report.
            if (m_cancelled)
                m_uploader.stop();
            m_uploader.wait(kStopWaitMs);
        }
        int uploadedId = -1;
        if (ok) {
            // Success needs no cancel, a stopped uploader and no uploader error; a video id that
            // is not a number then fails as well.
            ok = !m_cancelled && !m_uploader.isRunning() && m_uploader.lastError().isOk();
            if (ok)
                uploadedId = m_uploader.videoId().toInt(&ok);
        }
        ZK::Error error = ok ? ZK::Error() : (m_cancelled ? ZK::Error(tr("Stopped by user"), 1)
                                                          : m_uploader.lastError());
        // The new video is linked to the project saved in step 1.
        const ZKNet::KLID project = projectKlid();
        if (ok) {
            ZKAwsStorage storage(m_session);
            error = storage.prjSetVideo(project, uploadedId);
            ok = error.isOk();
        }
        // A separate completion call is made only when the uploader has an upload id and has not
        // completed the upload itself.
        if (ok && !m_uploader.uploadId().isEmpty() && !m_uploader.uploadCompleted()) {
            ZKAwsStorage storage(m_session);
            error = storage.videoCompleteUpload(uploadedId, m_uploader.uploadId());
            ok = error.isOk();
        }
        QMutexLocker locker(&m_resultMutex);
        if (ok)
            m_videoId = uploadedId;
        else
            m_lastError = error;
    }
    emit stateChanged(3, 1.0, ok);
    return ok;
}
