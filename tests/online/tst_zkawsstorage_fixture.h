#pragma once

// The test of the online API operations, the server list records and the
// online project storage against the stand-in service. Its functions are
// spread over tst_zkawsstorage.cpp (operations), tst_zkawsstorage_lists.cpp
// (list records and the project cache) and tst_zkawsstorage_project.cpp
// (save, load and refresh).

#include "zkawsstorage.h"
#include "zknetresponse.h"
#include "zkservicestandin.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <memory>

class ZKSession;

namespace ZKProject {
class Project;
class Timeline;
} // namespace ZKProject

class TestZKAwsStorage : public QObject
{
    Q_OBJECT

public:
    static QJsonObject parse(const QByteArray &json);
    // The reply parsed as the API client parses it.
    static ZKNetResponse reply(const QByteArray &json);

private:
    // A session of the user on the stand-in, logged in without a request.
    std::unique_ptr<ZKSession> sessionOf(const QString &user);
    // The actions the stand-in received since the mark.
    QStringList actionsSinceMark();
    QList<ZKServiceStandIn::Request> requestsSinceMark(const QString &action);
    void mark();
    // A timeline of the owner with one label and one segment.
    static ZKProject::Timeline *codedTimeline(const QString &owner, const QString &labelName, double startS);
    // The Base64 of the compressed document of the timeline.
    static QString documentBase64(const ZKProject::Timeline *timeline);
    // A local project of the owner with the given timelines.
    static void makeLocalProject(ZKProject::Project &project, const QString &owner,
                                 const QList<ZKProject::Timeline *> &timelines);
    // Seeds a project owned by Ann whose user files hold the timelines (with
    // the flags, 0 where none is given); the project element takes the extra
    // members. Returns {id, uuid}.
    ZKNet::KLID seedProject(const QList<const ZKProject::Timeline *> &timelines, const QList<int> &flags = {},
                            const QJsonObject &extra = {});
    // The stand-in's record of the user file with that uuid.
    QJsonObject userFileOnService(const QString &fileUuid);

    ZKServiceStandIn m_standIn;
    int m_mark = 0;

private slots:
    void initTestCase();
    void init();

    // tst_zkawsstorage.cpp
    void operationsAgainstFaults_data();
    void operationsAgainstFaults();
    void operationsWithoutSessionSendNothing();
    void prjListSendsKlidsOnlyWhenGiven();
    void userCreditInfoLimits_data();
    void userCreditInfoLimits();
    void prjAddUserfile2_data();
    void prjAddUserfile2();
    void operationsReachTheService();
    void updateCheckAnswers();
    void updateCheckSlowerThanTheDeadline();
    void updateCheckSimulated();
    void removeIncompleteVideos();

    // tst_zkawsstorage_lists.cpp
    void parseOnlineProjects_data();
    void parseOnlineProjects();
    void parseUserFiles_data();
    void parseUserFiles();
    void parseVideos_data();
    void parseVideos();
    void parsePasscodes_data();
    void parsePasscodes();
    void parseUsers_data();
    void parseUsers();
    void projectCacheKeepsTheLastHundred();
    void projectCacheFromManyThreads();
    void recordDefaults();

    // tst_zkawsstorage_project.cpp
    void twoUsersShareAProject();
    void storedUserFileBytes();
    void saveRefusals_data();
    void saveRefusals();
    void saveStopsAfterAFailedPrjAdd_data();
    void saveStopsAfterAFailedPrjAdd();
    void loadFailures_data();
    void loadFailures();
    void blindFlagComesFromTheService();
    void garbageUserFileIsSkipped();
    void secondLoadComesFromTheCache();
    void stalledDownloadsFailTheLoad();
    void manySlowDownloadsAllArrive_data();
    void manySlowDownloadsAllArrive();
    void failedRefreshKeepsTheProject();
    void refreshKeepsTheOwnTimeline();
    void videoPathOnlyForAMatchingFile_data();
    void videoPathOnlyForAMatchingFile();
    void hostileTimelineIdsNotTaken_data();
    void hostileTimelineIdsNotTaken();
};
