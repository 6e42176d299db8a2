#include "kemainwindow.h"

#include <QTimer>
#include "ui_kemainwindow.h"

#include "zkactions.h"
#include "zkawsstorage.h"
#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zknetinterface.h"
#include "zknetklid.h"
#include "zkthreadchecker.h"
#include "zkutils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QMetaObject>
#include <QThread>
#include <QUrl>

// Login and logout, the results of every request (expired sessions, network
// failures), publishing a local project through the upload queue, the queue
// thread's question about unsaved changes, finished uploads and the
// pending-uploads popup, with the header's upload count and credit.

namespace {

constexpr quint8 kQuestionOpen = 255;
constexpr int kQuestionPollMs = 100;
constexpr int kQueueStopWaitMs = 1000;
constexpr int kPopupWidth = 400;

QString absolutePath(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

} // namespace

QString KEMainWindow::pendingUploadsPath(const QString &userName)
{
    // Percent-encoded, so that no user name can reach outside the data folder
    // or into a folder of it; plain names keep their form.
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(userName));
    return QStringLiteral("%1/uploads_%2.lst").arg(dataDir(), name);
}

// ---- construction and teardown

void KEMainWindow::setupUploads()
{
    m_uploader.setSession(&m_session);
    m_uploader.setMonitor(this);
    m_uploaderDlg.setUploader(&m_uploader);
    ZKNetInterface::addMonitor(this);
    ZKNetInterface::setCacheDir(dataDir() + QStringLiteral("/netcache"));

    connectAction(ZKActions::Login, &KEMainWindow::onLogin);
    connectAction(ZKActions::Logout, &KEMainWindow::onLogout);
    connectAction(ZKActions::PublishProject, &KEMainWindow::onPublishProject);
    connectAction(ZKActions::PendingUploads, &KEMainWindow::displayPendingUploads);
}

void KEMainWindow::connectUploads()
{
    connect(&m_session, &ZKSession::sessidChanged, this, &KEMainWindow::updateUserCreditInfo);
    connect(&m_session, &ZKSession::creditInfoChanged, this, &KEMainWindow::onUserCreditInfoChanged);
    connect(this, &KEMainWindow::_shouldProceedWithUploadSignal, this, &KEMainWindow::onShouldProceedWithUpload,
            Qt::QueuedConnection);
    connect(&m_uploader, &ZKUploader::processingDone, this, &KEMainWindow::onEntryPublished);
    connect(&m_uploader, &ZKUploader::changed, this, &KEMainWindow::onUploaderChanged);
}

void KEMainWindow::teardownUploads()
{
    // Replies that still arrive show nothing while the window goes.
    m_closing = true;
    endUploadQuestion();
    if (!m_session.sessionId().isEmpty())
        onLogout();
    ZKNetInterface::removeMonitor(this);
    // The queue thread works with the session, which goes first.
    m_uploader.stop();
    m_uploader.wait();
    m_uploader.setMonitor(nullptr);
}

void KEMainWindow::endUploadQuestion()
{
    quint8 open = kQuestionOpen;
    m_uploadAnswer.compare_exchange_strong(open, 0);
}

// ---- the session

void KEMainWindow::swapPendingUploads()
{
    const QString sessionId = m_session.sessionId();
    if (sessionId.isEmpty() && !m_previousSessid.isEmpty()) {
        const QString path = pendingUploadsPath(m_previousUserName);
        // The list stays as written here: emptying the queue below must not
        // reach it.
        m_uploader.setListFile(QString());
        QString reason;
        const bool saved = m_uploader.savePending(path, &reason);
        ZKLOG(0) << "Upload queue saved:" << saved << "\n  filename:" << path;
        if (!saved)
            showMessage(tr("Failed to save pending uploads") + QStringLiteral("\n") + path + QStringLiteral("\n\n")
                        + reason);
        if (m_uploader.isRunning()) {
            m_uploader.stop();
            m_uploader.wait(kQueueStopWaitMs);
        }
        if (!m_uploader.clear())
            ZKLOG(0) << "Upload queue still running, not emptied";
        // Emptying the queue announces nothing by itself.
        m_uploaderDlg.refresh();
        onUploaderChanged();
    } else if (!sessionId.isEmpty() && m_previousSessid.isEmpty()) {
        if (m_uploader.isRunning()) {
            m_uploader.stop();
            m_uploader.wait(kQueueStopWaitMs);
        }
        const QString path = pendingUploadsPath(m_session.username());
        m_uploader.setListFile(QString());
        const bool loaded = m_uploader.loadPending(path);
        if (!loaded && QFile::exists(path))
            showMessage(tr("Failed to load pending uploads"));
        ZKLOG(0) << "Upload queue loaded:" << loaded << "\n  filename:" << path;
        // From now on every change of the queue reaches the user's list at
        // once, so that nothing is lost or done twice when the program ends
        // without a logout.
        m_uploader.setListFile(path);
        m_uploader.start(QThread::InheritPriority);
        if (m_uploader.pendingCount() > 0)
            displayPendingUploads();
    }
}

bool KEMainWindow::onLogin()
{
    if (!m_session.sessionId().isEmpty())
        return true;
    if (!isVisible())
        showMaximized();
    m_waitWidget.start(tr("Logging in..."), this, true);
    bool loggedIn = false;
    if (m_session.showLoginDialog(this, QString()))
        loggedIn = m_session.login(true);
    m_waitWidget.stop();
    return loggedIn && !m_session.sessionId().isEmpty();
}

void KEMainWindow::onLogout()
{
    if (isProjectFromService()) {
        if (!askSaveChanges(true, false))
            return;
        onCloseProject(true);
    }
    m_session.logout();
    m_session.setPassword(QString());
}

void KEMainWindow::updateUserCreditInfo()
{
    if (!m_session.sessionId().isEmpty())
        m_session.requestCreditInfo();
}

void KEMainWindow::onUserCreditInfoChanged()
{
    if (m_ui)
        m_ui->mw_header->setCreditInfo(m_session.timeUsedS(), m_session.timeLeftS());
}

void KEMainWindow::onUploaderChanged()
{
    if (m_ui)
        m_ui->mw_header->setPendingUploadsCount(m_uploader.pendingCount());
}

// ---- request results

void KEMainWindow::onRequestStarted(const ZKNetRequestInfo &info)
{
    Q_UNUSED(info)
}

void KEMainWindow::onRequestInfo(const ZKNetRequestInfo &info)
{
    // Any thread: only a copy travels, handled in the interface thread.
    auto *event = new ZKNetInterface::RequestInfoEvent(info);
    zkHandedOver(event);
    QCoreApplication::postEvent(this, event);
}

void KEMainWindow::handleRequestInfo(const ZKNetRequestInfo &info)
{
    if (m_closing)
        return;
    const QString action = info.request.action;
    if (action == QLatin1String("updateCheck"))
        return;

    if (info.status == ZKNetRequestInfo::NoError) {
        const int apiError = info.response.error;
        // A reply about a session that is being logged out, or that is no
        // longer the current one, says nothing about the current session.
        const QString currentSessid = m_session.sessionId();
        const auto sentSessid = info.request.params.constFind(QStringLiteral("sessid"));
        const bool stale = m_session.state() == ZKSession::LoggingOut
                           || (sentSessid != info.request.params.constEnd() && *sentSessid != currentSessid);
        if ((apiError == 3 || apiError == 4) && !currentSessid.isEmpty() && !stale) {
            // A workflow waiting behind the overlay is still working on the
            // project: the session ends once it is done.
            if (m_waitWidget.isActive()) {
                QTimer::singleShot(100, this, [this, info] { handleRequestInfo(info); });
                return;
            }
            ZKLOG(0) << "Session ended by the service, error:" << apiError << " action:" << action;
            const QString userName = m_session.username();
            m_session.clearSessid();
            // Only an online project opened from the service goes with the
            // session; a local project or an offline copy keeps its changes.
            // Unsaved changes of the online project are never dropped here:
            // they can only go back to the service, in a new session.
            const bool onlineFromService = isProjectFromService();
            const bool unsavedOnlineWork = onlineFromService && hasUnsavedChanges();
            if (onlineFromService && !unsavedOnlineWork)
                onCloseProject(false);
            showMessage(tr(
                "Your session is either expired or your account is used on another computer.\nPlease login"));
            onLogin();
            if (unsavedOnlineWork)
                keepUnsavedOnlineWork(userName);
        }
        return;
    }
    if (info.status == ZKNetRequestInfo::ConnectionAborted)
        return;

    QString text = QStringLiteral("Failed to reach server.\nError: %1").arg(info.errorText());
    if (!action.isEmpty())
        text += QStringLiteral("\nAction:") + action;
    ZKLOG(0) << "Network error: " << text.toUtf8().constData();
}

void KEMainWindow::keepUnsavedOnlineWork(const QString &userName)
{
    for (;;) {
        if (!m_project.isValid() || !hasUnsavedChanges())
            return;
        if (!m_session.sessionId().isEmpty()) {
            // The same user saves online as usual from here.
            if (QString::compare(m_session.username(), userName, Qt::CaseInsensitive) == 0)
                return;
            // Another user's session cannot store this user's work.
            onCloseProject(true);
            return;
        }
        const int answer = askQuestion(
            tr("The changes on current project are not saved.\nThey can be saved online after logging in again;\n"
               "the project stays open until then.\nDo you want to log in now?"),
            tr("Confirm"), QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) {
            ZKLOG(0) << "Online project kept open with unsaved changes until the next login";
            return;
        }
        onLogin();
    }
}

// ---- publishing

void KEMainWindow::onPublishProject()
{
    ZKProject::State *state = m_project.state();
    const QString path = state->projectFilePath();
    if (path.isEmpty() || m_project.checksum(false) != state->savedChecksum()) {
        showMessage(tr("Please save the project first"));
        return;
    }
    if (m_project.videoId() == -1 && m_project.videoPath().isEmpty()) {
        showMessage(tr("Can't publish project without video.\nPlease add video to project and try again"));
        return;
    }

    m_waitWidget.start(tr("Preparing project for publishing..."), this, true);
    const double durationS = state->mediaDuration();
    if (!m_session.updateCreditInfo()) {
        showMessage(tr("Failed to fetch credit info"));
        m_waitWidget.stop();
        return;
    }
    double creditS = m_session.timeLeftS();
    if (durationS > creditS) {
        // Videos left half uploaded hold credit back.
        ZKAwsStorage storage(&m_session);
        storage.removeIncompleteVideos();
        m_session.updateCreditInfo();
        creditS = m_session.timeLeftS();
    }
    if (creditS <= 1) {
        showMessage(tr("You don't have any credit left, please purchase more credit and try to upload project "
                       "afterwards."));
        m_waitWidget.stop();
        return;
    }

    double maxDurationS = 0;
    if (creditS < durationS) {
        const int answer =
            askQuestion(tr("Duration of your video is %1 but you have credit only for %2.\nIf you proceed the video "
                           "will be trimmed to %2\nDo you want to proceed?")
                            .arg(formatTime(durationS, false), formatTime(creditS, false)),
                        QString(), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            m_waitWidget.stop();
            return;
        }
        maxDurationS = creditS;
    }

    const ZK::Error error = m_uploader.addProject(path, maxDurationS);
    if (error.isError()) {
        showError(tr("Failed to publish project"), error);
    } else if (!m_uploader.isRunning()) {
        m_uploader.start(QThread::InheritPriority);
    }
    m_waitWidget.stop();
    if (error.isOk())
        displayPendingUploads();
}

// ---- the queue thread's question

bool KEMainWindow::shouldProceedWithUpload(const ZKUploader::Entry &entry, ZKUploader *queue)
{
    // Queue thread. Only the project that is open here can have changes that
    // the file on disk does not hold yet.
    if (entry.type != ZKUploader::TypeProject)
        return true;
    const QString openPath = absolutePath(m_project.state()->projectFilePath());
    if (openPath.isEmpty() || absolutePath(entry.projectPath) != openPath)
        return true;

    m_uploadAnswer = kQuestionOpen;
    emit _shouldProceedWithUploadSignal();
    QCoreApplication::processEvents();
    // The window's close or a stop of the queue ends the wait as "no".
    while (m_uploadAnswer == kQuestionOpen) {
        if (queue && queue->isStopRequested()) {
            endUploadQuestion();
            break;
        }
        QThread::msleep(kQuestionPollMs);
    }
    return m_uploadAnswer != 0;
}

void KEMainWindow::onShouldProceedWithUpload()
{
    if (m_uploadAnswer != kQuestionOpen)
        return;
    quint8 answer = 1;
    if (m_project.checksum(false) != m_project.state()->savedChecksum()) {
        const int button =
            askQuestion(tr("There are unsaved changes on current project.\nDo you want to save them "
                                       "before publishing project?"),
                        tr("Confirm"), QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                        QMessageBox::Save);
        if (button == QMessageBox::Save)
            answer = onSaveProject() ? 1 : 0; // a failed or cancelled save uploads nothing stale
        else if (button == QMessageBox::Discard)
            answer = 1;
        else
            answer = 0;
    }
    quint8 open = kQuestionOpen;
    if (!m_uploadAnswer.compare_exchange_strong(open, answer))
        return; // the question ended meanwhile (window closed, queue stopped)
    if (answer == 1)
        m_waitWidget.start(tr("Uploading project, please wait few seconds..."), this, true);
}

// ---- finished uploads

void KEMainWindow::onEntryPublished(const ZKUploader::Entry &entry)
{
    if (QCoreApplication::closingDown())
        return;
    const QString openPath = absolutePath(m_project.state()->projectFilePath());
    if (entry.type == ZKUploader::TypeProject && !openPath.isEmpty() && absolutePath(entry.projectPath) == openPath) {
        m_waitWidget.stop();
        if (entry.onlineProjectId != -1 && (!m_session.isLoggedIn() || m_session.runInProgress())) {
            // The user logged out (or is logging in again) before the
            // publish was reported: the local project stays open.
            ZKLOG(0) << "Published project not reopened, the session is ending, online id:" << entry.onlineProjectId;
        } else if (entry.onlineProjectId != -1) {
            const ZKNet::KLID id(entry.onlineProjectId, m_project.id().text());
            // The published project is reopened from the service.
            if (!openOnlineProject(id))
                ZKLOG(0) << "Published project not reopened, online id:" << id.id;
        }
    }
    m_session.requestCreditInfo();
}

// ---- the pending-uploads popup

void KEMainWindow::displayPendingUploads()
{
    m_uploaderDlg.setParent(this, Qt::Popup | Qt::FramelessWindowHint);
    m_uploaderDlg.show();
    m_uploaderDlg.setFixedWidth(kPopupWidth);
    m_uploaderDlg.raise();
    int headerBottom = 0;
    int menuHeight = 0;
    if (m_ui) {
        headerBottom = m_ui->mw_header->geometry().bottom();
        menuHeight = m_ui->menuBar->height();
    }
    m_uploaderDlg.move(mapToGlobal(QPoint(width() - m_uploaderDlg.width(), menuHeight + headerBottom)));
}
