#include <QtTest>

#include "zkexportbin.h"
#include "zkexportbinparser.h"
#include "zklabel.h"
#include "zklocalfilestorage.h"
#include "zkmediafixtures.h"
#include "zkproject.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zkstandinsession.h"
#include "zktempfiles.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zkjsonserializer.h"
#include "zknetinterface.h"
#include "zkutils.h"
#include "zkvideodownloaderdlg.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using Segment = ZKVideoSplitter::Segment;
using Spans = QList<QPair<double, double>>;

// A project file written by the test, with the ids of what it holds.
struct ProjectFile
{
    // Where the storage wrote the project; left empty when saving failed, which initTestCase
    // treats as a fatal error.
    QString path;
    // The project's id text, used as the entry's prjUuid and as the key for parser.project() and
    // parser.videoFiles().
    QString id;
    QString title;
    QString labelId;      // label holding the segments, in the given order
    // Ids in the order the spans were given, so "segment 1" in clipsOfEachKind means the second
    // span.
    QStringList segmentIds;
    QString openLabelId;  // label holding only an open segment
    QString groupId;      // group of every segment, in reverse order
};

// A one-timeline project on the media with one label holding the segments
// (start, end), a label with only an open segment, and a segment group.
ProjectFile writeProject(const QString &name, const QString &title, const QString &media,
                         const Spans &segments, int timelineCount = 1)
{
    // Default-constructed, so an early return on a failed save yields an empty path.
    ProjectFile file;
    ZKProject::Project project;
    project.setId(ZKProject::createId());
    project.setTitle(title, false);
    project.resetWithEmptyTimeline();
    project.state()->setActiveUser(QString());
    project.setVideoPath(media, false);
    ZKProject::Timeline *own = project.timelines()->currentUserTimeline();
    ZKProject::Label *label = own->addLabel();
    label->setName(QStringLiteral("Coded"), false);
    // Times are stored as given with no ordering check, so a span like {1.5, 1.2} becomes a
    // segment that ends before it starts.
    for (const auto &times : segments) {
        ZKProject::Segment *segment = label->addSegment();
        segment->setStart(times.first, false);
        segment->setEnd(times.second, false);
        file.segmentIds << segment->id().text();
    }
    ZKProject::Label *open = own->addLabel();
    open->setName(QStringLiteral("Open"), false);
    // Only the end is set, to openEnd; the clip tests expect no clip at all from this label.
    open->addSegment()->setEnd(ZKProject::Segment::openEnd, false);
    ZKProject::SegmentGroup *group = own->addSegmentGroup();
    QList<ZKProject::Id> groupIds;
    // Walks the ids backwards: for m_first's [s0, s1, s2] the group holds [s2, s1, s0], which the
    // "group, in its order" row expects as {1.2, 1.5}, {65.9, 75.4}, {0.5, 1.0}.
    for (auto it = file.segmentIds.crbegin(); it != file.segmentIds.crend(); ++it)
        groupIds << ZKProject::Id(*it);
    group->setSegmentIds(groupIds);
    QList<ZKProject::Id> timelineIds = project.timelineIds();
    // Each extra timeline gets a fresh id and an owner "coder1", "coder2", and so on, and is
    // appended to the project's timeline ids; timelineCount 2 gives the project two timelines.
    for (int i = 1; i < timelineCount; ++i) {
        auto *timeline = new ZKProject::Timeline;
        timeline->setId(ZKProject::createId());
        timeline->setOwner(ZKProject::Id(QStringLiteral("coder%1").arg(i)));
        project.timelines()->addTimeline(timeline, false);
        timelineIds << timeline->id();
    }
    project.setTimelineIds(timelineIds);

    // The old file is removed first so the storage writes this project rather than meeting a file
    // from an earlier run.
    file.path = ZKTest::scratchDir() + QLatin1Char('/') + name;
    QFile::remove(file.path);
    ZKLocalFileStorage storage(file.path);
    if (!storage.save(&project, false))
        return ProjectFile();
    // Ids are copied only after a successful save, so a returned ProjectFile either has all fields
    // or none.
    file.id = project.id().text();
    file.title = title;
    file.labelId = label->id().text();
    file.openLabelId = open->id().text();
    file.groupId = group->id().text();
    return file;
}

// Builds a local-file entry: file path, project id and title from the written project, plus the
// given object type and object id; prjOid keeps its default.
ZKExportBinEntry entryOf(const ProjectFile &file, int type, const QString &objectId)
{
    ZKExportBinEntry entry;
    entry.prjFile = file.path;
    entry.prjUuid = file.id;
    entry.prjTitle = file.title;
    entry.objType = type;
    entry.objUuid = objectId;
    return entry;
}

// Keeps only start and end, so span comparisons check times and clip order and nothing else.
Spans spansOf(const QList<Segment> &clips)
{
    Spans spans;
    for (const Segment &clip : clips)
        spans << qMakePair(clip.start, clip.end);
    return spans;
}

} // namespace

// Fixtures are built once in initTestCase; every test makes its own bin and parser, so no parser
// state carries over between tests.
class TestZKExportBinParser : public QObject
{
    Q_OBJECT

private:
    // Paths of the generated media, all in the scratch directory.
    QString m_video;
    QString m_audio;
    QString m_still;
    // Three segments: one inside the 2-second media, one far beyond its end, and one backwards.
    ProjectFile m_first;
    ProjectFile m_second;
    ProjectFile m_third;
    ProjectFile m_audioOnly;
    // The only project with two timelines, used for the failure where no active timeline can be
    // chosen.
    ProjectFile m_twoCoders;

    // Runs the three steps; the first failure.
    static ZK::Error runSteps(ZKExportBinParser &parser)
    {
        // A step runs only if the previous one returned ok, so a later step never sees the output
        // of a failed one.
        ZK::Error error = parser.openProjects();
        if (error.isOk())
            error = parser.gatherVideoFiles();
        if (error.isOk())
            error = parser.buildIntervals();
        return error;
    }

private slots:
    void initTestCase()
    {
        // Fixtures: a 2-second 160x120 red video, 2 seconds of mono 44100 Hz audio, and a 64x48
        // still; the log from the generator becomes the failure message.
        m_video = ZKTest::scratchDir() + QStringLiteral("/red.webm");
        m_audio = ZKTest::scratchDir() + QStringLiteral("/tone.wav");
        m_still = ZKTest::scratchDir() + QStringLiteral("/still.jpg");
        QString log;
        QVERIFY2(ZKMediaFixtures::makeColorVideo(m_video, 2.0, QStringLiteral("red"), 160, 120, true, &log),
                 qPrintable(log));
        QVERIFY2(ZKMediaFixtures::makeAudio(m_audio, 2.0, 44100, 1, &log), qPrintable(log));
        QVERIFY2(ZKMediaFixtures::makeStillImage(m_still, QStringLiteral("blue"), 64, 48, &log), qPrintable(log));

        // {65.9, 75.4} lies past the media's 2-second end and {1.5, 1.2} is backwards; the tests
        // expect both as clips with no clamping.
        m_first = writeProject(QStringLiteral("first.klpr"), QStringLiteral("First"), m_video,
                               {{0.5, 1.0}, {65.9, 75.4}, {1.5, 1.2}});
        m_second = writeProject(QStringLiteral("second.klpr"), QStringLiteral("Second"), m_video, {{0.0, 1.0}});
        m_third = writeProject(QStringLiteral("third.klpr"), QStringLiteral("Third"), m_video, {{0.2, 0.4}});
        m_audioOnly = writeProject(QStringLiteral("audio.klpr"), QStringLiteral("Audio"), m_audio, {{0.1, 0.9}});
        m_twoCoders =
            writeProject(QStringLiteral("coders.klpr"), QStringLiteral("Coders"), m_video, {{0.1, 0.3}}, 2);
        // An empty path means writeProject could not save; a failed check here stops the whole
        // run.
        for (const ProjectFile *file : {&m_first, &m_second, &m_third, &m_audioOnly, &m_twoCoders})
            QVERIFY(!file->path.isEmpty());
    }

    void eachProjectIsLoadedOnce()
    {
        ZKExportBin bin;
        // Two entries from the same file and project still load it once.
        bin.addEntry(entryOf(m_first, 10033, m_first.segmentIds.at(0)), -1);
        bin.addEntry(entryOf(m_first, 10055, m_first.labelId), -1);
        ZKExportBinParser parser;
        parser.setBin(&bin);
        // Code 0 is the ok result here and throughout.
        QCOMPARE(parser.openProjects().code, 0);
        QCOMPARE(parser.projects().size(), 1);
        QCOMPARE(parser.projects().first()->title(), QStringLiteral("First"));

        // openProjects runs again on a bin that now names three projects; the count of 3, not 4,
        // shows that the project already loaded is not loaded again.
        bin.addEntry(entryOf(m_second, 10033, m_second.segmentIds.at(0)), -1);
        bin.addEntry(entryOf(m_third, 10033, m_third.segmentIds.at(0)), -1);
        QCOMPARE(parser.openProjects().code, 0);
        QStringList titles;
        for (const ProjectFile *file : {&m_first, &m_second, &m_third})
            titles << parser.project(ZKProject::Id(file->id))->title();
        QCOMPARE(titles, QStringList({"First", "Second", "Third"}));
        QCOMPARE(parser.projects().size(), 3);
    }

    void projectUnderAnotherIdIsNotFound()
    {
        ZKExportBin bin;
        ZKExportBinEntry entry = entryOf(m_first, 10033, m_first.segmentIds.at(0));
        // An id no project has; the file path still points at m_first.
        entry.prjUuid = QStringLiteral("0000aaaa0000aaaa0000aaaa0000aaaa");
        bin.addEntry(entry, -1);
        bin.addEntry(entry, -1);
        ZKExportBinParser parser;
        parser.setBin(&bin);
        QCOMPARE(parser.openProjects().code, 0);
        // Loaded twice (the entry's id never matches), kept once under its real id.
        QCOMPARE(parser.projects().size(), 1);
        QVERIFY(parser.project(ZKProject::Id(m_first.id)));
        // Opening and media gathering both succeed; only buildIntervals, which looks the project
        // up by the entry's prjUuid, reports the mismatch.
        QCOMPARE(parser.gatherVideoFiles().code, 0);
        const ZK::Error error = parser.buildIntervals();
        QCOMPARE(error.code, 1);
        QCOMPARE(error.message, QStringLiteral("Failed to find project - 0000aaaa0000aaaa0000aaaa0000aaaa"));
    }

    void failedLoadKeepsNothing()
    {
        ZKExportBin bin;
        bin.addEntry(entryOf(m_first, 10033, m_first.segmentIds.at(0)), -1);
        ZKExportBinEntry missing = entryOf(m_second, 10033, m_second.segmentIds.at(0));
        // Points at a path no fixture writes, so loading the second project fails.
        missing.prjFile = ZKTest::scratchDir() + QStringLiteral("/missing.klpr");
        bin.addEntry(missing, -1);
        ZKExportBinParser parser;
        parser.setBin(&bin);
        const ZK::Error error = parser.openProjects();
        QVERIFY(error.isError());
        QVERIFY(!error.message.isEmpty());
        // The first project, which did load, is not kept either: a failed openProjects leaves
        // projects() empty.
        QVERIFY(parser.projects().isEmpty());
    }

    // A project whose media path exists is mapped straight to that path, with no temporary copy.
    void localMediaNeedsNoCopy()
    {
        ZKExportBin bin;
        bin.addEntry(entryOf(m_first, 10033, m_first.segmentIds.at(0)), -1);
        bin.addEntry(entryOf(m_audioOnly, 10033, m_audioOnly.segmentIds.at(0)), -1);
        ZKExportBinParser parser;
        parser.setBin(&bin);
        QCOMPARE(parser.openProjects().code, 0);
        QCOMPARE(parser.gatherVideoFiles().code, 0);
        QVERIFY(parser.tempFiles().isEmpty());
        QCOMPARE(parser.videoFiles().value(ZKProject::Id(m_first.id)), m_video);
        QCOMPARE(parser.videoFiles().value(ZKProject::Id(m_audioOnly.id)), m_audio);
    }

    void clipsOfEachKind_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("object");
        QTest::addColumn<Spans>("spans");
        // Labels: sorted by the earlier time; a segment whose end lies before
        // its start runs forwards.
        QTest::newRow("label") << 10055 << "label" << Spans{{0.5, 1.0}, {1.2, 1.5}, {65.9, 75.4}};
        QTest::newRow("segment") << 10033 << "segment 1" << Spans{{65.9, 75.4}};
        QTest::newRow("backwards segment") << 10033 << "segment 2" << Spans{{1.2, 1.5}};
        QTest::newRow("group, in its order") << 10112 << "group"
                                             << Spans{{1.2, 1.5}, {65.9, 75.4}, {0.5, 1.0}};
        // The open segment produces no clip, and the entry is not an error.
        QTest::newRow("label with only an open segment") << 10055 << "open label" << Spans{};
    }

    void clipsOfEachKind()
    {
        QFETCH(int, type);
        QFETCH(QString, object);
        QFETCH(Spans, spans);
        // "segment N" uses its last character as the index, so this only works for indexes 0 to 9.
        QString objectId = object == QLatin1String("label")        ? m_first.labelId
                           : object == QLatin1String("open label") ? m_first.openLabelId
                           : object == QLatin1String("group")      ? m_first.groupId
                                                                   : m_first.segmentIds.at(object.right(1).toInt());
        ZKExportBin bin;
        bin.addEntry(entryOf(m_first, type, objectId), -1);
        ZKExportBinParser parser;
        parser.setBin(&bin);
        QCOMPARE(runSteps(parser).code, 0);
        QCOMPARE(spansOf(parser.intervals()), spans);
        for (const Segment &clip : parser.intervals()) {
            QCOMPARE(clip.inputPath, m_video);
            // No output size was set, and clips come out at 640x480, not the media's 160x120.
            QCOMPARE(clip.size, QSize(640, 480));
            QVERIFY(clip.caption.isEmpty());
            // Without setShowOverlay the overlay times are -1 and the caption is empty.
            QCOMPARE(clip.overlayStart, -1.0);
            QCOMPARE(clip.overlayEnd, -1.0);
            QVERIFY(clip.imagePath.isEmpty());
            QVERIFY(clip.id.isEmpty());
        }
    }

    void captionNamesProjectAndTimes()
    {
        ZKExportBin bin;
        bin.addEntry(entryOf(m_first, 10033, m_first.segmentIds.at(1)), -1);
        ZKExportBinParser parser;
        parser.setBin(&bin);
        parser.setShowOverlay(true);
        parser.setOverlayDuration(2);
        parser.setOutputSize(QSize(320, 240));
        QCOMPARE(runSteps(parser).code, 0);
        QCOMPARE(parser.intervals().size(), 1);
        const Segment clip = parser.intervals().first();
        // Title on the first line, then start and end as hh:mm:ss with the fraction dropped: 65.9
        // s gives 00:01:05 and 75.4 s gives 00:01:15.
        QCOMPARE(clip.caption, QStringLiteral("First\n00:01:05 - 00:01:15"));
        // The overlay runs from 0 to the overlay duration, here 2 seconds.
        QCOMPARE(clip.overlayStart, 0.0);
        QCOMPARE(clip.overlayEnd, 2.0);
        QCOMPARE(clip.size, QSize(320, 240));
    }

    void audioOnlyClipsShowTheStill()
    {
        ZKExportBin bin;
        bin.addEntry(entryOf(m_audioOnly, 10055, m_audioOnly.labelId), -1);
        bin.addEntry(entryOf(m_second, 10055, m_second.labelId), -1);
        ZKExportBinParser parser;
        parser.setBin(&bin);
        parser.setBackgroundImage(m_still);
        // Clips follow the bin's order: the audio project's clip first, the video project's
        // second.
        QCOMPARE(runSteps(parser).code, 0);
        QCOMPARE(parser.intervals().size(), 2);
        // Only the clip on audio-only media gets the still; the video clip keeps an empty
        // imagePath.
        QCOMPARE(parser.intervals().at(0).imagePath, m_still);
        QCOMPARE(parser.intervals().at(0).inputPath, m_audio);
        QVERIFY(parser.intervals().at(1).imagePath.isEmpty());
    }

    void missingStillFailsBeforeAnyClip()
    {
        ZKExportBin bin;
        bin.addEntry(entryOf(m_second, 10055, m_second.labelId), -1);
        ZKExportBinParser parser;
        parser.setBin(&bin);
        // A first build with no still succeeds, so the failure below comes from the still alone.
        QCOMPARE(runSteps(parser).code, 0);
        QCOMPARE(parser.intervals().size(), 1);
        const QString missing = ZKTest::scratchDir() + QStringLiteral("/no_such.jpg");
        // m_second is a video project, yet a missing still still fails: the path is checked
        // whenever it is set, not only for audio media.
        parser.setBackgroundImage(missing);
        const ZK::Error error = parser.buildIntervals();
        QCOMPARE(error.code, 1);
        QCOMPARE(error.message, QStringLiteral("Background image not found\n\t") + missing);
        // The rebuild drops the clip from the earlier successful build, so nothing is left after
        // the failure.
        QVERIFY(parser.intervals().isEmpty());
    }

    void groupThatLostASegment()
    {
        // The group names a segment that no longer exists: the others are exported.
        ZKProject::Project project;
        // Loads m_first and rewrites its group as [s2, an unknown id, s1] into a separate file,
        // leaving the shared fixture unchanged.
        ZKLocalFileStorage load(m_first.path);
        QVERIFY(load.loadProject(&project));
        ZKProject::Timeline *own = project.timelines()->currentUserTimeline();
        QVERIFY(own);
        own->segmentGroup(ZKProject::Id(m_first.groupId))
            ->setSegmentIds({ZKProject::Id(m_first.segmentIds.at(2)), ZKProject::Id(QStringLiteral("gone0000")),
                             ZKProject::Id(m_first.segmentIds.at(1))});
        const QString path = ZKTest::scratchDir() + QStringLiteral("/lost.klpr");
        QFile::remove(path);
        ZKLocalFileStorage save(path);
        QVERIFY(save.save(&project, false));

        // Same ids as m_first but the new path, so the entry loads the changed copy.
        ProjectFile lost = m_first;
        lost.path = path;
        ZKExportBin bin;
        bin.addEntry(entryOf(lost, 10112, m_first.groupId), -1);
        ZKExportBinParser parser;
        parser.setBin(&bin);
        QCOMPARE(runSteps(parser).code, 0);
        // The unknown id is skipped without an error; s2 comes out forwards as {1.2, 1.5}, then
        // s1.
        QCOMPARE(spansOf(parser.intervals()), (Spans{{1.2, 1.5}, {65.9, 75.4}}));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("message");
        // The row sets an object type the parser does not accept; the message includes the number.
        QTest::newRow("utterance") << "type" << "Undefined object type:10143";
        // The test replaces %1 with the missing object id and %2 with the project id; the double
        // spaces are part of the expected text.
        QTest::newRow("segment") << "segment" << "Failed to find segment %1  prj:%2";
        QTest::newRow("group") << "group" << "Failed to find segment group %1  prj:%2";
        QTest::newRow("timeline") << "timeline" << "Active timeline not set for project - %2";
        QTest::newRow("media") << "media" << "Failed to find video file for project - %2";
    }

    void failures()
    {
        QFETCH(QString, case_);
        QFETCH(QString, message);
        const QString missingId = QStringLiteral("ffff0000ffff0000ffff0000ffff0000");
        // Only the timeline case uses the two-timeline project; the rest use m_first.
        const ProjectFile &file = case_ == QLatin1String("timeline") ? m_twoCoders : m_first;
        ZKExportBin bin;
        // A good entry first: its clips stay after the failure.
        bin.addEntry(entryOf(file, 10055, file.labelId), -1);
        // By default the bad entry is a segment entry with an id nothing has; the type and group
        // cases change only its type.
        ZKExportBinEntry bad = entryOf(file, 10033, missingId);
        if (case_ == QLatin1String("type"))
            bad.objType = 10143;
        else if (case_ == QLatin1String("group"))
            bad.objType = 10112;
        bin.addEntry(bad, -1);
        ZKExportBinParser parser;
        parser.setBin(&bin);
        QCOMPARE(parser.openProjects().code, 0);
        // In the media case gatherVideoFiles is skipped, so the project has no media entry when
        // buildIntervals looks for one.
        if (case_ != QLatin1String("media"))
            QCOMPARE(parser.gatherVideoFiles().code, 0);
        const ZK::Error error = parser.buildIntervals();
        QCOMPARE(error.code, 1);
        QCOMPARE(error.message, message.replace(QStringLiteral("%1"), missingId).replace(QStringLiteral("%2"), file.id));
        // When the second entry is the one that fails, the first entry's three label clips stay.
        // The timeline and media failures hit the first entry too, since both entries share one
        // project, so none are built.
        const bool firstBuilt = case_ != QLatin1String("timeline") && case_ != QLatin1String("media");
        QCOMPARE(parser.intervals().size(), firstBuilt ? 3 : 0);
    }

    void hasOnlineEntries_data()
    {
        QTest::addColumn<bool>("withModel");
        QTest::addColumn<QList<int>>("onlineIds"); // -2: a local entry with online id 7
        QTest::addColumn<bool>("expected");
        // With no bin set, the parser reports no online entries.
        QTest::newRow("no model") << false << QList<int>{} << false;
        QTest::newRow("empty") << true << QList<int>{} << false;
        // A local entry stays local even with an online id of 7, as long as its file path is set.
        QTest::newRow("local only") << true << QList<int>{-1, -2} << false;
        QTest::newRow("one online") << true << QList<int>{-1, 12} << true;
        // An online id of 0 still counts once the file path is cleared.
        QTest::newRow("online id 0") << true << QList<int>{0} << true;
    }

    void hasOnlineEntries()
    {
        QFETCH(bool, withModel);
        QFETCH(QList<int>, onlineIds);
        QFETCH(bool, expected);
        ZKExportBin bin;
        for (int id : onlineIds) {
            ZKExportBinEntry entry = entryOf(m_first, 10033, m_first.segmentIds.at(0));
            if (id == -2) {
                entry.prjOid = 7;
            } else if (id >= 0) {
                // Clearing the file path leaves the entry with only its online id.
                entry.prjFile.clear();
                entry.prjOid = id;
            }
            bin.addEntry(entry, -1);
        }
        ZKExportBinParser parser;
        if (withModel)
            parser.setBin(&bin);
        QCOMPARE(parser.hasOnlineEntries(), expected);
    }

    // An online project: loaded from the service, its video downloaded into a
    // temporary copy that clear() removes; a cached video is copied, not
    // downloaded again, and the cache stays as it was.
    void onlineProjectAndVideo()
    {
        ZKServiceStandIn standIn;
        QVERIFY2(standIn.startTrusted(), qPrintable(standIn.errorString()));
        // A long network wait, so slow fixture requests do not time out.
        ZKNetInterface::setWaitTimeoutMs(30000);
        QVERIFY(standIn.seed(QJsonObject{{"users", QJsonArray{QJsonObject{{"name", "Ann"}, {"password", "a"}}}}})
                    .value("ok")
                    .toBool());

        // Ann's timeline with one segment, stored as her user file.
        ZKProject::Timeline timeline;
        timeline.setId(ZKProject::createId());
        timeline.setOwner(ZKProject::Id(QStringLiteral("Ann")));
        ZKProject::Label *label = timeline.addLabel();
        label->setName(QStringLiteral("Online"), false);
        ZKProject::Segment *segment = label->addSegment();
        segment->setStart(0.25, false);
        segment->setEnd(1.25, false);
        QByteArray document;
        // The timeline is serialized compressed and base64-encoded into the seed as Ann's user
        // file, keyed by the timeline id.
        ZKJsonSerializer(ZKJsonSerializer::CompressedMode).serializeTimeline(&timeline, document);
        const QJsonObject seeded = standIn.seed(QJsonObject{
            {"videos", QJsonArray{QJsonObject{{"owner", "Ann"}, {"media", QJsonObject{{"file", m_video}}}}}},
            {"projects", QJsonArray{QJsonObject{
                             {"owner", "Ann"},
                             {"title", "Remote"},
                             {"video", 0},
                             {"userfiles", QJsonArray{QJsonObject{{"owner", "Ann"},
                                                                  {"fileuuid", timeline.id().text()},
                                                                  {"data", QString::fromLatin1(document.toBase64())}}}}}}}});
        // The seed reply gives the created video's id, used later for the cache path, and the
        // project's id and uuid used in the entry.
        const int videoId = seeded.value("videos").toArray().at(0).toInt();
        const QJsonObject project = seeded.value("projects").toArray().at(0).toObject();

        ZKSession session;
        // Logged in as Ann, so the parser can reach the service for her project and video.
        ZKStandInSession::logIn(session, standIn, QStringLiteral("Ann"));

        ZKExportBin bin;
        // No file path, only an online id and uuid, so the entry counts as online.
        ZKExportBinEntry entry;
        entry.prjOid = project.value("id").toInt();
        entry.prjUuid = project.value("uuid").toString();
        entry.objType = 10055;
        entry.objUuid = label->id().text();
        bin.addEntry(entry, -1);
        ZKExportBinParser parser;
        parser.setBin(&bin);
        parser.setSession(&session);
        QVERIFY(parser.hasOnlineEntries());

        const ZK::Error error = runSteps(parser);
        QVERIFY2(error.isOk(), qPrintable(error.message));
        QCOMPARE(parser.projects().size(), 1);
        // The loaded project's active user is the logged-in user.
        QCOMPARE(parser.projects().first()->state()->activeUser(), QStringLiteral("Ann"));
        // The download leaves two temporary files: the copy first and its ".seg" sibling second.
        QCOMPARE(parser.tempFiles().size(), 2);
        const QString copy = parser.tempFiles().at(0);
        QCOMPARE(parser.tempFiles().at(1), copy + QStringLiteral(".seg"));
        // The downloaded copy matches the source video byte for byte.
        QCOMPARE(fileMd5Hex(copy), fileMd5Hex(m_video));
        QCOMPARE(spansOf(parser.intervals()), (Spans{{0.25, 1.25}}));
        QCOMPARE(parser.intervals().first().inputPath, copy);

        // The next export starts clean: the earlier copy is gone.
        QVERIFY(QFile::exists(copy));
        // clear() deletes the temporary files and drops the loaded projects.
        parser.clear();
        QVERIFY(!QFile::exists(copy));
        QVERIFY(!QFile::exists(copy + QStringLiteral(".seg")));
        QVERIFY(parser.projects().isEmpty());

        // A complete cached video is the project's own video: it is read as
        // it stands, nothing is read from the media link, and the cache is
        // left as it was.
        const QString cacheDir = dataDir() + QStringLiteral("/zkcache");
        // The cache lives under the data directory; the path for this video comes from its id.
        QDir().mkpath(cacheDir);
        const QString cache = cacheFilePath(videoId, cacheDir);
        // Old cache files are removed so the download below writes them fresh.
        QFile::remove(cache);
        QFile::remove(cache + QStringLiteral(".seg"));
        {
            ZKVideoDownloaderDlg downloader;
            QVERIFY(downloader.download(videoId, cache, &session));
        }
        const QString cacheMd5 = fileMd5Hex(cache);
        const QString indexMd5 = fileMd5Hex(cache + QStringLiteral(".seg"));
        // Only requests made after this point are checked, and none of them may fetch media.
        const int since = standIn.requestCount();
        QCOMPARE(runSteps(parser).code, 0);
        for (const ZKServiceStandIn::Request &request : standIn.requests(since))
            QVERIFY2(!request.path.startsWith(QStringLiteral("/media/")), qPrintable(request.target));
        // No temporary copy: the clip reads the cache file directly.
        QVERIFY(parser.tempFiles().isEmpty());
        QCOMPARE(parser.intervals().first().inputPath, cache);
        QCOMPARE(fileMd5Hex(cache), fileMd5Hex(m_video));
        // Both the cache and its ".seg" file are unchanged after the export.
        QCOMPARE(fileMd5Hex(cache), cacheMd5);
        QCOMPARE(fileMd5Hex(cache + QStringLiteral(".seg")), indexMd5);
        // Removes what this export loaded before the test ends.
        parser.clear();
    }

    void refusedDownloadFails()
    {
        // No session: no link to the video, so no media for the project.
        ZKServiceStandIn standIn;
        // A plain start, unlike the trusted start of the previous test.
        QVERIFY2(standIn.start(), qPrintable(standIn.errorString()));
        ZKProject::Project project;
        project.setId(ZKProject::createId());
        project.setTitle(QStringLiteral("Lost media"), false);
        project.resetWithEmptyTimeline();
        // A video id plus a local path that does not exist, so the media has to be fetched through
        // the service.
        project.setVideoId(4242, false);
        project.setVideoPath(ZKTest::scratchDir() + QStringLiteral("/gone.webm"), false);
        const QString path = ZKTest::scratchDir() + QStringLiteral("/lostmedia.klpr");
        QFile::remove(path);
        ZKLocalFileStorage storage(path);
        QVERIFY(storage.save(&project, false));

        ZKSession session;
        session.setServiceUrl(standIn.refusedUrl());
        ZKExportBin bin;
        ZKExportBinEntry entry;
        entry.prjFile = path;
        entry.prjUuid = project.id().text();
        entry.objType = 10033;
        // No object id is set; only the first two steps run, so the object is never looked up.
        bin.addEntry(entry, -1);
        ZKExportBinParser parser;
        parser.setBin(&bin);
        parser.setSession(&session);
        QCOMPARE(parser.openProjects().code, 0);
        const ZK::Error error = parser.gatherVideoFiles();
        QCOMPARE(error.code, 1);
        // The message names the video id that could not be fetched.
        QCOMPARE(error.message, QStringLiteral("Failed to download video (ID: 4242)"));
        const QStringList temporary = parser.tempFiles();
        // Two temporary files are recorded even though the download failed, and clear() removes
        // both.
        QCOMPARE(temporary.size(), 2);
        parser.clear();
        for (const QString &file : temporary)
            QVERIFY(!QFile::exists(file));
    }
};

// The test class is declared in this .cpp file, so its moc output is included here to build its
// Q_OBJECT code.
QTEST_MAIN(TestZKExportBinParser)
#include "tst_zkexportbinparser.moc"
