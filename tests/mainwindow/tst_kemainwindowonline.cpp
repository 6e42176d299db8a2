// The main window's online workflows against the stand-in service: opening,
// refreshing and saving online projects, joining by passcode, the online copy
// of the video, offline copies, the update box and clearing the cache.

#include "kemainwindow.h"
#include "pwfileinput.h"
#include "pwlog.h"
#include "zklogstream.h"
#include "zktestpython.h"
#include "zkactions.h"
#include "zkappinfo.h"
#include "zkawsstorage.h"
#include "zkexportbinentry.h"
#include "zkgrab.h"
#include "zkinsidemodal.h"
#include "zkjsonserializer.h"
#include "zklabel.h"
#include "zklocalfilestorage.h"
#include "zkmediafixtures.h"
#include "zkmodalresponder.h"
#include "zkmodalscript.h"
#include "zkproject.h"
#include "zkonlinevideosdlg.h"
#include "zkprojectdlg.h"
#include "zksegment.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zkstandinsession.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zkutils.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QUuid>

using ZKNet::KLID;

namespace {

// Parses a JSON literal written in the test. Text that is not a JSON object gives an empty
// QJsonObject, so a typo in a seed or fault shows up as a failed "ok" check or a failed addFault,
// not as a crash.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// The user file of an owner's timeline with one label: the compressed
// document in Base64, under the timeline's id as file uuid.
QJsonObject userFile(const QString &owner, const QString &timelineOwner = QString())
{
    // The timeline's owner is timelineOwner when one is given, else the file's own owner. A user
    // file can therefore hold somebody else's timeline, which the membership tests depend on.
    ZKProject::Timeline timeline;
    timeline.setId(ZKProject::createId());
    timeline.setOwner(ZKProject::Id(timelineOwner.isEmpty() ? owner : timelineOwner));
    // One label with one closed segment from 1.0 to 2.5. Tests that add a segment later count this
    // one too, so a saved own timeline reads back with two segments.
    ZKProject::Label *label = timeline.addLabel(ZKProject::createId());
    label->setName(QStringLiteral("Gaze"));
    ZKProject::Segment *segment = label->addSegment(ZKProject::createId());
    segment->setStart(1.0, false);
    segment->setEnd(2.5, false);
    QByteArray document;
    // The compressed serializer mode produces bytes rather than text. That is why the data field
    // carries them as Base64, and why readers decode with QByteArray::fromBase64 before parsing.
    ZKJsonSerializer(ZKJsonSerializer::CompressedMode).serializeTimeline(&timeline, document);
    // The fileuuid is the timeline's own id. Tests that break the link between file and timeline
    // overwrite this field after the call.
    return QJsonObject{{QStringLiteral("owner"), owner},
                       {QStringLiteral("fileuuid"), timeline.id().text()},
                       {QStringLiteral("data"), QString::fromLatin1(document.toBase64())}};
}

// Walks every top-level menu and every entry in it, looking for the submenu titled "Playback
// Source". The menu's position in the menu bar does not matter here.
QMenu *playbackSourceMenu(KEMainWindow &window)
{
    for (QAction *top : window.menuBar()->actions()) {
        if (!top->menu())
            continue;
        for (QAction *entry : top->menu()->actions()) {
            if (entry->menu() && entry->menu()->title() == QStringLiteral("Playback Source"))
                return entry->menu();
        }
    }
    // Returns null when no top-level menu has that submenu, so callers check the result with
    // QVERIFY before using it.
    return nullptr;
}

// Builds a script step for a QMessageBox. It records the box's text into the caller's list, then
// accepts the box. The static_cast relies on the step being registered under the "QMessageBox"
// class name.
ZKModalScript::Step acceptBox(QStringList *texts)
{
    return [texts](QWidget *modal) {
        // The text is appended before accept() so that it is captured while the box still exists.
        // Tests compare the whole list, so each accepted box adds exactly one entry.
        auto *box = static_cast<QMessageBox *>(modal);
        texts->append(box->text());
        box->accept();
    };
}

// Gives the project a fresh id and a title without emitting per-property signals (false). A single
// changed() then lets the window react once to a valid local project that has no media.
void makeLocalProject(KEMainWindow &window, const QString &title)
{
    ZKProject::Project *project = window.project();
    project->setId(ZKProject::createId());
    project->setTitle(title, false);
    emit project->changed();
}

} // namespace

// Drives KEMainWindow against the service object m_standIn. Each test seeds what it needs, scripts
// or answers the modal dialogs, and then checks both the window state and the requests the service
// received.
class TestKEMainWindowOnline : public QObject
{
    Q_OBJECT

private:
    // Seeds a project owned by Bob whose user files are those of the users;
    // with a video made of the test media when asked.
    KLID seedProject(const QStringList &users, bool withVideo, int *videoId = nullptr);
    // Logs the window's session in as the first seeded user. It returns only after the window's
    // own credit request has reached the service.
    void logIn(KEMainWindow &window);
    // Counts the requests for one service action made from the index since onward. Tests take
    // since from requestCount() just before the step they want to isolate.
    int requestsOf(const QString &action, int since);

    // One service shared by all tests. It is started once in initTestCase, then reset and reseeded
    // with two users before every test.
    ZKServiceStandIn m_standIn;
    // Path of the video generated in initTestCase. Seeded online videos use it as their media, so
    // a downloaded copy can be compared byte for byte with it.
    QString m_media;

private slots:
    void initTestCase();
    void init();

    void openAsksAboutChangesFirst();
    void openOffersTheLogin();
    void openLoadsTheProjectAndItsOnlineVideo();
    void openWithoutOwnTimelineCloses();
    void unreadableOwnTimeline_data();
    void unreadableOwnTimeline();
    void failedLoadClosesWithoutSecondQuestion();
    void refreshRemovesOpenSegments();
    void failedOnlineSaveKeepsChanges();
    void askSaveChangesSavesToTheService();
    void passcodeLoop_data();
    void passcodeLoop();
    void noLinkKeepsTheSource();
    void onlineSourceChosenThroughTheMenu();
    void offlineCopyEmbedsTheVideo();
    void failedDownloadLeavesTheProject();
    void offlineCopyBoxesBelongToTheWindow();
    void updateBox_data();
    void updateBox();
    void manualUpdateCheck();
    void clearCache_data();
    void clearCache();
    void projectDialogPicksAnOnlineVideo();
    void automaticUpdateCheckAtStart();
    void changeCheckerFollowsTheOnlineProject();
    void problemReportReachesTheService();
    void crashReportAsksForTheLoginFirst();
    void workshopEntrySavesTheOnlineProject();
    void expiredSession_data();
    void expiredSession();
    void expiredSessionKeepsUnsavedWork_data();
    void expiredSessionKeepsUnsavedWork();
    void networkErrorsOnlyLog();
    void teardownLogsOut();
};

// Runs once before all tests. It starts the service, whose error text is shown if it fails to
// start, and generates the test video.
void TestKEMainWindowOnline::initTestCase()
{
    QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    m_media = ZKTest::scratchDir() + QStringLiteral("/online.mkv");
    QString log;
    // On failure, log carries the media generator's output into the failure message, so a broken
    // fixture is reported here rather than as a later playback timeout.
    QVERIFY2(ZKMediaFixtures::makeIndexedLosslessVideo(m_media, 100, 25, &log), qPrintable(log));
}

void TestKEMainWindowOnline::init()
{
    // reset() comes before seed(), so users, projects, faults and recorded requests from the
    // previous test are gone. seed() answers with an object whose "ok" field reports success.
    QVERIFY(m_standIn.reset());
    QVERIFY(m_standIn.seed(json(R"({"users": [{"name": "Ann", "password": "pw-ann"},
                                              {"name": "Bob", "password": "pw-bob"}]})"))
                .value(QStringLiteral("ok"))
                .toBool());
    // Every test starts without cached videos.
    clearDir(dataDir() + QStringLiteral("/zkcache"));
}

// Each entry of users makes one user file. For example, {"A>B", "C"} gives a file owned by A
// holding B's timeline, plus a file owned by C holding C's own timeline. The project itself is
// owned by Bob.
KLID TestKEMainWindowOnline::seedProject(const QStringList &users, bool withVideo, int *videoId)
{
    QJsonArray files;
    for (const QString &user : users) {
        // "Name>Other": the user file of Name holds a timeline of Other.
        const QStringList parts = user.split(QLatin1Char('>'));
        // parts.value(1) is empty when the entry has no '>', and userFile then makes the timeline
        // owner the file owner.
        files.append(userFile(parts.first(), parts.value(1)));
    }
    QJsonObject project{{QStringLiteral("title"), QStringLiteral("Field study")},
                        {QStringLiteral("owner"), QStringLiteral("Bob")},
                        {QStringLiteral("userfiles"), files}};
    QJsonObject seed;
    // Only with a video does the seed get a videos array, whose single entry lasts 4.0 and uses
    // m_media as its file. The project gets a video field as well.
    if (withVideo) {
        seed.insert(QStringLiteral("videos"),
                    QJsonArray{QJsonObject{{QStringLiteral("owner"), QStringLiteral("Bob")},
                                           {QStringLiteral("media"), QJsonObject{{QStringLiteral("file"), m_media}}},
                                           {QStringLiteral("duration"), 4.0}}});
        project.insert(QStringLiteral("video"), 0);
    }
    seed.insert(QStringLiteral("projects"), QJsonArray{project});
    // A single seed call creates the video and the project together. The reply lists the ids it
    // assigned, in the same order as the arrays sent.
    const QJsonObject made = m_standIn.seed(seed);
    // The video id is written only when the caller asked for it. It reads as -1 when the reply has
    // no video, so a caller comparing ids fails visibly.
    if (videoId)
        *videoId = made.value(QStringLiteral("videos")).toArray().at(0).toInt(-1);
    const QJsonObject seeded = made.value(QStringLiteral("projects")).toArray().at(0).toObject();
    // The project's KLID is built from the seeded id and uuid. A missing id becomes -1, and
    // openOnlineProject is then expected to fail on it.
    return KLID(seeded.value(QStringLiteral("id")).toInteger(-1), seeded.value(QStringLiteral("uuid")).toString());
}

void TestKEMainWindowOnline::logIn(KEMainWindow &window)
{
    // The request count is taken before logging in so that only the credit requests caused by this
    // login are counted.
    const int before = m_standIn.requestCount();
    // Logs in through the helper rather than the login dialog, so no modal appears and the session
    // is ready straight away.
    ZKStandInSession::logIn(*window.session(), m_standIn, QStringLiteral("ann"));
    // The window asks for the user's credit as the session starts: that
    // request is in before a test sets up a fault for the next one.
    QTRY_VERIFY_WITH_TIMEOUT(requestsOf(QStringLiteral("userCreditInfo"), before) > 0, 20000);
}

int TestKEMainWindowOnline::requestsOf(const QString &action, int since)
{
    // Takes a linear pass over the recorded requests from since onward. It returns 0 when none
    // match or when since is already at the end.
    int count = 0;
    for (const ZKServiceStandIn::Request &request : m_standIn.requests(since))
        count += request.action == action ? 1 : 0;
    return count;
}

// Cancelling the question about unsaved local changes must end the open before anything is sent to
// the service.
void TestKEMainWindowOnline::openAsksAboutChangesFirst()
{
    KEMainWindow window;
    logIn(window);
    const KLID klid = seedProject({QStringLiteral("Ann")}, false);
    makeLocalProject(window, QStringLiteral("Local work"));
    // A saved checksum that differs from the project's current one makes the window treat the
    // local project as changed, which is what triggers the save question.
    window.project()->state()->setSavedChecksum(QStringLiteral("older"));
    const int since = m_standIn.requestCount();

    ZKModalScript script;
    // Cancel is the only scripted answer. Any other modal would leave the script unfinished or
    // record a failure.
    script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Cancel));
    QVERIFY(!window.openOnlineProject(klid));
    QVERIFY2(script.isDone() && script.failure().isEmpty(), qPrintable(script.failure()));
    QCOMPARE(window.project()->title(), QStringLiteral("Local work"));
    QVERIFY(window.hasUnsavedChanges());
    // An unchanged request count shows that the project was never fetched.
    QCOMPARE(m_standIn.requestCount(), since);
}

// No logIn here, only the service URL, so the window has no session and has to offer the login
// dialog before it can open anything.
void TestKEMainWindowOnline::openOffersTheLogin()
{
    KEMainWindow window;
    window.session()->setServiceUrl(m_standIn.url());
    const KLID klid = seedProject({QStringLiteral("Ann")}, false);
    const int since = m_standIn.requestCount();

    ZKModalScript script;
    script.add(QStringLiteral("ZKLoginDialog"), [](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    QVERIFY(!window.openOnlineProject(klid));
    QVERIFY2(script.isDone() && script.failure().isEmpty(), qPrintable(script.failure()));
    // After the rejected login the window holds no valid project, sent no request, and the wait
    // overlay is down again.
    QVERIFY(!window.project()->isValid());
    QCOMPARE(m_standIn.requestCount(), since);
    QVERIFY(!window.waitWidget()->isActive());
}

void TestKEMainWindowOnline::openLoadsTheProjectAndItsOnlineVideo()
{
    // The window is shown and exposed because the test later checks keyboard focus and grabs a
    // screenshot, and both need a visible window.
    KEMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    logIn(window);
    int videoId = -1;
    // Two user files and a seeded video. The open must pick the logged-in user's own timeline
    // among them and start playing the online copy.
    const KLID klid = seedProject({QStringLiteral("Ann"), QStringLiteral("Bob")}, true, &videoId);

    QVERIFY(window.openOnlineProject(klid));
    ZKProject::Project *project = window.project();
    QCOMPARE(project->onlineId(), klid.id);
    QCOMPARE(project->title(), QStringLiteral("Field study"));
    // An online project has no local project file path.
    QCOMPARE(window.projectFilePath(), QString());
    QCOMPARE(project->state()->activeUser(), QStringLiteral("ann"));
    const ZKProject::Timeline *own = project->timelines()->currentUserTimeline();
    QVERIFY(own);
    // The timeline that drawing goes to is the user's own, and it is identified by its id text.
    QCOMPARE(project->state()->activeDrawingTimeline(), own->id().text());
    QVERIFY(!window.hasUnsavedChanges());
    QVERIFY(!project->state()->isBusy());
    QVERIFY(!window.waitWidget()->isActive());
    QVERIFY(window.windowTitle().contains(QStringLiteral("[Online Project: Field study]")));

    // No local file: the online copy plays.
    const ZKVideoSource source = window.player()->source();
    // The player source names the online video by its id and URL and carries no local file.
    // mediaDuration becomes positive only once the stream has opened.
    QCOMPARE(source.videoId, videoId);
    QVERIFY(source.url.isValid());
    QVERIFY(source.file.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(project->state()->mediaDuration() > 0.0, 30000);
    auto *timeline = window.findChild<QWidget *>(QStringLiteral("mw_timeline"));
    // Focus moves to the timeline widget once loading ends. QTRY is used because focus changes are
    // delivered through events.
    QTRY_COMPARE_WITH_TIMEOUT(window.focusWidget(), timeline, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->position() > 0.5, 30000);
    ZKTest::grabWidget(&window, QStringLiteral("online_project_open"));
    // Online projects enable saving and refreshing on the service, but do not let the user pick a
    // local video.
    QCOMPARE(ZKActions::action(ZKActions::SaveChangesToOnlineProject)->isEnabled(), true);
    QCOMPARE(ZKActions::action(ZKActions::RefreshOnlineProject)->isEnabled(), true);
    QCOMPARE(ZKActions::action(ZKActions::OpenVideoOrAudio)->isEnabled(), false);
}

void TestKEMainWindowOnline::openWithoutOwnTimelineCloses()
{
    KEMainWindow window;
    logIn(window);
    // Ann shares the project, but her user file holds Carl's timeline.
    const KLID klid = seedProject({QStringLiteral("Ann>Carl"), QStringLiteral("Bob")}, false);

    ZKModalScript script;
    QStringList texts;
    script.add(QStringLiteral("QMessageBox"), acceptBox(&texts));
    // The membership box is the only modal here. Accepting it closes the project, so
    // openOnlineProject returns false.
    QVERIFY(!window.openOnlineProject(klid));
    QVERIFY2(script.isDone() && script.failure().isEmpty(), qPrintable(script.failure()));
    QCOMPARE(texts, QStringList{QStringLiteral("You do not seem to be member of this project, closing it...")});
    QVERIFY(!window.project()->isValid());
    QVERIFY(!window.waitWidget()->isActive());
}

void TestKEMainWindowOnline::unreadableOwnTimeline_data()
{
    // Ann's user file comes from the service but cannot be taken as her
    // timeline: the message names the data, not the membership.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    const QString unreadable = QStringLiteral("Failed to read the project's data from the server, closing it...");
    // "id" replaces the file uuid with text that is not an id. "content" replaces the data with
    // Base64 of plain text. "other" uses a fresh id that matches no timeline in the file.
    QTest::newRow("id refused") << "id" << unreadable;
    QTest::newRow("not a timeline") << "content" << unreadable;
    QTest::newRow("another timeline's id") << "other" << unreadable;
    // Someone else's file that cannot be read says nothing about Ann's.
    QTest::newRow("other user's file, Ann's holds Carl's timeline")
        << "bob" << QStringLiteral("You do not seem to be member of this project, closing it...");
}

// For every row the open fails with exactly one accepted box, and the window is left with no
// project and no wait overlay.
void TestKEMainWindowOnline::unreadableOwnTimeline()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    KEMainWindow window;
    logIn(window);
    // Only the "bob" row gives the own file another user's timeline. The other rows keep the own
    // timeline and damage a field instead.
    QJsonObject own = userFile(QStringLiteral("Ann"), fault == QLatin1String("bob") ? QStringLiteral("Carl") : QString());
    QJsonObject other = userFile(QStringLiteral("Bob"));
    // The first three branches damage the own file. The last one damages only Bob's file, to show
    // that an unreadable foreign file does not change the outcome for the own one.
    if (fault == QLatin1String("id"))
        own.insert(QStringLiteral("fileuuid"), QStringLiteral("timelines/ann"));
    else if (fault == QLatin1String("content"))
        own.insert(QStringLiteral("data"), QString::fromLatin1(QByteArray("not a timeline").toBase64()));
    else if (fault == QLatin1String("other"))
        own.insert(QStringLiteral("fileuuid"), ZKProject::createId().text());
    else
        other.insert(QStringLiteral("fileuuid"), QStringLiteral("timelines/bob"));
    // The project is seeded directly, not through seedProject, because its user files were altered
    // after userFile built them.
    const QJsonObject made = m_standIn.seed(QJsonObject{
        {QStringLiteral("projects"),
         QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("Field study")},
                                {QStringLiteral("owner"), QStringLiteral("Bob")},
                                {QStringLiteral("userfiles"), QJsonArray{own, other}}}}}});
    const QJsonObject seeded = made.value(QStringLiteral("projects")).toArray().at(0).toObject();
    const KLID klid(seeded.value(QStringLiteral("id")).toInteger(-1), seeded.value(QStringLiteral("uuid")).toString());
    // toInteger(-1) falls back to -1, so a seed that created no project stops the test here rather
    // than at the open.
    QVERIFY(klid.id >= 0);

    ZKModalScript script;
    QStringList texts;
    script.add(QStringLiteral("QMessageBox"), acceptBox(&texts));
    QVERIFY(!window.openOnlineProject(klid));
    QVERIFY2(script.isDone() && script.failure().isEmpty(), qPrintable(script.failure()));
    QCOMPARE(texts, QStringList{message});
    QVERIFY(!window.project()->isValid());
    QVERIFY(!window.waitWidget()->isActive());
}

// The load fails after the user has already discarded local changes. Only the error box may
// follow; a second save question must not.
void TestKEMainWindowOnline::failedLoadClosesWithoutSecondQuestion()
{
    KEMainWindow window;
    logIn(window);
    const KLID klid = seedProject({QStringLiteral("Ann")}, false);
    makeLocalProject(window, QStringLiteral("Local work"));
    window.project()->state()->setSavedChecksum(QStringLiteral("older"));
    // The fault answers prjListUserfiles requests with status 500, so fetching the project's files
    // fails after the project itself was found.
    QVERIFY(m_standIn.addFault(json(R"({"action": "prjListUserfiles", "count": -1, "status": 500})")));

    ZKModalScript script;
    QStringList texts;
    script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Discard));
    // The second step takes a screenshot while the error box is modal, then records and accepts
    // the box through acceptBox.
    script.add(QStringLiteral("QMessageBox"), [&](QWidget *modal) {
        // The overlay covers the window while the error shows.
        ZKTest::grabWidget(&window, QStringLiteral("online_open_failed_window"));
        acceptBox(&texts)(modal);
    });
    QVERIFY(!window.openOnlineProject(klid));
    // Faults are cleared as soon as the open returns, so no later request in this test meets them.
    QVERIFY(m_standIn.clearFaults());
    QVERIFY2(script.isDone() && script.failure().isEmpty(), qPrintable(script.failure()));
    // Exactly two steps means the Discard question and the error box, with nothing in between.
    QCOMPARE(script.stepsTaken(), 2);
    QCOMPARE(texts, QStringList{QStringLiteral("Failed to open project")});
    QVERIFY(!window.project()->isValid());
    QVERIFY(!window.project()->state()->isBusy());
    QVERIFY(!window.waitWidget()->isActive());
    // The window must be enabled again once the failed load has ended.
    QVERIFY(window.isEnabled());
}

void TestKEMainWindowOnline::refreshRemovesOpenSegments()
{
    KEMainWindow window;
    logIn(window);
    const KLID klid = seedProject({QStringLiteral("Ann"), QStringLiteral("Bob")}, false);
    QVERIFY(window.openOnlineProject(klid));
    ZKProject::Timeline *own = window.project()->timelines()->currentUserTimeline();
    QVERIFY(own);
    ZKProject::Label *label = own->labels().first();
    // A segment with openEnd has a start but no end yet. hasOpenSegments confirms the label now
    // holds one before the refresh.
    ZKProject::Segment *open = label->addSegment(ZKProject::createId());
    open->setStart(3.0);
    open->setEnd(ZKProject::Segment::openEnd);
    QVERIFY(label->hasOpenSegments());

    const int since = m_standIn.requestCount();
    // The refresh lists the user files again. Afterwards the open segment is gone from the label
    // while the project stays valid. QTRY allows the removal to arrive through events.
    window.onRefreshOnlineProject();
    QVERIFY(requestsOf(QStringLiteral("prjListUserfiles"), since) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!label->hasOpenSegments(), 20000);
    QVERIFY(window.project()->isValid());
}

void TestKEMainWindowOnline::failedOnlineSaveKeepsChanges()
{
    KEMainWindow window;
    logIn(window);
    const KLID klid = seedProject({QStringLiteral("Ann")}, false);
    QVERIFY(window.openOnlineProject(klid));
    // Renaming the label on the own timeline is enough to make the project count as changed.
    window.project()->timelines()->currentUserTimeline()->labels().first()->setName(QStringLiteral("Renamed"));
    QVERIFY(window.hasUnsavedChanges());
    // This fault names no action and makes replies fail with status 500, so the save fails with
    // one box.
    QVERIFY(m_standIn.addFault(json(R"({"count": -1, "status": 500})")));

    ZKModalScript script;
    QStringList texts;
    script.add(QStringLiteral("QMessageBox"), acceptBox(&texts));
    QVERIFY(!window.onSaveOnlineProject());
    QVERIFY(m_standIn.clearFaults());
    QVERIFY2(script.isDone() && script.failure().isEmpty(), qPrintable(script.failure()));
    QCOMPARE(texts, QStringList{QStringLiteral("Failed to save changes")});
    // The failed save leaves the changes unsaved. The second save, made after the faults are
    // cleared, succeeds and clears the flag, which shows the changes were kept.
    QVERIFY(window.hasUnsavedChanges());
    QVERIFY(!window.waitWidget()->isActive());

    // Without the fault the changes reach the service.
    QVERIFY(window.onSaveOnlineProject());
    QVERIFY(!window.hasUnsavedChanges());
}

void TestKEMainWindowOnline::askSaveChangesSavesToTheService()
{
    KEMainWindow window;
    logIn(window);
    const KLID klid = seedProject({QStringLiteral("Ann")}, false);
    QVERIFY(window.openOnlineProject(klid));
    ZKProject::Timeline *own = window.project()->timelines()->currentUserTimeline();
    own->labels().first()->setName(QStringLiteral("Pointing"));
    QVERIFY(window.hasUnsavedChanges());

    ZKModalScript script;
    script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Save));
    // onCloseProject(true) asks about unsaved changes, and Save sends them to the service before
    // the project closes.
    QVERIFY(window.onCloseProject(true));
    QVERIFY2(script.isDone() && script.failure().isEmpty(), qPrintable(script.failure()));
    QVERIFY(!window.project()->isValid());

    // The saved label comes back with the next load.
    QVERIFY(window.openOnlineProject(klid));
    // The reload reads the label name back from the service, proving that the save on close
    // reached it.
    QCOMPARE(window.project()->timelines()->currentUserTimeline()->labels().first()->name(), QStringLiteral("Pointing"));
}

void TestKEMainWindowOnline::passcodeLoop_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // Every row but "accepted" expects one error box. The accepted row expects none, hence its
    // empty message.
    QTest::newRow("invalid") << "invalid" << "Invalid passcode";
    QTest::newRow("expired") << "expired" << "Provided passcode has expired";
    QTest::newRow("other error") << "failure" << "Failed to use passcode";
    QTest::newRow("accepted") << "success" << "";
}

void TestKEMainWindowOnline::passcodeLoop()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    KEMainWindow window;
    logIn(window);
    const KLID klid = seedProject({QStringLiteral("Bob")}, false);
    // The expired row sets expire_ts ten below the service's own clock value "now", so it does not
    // depend on the test machine's time.
    const qint64 now = m_standIn.state().value(QStringLiteral("now")).toInteger();
    QJsonObject code{{QStringLiteral("project"), klid.uuid}};
    if (kind == QLatin1String("expired"))
        code.insert(QStringLiteral("expire_ts"), now - 10);
    // The service answers with the passcodes it created, and the first one is the code for this
    // project.
    const QString valid = m_standIn.seed(QJsonObject{{QStringLiteral("passcodes"), QJsonArray{code}}})
                              .value(QStringLiteral("passcodes"))
                              .toArray()
                              .at(0)
                              .toString();
    QVERIFY(valid.size() > 32);
    // The invalid row types 40 'f' characters. That is longer than the minimum length but matches
    // no seeded code.
    const QString typed = kind == QLatin1String("invalid") ? QString(40, QLatin1Char('f')) : valid;
    // For the failure row the code is accepted, but the request that adds the user's file fails
    // with status 500.
    if (kind == QLatin1String("failure"))
        QVERIFY(m_standIn.addFault(json(R"({"action": "prjAddUserfile2", "status": 500})")));

    ZKModalScript script;
    QStringList texts;
    bool okEnabledShort = true;
    script.add(QStringLiteral("ZKUsePasscodeDlg"), [&](QWidget *modal) {
        auto *field = modal->findChild<QLineEdit *>(QStringLiteral("le_passcode"));
        auto *ok = modal->findChild<QPushButton *>(QStringLiteral("btn_ok"));
        // Exactly 32 characters must leave OK disabled. The real code, which is longer than 32, is
        // then typed with spaces around it, so the dialog has to trim what was typed.
        field->setText(QString(32, QLatin1Char('a')));
        okEnabledShort = ok->isEnabled();
        field->setText(QStringLiteral("  ") + typed + QStringLiteral(" "));
        ok->click();
    });
    QString secondText = QStringLiteral("not shown");
    // A rejected code shows its error box and then opens the passcode dialog again. Rejecting that
    // second dialog ends the loop.
    if (kind != QLatin1String("success")) {
        script.add(QStringLiteral("QMessageBox"), acceptBox(&texts));
        script.add(QStringLiteral("ZKUsePasscodeDlg"), [&](QWidget *modal) {
            secondText = modal->findChild<QLineEdit *>(QStringLiteral("le_passcode"))->text();
            static_cast<QDialog *>(modal)->reject();
        });
    }
    window.onOpenProjectViaPasscode();
    QVERIFY(m_standIn.clearFaults());
    QVERIFY2(script.isDone() && script.failure().isEmpty(), qPrintable(script.failure()));
    QVERIFY(!okEnabledShort);
    if (kind == QLatin1String("success")) {
        QCOMPARE(window.project()->onlineId(), klid.id);
        QVERIFY(window.project()->timelines()->currentUserTimeline());
    } else {
        QCOMPARE(texts, QStringList{message});
        // The reopened dialog starts with an empty field rather than the rejected code.
        QCOMPARE(secondText, QString());
        QVERIFY(!window.project()->isValid());
    }
}

void TestKEMainWindowOnline::noLinkKeepsTheSource()
{
    KEMainWindow window;
    logIn(window);
    const KLID klid = seedProject({QStringLiteral("Ann")}, true);
    // Every videoGetLink request fails, so the project opens but its video has no URL.
    QVERIFY(m_standIn.addFault(json(R"({"action": "videoGetLink", "count": -1, "status": 500})")));
    const int since = m_standIn.requestCount();

    ZKModalScript script;
    QStringList texts;
    script.add(QStringLiteral("QMessageBox"), acceptBox(&texts));
    // The open succeeds despite the missing link. The single box reports the failed URL request.
    QVERIFY(window.openOnlineProject(klid));
    QVERIFY2(script.isDone() && script.failure().isEmpty(), qPrintable(script.failure()));
    QCOMPARE(texts, QStringList{QStringLiteral("Failed to get video url")});
    // Source 1, then source 0.
    QStringList sources;
    // Collects the source field of each videoGetLink request made since the open. The window tries
    // source 1 first and then source 0.
    for (const ZKServiceStandIn::Request &request : m_standIn.requests(since)) {
        if (request.action == QLatin1String("videoGetLink"))
            sources << request.json().value(QStringLiteral("source")).toVariant().toString();
    }
    QCOMPARE(sources, (QStringList{QStringLiteral("1"), QStringLiteral("0")}));
    // Without a link the player is left with an empty source.
    QVERIFY(window.player()->source().isEmpty());

    // Later refreshes of the same video do not ask again.
    window.project()->setTitle(QStringLiteral("Renamed"));
    QCoreApplication::processEvents();
    QCOMPARE(script.stepsTaken(), 1);
    QVERIFY(m_standIn.clearFaults());
}

void TestKEMainWindowOnline::onlineSourceChosenThroughTheMenu()
{
    KEMainWindow window;
    logIn(window);
    int videoId = -1;
    seedProject({QStringLiteral("Ann"), QStringLiteral("Bob")}, true, &videoId);
    ZKProject::Project *project = window.project();
    // The project gets both the seeded online video id and the local file. The player starts on
    // the local file.
    project->setId(ZKProject::createId());
    project->setTitle(QStringLiteral("Both sources"), false);
    project->setVideoId(videoId, false);
    project->setVideoPath(m_media, false);
    emit project->changed();
    QCOMPARE(window.player()->source(), ZKVideoSource(m_media));
    QTRY_VERIFY_WITH_TIMEOUT(project->state()->mediaDuration() > 0.0, 30000);

    QMenu *menu = playbackSourceMenu(window);
    QVERIFY(menu);
    QAction *online = nullptr;
    // The entry whose data is 2 is the online source in the Playback Source menu. If several
    // entries had that data, the last one would be kept.
    for (QAction *entry : menu->actions()) {
        if (entry->data().toInt() == 2)
            online = entry;
    }
    QVERIFY(online);
    // Checking the entry switches the player at once: the source read right after it names the
    // video id and URL and has no file.
    online->setChecked(true);
    const ZKVideoSource source = window.player()->source();
    QVERIFY(source.file.isEmpty());
    QVERIFY(source.url.isValid());
    QCOMPARE(source.videoId, videoId);

    // The waveforms follow the completely cached file a second later.
    const QString cacheFile = cacheFilePath(videoId, window.player()->cacheDir());
    QTRY_COMPARE_WITH_TIMEOUT(window.waveforms()->mediaPath(), cacheFile, 60000);
}

void TestKEMainWindowOnline::offlineCopyEmbedsTheVideo()
{
    KEMainWindow window;
    logIn(window);
    int videoId = -1;
    const KLID klid = seedProject({QStringLiteral("Ann"), QStringLiteral("Bob")}, true, &videoId);
    QVERIFY(window.openOnlineProject(klid));
    // Any earlier copy is removed so that the checks below see only what this save wrote.
    const QString path = ZKTest::scratchDir() + QStringLiteral("/offline.klpr");
    QFile::remove(path);

    // The box about the missing cache file comes only when the player has
    // not cached anything yet.
    QStringList texts;
    // Answers at most one box with Ok. The loop checks that any box shown was the one about the
    // missing cache file.
    ZKTest::MessageBoxAnswers answers(&texts, {QMessageBox::Ok}, 1);
    // Saving an online project to a file makes it an offline copy. The video id is dropped and the
    // cached video becomes the embedded and playing file.
    QVERIFY(window.saveProject(path));
    for (const QString &text : std::as_const(texts))
        QVERIFY(text.startsWith(QStringLiteral("Cached file does not exist\n")));

    ZKProject::Project *project = window.project();
    const QString cacheFile = QDir::toNativeSeparators(cacheFilePath(videoId, window.player()->cacheDir()));
    QCOMPARE(project->videoId(), -1);
    QCOMPARE(project->embeddedVideoPath(), cacheFile);
    QCOMPARE(project->videoPath(), cacheFile);
    QCOMPARE(project->offlineUser(), QStringLiteral("ann"));
    QCOMPARE(window.projectFilePath(), path);
    // The sizes match only when the whole video was downloaded into the cache before the save
    // returned.
    QCOMPARE(QFileInfo(cacheFile).size(), QFileInfo(m_media).size());
    // The player moves from the online URL to the cached file. QTRY allows that switch to happen
    // through events.
    QTRY_COMPARE_WITH_TIMEOUT(window.player()->source(), ZKVideoSource(cacheFile), 20000);

    // The file read back: an offline copy with its video inside.
    ZKProject::Project copy;
    // The file written by saveProject is read back into a new Project, independently of the
    // window.
    ZKLocalFileStorage storage(path);
    QVERIFY(storage.loadProject(&copy));
    QCOMPARE(copy.videoId(), -1);
    QCOMPARE(copy.onlineId(), klid.id);
    QCOMPARE(copy.offlineUser(), QStringLiteral("ann"));
    QVERIFY(!copy.embeddedVideoPath().isEmpty());
    QFile original(m_media);
    QFile embedded(copy.embeddedVideoPath());
    QVERIFY(original.open(QIODevice::ReadOnly));
    QVERIFY(embedded.open(QIODevice::ReadOnly));
    // The embedded video must be byte for byte the generated media.
    QVERIFY(original.readAll() == embedded.readAll());
}

void TestKEMainWindowOnline::failedDownloadLeavesTheProject()
{
    KEMainWindow window;
    logIn(window);
    int videoId = -1;
    const KLID klid = seedProject({QStringLiteral("Ann")}, true, &videoId);
    // The fault stays active through the later save, so the video can never be fetched.
    QVERIFY(m_standIn.addFault(json(R"({"action": "videoGetLink", "count": -1, "status": 500})")));
    {
        QStringList texts;
        ZKTest::MessageBoxAnswers answers(&texts, {QMessageBox::Ok}, 1);
        // This scope answers the one box of the failed link while the project opens.
        QVERIFY(window.openOnlineProject(klid));
        QCOMPARE(texts, QStringList{QStringLiteral("Failed to get video url")});
    }
    ZKProject::Project *project = window.project();
    // The checksum before the save lets the test prove afterwards that the failed save left the
    // project untouched.
    const QString checksum = project->checksum(false);
    const QString path = ZKTest::scratchDir() + QStringLiteral("/failed.klpr");
    QFile::remove(path);

    QStringList texts;
    // Up to two boxes are answered with Ok: first the missing cache file, then the failed save.
    ZKTest::MessageBoxAnswers answers(&texts, {QMessageBox::Ok}, 2);
    QVERIFY(!window.saveProject(path));
    QVERIFY(m_standIn.clearFaults());
    QCOMPARE(texts.size(), 2);
    QVERIFY(texts.at(0).startsWith(QStringLiteral("Cached file does not exist\n")));
    QCOMPARE(texts.at(1), QStringLiteral("Failed to save project"));
    // The project stays online: its video id is kept, and there is no offline user, no embedded
    // path and no file path.
    QCOMPARE(project->videoId(), videoId);
    QCOMPARE(project->offlineUser(), QString());
    QCOMPARE(project->embeddedVideoPath(), QString());
    QCOMPARE(project->checksum(false), checksum);
    QCOMPARE(window.projectFilePath(), QString());
    // A failed offline copy leaves no file on disk.
    QVERIFY(!QFileInfo::exists(path));
}

// File > Save Project As on an online project whose video cannot be
// fetched: the box about the missing cache file comes right after the save
// dialog closed, before the window is active again, and belongs to the window
// as the box about the failed save does.
void TestKEMainWindowOnline::offlineCopyBoxesBelongToTheWindow()
{
    KEMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    logIn(window);
    const KLID klid = seedProject({QStringLiteral("Ann")}, true);
    QVERIFY(m_standIn.addFault(json(R"({"action": "videoGetLink", "count": -1, "status": 500})")));
    {
        // This responder answers the single link error box that comes while the project opens.
        ZKModalResponder script; // "Failed to get video url"
        QVERIFY(window.openOnlineProject(klid));
    }
    const QString path = ZKTest::scratchDir() + QStringLiteral("/offline-copy.klpr");
    QFile::remove(path);
    // The window is made active before saving, so the test can tell which widget the boxes belong
    // to.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QStringList texts;
    QStringList owners;
    {
        ZKModalResponder script;
        // filePath answers the save dialog with this path. onShown runs for every modal the
        // responder handles.
        script.filePath = path;
        script.onShown = [&](QWidget *modal) {
            if (!qobject_cast<QMessageBox *>(modal))
                return;
            // Only the first line of a box's text is kept, because the missing cache box goes on
            // with more lines.
            texts << static_cast<QMessageBox *>(modal)->text().section(QLatin1Char('\n'), 0, 0);
            owners << (modal->parentWidget() == &window ? QStringLiteral("window") : QStringLiteral("elsewhere"));
        };
        // The action is triggered from the menu's action, which goes through the same save dialog
        // and boxes a user would see.
        ZKActions::action(ZKActions::SaveProjectAs)->trigger();
    }
    QVERIFY(m_standIn.clearFaults());
    QCOMPARE(texts, (QStringList{QStringLiteral("Cached file does not exist"), QStringLiteral("Failed to save project")}));
    QCOMPARE(owners, (QStringList{QStringLiteral("window"), QStringLiteral("window")}));
    QVERIFY(!QFileInfo::exists(path));
}

void TestKEMainWindowOnline::updateBox_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<int>("buildNumber");
    QTest::addColumn<QString>("disabledDescription"); // a key stored before
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("checkboxVisible");
    QTest::addColumn<bool>("keyStored");

    // Row columns are manual, build, stored description, tick, shown, checkbox visible and key
    // stored. A build of 0 or below adds no build text. A stored key hides the automatic box but
    // not the manual one.
    QTest::newRow("automatic, with build") << false << 7 << "" << false << true << true << false;
    QTest::newRow("build 0 adds nothing") << false << 0 << "" << false << true << true << false;
    QTest::newRow("ticked stores the key") << false << -3 << "" << true << true << true << true;
    QTest::newRow("disabled stays hidden") << false << 7 << "What is new" << false << false << false << true;
    QTest::newRow("new description shows again") << false << 7 << "Older text" << false << true << true << false;
    QTest::newRow("manual ignores disabled") << true << 7 << "What is new" << true << true << false << true;
}

void TestKEMainWindowOnline::updateBox()
{
    QFETCH(bool, manual);
    QFETCH(int, buildNumber);
    QFETCH(QString, disabledDescription);
    QFETCH(bool, tick);
    QFETCH(bool, shown);
    QFETCH(bool, checkboxVisible);
    QFETCH(bool, keyStored);

    KEMainWindow window;
    // The key of an update is md5Hex of its version and description joined by one space. A stored
    // key for another description does not match.
    const quint64 version = 1002003;
    const QString description = QStringLiteral("What is new");
    const QString key = md5Hex(QStringLiteral("%1 %2").arg(version).arg(description));
    // A reference into the window's settings, so keys the window stores while the box shows are
    // seen by the checks below.
    QStringList &disabled = window.settings()->uiSettings.disabledMessagesMd5;
    disabled.clear();
    if (!disabledDescription.isEmpty())
        disabled << md5Hex(QStringLiteral("%1 %2").arg(version).arg(disabledDescription));

    QString text;
    bool visible = false;
    ZKModalScript script;
    script.add(QStringLiteral("ZKMessageWithCheckbox"), [&](QWidget *modal) {
        text = modal->findChild<QLabel *>(QStringLiteral("la_text"))->text();
        auto *checkBox = modal->findChild<QCheckBox *>(QStringLiteral("checkBox"));
        visible = checkBox->isVisible();
        QCOMPARE(modal->windowTitle(), QStringLiteral("Kelvane"));
        // The screenshot name ends with the data row's tag, so every row keeps its own image.
        ZKTest::grabWidget(modal, QStringLiteral("update_box_") + QString::fromLatin1(QTest::currentDataTag()));
        // The tick is set before accept, so the window reads it when the box closes. For the
        // manual row the checkbox is hidden, and the key is stored only because it was stored
        // before.
        checkBox->setChecked(tick);
        static_cast<QDialog *>(modal)->accept();
    });
    KEMainWindow::UpdateInfo info;
    info.version = version;
    info.buildNumber = buildNumber;
    info.description = description;
    info.manual = manual;
    window.showUpdateDialog(info);

    // Zero steps means the box never appeared. The key check still runs, since a hidden box must
    // leave the stored key in place.
    QCOMPARE(script.stepsTaken(), shown ? 1 : 0);
    QCOMPARE(disabled.contains(key), keyStored);
    if (!shown)
        return;
    QCOMPARE(visible, checkboxVisible);
    // The build text is expected only for rows with a positive build number, and all such rows use
    // 7.
    const QString versionText = formatVersion(qint64(version)) +
                                (buildNumber > 0 ? QStringLiteral(" ( build number : 7 )") : QString());
    QCOMPARE(text, QStringLiteral("<body><h2>Update available</h2>Version: %1<h3>Description</h3>What is new</body>")
                       .arg(versionText));
}

void TestKEMainWindowOnline::manualUpdateCheck()
{
    KEMainWindow window;
    window.session()->setServiceUrl(m_standIn.url());
    // The automatic check of the start is over before the answers change.
    QTRY_VERIFY_WITH_TIMEOUT(requestsOf(QStringLiteral("updateCheck"), 0) == 1, 30000);
    // With no update available, the manual check reports that the installed version is the latest.
    QVERIFY(m_standIn.seed(json(R"({"update": {"available": 0}})")).value(QStringLiteral("ok")).toBool());
    {
        QStringList texts;
        ZKTest::MessageBoxAnswers answers(&texts, {QMessageBox::Ok}, 1);
        window.checkForUpdatesManually();
        QCOMPARE(texts, QStringList{QStringLiteral("You already have the latest version of Kelvane installed")});
    }
    // With an update available, the manual check shows the update box with the seeded build number
    // and description.
    QVERIFY(m_standIn.seed(json(R"({"update": {"available": 1, "version": 4294967297, "build_number": 12,
                                               "desc": "Faster export"}})"))
                .value(QStringLiteral("ok"))
                .toBool());
    {
        QString text;
        ZKModalScript script;
        script.add(QStringLiteral("ZKMessageWithCheckbox"), [&](QWidget *modal) {
            text = modal->findChild<QLabel *>(QStringLiteral("la_text"))->text();
            static_cast<QDialog *>(modal)->accept();
        });
        window.checkForUpdatesManually();
        QVERIFY2(script.isDone() && script.failure().isEmpty(), qPrintable(script.failure()));
        QVERIFY2(text.contains(QStringLiteral("( build number : 12 )")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Faster export")));
    }

    // A failing updateCheck request ends in one error box, and the wait overlay is lowered again.
    QVERIFY(m_standIn.addFault(json(R"({"action": "updateCheck", "status": 500})")));
    QStringList texts;
    ZKTest::MessageBoxAnswers answers(&texts, {QMessageBox::Ok}, 1);
    window.checkForUpdatesManually();
    QVERIFY(m_standIn.clearFaults());
    QCOMPARE(texts, QStringList{QStringLiteral("Update check failed")});
    QVERIFY(!window.waitWidget()->isActive());
}

void TestKEMainWindowOnline::clearCache_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(QMessageBox::Yes);
    QTest::newRow("no") << int(QMessageBox::No);
}

void TestKEMainWindowOnline::clearCache()
{
    QFETCH(int, answer);
    KEMainWindow window;
    makeLocalProject(window, QStringLiteral("Playing"));
    // setVideoPath notifies the window, which starts playback. The waits confirm the player is
    // running before the cache is cleared.
    window.project()->setVideoPath(m_media);
    QTRY_VERIFY_WITH_TIMEOUT(window.project()->state()->mediaDuration() > 0.0, 30000);
    QVERIFY(window.player()->isRunning());

    const QString cache = window.player()->cacheDir();
    QVERIFY(QDir().mkpath(cache));
    // Three files in the player's cache directory. After Yes the directory has no files left;
    // after No all three remain.
    const QStringList names{QStringLiteral("0123abcd"), QStringLiteral("0123abcd.seg"), QStringLiteral("ffee")};
    for (const QString &name : names) {
        QFile file(cache + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("cached");
    }

    QStringList texts;
    // The first box gets the row's answer. A second box, "Cache cleaned", comes only after Yes and
    // is answered with Ok.
    ZKTest::MessageBoxAnswers answers(&texts, {answer, QMessageBox::Ok}, 2);
    bool runningDuringQuestion = true;
    QTimer probe;
    probe.setInterval(10);
    // Every 10 ms while a modal is up, the probe checks the player. A single check with the player
    // not running keeps the flag false.
    connect(&probe, &QTimer::timeout, this, [&] {
        if (QApplication::activeModalWidget())
            runningDuringQuestion = runningDuringQuestion && window.player()->isRunning();
    });
    probe.start();
    window.onClearCacheTriggered();
    probe.stop();

    QStringList expected{QStringLiteral("Cached online videos will be removed, proceed?")};
    if (answer == QMessageBox::Yes)
        expected << QStringLiteral("Cache cleaned");
    QCOMPARE(texts, expected);
    // A false flag shows the player was stopped at some point while a modal was up.
    QVERIFY(!runningDuringQuestion);
    QDir folder(cache);
    QCOMPARE(folder.entryList(QDir::Files).size(), answer == QMessageBox::Yes ? 0 : names.size());
    // Playback is running again after either answer, and its position keeps advancing.
    QVERIFY(window.player()->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->position() > 0.2, 30000);
}

void TestKEMainWindowOnline::projectDialogPicksAnOnlineVideo()
{
    KEMainWindow window;
    logIn(window);
    int videoId = -1;
    seedProject({QStringLiteral("Ann")}, true, &videoId);
    // Adds a second video owned by the logged-in user, so the online video list has an entry to
    // pick.
    QVERIFY(m_standIn
                .seed(json(R"({"videos": [{"owner": "Ann", "media": {"synthetic": 1000}, "local_path": "/v/mine.mp4"}]})"))
                .value(QStringLiteral("ok"))
                .toBool());
    ZKProject::Project project;
    project.setId(ZKProject::createId());
    project.setTitle(QStringLiteral("Local"), false);
    project.setVideoPath(m_media, false);
    ZKProjectDlg dialog;
    // The dialog edits a separate local project that has a file, so the test can check that
    // picking an online video clears that file.
    dialog.setProject(window.session(), &project, false);

    int picked = -1;
    ZKModalScript script;
    script.add(QStringLiteral("ZKOnlineVideosDlg"), [&](QWidget *modal) {
        // The list is fetched while the dialog shows, before its own run:
        // the row is chosen once the run has begun with the list filled.
        auto *poll = new QTimer(modal);
        poll->setInterval(50);
        connect(poll, &QTimer::timeout, modal, [&picked, modal, poll] {
            auto *tree = modal->findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
            // The poll waits until the dialog is modal, enabled and has at least one row. Only
            // then is the first row selected and the dialog opened with it.
            if (modal->windowModality() == Qt::NonModal || !modal->isEnabled() || tree->topLevelItemCount() == 0)
                return;
            poll->stop();
            tree->topLevelItem(0)->setSelected(true);
            // The video id is kept in the row's IdColumn under Qt::UserRole.
            picked = tree->topLevelItem(0)->data(ZKOnlineVideosDlg::IdColumn, Qt::UserRole).toInt();
            modal->findChild<QPushButton *>(QStringLiteral("btn_open"))->click();
        });
        poll->start();
    });
    dialog.onSetVideoIdClicked();
    QVERIFY2(script.isDone() && script.failure().isEmpty(), qPrintable(script.failure()));
    QVERIFY(picked > 0);
    // The chosen id lands in the online video field, and the video file input is emptied.
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("le_onlinevideoid"))->text(), QString::number(picked));
    QCOMPARE(dialog.findChild<PWFileInput *>(QStringLiteral("mw_videofile"))->filename(), QString());
}

void TestKEMainWindowOnline::automaticUpdateCheckAtStart()
{
    // The update is seeded before the window exists, so the check the window makes at start
    // already sees it. build_number 0 means no build text.
    QVERIFY(m_standIn.seed(json(R"({"update": {"available": 1, "version": 8589934593, "build_number": 0,
                                               "desc": "Automatic"}})"))
                .value(QStringLiteral("ok"))
                .toBool());
    // The service URL is written into the settings file before the window reads its settings.
    QSettings(dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("Online/serviceUrl"), m_standIn.url());
    QString text;
    bool checkboxVisible = false;
    ZKModalScript script;
    script.add(QStringLiteral("ZKMessageWithCheckbox"), [&](QWidget *modal) {
        text = modal->findChild<QLabel *>(QStringLiteral("la_text"))->text();
        checkboxVisible = modal->findChild<QCheckBox *>(QStringLiteral("checkBox"))->isVisible();
        static_cast<QDialog *>(modal)->accept();
    });
    {
        KEMainWindow window;
        // The box comes from the automatic check while the window lives, so the test waits for the
        // script rather than calling anything.
        QTRY_VERIFY_WITH_TIMEOUT(script.isDone(), 30000);
        QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
    }
    // The settings file is removed so that the stored service URL does not reach later tests.
    QFile::remove(dataDir() + QStringLiteral("/settings.ini"));
    QVERIFY(checkboxVisible);
    QVERIFY(text.contains(QStringLiteral("Automatic")));
    QVERIFY(!text.contains(QStringLiteral("build number")));
}

void TestKEMainWindowOnline::changeCheckerFollowsTheOnlineProject()
{
    KEMainWindow window;
    logIn(window);
    const KLID klid = seedProject({QStringLiteral("Ann"), QStringLiteral("Bob")}, false);
    // The change checker runs only while an online project is open. It starts with the open and
    // stops with the close.
    QVERIFY(!window.changeChecker()->isActive());
    QVERIFY(window.openOnlineProject(klid));
    QVERIFY(window.changeChecker()->isActive());
    QVERIFY(window.onCloseProject(false));
    QVERIFY(!window.changeChecker()->isActive());
}

void TestKEMainWindowOnline::problemReportReachesTheService()
{
    const QString logPath = logFilePath(QStringLiteral("main"));
    // Logging to a file at level 9, so the marker line below is written and can be found in the
    // report.
    QVERIFY(PWLog::init(logPath));
    PWLog::setLevel(9);
    KEMainWindow window;
    logIn(window);
    // A line still in the log's buffer when the report is asked for.
    const QString marker = QStringLiteral("marker-") + QUuid::createUuid().toString(QUuid::Id128);
    ZKLOG(0) << marker;

    ZKModalScript script;
    QStringList texts;
    script.add(QStringLiteral("ZKReportDialog"), [](QWidget *modal) {
        modal->findChild<QPlainTextEdit *>(QStringLiteral("pt_desc"))->setPlainText(QStringLiteral("It froze"));
        // The click is queued, so the send happens from the event loop after this step returns
        // rather than inside it.
        QMetaObject::invokeMethod(modal->findChild<QPushButton *>(QStringLiteral("btn_send")), "click",
                                  Qt::QueuedConnection);
    });
    script.add(QStringLiteral("QMessageBox"), acceptBox(&texts));
    ZKActions::action(ZKActions::ReportProblem)->trigger();
    QVERIFY2(script.isDone() && script.failure().isEmpty(), qPrintable(script.failure()));
    QCOMPARE(texts, QStringList{QStringLiteral("Report uploaded")});
    // The log is shut down before the report is inspected.
    PWLog::shutdown();

    const QJsonArray applogs = m_standIn.state().value(QStringLiteral("applogs")).toArray();
    QCOMPARE(applogs.size(), 1);
    const QString zipPath = ZKTest::scratchDir() + QStringLiteral("/report.zip");
    QFile zip(zipPath);
    QVERIFY(zip.open(QIODevice::WriteOnly));
    // The service keeps the report as Base64 of a zip archive. It is written out so Python can
    // read log.txt from it.
    zip.write(QByteArray::fromBase64(applogs.first().toObject().value(QStringLiteral("log")).toString().toLatin1()));
    zip.close();
    const QByteArray logText = ZKTest::pythonOutput(
        QStringLiteral("import sys, zipfile\n"
                       "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read('log.txt'))\n"),
        {zipPath});
    QVERIFY(logText.contains("It froze"));
    // On failure the message shows the start of the log, percent-encoded and cut to 600
    // characters.
    QVERIFY2(logText.contains(marker.toLatin1()), logText.toPercentEncoding(" \n=").left(600).constData());
}

void TestKEMainWindowOnline::crashReportAsksForTheLoginFirst()
{
    // The start found a crash report and the user answered Yes: the report
    // is offered without a session, so the login comes first.
    KEMainWindow window;
    window.session()->setServiceUrl(m_standIn.url());
    QVERIFY(window.session()->sessionId().isEmpty());
    // A crash folder with a dump and an XML file, each holding a short line. These are the files
    // the report must carry.
    const QString reportFolder = ZKTest::scratchDir() + QStringLiteral("/crashrpt/1a-2b-3c-4d-5e");
    QVERIFY(QDir().mkpath(reportFolder));
    const QStringList reportFiles{reportFolder + QStringLiteral("/crash.dmp"), reportFolder + QStringLiteral("/crash.xml")};
    for (const QString &path : reportFiles) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QFileInfo(path).suffix().toLatin1() + " of the crash");
    }
    const int since = m_standIn.requestCount();

    ZKModalScript script;
    QString shownError = QStringLiteral("<not shown>");
    int loginsWhenAsked = -1;
    QStringList texts;
    script.add(QStringLiteral("ZKLoginDialog"), [&](QWidget *modal) {
        // Login requests are counted while the dialog is shown, to prove none was sent before the
        // credentials were typed.
        loginsWhenAsked = requestsOf(QStringLiteral("login"), since);
        shownError = modal->findChild<QLabel *>(QStringLiteral("lbl_error"))->text();
        ZKTest::grabWidget(modal, QStringLiteral("crash_report_login"));
        modal->findChild<QLineEdit *>(QStringLiteral("le_username"))->setText(QStringLiteral("Ann"));
        modal->findChild<QLineEdit *>(QStringLiteral("le_password"))->setText(QStringLiteral("pw-ann"));
        modal->findChild<QPushButton *>(QStringLiteral("btn_login"))->click();
    });
    script.add(QStringLiteral("ZKReportDialog"), [](QWidget *modal) {
        modal->findChild<QPlainTextEdit *>(QStringLiteral("pt_desc"))->setPlainText(QStringLiteral("It crashed"));
        QMetaObject::invokeMethod(modal->findChild<QPushButton *>(QStringLiteral("btn_send")), "click",
                                  Qt::QueuedConnection);
    });
    script.add(QStringLiteral("QMessageBox"), acceptBox(&texts));
    // The report is offered without a session: the login dialog comes first, then the report
    // dialog, then the upload box.
    window.showSendReportDialog(reportFiles);
    QVERIFY2(script.isDone() && script.failure().isEmpty(), qPrintable(script.failure()));
    // Nothing went out before the user typed the credentials.
    QCOMPARE(loginsWhenAsked, 0);
    QCOMPARE(shownError, QString());
    QCOMPARE(texts, QStringList{QStringLiteral("Report uploaded")});
    QStringList logins;
    for (const ZKServiceStandIn::Request &request : m_standIn.requests(since))
        if (request.action == QLatin1String("login"))
            logins << request.json().value(QStringLiteral("user")).toString() + QLatin1Char(' ')
                          + request.json().value(QStringLiteral("password")).toString();
    // The service receives the user name and the MD5 of the password, as computed by passwordMd5,
    // not the plain password.
    QCOMPARE(logins, QStringList{QStringLiteral("Ann ") + ZKServiceStandIn::passwordMd5(QStringLiteral("pw-ann"))});

    // The report carries the crash's files.
    const QJsonArray applogs = m_standIn.state().value(QStringLiteral("applogs")).toArray();
    QCOMPARE(applogs.size(), 1);
    const QString zipPath = ZKTest::scratchDir() + QStringLiteral("/crash-report.zip");
    QFile zip(zipPath);
    QVERIFY(zip.open(QIODevice::WriteOnly | QIODevice::Truncate));
    zip.write(QByteArray::fromBase64(applogs.first().toObject().value(QStringLiteral("log")).toString().toLatin1()));
    zip.close();
    // The archive's file names are sorted and joined by spaces. The crash files come with the log.
    const QByteArray names = ZKTest::pythonOutput(
        QStringLiteral("import sys, zipfile\n"
                       "print(' '.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))\n"),
        {zipPath});
    QCOMPARE(names.trimmed(), QByteArray("crash.dmp crash.xml log.txt"));
}

void TestKEMainWindowOnline::workshopEntrySavesTheOnlineProject()
{
    KEMainWindow window;
    logIn(window);
    const KLID klid = seedProject({QStringLiteral("Ann")}, false);
    QVERIFY(window.openOnlineProject(klid));
    window.project()->timelines()->currentUserTimeline()->labels().first()->setName(QStringLiteral("For the workshop"));
    QVERIFY(window.hasUnsavedChanges());

    // The entry names the open project by its id. Saving before the workshop fills in its online
    // id and no project file.
    ZKExportBinEntry entry;
    entry.prjUuid = window.project()->id().text();
    ZKModalScript script;
    script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Save));
    // Save is chosen, so the changes are sent to the service and the project counts as saved.
    QVERIFY(window.askSaveBeforeWorkshop(&entry));
    QVERIFY2(script.isDone() && script.failure().isEmpty(), qPrintable(script.failure()));
    QVERIFY(!window.hasUnsavedChanges());
    QCOMPARE(entry.prjOid, int(klid.id));
    QCOMPARE(entry.prjFile, QString());
}

void TestKEMainWindowOnline::expiredSession_data()
{
    QTest::addColumn<bool>("onlineProject");
    QTest::newRow("online project closes") << true;
    QTest::newRow("local project stays") << false;
}

void TestKEMainWindowOnline::expiredSession()
{
    QFETCH(bool, onlineProject);
    KEMainWindow window;
    logIn(window);
    if (onlineProject) {
        QVERIFY(window.openOnlineProject(seedProject({QStringLiteral("Ann")}, false)));
    } else {
        makeLocalProject(window, QStringLiteral("Local work"));
        window.project()->state()->setSavedChecksum(QStringLiteral("older"));
    }
    // The credit request fails with this service error, which the window reads as an ended
    // session.
    QVERIFY(m_standIn.addFault(json(R"({"action": "userCreditInfo", "api_error": 4})")));

    ZKModalScript script;
    QStringList texts;
    script.add(QStringLiteral("QMessageBox"), acceptBox(&texts));
    script.add(QStringLiteral("ZKLoginDialog"), [](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    // The failed credit request brings the expiry box and then the login dialog, which is
    // rejected. QTRY waits because both arrive through events.
    QVERIFY(!window.session()->updateCreditInfo());
    QTRY_VERIFY_WITH_TIMEOUT(script.isDone(), 20000);
    QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
    QCOMPARE(texts, QStringList{QStringLiteral(
                        "Your session is either expired or your account is used on another computer.\nPlease login")});
    QVERIFY(window.session()->sessionId().isEmpty());
    // An online project closes with the session, while a local project stays open with its unsaved
    // changes.
    QCOMPARE(window.project()->isValid(), !onlineProject);
    if (!onlineProject)
        QVERIFY(window.hasUnsavedChanges());

    // The same reply without a session id does nothing.
    QVERIFY(m_standIn.addFault(json(R"({"action": "userCreditInfo", "api_error": 3})")));
    window.session()->setSessid(QString());
    ZKAwsStorage storage(window.session());
    int left = 0;
    int used = 0;
    // The request is made straight through the storage object rather than through the window.
    storage.userCreditInfo(left, used);
    QCoreApplication::processEvents();
    QCOMPARE(script.stepsTaken(), 2);
    QVERIFY(m_standIn.clearFaults());
}

namespace {

// Types the user's name and password into the login dialog and logs in.
ZKModalScript::Step logInAs(const QString &user, const QString &password)
{
    // selectAll before keyClicks makes the typed text replace whatever the field held. The button
    // is pressed with a real mouse click.
    return [user, password](QWidget *modal) {
        auto *name = modal->findChild<QLineEdit *>(QStringLiteral("le_username"));
        auto *secret = modal->findChild<QLineEdit *>(QStringLiteral("le_password"));
        auto *button = modal->findChild<QPushButton *>(QStringLiteral("btn_login"));
        name->selectAll();
        QTest::keyClicks(name, user);
        secret->selectAll();
        QTest::keyClicks(secret, password);
        QTest::mouseClick(button, Qt::LeftButton);
    };
}

void rejectDialog(QWidget *modal)
{
    // Rejects whatever dialog the script step is given. It is registered only for ZKLoginDialog.
    static_cast<QDialog *>(modal)->reject();
}

} // namespace

void TestKEMainWindowOnline::expiredSessionKeepsUnsavedWork_data()
{
    // What the user does after the service ended the session while an
    // online project has unsaved changes: the steps after the expiry box.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("projectOpen");
    QTest::addColumn<bool>("loggedInAsAnn");
    // Steps are "login ann", "login bob", "cancel", "question Yes" or "question No", and "save
    // question Discard". Each one adds one script step after the expiry box.
    QTest::newRow("logs in again") << QStringList{"login ann"} << true << true;
    QTest::newRow("login cancelled, keeps the project") << QStringList{"cancel", "question No"} << true << false;
    QTest::newRow("login cancelled, then logs in from the question")
        << QStringList{"cancel", "question Yes", "login ann"} << true << true;
    // Logging in as another user ends with the save question. Discard closes the project and
    // leaves that user's session open.
    QTest::newRow("another user, discards") << QStringList{"login bob", "save question Discard"} << false << false;
}

void TestKEMainWindowOnline::expiredSessionKeepsUnsavedWork()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, projectOpen);
    QFETCH(bool, loggedInAsAnn);
    KEMainWindow window;
    window.resize(1000, 700);
    window.show();
    logIn(window);
    const KLID klid = seedProject({QStringLiteral("Ann"), QStringLiteral("Bob")}, false);
    QVERIFY(window.openOnlineProject(klid));
    QVERIFY(window.changeChecker()->isActive());
    // Unsaved work on the user's own timeline.
    ZKProject::Timeline *own = window.project()->timelines()->currentUserTimeline();
    QVERIFY(own);
    ZKProject::Segment *segment = own->labels().first()->addSegment(ZKProject::createId());
    segment->setStart(3.0, false);
    // setEnd without false notifies the project, so the new segment counts as a change.
    segment->setEnd(3.5);
    QVERIFY(window.hasUnsavedChanges());
    // The checksum of the changed project. Later checks compare against it to prove the work was
    // kept as it was.
    const QString changed = window.project()->checksum(false);

    // The session runs out on the service; the periodic change check meets it.
    QVERIFY(m_standIn.command(json(R"({"cmd": "clock", "advance": 90000})")).value(QStringLiteral("ok")).toBool());
    QStringList texts;
    QString question;
    bool grabbed = false;
    ZKModalScript script;
    script.add(QStringLiteral("QMessageBox"), acceptBox(&texts));
    // Each step string turns into one scripted modal, in the same order as the list.
    for (const QString &step : std::as_const(steps)) {
        if (step == QLatin1String("login ann"))
            script.add(QStringLiteral("ZKLoginDialog"), logInAs(QStringLiteral("Ann"), QStringLiteral("pw-ann")));
        else if (step == QLatin1String("login bob"))
            script.add(QStringLiteral("ZKLoginDialog"), logInAs(QStringLiteral("Bob"), QStringLiteral("pw-bob")));
        else if (step == QLatin1String("cancel"))
            script.add(QStringLiteral("ZKLoginDialog"), rejectDialog);
        else if (step.startsWith(QLatin1String("question ")))
            script.add(QStringLiteral("QMessageBox"), [&, step](QWidget *modal) {
                auto *box = static_cast<QMessageBox *>(modal);
                question = box->text();
                grabbed = !ZKTest::grabWidget(box, QStringLiteral("online_expired_unsaved_question")).isNull();
                box->button(step.endsWith(QLatin1String("Yes")) ? QMessageBox::Yes : QMessageBox::No)->click();
            });
        else if (step == QLatin1String("save question Discard"))
            script.add(QStringLiteral("QMessageBox"), [&](QWidget *modal) {
                auto *box = static_cast<QMessageBox *>(modal);
                texts.append(box->text());
                box->button(QMessageBox::Discard)->click();
            });
    }
    // The checker's timer slot is called directly instead of waiting for the timer.
    window.changeChecker()->onTimer();
    QTRY_VERIFY_WITH_TIMEOUT(script.isDone(), 30000);
    QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
    QTRY_VERIFY_WITH_TIMEOUT(!window.waitWidget()->isActive(), 20000);
    QCOMPARE(texts.value(0), QStringLiteral("Your session is either expired or your account is used on another "
                                            "computer.\nPlease login"));
    if (!question.isEmpty()) {
        QVERIFY(grabbed);
        QVERIFY(question.contains(QStringLiteral("Do you want to log in now?")));
    }
    // No further box comes.
    QTest::qWait(300);
    QCOMPARE(script.failure(), QString());

    QCOMPARE(window.project()->isValid(), projectOpen);
    // The session id is empty unless the user logged in again, either as Ann or as Bob.
    QCOMPARE(window.session()->sessionId().isEmpty(), !loggedInAsAnn && !steps.contains(QStringLiteral("login bob")));
    if (!projectOpen)
        return;
    // The work is there as it was, still unsaved.
    QCOMPARE(window.project()->checksum(false), changed);
    QVERIFY(window.hasUnsavedChanges());
    if (!loggedInAsAnn) {
        // Marks the changed state as saved, so the window no longer counts the work as unsaved.
        window.project()->state()->setSavedChecksum(changed);
        return;
    }
    // Logged in again, the user saves it to the service.
    QCOMPARE(window.session()->username().toLower(), QStringLiteral("ann"));
    QString ownUuid = own->id().text();
    QVERIFY(window.onSaveOnlineProject());
    QVERIFY(!window.hasUnsavedChanges());
    ZKProject::Timeline stored;
    bool found = false;
    // The service's stored user file for the own timeline is found by its fileuuid, then decoded
    // and parsed.
    for (const QJsonValue &file : m_standIn.state().value(QStringLiteral("userfiles")).toArray()) {
        const QJsonObject record = file.toObject();
        if (record.value(QStringLiteral("fileuuid")).toString() != ownUuid)
            continue;
        found = true;
        const QByteArray document = QByteArray::fromBase64(record.value(QStringLiteral("data")).toString().toLatin1());
        QVERIFY(ZKJsonSerializer(ZKJsonSerializer::CompressedMode).parseTimeline(document, &stored));
    }
    QVERIFY(found);
    int segments = 0;
    for (ZKProject::Label *label : stored.labels())
        segments += label->segments().size();
    // Two segments: the one userFile seeded plus the one added before the session expired.
    QCOMPARE(segments, 2);
}

namespace {
// Lines containing "Network error" are collected here while the handler is installed.
QStringList g_networkLines;
QtMessageHandler g_previousHandler = nullptr;
// Each message is passed on to the previous handler, so normal output still appears.
void collectNetworkLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("Network error")))
        g_networkLines << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

void TestKEMainWindowOnline::networkErrorsOnlyLog()
{
    KEMainWindow window;
    // A URL the service refuses, so every request fails at the network level.
    window.session()->setServiceUrl(m_standIn.refusedUrl());
    g_networkLines.clear();
    g_previousHandler = qInstallMessageHandler(&collectNetworkLines);
    QVERIFY(!window.session()->updateCreditInfo());
    ZKAwsStorage storage(window.session());
    bool available = false;
    quint64 version = 0;
    int build = 0;
    QString description;
    // updateCheck returns an error when the server cannot be reached.
    QVERIFY(storage.updateCheck(1, 1, QStringLiteral("Linux"), QStringLiteral("1"), available, version, build,
                                description)
                .isError());
    // Five rounds of events let queued replies and their handling run before the handler is
    // removed.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    qInstallMessageHandler(g_previousHandler);
    // No box, and one line for the credit request only.
    QCOMPARE(g_networkLines.size(), 1);
    // Exactly one line, naming the credit action. The update check logged no "Network error" line
    // of its own.
    QVERIFY2(g_networkLines.first().contains(QLatin1String("Failed to reach server.")), qPrintable(g_networkLines.first()));
    QVERIFY(g_networkLines.first().contains(QLatin1String("Action:userCreditInfo")));
}

void TestKEMainWindowOnline::teardownLogsOut()
{
    const int since = m_standIn.requestCount();
    {
        // Destroying the window at the end of this scope sends one logout request. The user name
        // stays in the settings file.
        KEMainWindow window;
        logIn(window);
    }
    QCOMPARE(requestsOf(QStringLiteral("logout"), since), 1);
    QSettings settings(dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("UserInfoSettings/username")).toString(), QStringLiteral("ann"));
}

QTEST_MAIN(TestKEMainWindowOnline)
#include "tst_kemainwindowonline.moc"
