#include "zkprojecthistory.h"

#include "zkbulkchange.h"
#include "zkjsonserializer.h"
#include "zkproject.h"
#include "zktimeline.h"
#include "zkutils.h"

using namespace ZKProject;

namespace {
ZKProjectHistory *g_instance = nullptr;
}

ZKProjectHistory::ZKProjectHistory(QObject *parent) : QObject(parent)
{
    m_checkTimer.setInterval(checkIntervalMs);
    connect(&m_checkTimer, &QTimer::timeout, this, &ZKProjectHistory::onCheckTimeout);
    m_checkTimer.start();
}

ZKProjectHistory::~ZKProjectHistory()
{
    if (g_instance == this)
        g_instance = nullptr;
}

void ZKProjectHistory::setInstance(ZKProjectHistory *history) { g_instance = history; }

ZKProjectHistory *ZKProjectHistory::instance() { return g_instance; }

void ZKProjectHistory::setProject(Project *project)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_projectConnections))
        disconnect(connection);
    m_projectConnections.clear();
    m_project = project;
    if (!project)
        return;
    const TimelineGroup *group = project->timelines();
    m_projectConnections << connect(group, &TimelineGroup::labelDetailsChanged, this, &ZKProjectHistory::onCheckTimeout)
                         << connect(group, &TimelineGroup::labelsChanged, this, &ZKProjectHistory::onCheckTimeout)
                         << connect(group, &TimelineGroup::segmentGroupsChanged, this,
                                    &ZKProjectHistory::onCheckTimeout)
                         << connect(group, &TimelineGroup::segmentsChanged, this, &ZKProjectHistory::onCheckTimeout)
                         << connect(group, &TimelineGroup::utterancesChanged, this, &ZKProjectHistory::onCheckTimeout);
}

void ZKProjectHistory::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (enabled)
        onCheckTimeout();
}

const ZKProjectHistory::Snapshot *ZKProjectHistory::snapshot(int index) const
{
    return index >= 0 && index < m_snapshots.size() ? &m_snapshots.at(index) : nullptr;
}

void ZKProjectHistory::clear()
{
    m_snapshots.clear();
    m_lastRestoreTime = 0.0;
}

void ZKProjectHistory::addSnapshotIfNeeded() { onCheckTimeout(); }

void ZKProjectHistory::onCheckTimeout()
{
    if (m_restoring || !m_project || !m_enabled || m_project->state()->isBusy())
        return;
    // Many changes in a row (a label deleted with its segments, a project
    // cleared): the state they lead to is looked at once, when they are done.
    if (BulkChange::isActive()) {
        BulkChange::whenFinished(this, [this] { onCheckTimeout(); });
        return;
    }
    if (nowSeconds() - m_lastRestoreTime <= restoreQuietSeconds)
        return;
    const QString fingerprint = m_project->checksum(false);
    if (m_snapshots.isEmpty()) {
        takeSnapshot(fingerprint);
        return;
    }
    const Snapshot *current = snapshot(m_currentIndex);
    if (current && current->fingerprint == fingerprint)
        return;
    if (fingerprint == m_pendingFingerprint)
        takeSnapshot(fingerprint);
    else
        m_pendingFingerprint = fingerprint;
}

bool ZKProjectHistory::writesProjectDocument() const
{
    return m_project->onlineId() == -1 || m_project->owner() == Id(m_project->state()->activeUser());
}

QByteArray ZKProjectHistory::timelineDocument(const Timeline *timeline)
{
    if (timeline != m_documentTimeline || timeline->contentVersion() != m_documentVersion) {
        ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
        serializer.setSkipOpenSegments(true);
        serializer.setCompressionLevel(snapshotCompressionLevel);
        serializer.serializeTimeline(timeline, m_timelineDocument);
        m_documentTimeline = timeline;
        m_documentVersion = timeline->contentVersion();
    }
    return m_timelineDocument;
}

void ZKProjectHistory::takeSnapshot(const QString &fingerprint)
{
    // A state recorded before is not recorded again (nor written out).
    for (const Snapshot &stored : std::as_const(m_snapshots))
        if (stored.fingerprint == fingerprint)
            return;

    Snapshot snapshot;
    snapshot.description = QStringLiteral("Auto detected");
    snapshot.fingerprint = fingerprint;
    snapshot.time = nowSeconds();
    snapshot.projectId = m_project->id().text();

    ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
    serializer.setCompressionLevel(snapshotCompressionLevel);
    if (writesProjectDocument())
        serializer.serializeProject(m_project, snapshot.projectDocument);
    if (const Timeline *timeline = m_project->timelines()->currentUserTimeline())
        snapshot.timelineDocument = timelineDocument(timeline);

    while (m_snapshots.size() > m_currentIndex + 1)
        m_snapshots.removeLast();
    m_snapshots.append(snapshot);
    m_currentIndex = int(m_snapshots.size()) - 1;
    emit snapshotAdded();
}

void ZKProjectHistory::restore(int index)
{
    m_restoring = true;
    emit snapshotAboutToBeRestored();
    if (m_project && index >= 0 && index < m_snapshots.size()) {
        const Snapshot snapshot = m_snapshots.at(index);
        State *state = m_project->state();
        state->setBusy(true);
        ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
        // Each document is applied only when it reads, so a damaged snapshot
        // never empties the live project.
        Json::Value root;
        if (writesProjectDocument() && ZKJsonSerializer::readDocument(snapshot.projectDocument, "id", root))
            serializer.applyProjectDocument(root, m_project);
        if (Timeline *timeline = m_project->timelines()->currentUserTimeline()) {
            if (ZKJsonSerializer::readDocument(snapshot.timelineDocument, "id", root))
                serializer.applyTimelineDocument(root, timeline);
        }
        state->setBusy(false);
        m_currentIndex = index;
    }
    emit snapshotRestored();
    m_lastRestoreTime = nowSeconds();
    m_restoring = false;
}
