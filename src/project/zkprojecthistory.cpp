#include "zkprojecthistory.h"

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
    if (nowSeconds() - m_lastRestoreTime <= restoreQuietSeconds)
        return;
    const QString fingerprint = m_project->checksum(false);
    if (m_snapshots.isEmpty()) {
        takeSnapshot();
        return;
    }
    const Snapshot *current = snapshot(m_currentIndex);
    if (current && current->fingerprint == fingerprint)
        return;
    if (fingerprint == m_pendingFingerprint)
        takeSnapshot();
    else
        m_pendingFingerprint = fingerprint;
}

bool ZKProjectHistory::writesProjectDocument() const
{
    return m_project->onlineId() == -1 || m_project->owner() == Id(m_project->state()->activeUser());
}

void ZKProjectHistory::takeSnapshot()
{
    Snapshot snapshot;
    snapshot.description = QStringLiteral("Auto detected");
    snapshot.fingerprint = m_project->checksum(false);
    snapshot.time = nowSeconds();
    snapshot.projectId = m_project->id().text();

    ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
    serializer.setSkipOpenSegments(true);
    if (writesProjectDocument())
        serializer.serializeProject(m_project, snapshot.projectDocument);
    if (const Timeline *timeline = m_project->timelines()->currentUserTimeline())
        serializer.serializeTimeline(timeline, snapshot.timelineDocument);

    for (const Snapshot &stored : std::as_const(m_snapshots))
        if (stored.fingerprint == snapshot.fingerprint)
            return;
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
        // Each document is read into a scratch object first and applied only
        // when it reads, so a damaged snapshot never empties the live project.
        if (writesProjectDocument()) {
            Project scratch;
            scratch.setWorkingCopy(true);
            if (serializer.parseProject(snapshot.projectDocument, &scratch))
                serializer.parseProject(snapshot.projectDocument, m_project);
        }
        if (Timeline *timeline = m_project->timelines()->currentUserTimeline()) {
            Timeline scratch;
            if (serializer.parseTimeline(snapshot.timelineDocument, &scratch))
                serializer.parseTimeline(snapshot.timelineDocument, timeline);
        }
        state->setBusy(false);
        m_currentIndex = index;
    }
    emit snapshotRestored();
    m_lastRestoreTime = nowSeconds();
    m_restoring = false;
}
