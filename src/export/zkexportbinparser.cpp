/*
 * Loads the projects that a Multi-Project Workshop's entries name, finds a media file for each
 * project and turns the entries into clips for the video splitter. openProjects fills the project
 * map, keyed by project id. gatherVideoFiles reads that map to fill the map of media files by id,
 * and records any temporary downloads it makes. buildIntervals walks the entries again and looks
 * up each entry's project and media by the entry's project uuid, so the three steps have to run in
 * that order. clear() frees the projects and deletes the temporary files, and openProjects calls
 * it before it loads anything.
 */
#include "zkexportbinparser.h"

#include "zkawsstorage.h"
#include "zkexportbin.h"
#include "zklocalfilestorage.h"
#include "zklogstream.h"
#include "zkproject.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zksession.h"
#include "zkstreaminfo.h"
#include "zktempfiles.h"
#include "zktimeline.h"
#include "zkutils.h"
#include "zkvideodecoderbase.h"
#include "zkvideodownloaderdlg.h"

#include <QFile>
#include <QHash>

namespace {

// Whether the media holds pictures; media that cannot be probed counts as
// having them.
bool mediaHasPictures(const QString &path)
{
    // If the probe fails, the media is treated as having pictures, so its clips get no background
    // image. Only a stream of type Video makes this true; media with only other stream types gives
    // false.
    QList<ZKStreamInfo> streams;
    if (!ZKVideoDecoderBase::probeStreams(path, streams))
        return true;
    for (const ZKStreamInfo &stream : std::as_const(streams))
        if (stream.type == ZKStreamInfo::Video)
            return true;
    return false;
}

// A failed load must never read as success.
ZK::Error loadFailure(const ZK::Error &storageError)
{
    // A storage error is passed on as it is. Otherwise a code-1 error is built from the storage's
    // message, or from a generic text when that message is empty, so the caller's isError() test
    // still sees the failure.
    if (storageError.isError())
        return storageError;
    return ZK::Error(storageError.message.isEmpty() ? ZKExportBinParser::tr("Failed to load project") : storageError.message,
                     1);
}

} // namespace

ZKExportBinParser::ZKExportBinParser(QObject *parent) : QObject(parent) {}

ZKExportBinParser::~ZKExportBinParser() { clear(); }

QList<ZKProject::Project *> ZKExportBinParser::projects() const
{
    QList<ZKProject::Project *> result;
    // std::map iterates in key order, so the list follows the ordering of the ids, not the order
    // of the entries.
    for (const auto &item : m_projects)
        result << item.second.get();
    return result;
}

ZKProject::Project *ZKExportBinParser::project(const ZKProject::Id &id) const
{
    const auto found = m_projects.find(id);
    return found == m_projects.end() ? nullptr : found->second.get();
}

bool ZKExportBinParser::hasOnlineEntries() const
{
    if (!m_bin)
        return false;
    for (int i = 0; i < m_bin->count(); ++i) {
        const ZKExportBinEntry *entry = m_bin->entryAt(i);
        // An entry counts as online when it has no project file and a non-negative online id.
        if (entry->prjFile.isEmpty() && entry->prjOid >= 0)
            return true;
    }
    return false;
}

void ZKExportBinParser::clear()
{
    m_projects.clear();
    // Files that the temp-file helper made go back through it; any other recorded path is deleted
    // directly. The list also holds the ".seg" companion of each download.
    for (const QString &path : std::as_const(m_tempFiles)) {
        if (isTempFile(path))
            removeTempFile(path);
        else
            QFile::remove(path);
    }
    m_tempFiles.clear();
}

ZK::Error ZKExportBinParser::openProjects()
{
    ZK::Error result;
    // Starting from an empty state frees the projects and media copies of an earlier run, so a
    // second call never mixes old projects with new ones.
    clear();
    const int count = m_bin ? m_bin->count() : 0;
    for (int i = 0; i < count; ++i) {
        const ZKExportBinEntry entry = *m_bin->entryAt(i);
        // Several entries may name the same project; it is loaded only once. The lookup uses the
        // entry's uuid, while the project is stored under the id the loaded project reports.
        if (project(ZKProject::Id(entry.prjUuid)))
            continue;

        auto project = std::make_unique<ZKProject::Project>();
        // The online service is used when the entry has an online id and no file. A file path,
        // when present, always takes precedence over the online id.
        if (entry.prjOid != -1 && entry.prjFile.isEmpty()) {
            ZKAwsStorage storage(m_session, entry.prjOid, entry.prjUuid);
            if (!storage.loadProject(project.get()))
                result = loadFailure(storage.lastError());
        } else if (!entry.prjFile.isEmpty()) {
            ZKLocalFileStorage storage(entry.prjFile);
            if (!storage.loadProject(project.get()))
                result = loadFailure(storage.lastError());
        }
        // The first failed load ends the loop. The half-loaded project is freed when its
        // unique_ptr leaves scope.
        if (result.isError()) {
            ZKLOG(0) << "Multi-Project Workshop export - loading project" << entry.prjUuid << "failed:"
                     << result.message << result.code;
            break;
        }

        if (m_session && project->onlineId() != -1) {
            // The current user's timeline must be the logged-in user's own.
            ZKProject::State *state = project->state();
            state->setActiveUser(m_session->username(), false);
            emit state->activeUserChanged();
        }
        // Stored under the id it really has; a second copy of the same
        // project replaces (and frees) the first.
        const ZKProject::Id id = project->id();
        m_projects[id] = std::move(project);
    }
    // On failure, projects loaded before the failing one are dropped as well, so a failed call
    // leaves nothing loaded.
    if (result.isError())
        clear();
    return result;
}

ZK::Error ZKExportBinParser::gatherVideoFiles()
{
    // The map is rebuilt on every call. Files gathered before a failure stay in it until the next
    // call.
    m_videoFiles.clear();
    for (const auto &item : m_projects) {
        const ZKProject::Id &id = item.first;
        const ZKProject::Project *project = item.second.get();
        if (m_videoFiles.contains(id))
            continue;

        const QString localPath = project->videoPath();
        // A project's own media file is used when it exists on disk; only otherwise is the online
        // video fetched.
        if (!localPath.isEmpty() && QFile::exists(localPath)) {
            m_videoFiles.insert(id, localPath);
            continue;
        }

        // An online video: a private copy of what the media cache holds,
        // completed by the download dialog.
        const int videoId = project->videoId();
        // The cache file is named from the video id under the data directory's zkcache folder.
        // Copying it first leaves the download dialog only the missing parts to fetch.
        const QString cachePath = cacheFilePath(videoId, dataDir() + QStringLiteral("/zkcache"));
        const QString tempPath = getTempFileName(QString(), QString());
        if (QFile::exists(cachePath))
            copyFileWithSegments(cachePath, tempPath);
        // Both paths are recorded before the download runs, so clear() deletes them even when the
        // download fails.
        m_tempFiles << tempPath << tempPath + QStringLiteral(".seg");

        ZKVideoDownloaderDlg downloader;
        const bool downloaded = downloader.download(videoId, tempPath, m_session);
        // The first video that cannot be fetched ends the step with a code-1 error.
        if (!downloaded || !QFile::exists(tempPath))
            return ZK::Error(tr("Failed to download video (ID: %1)").arg(videoId), 1);
        m_videoFiles.insert(id, tempPath);
    }
    return ZK::Error();
}

ZK::Error ZKExportBinParser::buildIntervals()
{
    m_intervals.clear();
    // A background image that is set but missing fails before any clip is built. An empty path
    // means no image and is not checked.
    if (!m_backgroundImage.isEmpty() && !QFile::exists(m_backgroundImage))
        return ZK::Error(tr("Background image not found\n\t") + m_backgroundImage, 1);

    // Each media path is probed only once, even when many entries or projects share it.
    QHash<QString, bool> picturesOfMedia;
    const int count = m_bin ? m_bin->count() : 0;
    for (int i = 0; i < count; ++i) {
        const ZKExportBinEntry entry = *m_bin->entryAt(i);
        const ZKProject::Id projectId(entry.prjUuid);
        ZKProject::Project *project = this->project(projectId);
        if (!project)
            return ZK::Error(tr("Failed to find project - ") + entry.prjUuid, 1);
        const auto media = m_videoFiles.constFind(projectId);
        if (media == m_videoFiles.constEnd())
            return ZK::Error(tr("Failed to find video file for project - ") + entry.prjUuid, 1);
        const QString mediaPath = media.value();
        const ZKProject::TimelineGroup *timelines = project->timelines();
        // For online projects this is the logged-in user's timeline, which openProjects made the
        // active user's.
        const ZKProject::Timeline *own = timelines->currentUserTimeline();
        if (!own)
            return ZK::Error(tr("Active timeline not set for project - ") + entry.prjUuid, 1);

        auto pictures = picturesOfMedia.constFind(mediaPath);
        if (pictures == picturesOfMedia.constEnd())
            pictures = picturesOfMedia.insert(mediaPath, mediaHasPictures(mediaPath));
        const bool hasPictures = pictures.value();

        QList<const ZKProject::Segment *> segments;
        // The entry's type is matched against the parser's ObjectType values; any other value ends
        // the step with an error.
        switch (entry.objType) {
        case LabelType:
            for (const ZKProject::Segment *segment :
                 timelines->segmentsOfLabel(ZKProject::Id(entry.objUuid), true, QStringList()))
                segments << segment;
            break;
        case SegmentGroupType: {
            // The group is looked up in the current user's own timeline, but its segments are
            // looked up by id across the whole timeline group. Ids that match no segment are
            // skipped without an error.
            const ZKProject::SegmentGroup *group = own->segmentGroup(ZKProject::Id(entry.objUuid));
            if (!group)
                return ZK::Error(QStringLiteral("Failed to find segment group ") + entry.objUuid +
                                     QStringLiteral("  prj:") + entry.prjUuid,
                                 1);
            for (const ZKProject::Id &segmentId : group->segmentIds())
                if (const ZKProject::Segment *segment = timelines->segment(segmentId))
                    segments << segment;
            break;
        }
        case SegmentType: {
            const ZKProject::Segment *segment = timelines->segment(ZKProject::Id(entry.objUuid));
            if (!segment)
                return ZK::Error(QStringLiteral("Failed to find segment ") + entry.objUuid + QStringLiteral("  prj:") +
                                     entry.prjUuid,
                                 1);
            segments << segment;
            break;
        }
        default:
            return ZK::Error(QStringLiteral("Undefined object type:") + QString::number(entry.objType), 1);
        }

        // One clip per segment, in entry order and then in the order the segments were collected.
        for (const ZKProject::Segment *segment : std::as_const(segments)) {
            // A segment being edited may have its end before its start; the
            // clip always runs forwards.
            ZKVideoSplitter::Segment clip(segment->minTime(), segment->maxTime(), mediaPath);
            clip.size = m_outputSize;
            if (m_showOverlay) {
                // For a project titled "Match" and a clip from 12 s to 20 s, the caption is
                // "Match", a line break, then both times formatted and joined by " - ". It shows
                // from 0 s for m_overlayDuration seconds.
                clip.caption = project->title() + QLatin1Char('\n') + formatTime(clip.start, false) +
                               QStringLiteral(" - ") + formatTime(clip.end, false);
                clip.overlayStart = 0;
                clip.overlayEnd = m_overlayDuration;
            }
            // Media without pictures shows the background image, which may be empty.
            if (!hasPictures)
                clip.imagePath = m_backgroundImage;
            m_intervals << clip;
        }
    }
    return ZK::Error();
}
