/*
 * Keeps a queue of video and project uploads, works through it on its own thread and mirrors it to
 * a list file. Entries live on the heap in m_entries under the shared lock m_lock, and changes to
 * them mostly go through changeEntries, which also takes the list-file mutex and rewrites the
 * file. run() picks the first Pending entry; processEntry marks it current and hands it to
 * processVideoEntry, which cuts the file, gives it to m_videoUploader and waits for its finish, or
 * to processProjectEntry, which saves the project online and completes the video's upload.
 * Removing or cancelling the current entry stops the thread first.
 */
#include "zkuploader.h"

#include "pwffmpegwrapper.h"
#include "zkawsstorage.h"
#include "zklocalfilestorage.h"
#include "zklogstream.h"
#include "zkproject.h"
#include "zksession.h"
#include "zktempfiles.h"
#include "zkthreadchecker.h"
#include "zktimeline.h"
#include "zkutils.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

// Separates entries in the list file, as kFieldSeparator separates an entry's fields; reading
// splits on these exact sequences, tabs included.
const QString ZKUploader::kEntrySeparator = QStringLiteral("\t|:|\t");
const QString ZKUploader::kFieldSeparator = QStringLiteral("\t||\t");

// ---- Entry

QString ZKUploader::Entry::stateText(int state)
{
    // Translated name of a state; a number outside the enum gives an empty string.
    switch (state) {
    case Undefined:
        return ZKUploader::tr("Undefined");
    case Pending:
        return ZKUploader::tr("Pending");
    case Processing:
        return ZKUploader::tr("Processing");
    case Done:
        return ZKUploader::tr("Done");
    case Error:
        return ZKUploader::tr("Error");
    case Canceled:
        return ZKUploader::tr("Canceled");
    default:
        return QString();
    }
}

QString ZKUploader::Entry::toString() const
{
    QStringList fields{QString::number(type),
                       QString::number(state),
                       videoPath,
                       projectPath,
                       key,
                       reserved,
                       QString::number(maxDuration, 'g', 6)};
    // What an earlier run confirmed, only when there is any: an entry that
    // starts from the beginning keeps the seven fields.
    if (videoId != -1 || !uploadId.isEmpty() || onlineProjectId != -1)
        fields << QString::number(videoId) << uploadId << QString::number(onlineProjectId);
    return fields.join(kFieldSeparator);
}

// Reads what toString wrote. Fewer than seven fields leave a default entry, which loadPending
// drops as TypeInvalid; seven to nine fields leave the confirmed ids untouched, and a negative or
// non-numeric id reads as -1.
ZKUploader::Entry ZKUploader::Entry::fromString(const QString &text)
{
    Entry entry;
    const QStringList fields = text.split(kFieldSeparator, Qt::KeepEmptyParts);
    if (fields.size() < 7)
        return entry;
    entry.type = fields.at(0).toInt();
    entry.state = fields.at(1).toInt();
    entry.videoPath = fields.at(2);
    entry.projectPath = fields.at(3);
    entry.key = fields.at(4);
    entry.reserved = fields.at(5);
    entry.maxDuration = fields.at(6).toDouble();
    if (fields.size() >= 10) {
        bool numeric = false;
        const int videoId = fields.at(7).toInt(&numeric);
        entry.videoId = numeric && videoId >= 0 ? videoId : -1;
        entry.uploadId = fields.at(8);
        const int onlineProjectId = fields.at(9).toInt(&numeric);
        entry.onlineProjectId = numeric && onlineProjectId >= 0 ? onlineProjectId : -1;
        // An open upload belongs to a known video only.
        if (entry.videoId == -1)
            entry.uploadId.clear();
    }
    return entry;
}

// The type, then the project and video paths joined without a separator, is hashed: type 1 with
// "a/p" and "v" hashes "1,a/pv". Entries of the same type and paths share a key, and removeEntry
// compares keys.
QString ZKUploader::Entry::makeKey(int type, const QString &projectPath, const QString &videoPath)
{
    return md5Hex(QStringLiteral("%1,%2").arg(type).arg(projectPath + videoPath));
}

// ---- construction

ZKUploader::ZKUploader(QObject *parent) : QThread(parent)
{
    // Needed for Entry to travel in signals such as processingStarted and processingDone when they
    // are queued to a receiver on another thread.
    qRegisterMetaType<ZKUploader::Entry>("ZKUploader::Entry");
    // Both arrive from the upload thread; they touch only locked state, so
    // they run there and do not depend on the interface thread's events.
    connect(&m_videoUploader, &ZKVideoUploader::progress, this, &ZKUploader::onVideoUploadProgress,
            Qt::DirectConnection);
    connect(&m_videoUploader, &ZKVideoUploader::uploadFinished, this, &ZKUploader::onVideoUploadFinished,
            Qt::DirectConnection);
}

ZKUploader::~ZKUploader()
{
    // The queue thread ends first, so nothing starts another upload while the uploader is stopped;
    // the entries are deleted last, under the lock, after both threads have returned.
    stop();
    wait();
    zkTakenOver(this);
    m_videoUploader.stop();
    m_videoUploader.wait();
    std::unique_lock locker(m_lock);
    qDeleteAll(m_entries);
    m_entries.clear();
    m_currentEntry = nullptr;
}

// ---- queueing

void ZKUploader::addEntry(const Entry &entry)
{
    // The copy is queued and the list file rewritten under the locks; the log, wake-up and signal
    // follow outside them.
    changeEntries([&] {
        m_entries.append(newPendingEntry(entry));
        return true;
    });
    announceAdded(entry);
}

ZKUploader::Entry *ZKUploader::newPendingEntry(const Entry &entry)
{
    auto *copy = new Entry(entry);
    // Whatever state it came with, including Error or Processing from a loaded list, it is queued
    // as Pending, and its key is computed again from type and paths.
    copy->state = Pending;
    copy->key = Entry::makeKey(copy->type, copy->projectPath, copy->videoPath);
    return copy;
}

void ZKUploader::announceAdded(const Entry &entry)
{
    ZKLOG(0) << "Entry added to queue: " << entry.videoPath << " " << entry.projectPath << " Type:" << entry.type;
    // run() compares this with the value it read before its scan, so an entry added during a scan
    // makes it scan again instead of waiting.
    ++m_changeCounter;
    wakeQueue();
    emit changed();
}

ZK::Error ZKUploader::addVideo(const QString &videoPath, const QString &projectPath, double maxDuration)
{
    // The file must exist now; if it is gone by the time the entry runs, processVideoEntry tries
    // to copy it again from the project.
    if (!QFile::exists(videoPath))
        return ZK::Error(tr("Video file does not exist - ") + videoPath, 1);
    Entry entry;
    entry.type = TypeVideo;
    entry.videoPath = videoPath;
    entry.projectPath = projectPath;
    entry.maxDuration = maxDuration;
    addEntry(entry);
    return ZK::Error();
}

ZK::Error ZKUploader::addProject(const QString &projectPath, double maxDuration)
{
    ZKProject::Project project;
    ZKLocalFileStorage storage(projectPath);
    if (!storage.loadProject(&project))
        return ZK::Error(tr("Failed to load project - ") + projectPath, 1);

    ZKAwsStorage online(m_session);
    QList<ZKAwsStorage::ProjectInfo> found;
    // Asked by the project's own id; any match means the project is already published.
    ZK::Error result = online.prjList({ZKNet::KLID(-1, project.id().text())}, found);
    if (result.isError())
        return result;
    if (!found.isEmpty())
        return ZK::Error(tr("This project already exists on our server, please remove online version "
                                        "first and try again"),
                         1);
    // Publishing again retries a failed publish of this project: once the
    // new entries are queued, they take its place (the video's upload goes
    // on where the failed one stopped).
    const QList<Entry *> failed = failedPublish(projectPath);
    // A project without an online video needs its video uploaded first; the Video entry goes in
    // ahead of the Project entry, where processEntry looks for it.
    if (project.videoId() == -1) {
        if (project.videoPath().isEmpty())
            return ZK::Error(tr("Can't upload project without video.\nPlease add video to project and "
                                            "try again"),
                             1);
        result = addVideo(project.videoPath(), projectPath, maxDuration);
        if (result.isError())
            return result;
    }
    Entry entry;
    entry.type = TypeProject;
    entry.projectPath = projectPath;
    addEntry(entry);
    // Removed only after the new entries are written, so the list file never lacks this project's
    // publish in one form or the other.
    removeEntries(failed);
    return ZK::Error();
}

// ---- list access

QList<ZKUploader::Entry> ZKUploader::entries() const
{
    // Copies taken under the shared lock, so callers on any thread get a snapshot they may keep.
    std::shared_lock locker(m_lock);
    QList<Entry> copies;
    copies.reserve(m_entries.size());
    for (const Entry *entry : std::as_const(m_entries))
        copies.append(*entry);
    return copies;
}

int ZKUploader::pendingCount() const
{
    // Error entries are not counted, though the list file keeps them.
    std::shared_lock locker(m_lock);
    int count = 0;
    for (const Entry *entry : std::as_const(m_entries))
        if (entry->state == Pending || entry->state == Processing)
            ++count;
    return count;
}

template <typename Change>
bool ZKUploader::changeEntries(Change change)
{
    // Always the list-file mutex before m_lock, as in savePending; when change returns false
    // nothing was changed and the file is not written.
    const QMutexLocker fileLocker(&m_listFileMutex);
    const std::unique_lock locker(m_lock);
    if (!change())
        return false;
    updateListFileLocked();
    return true;
}

template <typename Change>
bool ZKUploader::updateEntry(Entry *entry, Change change)
{
    return changeEntries([&] {
        // The pointer is only compared until it is found in the list: a removed entry has been
        // deleted and must not be read.
        if (!m_entries.contains(entry))
            return false;
        change(*entry);
        return true;
    });
}

ZKUploader::Entry ZKUploader::copyOf(const Entry *entry) const
{
    std::shared_lock locker(m_lock);
    for (const Entry *held : std::as_const(m_entries))
        if (held == entry)
            return *held;
    // A default entry, of TypeInvalid, when the entry has left the list; processEntry checks for
    // that.
    return Entry();
}

QList<ZKUploader::Entry *> ZKUploader::failedPublish(const QString &projectPath) const
{
    std::shared_lock locker(m_lock);
    QList<Entry *> failed;
    // Failed entries of the project, other than the one being processed; removeEntry and
    // addProject take these out as a group.
    for (Entry *entry : std::as_const(m_entries))
        if (entry->state == Error && entry->projectPath == projectPath && entry != m_currentEntry)
            failed << entry;
    return failed;
}

QList<int> ZKUploader::takeEntries(const QList<Entry *> &entries)
{
    QList<int> videoIds;
    changeEntries([&] {
        bool removed = false;
        for (Entry *entry : entries) {
            // Only what the list still holds; the pointer is not read before.
            const qsizetype at = m_entries.indexOf(entry);
            if (at < 0 || entry == m_currentEntry)
                continue;
            // Ids of uploaded videos that go with the removed entries, returned so the caller can
            // delete them from the service.
            if (entry->type == TypeVideo && entry->videoId > 0)
                videoIds << entry->videoId;
            delete m_entries.takeAt(at);
            removed = true;
        }
        // False when nothing was removed, which skips the list-file write.
        return removed;
    });
    return videoIds;
}

void ZKUploader::removeEntries(const QList<Entry *> &entries)
{
    if (entries.isEmpty())
        return;
    takeEntries(entries);
    emit changed();
}

// ---- removing, cancelling, clearing

bool ZKUploader::stopAndWait()
{
    // False when the thread was not running, which tells loadPending not to start it again. True
    // otherwise, even when the bounded wait runs out; the stop then stays set.
    if (!isRunning())
        return false;
    m_stopRequested = true;
    if (m_videoUploader.isRunning()) {
        m_videoUploader.stop();
        m_videoUploader.wait(kStopWaitMs);
    }
    wakeQueue();
    if (wait(kStopWaitMs))
        zkTakenOver(this);
    return true;
}

void ZKUploader::removeEntry(int index)
{
    // Taken under the shared lock, which is released before any removal, so the list may change in
    // between; later steps match by key.
    Entry removed;
    bool beingProcessed = false;
    {
        std::shared_lock locker(m_lock);
        if (index < 0 || index >= m_entries.size())
            return;
        removed = *m_entries.at(index);
        // Matched by key, so an entry with the same type and paths as the current one also counts
        // as being processed.
        beingProcessed = m_currentEntry && m_currentEntry->key == removed.key;
    }
    if (!beingProcessed && removed.state == Error) {
        // A failed publish goes as a whole (a project without its video, or a
        // video without its project, would come back on its own), and the
        // service forgets the incomplete upload of its video.
        const QList<int> videoIds = takeEntries(failedPublish(removed.projectPath));
        // Each removed video is deleted online; the credit is refreshed once afterwards.
        for (int videoId : videoIds) {
            ZKAwsStorage online(m_session);
            online.videoRemove(videoId);
        }
        if (!videoIds.isEmpty() && m_session)
            m_session->requestCreditInfo();
        emit changed();
        return;
    }
    if (!beingProcessed) {
        changeEntries([&] {
            // The entry at the index must still be the one read, by key, and must not have become
            // the current entry meanwhile.
            if (index >= m_entries.size() || m_entries.at(index)->key != removed.key
                || m_entries.at(index) == m_currentEntry)
                return false;
            delete m_entries.takeAt(index);
            return true;
        });
        emit changed();
        return;
    }

    // Stops the thread so the current entry ends; the entry stays in the list with the state its
    // processing left it in.
    if (isRunning()) {
        stop();
        wait(kStopWaitMs);
    }
    if (removed.type == TypeVideo) {
        int videoId = -1;
        changeEntries([&] {
            // The entry as its processing left it (the uploaded video's id).
            for (int i = 0; i < m_entries.size(); ++i) {
                if (m_entries.at(i)->key == removed.key) {
                    videoId = m_entries.at(i)->videoId;
                    // The next entry of the same project after the video, normally its Project
                    // entry, is cancelled so the project does not go up without its video; with
                    // none, the list is left unchanged but the id is still read.
                    for (int j = i + 1; j < m_entries.size(); ++j) {
                        if (m_entries.at(j)->projectPath == removed.projectPath) {
                            m_entries.at(j)->state = Canceled;
                            return true;
                        }
                    }
                    return false;
                }
            }
            return false;
        });
        if (videoId > 0) {
            ZKAwsStorage online(m_session);
            online.videoRemove(videoId);
        }
        if (m_session)
            m_session->requestCreditInfo();
    }
    // The queue goes on with the next Pending entry; start() does nothing while the thread is
    // still ending.
    start();
    emit changed();
}

void ZKUploader::cancelAll()
{
    stopAndWait();
    QList<int> videoIds;
    {
        // Video entries left Processing or Canceled that have a video id: those videos are deleted
        // from the service, with the credit refreshed after each.
        std::shared_lock locker(m_lock);
        for (const Entry *entry : std::as_const(m_entries))
            if (entry->type == TypeVideo && (entry->state == Processing || entry->state == Canceled)
                && entry->videoId > 0)
                videoIds << entry->videoId;
    }
    for (int videoId : std::as_const(videoIds)) {
        ZKAwsStorage online(m_session);
        online.videoRemove(videoId);
        if (m_session)
            m_session->requestCreditInfo();
    }
    // Pending entries become Canceled; the list file keeps only Pending, Processing and Error, so
    // they leave it with this write.
    changeEntries([this] {
        for (Entry *entry : std::as_const(m_entries))
            if (entry->state == Pending)
                entry->state = Canceled;
        return true;
    });
    emit changed();
}

bool ZKUploader::clear()
{
    // Refused while the thread runs. Neither the list-file mutex nor changeEntries is used, so the
    // list file is not rewritten here.
    if (isRunning())
        return false;
    std::unique_lock locker(m_lock);
    qDeleteAll(m_entries);
    m_entries.clear();
    m_currentEntry = nullptr;
    return true;
}

// ---- the uploads list file

QStringList ZKUploader::pendingFormsLocked() const
{
    // Caller holds m_lock. Done and Canceled entries are left out, so the file holds only what is
    // still to do or can be retried.
    QStringList forms;
    for (const Entry *entry : std::as_const(m_entries))
        if (entry->state == Pending || entry->state == Processing || entry->state == Error)
            forms << entry->toString();
    return forms;
}

bool ZKUploader::writeListFile(const QString &filePath, const QStringList &forms, QString *reason)
{
    // Written beside and renamed over the list once on the disk: a program
    // that ends in the middle, or a full disk, leaves the old list or the new
    // one, never a part.
    return writePrivateFile(filePath, forms.join(kEntrySeparator).toUtf8(), reason);
}

bool ZKUploader::savePending(const QString &filePath, QString *reason) const
{
    // The forms are taken under m_lock, which is released before the disk write; the file mutex
    // stays held so writes of the list do not overlap.
    const QMutexLocker fileLocker(&m_listFileMutex);
    std::shared_lock locker(m_lock);
    const QStringList forms = pendingFormsLocked();
    locker.unlock();
    ZKLOG(0) << "Pending tasks:\n" << forms.join(QLatin1Char('\n'));
    return writeListFile(filePath, forms, reason);
}

void ZKUploader::setListFile(const QString &filePath)
{
    const QMutexLocker fileLocker(&m_listFileMutex);
    m_listFilePath = filePath;
}

QString ZKUploader::listFile() const
{
    const QMutexLocker fileLocker(&m_listFileMutex);
    return m_listFilePath;
}

void ZKUploader::updateListFileLocked()
{
    // With no list file set, changes are kept in memory only.
    if (m_listFilePath.isEmpty())
        return;
    QString reason;
    if (!writeListFile(m_listFilePath, pendingFormsLocked(), &reason))
        ZKLOG(0) << "Upload queue not written:" << m_listFilePath << reason;
}

bool ZKUploader::loadPending(const QString &filePath)
{
    // Stopped before the entries are replaced, since the thread may hold a pointer to one of them.
    const bool wasRunning = stopAndWait();
    QByteArray bytes;
    const bool read = readFile(filePath, bytes);
    QList<Entry> loaded;
    if (read) {
        // Empty pieces are skipped, so an empty file or a trailing separator gives no entries; an
        // unreadable file also leaves the queue empty after the replace below.
        const QStringList pieces = QString::fromUtf8(bytes).split(kEntrySeparator, Qt::SkipEmptyParts);
        for (const QString &piece : pieces) {
            const Entry entry = Entry::fromString(piece);
            // A piece with fewer than seven fields is dropped here.
            if (entry.type != TypeInvalid)
                loaded << entry;
        }
    }
    // The entries are replaced in one change: a list file kept meanwhile
    // (even the one read here) goes from the old entries to the loaded ones,
    // never through an empty or partial list.
    changeEntries([&] {
        m_currentEntry = nullptr;
        qDeleteAll(m_entries);
        m_entries.clear();
        for (const Entry &entry : std::as_const(loaded))
            m_entries.append(newPendingEntry(entry));
        return true;
    });
    // Each loaded entry is announced, which also emits changed(); with none, changed() is emitted
    // once below.
    for (const Entry &entry : std::as_const(loaded))
        announceAdded(entry);
    if (wasRunning)
        start();
    if (loaded.isEmpty())
        emit changed();
    // True when the file was read, even when it held no usable entry.
    return read;
}

// ---- the queue thread

void ZKUploader::stop()
{
    // Does not wait for the queue thread; stopAndWait does.
    m_stopRequested = true;
    if (m_videoUploader.isRunning()) {
        m_videoUploader.stop();
        m_videoUploader.wait(kStopWaitMs);
    }
    wakeQueue();
}

void ZKUploader::wakeQueue()
{
    // Notified under the mutex run() waits with: a waiter that has just found nothing changed is
    // already waiting when the notification arrives, and the bounded wait step covers anything
    // else.
    const std::lock_guard<std::mutex> locker(m_waitMutex);
    m_waitCondition.notify_all();
}

void ZKUploader::onVideoUploadProgress(double fraction, const QString &text)
{
    {
        std::unique_lock locker(m_lock);
        // Progress with no current entry is dropped and no changed() is emitted. Progress is never
        // written to the list file.
        if (!m_currentEntry)
            return;
        m_currentEntry->progress = fraction;
        m_currentEntry->progressText = text;
    }
    emit changed();
}

void ZKUploader::onVideoUploadFinished()
{
    const std::lock_guard<std::mutex> locker(m_waitMutex);
    // Set under the wait mutex so processVideoEntry's wait loop cannot miss it between its check
    // and its wait.
    m_uploadFinished = true;
    m_waitCondition.notify_all();
}

void ZKUploader::start(QThread::Priority priority)
{
    // A thread still ending keeps its stop: clearing it would let a removed
    // or cancelled entry go on.
    if (isRunning())
        return;
    m_stopRequested = false;
    QThread::start(priority);
}

void ZKUploader::run()
{
    while (!m_stopRequested) {
        // Read before the scan: an entry added during the scan changes the counter, and the wait
        // below returns at once.
        const quint8 counter = m_changeCounter;
        Entry *next = nullptr;
        {
            std::shared_lock locker(m_lock);
            for (Entry *entry : std::as_const(m_entries)) {
                if (entry->state == Pending) {
                    next = entry;
                    break;
                }
            }
        }
        if (next) {
            processEntry(next);
            // Scans again from the top, so entries earlier in the list always go first.
            continue;
        }
        std::unique_lock<std::mutex> locker(m_waitMutex);
        // Waits in steps of kWaitStepMs until a stop or an added entry.
        while (!m_stopRequested && m_changeCounter == counter)
            m_waitCondition.wait_for(locker, std::chrono::milliseconds(kWaitStepMs));
    }
    // Whoever waits for the thread may take over from here.
    zkHandedOver(this);
}

ZK::Error ZKUploader::processEntry(Entry *entry)
{
    Entry started;
    // A Project entry's own video: the entry of the same project just in
    // front of it, when that is a Video entry.
    Entry video;
    // The entry may have been removed or cancelled since the scan; then nothing happens and no
    // error is returned.
    const bool taken = changeEntries([&] {
        if (!m_entries.contains(entry) || entry->state != Pending)
            return false;
        m_currentEntry = entry;
        entry->state = Processing;
        started = *entry;
        if (entry->type == TypeProject) {
            // Walks back to the nearest entry of the same project and stops there: with [Video p1,
            // Video p2, Project p1] it finds Video p1, while in [Project p1, Project p1] the
            // second finds none.
            for (qsizetype i = m_entries.indexOf(entry) - 1; i >= 0; --i) {
                if (m_entries.at(i)->projectPath != entry->projectPath)
                    continue;
                if (m_entries.at(i)->type == TypeVideo)
                    video = *m_entries.at(i);
                break;
            }
        }
        return true;
    });
    if (!taken)
        return ZK::Error();
    emit processingStarted(started);
    emit changed();
    ZKLOG(0) << "Processing started:" << started.videoPath << " " << started.projectPath << " Type:"
             << started.type;

    // When its video ended Error or Canceled the project takes the same state; an error keeps the
    // video's code, or 1 when that code is 0.
    if (video.state == Error || video.state == Canceled) {
        // Its video did not go up: there is nothing to check or save, and
        // nothing to ask the user. The project says why.
        updateEntry(entry, [&](Entry &e) {
            if (video.state == Canceled) {
                e.state = Canceled;
                return;
            }
            e.error = ZK::Error(tr("Project video failed to upload: %1").arg(video.error.message),
                                video.error.code != 0 ? video.error.code : 1);
            e.state = Error;
        });
    } else if (!m_monitor || m_monitor->shouldProceedWithUpload(started, this)) {
        if (started.type == TypeVideo)
            processVideoEntry(entry);
        else if (started.type == TypeProject)
            processProjectEntry(entry);
        else
            updateEntry(entry, [](Entry &e) {
                e.error = ZK::Error(QStringLiteral("Unknown entry type"), 1);
                e.state = Error;
            });
    } else {
        updateEntry(entry, [](Entry &e) { e.state = Canceled; });
    }

    // The entry may have been removed while it ran; then the copy taken at its start is reported.
    Entry done = copyOf(entry);
    if (done.type == TypeInvalid)
        done = started;
    ZKLOG(0) << "Processing finished:" << done.videoPath << " " << done.projectPath << " Type:" << done.type
             << " State:" << done.state << " Error:" << done.error.toString();
    emit processingDone(done);
    {
        std::unique_lock locker(m_lock);
        m_currentEntry = nullptr;
    }
    emit changed();
    return done.error;
}

void ZKUploader::processVideoEntry(Entry *entry)
{
    // A snapshot: the entry itself is changed only through updateEntry, which checks it is still
    // listed.
    const Entry start = copyOf(entry);
    QString videoPath = start.videoPath;

    // A temporary copy removed since: taken again from the project.
    if (!QFile::exists(videoPath)) {
        ZKProject::Project project;
        ZKLocalFileStorage storage(start.projectPath);
        if (storage.loadProject(&project)) {
            // The project's video is copied to a new temporary file; when the copy fails the
            // missing path stays.
            const QString copy = getTempFileName(QFileInfo(project.videoPath()).fileName());
            const bool copied = QFile::copy(project.videoPath(), copy);
            ZKLOG(0) << "Copy video from:" << start.videoPath << "  to:" << copy << "\nSucceed:" << copied;
            if (copied) {
                videoPath = copy;
                updateEntry(entry, [&](Entry &e) { e.videoPath = copy; });
            }
        }
    }

    // A limit of 0 or less uploads the file as it is.
    if (QFile::exists(videoPath) && start.maxDuration > 0) {
        // ffmpeg takes the output format from the suffix: a name without one
        // is cut to Matroska.
        QString name = QFileInfo(videoPath).fileName();
        // For example clip becomes clip.mkv, while clip.mp4 keeps its suffix.
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".mkv");
        const QString cut = getTempFileName(name);
        const ZK::Error error = trimVideo(videoPath, cut, start.maxDuration);
        if (error.isError()) {
            updateEntry(entry, [&](Entry &e) {
                e.error = error;
                e.state = Error;
            });
            return;
        }
        videoPath = cut;
        updateEntry(entry, [&](Entry &e) { e.videoPath = cut; });
    }

    {
        // Cleared before the stop check and the start, so a finish left over from an earlier
        // upload does not end the wait below.
        const std::lock_guard<std::mutex> locker(m_waitMutex);
        m_uploadFinished = false;
    }
    if (m_stopRequested) {
        updateEntry(entry, [](Entry &e) { e.state = Canceled; });
        return;
    }
    // One retry, after the service is asked to drop incomplete videos.
    if (!m_videoUploader.startUpload(videoPath, m_session)) {
        ZKAwsStorage online(m_session);
        online.removeIncompleteVideos();
        if (!m_videoUploader.startUpload(videoPath, m_session)) {
            const ZK::Error error = m_videoUploader.lastError();
            updateEntry(entry, [&](Entry &e) {
                e.error = error;
                e.state = Error;
            });
            return;
        }
    }
    {
        std::unique_lock<std::mutex> locker(m_waitMutex);
        while (!m_uploadFinished && !m_stopRequested)
            m_waitCondition.wait_for(locker, std::chrono::milliseconds(kWaitStepMs));
    }
    // After a stop the upload is ended; otherwise its run is returning.
    if (m_stopRequested)
        m_videoUploader.stop();
    // The results below are read only after the uploader's thread has ended or the bounded wait
    // ran out.
    m_videoUploader.wait(kStopWaitMs);
    const ZK::Error error = m_videoUploader.lastError();
    const int videoId = m_videoUploader.lastVideoId().toInt();
    const bool stopped = m_stopRequested;
    // Empty when the upload was completed; otherwise the id the Project entry completes once the
    // project is saved.
    const QString openUploadId = m_videoUploader.uploadCompleted() ? QString() : m_videoUploader.uploadId();
    updateEntry(entry, [&](Entry &e) {
        e.error = error;
        e.videoId = videoId;
        e.state = stopped ? Canceled : (error.isError() ? Error : Done);
        // The uploader ends every run with "Upload completed"; only a done
        // upload keeps that text beside its state.
        if (e.state != Done) {
            e.progressText.clear();
            return;
        }
        // The Project entry behind takes over the uploaded video, and the
        // upload to complete once it is saved, in the same write of the list:
        // after a restart it goes on from there without this upload.
        for (qsizetype i = m_entries.indexOf(&e) + 1; i < m_entries.size(); ++i) {
            Entry *next = m_entries.at(i);
            // Only the first Pending Project entry of this project after the video takes it over.
            if (next->type == TypeProject && next->state == Pending && next->projectPath == e.projectPath) {
                next->videoId = videoId;
                next->uploadId = openUploadId;
                break;
            }
        }
    });
}

void ZKUploader::processProjectEntry(Entry *entry)
{
    const Entry start = copyOf(entry);
    ZK::Error error;
    ZKProject::Project project;
    ZKLocalFileStorage local(start.projectPath);
    if (!local.loadProject(&project))
        error = local.lastError().isError() ? local.lastError()
                                             : ZK::Error(tr("Failed to load project - ") + start.projectPath, 1);

    // The video of this project: the one its Video entry handed over (also
    // in an earlier run of the program), else the uploader's last upload.
    const bool handedOver = start.videoId >= 0;
    // For example a Project entry loaded with videoId 57 uses 57 and the upload id it was handed;
    // one with -1 uses what m_videoUploader last uploaded.
    const int uploadedVideoId = handedOver ? start.videoId : m_videoUploader.videoId().toInt();
    const QString openUploadId = handedOver ? start.uploadId
                                            : (m_videoUploader.uploadCompleted() ? QString() : m_videoUploader.uploadId());
    // Checked only when the project has no video yet; a project with a video keeps it.
    if (error.isOk() && project.videoId() == -1) {
        ZKLOG(0) << "Uploaded video id:" << uploadedVideoId;
        ZKAwsStorage online(m_session);
        QList<ZKAwsStorage::VideoInfo> videos;
        error = online.videoList({uploadedVideoId}, videos);
        if (error.isOk()) {
            if (videos.isEmpty()) {
                error = ZK::Error(tr("Failed to find video with id :") + QString::number(uploadedVideoId), 1);
            } else {
                const ZKAwsStorage::VideoInfo &video = videos.first();
                ZKLOG(0) << "Uploaded video details id:" << uploadedVideoId << "  uploaded_size:" << video.uploadedSize
                         << "  orig_size:" << video.originalSize;
                // The upload must have reached the original size: 40 uploaded of 100 fails with
                // (40/100).
                if (video.uploadedSize < video.originalSize)
                    error = ZK::Error(tr("Video with id %1 is not completely uploaded (%2/%3)")
                                          .arg(uploadedVideoId)
                                          .arg(video.uploadedSize)
                                          .arg(video.originalSize),
                                      1);
                project.setVideoId(uploadedVideoId);
            }
        }
    }
    if (error.isOk() && project.videoId() == -1)
        error = ZK::Error(tr("Project video is not uploaded to server"), 1);

    // Removed or cancelled while its checks ran: nothing has gone online yet.
    if (error.isOk() && m_stopRequested) {
        updateEntry(entry, [](Entry &e) { e.state = Canceled; });
        return;
    }

    // Zero or more when an earlier run of this entry already saved the project, so the save is
    // skipped.
    qint64 onlineId = start.onlineProjectId;
    if (error.isOk() && onlineId < 0) {
        // A project already on the service was saved by an earlier run of
        // this entry (the program ended before it could note that): saving
        // again would overwrite what was changed online since.
        ZKAwsStorage online(m_session);
        QList<ZKAwsStorage::ProjectInfo> found;
        error = online.prjList({ZKNet::KLID(-1, project.id().text())}, found);
        if (error.isOk() && !found.isEmpty()) {
            onlineId = found.first().projectId.id;
            ZKLOG(0) << "Project already on the server, not saved again, online id:" << onlineId;
        }
    }
    if (error.isOk() && onlineId < 0) {
        const QString user = m_session ? m_session->username() : QString();
        // The project becomes an online one of the session's user: no offline user, that user
        // active, and timelines without an owner given to that user.
        project.setOfflineUser(QString());
        project.state()->setActiveUser(user, true);
        for (ZKProject::Timeline *timeline : project.timelines()->timelines())
            if (timeline->owner().isEmpty())
                timeline->setOwner(ZKProject::Id(user));
        ZKAwsStorage online(m_session);
        if (!online.save(&project, false))
            error = online.lastError().isError() ? online.lastError()
                                                  : ZK::Error(tr("Failed to save project online"), 1);
        else
            onlineId = online.savedOnlineId();
        // Noted at once: a restart from here only completes the upload.
        if (error.isOk())
            updateEntry(entry, [&](Entry &e) { e.onlineProjectId = int(onlineId); });
    }
    // Completed only when the project uses the video uploaded for it and that upload is still
    // open; a project that already had another video skips this.
    if (error.isOk() && project.videoId() == uploadedVideoId && !openUploadId.isEmpty()) {
        ZKAwsStorage online(m_session);
        error = online.videoCompleteUpload(project.videoId(), openUploadId);
    }
    // With onlineProjectId back at -1 after a failure, a retry looks the project up with prjList
    // again before any save.
    updateEntry(entry, [&](Entry &e) {
        e.error = error;
        if (error.isOk()) {
            e.onlineProjectId = int(onlineId);
            e.uploadId.clear();
            e.state = Done;
        } else {
            // Published only when every step succeeded.
            e.onlineProjectId = -1;
            e.state = Error;
        }
    });
}

// ---- cutting

ZK::Error ZKUploader::trimVideo(const QString &sourcePath, const QString &destinationPath, double maxDuration)
{
    PWFFmpegWrapper runner;
    runner.setProgramPath(ffmpegPath());
    // -y overwrites the destination, -t limits the output to maxDuration with its fraction dropped
    // (90.9 gives 90 seconds), and -c copy copies the streams without re-encoding.
    const QStringList arguments{QStringLiteral("-y"),
                                QStringLiteral("-t"),
                                formatTime(double(qint64(maxDuration)), false),
                                QStringLiteral("-i"),
                                PWFFmpegWrapper::fileArgument(sourcePath),
                                QStringLiteral("-c"),
                                QStringLiteral("copy"),
                                PWFFmpegWrapper::fileArgument(destinationPath)};
    QEventLoop loop;
    bool finished = false;
    int code = 0;
    QObject::connect(&runner, &PWFFmpegWrapper::finished, &loop, [&](PWFFmpegWrapper::ErrorCode result) {
        finished = true;
        code = int(result);
        loop.quit();
    });
    runner.start(arguments, -1);
    // When finished was already emitted during start(), exec() would wait for a signal that has
    // gone, so it is skipped.
    if (!finished)
        loop.exec();
    if (code != 0)
        return ZK::Error(QStringLiteral("%1 (Code: %2)").arg(PWFFmpegWrapper::errorString(code)).arg(code), code);
    // A zero exit code with an empty output still counts as a failure.
    if (QFileInfo(destinationPath).size() == 0)
        return ZK::Error(tr("Output file size is 0 (trim video)"), 1);
    return ZK::Error();
}
