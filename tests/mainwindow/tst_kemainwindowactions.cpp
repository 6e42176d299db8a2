#include <QtTest>

#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>

#include <functional>

#include "kemainwindow.h"
#include "zkexportbincontrol.h"
#include "zkactions.h"
#include "zklabel.h"
#include "zkmodalresponder.h"
#include "zkplayercontrol.h"
#include "zktimeline.h"

// Every action the main window wires itself is connected to its slot exactly
// once. For each row the connection to the named slot is removed: that must
// take away exactly one receiver of the action's triggered(). Rows whose slot
// opens a modal window are also triggered once, and exactly one window of the
// expected class must show (answered by the responder); rows with a visible
// effect check it.

namespace {

using Disconnect = std::function<bool(KEMainWindow *window, QAction *action)>;
using Effect = std::function<bool(KEMainWindow *window)>;

struct Row
{
    int actionId = 0;
    Disconnect disconnect;
    // Class of the modal window the slot opens; empty: none.
    QString modalClass;
    int messageButton = QMessageBox::Ok;
    // Checked after the trigger; empty: the row is not triggered unless it
    // opens a modal window. Never triggered: Close Application, Simulate
    // Crash, and Export Movie Builder Video (off without clips).
    Effect effect;
    // Run before the trigger.
    std::function<void(KEMainWindow *window)> prepare;
    bool trigger = true;
};

} // namespace

Q_DECLARE_METATYPE(Row)

namespace {

// QObject::receivers is protected; it counts the connections of a signal.
class ReceiverCount : public QObject
{
public:
    static int triggered(const QAction *action)
    {
        // Through a pointer to the member: the action is not cast to a class
        // it is not of.
        constexpr auto receiversOf = &ReceiverCount::receivers;
        return (action->*receiversOf)(SIGNAL(triggered(bool)));
    }
};

template<typename Slot>
Disconnect toWindow(Slot slot)
{
    return [slot](KEMainWindow *window, QAction *action) {
        return QObject::disconnect(action, &QAction::triggered, window, slot);
    };
}

template<typename Slot>
Disconnect toPlayerFrame(Slot slot)
{
    return [slot](KEMainWindow *window, QAction *action) {
        auto *frame = window->findChild<ZKPlayerControl *>(QStringLiteral("mw_playerControl"));
        return QObject::disconnect(action, &QAction::triggered, frame, slot);
    };
}

// Rows the window connects that other workflows of the window own; they are
// not part of this table yet and are skipped by the coverage check below.
const QSet<int> kRowsOfOtherWorkflows{};
// The online rows of the uploads, checked by the uploads tests.
const QSet<int> kOnlineRows{ZKActions::PublishProject, ZKActions::PendingUploads};
// Connected by the timeline and transcript panels, not by the window.
const QSet<int> kPanelActions{1, 2, 3, 4, 5, 14, 15, 16, 17, 19, 20, 21, 23, 68, 69, 70};
// In the registry, but in no menu and wired by nobody here.
const QSet<int> kUnwired{ZKActions::OpenOnlineVideo};

QList<QPair<const char *, Row>> localRows()
{
    using W = KEMainWindow;
    using P = ZKPlayerControl;
    const auto row = [](int id, Disconnect disconnect, const QString &modal = QString()) {
        Row r;
        r.actionId = id;
        r.disconnect = std::move(disconnect);
        r.modalClass = modal;
        return r;
    };
    const auto withEffect = [](Row r, Effect effect) {
        r.effect = std::move(effect);
        return r;
    };
    const auto notTriggered = [](Row r) {
        r.trigger = false;
        return r;
    };
    const auto answering = [](Row r, int button) {
        r.messageButton = button;
        return r;
    };
    const auto after = [](Row r, std::function<void(W *)> prepare, Effect effect) {
        r.prepare = std::move(prepare);
        r.effect = std::move(effect);
        return r;
    };
    const auto uncheck = [](int id) {
        return [id](W *window) {
            ZKActions::action(id)->setChecked(false);
            window->updateViewsState();
        };
    };
    const auto transcriptShut = [](W *window) {
        return window->findChild<QWidget *>(QStringLiteral("mw_transcript"))->maximumWidth() == 0;
    };
    // The project as it is, then with another title: two steps of the history.
    const auto twoSteps = [](W *window) {
        window->history()->recordNow();
        window->project()->setTitle(QStringLiteral("Actions, renamed"), false);
        window->history()->recordNow();
    };
    const auto timelineShut = [](W *window) {
        return window->findChild<QWidget *>(QStringLiteral("mw_timeline"))->maximumHeight() == 0;
    };

    return {
        {"22 About", row(22, toWindow(&W::showAbout), "KEAboutDialog")},
        {"18 Close Application", notTriggered(row(18, toWindow(&W::close)))},
        {"13 Open Video or Audio", row(13, toWindow(&W::onOpenVideoTriggered), "QFileDialog")},
        {"58 Remove Video or Audio",
         withEffect(row(58, toWindow(&W::onRemoveVideo)), [](W *w) { return w->project()->videoPath().isEmpty(); })},
        {"24 Settings", row(24, toWindow(&W::showSettings), "ZKSettingsDialog")},
        // Off while the movie builder has no clips: only its connection is checked.
        {"25 Export Movie Builder Video", notTriggered(row(25, toWindow(&W::onExportVideoTriggered)))},
        {"26 Export Raw Data", row(26, toWindow(&W::onExportStatsTriggered), "ZKExportStatsDlg")},
        {"27 Clear Timeline", withEffect(row(27, toWindow(&W::onResetTimelineTriggered)), [](W *w) {
             return w->project()->timelines()->currentUserTimeline()->labels().isEmpty();
         })},
        {"28 Clear Transcript", row(28, toWindow(&W::onResetTranscriptTriggered))},
        {"33 Open Project", row(33, toWindow(&W::onOpenProject), "QFileDialog")},
        {"34 Save Project", row(34, toWindow(&W::onSaveProject), "QFileDialog")},
        {"38 Save Project As...", row(38, toWindow(&W::onSaveProjectAs), "QFileDialog")},
        {"35 New Project",
         answering(row(35, toWindow(&W::onNewProject), "ZKProjectDlg"), QMessageBox::Discard)},
        {"36 Close Project", row(36, toWindow(qOverload<>(&W::onCloseProject)))},
        {"37 Project Details", row(37, toWindow(&W::onShowProjectDetails), "ZKProjectDlg")},
        {"46 Fullscreen", row(46, toWindow(&W::updateViewsState))},
        // Either one shuts the timeline once the other is off.
        {"49 Labels", after(row(49, toWindow(&W::updateViewsState)), uncheck(ZKActions::Waveforms), timelineShut)},
        {"67 Waveforms", after(row(67, toWindow(&W::updateViewsState)), uncheck(ZKActions::Labels), timelineShut)},
        {"48 Movie Builder", withEffect(row(48, toWindow(&W::updateViewsState)), [](W *w) {
             return !w->findChild<QWidget *>(QStringLiteral("mw_export"))->isVisibleTo(w);
         })},
        {"47 Transcript", withEffect(row(47, toWindow(&W::updateViewsState)), transcriptShut)},
        {"65 Drawing Tools", withEffect(row(65, toWindow(&W::onViewDrawingToolsToggled)), [](W *w) {
             return w->findChild<QWidget *>(QStringLiteral("mw_drawControl"))->isVisibleTo(w);
         })},
        {"66 Drawings Label", row(66, toWindow(&W::onViewDrawingsLabelToggled))},
        {"57 Multi-Project Workshop", withEffect(row(57, toWindow(&W::displayExportBin)), [](W *w) {
             return w->exportBinControl()->isVisible();
         })},
        {"50 Add Audio Track", row(50, toWindow(qOverload<>(&W::onAddAudioTrackRequested)), "QFileDialog")},
        {"52 Edit Audio Tracks", row(52, toWindow(&W::onRemoveAudioTrack), "ZKAudioStreamsDlg")},
        {"51 Open Backup Folder", row(51, toWindow(&W::openBackupFolder))},
        {"53 Simulate Crash", notTriggered(row(53, toWindow(&W::onSimulateCrash)))},
        // Undo and Redo are offered where the history has a step to go to.
        {"61 Undo", after(row(61, toWindow(&W::undo)), twoSteps, [](W *w) { return w->history()->currentIndex() == 0; })},
        {"62 Redo", after(row(62, toWindow(&W::redo)),
                          [twoSteps](W *w) {
                              twoSteps(w);
                              w->undo();
                          },
                          [](W *w) { return w->history()->currentIndex() == 1; })},
        {"63 Translation Editor", row(63, toWindow(&W::openTranslationEditor), "ZKTranslationEditor")},
        {"12 Toggle Playback", row(12, toPlayerFrame(&P::onToggleClicked))},
        {"6 Volume Up", row(6, toPlayerFrame(&P::volumeUp))},
        {"7 Volume Down", row(7, toPlayerFrame(&P::volumeDown))},
        {"11 Seek Backward", row(11, toPlayerFrame(&P::seekBackward))},
        {"10 Seek Forward", row(10, toPlayerFrame(&P::seekForward))},
        {"9 Speed Down", row(9, toPlayerFrame(&P::speedDown))},
        {"8 Speed Up", row(8, toPlayerFrame(&P::speedUp))},
        // Online rows: each opens the service's dialogs or asks the service,
        // so only the connection is checked here.
        {"39 Login", notTriggered(row(39, toWindow(&W::onLogin)))},
        {"40 Logout", notTriggered(row(40, toWindow(&W::onLogout)))},
        {"42 Edit Project's Users", notTriggered(row(42, toWindow(&W::onShareOnlineProject)))},
        {"43 Browse Online Projects", notTriggered(row(43, toWindow(&W::onOpenOnlineProject)))},
        {"44 Save Changes To Online Project", notTriggered(row(44, toWindow(&W::onSaveOnlineProject)))},
        {"45 Refresh Online Project", notTriggered(row(45, toWindow(&W::onRefreshOnlineProject)))},
        {"55 Passcode Manager", notTriggered(row(55, toWindow(&W::onManagePasscodes)))},
        {"56 Join Project Using Passcode", notTriggered(row(56, toWindow(&W::onOpenProjectViaPasscode)))},
        {"64 Check for updates", notTriggered(row(64, toWindow(&W::checkForUpdatesManually)))},
        {"30 Report Problem", notTriggered(row(30, toWindow(qOverload<>(&W::showSendReportDialog))))},
        {"32 Clear Cache", answering(row(32, toWindow(&W::onClearCacheTriggered), "QMessageBox"), QMessageBox::No)},
    };
}

} // namespace

class TestKEMainWindowActions : public QObject
{
    Q_OBJECT

private slots:
    void everyLocalRowConnectedOnce_data()
    {
        QTest::addColumn<Row>("row");
        const QList<QPair<const char *, Row>> rows = localRows();
        for (const auto &[name, row] : rows)
            QTest::newRow(name) << row;
    }

    void everyLocalRowConnectedOnce()
    {
        QFETCH(Row, row);
        KEMainWindow window;
        ZKProject::Project *project = window.project();
        project->setId(ZKProject::createId());
        project->setTitle(QStringLiteral("Actions"), false);
        project->resetWithEmptyTimeline();
        // Media that is only named: the panels and their actions are on,
        // and no player runs.
        project->setVideoPath(QStringLiteral("/nowhere/clip.mp4"), false);
        emit project->changed();
        project->state()->setMediaDuration(8.0);
        if (row.prepare)
            row.prepare(&window);

        QAction *action = ZKActions::action(row.actionId);
        QVERIFY(action);
        QVERIFY(action->isEnabled() || !row.trigger);

        if (row.trigger && (row.effect || !row.modalClass.isEmpty())) {
            ZKModalResponder responder;
            responder.messageButton = row.messageButton;
            QVERIFY(!row.effect || !row.effect(&window));
            action->trigger();
            if (!row.modalClass.isEmpty()) {
                const QStringList seen = responder.seen();
                const QStringList ofClass = seen.filter(QRegularExpression(
                    QStringLiteral("^%1: ").arg(QRegularExpression::escape(row.modalClass))));
                QVERIFY2(ofClass.size() == 1, qPrintable(seen.join(QStringLiteral(" | "))));
            }
            if (row.effect)
                QVERIFY(row.effect(&window));
        }

        const int before = ReceiverCount::triggered(action);
        QVERIFY2(row.disconnect(&window, action), "not connected to its slot");
        QCOMPARE(ReceiverCount::triggered(action), before - 1);
    }

    void everyActionHasItsPlace()
    {
        KEMainWindow window;
        QSet<int> local;
        const QList<QPair<const char *, Row>> rows = localRows();
        for (const auto &entry : rows)
            local.insert(entry.second.actionId);
        const QList<QSet<int>> groups{local, kRowsOfOtherWorkflows, kOnlineRows, kPanelActions, kUnwired};
        const QList<ZKActions::Action *> actions = ZKActions::actions();
        QVERIFY(!actions.isEmpty());
        for (const ZKActions::Action *action : actions) {
            int places = 0;
            for (const QSet<int> &group : groups)
                places += group.contains(action->id) ? 1 : 0;
            QVERIFY2(places == 1, qPrintable(QString::number(action->id)));
        }
        QVERIFY(!ZKActions::action(60));
    }
};

QTEST_MAIN(TestKEMainWindowActions)
#include "tst_kemainwindowactions.moc"
