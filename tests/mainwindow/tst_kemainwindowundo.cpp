#include <QtTest>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QComboBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStackedWidget>

#include "kemainwindow.h"
#include "kemainwindowsteps.h"
#include "zkactions.h"
#include "zkapplication.h"
#include "zkjsonserializer.h"
#include "zklabel.h"
#include "zklocalfilestorage.h"
#include "zkmediafixtures.h"
#include "zkmodalresponder.h"
#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zkquickedit.h"
#include "zksegment.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zktimelinecontrol.h"
#include "zktimelinegroup.h"
#include "zktimelinelabelpainter.h"
#include "zktimelinewidget.h"
#include "zktranscriptioncontrol.h"
#include "zkutterance.h"
#include "zkvideoplayer.h"

// Undo and redo on the real main window as a user works: sequences of
// actions made with the keyboard and the mouse (coding with a hot key while
// paused and while playing, dragging an edge or a whole segment, Edit
// Segment, Delete, renaming and adding a label, transcribing an utterance),
// at a human pace and fast, then Ctrl+Z to the start of the sequence and
// Ctrl+Shift+Z back to its end.
// After every undo the saved project holds what it held before that action,
// after every redo what it held after it, and the project stays open.

namespace {

int g_argc = 1;
char g_arg0[] = "tst_kemainwindowundo";
char *g_argv[] = {g_arg0, nullptr};

ZKTimelineWidget *viewOf(KEMainWindow &window) { return window.findChild<ZKTimelineWidget *>(); }

ZKTimelineControl *panelOf(KEMainWindow &window)
{
    return window.findChild<ZKTimelineControl *>(QStringLiteral("mw_timeline"));
}

ZKProject::Timeline *ownTimeline(KEMainWindow &window)
{
    return window.project()->timelines()->currentUserTimeline();
}

QString currentPage(KEMainWindow &window)
{
    return window.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentWidget()->objectName();
}

ZKProject::Label *labelWithKey(KEMainWindow &window, QChar key)
{
    for (ZKProject::Label *label : ownTimeline(window)->labels())
        if (label->key() == key)
            return label;
    return nullptr;
}

// What the saved file holds: the project saved, read back into a project of
// its own and written out as its documents.
QByteArray savedBytes(KEMainWindow &window)
{
    const QString path = ZKTest::scratchDir() + QStringLiteral("/undo.klpr");
    QFile::remove(path);
    if (!window.saveProject(path))
        return QByteArrayLiteral("not saved");
    ZKProject::Project project;
    ZKLocalFileStorage storage(path);
    if (!storage.load(&project, false))
        return QByteArrayLiteral("not loaded");
    ZKJsonSerializer serializer(ZKJsonSerializer::PlainMode);
    QByteArray all;
    QByteArray document;
    serializer.serializeProject(&project, document);
    all += document;
    for (const ZKProject::Id &id : project.timelineIds()) {
        if (const ZKProject::Timeline *timeline = project.timelines()->timeline(id)) {
            serializer.serializeTimeline(timeline, document);
            all += '\n' + document;
        }
    }
    return all;
}

// What the project holds as the history sees it, read without saving (quick
// enough to sit between two fast actions): its documents with every time
// exact and without segments still being recorded.
QByteArray liveBytes(KEMainWindow &window)
{
    ZKJsonSerializer serializer(ZKJsonSerializer::PlainMode);
    serializer.setExactTimes(true);
    serializer.setSkipOpenSegments(true);
    QByteArray all;
    QByteArray document;
    serializer.serializeProject(window.project(), document);
    all += document;
    for (const ZKProject::Timeline *timeline : window.project()->timelines()->timelines()) {
        serializer.serializeTimeline(timeline, document);
        all += '\n' + document;
    }
    return all;
}

// The window shown and active, with a new project and the video opened in
// it; the player paused at 1 s and the timeline at a fixed zoom with the focus.
void startWithVideo(KEMainWindow &window, const QString &video)
{
    KEMainWindowSteps::startWithVideo(window, video, QStringLiteral("Undo"));
    if (QTest::currentTestFailed())
        return;
    ZKTimelineWidget *view = viewOf(window);
    view->setPps(40.0);
    view->setOffset(0.0, true);
    view->setFocus();
}

// Every action the tests know how to make, as the random tests draw them.
const QStringList &everyAction()
{
    static const QStringList actions{"code paused", "code playing", "drag edge", "drag whole",
                                     "edit segment", "delete", "rename", "add label", "utterance"};
    return actions;
}

// Waits until the history holds the present state as its current snapshot.
bool recorded(KEMainWindow &window)
{
    ZKProjectHistory *history = window.history();
    return QTest::qWaitFor(
        [&] {
            const auto *current = history->snapshot(history->currentIndex());
            return current && current->fingerprint == window.project()->checksum(false)
                   && history->currentIndex() == history->count() - 1;
        },
        10000);
}

} // namespace

class TestKEMainWindowUndo : public QObject
{
    Q_OBJECT

    ZKApplication *m_app = nullptr;
    QString m_video;
    std::unique_ptr<KEMainWindow> m_window;
    // The pause after every action, in milliseconds.
    int m_pauseMs = 0;
    int m_coded = 0;
    int m_transcribed = 0;

    KEMainWindow &window() { return *m_window; }

    void seekPaused(double at)
    {
        ZKVideoPlayer *player = window().player();
        player->seekTo(at);
        (void)QTest::qWaitFor([&] { return std::abs(viewOf(window())->cursorTime() - at) < 0.1 && !player->isBusy(); },
                        10000);
    }

    void pressInWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window().windowHandle(), key, modifiers);
    }

    // The segment of the label with that key that starts last.
    ZKProject::Segment *lastSegment(QChar key)
    {
        ZKProject::Label *label = labelWithKey(window(), key);
        if (!label)
            return nullptr;
        ZKProject::Segment *last = nullptr;
        for (ZKProject::Segment *segment : label->segments())
            if (segment->isClosed() && (!last || segment->start() > last->start()))
                last = segment;
        return last;
    }

    QRect rectOf(ZKProject::Segment *segment)
    {
        ZKTimelineWidget *view = viewOf(window());
        const ZKTimelineLabelPainter *row = view->painterOfLabel(segment->labelId());
        return row ? row->segmentRect(segment) : QRect();
    }

    // Presses, moves in steps and releases the left button in the view.
    void drag(const QPoint &from, const QPoint &to)
    {
        ZKTimelineWidget *view = viewOf(window());
        QWindow *handle = window().windowHandle();
        const auto inWindow = [&](const QPoint &p) { return view->mapTo(&window(), p); };
        QTest::mouseMove(handle, inWindow(from));
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, inWindow(from));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(handle, inWindow(from + (to - from) * step / 4));
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, inWindow(to));
    }

    // One action; the steps of the undo history it makes, 0 when it could
    // not be made.
    int act(const QString &name)
    {
        if (name == QLatin1String("utterance"))
            return transcribe();
        return actOnTimeline(name) ? 1 : 0;
    }

    // Waits for the focus to go to a widget of that type; it or null.
    template <typename Editor>
    Editor *focusedEditor()
    {
        Editor *editor = nullptr;
        (void)QTest::qWaitFor([&] {
            QWidget *focus = QApplication::focusWidget();
            while (focus && !qobject_cast<Editor *>(focus))
                focus = focus->parentWidget();
            editor = qobject_cast<Editor *>(focus);
            return editor != nullptr;
        }, 10000);
        return editor;
    }

    // With transcribing on, Start New Utterance at a paused position, the
    // speaker and the text typed in the table, Finish Utterance later, each
    // with its key: four steps (the utterance begun, its speaker, its text,
    // the utterance finished). Transcribing is switched off again after it.
    int transcribe()
    {
        const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        const double at = 4.5 + 3.0 * (m_transcribed++ % 6);
        seekPaused(at);
        QAction *transcribing = ZKActions::action(ZKActions::EnableTranscribing);
        if (!transcribing->isChecked())
            pressInWindow(Qt::Key_E, ctrlShift);
        if (!transcribing->isChecked())
            return 0;
        ZKProject::Timeline *own = ownTimeline(window());
        const qsizetype before = own->utterances().size();
        pressInWindow(Qt::Key_Return, ctrlShift);
        if (own->utterances().size() != before + 1)
            return 0;
        // The speaker cell is edited at once; Tab goes on to the text.
        auto *speaker = focusedEditor<QComboBox>();
        if (!speaker)
            return 0;
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ann"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto *text = focusedEditor<QPlainTextEdit>();
        if (!text)
            return 0;
        QTest::keyClicks(text, QStringLiteral("spoken words"));
        QTest::keyClick(text, Qt::Key_Return);
        seekPaused(at + 1.5);
        // A finish that follows a start within a tenth of a second is taken
        // for a bounced key: no hand types that fast.
        QTest::qWait(ZKTranscriptionControl::minimumStartFinishIntervalMs + 50);
        pressInWindow(Qt::Key_Return, ctrlShift);
        const bool finished = QTest::qWaitFor([&] { return own->allUtterancesComplete(); }, 5000);
        // The speaker cell is edited again: left as it is.
        pressInWindow(Qt::Key_Escape);
        pressInWindow(Qt::Key_E, ctrlShift);
        if (!finished || transcribing->isChecked() || own->utterances().size() != before + 1)
            return 0;
        const ZKProject::Utterance *made = own->utterances().last();
        for (const ZKProject::Utterance *utterance : own->utterances())
            if (utterance->start() > made->start())
                made = utterance;
        return made->speaker() == QLatin1String("Ann") && made->text() == QLatin1String("spoken words") ? 4 : 0;
    }

    // One action on the timeline; false when it could not be made.
    bool actOnTimeline(const QString &name)
    {
        ZKTimelineWidget *view = viewOf(window());
        view->setFocus();
        if (name == QLatin1String("code paused")) {
            const double at = 4.0 + 3.0 * (m_coded++ % 6);
            seekPaused(at);
            pressInWindow(Qt::Key_A);
            seekPaused(at + 1.2);
            pressInWindow(Qt::Key_A);
            return lastSegment(QLatin1Char('A')) != nullptr;
        }
        if (name == QLatin1String("code playing")) {
            const double at = 4.0 + 3.0 * (m_coded++ % 6);
            seekPaused(at);
            pressInWindow(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
            if (!QTest::qWaitFor([&] { return !window().player()->isPaused(); }, 10000))
                return false;
            pressInWindow(Qt::Key_B);
            const double started = window().player()->position();
            (void)QTest::qWaitFor([&] { return window().player()->position() > started + 0.4; }, 10000);
            pressInWindow(Qt::Key_B);
            pressInWindow(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
            return QTest::qWaitFor([&] { return window().player()->isPaused(); }, 10000)
                   && lastSegment(QLatin1Char('B')) != nullptr;
        }
        ZKProject::Segment *segment = lastSegment(QLatin1Char('A'));
        if (!segment)
            segment = lastSegment(QLatin1Char('B'));
        if (name == QLatin1String("drag edge") || name == QLatin1String("drag whole")) {
            if (!segment)
                return false;
            const QRect rect = rectOf(segment);
            const double before = segment->end();
            const QPoint from = name == QLatin1String("drag edge") ? QPoint(rect.right(), rect.center().y())
                                                                    : rect.center();
            drag(from, from + QPoint(23, 0));
            return segment->end() != before;
        }
        if (name == QLatin1String("edit segment")) {
            if (!segment)
                return false;
            const double before = segment->start();
            ZKModalResponder script;
            script.otherDialog = [](QWidget *modal) {
                auto *start = modal->findChild<QDoubleSpinBox *>(QStringLiteral("sb_start"));
                start->setValue(start->value() - 0.25);
                modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            };
            const QPoint at = view->mapTo(&window(), rectOf(segment).center());
            QTest::mouseDClick(window().windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
            return script.count() == 1 && segment->start() != before;
        }
        if (name == QLatin1String("delete")) {
            if (!segment)
                return false;
            const ZKProject::Id id = segment->id();
            ZKProject::Label *label = ownTimeline(window())->label(segment->labelId());
            view->clearSelection();
            const QPoint at = view->mapTo(&window(), rectOf(segment).center());
            QTest::mouseClick(window().windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
            ZKModalResponder script;
            script.messageButton = QMessageBox::Yes;
            pressInWindow(Qt::Key_Delete);
            return script.count() == 1 && !label->segment(id);
        }
        if (name == QLatin1String("add label")) {
            const qsizetype before = ownTimeline(window())->labels().size();
            QTest::mouseClick(panelOf(window())->findChild<QPushButton *>(QStringLiteral("btn_addLabel")),
                              Qt::LeftButton);
            return ownTimeline(window())->labels().size() == before + 1;
        }
        if (name == QLatin1String("rename")) {
            ZKProject::Label *label = labelWithKey(window(), QLatin1Char('C'));
            if (!label)
                return false;
            const QString to = label->name() + QStringLiteral("x");
            const QPoint at = view->labelNameRect(label->id()).center();
            bool typed = false;
            QTimer poll;
            QElapsedTimer waited;
            waited.start();
            QObject::connect(&poll, &QTimer::timeout, [&] {
                ZKQuickEdit *editor = panelOf(window())->findChild<ZKQuickEdit *>();
                if (editor && editor->isVisible() && editor->text() == label->name()) {
                    poll.stop();
                    editor->setFocus();
                    editor->selectAll();
                    QTest::keyClicks(editor, to);
                    QTest::keyClick(editor, Qt::Key_Return);
                    typed = true;
                } else if (waited.elapsed() > 10000) {
                    poll.stop();
                    if (editor)
                        QTest::keyClick(editor, Qt::Key_Escape);
                }
            });
            poll.start(50);
            QCursor::setPos(view->mapToGlobal(at));
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
            return typed && label->name() == to;
        }
        return false;
    }

    // Runs the actions, then undoes them all with Ctrl+Z and redoes them all
    // with Ctrl+Shift+Z, comparing the saved project after every step.
    void runSequence(const QStringList &actions, int pauseMs)
    {
        ZKProjectHistory *history = window().history();
        QVERIFY(recorded(window()));
        QList<QByteArray> states{savedBytes(window())};
        int steps = 0;
        for (const QString &action : actions) {
            const int made = act(action);
            QVERIFY2(made > 0, qPrintable(action));
            steps += made;
            // The offscreen platform leaves the window inactive after a modal
            // dialog; on a desktop it gets the activation back by itself.
            if (!window().isActiveWindow()) {
                window().activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&window()));
            }
            QTest::qWait(pauseMs);
            // The bytes are read once the sequence is done: reading them saves
            // the project, which no user does between two quick actions.
            states << QByteArray();
        }
        QVERIFY(recorded(window()));
        states.last() = savedBytes(window());
        const int top = history->currentIndex();
        QVERIFY2(top >= steps, qPrintable(QString::number(top)));

        QSignalSpy restored(history, &ZKProjectHistory::snapshotRestored);
        QList<QByteArray> undone;
        for (int i = steps - 1; i >= 0; --i) {
            const int before = int(restored.count());
            pressInWindow(Qt::Key_Z, Qt::ControlModifier);
            QTRY_COMPARE(restored.count(), before + 1);
            QCOMPARE(currentPage(window()), QStringLiteral("pgWorking"));
            undone.prepend(savedBytes(window()));
            QCOMPARE(history->currentIndex(), top - (steps - i));
        }
        for (int i = 0; i < steps; ++i) {
            const int before = int(restored.count());
            pressInWindow(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_COMPARE(restored.count(), before + 1);
            QCOMPARE(currentPage(window()), QStringLiteral("pgWorking"));
            const QByteArray after = savedBytes(window());
            if (i + 1 == steps)
                QCOMPARE(after, states.last());
            // Every state between: undo and redo agree on it.
            if (i + 1 < int(undone.size()))
                QVERIFY2(after == undone.at(i + 1), qPrintable(QStringLiteral("redo %1").arg(i + 1)));
        }
        QCOMPARE(history->currentIndex(), top);
        QCOMPARE(undone.first(), states.first());
        // Nothing recorded after the walk: redo would stay where it is.
        QTest::qWait(int(ZKProjectHistory::restoreQuietSeconds * 1000) + 200);
        QCOMPARE(history->currentIndex(), top);
        QCOMPARE(history->count(), top + 1);
    }

    // Whether the action can be made now (the segment actions need a segment).
    bool canAct(const QString &name)
    {
        static const QStringList onSegments{"drag edge", "drag whole", "edit segment", "delete"};
        return !onSegments.contains(name) || lastSegment(QLatin1Char('A')) || lastSegment(QLatin1Char('B'));
    }

    // Actions, undos and redos mixed, each followed by its pause: the history
    // is modelled as a list of states and a place in it (an action cuts the
    // list after the place and appends its steps; undo and redo move the
    // place by one), and after every step the project and the history are
    // where the model says. Then everything is undone back to the start and
    // redone to the end, the saved bytes of each state the same both ways.
    void runMixed(const QStringList &steps, const QList<int> &pausesMs)
    {
        ZKProjectHistory *history = window().history();
        QVERIFY(recorded(window()));
        const int base = history->currentIndex();
        // The states as they are met; an empty entry for the inner steps of
        // an action that makes several (an utterance).
        QList<QByteArray> model{liveBytes(window())};
        int at = 0;
        QSignalSpy restored(history, &ZKProjectHistory::snapshotRestored);
        const auto checkPlace = [&](const QString &what) {
            QVERIFY2(history->currentIndex() == base + at,
                     qPrintable(QStringLiteral("%1: at %2, expected %3")
                                    .arg(what)
                                    .arg(history->currentIndex() - base)
                                    .arg(at)));
            if (!model.at(at).isEmpty())
                QVERIFY2(liveBytes(window()) == model.at(at), qPrintable(what));
        };
        for (qsizetype i = 0; i < steps.size() && !QTest::currentTestFailed(); ++i) {
            const QString &step = steps.at(i);
            const QString what = QStringLiteral("step %1 (%2)").arg(i).arg(step);
            if (step == QLatin1String("undo") || step == QLatin1String("redo")) {
                const bool undo = step == QLatin1String("undo");
                const qsizetype before = restored.count();
                if (undo)
                    pressInWindow(Qt::Key_Z, Qt::ControlModifier);
                else
                    pressInWindow(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
                QVERIFY2(QTest::qWaitFor([&] { return restored.count() > before; }, 10000), qPrintable(what));
                at = undo ? qMax(0, at - 1) : qMin(int(model.size()) - 1, at + 1);
                checkPlace(what);
            } else {
                // A segment action where the undos left no segment codes one.
                const int made = act(canAct(step) ? step : QStringLiteral("code paused"));
                QVERIFY2(made > 0, qPrintable(what));
                if (!window().isActiveWindow()) {
                    window().activateWindow();
                    QVERIFY(QTest::qWaitForWindowActive(&window()));
                }
                model.resize(at + 1);
                for (int inner = 1; inner < made; ++inner)
                    model << QByteArray();
                model << liveBytes(window());
                at = int(model.size()) - 1;
            }
            QTest::qWait(pausesMs.at(i % pausesMs.size()));
        }
        if (QTest::currentTestFailed())
            return;
        // Every action recorded: the place is where the model says, and the
        // redo branch as long as the model's.
        QVERIFY(QTest::qWaitFor([&] { return history->currentIndex() == base + at; }, 10000));
        checkPlace(QStringLiteral("after the steps"));
        QCOMPARE(history->count(), base + int(model.size()));

        QList<QByteArray> saved(model.size());
        saved[at] = savedBytes(window());
        for (int i = at - 1; i >= 0; --i) {
            pressInWindow(Qt::Key_Z, Qt::ControlModifier);
            QTRY_COMPARE(history->currentIndex(), base + i);
            if (!model.at(i).isEmpty())
                QVERIFY2(liveBytes(window()) == model.at(i), qPrintable(QStringLiteral("undo to %1").arg(i)));
            saved[i] = savedBytes(window());
        }
        for (int i = 1; i < model.size(); ++i) {
            pressInWindow(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_COMPARE(history->currentIndex(), base + i);
            if (!model.at(i).isEmpty())
                QVERIFY2(liveBytes(window()) == model.at(i), qPrintable(QStringLiteral("redo to %1").arg(i)));
            const QByteArray bytes = savedBytes(window());
            if (!saved.at(i).isEmpty())
                QVERIFY2(bytes == saved.at(i), qPrintable(QStringLiteral("saved at %1").arg(i)));
        }
        QTest::qWait(int(ZKProjectHistory::restoreQuietSeconds * 1000) + 200);
        QCOMPARE(history->count(), base + int(model.size()));
        QCOMPARE(history->currentIndex(), base + int(model.size()) - 1);
    }

private slots:
    void initTestCase()
    {
        m_app = new ZKApplication(g_argc, g_argv, QStringLiteral("KELVANE_TST_UNDO"));
        m_video = ZKTest::scratchDir() + QStringLiteral("/undo.mkv");
        QString log;
        QVERIFY2(ZKMediaFixtures::makeVideoWithTwoAudioStreams(m_video, 30.0, 44100, 22050, &log), qPrintable(log));
    }

    void init()
    {
        m_window = std::make_unique<KEMainWindow>();
        m_coded = 0;
        m_transcribed = 0;
        startWithVideo(window(), m_video);
    }

    void cleanup()
    {
        KEMainWindowSteps::closeDiscardingChanges(*m_window);
        m_window.reset();
    }

    void cleanupTestCase()
    {
        delete m_app;
        m_app = nullptr;
    }

    void undoAndRedoEveryAction_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<int>("pauseMs");
        const QList<QPair<const char *, QStringList>> sequences{
            {"code, drag edge", {"code paused", "drag edge"}},
            {"code, drag whole, edit, delete", {"code paused", "drag whole", "edit segment", "delete"}},
            {"code playing, code paused, rename, add label",
             {"code playing", "code paused", "rename", "add label"}},
            {"code twice, drag edge, drag whole, edit, delete",
             {"code paused", "code playing", "drag edge", "drag whole", "edit segment", "delete"}},
            {"code, utterance, drag edge, utterance", {"code paused", "utterance", "drag edge", "utterance"}},
        };
        for (const auto &[name, actions] : sequences) {
            QTest::addRow("fast: %s", name) << actions << 60;
        }
        QTest::addRow("human pace: %s", sequences.at(1).first) << sequences.at(1).second << 700;
        QTest::addRow("human pace: %s", sequences.at(2).first) << sequences.at(2).second << 400;
        QTest::addRow("human pace: %s", sequences.at(4).first) << sequences.at(4).second << 500;
    }

    void undoAndRedoEveryAction()
    {
        if (QTest::currentTestFailed())
            return;
        QFETCH(QStringList, actions);
        QFETCH(int, pauseMs);
        runSequence(actions, pauseMs);
    }

    // A saved project, then File > New Project and its video, three segments
    // coded while playing, then Ctrl+Z more often than there are steps: the
    // new project stays open as it was created, and Ctrl+Shift+Z from there
    // (with the focus wherever the restores left it) brings every step back.
    void undoNeverLeavesTheProject()
    {
        if (QTest::currentTestFailed())
            return;
        const QString alpha = ZKTest::scratchDir() + QStringLiteral("/alpha.klpr");
        QFile::remove(alpha);
        QVERIFY(window().saveProject(alpha));
        {
            ZKModalResponder script;
            script.otherDialog = [](QWidget *modal) {
                modal->findChild<QLineEdit *>(QStringLiteral("le_title"))->setText(QStringLiteral("Beta"));
                modal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
            };
            ZKActions::action(ZKActions::NewProject)->trigger();
            QCOMPARE(script.count(), 1);
        }
        QCOMPARE(window().project()->title(), QStringLiteral("Beta"));
        ZKProjectHistory *history = window().history();
        QCOMPARE(history->count(), 1);
        const QByteArray created = savedBytes(window());
        {
            ZKModalResponder script;
            script.filePath = m_video;
            ZKActions::action(ZKActions::OpenVideoOrAudio)->trigger();
        }
        QTRY_VERIFY_WITH_TIMEOUT(window().player()->isDecoding() && window().project()->state()->mediaDuration() > 0,
                                 30000);
        ZKVideoPlayer *player = window().player();
        player->setPaused(true);
        player->seekTo(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!player->isBusy() && player->isPaused() && !player->isPausingAfterSeek(), 60000);
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        QVERIFY(recorded(window()));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(act(QStringLiteral("code playing")), 1);
        QVERIFY(recorded(window()));
        const QByteArray coded = savedBytes(window());
        const int top = history->currentIndex();
        QCOMPARE(top, 4); // created, video opened, three segments

        for (int i = 0; i < 6; ++i) {
            pressInWindow(Qt::Key_Z, Qt::ControlModifier);
            QTest::qWait(50);
        }
        QTRY_COMPARE(history->currentIndex(), 0);
        QCOMPARE(currentPage(window()), QStringLiteral("pgWorking"));
        QCOMPARE(window().project()->title(), QStringLiteral("Beta"));
        QCOMPARE(savedBytes(window()), created);

        for (int i = 0; i < 6; ++i) {
            pressInWindow(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QTest::qWait(50);
        }
        QTRY_COMPARE(history->currentIndex(), top);
        QCOMPARE(savedBytes(window()), coded);
        QCOMPARE(history->count(), top + 1);
    }

    // Undo, then an action at once, then undo and redo at once: the action
    // is a step of its own, undone by the second undo alone and brought back
    // by the redo; two actions right after an undo are two steps.
    void actionsRightAfterUndo_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("pausesMs");
        // Two actions, a pause, then the fast part: every later step within
        // a tenth of a second of the one before.
        const auto fast = [](const QStringList &steps) {
            QList<int> pauses(steps.size(), 0);
            pauses[1] = 1000;
            for (qsizetype i = 2; i < steps.size(); ++i)
                pauses[i] = i % 2 ? 60 : 0;
            return pauses;
        };
        const QList<QPair<const char *, QStringList>> scripts{
            {"drag edge", {"code paused", "code paused", "undo", "drag edge", "undo", "redo"}},
            {"drag whole", {"code paused", "add label", "undo", "drag whole", "undo", "redo", "undo", "undo"}},
            {"code", {"code paused", "drag edge", "undo", "code paused", "undo", "redo"}},
            {"code playing", {"code paused", "drag edge", "undo", "code playing", "undo", "redo"}},
            {"add label", {"code paused", "drag whole", "undo", "add label", "undo", "redo"}},
            {"two actions", {"code paused", "drag edge", "undo", "add label", "drag whole", "undo", "undo", "redo"}},
            {"two codings", {"code paused", "add label", "undo", "code paused", "code paused", "undo", "redo"}},
            {"utterance", {"code paused", "drag edge", "undo", "utterance", "undo", "undo", "redo"}},
            {"redo then action", {"code paused", "drag edge", "undo", "redo", "drag whole", "undo", "redo"}},
        };
        for (const auto &[name, steps] : scripts)
            QTest::addRow("%s", name) << steps << fast(steps);
    }

    void actionsRightAfterUndo()
    {
        if (QTest::currentTestFailed())
            return;
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, pausesMs);
        runMixed(steps, pausesMs);
    }

    // Ctrl+Z, then at once a press on a segment and a drag held past the
    // rebuild of the rows that follows the undo 100 ms later: the segment
    // follows the pointer to the end, and the drag is one step of the
    // history, undone by one Ctrl+Z.
    void dragHeldAcrossTheRebuildAfterUndo_data()
    {
        QTest::addColumn<QString>("grab");
        QTest::newRow("end edge") << QStringLiteral("end edge");
        QTest::newRow("body") << QStringLiteral("body");
    }
    void dragHeldAcrossTheRebuildAfterUndo()
    {
        if (QTest::currentTestFailed())
            return;
        QFETCH(QString, grab);
        ZKProjectHistory *history = window().history();
        ZKTimelineWidget *view = viewOf(window());
        QWindow *handle = window().windowHandle();
        QVERIFY(recorded(window()));
        QCOMPARE(act(QStringLiteral("code paused")), 1);
        QCOMPARE(act(QStringLiteral("code paused")), 1);
        QVERIFY(recorded(window()));
        const int coded = history->currentIndex();

        // The row of the label as the undo finds it, taken once a rebuild
        // the coding may have asked for is done.
        QTest::qWait(300);
        const ZKProject::Id labelId = labelWithKey(window(), QLatin1Char('A'))->id();
        const QPointer<ZKTimelineLabelPainter> rowBefore = view->painterOfLabel(labelId);
        QVERIFY(rowBefore);

        QSignalSpy restored(history, &ZKProjectHistory::snapshotRestored);
        pressInWindow(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(restored.count(), 1);
        // The restore made the segments anew; the rows are those from before.
        ZKProject::Segment *segment = lastSegment(QLatin1Char('A'));
        QVERIFY(segment);
        QCOMPARE(segment->labelId(), labelId);
        const ZKProject::Id id = segment->id();
        const double startBefore = segment->start();
        const double endBefore = segment->end();
        if (!rowBefore)
            QSKIP("The rows were rebuilt before the press: the machine is too busy for this test.");
        const QRect rect = rectOf(segment);
        const QPoint from = grab == QLatin1String("end edge") ? QPoint(rect.right(), rect.center().y()) : rect.center();
        const QPoint to = from + QPoint(60, 0);
        const auto inWindow = [&](const QPoint &p) { return view->mapTo(&window(), p); };
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, inWindow(from));
        if (!rowBefore || view->pressedPainter() != rowBefore.data())
            QSKIP("The rows were rebuilt before the press: the machine is too busy for this test.");

        // Moves every 30 ms, half of them before the rebuild, half after.
        // The body's drag is a drag and drop from the first move on: its
        // moves come as drag-move events while it runs, and it ends with the
        // drop on the view. They go to the view's event() as the desktop's
        // drag loop hands them over (sent by hand, they would not pass the
        // application's drag routing).
        bool rebuiltWhileHeld = false;
        bool dropped = false;
        view->setDragRunner([&](QDrag *drag) -> Qt::DropAction {
            QObject *target = view;
            for (int step = 2; step <= 8; ++step) {
                if (step == 5)
                    rebuiltWhileHeld = QTest::qWaitFor([&] { return !rowBefore; }, 10000);
                QDragMoveEvent move(from + (to - from) * step / 8, Qt::MoveAction, drag->mimeData(), Qt::LeftButton,
                                    Qt::NoModifier);
                target->event(&move);
                QTest::qWait(30);
            }
            QDropEvent drop(QPointF(to), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            target->event(&drop);
            dropped = true;
            return Qt::MoveAction;
        });
        for (int step = 1; step <= 8 && !dropped; ++step) {
            if (step == 5)
                rebuiltWhileHeld = QTest::qWaitFor([&] { return !rowBefore; }, 10000);
            QTest::mouseMove(handle, inWindow(from + (to - from) * step / 8));
            QTest::qWait(30);
        }
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, inWindow(to));
        view->setDragRunner(nullptr);
        QVERIFY(rebuiltWhileHeld);

        segment = ownTimeline(window())->findSegment(id);
        QVERIFY(segment);
        const double moved = view->timeAtGlobalPos(view->mapToGlobal(to).x())
                             - view->timeAtGlobalPos(view->mapToGlobal(from).x());
        if (grab == QLatin1String("end edge")) {
            QCOMPARE(segment->start(), startBefore);
            QCOMPARE(segment->end(), view->timeAtGlobalPos(view->mapToGlobal(to).x()));
        } else {
            QVERIFY(qAbs(segment->start() - (startBefore + moved)) < 1e-9);
            QVERIFY(qAbs(segment->end() - (endBefore + moved)) < 1e-9);
        }

        // One step; one Ctrl+Z takes the whole drag back.
        QVERIFY(recorded(window()));
        QCOMPARE(history->currentIndex(), coded);
        pressInWindow(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(restored.count(), 2);
        segment = ownTimeline(window())->findSegment(id);
        QVERIFY(segment);
        QCOMPARE(segment->start(), startBefore);
        QCOMPARE(segment->end(), endBefore);
    }

    // Random mixes of actions, undos and redos, with pauses of 0 to 0.6 s.
    void randomMixes()
    {
        if (QTest::currentTestFailed())
            return;
        const QStringList &actions = everyAction();
        QRandomGenerator random(75);
        for (int round = 0; round < 4 && !QTest::currentTestFailed(); ++round) {
            // Undo never goes below the start of the mix, nor redo above what
            // is there to redo: the steps counted so far say how far each goes.
            QStringList steps{QStringLiteral("code paused")};
            QList<int> pauses{int(random.bounded(600))};
            int depth = 1;
            int redoable = 0;
            const auto randomAction = [&] { return actions.at(random.bounded(int(actions.size()))); };
            // Made of pieces: an action, an undo, a redo, or what a user does
            // who undoes, does something else (once or twice) and undoes that.
            const int pieces = 4 + random.bounded(3);
            for (int piece = 0; piece < pieces; ++piece) {
                QStringList made;
                const int kind = random.bounded(10);
                if (kind < 4 && depth > 0)
                    made << QStringLiteral("undo") << randomAction();
                if (kind < 2 && depth > 0)
                    made << randomAction();
                if (!made.isEmpty())
                    made << QStringLiteral("undo");
                else if (kind < 6 && depth > 0)
                    made << QStringLiteral("undo");
                else if (kind < 8 && redoable > 0)
                    made << QStringLiteral("redo");
                else
                    made << randomAction();
                for (const QString &step : std::as_const(made)) {
                    if (step == QLatin1String("undo")) {
                        --depth;
                        ++redoable;
                    } else if (step == QLatin1String("redo")) {
                        ++depth;
                        --redoable;
                    } else {
                        depth += step == QLatin1String("utterance") ? 4 : 1;
                        redoable = 0;
                    }
                    steps << step;
                    pauses << int(random.bounded(600));
                }
            }
            qInfo() << "round" << round << steps << pauses;
            runMixed(steps, pauses);
        }
    }

    // Random sequences of the same actions, fast, on one project.
    void randomSequences()
    {
        if (QTest::currentTestFailed())
            return;
        const QStringList &all = everyAction();
        QRandomGenerator random(69);
        for (int round = 0; round < 4 && !QTest::currentTestFailed(); ++round) {
            QStringList actions{QStringLiteral("code paused")};
            const int length = 2 + random.bounded(5);
            while (actions.size() < length)
                actions << all.at(random.bounded(int(all.size())));
            qInfo() << "round" << round << actions;
            runSequence(actions, 20 + random.bounded(150));
        }
    }
};

QTEST_APPLESS_MAIN(TestKEMainWindowUndo)
#include "tst_kemainwindowundo.moc"
