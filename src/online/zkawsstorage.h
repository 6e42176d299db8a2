#pragma once

#include "zkerror.h"
#include "zknetklid.h"
#include "zkstorageinterface.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ZKNetInterface;
class ZKSession;
struct ZKNetRequest;
struct ZKNetRequestInfo;
struct ZKNetResponse;

namespace ZKProject {
class Project;
class Timeline;
} // namespace ZKProject

// The online service's API and the online project storage. A caller makes one
// on its stack with the login session (and, for the storage's own project, the
// project's online id and uuid), calls one operation and gets a ZK::Error plus
// the out-values. Every operation sends one request through a client of its
// own in the calling thread and waits for the reply in a nested event loop.
// The operations read the session's id, service URL and user name through its
// accessors; without a session they send nothing and return their preset
// failure.
//
// As a ZKProject::StorageInterface it saves a project as project data plus one
// user file per timeline, and loads or refreshes it (zkawsstorage_project.cpp).
class ZKAwsStorage : public ZKProject::StorageInterface
{
    Q_OBJECT

public:
    // One online project of a "projects" list.
    struct ProjectInfo
    {
        ZKNet::KLID projectId;
        QString title;
        QString description;
        int videoId = -1;
        QString owner;
        QDateTime uploadTime; // invalid when unknown
        QString videoConversionMessage;
        int videoConversionState = 0; // 0 not processed yet, 1 processing, 2 ready
        int videoDurationS = 0;
    };

    // One user file (one user's timeline) of a project; the file uuid is the
    // id of the timeline it holds.
    struct UserFileInfo
    {
        ZKNet::KLID fileId;
        QString owner;
        QString md5;
        bool active = false;
        unsigned int flags = 0; // bit 0: blind
    };

    // One uploaded video.
    struct VideoInfo
    {
        int id = -1;
        QString md5;
        QString localPath; // the path the uploading program sent
        QString conversionMessage;
        qint64 originalSize = -1;
        qint64 convertedSize = -1;
        qint64 uploadedSize = -1;
        int conversionState = -1;
        double durationS = -1.0;
    };

    // One passcode that shares a project.
    struct PasscodeInfo
    {
        ZKNet::KLID projectId;
        QString passcode;
        quint64 createTimeS = 0;
        quint64 expiryTimeS = 0;
        unsigned int flags = 0; // 0 full access, bit 0 blind
    };

    static constexpr int kMaxCreditS = 2147476200;
    // User-file downloads of a load that run at the same time.
    static constexpr int kDownloadsInFlight = 4;

    explicit ZKAwsStorage(ZKSession *session = nullptr, qint64 onlineId = -1, const QString &uuid = QString(),
                          QObject *parent = nullptr);
    ~ZKAwsStorage() override;

    ZKSession *session() const { return m_session; }
    void setSession(ZKSession *session) { m_session = session; }
    // The project that prjListUserfiles and load work on.
    const ZKNet::KLID &projectId() const { return m_projectId; }
    void setProjectId(const ZKNet::KLID &projectId) { m_projectId = projectId; }
    // The online id the last save received for its project; -1 when it did
    // not get that far.
    qint64 savedOnlineId() const { return m_savedOnlineId; }
    // The user files that the last load skipped because they could not be
    // taken as timelines: an id that cannot be a timeline's, content that is
    // no timeline, or another timeline than the one the file names.
    const QList<UserFileInfo> &unreadableUserFiles() const { return m_unreadableUserFiles; }

    // ---- API operations (zkawsstorage.cpp)
    ZK::Error userCreditInfo(int &timeLeftS, int &timeUsedS);
    ZK::Error prjSetVideo(const ZKNet::KLID &project, int videoId);
    ZK::Error prjUserfileSetActive(const ZKNet::KLID &userFile, bool active);
    ZK::Error prjUserfileDisable(const ZKNet::KLID &userFile);
    ZK::Error prjUserFileSetFlags(const ZKNet::KLID &userFile, unsigned int flags);
    ZK::Error prjUserfileRemove(const ZKNet::KLID &userFile);
    ZK::Error prjAddUserfile(const ZKNet::KLID &project, const QString &owner, unsigned int flags);
    ZK::Error prjListUserfiles(QList<UserFileInfo> &userFiles);
    ZK::Error applog(const QByteArray &log);
    ZK::Error prjRemove(const ZKNet::KLID &project);
    ZK::Error videoRemove(int videoId);
    ZK::Error passcodeList(QList<PasscodeInfo> &passcodes);
    ZK::Error passcodeRemove(const QString &passcode);
    ZK::Error passcodeCreate(const ZKNet::KLID &project, unsigned int flags, quint64 expiryTimeS,
                             QString *passcode = nullptr);
    ZK::Error prjAddUserfile2(const QString &passcode, ZKNet::KLID *project = nullptr);
    ZK::Error videoCompleteUpload(int videoId, const QString &uploadId);
    ZK::Error updateCheck(quint64 version, int buildNumber, const QString &osName, const QString &productId,
                          bool &updateAvailable, quint64 &updateVersion, int &updateBuildNumber,
                          QString &updateDescription);
    ZK::Error prjList(const QList<ZKNet::KLID> &projects, QList<ProjectInfo> &projectInfos);
    ZK::Error videoList(const QList<int> &videoIds, QList<VideoInfo> &videos);
    // Removes every video of the user whose upload is incomplete.
    ZK::Error removeIncompleteVideos();
    ZK::Error videoInfo(int videoId, VideoInfo &video);

    // ---- Online project storage (zkawsstorage_project.cpp)
    // Stores the project data and the timelines (only the active user's with
    // the flag).
    bool save(ZKProject::Project *project, bool onlyActiveUser) override;
    // Full load (refresh false): empties the project and fills it from the
    // service. Refresh: pulls the other users' timelines into the open project.
    bool load(ZKProject::Project *project, bool refresh) override;

    // The version number the simulated update check reports.
    static constexpr quint64 kSimulatedUpdateVersion = 1000001;

private:
    // A request with the action and, unless told otherwise, "sessid".
    ZKNetRequest newRequest(const QString &action, bool withSessionId = true) const;
    // Sends with a client of its own and waits. The record's copy; none when
    // nothing could be sent (no session).
    std::optional<ZKNetRequestInfo> call(const ZKNetRequest &request) const;
    // The Base64 of a new, empty compressed timeline document of the owner,
    // with its id; false when it cannot be written.
    static bool newTimelineDocument(const QString &owner, QString &timelineId, QString &base64);
    // The video's file here: the cache file of its id in the data folder's
    // "zkcache" when that holds the whole video; empty otherwise. The path
    // the service lists is never taken.
    static QString trustedLocalPath(const VideoInfo &video);

    ZKSession *m_session = nullptr;
    ZKNet::KLID m_projectId;
    qint64 m_savedOnlineId = -1;
    QList<UserFileInfo> m_unreadableUserFiles;
};

// ---- Server list records (zkawsstorage_lists.cpp). The parsers never fail:
// a missing list gives an empty list, a missing or blank value its default.

// The "projects" of the reply; every record also goes into the online-project
// cache (the last 100 projects by uuid). A uuid repeated in the reply is
// listed once (its first record) and cached with its last record.
QList<ZKAwsStorage::ProjectInfo> parseOnlineProjects(const ZKNetResponse &reply);
QList<ZKAwsStorage::UserFileInfo> parseUserFiles(const ZKNetResponse &reply);
QList<ZKAwsStorage::VideoInfo> parseVideos(const ZKNetResponse &reply);
QList<ZKAwsStorage::PasscodeInfo> parsePasscodes(const ZKNetResponse &reply);
QStringList parseUsers(const ZKNetResponse &reply);

// A copy of the cached record of the project; empty when it is not cached.
// A hit becomes the most recently used entry. Any thread.
std::optional<ZKAwsStorage::ProjectInfo> cachedOnlineProject(const QString &uuid);
