#include <QtTest>

#include <functional>

#include "zkjsonserializer.h"
#include "zklabel.h"
#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zksegment.h"
#include "zktimeline.h"
#include "zkutterance.h"

using namespace ZKProject;

namespace {

// The JSON text inside a compressed document.
QByteArray unwrapped(QByteArray document)
{
    ZKJsonSerializer::unwrapCompressed(document);
    return document;
}

} // namespace

class TestZKProjectHistory : public QObject
{
    Q_OBJECT

private:
    Project *m_project = nullptr;
    ZKProjectHistory *m_history = nullptr;
    Label *m_label = nullptr;

    Timeline *ownTimeline() const { return m_project->timelines()->timeline(Id("T")); }
    Label *label() const { return ownTimeline()->label(Id("L")); }

    // Waits until the history has recorded the present state.
    bool waitForSnapshot()
    {
        const QString fingerprint = m_project->checksum(false);
        return QTest::qWaitFor(
            [&] {
                const auto *current = m_history->snapshot(m_history->currentIndex());
                return current && current->fingerprint == fingerprint;
            },
            3000);
    }
    void waitPastRestore() { QTest::qWait(int(ZKProjectHistory::restoreQuietSeconds * 1000) + 100); }

private slots:
    void init()
    {
        m_project = new Project;
        m_project->setId(Id("P"));
        m_project->setTitle(QStringLiteral("start"));
        m_project->state()->setActiveUser(QStringLiteral("me"));
        auto *timeline = new Timeline;
        timeline->setId(Id("T"));
        timeline->setOwner(Id("Me"));
        timeline->addLabel(Id("L"))->setName(QStringLiteral("A"));
        m_project->timelines()->addTimeline(timeline);
        m_project->setTimelineIds({Id("T")});
        m_history = new ZKProjectHistory;
        ZKProjectHistory::setInstance(m_history);
        m_history->setProject(m_project);
    }
    void cleanup()
    {
        delete m_history;
        QVERIFY(!ZKProjectHistory::instance());
        delete m_project;
    }

    void firstCheckRecordsAtOnce()
    {
        QSignalSpy added(m_history, &ZKProjectHistory::snapshotAdded);
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 1);
        QCOMPARE(m_history->currentIndex(), 0);
        QCOMPARE(added.count(), 1);
        const auto *snapshot = m_history->snapshot(0);
        QCOMPARE(snapshot->description, QStringLiteral("Auto detected"));
        QCOMPARE(snapshot->projectId, QStringLiteral("P"));
        QCOMPARE(snapshot->fingerprint, m_project->checksum(false));
        QVERIFY(snapshot->projectDocument.startsWith("CMP0"));
        QVERIFY(snapshot->timelineDocument.startsWith("CMP0"));
    }

    void settledChangesOnly()
    {
        m_history->onCheckTimeout();
        label()->setName(QStringLiteral("B")); // the change signal runs a check: seen once
        QCOMPARE(m_history->count(), 1);
        m_history->onCheckTimeout(); // seen twice: recorded
        QCOMPARE(m_history->count(), 2);

        label()->setName(QStringLiteral("C"));
        label()->setName(QStringLiteral("D"));
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 3);
        const auto *last = m_history->snapshot(2);
        QCOMPARE(last->fingerprint, m_project->checksum(false));

        // Back by hand to a recorded state: nothing is added, the index stays.
        label()->setName(QStringLiteral("B"));
        m_history->onCheckTimeout();
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 3);
        QCOMPARE(m_history->currentIndex(), 2);
    }

    void undoRedoThroughEdits()
    {
        m_history->setCheckInterval(20);
        QVERIFY(waitForSnapshot());
        const QStringList names{"A", "B", "C", "D"};
        for (int i = 1; i < names.size(); ++i) {
            label()->setName(names[i]);
            if (i == 2)
                m_project->setTitle(QStringLiteral("retitled"));
            QVERIFY(waitForSnapshot());
        }
        QCOMPARE(m_history->count(), 4);
        QCOMPARE(m_history->currentIndex(), 3);

        QSignalSpy about(m_history, &ZKProjectHistory::snapshotAboutToBeRestored);
        QSignalSpy restored(m_history, &ZKProjectHistory::snapshotRestored);
        // Undo past the start, then redo past the end, as the main window does
        // (undo: index - 1, not below 0; redo: index + 1, not above count - 1).
        enum Step { Undo, Redo };
        const QList<QPair<Step, int>> walk{{Undo, 2}, {Undo, 1}, {Undo, 0}, {Undo, 0},
                                           {Redo, 1}, {Redo, 2}, {Redo, 3}, {Redo, 3}};
        for (const auto &[step, target] : walk) {
            if (step == Undo)
                m_history->restore(qMax(0, m_history->currentIndex() - 1));
            else
                m_history->restore(qMin(m_history->count() - 1, m_history->currentIndex() + 1));
            QCOMPARE(m_history->currentIndex(), target);
            QCOMPARE(label()->name(), names[target]);
            QCOMPARE(m_project->title(), target >= 2 ? QStringLiteral("retitled") : QStringLiteral("start"));
            QCOMPARE(m_project->checksum(false), m_history->snapshot(target)->fingerprint);
            QCOMPARE(m_history->count(), 4);
            QVERIFY(!m_project->state()->isBusy());
        }
        QCOMPARE(about.count(), walk.size());
        QCOMPARE(restored.count(), walk.size());

        // Undo twice, then a new edit: the redo branch is gone.
        m_history->restore(2);
        m_history->restore(1);
        waitPastRestore();
        QCOMPARE(m_history->count(), 4);
        label()->setName(QStringLiteral("E"));
        QVERIFY(waitForSnapshot());
        QCOMPARE(m_history->count(), 3);
        QCOMPARE(m_history->currentIndex(), 2);
    }

    void quietAfterRestore()
    {
        m_history->onCheckTimeout();
        label()->setName(QStringLiteral("B"));
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 2);
        m_history->restore(0);
        QCOMPARE(label()->name(), QStringLiteral("A"));
        label()->setName(QStringLiteral("Z"));
        m_history->onCheckTimeout();
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 2);
        waitPastRestore();
        m_history->onCheckTimeout();
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 2); // cut to index 0, then Z appended
        QCOMPARE(m_history->currentIndex(), 1);
        QCOMPARE(m_history->snapshot(1)->fingerprint, m_project->checksum(false));
    }

    void openSegmentsRecordNothing()
    {
        m_history->onCheckTimeout();
        Segment *segment = label()->addSegment();
        segment->setStart(3, false);
        segment->setEnd(Segment::openEnd, false);
        m_history->onCheckTimeout();
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 1);
        segment->setEnd(4, false);
        m_history->onCheckTimeout();
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 2);
    }

    void disabledAndBusyRecordNothing()
    {
        m_history->onCheckTimeout();
        m_history->setEnabled(false);
        QVERIFY(!m_history->isEnabled());
        label()->setName(QStringLiteral("B"));
        m_history->onCheckTimeout();
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 1);
        m_history->setEnabled(true); // checks at once: seen once
        QCOMPARE(m_history->count(), 1);
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 2);

        m_project->state()->setBusy(true, false);
        label()->setName(QStringLiteral("C"));
        m_history->onCheckTimeout();
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 2);
        m_project->state()->setBusy(false, false);

        m_history->clear();
        QCOMPARE(m_history->count(), 0);
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 1);
        QCOMPARE(m_history->currentIndex(), 0);
    }

    // Every snapshot holds the documents of the state it records, also when
    // what changed since the last one does not count in the fingerprint.
    void snapshotDocumentsShowTheirState()
    {
        Segment *segment = label()->addSegment(Id("s"));
        segment->setStart(1, false);
        segment->setEnd(2, false);
        label()->setColor(QColor(10, 20, 30));
        const auto takeSnapshot = [this] {
            m_history->onCheckTimeout();
            m_history->onCheckTimeout();
        };
        const auto expectCurrentDocuments = [this] {
            const auto *snapshot = m_history->snapshot(m_history->currentIndex());
            QVERIFY(snapshot);
            ZKJsonSerializer serializer;
            serializer.setSkipOpenSegments(true);
            serializer.setExactTimes(true);
            QByteArray timelineDocument;
            serializer.serializeTimeline(ownTimeline(), timelineDocument);
            QByteArray projectDocument;
            serializer.serializeProject(m_project, projectDocument);
            QCOMPARE(unwrapped(snapshot->timelineDocument), unwrapped(timelineDocument));
            QCOMPARE(unwrapped(snapshot->projectDocument), unwrapped(projectDocument));
        };
        takeSnapshot();
        expectCurrentDocuments();

        const QList<std::function<void()>> edits{
            // Not in the fingerprint: the blind flag, the colour's alpha, times
            // below the checksum's precision, an open segment.
            [this] { ownTimeline()->setBlind(true); },
            [this] { label()->setColor(QColor(10, 20, 30, 40)); },
            [segment] { segment->setEnd(2.0001, false); },
            [this] {
                Segment *open = label()->addSegment(Id("rec"));
                open->setStart(5, false);
                open->setEnd(Segment::openEnd, false);
            },
            [this] { ownTimeline()->addUtteranceAt(3)->setText(QStringLiteral("said")); },
            [this] { ownTimeline()->hideLabel(Id("other")); },
        };
        int title = 0;
        for (const auto &edit : edits) {
            edit();
            // A change that counts, so that a snapshot is taken.
            m_project->setTitle(QStringLiteral("title %1").arg(++title));
            takeSnapshot();
            expectCurrentDocuments();
        }
        QCOMPARE(m_history->count(), 1 + int(edits.size()));

        // Every snapshot restores its own state.
        for (int index = m_history->count() - 1; index >= 0; --index) {
            const QByteArray document = unwrapped(m_history->snapshot(index)->timelineDocument);
            m_history->restore(index);
            QByteArray restored;
            ZKJsonSerializer serializer;
            serializer.setSkipOpenSegments(true);
            serializer.setExactTimes(true);
            serializer.serializeTimeline(ownTimeline(), restored);
            QCOMPARE(unwrapped(restored), document);
        }
    }

    // Closing a large project whose history is attached is not made slow by
    // the history: it looks at the project once, not after every removal.
    void closingLargeProjectWithHistory()
    {
        for (int l = 0; l < 20; ++l) {
            Label *label = ownTimeline()->addLabel(Id(QStringLiteral("bulk%1").arg(l)));
            for (int k = 0; k < 1000; ++k) {
                Segment *segment = label->addSegment();
                segment->setStart(k * 3.0, false);
                segment->setEnd(k * 3.0 + 1.5, false);
            }
        }
        for (int u = 0; u < 1000; ++u)
            ownTimeline()->addUtteranceAt(u * 2.5);
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 1);

        QElapsedTimer clock;
        clock.start();
        m_project->clear();
        // A generous bound: only a cost growing with the square of the size misses it.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_project->timelines()->timelineCount(), 0);
    }

    // A large timeline, whose documents are compressed on worker threads,
    // changed and recorded over and over: snapshots are taken while the
    // documents of earlier ones are still being made, one is restored and the
    // history branches from it, and the history is cleared and destroyed with
    // documents being made. Every snapshot holds the document of its own state.
    void largeDocumentsMadeOnWorkerThreads()
    {
        m_history->setProject(nullptr);
        QList<Label *> labels;
        for (int l = 0; l < 20; ++l) {
            Label *label = ownTimeline()->addLabel(Id(QStringLiteral("big%1").arg(l)));
            label->setName(QStringLiteral("label %1").arg(l), false);
            label->setSortOrder(l, false);
            for (int k = 0; k < 400; ++k) {
                Segment *segment = label->addSegment();
                segment->setStart(k * 4.0 + l * 0.1, false);
                segment->setEnd(k * 4.0 + l * 0.1 + 2.5, false);
            }
            labels << label;
        }
        for (int u = 0; u < 200; ++u)
            ownTimeline()->addUtteranceAt(u * 7.0)->setText(QStringLiteral("utterance %1").arg(u));

        const auto currentDocument = [this] {
            ZKJsonSerializer serializer;
            serializer.setSkipOpenSegments(true);
            serializer.setExactTimes(true);
            QByteArray document;
            serializer.serializeTimeline(ownTimeline(), document);
            return unwrapped(document);
        };
        QVERIFY(currentDocument().size() > 512 * 1024);
        m_history->setProject(m_project);

        QRandomGenerator random(18);
        const auto anySegment = [&random](Label *label) {
            const QList<Segment *> segments = label->segments();
            return segments.at(random.bounded(int(segments.size())));
        };
        const QList<std::function<void(Label *)>> edits{
            [](Label *label) {
                Segment *segment = label->addSegment();
                segment->setStart(5000.0, false);
                segment->setEnd(5001.0);
            },
            [&](Label *label) {
                Segment *segment = anySegment(label);
                segment->setEnd(segment->end() + 0.75);
            },
            [&](Label *label) { delete anySegment(label); },
            [&](Label *label) { anySegment(label)->setDescription(QStringLiteral("said \"so\"")); },
            [&](Label *label) { label->setName(label->name() + QStringLiteral("+")); },
            [&](Label *label) { label->setSortOrder(label->sortOrder() + 100); },
            [&](Label *label) { label->setColor(QColor(random.bounded(256), 20, 30)); },
            [this](Label *) { ownTimeline()->utterances().at(7)->setText(QStringLiteral("changed")); },
            [this](Label *) { delete ownTimeline()->utterances().constLast(); },
            [&](Label *label) {
                labels.removeOne(label);
                delete label;
            },
        };

        int title = 0;
        QList<QByteArray> expected;
        const auto recordEdits = [&](int rounds) {
            for (int round = 0; round < rounds; ++round) {
                edits.at(random.bounded(int(edits.size())))(labels.at(random.bounded(int(labels.size()))));
                m_project->setTitle(QStringLiteral("title %1").arg(++title));
                m_history->onCheckTimeout();
                m_history->onCheckTimeout();
                expected << currentDocument();
            }
        };
        m_history->onCheckTimeout();
        expected << currentDocument();
        recordEdits(30);
        QCOMPARE(m_history->count(), 31);

        // Restored at once, while later documents may still be being made.
        m_history->restore(12);
        QCOMPARE(currentDocument(), expected.at(12));
        labels.clear();
        for (Label *label : ownTimeline()->labels())
            if (label->id().text().startsWith(QStringLiteral("big")))
                labels << label;
        expected.resize(13);
        waitPastRestore();
        recordEdits(15);
        QCOMPARE(m_history->count(), 28);
        for (int index = 0; index < m_history->count(); ++index)
            QCOMPARE(unwrapped(m_history->snapshot(index)->timelineDocument), expected.at(index));

        // Cleared and destroyed while documents are being made.
        recordEdits(5);
        m_history->clear();
        QCOMPARE(m_history->count(), 0);
        recordEdits(5);
        delete m_history;
        m_history = new ZKProjectHistory;
        m_history->setProject(m_project);
        m_history->onCheckTimeout();
        QCOMPARE(unwrapped(m_history->snapshot(0)->timelineDocument), currentDocument());
        QThreadPool::globalInstance()->waitForDone();
    }

    // Times as a drag or the cursor leaves them, between the milliseconds the
    // files hold: a restore gives every one of them back exactly, the restored
    // state is the recorded one (nothing new is recorded after it), and redo
    // walks the whole chain forward again.
    void restoresGiveBackExactTimes_data()
    {
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        QTest::newRow("rounds up at the third decimal") << 38.2386 << 42.4505;
        QTest::newRow("below a millisecond") << 0.0004 << 0.0006;
        QTest::newRow("thirds and sevenths") << 1.0 / 3.0 << 5.0 / 7.0;
        QTest::newRow("beyond six digits") << 1234.5678 << 4321.8765;
        QTest::newRow("long media") << 35999.9999999 << 7.0000001;
        QTest::newRow("whole milliseconds") << 12.345 << 23.456;
    }

    void restoresGiveBackExactTimes()
    {
        QFETCH(double, before);
        QFETCH(double, after);
        m_history->setCheckInterval(3600 * 1000); // only the checks made here
        // The times are set unseen by the history, which then records them.
        const auto setTimes = [this](double start) {
            m_history->setProject(nullptr);
            Segment *segment = label()->segment(Id("s"));
            if (!segment)
                segment = label()->addSegment(Id("s"));
            segment->setStart(start, false);
            segment->setEnd(start + 1.0 / 7.0, false);
            Utterance *utterance = ownTimeline()->utterance(Id("u"));
            if (!utterance)
                utterance = ownTimeline()->addUtterance(Id("u"));
            utterance->setStart(start / 3.0);
            utterance->setEnd(start);
            m_history->setProject(m_project);
            m_history->onCheckTimeout();
            m_history->onCheckTimeout();
        };
        setTimes(before);
        QCOMPARE(m_history->count(), 1);

        // Three more states, each with other times.
        const QList<double> starts{after, after / 2.0, after * 0.999};
        for (const double start : starts)
            setTimes(start);
        QCOMPARE(m_history->count(), 4);
        QList<double> expected{before};
        expected << starts;

        const auto check = [&](int index) {
            const Segment *restored = label()->segment(Id("s"));
            QVERIFY(restored);
            QCOMPARE(restored->start(), expected.at(index));
            QCOMPARE(restored->end(), expected.at(index) + 1.0 / 7.0);
            const Utterance *said = ownTimeline()->utterance(Id("u"));
            QVERIFY(said);
            QCOMPARE(said->start(), expected.at(index) / 3.0);
            QCOMPARE(said->end(), expected.at(index));
            QCOMPARE(m_project->checksum(false), m_history->snapshot(index)->fingerprint);
        };
        // Undo to the bottom, redo to the top; after every step the checks
        // that follow a restore record nothing.
        const QList<int> walk{2, 1, 0, 1, 2, 3};
        for (const int index : walk) {
            m_history->restore(index);
            QCOMPARE(m_history->currentIndex(), index);
            check(index);
            if (QTest::currentTestFailed())
                return;
            waitPastRestore();
            m_history->onCheckTimeout();
            m_history->onCheckTimeout();
            m_history->recordNow();
            QCOMPARE(m_history->count(), 4);
            QCOMPARE(m_history->currentIndex(), index);
        }
    }

    // Every change made by an event of its own is a step of its own, however
    // soon the next one follows: no periodic check is needed to record it.
    // What changes while the history is switched off is recorded as one step
    // when it is switched on. Right after a restore it is no different: each
    // change is a step of its own as soon as its event has been handled.
    void everyEventIsAStep()
    {
        m_history->setCheckInterval(3600 * 1000);
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 1);
        const auto settle = [this](int count) {
            return QTest::qWaitFor([&] { return m_history->count() == count; }, 5000);
        };
        QList<QString> fingerprints{m_project->checksum(false)};
        const QList<std::function<void()>> actions{
            [this] { label()->setName(QStringLiteral("renamed")); },
            [this] {
                Segment *segment = label()->addSegment(Id("s1"));
                segment->setStart(2.0, false);
                segment->setEnd(3.25);
            },
            [this] { m_project->setTitle(QStringLiteral("retitled")); },
            [this] { ownTimeline()->addLabel(Id("L2"))->setName(QStringLiteral("added")); },
            [this] {
                // A drag: switched off while it moves the segment, on when it ends.
                m_history->setEnabled(false);
                Segment *segment = label()->segment(Id("s1"));
                for (int step = 1; step <= 5; ++step) {
                    segment->setStart(2.0 + step * 0.1, false);
                    segment->setEnd(3.25 + step * 0.1);
                    QCoreApplication::processEvents();
                }
                m_history->setEnabled(true);
            },
            [this] { delete label()->segment(Id("s1")); },
        };
        for (const auto &action : actions) {
            action();
            QVERIFY2(settle(int(fingerprints.size()) + 1), qPrintable(QString::number(m_history->count())));
            fingerprints << m_project->checksum(false);
            QCOMPARE(m_history->snapshot(m_history->currentIndex())->fingerprint, fingerprints.constLast());
        }
        QCOMPARE(m_history->count(), int(actions.size()) + 1);

        // Two changes right after a restore, each recorded when its event
        // ends (recordNow is what the event's end runs): two steps, the
        // redo branch gone.
        m_history->restore(2);
        QCOMPARE(m_project->checksum(false), fingerprints.at(2));
        QVERIFY(!m_history->recordNow()); // the restored state itself is recorded already
        label()->setColor(Qt::red);
        QVERIFY(m_history->recordNow());
        const QString red = m_project->checksum(false);
        label()->setColor(Qt::blue);
        QVERIFY(m_history->recordNow());
        QCOMPARE(m_history->count(), 5);
        QCOMPARE(m_history->currentIndex(), 4);
        QCOMPARE(m_history->snapshot(3)->fingerprint, red);
        QCOMPARE(m_history->snapshot(4)->fingerprint, m_project->checksum(false));
        m_history->restore(3);
        QCOMPARE(label()->color(), QColor(Qt::red));
        m_history->restore(2);
        QCOMPARE(m_project->checksum(false), fingerprints.at(2));

        // A change right after a restore, recorded when its event ends: the
        // redo branch is cut there.
        label()->setName(QStringLiteral("late"));
        QVERIFY(settle(4));
        QCOMPARE(m_history->snapshot(3)->fingerprint, m_project->checksum(false));
    }

    // An action that leads back to a state recorded before (a segment coded,
    // then deleted) is a step of its own: undo brings the segment back, redo
    // deletes it again.
    void actionBackToAnEarlierStateIsAStep()
    {
        m_history->setCheckInterval(3600 * 1000);
        m_history->onCheckTimeout();
        const QString empty = m_project->checksum(false);
        Segment *segment = label()->addSegment(Id("s"));
        segment->setStart(1.0, false);
        segment->setEnd(2.0);
        QVERIFY(QTest::qWaitFor([&] { return m_history->count() == 2; }, 5000));
        delete label()->segment(Id("s"));
        QVERIFY(QTest::qWaitFor([&] { return m_history->count() == 3; }, 5000));
        QCOMPARE(m_history->currentIndex(), 2);
        QCOMPARE(m_history->snapshot(2)->fingerprint, empty);

        m_history->restore(1);
        QVERIFY(label()->segment(Id("s")));
        m_history->restore(2);
        QVERIFY(!label()->segment(Id("s")));
        waitPastRestore();
        QCOMPARE(m_history->count(), 3);
        QCOMPARE(m_history->currentIndex(), 2);
    }

    // A project without a title or id is no open project: nothing of it is
    // recorded, so undo never goes back to it.
    void invalidProjectRecordsNothing()
    {
        m_history->setCheckInterval(3600 * 1000);
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 1);
        m_project->setTitle(QString());
        m_history->onCheckTimeout();
        m_history->onCheckTimeout();
        m_history->recordNow();
        QTest::qWait(50);
        QCOMPARE(m_history->count(), 1);

        m_history->clear();
        m_project->clear();
        m_history->onCheckTimeout();
        m_history->recordNow();
        QTest::qWait(100);
        QCOMPARE(m_history->count(), 0);
    }

    void restoreAppliesOnlyReadableDocuments()
    {
        // Taken while the active user had no timeline: the snapshot holds no
        // timeline document, and restoring it must not empty the timeline.
        m_project->state()->setActiveUser(QStringLiteral("newcomer"));
        m_history->onCheckTimeout();
        QVERIFY(m_history->snapshot(0)->timelineDocument.isEmpty());
        auto *timeline = new Timeline;
        timeline->setId(Id("N"));
        timeline->setOwner(Id("newcomer"));
        timeline->addLabel(Id("kept"))->setName(QStringLiteral("kept"));
        m_project->timelines()->addTimeline(timeline);
        m_project->setTitle(QStringLiteral("later"));
        m_history->onCheckTimeout();
        m_history->onCheckTimeout();
        QCOMPARE(m_history->count(), 2);

        m_history->restore(0);
        QCOMPARE(m_history->currentIndex(), 0);
        QCOMPARE(m_project->title(), QStringLiteral("start"));
        QVERIFY(timeline->label(Id("kept")));
        QCOMPARE(timeline->id().text(), QStringLiteral("N"));

        // Another owner's online project: no project document, fields untouched.
        m_history->clear();
        m_project->setOnlineId(5);
        m_project->setOwner(Id("someone else"));
        waitPastRestore();
        m_history->onCheckTimeout();
        QVERIFY(m_history->snapshot(0)->projectDocument.isEmpty());
        m_project->setTitle(QStringLiteral("online title"));
        m_history->restore(0);
        QCOMPARE(m_project->title(), QStringLiteral("online title"));
        QCOMPARE(m_project->onlineId(), 5);

        // An index out of range restores nothing but still reports.
        QSignalSpy restored(m_history, &ZKProjectHistory::snapshotRestored);
        m_history->restore(7);
        QCOMPARE(restored.count(), 1);
        QCOMPARE(m_history->currentIndex(), 0);
    }
};

QTEST_GUILESS_MAIN(TestZKProjectHistory)
#include "tst_zkprojecthistory.moc"
