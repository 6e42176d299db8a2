#pragma once

#include "zkerror.h"
#include "zknetklid.h"
#include "zkvideouploader.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>

class ZKSession;

namespace ZKProject {
class Project;
}

// Publishes a local project as a new online project in one run on a thread of
// its own: step 1 saves a copy of the project with all its timelines online,
// step 2 reports the timelines, step 3 uploads the project's video (when it
// has no online video yet), links it to the new project and completes the
// upload. Each step is reported through stateChanged(step, progress, ok).
//
// The copy of the project is taken in the interface thread when publishing
// starts; the thread works only on that copy, so the project stays free to
// be edited meanwhile.
class ZKProjectPublisher : public QThread
{
    Q_OBJECT

public:
    static constexpr int kStepPauseMs = 500;
    static constexpr int kStopWaitMs = 5000;

    explicit ZKProjectPublisher(QObject *parent = nullptr);
    // Cancels a run and waits for it.
    ~ZKProjectPublisher() override;

    void setSession(ZKSession *session) { m_session = session; }
    ZKSession *session() const { return m_session; }
    // The project to publish; only read, in the interface thread.
    void setProject(const ZKProject::Project *project) { m_project = project; }

    // Starts a run unless one is running: at once with a session id, else
    // after a successful interactive login; otherwise nothing. Interface
    // thread. Returns whether a run was started.
    bool startPublishing();

    // The run's results, read after it ended.
    ZK::Error lastError() const;
    ZKNet::KLID projectKlid() const;
    int videoId() const;

signals:
    void stateChanged(int step, double progress, bool ok);

public slots:
    void onVideoUploadProgress(double fraction, const QString &text);
    void onVideoUploadFinished();
    void cancelPublishing();

protected:
    void run() override;

private:
    bool publishMetadata();
    bool publishVideo();

    ZKSession *m_session = nullptr;
    const ZKProject::Project *m_project = nullptr;

    mutable QMutex m_resultMutex;
    ZK::Error m_lastError;
    ZKNet::KLID m_projectKlid;
    int m_videoId = -1;

    ZKVideoUploader m_uploader;

    // Taken when the run starts (interface thread), used by the run.
    std::unique_ptr<ZKProject::Project> m_copy;
    int m_startVideoId = -1;
    QString m_startVideoPath;

    // The wait for the upload's end.
    std::mutex m_waitMutex;
    std::condition_variable m_waitCondition;
    bool m_uploadFinished = false; // guarded by m_waitMutex
    std::atomic<bool> m_cancelled{false};
};
