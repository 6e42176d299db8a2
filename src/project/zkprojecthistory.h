#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "zkjsonserializer.h"

namespace ZKProject {
class Project;
class Timeline;
} // namespace ZKProject

// Undo and redo of the open project by snapshots: whenever the project checksum
// settles on a value not recorded yet, the compressed project document and the
// active user's timeline document are stored. A change of the model is
// recorded at once when the event that made it (a user's action) has been
// handled, so that every action is a step of its own however soon the next one
// follows; the periodic check records what changed otherwise once it settles.
// Switched off during drags and drawing strokes; switched on again, it records
// the state the drag left as one step. Only a valid project is recorded: undo
// never goes back to a state without a project. The timeline documents of the
// snapshots hold every time exactly, so that a restored state is the recorded
// one and is not recorded again.
class ZKProjectHistory : public QObject
{
    Q_OBJECT

public:
    struct Snapshot
    {
        QString projectId;
        double time = 0.0;
        QString description;
        QString fingerprint;
        QByteArray projectDocument;
        QByteArray timelineDocument;
    };

    static constexpr int checkIntervalMs = 1000;
    // The periodic check looks at nothing for this long after a restore.
    static constexpr double restoreQuietSeconds = 0.5;
    // Snapshots never leave memory: their documents are compressed quickly.
    static constexpr int snapshotCompressionLevel = 1;

    explicit ZKProjectHistory(QObject *parent = nullptr);
    ~ZKProjectHistory() override;

    static void setInstance(ZKProjectHistory *history);
    static ZKProjectHistory *instance();

    void setProject(ZKProject::Project *project);
    ZKProject::Project *project() const { return m_project; }

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    void restore(int index);
    void clear();
    int count() const { return int(m_snapshots.size()); }
    int currentIndex() const { return m_currentIndex; }
    // The snapshot with its documents (waits for a document still being compressed).
    const Snapshot *snapshot(int index) const;

    // Interval of the periodic check (tests shorten it).
    void setCheckInterval(int milliseconds) { m_checkTimer.setInterval(milliseconds); }

signals:
    void snapshotAboutToBeRestored();
    void snapshotRestored();
    void snapshotAdded();

public slots:
    void onCheckTimeout();
    void addSnapshotIfNeeded();
    // A user's action ended, or undo or redo is about to move the history: the
    // state the user left is recorded now, without waiting for it to settle,
    // when it differs from the current snapshot (also right after a restore).
    // True when it took a snapshot.
    bool recordNow();

private:
    // A change of the model: checked at once, and recorded when the event
    // that made it has been handled.
    void onModelChanged();
    void recordWhenEventEnds();
    // Whether the project is in a state to be looked at (not while a restore
    // runs, switched off, busy, or without a valid project).
    bool mayRecord() const;
    bool writesProjectDocument() const;
    void takeSnapshot(const QString &fingerprint, bool againWhenRecorded = false);
    // The compressed document of the timeline, being made: the last one is
    // made again only when the timeline's content changed since, and then only
    // the texts of the labels that changed are written; the compression of a
    // large document runs on a worker thread.
    QFuture<QByteArray> timelineDocument(const ZKProject::Timeline *timeline);
    // Stores the snapshot's timeline document once it is made.
    void finishDocument(int index) const;

    QPointer<ZKProject::Project> m_project;
    mutable QList<Snapshot> m_snapshots;
    // Per snapshot, its timeline document while it is being compressed.
    mutable QList<QFuture<QByteArray>> m_documentsBeingMade;
    double m_lastRestoreTime = 0.0;
    QString m_pendingFingerprint;
    bool m_restoring = false;
    int m_currentIndex = 0;
    QTimer m_checkTimer;
    // Runs recordNow once the current event has been handled.
    QTimer m_recordTimer;
    bool m_enabled = true;
    QList<QMetaObject::Connection> m_projectConnections;
    // The last timeline document made, and the timeline and content version it shows.
    const ZKProject::Timeline *m_documentTimeline = nullptr;
    quint64 m_documentVersion = 0;
    QFuture<QByteArray> m_timelineDocument;
    ZKJsonSerializer::KeptTexts m_keptTexts;
};
