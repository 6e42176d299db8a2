/*
 * Builds, wires and tears down the main window, assembles its menu bar from the action registry
 * and routes the window's events. The constructor applies the settings and language before the
 * actions exist, creates the form, hands the shared project, player, drawing and overlay to the
 * panels, connects their signals, and runs a first round of refreshes before the 100 ms update
 * timer starts. A file-scope pointer to the window lets the static workshop callback reach it
 * while it exists. The destructor undoes all this in an order that matters: exporters before the
 * session, disconnections before state is saved, the panels before the objects they were handed,
 * and the player thread stopped before the audio outputs and the settings store go. A language
 * change rebuilds the menus and retranslates the form.
 */
#include "kemainwindow.h"
#include "ui_kemainwindow.h"

#include "pwlog.h"
#include "zkactions.h"
#include "zkappinfo.h"
#include "zkaudioout.h"
#include "zkexportbincontrol.h"
#include "zkicons.h"
#include "zkimagetint.h"
#include "zknetinterface.h"
#include "zkonlinefilesocket.h"
#include "zklanguage.h"
#include "zkreportdialog.h"
#include "zkthreadchecker.h"
#include "zktimelinecontrol.h"
#include "zktimelinewidget.h"
#include "zkplayercanvas.h"
#include "zkplayercontrol.h"
#include "zktranscriptioncontrol.h"
#include "zkvideodecoderbase.h"
#include "zkutils.h"

#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include <cmath>

// Construction, wiring, menus, events and teardown.

namespace {

// The one main window; set while it exists.
KEMainWindow *g_mainWindow = nullptr;

// Separator marker in the menu tables below.
constexpr int kSeparator = 0;

// Appends the registry's actions for these ids in table order. kSeparator becomes a separator
// line, and an id the registry has no action for is skipped silently, so a menu can come out
// shorter than its table.
void addEntries(QMenu *menu, std::initializer_list<int> ids)
{
    for (int id : ids) {
        if (id == kSeparator)
            menu->addSeparator();
        else if (QAction *action = ZKActions::action(id))
            menu->addAction(action);
    }
}

// A menu icon made from the resource image, tinted black by tintedPixmap.
QIcon blackIcon(const char *path)
{
    return QIcon(tintedPixmap(QString::fromLatin1(path), Qt::black, QSize(-1, -1)));
}

} // namespace

// Static callback for the workshop model. It reaches the window through g_mainWindow, which the
// constructor sets and the destructor clears first thing.
bool KEMainWindow::exportBinAddEntryCallback(ZKExportBinEntry *entry)
{
    // Without a window there is no open project to protect.
    return g_mainWindow ? g_mainWindow->askSaveBeforeWorkshop(entry) : true;
}

// Order matters here. Settings come before setLanguage, the language before the actions are
// created, the actions before setupUi and createMenus look them up, and the panels get their
// objects before the signals are connected and the first refresh runs.
KEMainWindow::KEMainWindow(QWidget *parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::KEMainWindow>())
{
    g_mainWindow = this;
    // No limit on the points of a drawing.
    m_drawing.setMaximumPixelCount(0);

    // The history becomes the program-wide instance and follows m_project. The destructor detaches
    // the project and clears the instance only while it is still this one.
    ZKProjectHistory::setInstance(&m_history);
    m_history.setProject(&m_project);

    connect(&m_history, &ZKProjectHistory::snapshotAdded, this, &KEMainWindow::onProjectHistoryChanged);
    connect(&m_history, &ZKProjectHistory::snapshotRestored, this, &KEMainWindow::onProjectHistoryChanged);
    // snapshotRestored reaches two slots, onProjectHistoryChanged first and then
    // onHistoryRestored, in the order they were connected.
    connect(&m_history, &ZKProjectHistory::snapshotRestored, this, &KEMainWindow::onHistoryRestored);
    connect(&m_drawing, &ZKVideoDrawing::changed, this, &KEMainWindow::onDrawingChanged);

    // initSettings fills m_settings, and its interface language is applied before createActions,
    // so the actions are created after the language is set.
    initSettings();
    setLanguage(m_settings.uiSettings.language);
    ZKActions::createActions(true);
    registerForLanguageChange(this);

    // setupUi builds the panels, so the splitter connections after it need it to have run.
    m_ui->setupUi(this);
    connect(m_ui->splitter, &QSplitter::splitterMoved, this, &KEMainWindow::onSplitterMoved);
    connect(m_ui->splitter_2, &QSplitter::splitterMoved, this, &KEMainWindow::onSplitterMoved);

    // Every fixed size below is multiplied by the interface scale. At a scale of 1.5 the header is
    // 39 pixels high and the two splitter panes start at 450 and 600.
    const double scale = uiScale();
    m_ui->mw_header->setFixedHeight(int(26 * scale));
    const QSize logoSize = m_ui->lbl_logo->minimumSize();
    // The logo label's form size is scaled and rounded: a 100 by 40 label at scale 1.25 becomes
    // 125 by 50.
    m_ui->lbl_logo->setFixedSize(int(std::lround(logoSize.width() * scale)), int(std::lround(logoSize.height() * scale)));
    // The logo keeps its proportions inside the label's band, centred.
    m_ui->lbl_logo->setScaledContents(false);
    m_ui->lbl_logo->setPixmap(QPixmap(QStringLiteral(":/logo.png"))
                                  .scaled(m_ui->lbl_logo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The drawing panel's minimum width from the form is scaled by the same factor.
    m_ui->mw_drawControl->setMinimumWidth(int(m_ui->mw_drawControl->minimumWidth() * scale));
    m_ui->splitter->setSizes({int(300 * scale), int(400 * scale)});

    // The status bar and the tool bar stay hidden. setupUploads runs between them, once, before
    // connectUploads further down.
    statusBar()->hide();
    setupUploads();
    m_ui->mainToolBar->hide();

    // Online videos are read through the pooled download reader with its cache.
    ZKonlineFileSocket::registerWithDecoder();
    // The player caches online media in the zkcache folder inside the data folder.
    m_player.setCacheDir(dataDir() + QStringLiteral("/zkcache"));

    m_logWidget.setWindowTitle(tr("Log"));
    // With the log widget registered as a PWLog receiver, logged lines show in the Log window.
    PWLog::addReceiver(&m_logWidget);

    // Every registry action is also added to the window itself, so its shortcut reaches the window
    // whether or not a visible menu holds it.
    const QList<ZKActions::Action *> allActions = ZKActions::actions();
    for (ZKActions::Action *action : allActions)
        addAction(action);

    createMenus();
    setupActions();
    // setChecked emits toggled, not triggered, so unchecking here does not run the slot that
    // setupActions attached to DrawingTools.
    if (QAction *drawingTools = ZKActions::action(ZKActions::DrawingTools))
        drawingTools->setChecked(false);

    // The player frame, the overlay, the transcript and the timeline are all handed the same
    // m_project or its parts, so every panel works on one project.
    ZKPlayerControl *frame = m_ui->mw_playerControl;
    frame->setDrawing(&m_drawing);
    frame->setPlayer(&m_player);
    frame->setOverlay(&m_videoOverlay);
    frame->setDrawControl(m_ui->mw_drawControl);
    m_videoOverlay.setProject(m_project.timelines());
    m_videoOverlay.setTranscriptionControl(m_ui->mw_transcript);
    m_ui->mw_transcript->setProject(&m_project);
    m_ui->mw_timeline->setProject(&m_project);
    m_ui->mw_timeline->setWaveforms(&m_waveforms);
    m_ui->mw_timeline->setExportBin(&m_exportBin);
    // Both run once, after the panels have their project and before the signals below are
    // connected.
    setupMovieBuilder();
    initWorkshop();

    // The player frame sees every event sent to the window before the window handles it.
    installEventFilter(frame);

    // A repeating 100 ms timer runs onUpdateTimer ten times a second. It starts only after the
    // first refresh below.
    m_updateTimer.setInterval(100);
    m_updateTimer.setSingleShot(false);

    ZKProject::State *state = m_project.state();
    connect(&m_waitWidget, &ZKWaitWidget::waitStarted, this, &KEMainWindow::onWaitStarted);
    connect(&m_waitWidget, &ZKWaitWidget::waitFinished, this, &KEMainWindow::onWaitFinished);
    connect(&m_updateTimer, &QTimer::timeout, this, &KEMainWindow::onUpdateTimer);
    connect(&m_player, &ZKVideoDecoderBase::videoStarted, this, &KEMainWindow::onVideoStarted);
    connect(&m_player, &ZKVideoDecoderBase::completelyCached, this, &KEMainWindow::onOnlineVideoCompletelyCached);
    connect(&m_player, &ZKVideoDecoderBase::initFinished, this, &KEMainWindow::onPlayerInitFinished);
    connect(&m_player, &ZKVideoDecoderBase::videoFinished, this, &KEMainWindow::onPlaybackFinished);
    // Segments open when the media ends lasted to its end: their closing key ends them there.
    connect(&m_player, &ZKVideoPlayer::playedToEnd, m_ui->mw_timeline->timelineWidget(),
            &ZKTimelineWidget::onMediaPlayedToEnd);
    // Clicking the empty player runs the same slot as the Open video or audio action.
    connect(frame, &ZKPlayerControl::emptyPlayerClicked, this, &KEMainWindow::onOpenVideoTriggered);
    // Changes to the project and to its state both rerun onProjectDataChanged.
    connect(&m_project, &ZKProject::Project::changed, this, &KEMainWindow::onProjectDataChanged);
    connect(state, &ZKProject::State::changed, this, &KEMainWindow::onProjectDataChanged);
    connect(state, &ZKProject::State::activeDrawingTimelineChanged, this, &KEMainWindow::onActiveDrawingChanged);
    connect(state, &ZKProject::State::seekPosChanged, this, &KEMainWindow::onSeekPosChanged);
    // A paused picture is painted only on demand: the overlay follows its
    // switch and the utterances at once.
    ZKPlayerCanvas *canvas = frame->canvas();
    connect(state, &ZKProject::State::changed, canvas, [canvas] { canvas->update(); });
    connect(m_project.timelines(), &ZKProject::TimelineGroup::utterancesChanged, canvas,
            [canvas] { canvas->update(); });
    connect(&m_session, &ZKSession::sessidChanged, this, &KEMainWindow::onSessionChanged);
    connectUploads();
    // Queued, so a dropped file is handled on a later pass of the event loop, after the drop event
    // has returned.
    connect(frame, &ZKPlayerControl::fileDropped, this, &KEMainWindow::onFileDroppedToPlayer, Qt::QueuedConnection);
    connect(frame, &ZKPlayerControl::seekRequested, this, &KEMainWindow::onSeekRequested);
    connect(&m_project, &ZKProject::Project::projectTypeChanged, this, &KEMainWindow::onProjectTypeChanged);
    // Direct connections: startWait and stopWait run inside the emit, so the wait shows before the
    // transcript panel goes on with its work.
    connect(m_ui->mw_transcript, &ZKTranscriptionControl::startWait, this, &KEMainWindow::startWait,
            Qt::DirectConnection);
    connect(m_ui->mw_transcript, &ZKTranscriptionControl::stopWait, this, &KEMainWindow::stopWait,
            Qt::DirectConnection);

    // First refresh of views, project and session. onProjectDataChanged runs a second time after
    // the timer has started and m_lastValidity is set to true.
    updateViewsState();
    onProjectDataChanged();
    onSessionChanged();
    m_updateTimer.start();
    m_lastValidity = true;
    onProjectDataChanged();

    // The export panel's maximum height from the form, scaled, becomes its fixed height.
    m_ui->mw_export->setFixedHeight(int(m_ui->mw_export->maximumHeight() * scale));

    // Deferred to the running event loop: develInit after 500 ms and the update check after 1000
    // ms.
    QTimer::singleShot(500, this, &KEMainWindow::develInit);
    QTimer::singleShot(1000, &m_updateChecker, &ZKUpdateChecker::checkForUpdates);
}

KEMainWindow::~KEMainWindow()
{
    // Cleared first, so the workshop callback no longer reaches a window that is being destroyed.
    g_mainWindow = nullptr;
    // Exporters use the session and must go before it.
    deleteBinExporters();
    // Nothing the player or the overlay still sends reaches a window going away.
    m_player.disconnect(this);
    m_waitWidget.disconnect(this);
    m_updateTimer.stop();
    // The view state is saved while the form still exists; m_ui is reset further down.
    saveViewStateToSettings();
    m_uploader.disconnect(this);
    // This drops every connection of the workshop model, not only those to this window, before the
    // model is saved to exportbin.bin in the data folder.
    m_exportBin.disconnect();
    if (m_exportBinControl)
        m_exportBinControl->disconnect(this);
    m_exportBin.saveFile(dataDir() + QStringLiteral("/exportbin.bin"));
    if (ZKProjectHistory *history = ZKProjectHistory::instance())
        history->setProject(nullptr);
    if (!m_session.sessionId().isEmpty()) {
        // A window closed by the user has had its unsaved changes answered;
        // a window going without a close asks nothing any more.
        if (m_closing) {
            onLogout();
        } else {
            m_session.logout();
            m_session.setPassword(QString());
        }
    }
    // Removes the window as network monitor and stops the upload queue.
    teardownUploads();

    // The panels go with the form, before the objects they were handed.
    delete takeCentralWidget();
    // Once m_ui is gone, event() skips the language-change rebuild, which checks m_ui.
    m_ui.reset();

    // The session's user name goes into the settings before they are written.
    m_settings.userInfoSettings.username = m_session.username();
    // A window going away asks nothing: a failed save is only logged.
    saveSettingsFile(nullptr);

    // wait() also covers a thread that is past its run but still emitting
    // finished (isRunning() is false by then).
    for (int round = 0; round < 10; ++round) {
        // Up to ten rounds of stop and a 500 ms wait, about five seconds at most. The loop ends at
        // the first wait that returns true, and after ten rounds the teardown goes on regardless.
        m_player.stop();
        if (m_player.wait(500))
            break;
    }

    // The online file factory is cleared after the player loop, then the audio outputs, which this
    // window deletes, are freed.
    ZKVideoDecoderBase::setOnlineFileFactory(nullptr);
    qDeleteAll(m_audioOutputs);
    m_audioOutputs.clear();
    // The settings object drops its store before the QSettings behind it is destroyed.
    m_settings.setSettings(nullptr);
    m_settingsFile.reset();
    if (ZKProjectHistory::instance() == &m_history)
        ZKProjectHistory::setInstance(nullptr);
}

// Rebuilds the whole menu bar. It runs at construction and on every language change, so each title
// is fetched through tr again.
void KEMainWindow::createMenus()
{
    QMenuBar *bar = m_ui->menuBar;
    // clear() only takes the menus' actions off the bar; the menus themselves
    // go once the new ones are in place.
    const QList<QMenu *> oldMenus = bar->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
    bar->clear();

    QMenu *file = bar->addMenu(tr("File", "Main menu title"));
    addEntries(file, {ZKActions::NewProject, ZKActions::OpenProject});
    // The Recent projects submenu is kept in m_recentProjectsMenu and filled at once.
    m_recentProjectsMenu = file->addMenu(blackIcon(ZKIcons::emptyIcon), tr("Recent projects", "Main menu title"));
    updateRecentProjectsMenu();
    addEntries(file, {ZKActions::SaveProject, ZKActions::SaveProjectAs, ZKActions::CloseProject, kSeparator,
                      ZKActions::OpenVideoOrAudio, ZKActions::RemoveVideoOrAudio, ZKActions::ExportMovieBuilderVideo,
                      kSeparator, ZKActions::ExportRawData, kSeparator, ZKActions::ProjectDetails, kSeparator,
                      ZKActions::CloseApplication});

    QMenu *online = bar->addMenu(tr("Online", "Main menu title"));
    addEntries(online, {ZKActions::Login, ZKActions::Logout, kSeparator, ZKActions::PublishProject,
                        ZKActions::EditProjectUsers, ZKActions::PasscodeManager, kSeparator,
                        ZKActions::JoinProjectUsingPasscode, kSeparator, ZKActions::BrowseOnlineProjects,
                        ZKActions::RefreshOnlineProject, ZKActions::SaveChangesToOnlineProject});

    QMenu *edit = bar->addMenu(tr("Edit", "Main menu title") + QLatin1Char(' '));
    addEntries(edit, {ZKActions::Undo, ZKActions::Redo, kSeparator, ZKActions::Settings});

    QMenu *view = bar->addMenu(tr("View", "Main menu title"));
    addEntries(view, {ZKActions::Labels, ZKActions::Waveforms, ZKActions::Transcript, ZKActions::MovieBuilder,
                      ZKActions::DrawingsLabel, kSeparator, ZKActions::MultiProjectWorkshop,
                      ZKActions::PendingUploads, kSeparator, ZKActions::DrawingTools, kSeparator,
                      ZKActions::Fullscreen});

    QMenu *timeline = bar->addMenu(tr("Timeline", "Main menu title"));
    addEntries(timeline, {ZKActions::ClearTimeline, ZKActions::ImportLabelsTimeline, ZKActions::ExportLabelsTimeline,
                          kSeparator, ZKActions::AddLabel});

    QMenu *transcript = bar->addMenu(tr("Transcript", "Main menu title"));
    addEntries(transcript,
               {ZKActions::ClearTranscript, ZKActions::ImportTranscript, ZKActions::ExportTranscriptCSV,
                ZKActions::ExportTranscriptExcel, kSeparator, ZKActions::EnableTranscribing, kSeparator,
                ZKActions::CopyToClipboardCSV, ZKActions::CopyToClipboardHTMLTable, ZKActions::CopyToClipboardPlainText,
                kSeparator, ZKActions::StartNewUtterance, ZKActions::FinishUtterance, kSeparator,
                ZKActions::EnableLooping, ZKActions::AdvanceLoopBackward, ZKActions::AdvanceLoopForward, kSeparator,
                ZKActions::ShowTranscriptsOnVideo});

    QMenu *playback = bar->addMenu(tr("Playback", "Main menu title"));
    addEntries(playback, {ZKActions::TogglePlayback, kSeparator});
    // Both submenus are kept in members; after a language change, event() refills them.
    m_playbackSourceMenu = playback->addMenu(blackIcon(ZKIcons::emptyIcon), tr("Playback Source", "Main menu title"));
    m_drawingsMenu = playback->addMenu(blackIcon(ZKIcons::gesture), tr("Available Drawings", "Main menu title"));
    addEntries(playback, {ZKActions::VolumeUp, ZKActions::VolumeDown, kSeparator, ZKActions::SpeedUp,
                          ZKActions::SpeedDown, kSeparator, ZKActions::SeekForward, ZKActions::SeekBackward,
                          kSeparator, ZKActions::ClearCache});

    QMenu *tools = bar->addMenu(tr("Tools", "Main menu title"));
    addEntries(tools, {ZKActions::AddAudioTrack, ZKActions::EditAudioTracks, kSeparator, ZKActions::OpenBackupFolder,
                       kSeparator, ZKActions::TranslationEditor, kSeparator, ZKActions::SimulateCrash});

    QMenu *help = bar->addMenu(tr("Help", "Main menu title"));
    addEntries(help, {ZKActions::ReportProblem, kSeparator, ZKActions::CheckForUpdates, ZKActions::About});

    // The old menus are deleted later, after the current event, so a menu that is open or emitting
    // at that moment is not destroyed under it.
    for (QMenu *menu : oldMenus)
        menu->deleteLater();
}

// Every connection is made with UniqueConnection, so calling this again adds no duplicate.
void KEMainWindow::setupActions()
{
    connectAction(ZKActions::About, &KEMainWindow::showAbout);
    connectAction(ZKActions::CloseApplication, &KEMainWindow::close);
    connectAction(ZKActions::OpenVideoOrAudio, &KEMainWindow::onOpenVideoTriggered);
    connectAction(ZKActions::RemoveVideoOrAudio, &KEMainWindow::onRemoveVideo);
    connectAction(ZKActions::Settings, &KEMainWindow::showSettings);
    connectAction(ZKActions::ExportMovieBuilderVideo, &KEMainWindow::onExportVideoTriggered);
    connectAction(ZKActions::ClearTimeline, &KEMainWindow::onResetTimelineTriggered);
    connectAction(ZKActions::ClearTranscript, &KEMainWindow::onResetTranscriptTriggered);
    connectAction(ZKActions::MultiProjectWorkshop, &KEMainWindow::displayExportBin);
    connectAction(ZKActions::OpenProject, &KEMainWindow::onOpenProject);
    connectAction(ZKActions::SaveProject, &KEMainWindow::onSaveProject);
    connectAction(ZKActions::SaveProjectAs, &KEMainWindow::onSaveProjectAs);
    connectAction(ZKActions::NewProject, &KEMainWindow::onNewProject);
    // qOverload picks the overload without arguments; the bool one would receive triggered's
    // checked flag as ask.
    connectAction(ZKActions::CloseProject, qOverload<>(&KEMainWindow::onCloseProject));
    connectAction(ZKActions::ProjectDetails, &KEMainWindow::onShowProjectDetails);
    // All five view toggles lead to the same updateViewsState.
    for (int id : {ZKActions::Fullscreen, ZKActions::Labels, ZKActions::Waveforms, ZKActions::MovieBuilder,
                   ZKActions::Transcript})
        connectAction(id, &KEMainWindow::updateViewsState);
    connectAction(ZKActions::DrawingTools, &KEMainWindow::onViewDrawingToolsToggled);
    connectAction(ZKActions::DrawingsLabel, &KEMainWindow::onViewDrawingsLabelToggled);
    connectAction(ZKActions::Undo, &KEMainWindow::undo);
    connectAction(ZKActions::Redo, &KEMainWindow::redo);
    connectAction(ZKActions::TranslationEditor, &KEMainWindow::openTranslationEditor);
    connectAction(ZKActions::ExportRawData, &KEMainWindow::onExportStatsTriggered);
    connectAction(ZKActions::AddAudioTrack, qOverload<>(&KEMainWindow::onAddAudioTrackRequested));
    connectAction(ZKActions::EditAudioTracks, &KEMainWindow::onRemoveAudioTrack);
    connectAction(ZKActions::OpenBackupFolder, &KEMainWindow::openBackupFolder);
    connectAction(ZKActions::SimulateCrash, &KEMainWindow::onSimulateCrash);

    // The playback actions act on the player frame.
    ZKPlayerControl *frame = m_ui->mw_playerControl;
    // Like connectAction, but for slots of the player frame instead of the window.
    const auto connectFrame = [frame](int id, auto slot) {
        if (QAction *action = ZKActions::action(id))
            QObject::connect(action, &QAction::triggered, frame, slot, Qt::UniqueConnection);
    };
    connectFrame(ZKActions::TogglePlayback, &ZKPlayerControl::onToggleClicked);
    connectFrame(ZKActions::VolumeUp, &ZKPlayerControl::volumeUp);
    connectFrame(ZKActions::VolumeDown, &ZKPlayerControl::volumeDown);
    connectFrame(ZKActions::SeekBackward, &ZKPlayerControl::seekBackward);
    connectFrame(ZKActions::SeekForward, &ZKPlayerControl::seekForward);
    connectFrame(ZKActions::SpeedDown, &ZKPlayerControl::speedDown);
    connectFrame(ZKActions::SpeedUp, &ZKPlayerControl::speedUp);
    // After the frame has asked for the step's seek.
    connectAction(ZKActions::SeekBackward, &KEMainWindow::showPlayerPosition);
    connectAction(ZKActions::SeekForward, &KEMainWindow::showPlayerPosition);

    // The start buttons do not take their action's icon; bindStartButtons then binds them with
    // their own form texts.
    m_ui->btn_newProject->setUseActionIcon(false);
    m_ui->btn_openProject->setUseActionIcon(false);
    bindStartButtons();
    connectOnlineActions();
}

void KEMainWindow::bindStartButtons()
{
    m_ui->btn_newProject->setAction(ZKActions::action(ZKActions::NewProject), m_ui->btn_newProject->text());
    m_ui->btn_openProject->setAction(ZKActions::action(ZKActions::OpenProject), m_ui->btn_openProject->text());
}

bool KEMainWindow::event(QEvent *event)
{
    // Request results are posted from the network threads.
    zkTakenOver(event);
    // A RequestInfoEvent carries a finished request's info from a network thread, and
    // handleRequestInfo then runs in the interface thread.
    if (event->type() == ZKNetInterface::RequestInfoEvent::eventType()) {
        handleRequestInfo(static_cast<ZKNetInterface::RequestInfoEvent *>(event)->info());
        return QMainWindow::event(event);
    }
    if (event->type() == QEvent::Close) {
        // An accepted close ends a question the queue thread still waits on.
        const bool handled = QMainWindow::event(event);
        if (m_closing)
            endUploadQuestion();
        return handled;
    }
    // The rebuild needs the form, so it is skipped once the destructor has reset m_ui; the base
    // class still gets the event.
    if (event->type() == QEvent::LanguageChange && m_ui) {
        // Menus first, then the two submenus refilled, then the form's texts retranslated.
        createMenus();
        updatePlaybackSrcActions();
        updateAvailableDrawingsActions();
        m_ui->retranslateUi(this);
        // The start buttons keep their own, now translated, texts.
        bindStartButtons();
        updateWindowTitle();
        m_logWidget.setWindowTitle(tr("Log"));
    }
    return QMainWindow::event(event);
}

void KEMainWindow::keyPressEvent(QKeyEvent *event)
{
    // The window itself handles no key: keys reach the panels and the actions.
    Q_UNUSED(event)
}

void KEMainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The view state is loaded only on the first show. Any hide sets m_hiddenOnce, so a later show
    // keeps the layout the window already has.
    if (m_hiddenOnce)
        return;
    loadViewStateFromSettings();
    // The start buttons are sized 100 ms later, after the first layout has run.
    QTimer::singleShot(100, this, &KEMainWindow::updateStartButtonsSize);
}

void KEMainWindow::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    // Each hide saves the view state, and the destructor saves it again.
    m_hiddenOnce = true;
    saveViewStateToSettings();
}

QString KEMainWindow::projectFilePath() const
{
    return m_project.state()->projectFilePath();
}

void KEMainWindow::showSendReportDialog(const QStringList &reportFiles)
{
    // Flushed before the dialog, so a log file among the report files holds everything logged so
    // far.
    PWLog::flushFile();
    ZKReportDialog dialog(this);
    dialog.execForSession(&m_session, reportFiles);
}
