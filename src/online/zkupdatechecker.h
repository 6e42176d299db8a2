#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

class ZKSession;

// Asks the online service on a thread of its own whether a newer version of
// the program exists ("updateCheck", sent without a session id) and emits
// updateAvailable() when one does. The results are written by the thread and
// read by the owner after the queued updateAvailable() has arrived; they are
// kept under a lock, so a read at another moment is safe too.
class ZKUpdateChecker : public QThread
{
    Q_OBJECT

public:
    ZKUpdateChecker();
    // Waits for a check still running.
    ~ZKUpdateChecker() override;

    ZKSession *session() const { return m_session; }
    // The session whose service URL the request goes to.
    void setSession(ZKSession *session) { m_session = session; }

    qint64 updateVersion() const;
    QString updateDescription() const;
    int updateBuildNumber() const;
    bool isUpdateAvailable() const;

public slots:
    // Starts one check unless one is running.
    void checkForUpdates();

signals:
    void updateAvailable();

protected:
    void run() override;

private:
    // What the last check found; a newer version is kept until a later
    // check finds one.
    struct Result
    {
        qint64 version = 0;
        QString description;
        int buildNumber = 0;
        bool available = false;
    };
    Result lastResult() const;

    ZKSession *m_session = nullptr;
    mutable QMutex m_mutex; // guards m_result
    Result m_result;
};
