#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace ZKProject {
class Project;
class Timeline;
} // namespace ZKProject

// Undo and redo of the open project by snapshots: whenever the project checksum
// settles on a value not recorded yet, the compressed project document and the
// active user's timeline document are stored. Switched off during drags and
// drawing strokes.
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

private:
    bool writesProjectDocument() const;
    void takeSnapshot(const QString &fingerprint);
    // The compressed document of the timeline; the last one made again only when
    // the timeline's content changed since.
    QByteArray timelineDocument(const ZKProject::Timeline *timeline);

    QPointer<ZKProject::Project> m_project;
    QList<Snapshot> m_snapshots;
    double m_lastRestoreTime = 0.0;
    QString m_pendingFingerprint;
    bool m_restoring = false;
    int m_currentIndex = 0;
    QTimer m_checkTimer;
    bool m_enabled = true;
    QList<QMetaObject::Connection> m_projectConnections;
    // The last timeline document made, and the timeline and content version it shows.
    const ZKProject::Timeline *m_documentTimeline = nullptr;
    quint64 m_documentVersion = 0;
    QByteArray m_timelineDocument;
};
