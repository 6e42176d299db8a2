#include <QtTest>

#include <QMenu>
#include <QSignalSpy>

#include "project/zklabel.h"
#include "zkexportbin.h"
#include "zkproject.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zktimeline.h"
#include "zktimelinecontrol.h"
#include "zktimelinegroup.h"
#include "zktimelinewidget.h"

using namespace ZKProject;

namespace {

QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

ZKExportBinEntry entry(const QString &uuid)
{
    ZKExportBinEntry result;
    result.objectUuid = uuid;
    result.objectType = ZKExportBinEntry::SegmentObject;
    return result;
}

QStringList uuids(const ZKExportBin &bin)
{
    QStringList result;
    for (const ZKExportBinEntry &item : bin.entries())
        result << item.objectUuid;
    return result;
}

ZKTimelineControl::MenuRunner choose(const QString &text)
{
    return [text](QMenu *menu, const QPoint &) -> QAction * {
        for (QAction *action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    };
}

} // namespace

class TestZKExportBin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { g_previousHandler = qInstallMessageHandler(captureMessage); }
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }
    void init() { g_log.clear(); }

    void newEntryDefaults()
    {
        const ZKExportBinEntry fresh;
        QVERIFY(fresh.projectFile.isEmpty());
        QCOMPARE(fresh.projectOnlineId, -1);
        QVERIFY(fresh.projectTitle.isEmpty() && fresh.projectUuid.isEmpty() && fresh.objectDescription.isEmpty()
                && fresh.objectUuid.isEmpty() && fresh.notes.isEmpty());
        QCOMPARE(fresh.durationS, -1.0);
        QCOMPARE(fresh.minTimestampS, -1.0);
        QCOMPARE(fresh.maxTimestampS, -1.0);
        QCOMPARE(int(ZKExportBinEntry::SegmentObject), 10033);
        QCOMPARE(int(ZKExportBinEntry::LabelObject), 10055);
        QCOMPARE(int(ZKExportBinEntry::SegmentGroupObject), 10112);
    }

    void addEntryAppendsInsertsAndLogs()
    {
        ZKExportBin bin;
        QSignalSpy changed(&bin, &ZKExportBin::changed);
        ZKExportBinEntry first = entry(QStringLiteral("s1"));
        first.objectDescription = QStringLiteral("00:00:01 - 00:00:02 (Walk)");
        first.projectUuid = QStringLiteral("prj");
        first.projectOnlineId = 12;
        first.projectFile = QStringLiteral("/tmp/a.klpr");
        first.projectTitle = QStringLiteral("Title");
        bin.addEntry(first, -1);
        QCOMPARE(g_log.size(), 1);
        QCOMPARE(g_log.first(), QStringLiteral("0|Adding entry to Multi-Project Workshop:\n\tType:10033\n\tUUID:\"s1\""
                                               "\n\tDesc:\"00:00:01 - 00:00:02 (Walk)\"\n\tPrjId:\"prj\""
                                               "\n\tPrjFile:\"/tmp/a.klpr\"\n\tPrjTitle:\"Title\" "));
        bin.addEntry(entry(QStringLiteral("s2")), -1);
        bin.addEntry(entry(QStringLiteral("s0")), 0);
        bin.addEntry(entry(QStringLiteral("s9")), 99);
        QCOMPARE(uuids(bin), (QStringList{"s0", "s1", "s2", "s9"}));
        QCOMPARE(changed.count(), 4);
        bin.clear();
        QCOMPARE(bin.count(), 0);
        QCOMPARE(changed.count(), 5);
    }

    void acceptCallbackRefuses()
    {
        ZKExportBin bin;
        QSignalSpy changed(&bin, &ZKExportBin::changed);
        QStringList asked;
        bin.setAcceptCallback([&](const ZKExportBinEntry &candidate) {
            asked << candidate.objectUuid;
            return candidate.objectUuid != QLatin1String("no");
        });
        bin.addEntry(entry(QStringLiteral("no")), -1);
        QCOMPARE(bin.count(), 0);
        QCOMPARE(changed.count(), 0);
        QVERIFY(g_log.isEmpty());
        bin.addEntry(entry(QStringLiteral("yes")), -1);
        QCOMPARE(uuids(bin), QStringList{"yes"});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(asked, (QStringList{"no", "yes"}));
    }

    void timelineControlSendsEntries()
    {
        Project project;
        project.setId(Id(QStringLiteral("prj-1")));
        project.setTitle(QStringLiteral("Study"), false);
        project.setOnlineId(77);
        State *state = project.state();
        state->setActiveUser(QStringLiteral("alice"), false);
        state->setMediaDuration(4000.0, false);
        state->setProjectFilePath(QStringLiteral("/data/study.klpr"), false);
        auto *mine = new Timeline;
        mine->setId(Id(QStringLiteral("alice-tl")));
        mine->setOwner(Id(QStringLiteral("alice")));
        auto *bobs = new Timeline;
        bobs->setId(Id(QStringLiteral("bob-tl")));
        bobs->setOwner(Id(QStringLiteral("bob")));
        project.timelines()->addTimeline(mine);
        project.timelines()->addTimeline(bobs);
        Label *walk = mine->addLabel(Id(QStringLiteral("la")));
        walk->setName(QStringLiteral("Walk"), false);
        Label *bobWalk = bobs->addLabel(Id(QStringLiteral("la")));
        bobWalk->setName(QStringLiteral("Walk"), false);
        Label *empty = mine->addLabel(Id(QStringLiteral("lempty")));
        empty->setName(QStringLiteral("Nothing"), false);
        auto add = [](Label *label, const QString &id, double start, double end, const QString &description) {
            Segment *segment = label->addSegment(Id(id));
            segment->setStart(start, false);
            segment->setEnd(end, false);
            segment->setDescription(description, false);
        };
        add(walk, QStringLiteral("s1"), 3725.4, 3700.0, QStringLiteral("backwards"));
        add(walk, QStringLiteral("s2"), 10.0, Segment::openEnd, QString());
        add(bobWalk, QStringLiteral("b1"), 20.0, 25.0, QString());

        ZKExportBin bin;
        bool accept = false;
        bin.setAcceptCallback([&](const ZKExportBinEntry &) { return accept; });
        ZKTimelineControl control;
        control.setProject(&project);
        control.setExportBin(&bin);
        control.timelineWidget()->onSegmentSelectionToggled(Id(QStringLiteral("s1")));
        control.setMenuRunner(choose(QStringLiteral("Add to Multi-Project Workshop")));

        // Refused by the callback: nothing added.
        control.onLabelRightClicked(Id(QStringLiteral("la")), nullptr, QPoint());
        QCOMPARE(bin.count(), 0);

        accept = true;
        control.onLabelRightClicked(Id(QStringLiteral("la")), nullptr, QPoint());
        QCOMPARE(bin.count(), 1);
        const ZKExportBinEntry segment = bin.entries().first();
        QCOMPARE(segment.projectFile, QStringLiteral("/data/study.klpr"));
        QCOMPARE(segment.projectOnlineId, 77);
        QCOMPARE(segment.projectTitle, QStringLiteral("Study"));
        QCOMPARE(segment.projectUuid, QStringLiteral("prj-1"));
        QCOMPARE(segment.objectDescription, QStringLiteral("01:02:05 - 01:01:40 (Walk)"));
        QCOMPARE(segment.objectUuid, QStringLiteral("s1"));
        QCOMPARE(segment.notes, QStringLiteral("backwards"));
        QCOMPARE(segment.objectType, 10033);
        QVERIFY(qAbs(segment.durationS - 25.4) < 1e-9);
        QCOMPARE(segment.minTimestampS, 3700.0);
        QCOMPARE(segment.maxTimestampS, 3725.4);

        // A label: its closed segments of every timeline.
        control.setMenuRunner(choose(QStringLiteral("Add to Multi-Project Workshop")));
        control.onLabelNameRightClicked(Id(QStringLiteral("la")), QPoint());
        QCOMPARE(bin.count(), 2);
        const ZKExportBinEntry label = bin.entries().at(1);
        QCOMPARE(label.objectType, 10055);
        QCOMPARE(label.objectDescription, QStringLiteral("Walk"));
        QCOMPARE(label.objectUuid, QStringLiteral("la"));
        QVERIFY(label.notes.isEmpty());
        QVERIFY(qAbs(label.durationS - 30.4) < 1e-9);
        QCOMPARE(label.minTimestampS, 20.0);
        QCOMPARE(label.maxTimestampS, 3725.4);
        QCOMPARE(label.projectTitle, QStringLiteral("Study"));

        // A label without segments.
        control.onLabelNameRightClicked(Id(QStringLiteral("lempty")), QPoint());
        QCOMPARE(bin.count(), 3);
        QCOMPARE(bin.entries().at(2).durationS, 0.0);
        QCOMPARE(bin.entries().at(2).minTimestampS, 2147483647.0);
        QCOMPARE(bin.entries().at(2).maxTimestampS, 0.0);

        // Another project's group shown in between: entries no longer name the first project.
        Project other;
        control.setProject(other.timelines());
        control.setProject(project.timelines());
        control.onLabelNameRightClicked(Id(QStringLiteral("lempty")), QPoint());
        QCOMPARE(bin.count(), 4);
        QCOMPARE(bin.entries().at(3).projectOnlineId, -1);
        QVERIFY(bin.entries().at(3).projectTitle.isEmpty());
        QVERIFY(bin.entries().at(3).projectUuid.isEmpty());
        QCOMPARE(bin.entries().at(3).projectFile, QStringLiteral("/data/study.klpr"));
        control.setProject(&project);

        // Nothing selected: the segment command adds nothing; a vanished id is skipped.
        control.timelineWidget()->clearSelection();
        control.onLabelRightClicked(Id(QStringLiteral("la")), nullptr, QPoint());
        QCOMPARE(bin.count(), 4);
        control.timelineWidget()->onSegmentSelectionToggled(Id(QStringLiteral("b1")));
        delete bobs;
        control.onLabelRightClicked(Id(QStringLiteral("la")), nullptr, QPoint());
        QCOMPARE(bin.count(), 4);
    }
};

QTEST_MAIN(TestZKExportBin)
#include "tst_zkexportbin.moc"
