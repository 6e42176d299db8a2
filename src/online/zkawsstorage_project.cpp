// The online project storage: a project is project data plus one user file
// per timeline, whose content is the Base64 of a compressed timeline document.

#include "zkawsstorage.h"

#include "zkjsonserializer.h"
#include "zklogstream.h"
#include "zknetinterface.h"
#include "zkproject.h"
#include "zksession.h"
#include "zktimeline.h"

#include <QSet>

#include <memory>
#include <vector>

namespace {

// QT_TRANSLATE_NOOP only marks the text. It is translated where it is used, through tr() in the
// "ZKAwsStorage" context.
const char *const kTimedOut = QT_TRANSLATE_NOOP("ZKAwsStorage", "Request timed out");

// The error of a request that was awaited: none when a reply without error
// came. A wait that ran out is "Request timed out"; a request that ended
// without a readable reply gives its status text with the status as code.
std::optional<ZK::Error> requestError(const ZKNetRequestInfo *record)
{
    if (!record || !record->finished)
        return ZK::Error(ZKAwsStorage::tr(kTimedOut), 1);
    // The transport status is checked before the reply's own error field, so a failed transport
    // reports its status text rather than whatever the reply holds.
    if (record->status != ZKNetRequestInfo::NoError)
        return ZK::Error(record->errorText(), record->status);
    if (record->response.error != 0)
        return record->response.toError();
    return std::nullopt;
}

// One user file being downloaded.
struct PendingFile
{
    // This is the id returned by sendRequest, used to find the request's record with requestInfo.
    int requestId = 0;
    ZKAwsStorage::UserFileInfo file;
};

// What a load read, applied to the project only when the whole load succeeded.
struct LoadedProjectData
{
    QString title;
    QString description;
    QString owner;
    QString uuid;
    // -1 is kept when the listing gave no usable id.
    qint64 onlineId = -1;
    int videoId = -1;
};

} // namespace

// m_savedOnlineId is reset first, so it stays -1 unless prjAdd returns a valid id. The checks
// before any request collect errors, and the single test of lastError then stops the save.
bool ZKAwsStorage::save(ZKProject::Project *project, bool onlyActiveUser)
{
    m_savedOnlineId = -1;
    clearLastError();
    if (!project) {
        setLastError(QStringLiteral("No project"), 1);
        return false;
    }
    const QString sessionId = m_session ? m_session->sessionId() : QString();
    const QString user = m_session ? m_session->username() : QString();
    if (sessionId.isEmpty())
        setLastError(QStringLiteral("Sessid empty"), 1);
    // Without a session, sessionId is empty and the error above is already set, so the function
    // returns before m_session is dereferenced when the server URL is set.
    if (m_session && !project->offlineUser().isEmpty() && !sameUser(project->offlineUser(), user))
        setLastError(tr("Active user is not the same as project's offline user"), 1);
    if (lastError().code != 0)
        return false;

    ZKNetInterface client;
    client.setServerUrl(m_session->serviceUrl());
    const QString activeUser = project->state()->activeUser();
    ZKNet::KLID onlineProject;

    // The project data is stored by its owner (or by the user who publishes a
    // local project); another member stores only user files, in the project
    // it already belongs to.
    const bool ownProject = project->onlineId() < 0 || project->owner().isEmpty()
        || sameUser(project->owner().text(), user);
    // The project record is written only when the session user is also the project's active user.
    // Otherwise an existing online id is reused, and with no online id onlineProject stays
    // default-constructed.
    if (sameUser(user, activeUser) && ownProject) {
        ZKNetRequest request = newRequest(QStringLiteral("prjAdd"));
        request.params.insert(QStringLiteral("uuid"), project->id().text());
        request.params.insert(QStringLiteral("title"), project->title());
        request.params.insert(QStringLiteral("desc"), project->description());
        // With "overwrite" set, saving an already published project updates it rather than
        // failing.
        request.params.insert(QStringLiteral("overwrite"), QStringLiteral("1"));
        const ZKNetRequestInfo *record = client.sendRequestAndWait(request);
        if (const auto error = requestError(record)) {
            setLastError(error->message, error->code);
        } else {
            bool ok = false;
            // The id is trimmed before parsing, so " 42\n" gives 42, while "-1" or "x" gives
            // "Invalid response".
            const qint64 id = record->response.values.value(QStringLiteral("id")).trimmed().toLongLong(&ok);
            if (!ok || id < 0) {
                setLastError(QStringLiteral("Invalid response"), 1);
            } else {
                onlineProject = ZKNet::KLID(id, project->id().text());
                m_savedOnlineId = id;
                // Its outcome does not decide the save.
                prjSetVideo(onlineProject, project->videoId());
            }
        }
    } else if (project->onlineId() >= 0) {
        onlineProject = ZKNet::KLID(project->onlineId(), project->id().text());
    }

    // The existing user files decide, timeline by timeline, whether its content is replaced or a
    // new file is added.
    QList<UserFileInfo> userFiles;
    if (lastError().code == 0) {
        ZKNetRequest request = newRequest(QStringLiteral("prjListUserfiles"));
        request.idParams.insert(QStringLiteral("prjid"), onlineProject);
        const ZKNetRequestInfo *record = client.sendRequestAndWait(request);
        if (const auto error = requestError(record))
            setLastError(error->message, error->code);
        else
            userFiles = parseUserFiles(record->response);
    }

    if (lastError().code == 0) {
        ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
        const QList<ZKProject::Id> timelineIds = project->timelineIds();
        // The serializer is created once and reused for every timeline.
        for (const ZKProject::Id &timelineId : timelineIds) {
            const ZKProject::Timeline *timeline = project->timelines()->timeline(timelineId);
            if (!timeline)
                continue;
            if (onlyActiveUser && !sameUser(timeline->owner().text(), activeUser))
                continue;
            const UserFileInfo *match = nullptr;
            // If several files share the timeline's uuid, the last one listed is updated.
            for (const UserFileInfo &file : std::as_const(userFiles)) {
                if (file.fileId.uuid == timeline->id().text())
                    match = &file;
            }
            QByteArray document;
            // A timeline that fails to serialize is only logged, so it does not make the save
            // fail.
            if (!serializer.serializeTimeline(timeline, document)) {
                ZKLOG(0) << "Timeline not written, skipped:" << timeline->id().text();
                continue;
            }
            ZKNetRequest request;
            if (match) {
                request = newRequest(QStringLiteral("prjSetUserfileContent"));
                request.idParams.insert(QStringLiteral("ufid"), match->fileId);
            } else {
                request = newRequest(QStringLiteral("prjAddUserfile"));
                request.idParams.insert(QStringLiteral("prjid"), onlineProject);
                request.params.insert(QStringLiteral("fileuuid"), timeline->id().text());
                request.params.insert(QStringLiteral("flags"), QStringLiteral("0"));
            }
            // The owner is always sent in lower case.
            request.params.insert(QStringLiteral("owner"), timeline->owner().text().toLower());
            // The output of toBase64 is plain ASCII, so fromLatin1 carries it into the parameter
            // byte for byte.
            request.params.insert(QStringLiteral("data"), QString::fromLatin1(document.toBase64()));
            // The next timelines are stored whatever this one's outcome.
            if (const auto error = requestError(client.sendRequestAndWait(request)))
                setLastError(error->message, error->code);
        }
    }

    // This line logs on success as well, with code 0.
    ZKLOG(0) << "Error:" << lastError().code << " " << lastError().message;
    return lastError().code == 0;
}

// A plain load (refresh false) empties the project and rebuilds it from the service. A refresh
// keeps the active user's own timelines as they are and updates the others in place. All changes
// are applied only after every download succeeded.
bool ZKAwsStorage::load(ZKProject::Project *project, bool refresh)
{
    clearLastError();
    if (!project) {
        setLastError(QStringLiteral("No project"), 1);
        return false;
    }
    const QString sessionId = m_session ? m_session->sessionId() : QString();
    if (sessionId.isEmpty()) {
        setLastError(QStringLiteral("Sessid empty"), 1);
        return false;
    }
    // This list is refilled on each load with the user files that were listed but could not become
    // timelines.
    m_unreadableUserFiles.clear();
    const QString user = m_session->username();
    ZKProject::State *state = project->state();
    const QString activeUser = state->activeUser();

    // A plain load needs m_projectId to be set beforehand, while a refresh falls back to the
    // project's own online id and uuid.
    if (m_projectId.id < 0 || m_projectId.uuid.isEmpty()) {
        if (refresh)
            m_projectId = ZKNet::KLID(project->onlineId(), project->id().text());
        else
            setLastError(QStringLiteral("Project klid not set"), 1);
    }
    // The mismatch only records an error. The requests below are then skipped, but a plain load
    // still clears the project in the next step.
    if (!project->offlineUser().isEmpty() && !sameUser(project->offlineUser(), user)) {
        setLastError(tr("Active user is not the same as project's offline user\nActive user: %1\n"
                                    "Offline user: %2")
                         .arg(user, project->offlineUser().toLower()),
                     1);
    }
    // A plain load clears the project before any request, so on failure it ends empty, and it is
    // cleared again at the end.
    if (!refresh)
        project->clear();

    ZKNetInterface client;
    client.setServerUrl(m_session->serviceUrl());
    ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);

    // The project listing and the file listing travel together.
    int projectListId = 0;
    int fileListId = 0;
    int videoListId = 0;
    std::optional<LoadedProjectData> projectData;
    if (lastError().code == 0) {
        // When the active user refreshes their own project, the project record is not fetched.
        // projectData stays empty, and title, owner and the other project fields are left
        // untouched.
        if (!refresh || !sameUser(activeUser, project->owner().text())) {
            ZKNetRequest request = newRequest(QStringLiteral("prjList"));
            request.idListParams.insert(QStringLiteral("klids"), {m_projectId});
            // sendRequest returns at once with an id, so the project listing and the file listing
            // are both in flight before either is awaited.
            projectListId = client.sendRequest(request);
        }
        ZKNetRequest request = newRequest(QStringLiteral("prjListUserfiles"));
        request.idParams.insert(QStringLiteral("prjid"), m_projectId);
        fileListId = client.sendRequest(request);
    }

    if (projectListId != 0) {
        const bool answered = client.waitForRequest(projectListId);
        const ZKNetRequestInfo *record = client.requestInfo(projectListId);
        // Only the transport status is checked here. Any failure, or a listing without this uuid,
        // ends with code 2.
        if (answered && record && record->status == ZKNetRequestInfo::NoError) {
            const QList<ProjectInfo> projects = parseOnlineProjects(record->response);
            for (const ProjectInfo &info : projects) {
                if (info.projectId.uuid != m_projectId.uuid)
                    continue;
                projectData = LoadedProjectData{info.title, info.description, info.owner,
                                                info.projectId.uuid, info.projectId.id, info.videoId};
                break;
            }
        }
        if (projectData) {
            if (projectData->videoId != -1) {
                ZKNetRequest request = newRequest(QStringLiteral("videoList"));
                // The video listing is sent now but collected only after the downloads, so it
                // overlaps with them.
                request.intListParams.insert(QStringLiteral("video_ids"), {projectData->videoId});
                videoListId = client.sendRequest(request);
            }
        } else {
            setLastError(tr("Failed to get project details"), 2);
        }
    }

    QList<UserFileInfo> userFiles;
    if (lastError().code == 0) {
        const bool answered = client.waitForRequest(fileListId);
        const ZKNetRequestInfo *record = client.requestInfo(fileListId);
        if (!answered || !record || !record->finished) {
            setLastError(tr(kTimedOut), 1);
        } else if (record->status != ZKNetRequestInfo::NoError) {
            setLastError(record->errorText(), 1);
        } else if (record->response.error != 0) {
            const ZK::Error error = record->response.toError();
            setLastError(error.message, error.code);
        } else {
            userFiles = parseUserFiles(record->response);
            // An empty file list is treated as a lack of access, since a loadable project has at
            // least one user file.
            if (userFiles.isEmpty())
                setLastError(tr("You don't have sufficient permissions for this project"), 1);
        }
    }

    // Downloads: at most kDownloadsInFlight at a time, each collected as it
    // finishes; unchanged files come from the response cache, keyed by the
    // file's uuid and MD5. A download that does not finish within the
    // client's wait fails the load.
    QSet<QString> listedUuids; // lower case, as timeline ids compare
    QList<UserFileInfo> toDownload;
    QList<PendingFile> pending;
    if (lastError().code == 0) {
        for (const UserFileInfo &file : std::as_const(userFiles)) {
            // The uuid becomes the timeline's id and so an entry name of a
            // local project file.
            if (!isPlainName(file.fileId.uuid)) {
                ZKLOG(0) << "User file id not usable as a timeline id, skipped:" << file.fileId.uuid;
                m_unreadableUserFiles.append(file);
                continue;
            }
            // Files skipped on a refresh are still recorded here, so their local timelines are not
            // deleted by the cleanup at the end.
            listedUuids.insert(file.fileId.uuid.toLower());
            if (refresh && sameUser(file.owner, activeUser))
                continue;
            toDownload.append(file);
        }
    }
    // The lambda returns false only when the request could not be sent. It then sets the error,
    // which stops the send loop.
    const auto sendDownload = [&](const UserFileInfo &file) {
        ZKNetRequest request = newRequest(QStringLiteral("prjGetUserfileContent"));
        request.idParams.insert(QStringLiteral("ufid"), file.fileId);
        // The cache key joins uuid and MD5: file "t1" with checksum "ff00" gives "t1_ff00", so
        // changed content gets a new key and the stale response is not reused.
        request.cacheKey = QStringLiteral("%1_%2").arg(file.fileId.uuid, file.md5);
        const int requestId = client.sendRequest(request);
        const ZKNetRequestInfo *record = client.requestInfo(requestId);
        if (!record || record->status == ZKNetRequestInfo::ConnectFailed) {
            // This record exists only to produce the status text when the client returned no
            // record.
            ZKNetRequestInfo failed;
            failed.status = ZKNetRequestInfo::ConnectFailed;
            setLastError(tr("Failed to send request for file download\n")
                             + (record ? record->errorText() : failed.errorText()),
                         1);
            return false;
        }
        pending.append({requestId, file});
        return true;
    };

    // The unique_ptrs own the parsed timelines until they are applied. Those not released to the
    // group, because they were copied or the load failed, are freed when this vector goes away.
    std::vector<std::unique_ptr<ZKProject::Timeline>> downloaded;
    // Takes one finished download; false when it fails the load.
    const auto collect = [&](const ZKNetRequestInfo *record, const UserFileInfo &file) {
        if (!record || record->status != ZKNetRequestInfo::NoError) {
            ZKNetRequestInfo failed;
            failed.status = ZKNetRequestInfo::ConnectionAborted;
            const QString reason = record ? record->errorText() : failed.errorText();
            setLastError(tr("Failed to fetch files\n") + reason, 1);
            return false;
        }
        if (record->response.error != 0) {
            setLastError(tr("Failed to fetch files\n") + record->response.errorText(), 1);
            return false;
        }
        // With AbortOnBase64DecodingErrors, invalid Base64 gives a false result. That file is then
        // set aside as unreadable instead of failing the load.
        const auto decoded = QByteArray::fromBase64Encoding(
            record->response.values.value(QStringLiteral("data")).toLatin1(),
            QByteArray::AbortOnBase64DecodingErrors);
        auto timeline = std::make_unique<ZKProject::Timeline>();
        if (!decoded || !serializer.parseTimeline(*decoded, timeline.get())) {
            ZKLOG(0) << "User file is not a timeline, skipped:" << file.fileId.uuid;
            m_unreadableUserFiles.append(file);
            return true;
        }
        // A file holds the timeline its uuid names; another one would take
        // the place of a timeline it does not own.
        if (timeline->id() != ZKProject::Id(file.fileId.uuid)) {
            ZKLOG(0) << "User file holds another timeline, skipped:" << file.fileId.uuid;
            m_unreadableUserFiles.append(file);
            return true;
        }
        // The user's own timeline stays as it is locally on a refresh.
        if (refresh && sameUser(timeline->owner().text(), activeUser)) {
            ZKLOG(0) << "User file names the active user as owner, skipped:" << file.fileId.uuid;
            return true;
        }
        timeline->setOnlineFileId(file.fileId.id);
        timeline->setOnlineContentChecksum(file.md5);
        // The service's flags decide, not the document.
        timeline->setBlind((file.flags & 1) != 0);
        downloaded.push_back(std::move(timeline));
        return true;
    };

    qsizetype nextToSend = 0;
    while (lastError().code == 0 && (nextToSend < toDownload.size() || !pending.isEmpty())) {
        // The window is refilled to kDownloadsInFlight before each wait. For example, with 10
        // files and a limit of 4, requests 0 to 3 go out first.
        while (lastError().code == 0 && pending.size() < kDownloadsInFlight && nextToSend < toDownload.size())
            sendDownload(toDownload.at(nextToSend++));
        if (lastError().code != 0 || pending.isEmpty())
            break;
        // The oldest one first; a stall (the client's wait ran out) ends the load.
        if (!client.waitForRequest(pending.first().requestId))
            break;
        // i is not advanced after takeAt, because the next entry moves into slot i. A missing
        // record counts as finished, and collect then fails on it.
        for (qsizetype i = 0; i < pending.size();) {
            const ZKNetRequestInfo *record = client.requestInfo(pending.at(i).requestId);
            if (record && !record->finished) {
                ++i;
                continue;
            }
            const UserFileInfo file = pending.takeAt(i).file;
            // A failed collect sets the error, and that error also ends the outer loop.
            if (!collect(record, file))
                break;
        }
    }
    // After a stall, files left unsent or still pending turn into the network error.
    if (lastError().code == 0 && (nextToSend < toDownload.size() || !pending.isEmpty()))
        setLastError(tr("Project not loaded (probably network issues)"), 1);
    if (lastError().code == 0 && !pending.isEmpty())
        setLastError(tr("Project not loaded (probably network issues)"), 1);

    // Nothing is applied to the project unless the whole load succeeded.
    if (lastError().code == 0) {
        if (projectData) {
            project->setTitle(projectData->title, false);
            project->setDescription(projectData->description, false);
            project->setOwner(ZKProject::Id(projectData->owner));
            // The project takes the id and online id from the service's record.
            project->setId(ZKProject::Id(projectData->uuid));
            project->setOnlineId(projectData->onlineId);
            project->setVideoId(projectData->videoId, false);
            emit project->changed();
        }
        ZKProject::TimelineGroup *group = project->timelines();
        for (std::unique_ptr<ZKProject::Timeline> &timeline : downloaded) {
            ZKProject::Timeline *existing = group->timeline(timeline->id());
            if (refresh && existing) {
                // Views keep their pointers: the content moves into the object.
                // A copy leaves the target's online file values as they were.
                existing->copyFrom(timeline.get());
                existing->setOnlineFileId(timeline->onlineFileId());
                existing->setOnlineContentChecksum(timeline->onlineContentChecksum());
            } else {
                // release hands ownership to the group, so the vector no longer deletes this
                // timeline.
                group->addTimeline(timeline.release(), false);
            }
        }
        if (videoListId != 0) {
            // It ran beside the downloads; its outcome does not decide the load.
            client.waitForRequest(videoListId);
            const ZKNetRequestInfo *record = client.requestInfo(videoListId);
            if (record && record->finished && record->status == ZKNetRequestInfo::NoError) {
                const QList<VideoInfo> videos = parseVideos(record->response);
                if (!videos.isEmpty()) {
                    // The listing answers for the project's own video only.
                    const QString path = videos.first().id == projectData->videoId
                                             ? trustedLocalPath(videos.first())
                                             : QString();
                    if (!path.isEmpty())
                        project->setVideoPath(path, false);
                    else if (!videos.first().localPath.isEmpty())
                        ZKLOG(0) << "Video path of the service not used, the video is not cached here:"
                                 << videos.first().localPath;
                }
            }
        }
        // Timelines whose user file is gone; the user's own timeline may hold
        // unsaved work and stays on a refresh.
        const QList<ZKProject::Timeline *> timelines = group->timelines();
        // The loop runs over the copy taken above, so deleting timelines does not disturb it.
        for (ZKProject::Timeline *timeline : timelines) {
            // listedUuids holds lower-case uuids, and timeline ids are compared in that form.
            if (listedUuids.contains(timeline->id().toString()))
                continue;
            if (refresh && sameUser(timeline->owner().text(), activeUser))
                continue;
            delete timeline;
        }
        // The timeline id list is rebuilt from the group after the deletions above.
        project->setTimelineIds(group->timelineIdsOfUsers({}));
        group->syncCurrentUserLabels();
        state->setOnlineMode(1, false);
        emit state->changed();
    }

    ZKLOG(0) << "Load from AWS returns: " << lastError().code << " - " << lastError().message;
    // A failed refresh leaves the project as it was, since nothing was applied. A failed plain
    // load leaves it empty.
    if (lastError().code != 0 && !refresh)
        project->clear();
    return lastError().code == 0;
}
