/*
 * Tests the project model: clearing, copying, resetting, the signals of Project and State, the
 * busy bracket around StorageInterface loads, and above all the checksums. The main data-driven
 * test builds a fresh ChecksumFixture for each named edit in checksumEdits, applies the edit, and
 * compares every label, timeline and project checksum the model reports with the ones
 * ZKReferenceChecksum computes from scratch. Any checksum the model caches must therefore stay
 * correct after every kind of edit. RecordingStorage stands in for a real storage so the tests can
 * see the state in the middle of a load.
 */
#include <QtTest>

#include <functional>

#include "tst_zkproject_reference.h"
#include "zkjsonserializer.h"
#include "zklabel.h"
#include "zkproject.h"
#include "zkprojecthistory.h"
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
    // Save always fails; only the load path is exercised.
    bool save(Project *, bool) override { return false; }
    bool load(Project *project, bool refresh) override
    {
        // These values are captured at the moment the load wrapper calls load, so the test can
        // check what the wrapper set up before the call.
        busyDuringLoad = project->state()->isBusy();
        offlineUserDuringLoad = project->offlineUser();
        refreshed = refresh;
        return result;
    }
    // Setting this to false makes the load fail, so a test can check that busy is still cleared
    // afterwards.
    bool result = true;
    bool busyDuringLoad = false;
    bool refreshed = false;
    QString offlineUserDuringLoad;
};

// The false second argument to setStart/setEnd is the variant the edit list calls silent. Despite
// the name, passing Segment::openEnd as end creates an open segment, as the fixture and the "open
// segment" edit do.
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
    // The timeline is created on the heap without a parent, and callers pass it to addTimeline.
    // Its owner "Anna" matches the active user "anna" in the checksum test only under a
    // case-insensitive comparison.
    auto *timeline = new Timeline;
    timeline->setId(Id("T1"));
    timeline->setOwner(Id("Anna"));
    Label *label = timeline->addLabel(Id("L1"));
    label->setName(QStringLiteral("Run"));
    label->setDescription(QStringLiteral("fast"));
    // The alpha of 128 must not affect the checksum, because the reference label checksum forces
    // the alpha bits to opaque.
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
    // The hidden segment and label ids name no item in this timeline, while u1 is a real
    // utterance; all of them enter the checksum either way.
    timeline->hideSegment(Id("s9"));
    timeline->hideLabel(Id("L7"));
    timeline->hideUtterance(Id("u1"));
    timeline->setBinaryData(QStringLiteral("drawing"), QByteArrayLiteral("abc"));
    // The hidden users are given in mixed case because the reference lowercases them before
    // sorting.
    timeline->hideUtteranceUser(Id("carl"));
    timeline->hideUtteranceUser(Id("Bob"));
    return timeline;
}

// A project of a few hundred segments: two timelines of the active user (one
// spelled in capitals), one of another user, labels with open segments, the
// drawing label, utterances, groups, hidden items and an attachment. The undo
// history watches it and holds two snapshots (title "first", then "second").
struct ChecksumFixture
{
    // Both owners "Me" and "ME" match the active user "me" case-insensitively, so two timelines
    // count as the user's own and the "other" timeline does not.
    ChecksumFixture()
    {
        project.setId(Id("P"));
        project.setTitle(QStringLiteral("first"));
        project.setVideoPath(QStringLiteral("/media/v.mp4"));
        project.state()->setActiveUser(QStringLiteral("me"));
        const struct
        {
            const char *id;
            const char *owner;
        } timelines[] = {{"T-me", "Me"}, {"A-me", "ME"}, {"T-other", "other"}};
        // One counter runs across all three timelines, so segment and utterance ids are unique in
        // the whole project. The first timeline's segments use 0–159 and its utterances 160–167;
        // the second continues from 168.
        int serial = 0;
        for (const auto &entry : timelines) {
            auto *timeline = new Timeline;
            timeline->setId(Id(entry.id));
            timeline->setOwner(Id(entry.owner));
            // Each timeline gets four labels of 40 segments, 160 in all. Sort orders run 4, 3, 2,
            // 1, the reverse of the id order, and only L2 gets a translucent colour.
            for (int l = 0; l < 4; ++l) {
                Label *label = timeline->addLabel(Id(QStringLiteral("L%1").arg(l)));
                label->setName(QStringLiteral("Label %1").arg(l), false);
                label->setColor(QColor::fromHsv(l * 60, 200, 200, l == 2 ? 128 : 255), false);
                label->setKey(QChar(ushort('A' + l)), false);
                label->setSortOrder(4 - l, false);
                for (int k = 0; k < 40; ++k) {
                    // The id is the serial in base 36, right-aligned in a field of width 4 and
                    // padded with spaces. For serial 37 it is "s" followed by two spaces and "11".
                    Segment *segment = label->addSegment(Id(QStringLiteral("s%1").arg(serial++, 4, 36)));
                    // Example: k=1, l=2 gives the segment 9.25 to 12.375. Both bounds print
                    // exactly under the reference's %g formatting.
                    segment->setStart(k * 7.25 + l, false);
                    segment->setEnd(k * 7.25 + l + 3.125, false);
                    // Every sixth segment (k = 0, 6, …, 36, seven per label) gets a non-ASCII
                    // description, so the UTF-8 encoding used in the hash matters.
                    if (k % 6 == 0)
                        segment->setDescription(QStringLiteral("note \u00e9 %1").arg(k), false);
                }
            }
            // This open-ended segment makes L1's checksum differ between includeOpen true and
            // false.
            addClosed(timeline->label(Id("L1")), "open1", 500, Segment::openEnd);
            // The drawing label is left out of the reference timeline checksum, but the per-label
            // comparison in the test still checks it.
            Label *drawing = timeline->addLabel(Id(Label::drawingLabelId()));
            addClosed(drawing, "d1", 2, 4);
            for (int u = 0; u < 8; ++u) {
                Utterance *utterance = timeline->addUtterance(Id(QStringLiteral("u%1").arg(serial++)));
                utterance->setStart(u * 11.5);
                utterance->setEnd(u * 11.5 + 4);
                utterance->setText(QStringLiteral("words %1").arg(u));
                utterance->setSpeaker(QStringLiteral("Spk"));
            }
            // The first default group is then given segment ids so that groups contribute to the
            // checksum.
            timeline->createDefaultSegmentGroups();
            timeline->segmentGroup(timeline->segmentGroupIds().first())->setSegmentIds({Id("s1"), Id("s2")});
            timeline->hideSegment(Id("s3"));
            timeline->hideLabel(Id("L3"));
            timeline->hideUtterance(Id("u0"));
            timeline->hideUtteranceUser(Id("Other"));
            timeline->setBinaryData(QStringLiteral("drawing"), QByteArrayLiteral("\x01\x02strokes"));
            project.timelines()->addTimeline(timeline);
        }
        project.setTimelineIds(project.timelines()->timelineIdsOfUsers({}));

        // The history is attached only after the project is complete. The one-hour interval keeps
        // the timer from firing during a test, so snapshots are taken only by these direct calls.
        // The test expects a count of 2, so the third call, with nothing changed since the second,
        // must not add a snapshot.
        history.setProject(&project);
        history.setCheckInterval(3600 * 1000);
        history.onCheckTimeout();
        project.setTitle(QStringLiteral("second"));
        history.onCheckTimeout();
        history.onCheckTimeout();
    }

    // These helpers look the item up by id on every call instead of keeping pointers, because
    // edits delete, rename or replace items.
    Timeline *own() const { return project.timelines()->timeline(Id("T-me")); }
    Timeline *other() const { return project.timelines()->timeline(Id("T-other")); }
    Label *label(const char *id = "L0") const { return own()->label(Id(id)); }
    // Index 5 picks a segment in the middle of the label, well away from the open one.
    Segment *segment(const char *labelId = "L0") const { return label(labelId)->segments().at(5); }

    // The project is declared before the history, so the history is destroyed first, while the
    // project it watches still exists.
    Project project;
    ZKProjectHistory history;
};

using Edit = std::function<void(ChecksumFixture &)>;

// Every kind of edit of the model, by name.
const QMap<QString, Edit> &checksumEdits()
{
    // The map is built once and shared. Each edit receives the fixture it must change, so every
    // test row starts from a fresh model. QMap keeps the keys sorted, so the data rows come out in
    // alphabetical order.
    static const QMap<QString, Edit> edits{
        {"nothing", [](ChecksumFixture &) {}},
        {"add segment", [](ChecksumFixture &f) { addClosed(f.label(), "new", 900, 901); }},
        {"add segment with signals",
         [](ChecksumFixture &f) {
             // Unlike addClosed, this uses the id-less addSegment and the default signalling
             // setters, so the edit reaches the model through its notifying path.
             Segment *segment = f.label()->addSegment();
             segment->setStart(900);
             segment->setEnd(902.5);
         }},
        {"move segment", [](ChecksumFixture &f) { f.segment()->setStart(f.segment()->start() + 0.5); }},
        {"move segment silently", [](ChecksumFixture &f) { f.segment()->setEnd(f.segment()->end() + 1, false); }},
        {"describe segment", [](ChecksumFixture &f) { f.segment()->setDescription(QStringLiteral("x"), false); }},
        {"copy segment", [](ChecksumFixture &f) { f.segment()->copyFrom(f.segment("L2")); }},
        {"open segment", [](ChecksumFixture &f) { addClosed(f.label(), "rec", 950, Segment::openEnd); }},
        {"close open segment", [](ChecksumFixture &f) { f.label("L1")->closeOpenSegments(510); }},
        {"recolour label", [](ChecksumFixture &f) { f.label()->setColor(QColor(1, 2, 3)); }},
        {"recolour alpha only", [](ChecksumFixture &f) { f.label()->setColor(QColor::fromHsv(0, 200, 200, 7)); }},
        {"rename label", [](ChecksumFixture &f) { f.label()->setName(QStringLiteral("renamed"), false); }},
        {"describe label", [](ChecksumFixture &f) { f.label()->setDescription(QStringLiteral("d")); }},
        {"rekey label", [](ChecksumFixture &f) { f.label()->setKey(QLatin1Char('Z'), false); }},
        {"resort label", [](ChecksumFixture &f) { f.label()->setSortOrder(77); }},
        {"copy label", [](ChecksumFixture &f) { f.label()->copyFrom(f.other()->label(Id("L2"))); }},
        {"delete segment", [](ChecksumFixture &f) { delete f.segment(); }},
        {"delete segment later",
         [](ChecksumFixture &f) {
             // deleteLater only queues the deletion. Flushing DeferredDelete events makes it
             // happen before the checksums are compared.
             f.segment()->deleteLater();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         }},
        {"remove open segments",
         [](ChecksumFixture &f) {
             // Pending deferred deletions are flushed here too, so any removal the call queues is
             // complete before the comparison.
             f.own()->removeOpenSegments();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         }},
        {"delete all segments of label", [](ChecksumFixture &f) { f.label()->deleteAllSegments(); }},
        {"delete label", [](ChecksumFixture &f) { delete f.label(); }},
        {"add label", [](ChecksumFixture &f) { f.own()->addLabel(Id("L9"))->setName(QStringLiteral("nine")); }},
        {"drawing label gains segment",
         [](ChecksumFixture &f) { addClosed(f.label("DrawingLblId"), "d2", 8, 9); }},
        {"edit utterance", [](ChecksumFixture &f) { f.own()->utterances().at(2)->setText(QStringLiteral("t")); }},
        {"time utterance", [](ChecksumFixture &f) { f.own()->utterances().at(3)->setEnd(99.5); }},
        {"add utterance", [](ChecksumFixture &f) { f.own()->addUtteranceAt(3.5); }},
        {"delete utterance", [](ChecksumFixture &f) { delete f.own()->utterances().at(1); }},
        {"complete utterances", [](ChecksumFixture &f) {
             // An utterance is added at 40 and then completed at 45, so the completion path has
             // something to change.
             f.own()->addUtteranceAt(40);
             f.own()->completeOpenUtterances(45);
         }},
        {"rename group", [](ChecksumFixture &f) { f.own()->segmentGroups().at(0)->setName(QStringLiteral("g")); }},
        {"regroup segments", [](ChecksumFixture &f) { f.own()->segmentGroups().at(1)->setSegmentIds({Id("s9")}); }},
        {"delete group", [](ChecksumFixture &f) { delete f.own()->segmentGroups().at(0); }},
        {"hide segment", [](ChecksumFixture &f) { f.own()->hideSegment(Id("s7")); }},
        {"show segment", [](ChecksumFixture &f) { f.own()->showSegment(Id("s3")); }},
        {"hide label", [](ChecksumFixture &f) { f.own()->hideLabel(Id("L0")); }},
        {"show label", [](ChecksumFixture &f) { f.own()->showLabel(Id("L3")); }},
        {"hide utterance", [](ChecksumFixture &f) { f.own()->hideUtterance(Id("u5")); }},
        {"hide utterance user", [](ChecksumFixture &f) { f.own()->hideUtteranceUser(Id("Zed")); }},
        {"show utterance user", [](ChecksumFixture &f) { f.own()->showUtteranceUser(Id("other")); }},
        {"change drawing", [](ChecksumFixture &f) { f.own()->setBinaryData("drawing", QByteArrayLiteral("new")); }},
        {"remove drawing", [](ChecksumFixture &f) { f.own()->removeBinaryData(QStringLiteral("drawing")); }},
        {"change owner spelling", [](ChecksumFixture &f) { f.own()->setOwner(Id("mE")); }},
        {"hand timeline over", [](ChecksumFixture &f) { f.own()->setOwner(Id("someone")); }},
        {"rename timeline", [](ChecksumFixture &f) { f.own()->setId(Id("T-renamed")); }},
        {"blind flag", [](ChecksumFixture &f) { f.own()->setBlind(true); }},
        {"clear timeline", [](ChecksumFixture &f) { f.own()->clear(); }},
        {"default labels", [](ChecksumFixture &f) { f.own()->createDefaultLabels(); }},
        {"copy timeline", [](ChecksumFixture &f) { f.own()->copyFrom(f.other()); }},
        {"read timeline document",
         [](ChecksumFixture &f) {
             // The own timeline is rewritten through the JSON parser rather than through setters,
             // using the other user's serialized timeline.
             QByteArray document;
             ZKJsonSerializer serializer;
             serializer.serializeTimeline(f.other(), document);
             serializer.parseTimeline(document, f.own());
         }},
        {"merge timeline file",
         [](ChecksumFixture &f) {
             // This is the same round trip, but through the timeline-file format.
             QByteArray file;
             ZKJsonSerializer serializer;
             serializer.serializeTimelineFile(f.other(), file);
             serializer.parseTimelineFile(file, f.own());
         }},
        {"sync labels", [](ChecksumFixture &f) {
             // Another user's timeline is changed before the sync, so the checks then cover
             // whatever the sync alters in the active user's timelines.
             f.other()->addLabel(Id("L7"))->setName(QStringLiteral("seven"));
             f.project.timelines()->syncCurrentUserLabels();
         }},
        {"delete timeline", [](ChecksumFixture &f) { delete f.own(); }},
        {"add own timeline",
         [](ChecksumFixture &f) {
             // "B-me" becomes a third own timeline, ordered between "A-me" and "T-me" in the
             // reference's ordinal id sort.
             auto *timeline = new Timeline;
             timeline->setId(Id("B-me"));
             timeline->setOwner(Id("me"));
             addClosed(timeline->addLabel(Id("L0")), "b1", 1, 2);
             f.project.timelines()->addTimeline(timeline);
         }},
        {"other user's edit", [](ChecksumFixture &f) { addClosed(f.other()->label(Id("L0")), "o", 1, 2); }},
        {"switch active user", [](ChecksumFixture &f) { f.project.state()->setActiveUser(QStringLiteral("other")); }},
        {"project fields",
         [](ChecksumFixture &f) {
             // These fields all enter the project-level text of the reference checksum.
             f.project.setDescription(QStringLiteral("about"));
             f.project.setVideoId(12);
             f.project.setProjectType(1);
         }},
        {"copy project",
         [](ChecksumFixture &f) {
             // The edit reaches the fixture through two copyFrom calls: out into a working copy, a
             // label renamed there, then back.
             Project source;
             source.setWorkingCopy(true);
             source.copyFrom(&f.project);
             source.timelines()->timeline(Id("T-me"))->label(Id("L0"))->setName(QStringLiteral("copied"));
             f.project.copyFrom(&source);
         }},
        {"undo", [](ChecksumFixture &f) { f.history.restore(0); }},
        {"redo",
         [](ChecksumFixture &f) {
             // The checksum asked for between undo and redo computes any cached values for the
             // undone state, which the redo must then bring up to date.
             f.history.restore(0);
             f.project.checksum(false);
             f.history.restore(1);
         }},
        {"clear project", [](ChecksumFixture &f) { f.project.clear(); }},
    };
    return edits;
}

} // namespace

class TestZKProject : public QObject
{
    Q_OBJECT

private slots:
    // Every field is moved away from its default, a timeline is added, and clear must restore the
    // defaults. The expected type 58 is taken as given.
    void clearGivesDefaults()
    {
        Project project;
        QCOMPARE(project.type(), 58);
        project.setId(Id("p"));
        project.setTitle(QStringLiteral("t"));
        // The project counts as valid once it has an id and a title; after clear it must not.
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
        // 2147483647 is INT_MAX, the expected "no limit" width after clear.
        QCOMPARE(project.maxTextLineWidth(), 2147483647);
        QVERIFY(project.useRelativePath());
        // The working-copy flag is expected to survive clear, unlike the other fields.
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

    // Only the active user's timelines enter the project checksum: the reference timeline owned by
    // "Anna" does, and bob's "T0" does not.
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

        // An edit to bob's timeline must leave the project checksum unchanged.
        addClosed(other->addLabel(Id("x")), "y", 1, 2);
        QCOMPARE(project.checksum(false), expected);

        Label *own = project.timelines()->timeline(Id("T1"))->label(Id("L1"));
        // An open segment in an own label changes only the checksum that includes open segments,
        // until it is closed.
        Segment *open = addClosed(own, "rec", 4, Segment::openEnd);
        QCOMPARE(project.checksum(false), expected);
        QVERIFY(project.checksum(true) != expected);
        // Once its end is set, the segment counts as closed and changes the checksum even with
        // includeOpen false.
        open->setEnd(5, false);
        QVERIFY(project.checksum(false) != expected);
    }

    // The checksums the model keeps equal those computed from scratch after
    // every kind of edit, whether or not a checksum was asked for in between.
    void checksumsFollowEdits_data()
    {
        // There is one row per edit name, fed into checksumsFollowEdits.
        QTest::addColumn<QString>("edit");
        for (const QString &name : checksumEdits().keys())
            QTest::newRow(qPrintable(name)) << name;
    }
    void checksumsFollowEdits()
    {
        QFETCH(QString, edit);
        ChecksumFixture fixture;
        Project &project = fixture.project;
        // Before the edit, the fixture must match the reference and hold both snapshots, which the
        // undo and redo edits depend on.
        QCOMPARE(fixture.history.count(), 2);
        QCOMPARE(project.checksum(false), ZKReferenceChecksum::project(&project, false));
        QCOMPARE(project.checksum(true), ZKReferenceChecksum::project(&project, true));
        // A label asked for alone before the edit.
        fixture.label("L2")->checksum(true);

        // This runs the row's edit on this fixture only.
        checksumEdits().value(edit)(fixture);

        // All labels and timelines of every user are checked, not only the ones the project
        // checksum includes, so a stale cache anywhere fails.
        for (const bool includeOpen : {false, true}) {
            for (const Timeline *timeline : project.timelines()->timelines()) {
                for (const Label *label : timeline->labels())
                    QCOMPARE(label->checksum(includeOpen), ZKReferenceChecksum::label(label, includeOpen));
                QCOMPARE(timeline->checksum(includeOpen), ZKReferenceChecksum::timeline(timeline, includeOpen));
            }
            QCOMPARE(project.checksum(includeOpen), ZKReferenceChecksum::project(&project, includeOpen));
        }
        // Asked again: the same answers.
        QCOMPARE(project.checksum(false), ZKReferenceChecksum::project(&project, false));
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
        // The copy's working-copy flag is set before copyFrom and must still be set afterwards, so
        // copyFrom does not take it from the source.
        copy.setWorkingCopy(true);
        copy.state()->setActiveUser(QStringLiteral("anna"));
        QVERIFY(copy.copyFrom(&source));
        QCOMPARE(copy.checksum(true), source.checksum(true));
        QCOMPARE(copy.onlineId(), 5);
        QCOMPARE(copy.offlineUser(), QStringLiteral("o"));
        QCOMPARE(copy.timelineIds(), QList<Id>{Id("T1")});
        // The copy must hold its own timeline objects, not pointers to the source's.
        QVERIFY(copy.timelines()->timeline(Id("T1")) != source.timelines()->timeline(Id("T1")));
        QVERIFY(copy.isWorkingCopy());
        // copyFrom must refuse an object that is a Timeline rather than a Project.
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
        // The copy's pre-existing timeline must be gone after copyFrom, since exactly the source's
        // two remain.
        copy.timelines()->addTimeline(new Timeline);
        QVERIFY(copy.copyFrom(&source));
        QCOMPARE(copy.id().text(), QStringLiteral("5b0c"));
        QCOMPARE(copy.timelines()->timelineCount(), 2);
        QCOMPARE(copy.timelines()->timeline(Id("T1"))->checksum(true), first->checksum(true));
        QCOMPARE(copy.timelines()->timeline(Id("T2"))->owner().text(), QStringLiteral("Bob"));

        Timeline target;
        target.setOnlineFileId(42);
        target.setOnlineContentChecksum(QStringLiteral("bbbb"));
        // The target takes the content and id of the source timeline but keeps its own online file
        // id and content checksum.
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
        // After reset, exactly one new timeline with no owner is expected, holding four default
        // labels and two groups. It must be the only entry in the id list, and the project owner
        // must be cleared.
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
        // The exact counts fix how many of these seven setter calls notify, so changing the
        // signalling of any one of them breaks this test.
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
        // reset(true) must emit changed before activeDrawingTimelineChanged. It keeps the active
        // user, the seek position and the saved checksum, while the loop length returns to 6,
        // hidden utterances are shown again, busy is cleared and the drawing timeline is emptied.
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
        // With false, reset emits nothing.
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
        // Of the four setters, exactly two are expected to emit changed, and each dedicated signal
        // fires once.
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
        // loadProject is expected to set busy with a signal, clear the offline user, call load
        // without refresh, and clear busy with a signal afterwards.
        QVERIFY(storage.loadProject(&project));
        QCOMPARE(busyAtSignal, (QList<bool>{true, false}));
        QVERIFY(storage.busyDuringLoad);
        QVERIFY(!storage.refreshed);
        QVERIFY(storage.offlineUserDuringLoad.isEmpty());

        busyAtSignal.clear();
        project.setOfflineUser(QStringLiteral("kept"));
        storage.result = false;
        // refreshProject passes refresh as true, keeps the offline user, and still clears busy
        // when the load fails.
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
