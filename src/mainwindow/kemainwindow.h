#pragma once

#include <QAction>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>

#include "pwlogwidget.h"
#include "zkactions.h"
#include "zkawschecker.h"
#include "zknetmonitor.h"
#include "zknetklid.h"
#include "zkexportbin.h"
#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zksession.h"
#include "zksettings.h"
#include "zkupdatechecker.h"
#include "zkuploader.h"
#include "zkuploaderdlg.h"
#include "zkvideodrawing.h"
#include "zkvideooverlay.h"
#include "zkvideoplayer.h"
#include "zkvideosource.h"
#include "zkwaitwidget.h"
#include "zkwaveforms.h"

namespace Ui {
class KEMainWindow;
}

class QMenu;
class QSettings;
class ZKAudioOut;
struct ZKNetRequestInfo;
class ZKExportBinExporter;
class ZKExportBinControl;

// The single main window. It owns the long-lived objects of the program for
// the whole run, builds its panels, menus and the connections between them,
// and keeps pages, panels and actions in step with the project, the media and
// the session. Its definition is split by workflow:
//   kemainwindow.cpp           construction, wiring, menus, events, teardown
//   kemainwindow_project.cpp   opening, saving and closing projects
//   kemainwindow_media.cpp     the project's media and the player
//   kemainwindow_view.cpp      pages, views, action availability, title
//   kemainwindow_online.cpp    the online session, online projects, update check, report, cache
//   kemainwindow_uploads.cpp   login, logout, request results, publishing, uploads
//   kemainwindow_settings.cpp  settings, shortcuts, windows of Edit, Tools, Help
//   kemainwindow_export.cpp    the movie builder, its live preview, movie exports,
//                              the workshop's exporters
//   kemainwindow_workshop.cpp  the Multi-Project Workshop popup and its hooks
//   kemainwindow_audio.cpp     audio tracks of the media file, the backup folder
//   kemainwindow_panels.cpp    pane toggling by the splitters, the transcript
//                              panel's project type, raw-data export, crash test
class KEMainWindow : public QMainWindow, public ZKNetMonitor, public ZKUploader::Monitor
{
    Q_OBJECT

public:
    explicit KEMainWindow(QWidget *parent = nullptr);
    ~KEMainWindow() override;

    // What the update dialog shows; manual: the user asked for the check.
    struct UpdateInfo
    {
        quint64 version = 0;
        int buildNumber = 0;
        QString description;
        bool manual = false;
    };

    // Flushes the log, then runs the problem-report dialog with the files.
    void showSendReportDialog(const QStringList &reportFiles);
    // The update box, unless the user turned this update's box off
    // (kemainwindow_online.cpp).
    void showUpdateDialog(const UpdateInfo &info);

    ZKSession *session() { return &m_session; }
    PWLogWidget *logWidget() { return &m_logWidget; }
    ZKSettings *settings() { return &m_settings; }
    ZKWaitWidget *waitWidget() { return &m_waitWidget; }
    ZKProject::Project *project() { return &m_project; }
    ZKVideoPlayer *player() { return &m_player; }
    ZKVideoOverlay *videoOverlay() { return &m_videoOverlay; }
    ZKWaveforms *waveforms() { return &m_waveforms; }
    ZKVideoDrawing *drawing() { return &m_drawing; }
    ZKAwsChecker *changeChecker() { return &m_changeChecker; }
    ZKProjectHistory *history() { return &m_history; }
    ZKUploader *uploader() { return &m_uploader; }
    ZKUploaderDlg *uploaderDialog() { return &m_uploaderDlg; }
    // One output per audio stream of the open media.
    const QList<ZKAudioOut *> &audioOutputs() const { return m_audioOutputs; }
    QMenu *recentProjectsMenu() const { return m_recentProjectsMenu; }
    QMenu *drawingsMenu() const { return m_drawingsMenu; }
    // Path of the project file that is open; empty when none.
    QString projectFilePath() const;

    // Multi-Project Workshop (kemainwindow_workshop.cpp).
    ZKExportBin *exportBin() { return &m_exportBin; }
    ZKExportBinControl *exportBinControl() const { return m_exportBinControl.get(); }
    // Whether an entry of the open project may join the workshop: unsaved
    // changes are saved first (the entry then names the saved file and the
    // online id); refused when the user cancels or the save fails.
    bool askSaveBeforeWorkshop(ZKExportBinEntry *entry);

    // Builds the menu bar from the action registry.
    void createMenus();
    // Connects the actions to the window and binds the start-page buttons.
    void setupActions();

    // Rebuilds "Recent projects", newest first (kemainwindow_project.cpp).
    void updateRecentProjectsMenu();
    // Writes the project to the path (made absolute); true when the file was
    // written. A failure shows why and leaves the project unsaved, at its
    // previous file, and the recent projects as they were.
    bool saveProject(const QString &path);
    // Asks what to do with unsaved changes. False when the user cancelled or
    // the chosen save did not write the file: the calling workflow stops.
    bool askSaveChanges(bool acceptAsSaved, bool offerIgnore);
    // Saves the open project where it lives: a local project or an offline
    // copy to its file, an online project opened from the service to the
    // service. Whether it was stored.
    bool saveOpenProject();
    // Whether the valid project differs from what was last saved or loaded.
    bool hasUnsavedChanges() const;

public slots:
    // Project workflows (kemainwindow_project.cpp).
    // Opens the project file; a relative path is taken from the working
    // folder and kept, shown and remembered as an absolute one.
    bool loadProject(const QString &path);
    // Opens a project file ("klpr", any case) that is not already the open
    // one; any other path is ignored. Returns whether it was loaded.
    bool openFile(const QString &path);
    // A later start handed over its first argument (possibly empty).
    void onSingleInstanceMessage(const QString &message);
    void onNewProject();
    void onOpenProject();
    void onRecentProjectClicked();
    bool onSaveProject();
    bool onSaveProjectAs();
    // ask: whether unsaved changes are asked about first. Returns false when
    // the user cancelled, and the project then stays open.
    bool onCloseProject(bool ask);
    bool onCloseProject();
    void onShowProjectDetails();
    void onResetTimelineTriggered();
    void onResetTranscriptTriggered();
    void onProjectHistoryChanged();
    void onHistoryRestored();
    void undo();
    void redo();

    // Pages, views, action availability, drawings (kemainwindow_view.cpp).
    void updateViewsState();
    void onProjectDataChanged();
    void updateWindowTitle();
    void updatePlaybackSrcActions();
    void onPlaybackSrcActionToggled();
    void updateAvailableDrawingsActions();
    void onAvailableDrawingActionToggled();
    void updateActionsShortcuts();
    void updateStartButtonsSize();
    // A timeline id; empty means every timeline of the project.
    void refreshDrawingsLabel(const QString &timelineId);
    void refreshDrawingsLabel();
    void onDrawingChanged();
    void onViewDrawingToolsToggled();
    void onActiveDrawingChanged();
    void onViewDrawingsLabelToggled();
    void saveViewStateToSettings();
    void loadViewStateFromSettings();

    // The project's media and the player (kemainwindow_media.cpp).
    void onOpenVideoTriggered();
    void onRemoveVideo();
    void onFileDroppedToPlayer(const QString &path);
    void onPlayerInitFinished(int code);
    void onPlaybackFinished();
    void onVideoStarted();
    void onOnlineVideoCompletelyCached(const QString &cachePath);
    void onSeekRequested(double seconds);
    void onSeekPosChanged();
    // The project state's current position becomes the player's at once.
    void showPlayerPosition();
    void onUpdateTimer();
    void startWait(const QString &text);
    void stopWait();
    void onWaitStarted();
    void onWaitFinished();

    // Audio tracks of the media file (kemainwindow_audio.cpp). A given path
    // is added as it is; without one the user chooses the audio file.
    void onAddAudioTrackRequested(const QString &audioPath);
    void onAddAudioTrackRequested();
    void onRemoveAudioTrack();
    void openBackupFolder();

    // Panes, the transcript panel, raw data, crash test (kemainwindow_panels.cpp).
    void onSplitterMoved(int pos, int index);
    void onProjectTypeChanged();
    void onExportStatsTriggered();
    // Ends the process with a crash signal, for the crash reporting.
    void onSimulateCrash();

    // Online session, online projects, update check, problem report and
    // cache (kemainwindow_online.cpp).
    void onSessionChanged();
    // Opens the online project; false when it was not opened.
    bool openOnlineProject(const ZKNet::KLID &projectId);
    void onBrowseOnlineProjects();
    void onOpenOnlineProject();
    void onRefreshOnlineProject();
    // Saves the open online project to the service; whether it was stored.
    bool onSaveOnlineProject();
    void onManagePasscodes();
    void onOpenProjectViaPasscode();
    void onShareOnlineProject();
    void develInit();
    void checkForUpdatesManually();
    void onUpdateAvailable();
    // Other users' saved work on the open online project; nothing is done
    // with it.
    void onChangeDetected();
    void showSendReportDialog();
    void onClearCacheTriggered();

    // Workshop exporters (kemainwindow_export.cpp).
    void onBinExportRequested();
    void onBinExporterModalPhaseFinished();
    void onBinExporterClosed();
    // Multi-Project Workshop (kemainwindow_workshop.cpp).
    void onExportBinChanged();
    void displayExportBin();
    void onExportBinVisibilityChange();

    // Login, logout, publishing and the upload queue (kemainwindow_uploads.cpp).
    // Whether a session id exists afterwards.
    bool onLogin();
    void onLogout();
    void onPublishProject();
    void onShouldProceedWithUpload();
    void onEntryPublished(const ZKUploader::Entry &entry);
    void displayPendingUploads();
    void onUploaderChanged();
    void updateUserCreditInfo();
    void onUserCreditInfoChanged();

signals:
    // From the queue thread: the open project is about to be uploaded.
    void _shouldProceedWithUploadSignal();

public:
    // Monitors of the request threads and of the queue thread
    // (kemainwindow_uploads.cpp).
    void onRequestStarted(const ZKNetRequestInfo &info) override;
    void onRequestInfo(const ZKNetRequestInfo &info) override;
    bool shouldProceedWithUpload(const ZKUploader::Entry &entry, ZKUploader *queue) override;
    // A finished request, in the interface thread.
    void handleRequestInfo(const ZKNetRequestInfo &info);
    // The uploads list file of the user in the data folder.
    static QString pendingUploadsPath(const QString &userName);

public slots:

    // Settings and the windows of Edit, Tools and Help (kemainwindow_settings.cpp).
    void showSettings();
    void showAbout();
    void openTranslationEditor();
    void onShowLogToggled();

    // The movie builder and movie exports (kemainwindow_export.cpp).
    void onLivePreviewStarted();
    void onLivePreviewFinished();
    void onExportVideoTriggered();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // In full screen, Escape and F11 lead back to the normal window.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Connects the action of the registry with this id to a slot of the
    // window, once however often it is called.
    template <typename Slot>
    void connectAction(int id, Slot slot)
    {
        if (QAction *action = ZKActions::action(id))
            connect(action, &QAction::triggered, this, slot, Qt::UniqueConnection);
    }
    void bindStartButtons();
    // The history starts over with the project as it is now, opened or
    // created (kemainwindow_project.cpp).
    void recordProjectAsStarted();
    // The local media choice of the refresh (kemainwindow_view.cpp).
    void chooseMediaSource();
    // The online media choice of the refresh (kemainwindow_online.cpp).
    void chooseOnlineSource();
    // Fetches the online video of an offline copy into the player's cache;
    // the cache file's path, empty when it could not be fetched.
    QString downloadVideoForOfflineCopy();
    void connectOnlineActions();
    // Whether the open project is an online project opened from the service
    // (not a local file, not an offline copy): it lives and dies with the session.
    bool isProjectFromService() const;
    // Settings (kemainwindow_settings.cpp).
    void initSettings();
    // Writes the settings to "settings.ini"; on failure the file stays as it
    // was, the failure is logged and reason (when given) says why.
    bool saveSettingsFile(QString *reason);
    // Media (kemainwindow_media.cpp).
    void stopPlayer(int waitMs);
    void restartPlayer();
    void deleteAudioOutputs();
    // Full screen: the menu bar shows while the pointer is at the top edge.
    void autoHideMenuBar();
    // Audio tracks (kemainwindow_audio.cpp).
    void addAudioTrack(const QString &audioPath);
    void restartWaveforms(const QString &mediaPath);
    // Movie builder (kemainwindow_export.cpp): hands the panel its objects and
    // connects it; run once by the constructor.
    void setupMovieBuilder();
    // Closing the window with movie exports running: asks whether to abort
    // them; false when the user keeps the window. Nothing is stopped here.
    bool confirmCloseWithMovieExports();
    // Stops every running movie export without asking and closes its window.
    void stopMovieExports();
    // Upload queue (kemainwindow_uploads.cpp): hands the queue and its dialog
    // their objects and registers the request monitor, run once by the
    // constructor; the queue's connections are made by connectUploads().
    void setupUploads();
    void connectUploads();
    // The teardown's online steps: the session's logout, the queue stopped,
    // the monitor removed.
    void teardownUploads();
    // The pending list follows a change between logged in and out.
    void swapPendingUploads();
    // Ends an open question of the queue thread with "do not proceed".
    void endUploadQuestion();
    // After the service ended the session of the user: the online project's
    // unsaved changes stay open until that user is logged in again (to save
    // them online) or the user lets them go through the usual question.
    void keepUnsavedOnlineWork(const QString &userName);
    // Exports (kemainwindow_export.cpp): deletes every open workshop exporter.
    void deleteBinExporters();
    // Multi-Project Workshop (kemainwindow_workshop.cpp): loads the workshop
    // file, makes the workshop window and wires model, window and callback.
    void initWorkshop();
    // The workshop model's accept callback; asks the one main window.
    static bool exportBinAddEntryCallback(ZKExportBinEntry *entry);

    ZKWaveforms m_waveforms;
    bool m_closing = false;
    bool m_lastValidity = true;
    ZKVideoDrawing m_drawing;
    ZKProjectHistory m_history;
    bool m_preferLocalSource = true;
    ZKExportBin m_exportBin;
    ZKUploader m_uploader;
    ZKUploaderDlg m_uploaderDlg;
    // Open workshop exporter windows, owned (kemainwindow_export.cpp).
    QList<ZKExportBinExporter *> m_binExporters;
    ZKWaitWidget m_waitWidget;
    QMenu *m_recentProjectsMenu = nullptr;
    QMenu *m_playbackSourceMenu = nullptr;
    QMenu *m_drawingsMenu = nullptr;
    // The store the settings are read from; saveSettingsFile() writes them.
    std::unique_ptr<QSettings> m_settingsFile;
    ZKSettings m_settings;
    ZKSession m_session;
    ZKProject::Project m_project;
    ZKVideoPlayer m_player;
    ZKVideoOverlay m_videoOverlay;
    QList<ZKAudioOut *> m_audioOutputs;
    QTimer m_updateTimer;
    PWLogWidget m_logWidget;
    ZKVideoSource m_sourceBeforeWait;
    bool m_pausedBeforeWait = false;
    // The answer to the queue thread: 255 while its question is open, 0 do
    // not proceed, 1 proceed.
    std::atomic<quint8> m_uploadAnswer{0};
    bool m_hiddenOnce = false;
    bool m_labelsCheckedBeforeCollapse = true;
    bool m_waveformsCheckedBeforeCollapse = true;
    // The online video whose link could not be had, with the session id of
    // that attempt: the refresh does not ask again for them.
    int m_failedOnlineVideoId = -1;
    QString m_failedOnlineSessid;
    bool m_choosingOnlineSource = false;
    // After the session and the project, which they use until they go.
    ZKUpdateChecker m_updateChecker;
    ZKAwsChecker m_changeChecker;
    QString m_previousSessid;
    QString m_previousUserName;
    std::unique_ptr<ZKExportBinControl> m_exportBinControl;
    std::unique_ptr<Ui::KEMainWindow> m_ui;
};
