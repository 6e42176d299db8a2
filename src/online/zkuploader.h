#pragma once

#include "zkerror.h"
#include "zkvideouploader.h"

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>

class ZKSession;

// The background queue that publishes local projects to the online service.
// A local project goes in as two entries: its video (uploaded in parts by the
// video uploader, cut first when a maximum duration is given), then the project
// itself (checked against the uploaded video and saved online). The owner
// starts the thread, answers its question through the Monitor, and keeps the
// unfinished entries in an uploads list file between sessions. A publish that
// failed stays there too, until the project is published again (the retry)
// or the user removes it; it comes back Pending in the next session.
//
// The list and its entries are guarded by a read-write lock; every change of
// an entry, from either thread, takes it for writing. The queue thread waits
// for the uploader and for new entries on a condition, so a stop or a new
// entry wakes it at once.
class ZKUploader : public QThread
{
    Q_OBJECT

public:
    enum Type { TypeInvalid = -1, TypeProject = 0, TypeVideo = 1 };
    enum State { Undefined = -1, Pending = 0, Processing = 1, Done = 2, Error = 3, Canceled = 4 };

    // One queued upload; a plain value.
    struct Entry
    {
        int type = TypeInvalid;
        int state = Undefined;
        QString videoPath;
        double maxDuration = 0.0; // seconds; 0: no cut
        QString projectPath;
        double progress = 0.0;
        QString progressText;
        ZK::Error error;
        QString key;
        QString reserved;
        int onlineProjectId = -1;
        int videoId = -1;
        // Project: the upload of its video that the service still has to
        // complete once the project is saved (empty when none is open).
        QString uploadId;

        static QString stateText(int state);
        // The uploads list file form of the entry and back; an entry read
        // from fewer than seven fields has type -1. An entry that carries
        // what an earlier run confirmed (the video id, the open upload, the
        // online project id) adds these as fields 8 to 10, which readers of
        // the seven fields pass over.
        QString toString() const;
        static Entry fromString(const QString &text);
        // The identity key of the type and paths.
        static QString makeKey(int type, const QString &projectPath, const QString &videoPath);
    };

    // Asked on the queue thread just before an entry is processed; false
    // cancels the entry. May block while it waits for the user: it should
    // then end its wait with false when queue->isStopRequested().
    class Monitor
    {
    public:
        virtual ~Monitor() = default;
        virtual bool shouldProceedWithUpload(const Entry &entry, ZKUploader *queue) = 0;
    };

    static constexpr int kWaitStepMs = 100;
    static constexpr int kStopWaitMs = 5000;
    static const QString kEntrySeparator; // "\t|:|\t"
    static const QString kFieldSeparator; // "\t||\t"

    explicit ZKUploader(QObject *parent = nullptr);
    // Stops the thread and waits for it.
    ~ZKUploader() override;

    void setSession(ZKSession *session) { m_session = session; }
    ZKSession *session() const { return m_session; }
    void setMonitor(Monitor *monitor) { m_monitor = monitor; }

    ZK::Error addProject(const QString &projectPath, double maxDuration);
    ZK::Error addVideo(const QString &videoPath, const QString &projectPath, double maxDuration);
    void addEntry(const Entry &entry);
    // An entry of a failed publish takes the whole publish with it, and the
    // service deletes the incomplete upload of its video.
    void removeEntry(int index);
    void cancelAll();
    bool clear();
    QList<Entry> entries() const;
    int pendingCount() const;
    // Writes the pending, processing and failed entries as the list file;
    // false when it cannot be written, the earlier list then as it was and
    // reason (when given) saying why.
    bool savePending(const QString &filePath, QString *reason = nullptr) const;
    bool loadPending(const QString &filePath);
    // The uploads list file that the queue keeps up to date from now on: it
    // is written anew (temporary file and rename) whenever an entry is
    // added, removed, changes state or reaches a step that must not be
    // repeated, so that a program killed at any moment resumes where it was.
    // The file is written together with the change: no count, copy or signal
    // shows a change that the file does not hold yet. Empty: none. Any thread.
    void setListFile(const QString &filePath);
    QString listFile() const;
    bool isStopRequested() const { return m_stopRequested.load(); }
    // Starts the queue thread (when it does not run) with the stop flag
    // cleared here, so that a stop() right after the start is not lost.
    // Hides QThread::start on purpose: start the queue through this class.
    void start(QThread::Priority priority = QThread::InheritPriority);

    // Cuts the source to the duration with the ffmpeg program (stream copy).
    // Queue thread or any thread without a running event loop of its own.
    static ZK::Error trimVideo(const QString &sourcePath, const QString &destinationPath, double maxDuration);

signals:
    void changed();
    void processingStarted(const ZKUploader::Entry &entry);
    void processingDone(const ZKUploader::Entry &entry);

public slots:
    // Requests a stop of the queue thread and of a running video upload; any
    // thread. Does not wait for the queue thread.
    void stop();
    void onVideoUploadProgress(double fraction, const QString &text);
    void onVideoUploadFinished();

protected:
    void run() override;

private:
    ZK::Error processEntry(Entry *entry);
    void processVideoEntry(Entry *entry);
    void processProjectEntry(Entry *entry);
    // Stops the running thread (and upload) and waits for it; whether it ran.
    bool stopAndWait();
    // Runs the change of the list or its entries under the write lock and,
    // when it reports a change (true), writes the list file before the lock
    // is released: whoever sees the change (a count, a copy, a signal after
    // it) finds the file written, and a program killed at any moment
    // resumes from the list as the queue last was, never from an older one.
    template <typename Change>
    bool changeEntries(Change change);
    // Applies the change to the entry, as above, when the list still holds it.
    template <typename Change>
    bool updateEntry(Entry *entry, Change change);
    // A heap copy of the entry as it is queued: Pending, with its key.
    static Entry *newPendingEntry(const Entry &entry);
    // Logs an entry added, wakes the queue thread and emits changed().
    void announceAdded(const Entry &entry);
    // A copy of the entry; none-type when the list no longer holds it.
    Entry copyOf(const Entry *entry) const;
    // The list-file form of every Pending or Processing entry and of every
    // failed one (kept until it is published again or removed), in order;
    // the caller holds m_lock.
    QStringList pendingFormsLocked() const;
    // The entries of the project's failed publish: those that ended in Error
    // (not the one being processed).
    QList<Entry *> failedPublish(const QString &projectPath) const;
    // Deletes those of the entries that the list still holds (not the one
    // being processed) and brings the list file up to date; the service's
    // ids of the removed Video entries' uploads.
    QList<int> takeEntries(const QList<Entry *> &entries);
    // takeEntries(), then changed() when there were any.
    void removeEntries(const QList<Entry *> &entries);
    // Writes the forms joined as the list file, through a temporary file.
    static bool writeListFile(const QString &filePath, const QStringList &forms, QString *reason);
    // Brings the list file set with setListFile() up to date; the caller
    // holds m_listFileMutex and m_lock.
    void updateListFileLocked();
    void wakeQueue();

    // The standard lock rather than Qt's: the thread checker sees it.
    mutable std::shared_mutex m_lock;
    QList<Entry *> m_entries;
    Entry *m_currentEntry = nullptr; // guarded by m_lock
    std::atomic<quint8> m_changeCounter{0};
    std::atomic<bool> m_stopRequested{false};
    ZKVideoUploader m_videoUploader;
    ZKSession *m_session = nullptr;
    Monitor *m_monitor = nullptr;

    // The queue thread's waits (new entries, the end of an upload).
    std::mutex m_waitMutex;
    std::condition_variable m_waitCondition;
    bool m_uploadFinished = false; // guarded by m_waitMutex

    // The kept list file; the mutex also orders its writes, so that the
    // last write holds the latest entries. Taken before m_lock.
    mutable QMutex m_listFileMutex;
    QString m_listFilePath; // guarded by m_listFileMutex
};

Q_DECLARE_METATYPE(ZKUploader::Entry)
