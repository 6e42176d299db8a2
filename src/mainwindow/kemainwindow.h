#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

#include "pwlogwidget.h"
#include "zkexportbin.h"
#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zksession.h"
#include "zksettings.h"
#include "zkvideodrawing.h"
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

// The single main window. It owns the long-lived objects of the program for
// the whole run, builds its panels, menus and the connections between them,
// and keeps pages, panels and actions in step with the project, the media and
// the session. Its definition is split by workflow:
//   kemainwindow.cpp           construction, wiring, menus, events, teardown
//   kemainwindow_project.cpp   opening, saving and closing projects
//   kemainwindow_media.cpp     the project's media and the player
//   kemainwindow_view.cpp      pages, views, action availability, title
//   kemainwindow_online.cpp    the online session
//   kemainwindow_settings.cpp  settings, shortcuts, windows of Edit, Tools, Help
class KEMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit KEMainWindow(QWidget *parent = nullptr);
    ~KEMainWindow() override;

    // Flushes the log, then runs the problem-report dialog with the files.
    void showSendReportDialog(const QStringList &reportFiles);

    ZKSession *session() { return &m_session; }
    PWLogWidget *logWidget() { return &m_logWidget; }
    ZKSettings *settings() { return &m_settings; }
    ZKWaitWidget *waitWidget() { return &m_waitWidget; }
    ZKProject::Project *project() { return &m_project; }
    ZKVideoPlayer *player() { return &m_player; }
    ZKWaveforms *waveforms() { return &m_waveforms; }
    // Path of the project file that is open; empty when none.
    QString projectFilePath() const;

    // Builds the menu bar from the action registry.
    void createMenus();
    // Connects the actions to the window and binds the start-page buttons.
    void setupActions();

public slots:
    // Opens a project file ("klpr", any case) that is not already the open
    // one; any other path is ignored. Returns whether a project was opened.
    bool openFile(const QString &path);
    // A later start handed over its first argument (possibly empty).
    void onSingleInstanceMessage(const QString &message);

    // Pages, views, action availability (kemainwindow_view.cpp).
    void updateViewsState();
    void onProjectDataChanged();
    void updateWindowTitle();
    void updatePlaybackSrcActions();
    void onPlaybackSrcActionToggled();
    void updateActionsShortcuts();
    void updateStartButtonsSize();
    void saveViewStateToSettings();
    void loadViewStateFromSettings();

    // Online session (kemainwindow_online.cpp).
    void onSessionChanged();

    // Settings and the windows of Edit, Tools and Help (kemainwindow_settings.cpp).
    void showSettings();
    void openTranslationEditor();
    void onShowLogToggled();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void bindStartButtons();
    // The local media choice of the refresh (kemainwindow_view.cpp).
    void chooseMediaSource();
    // Settings (kemainwindow_settings.cpp).
    void initSettings();
    // Project workflow (kemainwindow_project.cpp).
    bool openProject(const QString &path);
    // Media (kemainwindow_media.cpp).
    void stopPlayer(int waitMs);
    void restartPlayer();

    ZKWaveforms m_waveforms;
    bool m_closing = false;
    bool m_lastValidity = true;
    ZKVideoDrawing m_drawing;
    ZKProjectHistory m_history;
    bool m_preferLocalSource = true;
    ZKExportBin m_exportBin;
    ZKWaitWidget m_waitWidget;
    QMenu *m_recentProjectsMenu = nullptr;
    QMenu *m_playbackSourceMenu = nullptr;
    QMenu *m_drawingsMenu = nullptr;
    std::unique_ptr<QSettings> m_settingsFile;
    ZKSettings m_settings;
    ZKSession m_session;
    ZKProject::Project m_project;
    ZKVideoPlayer m_player;
    QList<ZKAudioOut *> m_audioOutputs;
    QTimer m_updateTimer;
    PWLogWidget m_logWidget;
    ZKVideoSource m_sourceBeforeWait;
    bool m_pausedBeforeWait = false;
    bool m_hiddenOnce = false;
    bool m_labelsCheckedBeforeCollapse = true;
    bool m_waveformsCheckedBeforeCollapse = true;
    QString m_previousSessid;
    QString m_previousUserName;
    std::unique_ptr<Ui::KEMainWindow> m_ui;
};
