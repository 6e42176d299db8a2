#pragma once

#include "zkawsstorage.h"

#include <QObject>
#include <QString>
#include <QTimer>

class ZKSession;

namespace ZKProject {
class Project;
}

// Watches the online project open in the main window for work that other
// users saved: on a timer it lists the project's user files, leaves out the
// active user's own, and emits changeDetected() once for each new state of
// the other users' files that no longer matches the timelines held locally.
// It reads and compares only. Interface thread.
class ZKAwsChecker : public QObject
{
    Q_OBJECT

public:
    // The interval the main window polls with.
    static constexpr int kDefaultIntervalMs = 120000;

    explicit ZKAwsChecker(QObject *parent = nullptr);

    ZKSession *session() const { return m_session; }
    void setSession(ZKSession *session) { m_session = session; }
    ZKProject::Project *project() const { return m_project; }
    void setProject(ZKProject::Project *project) { m_project = project; }

    // Polls every interval from now on; the first poll comes one interval
    // after the start.
    void start(int intervalMs);
    // No further polls; one already running finishes.
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    bool isBusy() const { return m_busy; }
    const QString &lastFingerprint() const { return m_lastFingerprint; }

    // Lower-case hexadecimal MD5 of the entries' "md5" values, concatenated
    // in list order as 8-bit text.
    static QString filesFingerprint(const QList<ZKAwsStorage::UserFileInfo> &files);

signals:
    void changeDetected();

public slots:
    // One poll.
    void onTimer();

private:
    // Whether the listed files of the other users differ from the local
    // timelines.
    bool differsFromLocal(const QList<ZKAwsStorage::UserFileInfo> &files) const;

    ZKSession *m_session = nullptr;
    ZKProject::Project *m_project = nullptr;
    ZKAwsStorage m_storage;
    bool m_busy = false;
    QTimer m_timer;
    QString m_lastFingerprint;
};
