#include <QtTest>

#include <QAbstractButton>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMimeData>
#include <QProgressBar>
#include <QStackedWidget>

#include "zkebvideopreview.h"
#include "zkexportbin.h"
#include "zkexportbintreewidget.h"
#include "zkgrab.h"
#include "zkjsonserializer.h"
#include "zkonlinefilesocket.h"
#include "zkservicestandin.h"
#include "zkstandinsession.h"
#include "zklabel.h"
#include "zklocalfilestorage.h"
#include "zkmediafixtures.h"
#include "zkmessagebox.h"
#include "zkmodalanswer.h"
#include "zkdrawcontrol.h"
#include "zkplayercanvas.h"
#include "zkvideodrawing.h"
#include "zkplayercontrol.h"
#include "zkproject.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zksession.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zkvideoplayer.h"

using namespace ZKProject;

namespace {

QString currentPage(ZKEBVideoPreview &pane)
{
    // Dereferences without checks, so the pane must have a "stackedWidget" with a current page;
    // the pages are named "pg_start" and "pg_player".
    return pane.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentWidget()->objectName();
}

// The hint text sits in "label_2".
QString hint(ZKEBVideoPreview &pane) { return pane.findChild<QLabel *>(QStringLiteral("label_2"))->text(); }

ZKPlayerControl *playerFrame(ZKEBVideoPreview &pane)
{
    return pane.findChild<ZKPlayerControl *>(QStringLiteral("mw_player"));
}

// Turns clips into start/end pairs so QCOMPARE can match them against Spans literals.
QList<QPair<double, double>> spans(const QList<ZKVideoSplitterSegment> &clips)
{
    QList<QPair<double, double>> result;
    for (const ZKVideoSplitterSegment &clip : clips)
        result << qMakePair(clip.start, clip.end);
    return result;
}

using Spans = QList<QPair<double, double>>;

} // namespace

class TestZKEBVideoPreview : public QObject
{
    Q_OBJECT

private:
    QString m_media;
    QString m_projectFile;
    ZKServiceStandIn m_standIn;
    int m_videoId = -1;
    ZKNet::KLID m_onlineProject;

    // A session of Ann on the stand-in, logged in without a request.
    std::unique_ptr<ZKSession> annSession(bool loggedIn)
    {
        // With loggedIn false the session has no login, which the login-dialog paths in
        // missingLocalVideoPlaysThroughLink need.
        return ZKStandInSession::make(m_standIn, QStringLiteral("ann"), loggedIn);
    }

    // since is a request count taken before the action under test. Requests with an empty action
    // are skipped.
    QStringList actionsSince(int since)
    {
        QStringList actions;
        for (const ZKServiceStandIn::Request &request : m_standIn.requests(since))
            if (!request.action.isEmpty())
                actions << request.action;
        return actions;
    }

    // Ann's online project: her timeline with label "walk" (as in the local
    // project) over the fixture video, uploaded.
    void seedOnline()
    {
        Timeline timeline;
        // This id equals the seeded userfile's "fileuuid", which ties the uploaded data to this
        // timeline.
        timeline.setId(Id(QStringLiteral("ann-timeline")));
        timeline.setOwner(Id(QStringLiteral("ann")));
        Label *walk = timeline.addLabel(Id(QStringLiteral("walk")));
        walk->setName(QStringLiteral("Walk"), false);
        Segment *first = walk->addSegment(Id(QStringLiteral("s1")));
        first->setStart(1.0, false);
        first->setEnd(2.0, false);
        QByteArray document;
        // The timeline is serialized in compressed mode, then base64-encoded into the seed's
        // "data".
        QVERIFY(ZKJsonSerializer(ZKJsonSerializer::CompressedMode).serializeTimeline(&timeline, document));
        const QJsonObject seed{
            {"users", QJsonArray{QJsonObject{{"name", "ann"}, {"password", "a"}}}},
            {"videos", QJsonArray{QJsonObject{{"owner", "ann"}, {"media", QJsonObject{{"file", m_media}}}}}},
            {"projects",
             QJsonArray{QJsonObject{{"owner", "ann"},
                                    {"title", "Online study"},
                                    {"uuid", "prj-online"},
                                    {"video", 0},
                                    {"userfiles", QJsonArray{QJsonObject{
                                                      {"owner", "ann"},
                                                      {"fileuuid", "ann-timeline"},
                                                      {"data", QString::fromLatin1(document.toBase64())}}}}}}}};
        // seed needs the service started by startTrusted, so initTestCase calls seedOnline after
        // it.
        const QJsonObject made = m_standIn.seed(seed);
        QVERIFY2(made.value("ok").toBool(), QJsonDocument(made).toJson().constData());
        // toInt(-1) and toInteger(-1) give -1 for missing ids, and the check below requires both
        // to be positive.
        m_videoId = made.value("videos").toArray().at(0).toInt(-1);
        const QJsonObject project = made.value("projects").toArray().at(0).toObject();
        m_onlineProject = ZKNet::KLID(project.value("id").toInteger(-1), project.value("uuid").toString());
        QVERIFY(m_videoId > 0 && m_onlineProject.id > 0);
    }

    // By default the entry points at the local project file, with project title "Study" and id
    // "prj-1". Tests clear or replace fields for the online and failure cases.
    ZKExportBinEntry entryOf(int type, const QString &objectId, const QString &description = QStringLiteral("Walk"))
    {
        ZKExportBinEntry entry;
        entry.prjFile = m_projectFile;
        entry.prjTitle = QStringLiteral("Study");
        entry.prjUuid = QStringLiteral("prj-1");
        entry.objType = type;
        entry.objUuid = objectId;
        entry.objDesc = description;
        return entry;
    }

    // The project of the tests: label "walk" with a closed segment and a
    // reversed one, label "empty" with an open segment only, group "g1".
    void writeProject()
    {
        Project project;
        project.setId(Id(QStringLiteral("prj-1")));
        project.setTitle(QStringLiteral("Study"), false);
        project.resetWithEmptyTimeline();
        project.setVideoPath(m_media, false);
        Timeline *timeline = project.timelines()->currentUserTimeline();
        Label *walk = timeline->addLabel(Id(QStringLiteral("walk")));
        walk->setName(QStringLiteral("Walk"), false);
        Segment *first = walk->addSegment(Id(QStringLiteral("s1")));
        first->setStart(1.0, false);
        first->setEnd(2.0, false);
        Segment *reversed = walk->addSegment(Id(QStringLiteral("s2")));
        reversed->setStart(3.0, false);
        // The end is before the start; entryIntervals expects this segment back as {2.5, 3.0}.
        reversed->setEnd(2.5, false);
        Label *empty = timeline->addLabel(Id(QStringLiteral("empty")));
        empty->setName(QStringLiteral("Empty"), false);
        Segment *open = empty->addSegment(Id(QStringLiteral("o1")));
        open->setStart(0.5, false);
        // An open end, so label "empty" has no closed segment, and its rows expect "Failed to
        // retrieve video segments".
        open->setEnd(Segment::openEnd, false);
        SegmentGroup *group = timeline->addSegmentGroup(Id(QStringLiteral("g1")));
        // s2 comes before s1 and "gone" names no segment. The group row expects s2's clip, then
        // s1's, with nothing for "gone".
        group->setSegmentIds({Id(QStringLiteral("s2")), Id(QStringLiteral("gone")), Id(QStringLiteral("s1"))});
        // Removed first so every run saves a fresh file instead of meeting one left by an earlier
        // run.
        QFile::remove(m_projectFile);
        QVERIFY(ZKLocalFileStorage(m_projectFile).save(&project, false));
    }

private slots:
    void initTestCase()
    {
        m_media = ZKTest::scratchDir() + QStringLiteral("/two-audio.mkv");
        m_projectFile = ZKTest::scratchDir() + QStringLiteral("/study.klpr");
        QString log;
        // Two audio streams, at 48 kHz and 44.1 kHz, so a playing pane must open two audio
        // outputs.
        QVERIFY2(ZKMediaFixtures::makeVideoWithTwoAudioStreams(m_media, 4.0, 48000, 44100, &log), qPrintable(log));
        writeProject();
        QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
        // Registered before any test plays an online source.
        ZKonlineFileSocket::registerWithDecoder();
        seedOnline();
    }

    void constructed()
    {
        ZKEBVideoPreview pane;
        QCOMPARE(pane.objectName(), QStringLiteral("ZKEBVideoPreview"));
        QVERIFY(pane.acceptDrops());
        QCOMPARE(currentPage(pane), QStringLiteral("pg_start"));
        QCOMPARE(hint(pane), QStringLiteral("Drag and drop\nvideo here"));
        QVERIFY(pane.findChild<QProgressBar *>(QStringLiteral("progressBar"))->isHidden());
        // The player frame shows the pane's own player.
        QCOMPARE(playerFrame(pane)->player(), pane.player());
        QVERIFY(!playerFrame(pane)->canvas()->closeButtonPixmap().isNull());
        QVERIFY(!pane.project());
        pane.resize(400, 300);
        pane.show();
        const QImage image = ZKTest::grabWidget(&pane, QStringLiteral("workshop_preview_hint"));
        // The hint page is checked by a black pixel near its corner.
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::black));
    }

    void droppedRowPlaysItsClips()
    {
        ZKSession session;
        ZKExportBin bin;
        // Row 0 is the segment entry. Row 1, dragged below, is the label entry with a two-line
        // description.
        bin.addEntry(entryOf(ZKExportBinEntry::SegmentObject, QStringLiteral("s1")), -1);
        bin.addEntry(entryOf(ZKExportBinEntry::LabelObject, QStringLiteral("walk"),
                             QStringLiteral("Segments: Walk\nsecond line")),
                     -1);
        ZKExportBinTreeWidget tree;
        tree.setBin(&bin);
        ZKEBVideoPreview pane;
        pane.setSession(&session);
        pane.resize(400, 300);
        pane.show();

        // The drag data of the tree's second row, as a drag from it carries.
        std::unique_ptr<QMimeData> data(tree.model()->mimeData({tree.model()->index(1, 0)}));
        // true only means the drop was accepted; loading follows after kOpenDelayMs, hence the
        // QTRY on the page.
        QVERIFY(pane.scheduleDroppedEntry(data.get(), &tree));
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(pane), QStringLiteral("pg_player"), 20000);
        // The label gives both walk clips, the reversed one turned round.
        QCOMPARE(spans(pane.intervals()), (Spans{{1.0, 2.0}, {2.5, 3.0}}));
        // Only the first line of the description appears, and the word "Segments:" is taken out of
        // it.
        QCOMPARE(playerFrame(pane)->canvas()->title(), QStringLiteral(" Study [    Walk ]"));
        QCOMPARE(pane.player()->source().file, m_media);
        QVERIFY(pane.project());
        QCOMPARE(pane.project()->title(), QStringLiteral("Study"));
        // A local project without online id is shown without active user.
        QVERIFY(pane.project()->state()->activeUser().isEmpty());
        // One output per audio stream (ALSA's null device).
        QTRY_COMPARE_WITH_TIMEOUT(pane.audioOutputCount(), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(pane.player()->isDecoding(), 20000);
        // Inside the first clip, a picture of it is shown.
        QTRY_VERIFY_WITH_TIMEOUT(pane.player()->position() >= 1.2, 20000);
        ZKTest::grabWidget(&pane, QStringLiteral("workshop_preview_playing"));

        // The close button on the picture returns to the hint.
        emit playerFrame(pane)->closeButtonClicked();
        QCOMPARE(currentPage(pane), QStringLiteral("pg_start"));
        QCOMPARE(hint(pane), QStringLiteral("Drag and drop\nvideo here"));
        QVERIFY(pane.findChild<QProgressBar *>(QStringLiteral("progressBar"))->isHidden());
        QVERIFY(!pane.player()->isRunning());
    }

    void dropsThatDoNothing()
    {
        ZKSession session;
        ZKExportBin bin;
        ZKExportBinEntry untitled = entryOf(ZKExportBinEntry::SegmentObject, QStringLiteral("s1"));
        // The entry has no project title, for the last case of this test.
        untitled.prjTitle.clear();
        bin.addEntry(untitled, -1);
        ZKExportBinTreeWidget tree;
        tree.setBin(&bin);
        QTreeWidget otherWidget;
        ZKEBVideoPreview pane;
        pane.setSession(&session);
        std::unique_ptr<QMimeData> data(tree.model()->mimeData({tree.model()->index(0, 0)}));

        // Data from any source other than the workshop tree, or with no source, is refused. So is
        // a plain file URL, even from the tree.
        QVERIFY(!pane.scheduleDroppedEntry(data.get(), &otherWidget));
        QVERIFY(!pane.scheduleDroppedEntry(data.get(), nullptr));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(m_media)});
        QVERIFY(!pane.scheduleDroppedEntry(&files, &tree));

        // A real drop event that no workshop tree started.
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&pane, &enter);
        // The bin data is accepted on enter. The drop itself, with no source widget, is ignored.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(&pane, &drop);
        QCOMPARE(drop.dropAction(), Qt::IgnoreAction);
        // Three times the open delay leaves room for any pending load to have run.
        QTest::qWait(3 * ZKEBVideoPreview::kOpenDelayMs);
        QVERIFY(!pane.project());

        // An entry without project title is never pending.
        QVERIFY(pane.scheduleDroppedEntry(data.get(), &tree));
        QTest::qWait(3 * ZKEBVideoPreview::kOpenDelayMs);
        QVERIFY(!pane.project());
        QCOMPARE(currentPage(pane), QStringLiteral("pg_start"));
    }

    void entryIntervals_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("object");
        QTest::addColumn<Spans>("clips");
        QTest::addColumn<QString>("error");
        // The type column holds raw codes; the row names say which kind each one is, and 5 matches
        // none of them.
        QTest::newRow("segment") << 10033 << "s1" << Spans{{1.0, 2.0}} << "";
        QTest::newRow("reversed segment") << 10033 << "s2" << Spans{{2.5, 3.0}} << "";
        QTest::newRow("label") << 10055 << "walk" << Spans{{1.0, 2.0}, {2.5, 3.0}} << "";
        QTest::newRow("group in its order") << 10112 << "g1" << Spans{{2.5, 3.0}, {1.0, 2.0}} << "";
        QTest::newRow("label without closed segments") << 10055 << "empty" << Spans{}
                                                       << "Failed to retrieve video segments";
        // The expected text has two spaces before "prj:".
        QTest::newRow("missing segment") << 10033 << "x" << Spans{} << "Failed to find segment x  prj:prj-1";
        QTest::newRow("missing group") << 10112 << "x" << Spans{} << "Failed to find segment group x  prj:prj-1";
        QTest::newRow("unknown type") << 5 << "s1" << Spans{} << "Undefined object type:5";
    }

    void entryIntervals()
    {
        QFETCH(int, type);
        QFETCH(QString, object);
        QFETCH(Spans, clips);
        QFETCH(QString, error);
        Project project;
        QVERIFY(ZKLocalFileStorage(m_projectFile).loadProject(&project));
        QList<ZKVideoSplitterSegment> intervals;
        const ZK::Error result = ZKEBVideoPreview::entryIntervals(entryOf(type, object), &project, intervals);
        // Code 0 when the row expects no error, 1 otherwise.
        QCOMPARE(result.code, error.isEmpty() ? 0 : 1);
        QCOMPARE(result.message, error);
        QCOMPARE(spans(intervals), clips);
    }

    void titleLine_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("title");
        QTest::newRow("one line") << "00:00:01 - 00:00:02 (Walk)" << " Study [ 00:00:01 - 00:00:02 (Walk) ]";
        // Only the first line of a multi-line description is used.
        QTest::newRow("two lines") << "first\nsecond" << " Study [ first ]";
        QTest::newRow("segments word") << "Segments: 3" << " Study [    3 ]";
        // An empty description still keeps the brackets and their spaces.
        QTest::newRow("empty") << "" << " Study [  ]";
    }

    void titleLine()
    {
        QFETCH(QString, description);
        QFETCH(QString, title);
        QCOMPARE(ZKEBVideoPreview::titleFor(entryOf(10033, "s1", description)), title);
    }

    void failuresShowTheirBox_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("onlineId");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("details");
        // "study" picks the local project file, "" gives no file with an online id but a session
        // with nobody logged in, and "missing" names a file that does not exist.
        QTest::newRow("label without closed segments")
            << "study" << -1 << "empty" << "Failed to load video" << "Failed to retrieve video segments";
        QTest::newRow("online project, nobody logged in")
            << "" << 5 << "walk" << "Failed to load video.\nPlease login first and try again" << "";
        QTest::newRow("missing project file") << "missing" << -1 << "walk" << "Failed to load video" << "Error code: 1";
    }

    void failuresShowTheirBox()
    {
        QFETCH(QString, file);
        QFETCH(int, onlineId);
        QFETCH(QString, object);
        QFETCH(QString, text);
        QFETCH(QString, details);
        ZKSession session;
        ZKExportBin bin;
        ZKExportBinEntry entry = entryOf(ZKExportBinEntry::LabelObject, object);
        entry.prjFile = file == "study" ? m_projectFile
                        : file.isEmpty() ? QString()
                                         : ZKTest::scratchDir() + QStringLiteral("/missing.klpr");
        entry.prjOid = onlineId;
        bin.addEntry(entry, -1);
        ZKExportBinTreeWidget tree;
        tree.setBin(&bin);
        ZKEBVideoPreview pane;
        pane.setSession(&session);
        pane.show();
        std::unique_ptr<QMimeData> data(tree.model()->mimeData({tree.model()->index(0, 0)}));
        // Clicks Ok on the box; count() shows how many boxes it answered.
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        QVERIFY(pane.scheduleDroppedEntry(data.get(), &tree));
        QTRY_COMPARE_WITH_TIMEOUT(answer.count(), 1, 20000);
        QCOMPARE(answer.text(), text);
        // contains(), so the empty details of the logged-out row match any detailed text.
        QVERIFY2(answer.detailedText().contains(details), qPrintable(answer.detailedText()));
        QCOMPARE(currentPage(pane), QStringLiteral("pg_start"));
        QCOMPARE(hint(pane), QStringLiteral("Drag and drop\nvideo here"));
        QVERIFY(!pane.player()->isRunning());
    }

    void onlineProjectPlaysThroughLink()
    {
        std::unique_ptr<ZKSession> session = annSession(true);
        ZKExportBin bin;
        ZKExportBinEntry entry = entryOf(ZKExportBinEntry::LabelObject, QStringLiteral("walk"));
        entry.prjFile.clear();
        entry.prjOid = int(m_onlineProject.id);
        entry.prjUuid = m_onlineProject.uuid;
        entry.prjTitle = QStringLiteral("Online study");
        bin.addEntry(entry, -1);
        ZKExportBinTreeWidget tree;
        tree.setBin(&bin);
        ZKEBVideoPreview pane;
        pane.setSession(session.get());
        pane.show();
        const int since = m_standIn.requestCount();
        std::unique_ptr<QMimeData> data(tree.model()->mimeData({tree.model()->index(0, 0)}));
        // Dropped twice in a row: loaded once.
        QVERIFY(pane.scheduleDroppedEntry(data.get(), &tree));
        QVERIFY(pane.scheduleDroppedEntry(data.get(), &tree));
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(pane), QStringLiteral("pg_player"), 30000);
        // Waits after the player page appears so a second load, if one were scheduled, would
        // already show up in the count.
        QTest::qWait(3 * ZKEBVideoPreview::kOpenDelayMs);
        QCOMPARE(actionsSince(since).count(QStringLiteral("prjListUserfiles")), 1);
        QCOMPARE(pane.project()->title(), QStringLiteral("Online study"));
        QCOMPARE(spans(pane.intervals()), (Spans{{1.0, 2.0}}));
        QVERIFY(pane.player()->source().isOnline());
        QCOMPARE(pane.player()->source().videoId, m_videoId);
        const QStringList actions = actionsSince(since);
        QVERIFY2(actions.contains(QStringLiteral("prjListUserfiles")), qPrintable(actions.join(',')));
        QVERIFY2(actions.contains(QStringLiteral("videoGetLink")), qPrintable(actions.join(',')));
        // The online video decodes: both audio streams get an output.
        QTRY_COMPARE_WITH_TIMEOUT(pane.audioOutputCount(), 2, 30000);
        pane.closeVideo();
    }

    void missingLocalVideoPlaysThroughLink()
    {
        // The local project names a video that is gone, and the uploaded one.
        Project project;
        QVERIFY(ZKLocalFileStorage(m_projectFile).loadProject(&project));
        // The local video path does not exist, but the project carries the uploaded video's id, so
        // loadEntry must fetch an online link.
        project.setVideoPath(ZKTest::scratchDir() + QStringLiteral("/gone.mkv"), false);
        project.setVideoId(m_videoId, false);
        const QString file = ZKTest::scratchDir() + QStringLiteral("/gone-video.klpr");
        QFile::remove(file);
        QVERIFY(ZKLocalFileStorage(file).save(&project, false));

        std::unique_ptr<ZKSession> session = annSession(true);
        ZKEBVideoPreview pane;
        pane.setSession(session.get());
        pane.show();
        ZKExportBinEntry entry = entryOf(ZKExportBinEntry::SegmentObject, QStringLiteral("s2"));
        entry.prjFile = file;
        const int since = m_standIn.requestCount();
        // loadEntry runs the load at once and returns its error, without the drop delay.
        const ZK::Error error = pane.loadEntry(entry);
        QCOMPARE(error.code, 0);
        QCOMPARE(currentPage(pane), QStringLiteral("pg_player"));
        QCOMPARE(pane.player()->source().videoId, m_videoId);
        const QList<ZKServiceStandIn::Request> links = m_standIn.requests(since);
        QVERIFY(!links.isEmpty());
        QCOMPARE(links.first().action, QStringLiteral("videoGetLink"));
        QCOMPARE(links.first().json().value("source").toVariant().toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(pane.audioOutputCount(), 2, 30000);
        pane.closeVideo();

        // Nobody logged in: the login dialog is offered; refused, the error box.
        std::unique_ptr<ZKSession> loggedOut = annSession(false);
        pane.setSession(loggedOut.get());
        {
            QStringList shown;
            // Answers up to two modal windows: a message box with Ok, any other dialog with
            // reject. Each class name is recorded.
            ZKModalAnswer answer(
                [&shown](QWidget *modal) {
                    shown << modal->metaObject()->className();
                    if (auto *box = qobject_cast<QMessageBox *>(modal))
                        box->button(QMessageBox::Ok)->click();
                    else if (auto *dialog = qobject_cast<QDialog *>(modal))
                        dialog->reject();
                },
                2);
            const ZK::Error refused = pane.loadEntry(entry);
            QCOMPARE(refused.code, 1);
            QCOMPARE(refused.message, QStringLiteral("Failed to load video..."));
            // Only the login dialog appeared.
            QCOMPARE(shown, QStringList{"ZKLoginDialog"});
        }
        QCOMPARE(currentPage(pane), QStringLiteral("pg_start"));

        // Logging in from the dialog: the pane waits for the login, then plays.
        std::unique_ptr<ZKSession> later = annSession(false);
        pane.setSession(later.get());
        // Fills in the seeded user name and password, then logs in; loadEntry continues once the
        // login succeeds.
        ZKModalAnswer login([](QWidget *modal) {
            modal->findChild<QLineEdit *>(QStringLiteral("le_username"))->setText(QStringLiteral("ann"));
            modal->findChild<QLineEdit *>(QStringLiteral("le_password"))->setText(QStringLiteral("a"));
            modal->findChild<QPushButton *>(QStringLiteral("btn_login"))->click();
        });
        const ZK::Error afterLogin = pane.loadEntry(entry);
        QCOMPARE(login.count(), 1);
        QCOMPARE(afterLogin.code, 0);
        QVERIFY(later->isLoggedIn());
        QCOMPARE(currentPage(pane), QStringLiteral("pg_player"));
        QCOMPARE(pane.player()->source().videoId, m_videoId);
        pane.closeVideo();
    }

    void withoutSessionNothingLoads()
    {
        ZKEBVideoPreview pane;
        // No session was set, so loading fails before anything is opened.
        const ZK::Error error = pane.loadEntry(entryOf(10033, "s1"));
        QCOMPARE(error.code, 1);
        QCOMPARE(error.message, QStringLiteral("Player or session is null"));
        QVERIFY(!pane.project());
    }
};

QTEST_MAIN(TestZKEBVideoPreview)
#include "tst_zkebvideopreview.moc"
