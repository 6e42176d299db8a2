/*
 * Tests the exporter that turns a project's labeled segments, descriptions and utterances into a
 * CSV table with one row per time step, and the dialog that collects its settings. The helpers in
 * the anonymous namespace build in-memory projects: timelines per owner, labels, segments and
 * utterances. generate() then runs a fresh ZKStatsExporter over the project with a step, a
 * duration and two options. Small hand-built projects are compared byte for byte with literal CSV.
 * Large random projects are compared with the step-by-step table from ZKTest::literalStatsTable,
 * and the sweep is also timed against it. Other tests cover file-write failures, refusals when
 * there is nothing to export, and the form and OK-button rule of ZKExportStatsDlg.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QRandomGenerator>

#include "pwfileinput.h"
#include "tst_zkstatsexporter_oracle.h"
#include "zkdialogchildren.h"
#include "zkexportstatsdlg.h"
#include "zkgrab.h"
#include "zklabel.h"
#include "zkproject.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zkstatsexporter.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zkutils.h"
#include "zkutterance.h"
#include "zkwritelimit.h"

#include <optional>

using namespace ZKProject;
using ZKTest::child;

namespace {

// Creates a timeline with the given id and owner and registers it in the project's timeline group.
// The timeline is returned so callers can add labels, segments and utterances to it.
Timeline *addTimeline(Project &project, const char *id, const char *owner)
{
    auto *timeline = new Timeline;
    timeline->setId(Id(id));
    timeline->setOwner(Id(owner));
    project.timelines()->addTimeline(timeline, false);
    return timeline;
}

// Adds a named label with a sort order. In every expected table in this file, the "Label Number"
// row follows this order counted from 1, for example sort orders 0 and 1 become "1" and "2".
Label *addLabel(Timeline *timeline, const char *id, const char *name, int sortOrder = 0)
{
    Label *label = timeline->addLabel(Id(id));
    label->setName(QString::fromUtf8(name), false);
    label->setSortOrder(sortOrder, false);
    return label;
}

// Start and end are passed through unchanged, so callers can build reversed segments (end before
// start) and open ones (Segment::openEnd).
Segment *addSegment(Label *label, const char *id, double start, double end, const QString &description = {})
{
    Segment *segment = label->addSegment(Id(id));
    segment->setStart(start, false);
    segment->setEnd(end, false);
    segment->setDescription(description, false);
    return segment;
}

// Each utterance lasts exactly one second from its start. The expected tables place an utterance
// by its start time alone.
Utterance *addUtterance(Timeline *timeline, const char *id, double start, const char *speaker, const char *text)
{
    Utterance *utterance = timeline->addUtterance(Id(id));
    utterance->setStart(start);
    utterance->setEnd(start + 1.0);
    utterance->setSpeaker(QString::fromUtf8(speaker));
    utterance->setText(QString::fromUtf8(text));
    return utterance;
}

// Each call configures a new exporter, so no settings carry over between calls. Changes the
// exporter makes to the project itself, such as copied labels, do stay. An empty string means
// there was nothing to export.
QString generate(Project *project, int incrementS, int durationS, bool descriptions, bool transcript)
{
    ZKStatsExporter exporter;
    exporter.setProject(project);
    exporter.setTimeIncrement(incrementS);
    exporter.setDuration(durationS);
    exporter.setIncludeDescriptions(descriptions);
    exporter.setIncludeTranscript(transcript);
    return exporter.generate();
}

// An unreadable file yields an empty array, so a comparison against it fails instead of the test
// aborting.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The small projects of the edge-case table.
enum EdgeCase {
    BoundaryTouch,
    OpenSegment,
    UtteranceOnBoundary,
    LabelOfAnotherCoder,
    MinuteStepsShortMedia,
    DescriptionRuns,
    HiddenSegments,
};

// In every case the active user is "me" and owns timeline "tme". Each case adds its data on top of
// that and sometimes adds a second coder.
void buildEdgeCase(Project &project, EdgeCase edgeCase)
{
    project.state()->setActiveUser(QStringLiteral("me"), false);
    Timeline *me = addTimeline(project, "tme", "me");
    switch (edgeCase) {
    case BoundaryTouch: {
        Label *a = addLabel(me, "la", "A");
        addSegment(a, "s1", 0.0, 5.0);   // ends exactly at 5: not in the step from 5
        addSegment(a, "s2", 15.0, 10.0); // reversed, starts exactly at 10: not in the step from 5
        break;
    }
    case OpenSegment:
        // Starts at 7 with no end. With 5 s steps it leaves the 0 step blank and fills the steps
        // from 5 through 20, the last row.
        addSegment(addLabel(me, "la", "A"), "s1", 7.0, Segment::openEnd);
        break;
    case UtteranceOnBoundary:
        // The utterances are added out of start order. The expected rows list Al's utterance at 0
        // before Sue's at 5, and Sue's appears only in the 0 row although it starts on the
        // boundary.
        addUtterance(me, "u2", 5.0, "Sue", "on the \"boundary\", twice");
        addUtterance(me, "u1", 0.0, "Al", "first");
        // Empty text is expected to show as a single space cell in the 00:00:05 row.
        addUtterance(me, "u3", 7.5, "Al", "");
        break;
    case LabelOfAnotherCoder: {
        // Bob's owner is "Bob" but the expected header names him "bob". His column comes before
        // "me", and his label B only becomes a column for both coders.
        addSegment(addLabel(me, "la", "A", 0), "s1", 1.0, 2.0);
        Timeline *bob = addTimeline(project, "tbob", "Bob");
        addLabel(bob, "la", "A", 0);
        addSegment(addLabel(bob, "lb", "B", 1), "s2", 6.0, 8.0);
        break;
    }
    case MinuteStepsShortMedia:
        // 60 s steps over 59 s give a single row at 00:00:00. The segment 30–58 falls inside it.
        addSegment(addLabel(me, "la", "A"), "s1", 30.0, 58.0);
        break;
    case DescriptionRuns: {
        Label *a = addLabel(me, "la", "A");
        // s1 covers the steps from 0 to 10 and ends exactly at 15, so step 15 is blank. s2 starts
        // a new run at 20 and prints "note" again. s3's whitespace-only text is printed as it is,
        // "  ", at step 25.
        addSegment(a, "s1", 0.0, 15.0, "note");
        addSegment(a, "s2", 20.0, 24.0, "note");
        addSegment(a, "s3", 26.0, 27.0, "  ");
        break;
    }
    case HiddenSegments: {
        Label *a = addLabel(me, "la", "A");
        addSegment(a, "s1", 0.0, 3.0);
        addSegment(a, "s2", 6.0, 8.0);
        Timeline *bob = addTimeline(project, "tbob", "bob");
        addSegment(addLabel(bob, "la", "A"), "s3", 11.0, 12.0);
        // Both hides go through the current user's timeline. s1 is its own segment and s3 is
        // Bob's, and both vanish from the table, leaving only s2 at step 5.
        me->hideSegment(Id("s1"));
        me->hideSegment(Id("s3"));
        break;
    }
    }
}

// A project of the given length with segments whose times often fall on step
// boundaries, reversed and open segments, hidden segments and utterances,
// descriptions that repeat, and two owners that differ only in letter case.
void buildRandomProject(Project &project, int durationS, int segmentCount, int utteranceCount, int labelCount,
                        int coderCount, quint32 seed)
{
    // A fixed seed makes the project, and so the expected table, the same on every run.
    QRandomGenerator random(seed);
    project.state()->setActiveUser(QStringLiteral("coder0"), false);
    QList<Timeline *> coders;
    for (int c = 0; c < coderCount; ++c) {
        // With more than two coders, the last owner is "CODER1", which differs from "coder1" only
        // in letter case.
        const QByteArray owner = c == coderCount - 1 && coderCount > 2 ? QByteArray("CODER1") : "coder" + QByteArray::number(c);
        coders << addTimeline(project, QByteArray("t" + QByteArray::number(c)).constData(), owner.constData());
    }
    // Picks minute multiples, 5 s multiples, whole seconds or fractional seconds, so many times
    // land on step boundaries. The range runs past the duration; for 1800 s, minute multiples go
    // up to 31 × 60 = 1860.
    const auto time = [&]() -> double {
        switch (random.bounded(4)) {
        case 0: return double(random.bounded(durationS / 60 + 2) * 60);
        case 1: return double(random.bounded(durationS / 5 + 2) * 5);
        case 2: return double(random.bounded(durationS + 2));
        default: return random.bounded(double(durationS + 2));
        }
    };
    const QStringList descriptions = {"", " ", "walks", "talks", "walks, \"fast\"", "sits"};
    for (int s = 0; s < segmentCount; ++s) {
        Timeline *coder = coders.at(random.bounded(coderCount));
        const QByteArray labelId = "l" + QByteArray::number(random.bounded(labelCount));
        Label *label = coder->label(Id(labelId.constData()));
        if (!label)
            label = addLabel(coder, labelId.constData(), ("Label " + labelId).constData(), random.bounded(3));
        const double start = time();
        // One segment in eight has zero length; the rest last up to 119 s.
        double end = random.bounded(8) == 0 ? start : start + random.bounded(120);
        if (random.bounded(10) == 0)
            end = time(); // possibly before the start
        if (random.bounded(200) == 0)
            end = Segment::openEnd;
        const QByteArray segmentId = "s" + QByteArray::number(s);
        addSegment(label, segmentId.constData(), start, end, descriptions.at(random.bounded(descriptions.size())));
        // Hides go through the first timeline, which belongs to the active user "coder0".
        if (random.bounded(20) == 0)
            coders.first()->hideSegment(Id(segmentId.constData()));
    }
    for (int u = 0; u < utteranceCount; ++u) {
        const QByteArray id = "u" + QByteArray::number(u);
        Utterance *utterance = addUtterance(coders.at(random.bounded(coderCount)), id.constData(), time(),
                                            random.bounded(2) ? "Ann" : "Ben", "");
        // Replaces the empty text with markup, quotes and an entity. The sweep test checks that
        // "said <b>" reaches the output unchanged.
        utterance->setText(QStringLiteral("<body>said <b>%1</b>, \"&lt;\"</body>").arg(u));
        if (random.bounded(15) == 0)
            coders.first()->hideUtterance(utterance->id());
    }
    // Asks the first timeline to hide utterances of the second timeline's owner, so whole speakers
    // drop out of the transcript.
    if (coderCount > 1)
        coders.first()->hideUtteranceUser(coders.at(1)->owner());
}

} // namespace

// Registers EdgeCase with Qt's meta-type system so QTest data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(EdgeCase)

class TestZKStatsExporter : public QObject
{
    Q_OBJECT

private slots:
    // Two labels, two coders, 5 s steps over 10 s, no options.
    void example()
    {
        Project project;
        project.state()->setActiveUser(QStringLiteral("c1"), false);
        Timeline *c1 = addTimeline(project, "t1", "c1");
        Timeline *c2 = addTimeline(project, "t2", "c2");
        // Worked table for 5 s steps over 10 s, with rows at 0, 5 and 10. "a" (1–3) marks c1/L1 at
        // 0. "b" (10–10.5) marks c1/L2 at 10. "c" (6–11) marks c2/L2 at 5 and 10. Columns go label
        // by label, then coder by coder.
        addSegment(addLabel(c1, "l1", "L1", 0), "a", 1.0, 3.0);
        addSegment(addLabel(c1, "l2", "L2", 1), "b", 10.0, 10.5);
        // c2 has L1 without segments, so its L1 column stays blank.
        addLabel(c2, "l1", "L1", 0);
        addSegment(addLabel(c2, "l2", "L2", 1), "c", 6.0, 11.0);

        const QString path = ZKTest::scratchDir() + "/example.csv";
        ZKStatsExporter exporter;
        exporter.setProject(&project);
        exporter.setTimeIncrement(5);
        exporter.setDuration(10);
        QVERIFY(exporter.saveToFile(path));
        QCOMPARE(readAll(path), QByteArray("\"Label Name:\",\"L1\",\"L1\",\"L2\",\"L2\"\n"
                                           "\"Label Number:\",\"1\",\"1\",\"2\",\"2\"\n"
                                           "\"Labeler Name:\",\"c1\",\"c2\",\"c1\",\"c2\"\n"
                                           "\"Labeler Number:\",\"1\",\"2\",\"1\",\"2\"\n"
                                           "\"Time\"\n"
                                           "\"00:00:00\",\"1\",\" \",\" \",\" \"\n"
                                           "\"00:00:05\",\" \",\" \",\" \",\"1\"\n"
                                           "\"00:00:10\",\" \",\" \",\"1\",\"1\"\n"));
    }

    void edgeCases_data()
    {
        QTest::addColumn<EdgeCase>("edgeCase");
        QTest::addColumn<int>("incrementS");
        QTest::addColumn<int>("durationS");
        QTest::addColumn<bool>("descriptions");
        QTest::addColumn<bool>("transcript");
        QTest::addColumn<QByteArray>("expected");

        // Header shared by the single-column cases: label "A", labeler "me", and then the "Time"
        // line.
        const QByteArray oneColumnHeader = "\"Label Name:\",\"A\"\n\"Label Number:\",\"1\"\n"
                                           "\"Labeler Name:\",\"me\"\n\"Labeler Number:\",\"1\"\n\"Time\"\n";
        QTest::newRow("touching ends and starts do not count")
            << BoundaryTouch << 5 << 10 << false << false
            << oneColumnHeader + "\"00:00:00\",\"1\"\n\"00:00:05\",\" \"\n\"00:00:10\",\"1\"\n";
        QTest::newRow("segment being recorded covers every later step")
            << OpenSegment << 5 << 20 << false << false
            << oneColumnHeader + "\"00:00:00\",\" \"\n\"00:00:05\",\"1\"\n\"00:00:10\",\"1\"\n"
                                 "\"00:00:15\",\"1\"\n\"00:00:20\",\"1\"\n";
        QTest::newRow("utterance on a boundary printed in the first step only")
            << UtteranceOnBoundary << 5 << 10 << false << true
            << QByteArray("\"Label Name:\"\n\"Label Number:\"\n\"Labeler Name:\"\n\"Labeler Number:\"\n\"Time\"\n"
                          "\"00:00:00\",\"Al\",\"first\",\"Sue\",\"on the \"\"boundary\"\", twice\"\n"
                          "\"00:00:05\",\"Al\",\" \"\n"
                          "\"00:00:10\"\n");
        QTest::newRow("label of another coder becomes a column")
            << LabelOfAnotherCoder << 5 << 5 << false << false
            << QByteArray("\"Label Name:\",\"A\",\"A\",\"B\",\"B\"\n\"Label Number:\",\"1\",\"1\",\"2\",\"2\"\n"
                          "\"Labeler Name:\",\"bob\",\"me\",\"bob\",\"me\"\n"
                          "\"Labeler Number:\",\"1\",\"2\",\"1\",\"2\"\n\"Time\"\n"
                          "\"00:00:00\",\" \",\"1\",\" \",\" \"\n"
                          "\"00:00:05\",\" \",\" \",\"1\",\" \"\n");
        QTest::newRow("60 s steps over 59 s give one row")
            << MinuteStepsShortMedia << 60 << 59 << false << false << oneColumnHeader + "\"00:00:00\",\"1\"\n";
        QTest::newRow("description printed once per run")
            << DescriptionRuns << 5 << 30 << true << false
            << QByteArray("\"Label Name:\",\"A\",\" \"\n\"Label Number:\",\"1\",\" \"\n"
                          "\"Labeler Name:\",\"me\",\" \"\n\"Labeler Number:\",\"1\",\" \"\n\"Time\"\n"
                          "\"00:00:00\",\"1\",\"note\"\n"
                          "\"00:00:05\",\"1\",\" \"\n"
                          "\"00:00:10\",\"1\",\" \"\n"
                          "\"00:00:15\",\" \",\" \"\n"
                          "\"00:00:20\",\"1\",\"note\"\n"
                          "\"00:00:25\",\"1\",\"  \"\n"
                          "\"00:00:30\",\" \",\" \"\n");
        QTest::newRow("segments hidden by the current user do not count")
            << HiddenSegments << 5 << 10 << false << false
            << QByteArray("\"Label Name:\",\"A\",\"A\"\n\"Label Number:\",\"1\",\"1\"\n"
                          "\"Labeler Name:\",\"bob\",\"me\"\n\"Labeler Number:\",\"1\",\"2\"\n\"Time\"\n"
                          "\"00:00:00\",\" \",\" \"\n"
                          "\"00:00:05\",\" \",\"1\"\n"
                          "\"00:00:10\",\" \",\" \"\n");
    }

    void edgeCases()
    {
        QFETCH(EdgeCase, edgeCase);
        QFETCH(int, incrementS);
        QFETCH(int, durationS);
        QFETCH(bool, descriptions);
        QFETCH(bool, transcript);
        QFETCH(QByteArray, expected);

        Project project;
        buildEdgeCase(project, edgeCase);
        // Converted to UTF-8 so the check is byte for byte against the literal.
        QCOMPARE(generate(&project, incrementS, durationS, descriptions, transcript).toUtf8(), expected);
    }

    // Owners that differ only in letter case are one coder: the later timeline
    // in the group's order gives the cells.
    void ownersDifferingInCaseAreOneCoder()
    {
        Project project;
        project.state()->setActiveUser(QStringLiteral("me"), false);
        // "me" has only an empty label. The test is about how the two spellings of Ann are merged
        // into one column.
        addLabel(addTimeline(project, "tme", "me"), "la", "A");
        Timeline *upper = addTimeline(project, "tu", "Ann");
        Timeline *lower = addTimeline(project, "tl", "ann");
        addSegment(addLabel(upper, "la", "A"), "s1", 0.0, 1.0);
        addLabel(lower, "la", "A");

        // An empty user list gives the group's own timeline order. The test uses it to decide
        // which spelling's timeline comes later and so fills the cell.
        const QList<Id> order = project.timelines()->timelineIdsOfUsers({});
        const bool upperIsLater = order.indexOf(Id("tu")) > order.indexOf(Id("tl"));
        // "1" if the uppercase timeline, the only one with a segment, gives the cells; otherwise a
        // blank.
        const QByteArray cell = upperIsLater ? "\"1\"" : "\" \"";
        QCOMPARE(generate(&project, 5, 5, false, false).toUtf8(),
                 QByteArray("\"Label Name:\",\"A\",\"A\"\n\"Label Number:\",\"1\",\"1\"\n"
                            "\"Labeler Name:\",\"ann\",\"me\"\n\"Labeler Number:\",\"1\",\"2\"\n\"Time\"\n"
                            "\"00:00:00\",") + cell + ",\" \"\n\"00:00:05\",\" \",\" \"\n");
    }

    // Labels only other coders have are copied, without segments, into the
    // current user's timeline before the table is built.
    void missingLabelsAreCopiedToTheCurrentUser()
    {
        Project project;
        buildEdgeCase(project, LabelOfAnotherCoder);
        Timeline *me = project.timelines()->timeline(Id("tme"));
        QVERIFY(!me->label(Id("lb")));
        // The label copy happens as a side effect of generating, so the result must be non-empty
        // for the check below to mean anything.
        QVERIFY(!generate(&project, 5, 5, false, false).isEmpty());
        QVERIFY(me->label(Id("lb")));
        QCOMPARE(me->label(Id("lb"))->name(), QString("B"));
        QCOMPARE(me->label(Id("lb"))->segmentCount(), 0);
    }

    void nothingToExport_data()
    {
        QTest::addColumn<bool>("withProject");
        QTest::addColumn<bool>("withOwnTimeline");
        QTest::addColumn<int>("incrementS");
        QTest::addColumn<int>("durationS");
        // Each row blocks export in exactly one way: a null project, zero duration, no timeline
        // for the current user, or a zero or negative increment.
        QTest::newRow("no project") << false << true << 5 << 10;
        QTest::newRow("duration 0") << true << true << 5 << 0;
        QTest::newRow("no timeline of the current user") << true << false << 5 << 10;
        QTest::newRow("increment 0") << true << true << 0 << 10;
        QTest::newRow("negative increment") << true << true << -5 << 10;
    }

    // Nothing to export is a failure and leaves no file.
    void nothingToExport()
    {
        QFETCH(bool, withProject);
        QFETCH(bool, withOwnTimeline);
        QFETCH(int, incrementS);
        QFETCH(int, durationS);

        Project project;
        project.state()->setActiveUser(QStringLiteral("me"), false);
        // Bob has a real segment, so a failure here cannot come from an empty project.
        addSegment(addLabel(addTimeline(project, "tbob", "bob"), "la", "A"), "s1", 0.0, 3.0);
        if (withOwnTimeline)
            addTimeline(project, "tme", "me");

        const QString path = ZKTest::scratchDir() + "/nothing.csv";
        // Removed first, so the final existence check proves the failed save created nothing.
        QFile::remove(path);
        ZKStatsExporter exporter;
        exporter.setProject(withProject ? &project : nullptr);
        exporter.setTimeIncrement(incrementS);
        exporter.setDuration(durationS);
        QVERIFY(exporter.generate().isEmpty());
        QVERIFY(!exporter.saveToFile(path));
        QVERIFY(!QFile::exists(path));
    }

    // A write that fails says why; an earlier file stays as it was to the
    // byte and nothing is left beside it.
    void writeFailureIsReported_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("reason");
        // The reason text returned through the second argument of saveToFile is compared exactly.
        QTest::newRow("no such folder") << false << QStringLiteral("No such file or directory");
        QTest::newRow("full disk") << true << QStringLiteral("File too large");
    }

    void writeFailureIsReported()
    {
        QFETCH(bool, fullDisk);
        QFETCH(QString, reason);
        Project project;
        buildEdgeCase(project, BoundaryTouch);
        ZKStatsExporter exporter;
        exporter.setProject(&project);
        // The increment is left at the exporter's default.
        exporter.setDuration(10);
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/failing");
        // A fresh folder makes the later file listing show only what this test wrote.
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString path =
            fullDisk ? folder + QStringLiteral("/stats.csv") : folder + QStringLiteral("/no/such/stats.csv");
        const QByteArray earlier("an earlier export");
        if (fullDisk)
            QVERIFY(writeFile(path, earlier));
        QString why;
        bool saved = true;
        {
            // The limit is scoped to this block and is constructed with 0 only in the full-disk
            // row. The save at the end runs after it is gone.
            std::optional<ZKTest::WriteLimit> limit;
            if (fullDisk)
                limit.emplace(0);
            saved = exporter.saveToFile(path, &why);
        }
        QVERIFY(!saved);
        QCOMPARE(why, reason);
        if (fullDisk) {
            QByteArray after;
            QVERIFY(readFile(path, after));
            QCOMPARE(after, earlier);
        }
        // Hidden files are listed too, so a leftover temporary file beside the target would fail
        // the test.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 fullDisk ? QStringList{QStringLiteral("stats.csv")} : QStringList());
        // Once the limit is gone and the folder exists, the same exporter saves, so the earlier
        // failures came from the limit or the missing path.
        QVERIFY(exporter.saveToFile(folder + QStringLiteral("/stats.csv")));
    }

    void sweepEqualsLiteral_data()
    {
        QTest::addColumn<int>("incrementS");
        QTest::addColumn<bool>("options");
        for (int increment : {1, 5, 60}) {
            QTest::addRow("%d s, no options", increment) << increment << false;
            QTest::addRow("%d s, descriptions and transcript", increment) << increment << true;
        }
    }

    // On a random 30 minute project the table is the plain step-by-step one, byte for byte.
    void sweepEqualsLiteral()
    {
        QFETCH(int, incrementS);
        QFETCH(bool, options);

        Project project;
        // 1800 s with 2000 segments, 300 utterances, 6 labels and 4 coders. With 4 coders,
        // "CODER1" and "coder1" are both present.
        buildRandomProject(project, 1800, 2000, 300, 6, 4, 20261214);
        const QString literal = ZKTest::literalStatsTable(&project, incrementS, 1800, options, options);
        // Five header lines plus one row per step including the end. For a 60 s step that is 5 +
        // 30 + 1 = 36 newlines.
        QVERIFY(literal.count(QLatin1Char('\n')) == 5 + 1800 / incrementS + 1);
        // Requires at least one marked cell, so two empty tables cannot pass as equal.
        QVERIFY(literal.contains("\"1\""));
        if (options)
            QVERIFY(literal.contains("said <b>"));
        const QString swept = generate(&project, incrementS, 1800, options, options);
        // On a mismatch, reports the first differing line, counted from 1, with both versions. If
        // all common lines match, only the line counts differ.
        if (swept != literal) {
            const QStringList a = swept.split('\n');
            const QStringList b = literal.split('\n');
            for (int i = 0; i < qMin(a.size(), b.size()); ++i)
                if (a.at(i) != b.at(i))
                    QFAIL(qPrintable(QString("line %1 differs:\n%2\n%3").arg(i + 1).arg(a.at(i), b.at(i))));
            QFAIL("line counts differ");
        }
    }

    // Three hours at 1 s steps, 20,000 segments over 10 labels and 4 coders,
    // 2,000 utterances, both options: the sweep against the plain algorithm,
    // generate plus the write, in the same run.
    void benchmark()
    {
        Project project;
        // 10800 s with 20,000 segments, 2,000 utterances, 10 labels and 4 coders, from a fixed
        // seed.
        buildRandomProject(project, 10800, 20000, 2000, 10, 4, 7);
        const QString sweptPath = ZKTest::scratchDir() + "/bench_sweep.csv";
        const QString literalPath = ZKTest::scratchDir() + "/bench_literal.csv";

        ZKStatsExporter exporter;
        exporter.setProject(&project);
        exporter.setTimeIncrement(1);
        exporter.setDuration(10800);
        exporter.setIncludeDescriptions(true);
        exporter.setIncludeTranscript(true);
        exporter.generate(); // labels copied once, so both runs below see the same project

        QElapsedTimer timer;
        timer.start();
        // The timed span includes generating the table and writing the file.
        QVERIFY(exporter.saveToFile(sweptPath));
        const qint64 sweptNs = timer.nsecsElapsed();

        timer.restart();
        QVERIFY(writeTextFile(literalPath, ZKTest::literalStatsTable(&project, 1, 10800, true, true)));
        const qint64 literalNs = timer.nsecsElapsed();

        const QByteArray swept = readAll(sweptPath);
        // Five header lines plus 10800 / 1 + 1 rows.
        QCOMPARE(swept.count('\n'), 5 + 10801);
        QVERIFY(swept == readAll(literalPath));
        // The ratio is step-by-step time over sweep time. qMax keeps the divisor at least 1 ns.
        qInfo("raw-data export, 3 h at 1 s (10801 rows, %lld bytes): sweep %.3f s, step by step %.3f s, "
              "ratio %.1f",
              qint64(swept.size()), sweptNs / 1e9, literalNs / 1e9, double(literalNs) / double(qMax<qint64>(sweptNs, 1)));
    }

    void dialogForm()
    {
        ZKExportStatsDlg dialog;
        QCOMPARE(dialog.objectName(), QString("ZKExportStatsDlg"));
        QCOMPARE(dialog.windowTitle(), QString("Export Raw Data Dialog"));
        // Checks the designer-given object names and texts that other code looks widgets up by.
        QCOMPARE(child<QLabel>(&dialog, "label")->text(), QString("Interval:"));
        QCOMPARE(child<QLabel>(&dialog, "label_2")->text(), QString("Output:"));
        auto *intervals = child<QComboBox>(&dialog, "cmb_intervals");
        QStringList items;
        QList<int> seconds;
        for (int i = 0; i < intervals->count(); ++i) {
            items << intervals->itemText(i);
            seconds << intervals->itemData(i).toInt();
        }
        QCOMPARE(items, QStringList({"1 s", "5 s", "10 s", "15 s", "20 s", "30 s", "60 s"}));
        QCOMPARE(seconds, QList<int>({1, 5, 10, 15, 20, 30, 60}));
        // By default the first entry (1 s) is selected and both checkboxes are checked.
        QCOMPARE(intervals->currentIndex(), 0);
        QCOMPARE(dialog.interval(), 1);
        auto *transcript = child<QCheckBox>(&dialog, "chb_exportTrans");
        auto *descriptions = child<QCheckBox>(&dialog, "chb_exportDescriptions");
        QCOMPARE(transcript->text(), QString("Include Transcription"));
        QCOMPARE(descriptions->text(), QString("Include Description Notes"));
        QVERIFY(dialog.includeTranscription());
        QVERIFY(dialog.includeDescriptions());
        auto *output = child<PWFileInput>(&dialog, "mw_outfile");
        QCOMPARE(output->mode, int(PWFileInput::SaveMode));
        QCOMPARE(output->filter, QString("CSV Files (*.csv)"));

        // Index 6 is the 60 s entry. interval() reads the item data, not the text.
        intervals->setCurrentIndex(6);
        transcript->setChecked(false);
        QCOMPARE(dialog.interval(), 60);
        QVERIFY(!dialog.includeTranscription());
        QVERIFY(dialog.includeDescriptions());

        dialog.resize(400, 174);
        output->setFilename("/tmp/raw data.csv");
        const QImage picture = ZKTest::grabWidget(&dialog, "zkexportstatsdlg");
        // The grab has the widget's logical size scaled by the device pixel ratio.
        QCOMPARE(picture.size(), QSize(400, 174) * picture.devicePixelRatio());
    }

    // OK only with a file name; accepting hands the choices over.
    void okNeedsAFileName()
    {
        ZKExportStatsDlg dialog;
        auto *output = child<PWFileInput>(&dialog, "mw_outfile");
        // OK starts disabled and follows whether the output field holds a file name, going back to
        // disabled when the name is cleared.
        QVERIFY(!ZKTest::okButton(&dialog)->isEnabled());
        output->setFilename("/tmp/stats.csv");
        QVERIFY(ZKTest::okButton(&dialog)->isEnabled());
        output->setFilename(QString());
        QVERIFY(!ZKTest::okButton(&dialog)->isEnabled());

        bool okEnabled = false;
        // A zero-delay timer runs only once exec() has started its event loop, so these edits and
        // the click happen while the modal dialog is open.
        QTimer::singleShot(0, &dialog, [&]() {
            child<QComboBox>(&dialog, "cmb_intervals")->setCurrentIndex(1);
            output->setFilename("/tmp/out.csv");
            okEnabled = ZKTest::okButton(&dialog)->isEnabled();
            ZKTest::okButton(&dialog)->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        // Captured inside the running dialog, just before the click accepts it.
        QVERIFY(okEnabled);
        QCOMPARE(dialog.outputFile(), QString("/tmp/out.csv"));
        // Index 1 of the interval list carries 5 s.
        QCOMPARE(dialog.interval(), 5);
    }
};

QTEST_MAIN(TestZKStatsExporter)
#include "tst_zkstatsexporter.moc"
