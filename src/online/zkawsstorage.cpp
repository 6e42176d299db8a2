/*
 * Implements the service API operations of ZKAwsStorage. Each one builds a request through
 * newRequest(), which sets the action and usually the session id. It sends the request through
 * call(), which runs a short-lived client against the session's service URL and hands back a copy
 * of the finished record. It then maps that record to a ZK::Error. The anonymous helpers decide
 * what counts as a received reply and turn the reply's error field into a result. Most operations
 * turn a reply that never arrived into a preset failure with code -1, while updateCheck and
 * videoCompleteUpload use code 1. trustedLocalPath does no network work and only checks the local
 * video cache.
 */
#include "zkawsstorage.h"
#include "zkfilecache.h"

#include "zkjsonserializer.h"
#include "zklogstream.h"
#include "zknetinterface.h"
#include "zkproject.h"
#include "zksession.h"
#include "zktimeline.h"
#include "zkutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

// Marked for translation only; the tr() calls below translate it when used, in the ZKAwsStorage
// context.
const char *const kUnknownError = QT_TRANSLATE_NOOP("ZKAwsStorage", "Unknown error");

// Code -1 marks a failure found without a usable service reply; the message is empty unless one is
// given.
ZK::Error presetError(const QString &message = QString())
{
    return ZK::Error(message, -1);
}

// A reply arrived whole with HTTP status 200 and was read.
bool received(const std::optional<ZKNetRequestInfo> &record)
{
    // Each check matters: a missing record means nothing was sent, an unfinished one never
    // completed, and an invalid response has no error field to rely on.
    return record && record->finished && record->status == ZKNetRequestInfo::NoError && record->response.valid;
}

// "error" other than 0 gives the service's error, else success.
ZK::Error errorOrSuccess(const ZKNetResponse &response)
{
    return response.error != 0 ? response.toError() : ZK::Error();
}

// Reads a whole-second credit value. A missing key falls back to "-1", so it, like any value that
// is not a number, is negative or is above kMaxCreditS, comes out as -1. Example: " 3600 " trims
// to 3600 and is returned, while "abc" fails to parse and gives -1.
int creditValue(const ZKNetResponse &response, const QString &key)
{
    bool ok = false;
    const qint64 value = response.values.value(key, QStringLiteral("-1")).trimmed().toLongLong(&ok);
    // The value is parsed as 64-bit and the bound is checked before the int cast, so a value past
    // the int range is refused rather than wrapped; 5000000000 parses but exceeds kMaxCreditS and
    // yields -1.
    if (!ok || value < 0 || value > ZKAwsStorage::kMaxCreditS)
        return -1;
    return int(value);
}

} // namespace

ZKAwsStorage::ZKAwsStorage(ZKSession *session, qint64 onlineId, const QString &uuid, QObject *parent)
    : ZKProject::StorageInterface(parent), m_session(session), m_projectId(onlineId, uuid)
{
}

ZKAwsStorage::~ZKAwsStorage() = default;

// Every API operation starts here. Without a session the id is an empty string, but call() sends
// nothing in that case anyway.
ZKNetRequest ZKAwsStorage::newRequest(const QString &action, bool withSessionId) const
{
    ZKNetRequest request;
    request.action = action;
    if (withSessionId)
        request.params.insert(QStringLiteral("sessid"), m_session ? m_session->sessionId() : QString());
    return request;
}

std::optional<ZKNetRequestInfo> ZKAwsStorage::call(const ZKNetRequest &request) const
{
    // Without a session there is no service URL, so nothing is sent; callers map the empty result
    // to their own failure.
    if (!m_session)
        return std::nullopt;
    // A fresh client for each call keeps operations independent of each other; sendRequestAndWait
    // returns only when the request has ended.
    ZKNetInterface client;
    client.setServerUrl(m_session->serviceUrl());
    const ZKNetRequestInfo *record = client.sendRequestAndWait(request);
    if (!record)
        return std::nullopt;
    // The record pointer comes from the local client, which is destroyed when this returns, so the
    // record is copied out. The copy's socket member is cleared so the copy does not keep the
    // client's socket.
    ZKNetRequestInfo copy = *record;
    copy.socket.clear();
    return copy;
}

bool ZKAwsStorage::newTimelineDocument(const QString &owner, QString &timelineId, QString &base64)
{
    // The timeline is owned by the unique_ptr and freed on every return path; only its id and its
    // serialized form leave this method.
    auto timeline = std::make_unique<ZKProject::Timeline>();
    timeline->setId(ZKProject::createId());
    timeline->setOwner(ZKProject::Id(owner));
    QByteArray document;
    // A serializer failure returns false before either out-value is written.
    if (!ZKJsonSerializer(ZKJsonSerializer::CompressedMode).serializeTimeline(timeline.get(), document))
        return false;
    timelineId = timeline->id().text();
    // Base64 turns the compressed binary document into text that can travel as a request
    // parameter.
    base64 = QString::fromLatin1(document.toBase64());
    return true;
}

ZK::Error ZKAwsStorage::userCreditInfo(int &timeLeftS, int &timeUsedS)
{
    // Both outputs start at -1, so every failure path leaves them meaning unknown.
    timeLeftS = -1;
    timeUsedS = -1;
    const auto record = call(newRequest(QStringLiteral("userCreditInfo")));
    if (!received(record))
        return presetError(tr(kUnknownError));
    // A service error is returned as it is and the outputs stay -1. A received reply that lacks
    // the keys also gives -1 for each missing value.
    if (record->response.error != 0)
        return record->response.toError();
    timeLeftS = creditValue(record->response, QStringLiteral("time_left"));
    timeUsedS = creditValue(record->response, QStringLiteral("time_used"));
    return ZK::Error();
}

ZK::Error ZKAwsStorage::prjSetVideo(const ZKNet::KLID &project, int videoId)
{
    ZKNetRequest request = newRequest(QStringLiteral("prjSetVideo"));
    // Project ids go in idParams, apart from the plain params, as in the other project operations
    // here.
    request.idParams.insert(QStringLiteral("prjid"), project);
    request.params.insert(QStringLiteral("video_id"), QString::number(videoId));
    const auto record = call(request);
    return received(record) ? errorOrSuccess(record->response) : presetError(tr(kUnknownError));
}

ZK::Error ZKAwsStorage::prjUserfileSetActive(const ZKNet::KLID &userFile, bool active)
{
    ZKNetRequest request = newRequest(QStringLiteral("prjUserfileSetActive"));
    request.idParams.insert(QStringLiteral("ufid"), userFile);
    request.params.insert(QStringLiteral("active"), active ? QStringLiteral("1") : QStringLiteral("0"));
    const auto record = call(request);
    // Unlike prjSetVideo, a reply that never arrived gives a preset error with an empty message.
    return received(record) ? errorOrSuccess(record->response) : presetError();
}

ZK::Error ZKAwsStorage::prjUserfileDisable(const ZKNet::KLID &userFile)
{
    ZKNetRequest request = newRequest(QStringLiteral("prjUserfileDisable"));
    request.idParams.insert(QStringLiteral("ufid"), userFile);
    const auto record = call(request);
    return received(record) ? errorOrSuccess(record->response) : presetError();
}

ZK::Error ZKAwsStorage::prjUserFileSetFlags(const ZKNet::KLID &userFile, unsigned int flags)
{
    ZKNetRequest request = newRequest(QStringLiteral("prjUserFileSetFlags"));
    request.idParams.insert(QStringLiteral("ufid"), userFile);
    request.params.insert(QStringLiteral("flags"), QString::number(flags));
    const auto record = call(request);
    return received(record) ? errorOrSuccess(record->response) : presetError();
}

ZK::Error ZKAwsStorage::prjUserfileRemove(const ZKNet::KLID &userFile)
{
    ZKNetRequest request = newRequest(QStringLiteral("prjUserfileRemove"));
    request.idParams.insert(QStringLiteral("ufid"), userFile);
    const auto record = call(request);
    return received(record) ? errorOrSuccess(record->response) : presetError();
}

ZK::Error ZKAwsStorage::prjAddUserfile(const ZKNet::KLID &project, const QString &owner, unsigned int flags)
{
    // Checked before the document is built: call() would refuse without a session anyway, and the
    // serialization would be wasted.
    if (!m_session)
        return presetError();
    QString timelineId;
    QString data;
    // The new user file starts as an empty timeline of the owner, under a freshly created id that
    // becomes the file uuid.
    if (!newTimelineDocument(owner, timelineId, data))
        return presetError();
    ZKNetRequest request = newRequest(QStringLiteral("prjAddUserfile"));
    request.params.insert(QStringLiteral("fileuuid"), timelineId);
    // The owner is sent lower-cased; the change checker compares owners case-insensitively.
    request.params.insert(QStringLiteral("owner"), owner.toLower());
    request.params.insert(QStringLiteral("data"), data);
    request.idParams.insert(QStringLiteral("prjid"), project);
    request.params.insert(QStringLiteral("flags"), QString::number(flags));
    const auto record = call(request);
    return received(record) ? errorOrSuccess(record->response) : presetError();
}

ZK::Error ZKAwsStorage::prjListUserfiles(QList<UserFileInfo> &userFiles)
{
    ZKNetRequest request = newRequest(QStringLiteral("prjListUserfiles"));
    // Uses the storage's own project id from setProjectId() rather than a parameter; the change
    // checker sets it before every poll.
    request.idParams.insert(QStringLiteral("prjid"), m_projectId);
    const auto record = call(request);
    // userFiles is left untouched on every failure, so callers keep whatever list they passed in.
    if (!received(record))
        return presetError();
    if (record->response.error != 0)
        return record->response.toError();
    userFiles = parseUserFiles(record->response);
    return ZK::Error();
}

ZK::Error ZKAwsStorage::applog(const QByteArray &log)
{
    ZKNetRequest request = newRequest(QStringLiteral("applog"));
    // The log bytes travel Base64-encoded, so binary or non-Latin-1 content survives as a text
    // parameter.
    request.params.insert(QStringLiteral("log"), QString::fromLatin1(log.toBase64()));
    const auto record = call(request);
    return received(record) ? errorOrSuccess(record->response) : presetError();
}

ZK::Error ZKAwsStorage::prjRemove(const ZKNet::KLID &project)
{
    ZKNetRequest request = newRequest(QStringLiteral("prjRemove"));
    request.idParams.insert(QStringLiteral("prjid"), project);
    const auto record = call(request);
    // Here and in the next few operations, the response's own toError() gives the result directly,
    // without the error-field check of errorOrSuccess().
    return received(record) ? record->response.toError() : presetError();
}

ZK::Error ZKAwsStorage::videoRemove(int videoId)
{
    ZKNetRequest request = newRequest(QStringLiteral("videoRemove"));
    request.params.insert(QStringLiteral("video_id"), QString::number(videoId));
    const auto record = call(request);
    return received(record) ? record->response.toError() : presetError();
}

ZK::Error ZKAwsStorage::passcodeList(QList<PasscodeInfo> &passcodes)
{
    const auto record = call(newRequest(QStringLiteral("passcodeList")));
    if (!received(record))
        return presetError();
    // The passcodes are parsed before the error is looked at, so a reply that carries an error
    // still fills the list with whatever it holds, which may be nothing.
    passcodes = parsePasscodes(record->response);
    return record->response.toError();
}

ZK::Error ZKAwsStorage::passcodeRemove(const QString &passcode)
{
    ZKNetRequest request = newRequest(QStringLiteral("passcodeRemove"));
    request.params.insert(QStringLiteral("passcode"), passcode);
    const auto record = call(request);
    return received(record) ? record->response.toError() : presetError();
}

ZK::Error ZKAwsStorage::passcodeCreate(const ZKNet::KLID &project, unsigned int flags, quint64 expiryTimeS,
                                       QString *passcode)
{
    ZKNetRequest request = newRequest(QStringLiteral("passcodeCreate"));
    request.idParams.insert(QStringLiteral("prjid"), project);
    request.params.insert(QStringLiteral("flags"), QString::number(flags));
    request.params.insert(QStringLiteral("expire_ts"), QString::number(expiryTimeS));
    const auto record = call(request);
    if (!received(record))
        return presetError();
    // The passcode is optional. It is written from any received reply, even one whose error is
    // then returned, and an absent value gives an empty string.
    if (passcode)
        *passcode = record->response.values.value(QStringLiteral("passcode"));
    return record->response.toError();
}

ZK::Error ZKAwsStorage::prjAddUserfile2(const QString &passcode, ZKNet::KLID *project)
{
    if (!m_session)
        return presetError();
    QString timelineId;
    QString data;
    // The owner here is the joining user's name from the session, whereas prjAddUserfile takes the
    // owner as an argument.
    if (!newTimelineDocument(m_session->username(), timelineId, data))
        return presetError();
    ZKNetRequest request = newRequest(QStringLiteral("prjAddUserfile2"));
    request.params.insert(QStringLiteral("fileuuid"), timelineId);
    request.params.insert(QStringLiteral("passcode"), passcode);
    request.params.insert(QStringLiteral("data"), data);
    const auto record = call(request);
    if (!received(record))
        return presetError();
    const ZKNetResponse &response = record->response;
    // 17: the user has a user file in that project already.
    if (response.error != 0 && response.error != 17)
        return response.toError();
    if (project) {
        // Without a prjid node the out-value keeps what it had. With a prjid node whose id is not
        // a number, it becomes a default KLID.
        if (const ZKNetNode *prjid = response.root.child(QStringLiteral("prjid"))) {
            bool ok = false;
            const qint64 id = prjid->value(QStringLiteral("id"), QString()).toLongLong(&ok);
            *project = ok ? ZKNet::KLID(id, prjid->value(QStringLiteral("uuid"), QString())) : ZKNet::KLID();
        }
    }
    // Error 17 also reaches this point as success, so a caller who has already joined still
    // receives the project id.
    return ZK::Error();
}

ZK::Error ZKAwsStorage::videoCompleteUpload(int videoId, const QString &uploadId)
{
    ZKNetRequest request = newRequest(QStringLiteral("videoCompleteUpload"));
    request.params.insert(QStringLiteral("upload_id"), uploadId);
    request.params.insert(QStringLiteral("video_id"), QString::number(videoId));
    const auto record = call(request);
    // Code 1 here, not the -1 preset that most operations use.
    if (!received(record))
        return ZK::Error(tr("Invalid response"), 1);
    return errorOrSuccess(record->response);
}

ZK::Error ZKAwsStorage::updateCheck(quint64 version, int buildNumber, const QString &osName,
                                    const QString &productId, bool &updateAvailable, quint64 &updateVersion,
                                    int &updateBuildNumber, QString &updateDescription)
{
    updateAvailable = false;
    // The simulated answer comes before the session check, so the notice can be tested without
    // logging in; updateBuildNumber is not written on this path.
    if (QCoreApplication::arguments().contains(QStringLiteral("--simulateUpdate"))) {
        updateAvailable = true;
        updateVersion = kSimulatedUpdateVersion;
        updateDescription = QStringLiteral(
            "<p><b>Simulated update</b> for testing the update notice.</p>"
            "<p><a href=\"https://example.com/\">Release notes</a></p>");
        return ZK::Error();
    }
    if (!m_session) {
        // A record that was never sent, marked ConnectFailed, supplies the same user-facing text
        // that a real connection failure would.
        ZKNetRequestInfo notSent;
        notSent.status = ZKNetRequestInfo::ConnectFailed;
        return ZK::Error(notSent.errorText(), 1);
    }

    // Sent without a session id.
    ZKNetRequest request = newRequest(QStringLiteral("updateCheck"), false);
    request.params.insert(QStringLiteral("os"), osName);
    request.params.insert(QStringLiteral("product"), productId);
    request.params.insert(QStringLiteral("version"), QString::number(version));
    request.params.insert(QStringLiteral("build_number"), QString::number(buildNumber));
    const auto record = call(request);
    // A wait that ran out tells nothing: it is no "no update".
    if (!record || !record->finished)
        return ZK::Error(tr("Request timed out"), 1);
    // A transport failure gets its own text from the record.
    if (record->status != ZKNetRequestInfo::NoError)
        return ZK::Error(record->errorText(), 1);
    const ZKNetResponse &response = record->response;
    if (response.error != 0)
        return ZK::Error(response.errorText(), 1);
    // Only a positive number counts. A missing, blank or non-numeric value parses to 0 and means
    // no update, and the version, build number and description are then left untouched.
    if (response.values.value(QStringLiteral("update_available")).trimmed().toInt() > 0) {
        updateAvailable = true;
        updateVersion = response.values.value(QStringLiteral("update_version"), QStringLiteral("0")).toULongLong();
        updateBuildNumber = response.values.value(QStringLiteral("update_build_number"), QStringLiteral("0")).toInt();
        // The description arrives as Base64 of UTF-8 text and is decoded in those two steps.
        updateDescription = QString::fromUtf8(
            QByteArray::fromBase64(response.values.value(QStringLiteral("update_desc")).toLatin1()));
    }
    return ZK::Error();
}

ZK::Error ZKAwsStorage::prjList(const QList<ZKNet::KLID> &projects, QList<ProjectInfo> &projectInfos)
{
    ZKNetRequest request = newRequest(QStringLiteral("prjList"));
    // The requested project ids go as one id list under "klids".
    request.idListParams.insert(QStringLiteral("klids"), projects);
    const auto record = call(request);
    if (!received(record))
        return presetError(tr(kUnknownError));
    if (record->response.error != 0)
        return ZK::Error(tr("Failed to fetch projects\n") + record->response.errorText(), 1);
    projectInfos = parseOnlineProjects(record->response);
    return ZK::Error();
}

ZK::Error ZKAwsStorage::videoList(const QList<int> &videoIds, QList<VideoInfo> &videos)
{
    ZKNetRequest request = newRequest(QStringLiteral("videoList"));
    request.intListParams.insert(QStringLiteral("video_ids"), videoIds);
    const auto record = call(request);
    if (!received(record))
        return presetError();
    // As in passcodeList, the list is parsed before the error is returned, so an error reply may
    // still fill it.
    videos = parseVideos(record->response);
    return record->response.toError();
}

ZK::Error ZKAwsStorage::removeIncompleteVideos()
{
    QList<VideoInfo> videos;
    // An empty id list is passed. Any error from the listing is returned, and then nothing is
    // removed.
    const ZK::Error listed = videoList({}, videos);
    if (listed.code != 0)
        return listed;
    for (const VideoInfo &video : std::as_const(videos)) {
        // An upload counts as incomplete when fewer bytes arrived than the original size. For
        // example, 40000 of 100000 uploaded is removed, while 100000 of 100000 is kept; the
        // default sizes of -1 compare equal and keep the video.
        if (video.uploadedSize < video.originalSize) {
            ZKLOG(0) << "Removing incomplete video:" << video.id << " uploaded:" << video.uploadedSize
                     << " of:" << video.originalSize;
            // The removal result is ignored, so one failed removal neither stops the loop nor
            // changes the returned success.
            videoRemove(video.id);
        }
    }
    return ZK::Error();
}

ZK::Error ZKAwsStorage::videoInfo(int videoId, VideoInfo &video)
{
    QList<VideoInfo> videos;
    // A single id asks for one video. video is left untouched when the list comes back empty, and
    // the listing's error is returned either way.
    const ZK::Error listed = videoList({videoId}, videos);
    if (!videos.isEmpty())
        video = videos.first();
    return listed;
}

QString ZKAwsStorage::trustedLocalPath(const VideoInfo &video)
{
    // The "local_path" of the listing is whatever the uploading program
    // sent: a path of another computer, or of any file here. Only the cache
    // file this program downloaded for the video is taken.
    if (video.id < 0 || dataDir().isEmpty())
        return QString();
    const QString folder = dataDir() + QStringLiteral("/zkcache");
    const QFileInfo file(cacheFilePath(video.id, folder));
    // A link, a non-regular file or an empty file is refused before the canonical path is
    // resolved.
    if (file.isSymLink() || !file.isFile() || file.size() <= 0)
        return QString();
    // The file's resolved parent must be the resolved cache folder itself, so a path that leads
    // elsewhere through links or into a subfolder is refused.
    if (QFileInfo(file.canonicalFilePath()).absolutePath() != QFileInfo(folder).canonicalFilePath())
        return QString();
    // Complete: its index holds every byte.
    ZKFileCache cache;
    if (!cache.open(file.absoluteFilePath(), QStringLiteral("seg")))
        return QString();
    // Both the index's completeness and an index size equal to the file's size on disk are
    // required; a file whose index claims fewer or more bytes is refused.
    const bool complete = cache.isComplete() && cache.size() == file.size();
    cache.close();
    return complete ? file.absoluteFilePath() : QString();
}
