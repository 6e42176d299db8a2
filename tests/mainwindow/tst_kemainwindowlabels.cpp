#include <QtTest>
#include <QElapsedTimer>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "kemainwindow.h"
#include "kemainwindowsteps.h"
#include "zkactions.h"
#include "zkapplication.h"
#include "zkdesktopclicks.h"
#include "zkexportcontrol.h"
#include "zkgrab.h"
#include "zklabel.h"
#include "zklocalfilestorage.h"
#include "zkmediafixtures.h"
#include "zkmodalresponder.h"
#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zkquickedit.h"
#include "zksegment.h"
#include "zktabbar.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zktimelinecontrol.h"
#include "zktimelinegroup.h"
#include "zktimelinelabelpainter.h"
#include "zktimelinewidget.h"
#include "zkvideoplayer.h"
#include "zkwaveforms.h"
#include "zkutils.h"
#include "zkwheel.h"

// The label rows of the real main window as a user works with them: their
// order through renaming, coding, undo and redo (rows, movie builder tabs and
// the saved file), the Delete key on a clicked segment, and Ctrl+wheel zoom.

namespace {

int g_argc = 1;
char g_arg0[] = "tst_kemainwindowlabels";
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

ZKProject::Label *labelNamed(KEMainWindow &window, const QString &name)
{
    for (ZKProject::Label *label : ownTimeline(window)->labels())
        if (label->name() == name)
            return label;
    return nullptr;
}

// The names of the rows, top to bottom.
QStringList rowNames(KEMainWindow &window)
{
    QStringList names;
    for (const ZKProject::Id &id : viewOf(window)->labelIds()) {
        const ZKProject::Label *label = window.project()->timelines()->label(id);
        names << (label ? label->name() : QStringLiteral("?"));
    }
    return names;
}

// The texts of the movie builder's label tabs, left to right (the segment
// group tabs follow them).
QStringList labelTabs(KEMainWindow &window)
{
    const ZKTabBar *tabs = window.findChild<ZKExportControl *>(QStringLiteral("mw_export"))->tabBar();
    QStringList texts;
    for (int i = 0; i < tabs->count() && i < ownTimeline(window)->labels().size(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// The label order a saved file gives when it is opened again.
QStringList savedOrder(KEMainWindow &window, const QString &path)
{
    if (!window.saveProject(path))
        return {QStringLiteral("not saved")};
    ZKProject::Project project;
    ZKLocalFileStorage storage(path);
    if (!storage.load(&project, false))
        return {QStringLiteral("not loaded")};
    QStringList names;
    for (const ZKProject::Id &id : project.timelines()->labelIds({}))
        names << project.timelines()->label(id)->name();
    return names;
}


// A click on a label's name opens its name editor over the row; the new
// name is typed and confirmed with Return, as a user does.
bool renameByClick(KEMainWindow &window, const QString &from, const QString &to)
{
    ZKTimelineWidget *view = viewOf(window);
    const ZKProject::Label *label = labelNamed(window, from);
    if (!label)
        return false;
    const QPoint at = view->labelNameRect(label->id()).center();
    // The editor runs its own loop: it is looked for and typed into from a
    // timer; one that never shows is given up after ten seconds.
    bool typed = false;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QString seen;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ZKQuickEdit *editor = panelOf(window)->findChild<ZKQuickEdit *>();
        if (editor && editor->isVisible() && editor->text() == from) {
            poll.stop();
            editor->setFocus();
            editor->selectAll();
            QTest::keyClicks(editor, to);
            QTest::keyClick(editor, Qt::Key_Return);
            typed = true;
        } else if (waited.elapsed() > 10000) {
            poll.stop();
            if (editor) {
                seen = editor->text();
                QTest::keyClick(editor, Qt::Key_Escape);
            }
        }
    });
    poll.start(100);
    QCursor::setPos(view->mapToGlobal(at));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    if (!typed)
        qWarning() << "No name editor for" << from << "; editor text:" << seen;
    return typed && labelNamed(window, to);
}

// The time at which the timeline's cursor stands on the screen (the red
// line in its yellow halo, across the last row), or -1 when none shows.
double cursorOnScreen(KEMainWindow &window)
{
    ZKTimelineWidget *view = viewOf(window);
    const QRect area(view->mapTo(&window, QPoint(0, 0)), view->size());
    const QImage shown = window.screen()
                             ->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const int y = view->painterOfLabel(view->labelIds().last())->rect().center().y();
    const QRgb red = qRgb(255, 0, 0);
    const QRgb yellow = qRgb(255, 255, 0);
    for (int x = view->nameColumnWidth() + 1; x < shown.width() - 1; ++x) {
        if (shown.pixel(x, y) == red && shown.pixel(x - 1, y) == yellow && shown.pixel(x + 1, y) == yellow)
            return (x - view->nameColumnWidth()) / view->pps() + view->offset();
    }
    return -1.0;
}

} // namespace

class TestKEMainWindowLabels : public QObject
{
    Q_OBJECT

    ZKApplication *m_app = nullptr;
    QString m_video;

private slots:
    void initTestCase()
    {
        m_app = new ZKApplication(g_argc, g_argv, QStringLiteral("KELVANE_TST_LABELS"));
        m_video = ZKTest::scratchDir() + QStringLiteral("/labels.mkv");
        QString log;
        QVERIFY2(ZKMediaFixtures::makeVideoWithTwoAudioStreams(m_video, 60.0, 44100, 22050, &log), qPrintable(log));
    }

    void cleanupTestCase()
    {
        delete m_app;
        m_app = nullptr;
    }

    // A new project's four labels and one added; "Label 1" renamed "Play",
    // "Label 2" renamed "Talk"; one segment coded; then undo and redo back
    // and forth. At every state the rows, the movie builder's tabs and the
    // order of the saved file read alike, and as the user left them.
    void labelOrderThroughRenameCodeUndoRedo()
    {
        const QString projectPath = ZKTest::scratchDir() + QStringLiteral("/label-order.klpr");
        KEMainWindow window;
        KEMainWindowSteps::startWithVideo(window, m_video, QStringLiteral("Labels"));
        if (QTest::currentTestFailed())
            return;
        ZKProjectHistory *history = window.history();
        ZKTimelineWidget *view = viewOf(window);

        const QStringList defaults{"Label 1", "Label 2", "Label 3", "Label 4"};
        const QStringList added{"Label 1", "Label 2", "Label 3", "Label 4", "Label 5"};
        const QStringList play{"Play", "Label 2", "Label 3", "Label 4", "Label 5"};
        const QStringList talk{"Play", "Talk", "Label 3", "Label 4", "Label 5"};

        const auto check = [&](const QStringList &expected, const char *when) {
            QTRY_COMPARE(rowNames(window), expected);
            QVERIFY2(labelTabs(window) == expected, qPrintable(QString::fromLatin1(when) + QStringLiteral(": tabs ")
                                                                + labelTabs(window).join(QLatin1Char(','))));
            QVERIFY2(savedOrder(window, projectPath) == expected,
                     qPrintable(QString::fromLatin1(when) + QStringLiteral(": saved ")
                                + savedOrder(window, projectPath).join(QLatin1Char(','))));
        };
        // Waits for the history to record the state the last step left.
        const auto recorded = [&](int before) {
            return QTest::qWaitFor([&] { return history->count() > before; }, 10000);
        };

        QTRY_VERIFY_WITH_TIMEOUT(history->count() >= 1, 10000);
        check(defaults, "new project");

        // The steps forward, with the history index each one leaves.
        struct Step
        {
            const char *name;
            std::function<bool()> run;
            QStringList rows;
        };
        const QList<Step> steps{
            {"add label",
             [&] {
                 QTest::mouseClick(panelOf(window)->findChild<QPushButton *>(QStringLiteral("btn_addLabel")),
                                   Qt::LeftButton);
                 return true;
             },
             added},
            {"rename Label 1", [&] { return renameByClick(window, QStringLiteral("Label 1"), QStringLiteral("Play")); },
             play},
            {"rename Label 2", [&] { return renameByClick(window, QStringLiteral("Label 2"), QStringLiteral("Talk")); },
             talk},
            {"code a segment",
             [&] {
                 view->setFocus();
                 for (const double at : {10.0, 14.0}) {
                     window.player()->seekTo(at);
                     if (!QTest::qWaitFor([&] { return std::abs(view->cursorTime() - at) < 0.2; }, 10000))
                         return false;
                     QTest::keyClick(window.windowHandle(), Qt::Key_A);
                 }
                 const ZKProject::Label *coded = labelNamed(window, QStringLiteral("Play"));
                 return coded && coded->segments().size() == 1 && coded->segments().first()->isClosed();
             },
             talk},
        };
        QList<int> indexes{history->currentIndex()};
        QList<QStringList> states{defaults};
        for (const Step &step : steps) {
            const int before = history->count();
            QVERIFY2(step.run(), step.name);
            QVERIFY2(recorded(before), step.name);
            check(step.rows, step.name);
            indexes << history->currentIndex();
            states << step.rows;
            ZKTest::grabWidget(&window, QStringLiteral("labels-%1").arg(QString::fromLatin1(step.name).replace(' ', '-')));
        }
        // Each step made one snapshot.
        for (int i = 1; i < indexes.size(); ++i)
            QCOMPARE(indexes.at(i), indexes.at(i - 1) + 1);

        // Back to the added label with Ctrl+Z, forward again with Ctrl+Shift+Z.
        QSignalSpy restored(history, &ZKProjectHistory::snapshotRestored);
        int state = int(states.size()) - 1;
        const QList<int> walk{-1, -1, -1, +1, +1, +1};
        for (const int direction : walk) {
            const int before = int(restored.count());
            if (direction < 0)
                QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
            else
                QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_COMPARE(restored.count(), before + 1);
            state += direction;
            QCOMPARE(history->currentIndex(), indexes.at(state));
            check(states.at(state), direction < 0 ? "undo" : "redo");
        }
        QCOMPARE(labelNamed(window, QStringLiteral("Play"))->segments().size(), 1);
    }

    void cursorFollowsPlaybackAfterARename_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("playing");
        QTest::newRow("double click, then play") << 2 << false;
        QTest::newRow("click, then play") << 1 << false;
        QTest::newRow("double click while playing") << 2 << true;
    }

    // A label renamed as a user does it (a click or a double click on its
    // name, Ctrl+A, the new name, Return), the video paused and then played,
    // or playing on: while it plays, the timeline's cursor on the screen
    // stands where the player is.
    void cursorFollowsPlaybackAfterARename()
    {
        QFETCH(int, clicks);
        QFETCH(bool, playing);
        KEMainWindow window;
        KEMainWindowSteps::startWithVideo(window, m_video, QStringLiteral("Labels"));
        if (QTest::currentTestFailed())
            return;
        ZKTimelineWidget *view = viewOf(window);
        ZKVideoPlayer *player = window.player();
        // Done loading, the waveforms repaint nothing more.
        QTRY_VERIFY_WITH_TIMEOUT(view->waveforms()->streamCount() >= 0, 60000);
        const auto togglePlayback = [&window] {
            QTest::keySequence(window.windowHandle(), ZKActions::action(ZKActions::TogglePlayback)->shortcut());
        };
        if (playing) {
            togglePlayback();
            QTRY_VERIFY_WITH_TIMEOUT(!player->isPaused(), 20000);
        }

        const ZKProject::Label *label = labelNamed(window, QStringLiteral("Label 1"));
        QVERIFY(label);
        bool typed = false;
        ZKTest::clickLikeDesktop(view, view->labelNameRect(label->id()).center(), clicks, [&] {
            const ZKQuickEdit *editor = panelOf(window)->findChild<ZKQuickEdit *>();
            if (!editor || !editor->isVisible() || QApplication::focusWidget() != editor)
                return;
            QTest::keyClick(window.windowHandle(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Play"));
            QTest::keyClick(window.windowHandle(), Qt::Key_Return);
            typed = true;
        });
        QVERIFY(typed);
        QVERIFY(labelNamed(window, QStringLiteral("Play")));

        if (!playing)
            togglePlayback();
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPaused(), 20000);
        const double from = player->position();
        for (const double ahead : {1.5, 3.0}) {
            QVERIFY(QTest::qWaitFor([&] { return player->position() > from + ahead; }, 30000));
            QTRY_VERIFY2_WITH_TIMEOUT(std::abs(cursorOnScreen(window) - player->position()) < 0.5,
                                      qPrintable(QStringLiteral("cursor at %1 s, player at %2 s")
                                                     .arg(cursorOnScreen(window))
                                                     .arg(player->position())),
                                      5000);
        }
        ZKTest::grabWidget(&window, QStringLiteral("labels-cursor-after-rename-%1")
                                        .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
        togglePlayback();
        QTRY_VERIFY_WITH_TIMEOUT(player->isPaused(), 20000);
    }

    // A click on a segment selects it (black border); the Delete key pressed
    // in the window then asks and deletes it, with the focus where the click
    // left it or moved on to the panel or the player's buttons. Backspace
    // deletes nothing. A window of its own for each case.
    void deleteKeyOnAClickedSegment_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("deletes");
        QTest::newRow("Delete") << QString() << int(Qt::Key_Delete) << true;
        QTest::newRow("Backspace") << QString() << int(Qt::Key_Backspace) << false;
        QTest::newRow("Delete after a click on the panel's strip") << QStringLiteral("strip") << int(Qt::Key_Delete) << true;
        QTest::newRow("Backspace after a click on the panel's strip")
            << QStringLiteral("strip") << int(Qt::Key_Backspace) << false;
        QTest::newRow("Delete after Play/Pause") << QStringLiteral("play") << int(Qt::Key_Delete) << true;
    }

    void deleteKeyOnAClickedSegment()
    {
        KEMainWindow window;
        KEMainWindowSteps::startWithVideo(window, m_video, QStringLiteral("Labels"));
        if (QTest::currentTestFailed())
            return;
        ZKTimelineWidget *view = viewOf(window);
        ZKTimelineControl *panel = panelOf(window);
        ZKProject::Label *label = labelNamed(window, QStringLiteral("Label 2"));
        QVERIFY(label);
        view->setPps(40.0);
        view->setOffset(0.0, true);

        struct Case
        {
            const char *name;
            QString then;
            Qt::Key key;
            bool deletes;
        };
        QFETCH(QString, then);
        QFETCH(int, key);
        QFETCH(bool, deletes);
        const QByteArray tag = QTest::currentDataTag();
        const Case c{tag.constData(), then, Qt::Key(key), deletes};
        // The keys go to the active window.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        label->deleteAllSegments();
        ZKProject::Segment *segment = label->addSegment();
        segment->setStart(2.0);
        segment->setEnd(6.0);
        ZKProject::Segment *other = label->addSegment();
        other->setStart(8.0);
        other->setEnd(9.0);
        const ZKProject::Id segmentId = segment->id();
        view->clearSelection();

        const QRect rect = view->painterOfLabel(label->id())->segmentRect(segment);
        QVERIFY2(!rect.isEmpty(), c.name);
        QTest::mouseMove(view, rect.center());
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, rect.center());
        QTRY_VERIFY2_WITH_TIMEOUT(view->selectedSegmentIds() == QSet<ZKProject::Id>{segmentId}, c.name, 5000);
        QVERIFY2(view->hasFocus(), c.name);
        if (c.then == QLatin1String("strip")) {
            // Beside the "Time Scale:" text, in the panel's own area.
            const QWidget *scale = panel->findChild<QWidget *>(QStringLiteral("label"));
            QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier,
                              scale->mapTo(panel, QPoint(-6, scale->height() / 2)));
            QVERIFY2(panel->hasFocus(), c.name);
        } else if (c.then == QLatin1String("play")) {
            QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("btn_pause")), Qt::LeftButton);
        }
        if (QLatin1String(c.name) == QLatin1String("Delete"))
            ZKTest::grabWidget(panel, QStringLiteral("labels-selected-segment"));

        ZKModalResponder script;
        script.messageButton = QMessageBox::Yes;
        QTest::keyClick(window.windowHandle(), c.key);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.deletes) {
            QVERIFY2(script.messages()
                         == QStringList{QStringLiteral("Are you sure that you want to delete selected segments?")},
                     c.name);
            QVERIFY2(!label->segment(segmentId), c.name);
            QVERIFY2(view->selectedSegmentIds().isEmpty(), c.name);
        } else {
            QTest::qWait(200);
            QVERIFY2(script.count() == 0, c.name);
            QVERIFY2(label->segment(segmentId), c.name);
        }
        QVERIFY2(label->segments().size() == (c.deletes ? 1 : 2), c.name);
        if (c.then == QLatin1String("play")) {
            window.player()->setPaused(true);
            QTRY_VERIFY_WITH_TIMEOUT(window.player()->isPaused(), 20000);
        }
    }

    // Ctrl+wheel over the rows zooms around the time under the pointer: it
    // stays under the pointer, whatever the position and direction. Zooming
    // out stops where the whole media shows, the view at its start. One
    // window for all cases.
    void ctrlWheelZoomsAroundThePointer()
    {
        KEMainWindow window;
        KEMainWindowSteps::startWithVideo(window, m_video, QStringLiteral("Labels"));
        if (QTest::currentTestFailed())
            return;
        ZKTimelineWidget *view = viewOf(window);
        const ZKProject::Label *label = labelNamed(window, QStringLiteral("Label 1"));
        const int rowY = view->painterOfLabel(label->id())->rect().center().y();

        struct Case
        {
            const char *name;
            double fraction; // of the time axis' width, from its left end
            int delta;
            int steps;
        };
        const QList<Case> cases{
            {"in near the left", 0.05, 120, 3},  {"in at the middle", 0.5, 120, 3},
            {"in near the right", 0.95, 120, 3}, {"out at a quarter", 0.25, -120, 2},
            {"out near the right", 0.9, -120, 2},
        };
        for (const Case &c : cases) {
            view->setPps(40.0);
            view->setOffset(20.0, true);
            QVERIFY2(view->offset() == 20.0, c.name);
            const QRect rows = view->labelsRect();
            const int x = view->nameColumnWidth() + int(c.fraction * (rows.right() - view->nameColumnWidth()));
            const QPoint inView(x, rowY);
            const double before = view->timeAtGlobalPos(view->mapToGlobal(inView).x());
            QVERIFY2(before > 20.0, c.name);
            for (int i = 0; i < c.steps; ++i)
                ZKTest::turnWheel(&window, view->mapTo(&window, inView), c.delta, Qt::ControlModifier);
            QVERIFY2(std::abs(view->pps() - 40.0 * std::pow(c.delta > 0 ? 1.1 : 0.9, c.steps)) < 1e-9,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name)).arg(view->pps())));
            const double after = view->timeAtGlobalPos(view->mapToGlobal(inView).x());
            QVERIFY2(std::abs(after - before) < 1e-9,
                     qPrintable(QStringLiteral("%1: %2 s became %3 s").arg(QLatin1String(c.name)).arg(before).arg(after)));
            QVERIFY2(view->offset() > 0.0, c.name);
        }

        view->setPps(40.0);
        view->setOffset(35.0, true);
        const QPoint middle = view->mapTo(&window, QPoint(view->width() / 2, rowY));
        for (int i = 0; i < 40; ++i)
            ZKTest::turnWheel(&window, middle, -120, Qt::ControlModifier);
        const double duration = window.project()->state()->mediaDuration();
        QVERIFY2(std::abs(view->pps() - (view->width() - view->nameColumnWidth() - 30) / duration) < 1e-9,
                 qPrintable(QString::number(view->pps())));
        QVERIFY(view->visibleSpan() >= duration);
        QCOMPARE(view->offset(), 0.0);
        ZKTest::grabWidget(panelOf(window), QStringLiteral("labels-zoomed-out"));
    }
};

QTEST_APPLESS_MAIN(TestKEMainWindowLabels)
#include "tst_kemainwindowlabels.moc"
