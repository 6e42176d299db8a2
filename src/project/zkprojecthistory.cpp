/*
 * Records the open project's states as snapshots and restores them for undo and redo. Two paths
 * lead to takeSnapshot. onCheckTimeout runs from the periodic timer and from model signals; it
 * records a checksum only once two checks in a row have seen it. recordNow runs from a
 * zero-interval single-shot timer once the event that changed the model has been handled; it
 * records any checksum that differs from the current snapshot. m_documentsBeingMade stays
 * index-parallel to m_snapshots because timeline documents may still be compressing on a worker
 * thread; finishDocument stores one before it is read or restored.
 */
#include "zkprojecthistory.h"

#include <QtConcurrent/QtConcurrentRun>

#include "zkbulkchange.h"
#include "zkjsonserializer.h"
#include "zkproject.h"
#include "zktimeline.h"
#include "zkutils.h"

using namespace ZKProject;

namespace {
// Holds the pointer returned by instance(); it is set only by setInstance and emptied by the
// destructor of that same object.
ZKProjectHistory *g_instance = nullptr;
}

ZKProjectHistory::ZKProjectHistory(QObject *parent) : QObject(parent)
{
    m_checkTimer.setInterval(checkIntervalMs);
    connect(&m_checkTimer, &QTimer::timeout, this, &ZKProjectHistory::onCheckTimeout);
    m_checkTimer.start();
    // The record timer is single-shot and is started only while idle, so many changes within one
    // event lead to a single recordNow.
    m_recordTimer.setSingleShot(true);
    connect(&m_recordTimer, &QTimer::timeout, this, &ZKProjectHistory::recordNow);
}

ZKProjectHistory::~ZKProjectHistory()
{
    // The global is cleared only when it points to this object, so destroying some other history
    // leaves the registered one in place.
    if (g_instance == this)
        g_instance = nullptr;
}

void ZKProjectHistory::setInstance(ZKProjectHistory *history) { g_instance = history; }

ZKProjectHistory *ZKProjectHistory::instance() { return g_instance; }

void ZKProjectHistory::setProject(Project *project)
{
    // Connections to the previous project are dropped first, so its signals no longer reach this
    // history after the switch or after setProject(nullptr).
    for (const QMetaObject::Connection &connection : std::as_const(m_projectConnections))
        disconnect(connection);
    m_projectConnections.clear();
    m_project = project;
    if (!project)
        return;
    // The five timeline group signals go through onModelChanged, which checks and also schedules a
    // record; the project's own changed signal only schedules a record.
    const TimelineGroup *group = project->timelines();
    m_projectConnections << connect(group, &TimelineGroup::labelDetailsChanged, this, &ZKProjectHistory::onModelChanged)
                         << connect(group, &TimelineGroup::labelsChanged, this, &ZKProjectHistory::onModelChanged)
                         << connect(group, &TimelineGroup::segmentGroupsChanged, this,
                                    &ZKProjectHistory::onModelChanged)
                         << connect(group, &TimelineGroup::segmentsChanged, this, &ZKProjectHistory::onModelChanged)
                         << connect(group, &TimelineGroup::utterancesChanged, this, &ZKProjectHistory::onModelChanged)
                         // The project's own fields (its details, its media).
                         << connect(project, &Project::changed, this, &ZKProjectHistory::recordWhenEventEnds);
}

void ZKProjectHistory::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (enabled) {
        // While the history was disabled, mayRecord refused both paths, so nothing made by the
        // drag was recorded until this call.
        onCheckTimeout();
        // The drag or stroke that switched it off has ended.
        recordWhenEventEnds();
    }
}

void ZKProjectHistory::onModelChanged()
{
    onCheckTimeout();
    recordWhenEventEnds();
}

void ZKProjectHistory::recordWhenEventEnds()
{
    // With interval 0 the timer fires once control returns to the event loop, after the current
    // event has been handled.
    if (!m_recordTimer.isActive())
        m_recordTimer.start(0);
}

const ZKProjectHistory::Snapshot *ZKProjectHistory::snapshot(int index) const
{
    // An index outside the list gives null instead of failing.
    if (index < 0 || index >= m_snapshots.size())
        return nullptr;
    // This blocks until a compression still running on a worker thread has produced its bytes, so
    // the returned timelineDocument is complete.
    finishDocument(index);
    return &m_snapshots.at(index);
}

void ZKProjectHistory::finishDocument(int index) const
{
    QFuture<QByteArray> &making = m_documentsBeingMade[index];
    // A default QFuture is invalid. It marks a document already stored, or a snapshot taken
    // without a current user timeline, whose timelineDocument stays empty.
    if (!making.isValid())
        return;
    m_snapshots[index].timelineDocument = making.result();
    // The future is reset after storing, so later calls return at once and the stored bytes are
    // never overwritten.
    making = QFuture<QByteArray>();
}

void ZKProjectHistory::clear()
{
    // Both lists are emptied together so they stay index-parallel; a zero restore time keeps the
    // quiet time from holding back the next check.
    m_snapshots.clear();
    m_documentsBeingMade.clear();
    m_lastRestoreTime = 0.0;
    m_currentIndex = 0;
    m_pendingFingerprint.clear();
}

// Runs one periodic check, which may only remember a pending fingerprint rather than take a
// snapshot.
void ZKProjectHistory::addSnapshotIfNeeded() { onCheckTimeout(); }

bool ZKProjectHistory::mayRecord() const
{
    // The busy flag is raised by restore and by StorageInterface loads, so a half-applied or
    // half-loaded state is never recorded.
    return !m_restoring && m_project && m_enabled && !m_project->state()->isBusy() && m_project->isValid();
}

bool ZKProjectHistory::recordNow()
{
    if (!mayRecord())
        return false;
    // Many changes in a row: the state they lead to is recorded when they are done.
    if (BulkChange::isActive()) {
        // Inside this timer's own timeout the timer is inactive, so it restarts, and recordNow is
        // retried on each turn of the event loop until the bulk change ends.
        recordWhenEventEnds();
        return false;
    }
    // No quiet time after a restore here: what the restore itself changed is
    // the restored snapshot's state and records nothing, and an action the
    // user makes right after an undo is a step of its own like any other.
    m_recordTimer.stop();
    const QString fingerprint = m_project->checksum(false);
    const Snapshot *current =
        m_currentIndex >= 0 && m_currentIndex < m_snapshots.size() ? &m_snapshots.at(m_currentIndex) : nullptr;
    // Only the current snapshot is compared, not every stored one, so an action that leads back to
    // an earlier state still becomes a new step.
    if (current && current->fingerprint == fingerprint)
        return false;
    takeSnapshot(fingerprint, true);
    return true;
}

void ZKProjectHistory::onCheckTimeout()
{
    if (!mayRecord())
        return;
    // Many changes in a row (a label deleted with its segments, a project
    // cleared): the state they lead to is looked at once, when they are done.
    if (BulkChange::isActive()) {
        BulkChange::whenFinished(this, [this] { onCheckTimeout(); });
        return;
    }
    // Example: after a restore at 10.0 s, a check at 10.4 s returns here, while one at 10.6 s goes
    // on.
    if (nowSeconds() - m_lastRestoreTime <= restoreQuietSeconds)
        return;
    const QString fingerprint = m_project->checksum(false);
    // The first state of a project is recorded at once, without waiting for it to settle.
    if (m_snapshots.isEmpty()) {
        takeSnapshot(fingerprint);
        return;
    }
    const Snapshot *current =
        m_currentIndex >= 0 && m_currentIndex < m_snapshots.size() ? &m_snapshots.at(m_currentIndex) : nullptr;
    if (current && current->fingerprint == fingerprint)
        return;
    // Settling: with current A, a check seeing B only remembers B; the next check seeing B again
    // records it. If it sees C instead, C becomes pending and B is never recorded. takeSnapshot
    // still skips a B stored anywhere earlier.
    if (fingerprint == m_pendingFingerprint)
        takeSnapshot(fingerprint);
    else
        m_pendingFingerprint = fingerprint;
}

bool ZKProjectHistory::writesProjectDocument() const
{
    // The project document is written and restored only for a project with no online id (-1) or
    // one owned by the active user; Id equality ignores case. Otherwise snapshots carry only the
    // timeline document.
    return m_project->onlineId() == -1 || m_project->owner() == Id(m_project->state()->activeUser());
}

QFuture<QByteArray> ZKProjectHistory::timelineDocument(const Timeline *timeline)
{
    // The same timeline at an unchanged content version gets back the last future, possibly still
    // running, so consecutive snapshots can share one document.
    if (timeline == m_documentTimeline && timeline->contentVersion() == m_documentVersion)
        return m_timelineDocument;
    // The plain text is serialized on the calling thread; only the compression step may move to a
    // worker thread.
    ZKJsonSerializer writer(ZKJsonSerializer::PlainMode);
    writer.setSkipOpenSegments(true);
    writer.setExactTimes(true);
    writer.setKeptTexts(&m_keptTexts);
    QByteArray text;
    writer.serializeTimeline(timeline, text);
    ZKJsonSerializer wrapper(ZKJsonSerializer::CompressedMode);
    wrapper.setCompressionLevel(snapshotCompressionLevel);
    // The wrapper is captured by value, so the worker thread uses its own copy rather than this
    // stack object; the bytes are taken by value and returned compressed.
    const auto wrap = [wrapper](QByteArray bytes) {
        wrapper.wrapCompressed(bytes);
        return bytes;
    };
    // Example: a 300 KiB text (at or above 262144 bytes) is compressed by QtConcurrent::run, while
    // a 100 KiB one is compressed here and handed back as a ready future.
    constexpr qsizetype backgroundBytes = 256 * 1024;
    m_timelineDocument = text.size() >= backgroundBytes ? QtConcurrent::run(wrap, std::move(text))
                                                        : QtFuture::makeReadyFuture(wrap(std::move(text)));
    m_documentTimeline = timeline;
    m_documentVersion = timeline->contentVersion();
    return m_timelineDocument;
}

void ZKProjectHistory::takeSnapshot(const QString &fingerprint, bool againWhenRecorded)
{
    // A state recorded before is not recorded again (nor written out), unless
    // a user's action led back to it: that action is a step of its own (a
    // segment coded and deleted again is two steps).
    if (!againWhenRecorded) {
        // This is a linear scan over every snapshot and is used only by the periodic check path.
        for (const Snapshot &stored : std::as_const(m_snapshots))
            if (stored.fingerprint == fingerprint)
                return;
    }

    Snapshot snapshot;
    snapshot.description = QStringLiteral("Auto detected");
    snapshot.fingerprint = fingerprint;
    snapshot.time = nowSeconds();
    snapshot.projectId = m_project->id().text();

    ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
    serializer.setCompressionLevel(snapshotCompressionLevel);
    // When the project document is not written, projectDocument stays empty; restore then also
    // skips it, because it checks the same condition.
    if (writesProjectDocument())
        serializer.serializeProject(m_project, snapshot.projectDocument);
    QFuture<QByteArray> document;
    if (const Timeline *timeline = m_project->timelines()->currentUserTimeline())
        document = timelineDocument(timeline);

    // Drops the redo branch from both lists. Example: with 5 snapshots and current index 2,
    // indexes 3 and 4 are removed, so the new snapshot becomes index 3.
    while (m_snapshots.size() > m_currentIndex + 1) {
        m_snapshots.removeLast();
        m_documentsBeingMade.removeLast();
    }
    m_snapshots.append(snapshot);
    m_documentsBeingMade.append(document);
    m_currentIndex = int(m_snapshots.size()) - 1;
    emit snapshotAdded();
}

void ZKProjectHistory::restore(int index)
{
    // m_restoring is raised before the first signal, so nothing its handlers or the applied
    // documents trigger passes mayRecord.
    m_restoring = true;
    emit snapshotAboutToBeRestored();
    if (m_project && index >= 0 && index < m_snapshots.size()) {
        finishDocument(index);
        const Snapshot snapshot = m_snapshots.at(index);
        State *state = m_project->state();
        // The busy bracket around applying the documents also makes mayRecord false; it is lowered
        // before m_restoring is.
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
        // The index moves only for a valid index with a project; otherwise both signals are still
        // emitted and the quiet time still starts.
        m_currentIndex = index;
    }
    emit snapshotRestored();
    // The quiet time is measured from the end of the restore, after snapshotRestored has been
    // handled.
    m_lastRestoreTime = nowSeconds();
    m_restoring = false;
}
