#include "kemainwindow.h"
#include "zkexportbincontrol.h"
#include "ui_kemainwindow.h"

#include "zkactions.h"
#include "zkdialogpaths.h"
#include "zklabel.h"
#include "zklocalfilestorage.h"
#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zkprojectdlg.h"
#include "zktimeline.h"
#include "zktimelinecontrol.h"
#include "zktimelinewidget.h"
#include "zkutterance.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>

// Project workflows: a new project, opening a project file (dialog, recent
// projects, command line, a later start, the workshop), saving, the question
// about unsaved changes, closing the project and the window, clearing the
// timeline or the transcript, the project details, undo and redo. The window
// works on its one project throughout: a workflow clears and refills it.

namespace {

QString projectFileFilter()
{
    return KEMainWindow::tr("Kelvane Project Files (*.klpr)");
}

// A project file named relative to the working folder (on the command line)
// is kept, shown and remembered by its absolute path: the recent projects
// outlive the folder the program was started from.
QString absoluteProjectPath(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

bool KEMainWindow::hasUnsavedChanges() const
{
    return m_project.isValid() && m_project.checksum(false) != m_project.state()->savedChecksum();
}

bool KEMainWindow::loadProject(const QString &requestedPath)
{
    const QString path = absoluteProjectPath(requestedPath);
    m_waitWidget.start(tr("Opening project"), this, true);
    ZKLOG(0) << "LOAD Project called for filename:" << path;

    bool loaded = false;
    // What the file could not give, told once the project is open.
    QStringList loadWarnings;
    if (!path.isEmpty() && askSaveChanges(true, false)) {
        stopPlayer(5000);
        m_player.setSource(ZKVideoSource());
        m_player.setSpeed(1.0);
        // The player's copy of the old project's loop goes too: paused, it
        // would send the next video to that loop at its first picture.
        m_player.setLoopEnabled(false);
        m_changeChecker.stop();
        m_failedOnlineVideoId = -1;

        ZKLocalFileStorage storage(path);
        ZKLOG(0) << "Parsing project file...";
        ZKProject::State *state = m_project.state();
        {
            const QSignalBlocker blockState(state);
            state->reset();
        }
        // Every listener holds back while the project is refilled.
        state->setBusy(true);

        loaded = storage.loadProject(&m_project);
        ZKLOG(0) << "Project file parsed:" << loaded << " file:" << path;
        if (loaded)
            loadWarnings = storage.loadWarnings();

        m_settings.recentProjects.addProject(path);
        updateRecentProjectsMenu();
        if (loaded) {
            state->setProjectFilePath(path);
            state->setActiveUser(m_project.offlineUser());
            if (const ZKProject::Timeline *own = m_project.timelines()->currentUserTimeline())
                state->setActiveDrawingTimeline(own->id().text());
            m_project.timelines()->removeOpenSegments();
        }

        if (!loaded) {
            // What was wrong with the file tells the user whether a backup is needed.
            const QString reason = storage.loadFailure();
            showMessage(this, reason.isEmpty() ? tr("Failed to load project")
                                               : tr("Failed to load project") + QStringLiteral("\n\n") + reason);
            // Nothing of the damaged file stays open, and no path: the same
            // file can be opened again once it is repaired.
            const QSignalBlocker blockProject(&m_project);
            const QSignalBlocker blockState(state);
            m_project.clear();
            state->reset();
            state->setBusy(true, false);
        } else {
            if (m_project.onlineId() != -1) {
                m_ui->mw_header->showMessage(tr("Offline copy of '%1'' - editing as '%2'")
                                                 .arg(m_project.title(), m_project.offlineUser().toLower()),
                                             5000);
                state->setOnlineMode(1);
                const ZKProject::Timeline *own = m_project.timelines()->currentUserTimeline();
                if (!own) {
                    {
                        const QSignalBlocker blockState(state);
                        state->reset();
                        m_project.clear();
                    }
                    state->setBusy(true, false);
                    loaded = false;
                    showMessage(this, tr("Failed to open project, corrupted file (offline user not set)\n"
                                         "Please open online project and save it again"));
                } else if (own->isBlind()) {
                    state->setDisplayedTimelineUsers({state->activeUser()});
                } else {
                    state->setDisplayedTimelineUsers({});
                }
            } else {
                state->setOnlineMode(0);
            }
            state->setSavedChecksum(m_project.checksum(false));
            m_history.clear();
            onProjectHistoryChanged();
        }

        // The refresh runs now: it opens the video and enables the actions.
        state->setBusy(false);
        // The oldest step of the history is the project as it was opened.
        if (loaded)
            recordProjectAsStarted();

        if (m_ui) {
            m_ui->mw_export->updatePresets();
            m_ui->mw_transcript->updateTranscript();
            m_ui->mw_timeline->zoomTimelineToFit();
            refreshDrawingsLabel();
            // Another project (or none, after a failure): transcribing starts
            // over, and the next "Enable Transcribing" turns looping on.
            m_ui->mw_transcript->resetTranscribing();
        }
    }

    m_waitWidget.stop();
    if (loaded && !loadWarnings.isEmpty())
        showMessage(this, loadWarnings.join(QStringLiteral("\n\n")), QString(), 2);
    // After the overlay, which gives the focus back to the window it covered.
    if (m_ui)
        m_ui->mw_timeline->setFocus(Qt::OtherFocusReason);
    return loaded;
}

bool KEMainWindow::openFile(const QString &path)
{
    if (!path.toLower().endsWith(QStringLiteral("klpr")))
        return false;
    const QString openPath = projectFilePath();
    if (!openPath.isEmpty() && absoluteProjectPath(openPath) == absoluteProjectPath(path))
        return false;
    return loadProject(path);
}

void KEMainWindow::onSingleInstanceMessage(const QString &message)
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    if (!message.isEmpty() && QFileInfo(message).isFile())
        openFile(message);
}

void KEMainWindow::onOpenProject()
{
    const QString path = getOpenFilePath(this, QString(), QString(), projectFileFilter());
    if (!path.isEmpty())
        loadProject(path);
}

void KEMainWindow::onRecentProjectClicked()
{
    const auto *entry = qobject_cast<const QAction *>(sender());
    if (!entry)
        return;
    const QString path = entry->data().toString();
    if (!path.isEmpty())
        loadProject(path);
}

void KEMainWindow::updateRecentProjectsMenu()
{
    if (!m_recentProjectsMenu)
        return;
    // The entries go later: the one triggered may be on the stack of this call.
    const QList<QAction *> old = m_recentProjectsMenu->actions();
    for (QAction *action : old) {
        m_recentProjectsMenu->removeAction(action);
        action->deleteLater();
    }
    const QStringList paths = m_settings.recentProjects.recentProjects;
    int number = 1;
    for (auto it = paths.crbegin(); it != paths.crend() && number <= ZKRecentProjects::maxProjects; ++it, ++number) {
        const QString path = QDir::toNativeSeparators(*it);
        QAction *entry = m_recentProjectsMenu->addAction(QStringLiteral("%1. %2").arg(number).arg(path));
        entry->setData(path);
        connect(entry, &QAction::triggered, this, &KEMainWindow::onRecentProjectClicked);
    }
}

bool KEMainWindow::askSaveChanges(bool acceptAsSaved, bool offerIgnore)
{
    if (!hasUnsavedChanges())
        return true;
    const QMessageBox::StandardButton goOn = offerIgnore ? QMessageBox::Ignore : QMessageBox::Discard;
    const int answer =
        askQuestion(this, tr("There are unsaved changes on current project.\nDo you want to save them?"), tr("Confirm"),
                    QMessageBox::Save | goOn | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save) {
        // A save that wrote nothing (failed, or its dialog cancelled) stops
        // the calling workflow, so the unsaved project stays open.
        return saveOpenProject();
    }
    if (answer == goOn) {
        if (acceptAsSaved)
            m_project.state()->setSavedChecksum(m_project.checksum(false));
        return true;
    }
    return false;
}

bool KEMainWindow::saveOpenProject()
{
    // An online project opened from the service goes back to the service.
    if (m_project.onlineId() != -1 && projectFilePath().isEmpty())
        return onSaveOnlineProject();
    return onSaveProject();
}

bool KEMainWindow::onSaveProject()
{
    const QString path = projectFilePath();
    if (path.isEmpty())
        return onSaveProjectAs();
    return saveProject(path);
}

bool KEMainWindow::onSaveProjectAs()
{
    // A project never saved is offered under its title, in the folder used last.
    QString start = projectFilePath();
    if (start.isEmpty())
        start = suggestedFileName(m_project.title(), projectFileFilter());
    const QString path = getSaveFilePath(this, QString(), start, projectFileFilter());
    if (path.isEmpty())
        return false;
    return saveProject(path);
}

bool KEMainWindow::saveProject(const QString &requestedPath)
{
    const QString path = absoluteProjectPath(requestedPath);
    if (path.isEmpty())
        return false;
    ZKProject::State *state = m_project.state();
    // Segments open when the media played to its end end there; the rest
    // where the player stands.
    m_ui->mw_timeline->timelineWidget()->closeSegmentsOpenAtMediaEnd();
    m_project.timelines()->closeOpenSegments(m_player.position());
    ZKLocalFileStorage storage(path);

    bool saved = true;
    // An offline copy is edited as the active user and carries its video,
    // fetched first into the player's cache. The project takes these only
    // when the file is written: a failure leaves it as it was.
    const QString previousOfflineUser = m_project.offlineUser();
    const int previousVideoId = m_project.videoId();
    const QString previousVideoPath = m_project.videoPath();
    const QString previousEmbeddedPath = m_project.embeddedVideoPath();
    bool videoFetched = false;
    bool playerStopped = false;
    if (m_project.onlineId() != -1) {
        if (m_project.offlineUser().isEmpty())
            m_project.setOfflineUser(state->activeUser());
        if (m_project.embeddedVideoPath().isEmpty()) {
            playerStopped = m_player.isRunning();
            const QString cachePath = downloadVideoForOfflineCopy();
            if (cachePath.isEmpty()) {
                saved = false;
            } else {
                videoFetched = true;
                const QSignalBlocker blockProject(&m_project);
                m_project.setVideoId(-1, false);
                m_project.setEmbeddedVideoPath(cachePath);
                m_project.setVideoPath(cachePath, false);
            }
        }
    }
    if (saved)
        saved = storage.save(&m_project, false);

    if (!saved) {
        {
            const QSignalBlocker blockProject(&m_project);
            m_project.setOfflineUser(previousOfflineUser);
            m_project.setVideoId(previousVideoId, false);
            m_project.setVideoPath(previousVideoPath, false);
            m_project.setEmbeddedVideoPath(previousEmbeddedPath);
        }
        if (playerStopped && !m_player.isRunning())
            m_player.start(false);
        // What could not be written, where and why: a full disk or a folder
        // without write permission asks for another place.
        const QString reason = storage.lastError().message;
        showMessage(this, reason.isEmpty() ? tr("Failed to save project")
                                           : tr("Failed to save project") + QStringLiteral("\n\n") + reason);
        return false;
    }
    if (videoFetched) {
        // The refresh plays the fetched file from now on.
        emit m_project.changed();
    }
    m_settings.recentProjects.addProject(path);
    state->setProjectFilePath(path);
    updateRecentProjectsMenu();
    if (m_ui)
        m_ui->mw_header->showMessage(tr("Project saved"), 2000);
    state->setSavedChecksum(m_project.checksum(false));
    return true;
}

bool KEMainWindow::onCloseProject()
{
    return onCloseProject(true);
}

bool KEMainWindow::onCloseProject(bool ask)
{
    // Asked before anything stops, so that Cancel leaves the source, the
    // position and the speed as they were.
    if (ask && !askSaveChanges(true, false))
        return false;
    ZKProject::State *state = m_project.state();
    state->setClosing(true);
    m_changeChecker.stop();
    m_failedOnlineVideoId = -1;

    stopPlayer(5000);
    m_player.setSource(ZKVideoSource());
    m_player.setLoopEnabled(false);

    {
        const QSignalBlocker blockProject(&m_project);
        m_project.clear();
        state->reset();
    }
    // Nothing to undo or redo without a project.
    m_history.clear();
    onProjectHistoryChanged();
    onProjectDataChanged();

    m_player.setSpeed(1.0);
    state->setClosing(false);
    return true;
}

void KEMainWindow::onNewProject()
{
    // The unsaved changes come first: Cancel leaves the open project, its
    // file and its history as they were.
    if (!askSaveChanges(true, false))
        return;
    ZKProjectDlg dialog(this);
    dialog.setProject(&m_session, nullptr, false);
    if (dialog.exec() != QDialog::Accepted)
        return;

    m_history.clear();
    onProjectHistoryChanged();
    m_player.setSpeed(1.0);
    onCloseProject(false);

    dialog.applyToProject(&m_project);
    ZKLOG(0) << "Started new project, title:" << m_project.title();

    m_project.resetWithEmptyTimeline();
    ZKProject::State *state = m_project.state();
    state->setActiveUser(QString());
    if (const ZKProject::Timeline *own = m_project.timelines()->currentUserTimeline())
        state->setActiveDrawingTimeline(own->id().text());
    state->setOnlineMode(0);

    m_ui->mw_export->updatePresets();
    m_ui->mw_transcript->updateTranscript();
    m_ui->mw_transcript->resetTranscribing();
    refreshDrawingsLabel();
    onProjectDataChanged();
    // The oldest step of the history is the project as it was created, not
    // what closing the previous one left on the way.
    recordProjectAsStarted();
    // Closing the previous project disabled the panel that held the focus and
    // the start page's buttons took it on the way: the focus goes to the
    // timeline, or to the window while the timeline waits for a video, so
    // that the window's shortcuts reach it and no button takes their keys.
    if (m_ui->mw_timeline->isEnabled())
        m_ui->mw_timeline->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void KEMainWindow::closeEvent(QCloseEvent *event)
{
    // Both questions come before anything stops: a No or a Cancel leaves
    // running exports running.
    if (!confirmCloseWithMovieExports() || !askSaveChanges(true, false)) {
        event->ignore();
        return;
    }
    event->accept();
    m_closing = true;
    stopMovieExports();
    // Only once the close is accepted: a cancelled close keeps the exports.
    deleteBinExporters();
    if (m_exportBinControl)
        m_exportBinControl->close();
    m_logWidget.close();
}

void KEMainWindow::onShowProjectDetails()
{
    m_waitWidget.start(QString(), this, false);
    const bool readOnly =
        m_project.onlineId() != -1 &&
        QString::compare(m_project.owner().text(), m_session.username(), Qt::CaseInsensitive) != 0;
    ZKProjectDlg dialog(this);
    dialog.setProject(&m_session, &m_project, readOnly);
    if (dialog.exec() == QDialog::Accepted)
        dialog.applyToProject(&m_project);
    m_waitWidget.stop();
}

void KEMainWindow::onResetTimelineTriggered()
{
    ZKProject::Timeline *own = m_project.timelines()->currentUserTimeline();
    if (!own)
        return;
    // Deleting a label takes its segments with it and drops it from the timeline.
    const QList<ZKProject::Label *> labels = own->labels();
    qDeleteAll(labels);
}

void KEMainWindow::onResetTranscriptTriggered()
{
    ZKProject::Timeline *own = m_project.timelines()->currentUserTimeline();
    if (!own)
        return;
    {
        const QSignalBlocker blockTimeline(own);
        const QList<ZKProject::Utterance *> utterances = own->utterances();
        qDeleteAll(utterances);
    }
    emit own->utterancesChanged();
}

void KEMainWindow::recordProjectAsStarted()
{
    m_history.clear();
    m_history.recordNow();
    onProjectHistoryChanged();
}

void KEMainWindow::onProjectHistoryChanged()
{
    const int index = m_history.currentIndex();
    ZKActions::setEnabled(ZKActions::Redo, index < m_history.count() - 1);
    ZKActions::setEnabled(ZKActions::Undo, index > 0);
}

void KEMainWindow::undo()
{
    // What the user changed last is a step of its own, however soon the undo
    // follows it: recorded first, then undone.
    m_history.recordNow();
    if (m_history.count() == 0)
        return;
    m_history.restore(std::max(0, m_history.currentIndex() - 1));
}

void KEMainWindow::redo()
{
    // A change not recorded yet ends the redo branch: it is recorded first,
    // and redo then stays at it as at any last step.
    m_history.recordNow();
    if (m_history.count() == 0)
        return;
    m_history.restore(std::min(m_history.count() - 1, m_history.currentIndex() + 1));
}

void KEMainWindow::onHistoryRestored()
{
    onActiveDrawingChanged();
    // A restore that takes the media away disables the panel holding the
    // keyboard focus, and the focus leaves the window: its shortcuts (the next
    // Redo among them) would no longer reach it. The focus goes back to the
    // timeline panel, or to the window while the panel is disabled.
    if (!m_ui || !isActiveWindow())
        return;
    const QWidget *focus = QApplication::focusWidget();
    if (focus && focus->isEnabled() && focus->isVisible() && (focus == this || isAncestorOf(focus)))
        return;
    if (m_ui->mw_timeline->isEnabled() && m_ui->mw_timeline->isVisible())
        m_ui->mw_timeline->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}
