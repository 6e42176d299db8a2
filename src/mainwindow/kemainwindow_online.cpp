/*
 * Runs the window's work with the online service through the shared m_session and m_project. Most
 * workflows ask for a login when the session id is empty, run a ZKAwsStorage call or a dialog
 * under a WaitGuard overlay, and then update the project state and the panels. onSessionChanged
 * enables or disables the online actions to match the session and the open project. Opening an
 * online project resets the state with its signals blocked and loads while the state is busy, so
 * listeners refresh once, on the loaded data. chooseOnlineSource remembers which video and session
 * failed, so the user is not asked again for the same pair.
 */
#include "kemainwindow.h"
#include "ui_kemainwindow.h"

#include "pwlog.h"
#include "zkactions.h"
#include "zkappinfo.h"
#include "zkawsstorage.h"
#include "zklogstream.h"
#include "zknetinterface.h"
#include "zkmessagebox.h"
#include "zkmessagewithcheckbox.h"
#include "zkonlineprojectsdlg.h"
#include "zkonlineprojectusers.h"
#include "zkonlinevideoid.h"
#include "zkpasscodesdlg.h"
#include "zktimeline.h"
#include "zktimelinecontrol.h"
#include "zktimelinewidget.h"
#include "zkusepasscodedlg.h"
#include "zkutils.h"
#include "zkvideodownloaderdlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

// The online workflows: what follows a change of the session id, logging in
// and out, opening, refreshing and saving projects that live on the service,
// joining by passcode, the project's users, the online copy of the video, the
// update check, the problem report and the cache of online videos.

namespace {

// Stops the wait overlay on every road out of a workflow.
class WaitGuard
{
public:
    // The overlay starts when the guard is built, so it covers everything the workflow does next,
    // nested dialogs included.
    WaitGuard(ZKWaitWidget *wait, const QString &text, QWidget *target) : m_wait(wait)
    {
        m_wait->start(text, target, true);
    }
    ~WaitGuard() { stop(); }
    // Can be called early so that messages shown after the work are not covered. m_active turns
    // the destructor's later call into a no-op, so the overlay is stopped at most once.
    void stop()
    {
        if (m_active)
            m_wait->stop();
        m_active = false;
    }

private:
    ZKWaitWidget *m_wait;
    bool m_active = true;
};

} // namespace

// Valid, with an online id, and with no file path: the project came straight from the service. An
// offline copy saved by saveProject keeps its online id but has a file path.
bool KEMainWindow::isProjectFromService() const
{
    return m_project.isValid() && m_project.onlineId() != -1 && m_project.state()->projectFilePath().isEmpty();
}

// The two direct connects use Qt::UniqueConnection, so calling this again does not connect their
// slots twice. Both checkers share the window's own session, and the change checker also gets the
// project.
void KEMainWindow::connectOnlineActions()
{
    connectAction(ZKActions::BrowseOnlineProjects, &KEMainWindow::onOpenOnlineProject);
    connectAction(ZKActions::SaveChangesToOnlineProject, &KEMainWindow::onSaveOnlineProject);
    connectAction(ZKActions::RefreshOnlineProject, &KEMainWindow::onRefreshOnlineProject);
    connectAction(ZKActions::EditProjectUsers, &KEMainWindow::onShareOnlineProject);
    connectAction(ZKActions::PasscodeManager, &KEMainWindow::onManagePasscodes);
    connectAction(ZKActions::JoinProjectUsingPasscode, &KEMainWindow::onOpenProjectViaPasscode);
    connectAction(ZKActions::CheckForUpdates, &KEMainWindow::checkForUpdatesManually);
    connectAction(ZKActions::ReportProblem, qOverload<>(&KEMainWindow::showSendReportDialog));
    connectAction(ZKActions::ClearCache, &KEMainWindow::onClearCacheTriggered);
    connect(m_ui->btn_browseOnline, &QPushButton::clicked, this, &KEMainWindow::onBrowseOnlineProjects,
            Qt::UniqueConnection);

    m_updateChecker.setSession(&m_session);
    m_changeChecker.setSession(&m_session);
    m_changeChecker.setProject(&m_project);
    connect(&m_updateChecker, &ZKUpdateChecker::updateAvailable, this, &KEMainWindow::onUpdateAvailable,
            Qt::UniqueConnection);
    connect(&m_changeChecker, &ZKAwsChecker::changeDetected, this, &KEMainWindow::onChangeDetected,
            Qt::UniqueConnection);
}

void KEMainWindow::onSessionChanged()
{
    updateWindowTitle();
    // Logged in means only that the session id is not empty.
    const bool loggedIn = !m_session.sessionId().isEmpty();
    if (m_ui)
        m_ui->mw_header->setUserName(loggedIn ? m_session.username() : QString());

    if (QAction *login = ZKActions::action(ZKActions::Login))
        login->setVisible(!loggedIn);
    if (QAction *logout = ZKActions::action(ZKActions::Logout))
        logout->setVisible(loggedIn);
    ZKActions::setEnabled(ZKActions::PasscodeManager, loggedIn);
    ZKActions::setEnabled(ZKActions::JoinProjectUsingPasscode, loggedIn);
    ZKActions::setEnabled(ZKActions::BrowseOnlineProjects, loggedIn);

    const bool valid = m_project.isValid();
    // Any non-negative id counts as online here, so an offline copy read from a file also enables
    // Save and Refresh. Publish needs the id to be exactly -1.
    const bool online = m_project.onlineId() >= 0;
    ZKActions::setEnabled(ZKActions::SaveChangesToOnlineProject, loggedIn && online);
    ZKActions::setEnabled(ZKActions::RefreshOnlineProject, loggedIn && online);
    ZKActions::setEnabled(ZKActions::PublishProject, loggedIn && m_project.onlineId() == -1 && valid);
    // Case is ignored. When logged out, EditProjectUsers stays disabled anyway because of
    // loggedIn.
    const bool owner =
        QString::compare(m_session.username(), m_project.owner().text(), Qt::CaseInsensitive) == 0;
    // Sharing needs a project that came from the service (no file path) and a user who owns it.
    ZKActions::setEnabled(ZKActions::EditProjectUsers,
                     loggedIn && online && valid && m_project.state()->projectFilePath().isEmpty() && owner);

    // Runs before the m_previous fields take the new values, so it still sees the user and session
    // id from before the change.
    swapPendingUploads();

    m_previousUserName = m_session.username();
    m_previousSessid = m_session.sessionId();
}

// ---- Online projects

void KEMainWindow::onBrowseOnlineProjects()
{
    if (m_session.sessionId().isEmpty())
        onLogin();
    // Tested again after onLogin, so a login that was cancelled or failed opens nothing.
    if (!m_session.sessionId().isEmpty())
        onOpenOnlineProject();
}

void KEMainWindow::onOpenOnlineProject()
{
    WaitGuard wait(&m_waitWidget, tr("Browsing online projects"), this);
    ZKOnlineProjectsDlg dialog(this);
    const bool accepted = dialog.execSelect(&m_session);
    const ZKNet::KLID selected = dialog.selectedProject();
    // Stopped before the project opens, because openOnlineProject starts its own overlay showing
    // the project's name.
    wait.stop();
    if (accepted)
        openOnlineProject(selected);
}

bool KEMainWindow::openOnlineProject(const ZKNet::KLID &projectId)
{
    // Unsaved changes are settled first. With acceptAsSaved true, Discard marks them as saved, so
    // a later close does not ask again.
    if (!askSaveChanges(true, false))
        return false;
    if (m_session.sessionId().isEmpty())
        onLogin();
    if (m_session.sessionId().isEmpty())
        return false;

    // The overlay shows the cached title when one is known, otherwise the uuid.
    QString displayName = projectId.uuid;
    if (const std::optional<ZKAwsStorage::ProjectInfo> cached = cachedOnlineProject(projectId.uuid))
        displayName = cached->title;
    ZKLOG(0) << "Opening online project:" << projectId.id << projectId.uuid;
    WaitGuard wait(&m_waitWidget, tr("Loading project '%1'...").arg(displayName), this);

    // Everything tied to the old project stops before the reset: the change checker, the player,
    // its source and its speed. The failed-video memory is cleared so the new project's video is
    // requested.
    m_changeChecker.stop();
    stopPlayer(5000);
    m_player.setSource(ZKVideoSource());
    m_player.setSpeed(1.0);
    m_failedOnlineVideoId = -1;

    ZKAwsStorage storage(&m_session, projectId.id, projectId.uuid);
    ZKProject::State *state = m_project.state();
    {
        // The reset runs with the state's signals blocked, so listeners never react to the empty
        // in-between state. The busy flag then holds them back until the load ends.
        const QSignalBlocker blockState(state);
        state->reset();
    }
    state->setBusy(true);
    // Clearing the history keeps undo from restoring the previous project.
    m_history.clear();
    onProjectHistoryChanged();

    const bool loaded = storage.loadProject(&m_project);
    ZKLOG(0) << "Online project loaded:" << loaded;
    if (!loaded) {
        showError(this, tr("Failed to open project"), storage.lastError());
        // The question about unsaved changes was answered before the load;
        // what is open now is a half-loaded project that must not be saved.
        onCloseProject(false);
        state->setBusy(false, false);
        return false;
    }

    // An empty file path is what marks the project as coming from the service (see
    // isProjectFromService).
    state->setProjectFilePath(QString());
    state->setActiveUser(m_session.username());
    ZKProject::TimelineGroup *timelines = m_project.timelines();
    ZKProject::Timeline *own = timelines->currentUserTimeline();
    // The user's own timeline becomes the drawing timeline. With none, the id is an empty string.
    state->setActiveDrawingTimeline(own ? own->id().text() : QString());
    timelines->syncCurrentUserLabels();
    if (own)
        own->createDefaultSegmentGroups();
    if (m_ui)
        m_ui->mw_timeline->reloadProject();
    // The change checker starts only after a successful load, and works on the project it was
    // given in connectOnlineActions.
    m_changeChecker.start(ZKAwsChecker::kDefaultIntervalMs);
    timelines->removeOpenSegments();
    // Taken after open segments are removed, so the freshly loaded project counts as having no
    // unsaved changes.
    state->setSavedChecksum(m_project.checksum(false));
    // A blind own timeline limits the displayed users to the active user alone.
    state->setDisplayedTimelineUsers(own && own->isBlind() ? QStringList{state->activeUser()} : QStringList());
    if (m_ui)
        m_ui->mw_timeline->zoomTimelineToFit();

    // The refresh runs now and opens the project's video.
    state->setBusy(false);
    if (m_ui) {
        m_ui->mw_export->updatePresets();
        m_ui->mw_transcript->updateTranscript();
    }

    ZKLOG(0) << "Online project opened, timelines:" << timelines->timelines().size()
             << " own timeline:" << (timelines->currentUserTimeline() != nullptr);
    // A valid project that lacks the user's timeline is closed without asking. The message depends
    // on whether one of the unreadable files belongs to the user, compared with case ignored.
    if (m_project.isValid() && !timelines->currentUserTimeline()) {
        // The user's own timeline came but could not be taken: the data is
        // at fault, not the membership.
        const QList<ZKAwsStorage::UserFileInfo> &unreadable = storage.unreadableUserFiles();
        const bool ownUnreadable =
            std::any_of(unreadable.cbegin(), unreadable.cend(), [&](const ZKAwsStorage::UserFileInfo &file) {
                return QString::compare(file.owner, m_session.username(), Qt::CaseInsensitive) == 0;
            });
        showMessage(this, ownUnreadable ? tr("Failed to read the project's data from the server, closing it...")
                                        : tr("You do not seem to be member of this project, closing it..."));
        onCloseProject(false);
        return false;
    }

    // Stopped before the focus moves, so the focus lands on the timeline and the overlay does not
    // take it back.
    wait.stop();
    if (m_ui)
        m_ui->mw_transcript->resetTranscribing();
    refreshDrawingsLabel(QString());
    if (m_ui)
        m_ui->mw_timeline->setFocus(Qt::OtherFocusReason);
    return true;
}

void KEMainWindow::onRefreshOnlineProject()
{
    ZKAwsStorage storage(&m_session);
    WaitGuard wait(&m_waitWidget, tr("Loading new data from online server..."), this);
    const bool refreshed = storage.refreshProject(&m_project);
    wait.stop();
    if (!refreshed) {
        ZKLOG(0) << "Refresh of the online project failed:" << storage.lastError().toString();
        showMessage(tr("Failed to pull changes"));
        return;
    }
    // After a refresh, the user's timeline is missing when access was withdrawn. That close still
    // asks about unsaved changes first.
    if (!m_project.timelines()->currentUserTimeline()) {
        showMessage(tr("You don't have access to this project anymore"));
        onCloseProject(true);
        return;
    }
    // Open segments in the refreshed data are removed, as after an open.
    m_project.timelines()->removeOpenSegments();
}

bool KEMainWindow::onSaveOnlineProject()
{
    ZKAwsStorage storage(&m_session);
    WaitGuard wait(&m_waitWidget, tr("Saving project to online server..."), this);
    // Segments open when the media played to its end end there; the rest
    // where the player stands.
    m_ui->mw_timeline->timelineWidget()->closeSegmentsOpenAtMediaEnd();
    m_project.timelines()->closeOpenSegments(m_player.position());
    const bool saved = storage.save(&m_project, true);
    wait.stop();
    if (!saved) {
        showError(this, tr("Failed to save changes"), storage.lastError());
        return false;
    }
    // The saved checksum moves only on success. A failed save leaves the project marked as
    // changed, and askSaveChanges returns false through saveOpenProject.
    m_project.state()->setSavedChecksum(m_project.checksum(false));
    return true;
}

// ---- Passcodes and users

void KEMainWindow::onManagePasscodes()
{
    WaitGuard wait(&m_waitWidget, tr("Managing Passcodes"), this);
    ZKPasscodesDlg dialog(this);
    dialog.execForProject(&m_project, &m_session);
}

void KEMainWindow::onOpenProjectViaPasscode()
{
    // Asks again after each failure, until the user cancels or a passcode works. Only code 0
    // counts as success; the other codes choose which message is shown.
    for (;;) {
        ZKUsePasscodeDlg dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        ZKNet::KLID joined;
        ZKAwsStorage storage(&m_session);
        // On success, joined receives the online id and uuid of the project that was joined.
        const ZK::Error error = storage.prjAddUserfile2(dialog.passcode(), &joined);
        if (error.code == 0) {
            openOnlineProject(joined);
            return;
        }
        if (error.code == 25)
            showMessage(tr("Invalid passcode"));
        else if (error.code == 28)
            showMessage(tr("Provided passcode has expired"));
        else
            showError(tr("Failed to use passcode"), error);
    }
}

void KEMainWindow::onShareOnlineProject()
{
    WaitGuard wait(&m_waitWidget, tr("Retrieving user list"), this);
    ZKOnlineProjectUsers users(this);
    users.setSession(&m_session);
    users.showForProject(&m_project);
}

// ---- Developer start

void KEMainWindow::develInit()
{
    if (!QCoreApplication::arguments().contains(QStringLiteral("--devel")))
        return;
    // The developer account and project come from the environment only;
    // nothing of them is built in or stored.
    const QString user = qEnvironmentVariable("KELVANE_DEVEL_USER");
    const QString password = qEnvironmentVariable("KELVANE_DEVEL_PASSWORD");
    const QString uuid = qEnvironmentVariable("KELVANE_DEVEL_PROJECT_UUID");
    bool idValid = false;
    // The id must parse as an integer and be non-negative. For example, " 12 " trims to 12, while
    // "abc" leaves idValid false and the whole option is ignored.
    const qint64 onlineId = qEnvironmentVariable("KELVANE_DEVEL_PROJECT_ID").trimmed().toLongLong(&idValid);
    if (user.isEmpty() || password.isEmpty() || uuid.isEmpty() || !idValid || onlineId < 0) {
        ZKLOG(0) << "--devel ignored: KELVANE_DEVEL_USER, KELVANE_DEVEL_PASSWORD, KELVANE_DEVEL_PROJECT_ID and "
                    "KELVANE_DEVEL_PROJECT_UUID must all be set";
        return;
    }
    m_session.setUser(user);
    m_session.setPassword(password);
    // The result of login is not checked here; openOnlineProject itself asks for a login if the
    // session id is still empty.
    m_session.login(false);
    openOnlineProject(ZKNet::KLID(onlineId, uuid));
}

// ---- The online copy of the video

void KEMainWindow::chooseOnlineSource()
{
    // The nested event loops below may run another refresh; it leaves the
    // choice to this one.
    if (m_choosingOnlineSource)
        return;
    // Kept so that a project change during the nested calls below can be detected.
    const int videoId = m_project.videoId();
    // A choice that failed is not asked again on every refresh of the same
    // video and session: the user answered already.
    if (videoId == m_failedOnlineVideoId && m_session.sessionId() == m_failedOnlineSessid)
        return;
    // Set before onLogin and fetchLink, which can run event loops, and cleared again before any of
    // the returns below.
    m_choosingOnlineSource = true;

    QString url;
    if (m_session.sessionId().isEmpty())
        onLogin();
    const QString sessionId = m_session.sessionId();
    if (!sessionId.isEmpty()) {
        ZKOnlineVideoId link;
        link.videoId = videoId;
        link.session = &m_session;
        // The original source is tried first; the converted one only if that fetch fails. Both
        // links use the same lifetime.
        if (link.fetchLink(ZKOnlineVideoId::kOriginalSource, ZKOnlineVideoId::kLinkLifetimeS, sessionId) ||
            link.fetchLink(ZKOnlineVideoId::kConvertedSource, ZKOnlineVideoId::kLinkLifetimeS, sessionId))
            url = link.url;
    }
    m_choosingOnlineSource = false;

    // Not logged in: the failure is stored with an empty session id. The check at the top then
    // skips it only while still logged out, so after a login the video is requested again.
    if (sessionId.isEmpty()) {
        ZKLOG(0) << "Online video not opened: not logged in";
        m_failedOnlineVideoId = videoId;
        m_failedOnlineSessid.clear();
        return;
    }
    // The project may have changed while the service was asked.
    if (m_project.videoId() != videoId)
        return;
    // There was a session but no url: the failure is stored with that session id, so the message
    // appears once for each video and session.
    if (url.isEmpty()) {
        m_failedOnlineVideoId = videoId;
        m_failedOnlineSessid = sessionId;
        showMessage(tr("Failed to get video url"));
        return;
    }
    // On success the failure memory is cleared and the old waveforms are dropped before the new
    // source plays.
    m_failedOnlineVideoId = -1;
    m_waveforms.clear();
    m_player.setSource(ZKVideoSource(QUrl(url), videoId));
    restartPlayer();
}

QString KEMainWindow::downloadVideoForOfflineCopy()
{
    // The cache path is built from the project's video id and the player's cache folder.
    const QString cachePath = QDir::toNativeSeparators(cacheFilePath(m_project.videoId(), m_player.cacheDir()));
    // A missing cache file is only reported; the download below goes ahead anyway.
    if (!QFileInfo::exists(cachePath))
        showMessage(this, tr("Cached file does not exist\n") + cachePath);
    stopPlayer(5000);
    ZKVideoDownloaderDlg downloader(this);
    const bool downloaded = downloader.download(m_project.videoId(), cachePath, &m_session);
    ZKLOG(0) << "Video of the offline copy downloaded:" << downloaded << " file:" << cachePath;
    // Returns an empty string when the download fails or no file is at the path afterwards.
    // saveProject treats an empty result as failure and restores the project.
    if (!downloaded || !QFileInfo(cachePath).isFile())
        return QString();
    return cachePath;
}

// ---- Update check, problem report, cache

void KEMainWindow::checkForUpdatesManually()
{
    WaitGuard wait(&m_waitWidget, tr("Checking for updates..."), this);
    ZKLOG(0) << "Checking for updates(manually), current version:" << appVersionNumber() << " OS:" << osName()
             << "  ProductId:" << productId();
    ZKAwsStorage storage(&m_session);
    bool available = false;
    UpdateInfo info;
    info.manual = true;
    // The results come back through the reference arguments: available, and the version, build
    // number and description fields of info.
    const ZK::Error error = storage.updateCheck(quint64(appVersionNumber()), buildNumber(), osName(), productId(),
                                                available, info.version, info.buildNumber, info.description);
    ZKLOG(0) << "Update check done(manually), update available:" << available << "   update version:" << info.version
             << "   update desc:" << info.description;
    // An error takes precedence over availability. With no error and no update, a message says the
    // latest version is already installed.
    if (error.isError())
        showError(tr("Update check failed"), error);
    else if (available)
        showUpdateDialog(info);
    else
        showMessage(tr("You already have the latest version of Kelvane installed"));
}

void KEMainWindow::showUpdateDialog(const UpdateInfo &info)
{
    QString version = formatVersion(qint64(info.version));
    // The build number is shown only when it is positive. For example, build 37 adds " ( build
    // number : 37 )".
    if (info.buildNumber > 0)
        version += tr(" ( build number : %1 )").arg(info.buildNumber);
    const QString message = tr("<body><h2>Update available</h2>Version: %1<h3>Description</h3>%2</body>")
                                .arg(version, info.description);
    // The key is an md5 of the version number and the description, so a new version or a changed
    // description shows again after "Don't show again".
    const QString key = md5Hex(QStringLiteral("%1 %2").arg(QString::number(info.version), info.description));
    QStringList &disabled = m_settings.uiSettings.disabledMessagesMd5;
    // A manual check always shows the dialog and hides the checkbox. Only automatic checks honour
    // this list and add to it.
    if (!info.manual && disabled.contains(key))
        return;

    ZKMessageWithCheckbox box(this);
    box.setPixmap(appLogoPixmap());
    box.setText(message);
    box.setCheckboxText(tr("Don't show again"));
    box.setCheckboxVisible(!info.manual);
    box.adjustSize();
    box.setWindowTitle(appDisplayName());
    box.exec();
    if (!info.manual && box.isChecked())
        disabled.append(key);
}

void KEMainWindow::onUpdateAvailable()
{
    UpdateInfo info;
    // The automatic path, triggered by the update checker's signal. manual false makes the
    // suppression list apply.
    info.version = quint64(m_updateChecker.updateVersion());
    info.buildNumber = m_updateChecker.updateBuildNumber();
    info.description = m_updateChecker.updateDescription();
    info.manual = false;
    showUpdateDialog(info);
}

void KEMainWindow::onChangeDetected() {}

void KEMainWindow::showSendReportDialog()
{
    showSendReportDialog(QStringList());
}

void KEMainWindow::onClearCacheTriggered()
{
    // The player stays stopped during the question and the deletion. It restarts only if it was
    // running before, whatever the answer.
    const bool wasRunning = m_player.isRunning();
    if (wasRunning)
        stopPlayer(5000);
    const int answer = askQuestion(tr("Cached online videos will be removed, proceed?"), windowTitle(),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        clearDir(m_player.cacheDir());
        showMessage(tr("Cache cleaned"));
    }
    if (wasRunning)
        m_player.start(false);
}
