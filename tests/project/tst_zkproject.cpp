#include <QtTest>

#include "zklabel.h"
#include "zkproject.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zkstorageinterface.h"
#include "zktempfiles.h"
#include "zktimeline.h"
#include "zkutils.h"
#include "zkutterance.h"

using namespace ZKProject;

namespace {

// Records the state's busy flag while it loads, and what it was asked.
class RecordingStorage : public StorageInterface
{
public:
    bool save(Project *, bool) override { return false; }
    bool load(Project *project, bool refresh) override
    {
        busyDuringLoad = project->state()->isBusy();
        offlineUserDuringLoad = project->offlineUser();
        refreshed = refresh;
        return result;
    }
    bool result = true;
    bool busyDuringLoad = false;
    bool refreshed = false;
    QString offlineUserDuringLoad;
};

Segment *addClosed(Label *label, const char *id, double start, double end)
{
    Segment *segment = label->addSegment(Id(id));
    segment->setStart(start, false);
    segment->setEnd(end, false);
    return segment;
}

// The timeline whose checksum tst_zktimeline checks against an outside MD5.
Timeline *referenceTimeline()
{
    auto *timeline = new Timeline;
    timeline->setId(Id("T1"));
    timeline->setOwner(Id("Anna"));
    Label *label = timeline->addLabel(Id("L1"));
    label->setName(QStringLiteral("Run"));
    label->setDescription(QStringLiteral("fast"));
    label->setColor(QColor(255, 0, 0, 128));
    label->setKey(QLatin1Char('R'));
    label->setSortOrder(3);
    addClosed(label, "s1", 1.5, 3);
    Utterance *utterance = timeline->addUtterance(Id("u1"));
    utterance->setText(QStringLiteral("Hello"));
    utterance->setSpeaker(QStringLiteral("Anna"));
    utterance->setStart(10);
    utterance->setEnd(12.5);
    SegmentGroup *group = timeline->addSegmentGroup(Id("g1"));
    group->setName(QStringLiteral("Clips"));
    group->setSegmentIds({Id("a"), Id("b")});
    timeline->hideSegment(Id("s9"));
    timeline->hideLabel(Id("L7"));
    timeline->hideUtterance(Id("u1"));
    timeline->setBinaryData(QStringLiteral("drawing"), QByteArrayLiteral("abc"));
    timeline->hideUtteranceUser(Id("carl"));
    timeline->hideUtteranceUser(Id("Bob"));
    return timeline;
}

} // namespace

class TestZKProject : public QObject
{
    Q_OBJECT

private slots:
    void clearGivesDefaults()
    {
        Project project;
        QCOMPARE(project.type(), 58);
        project.setId(Id("p"));
        project.setTitle(QStringLiteral("t"));
        QVERIFY(project.isValid());
        project.setOnlineId(12);
        project.setVideoId(3);
        project.setMaxTextLineWidth(10);
        project.setUseRelativePath(false);
        project.setWorkingCopy(true);
        project.state()->setProjectFilePath(QStringLiteral("/x.klpr"));
        project.timelines()->addTimeline(referenceTimeline());
        project.clear();
        QVERIFY(!project.isValid());
        QCOMPARE(project.onlineId(), -1);
        QCOMPARE(project.videoId(), -1);
        QCOMPARE(project.maxTextLineWidth(), 2147483647);
        QVERIFY(project.useRelativePath());
        QVERIFY(project.isWorkingCopy());
        QVERIFY(project.state()->projectFilePath().isEmpty());
        QCOMPARE(project.timelines()->timelineCount(), 0);
    }

    void clearRemovesExtractedVideoUnlessWorkingCopy()
    {
        const QString kept = getTempFileName(QStringLiteral("kept.mp4"));
        const QString removed = getTempFileName(QStringLiteral("removed.mp4"));
        QVERIFY(writeFile(kept, "v"));
        QVERIFY(writeFile(removed, "v"));
        {
            Project copy;
            copy.setWorkingCopy(true);
            copy.setEmbeddedVideoPath(kept);
            copy.clear();
        }
        QVERIFY(QFile::exists(kept));
        Project project;
        project.setEmbeddedVideoPath(removed);
        project.clear();
        QVERIFY(!QFile::exists(removed));
        // A path that is not one of the program's temporary files is never removed.
        const QString outside = QDir::homePath() + QStringLiteral("/outside.mp4");
        QVERIFY(writeFile(outside, "v"));
        project.setEmbeddedVideoPath(outside);
        project.clear();
        QVERIFY(QFile::exists(outside));
    }

    void checksum()
    {
        Project project;
        project.setId(Id("P1"));
        project.setVideoPath(QStringLiteral("/v/a.mp4"));
        project.setTitle(QStringLiteral("Title"));
        project.setDescription(QStringLiteral("Desc"));
        project.setProjectType(1);
        project.setMaxTextLineWidth(80);
        project.setOnlineId(99);
        project.setOwner(Id("someone"));
        project.state()->setActiveUser(QStringLiteral("anna"));
        project.timelines()->addTimeline(referenceTimeline());
        Timeline *other = new Timeline;
        other->setId(Id("T0"));
        other->setOwner(Id("bob"));
        project.timelines()->addTimeline(other);
        // md5("P1-1/v/a.mp41TitleDesc180" + checksum of the reference timeline),
        // computed outside the program.
        const QString expected = QStringLiteral("42f2b7e4c210e30b59ed73bec4316baf");
        QCOMPARE(project.checksum(false), expected);

        addClosed(other->addLabel(Id("x")), "y", 1, 2);
        QCOMPARE(project.checksum(false), expected);

        Label *own = project.timelines()->timeline(Id("T1"))->label(Id("L1"));
        Segment *open = addClosed(own, "rec", 4, Segment::openEnd);
        QCOMPARE(project.checksum(false), expected);
        QVERIFY(project.checksum(true) != expected);
        open->setEnd(5, false);
        QVERIFY(project.checksum(false) != expected);
    }

    void copyFrom()
    {
        Project source;
        source.setId(Id("P"));
        source.setTitle(QStringLiteral("t"));
        source.setOnlineId(5);
        source.setOfflineUser(QStringLiteral("o"));
        source.setEmbeddedVideoPath(QStringLiteral("/e.mp4"));
        source.setTimelineIds({Id("T1")});
        source.timelines()->addTimeline(referenceTimeline());
        source.state()->setActiveUser(QStringLiteral("anna"));
        Project copy;
        copy.setWorkingCopy(true);
        copy.state()->setActiveUser(QStringLiteral("anna"));
        QVERIFY(copy.copyFrom(&source));
        QCOMPARE(copy.checksum(true), source.checksum(true));
        QCOMPARE(copy.onlineId(), 5);
        QCOMPARE(copy.offlineUser(), QStringLiteral("o"));
        QCOMPARE(copy.timelineIds(), QList<Id>{Id("T1")});
        QVERIFY(copy.timelines()->timeline(Id("T1")) != source.timelines()->timeline(Id("T1")));
        QVERIFY(copy.isWorkingCopy());
        QVERIFY(!copy.copyFrom(source.timelines()->timeline(Id("T1"))));
        copy.setEmbeddedVideoPath(QString());
    }

    // What the online storage relies on: a project copy takes the id and
    // every timeline; a timeline copied into keeps its own online file id and
    // MD5 (the storage sets them from the service's listing).
    void copyFromForTheOnlineStorage()
    {
        Project source;
        source.setId(Id("5b0c"));
        Timeline *first = referenceTimeline();
        first->setOnlineFileId(11);
        first->setOnlineContentChecksum(QStringLiteral("aaaa"));
        source.timelines()->addTimeline(first);
        auto *second = new Timeline;
        second->setId(Id("T2"));
        second->setOwner(Id("Bob"));
        source.timelines()->addTimeline(second);
        source.setTimelineIds({Id("T1"), Id("T2")});

        Project copy;
        copy.timelines()->addTimeline(new Timeline);
        QVERIFY(copy.copyFrom(&source));
        QCOMPARE(copy.id().text(), QStringLiteral("5b0c"));
        QCOMPARE(copy.timelines()->timelineCount(), 2);
        QCOMPARE(copy.timelines()->timeline(Id("T1"))->checksum(true), first->checksum(true));
        QCOMPARE(copy.timelines()->timeline(Id("T2"))->owner().text(), QStringLiteral("Bob"));

        Timeline target;
        target.setOnlineFileId(42);
        target.setOnlineContentChecksum(QStringLiteral("bbbb"));
        QVERIFY(target.copyFrom(first));
        QCOMPARE(target.id().text(), QStringLiteral("T1"));
        QCOMPARE(target.onlineFileId(), qint64(42));
        QCOMPARE(target.onlineContentChecksum(), QStringLiteral("bbbb"));
    }

    void resetWithEmptyTimeline()
    {
        Project project;
        project.setOwner(Id("x"));
        project.setTimelineIds({Id("a"), Id("b")});
        project.timelines()->addTimeline(referenceTimeline());
        project.resetWithEmptyTimeline();
        QCOMPARE(project.timelines()->timelineCount(), 1);
        Timeline *timeline = project.timelines()->timelines().first();
        QVERIFY(timeline->owner().isEmpty());
        QCOMPARE(timeline->labels().size(), 4);
        QCOMPARE(timeline->segmentGroups().size(), 2);
        QCOMPARE(project.timelineIds(), QList<Id>{timeline->id()});
        QVERIFY(project.owner().isEmpty());
    }

    void projectSignals()
    {
        Project project;
        QSignalSpy changed(&project, &Project::changed);
        QSignalSpy type(&project, &Project::projectTypeChanged);
        project.setTitle(QStringLiteral("a"));
        project.setDescription(QStringLiteral("b"));
        project.setVideoId(1);
        project.setVideoPath(QStringLiteral("c"));
        project.setVideoPath(QStringLiteral("d"), false);
        project.setProjectType(1);
        project.setMaxTextLineWidth(3);
        QCOMPARE(changed.count(), 4);
        QCOMPARE(type.count(), 2);
    }

    void stateReset()
    {
        State state;
        state.setActiveUser(QStringLiteral("me"));
        state.setSeekPos(12);
        state.setSavedChecksum(QStringLiteral("abc"));
        state.setLoopLength(1);
        state.setShowHiddenUtterances(false);
        state.setBusy(true);
        state.setActiveDrawingTimeline(QStringLiteral("t"));
        QStringList order;
        connect(&state, &State::changed, this, [&] { order << QStringLiteral("changed"); });
        connect(&state, &State::activeDrawingTimelineChanged, this, [&] { order << QStringLiteral("drawing"); });
        state.reset(true);
        QCOMPARE(order, (QStringList{"changed", "drawing"}));
        QCOMPARE(state.activeUser(), QStringLiteral("me"));
        QCOMPARE(state.seekPos(), 12.0);
        QCOMPARE(state.savedChecksum(), QStringLiteral("abc"));
        QCOMPARE(state.loopLength(), 6.0);
        QVERIFY(state.showHiddenUtterances());
        QVERIFY(!state.isBusy());
        QVERIFY(state.activeDrawingTimeline().isEmpty());
        order.clear();
        state.reset(false);
        QVERIFY(order.isEmpty());
    }

    void stateSignals()
    {
        State state;
        QSignalSpy changed(&state, &State::changed);
        QSignalSpy position(&state, &State::currentPosChanged);
        QSignalSpy utterances(&state, &State::utterancesChanged);
        QSignalSpy users(&state, &State::displayedTimelineUsersChanged);
        state.setCurrentPos(3);
        state.setShowHiddenUtterances(false);
        state.setLoopEnabled(true);
        state.setDisplayedTimelineUsers({QStringLiteral("a")});
        QCOMPARE(position.count(), 1);
        QCOMPARE(utterances.count(), 1);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(users.count(), 1);
    }

    void loadProjectBusyBracket()
    {
        Project project;
        project.setOfflineUser(QStringLiteral("someone"));
        RecordingStorage storage;
        QList<bool> busyAtSignal;
        connect(project.state(), &State::changed, this, [&] { busyAtSignal << project.state()->isBusy(); });
        QVERIFY(storage.loadProject(&project));
        QCOMPARE(busyAtSignal, (QList<bool>{true, false}));
        QVERIFY(storage.busyDuringLoad);
        QVERIFY(!storage.refreshed);
        QVERIFY(storage.offlineUserDuringLoad.isEmpty());

        busyAtSignal.clear();
        project.setOfflineUser(QStringLiteral("kept"));
        storage.result = false;
        QVERIFY(!storage.refreshProject(&project));
        QVERIFY(storage.refreshed);
        QCOMPARE(storage.offlineUserDuringLoad, QStringLiteral("kept"));
        QCOMPARE(busyAtSignal, (QList<bool>{true, false}));

        // A caller that set busy itself gets no signals and keeps busy set.
        project.state()->setBusy(true, false);
        busyAtSignal.clear();
        storage.result = true;
        QVERIFY(storage.loadProject(&project));
        QVERIFY(busyAtSignal.isEmpty());
        QVERIFY(project.state()->isBusy());
    }
};

QTEST_GUILESS_MAIN(TestZKProject)
#include "tst_zkproject.moc"
