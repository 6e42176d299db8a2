// The main window with the online session: the pending-upload list across
// login and logout, replies that end the session, network failures,
// publishing the open project, the queue thread's question about unsaved
// changes and the logout when the window goes. Against the service stand-in.

#include "kemainwindow.h"
#include "zkawsstorage.h"
#include "zkgrab.h"
#include "zkheaderwidget.h"
#include "zkinsidemodal.h"
#include "zkmodalanswer.h"
#include "zklocalfilestorage.h"
#include "zkmodalscript.h"
#include "zknetinterface.h"
#include "zkproject.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zkuploaderdlg.h"
#include "zkuploaderdlgentry.h"
#include "zkutils.h"
#include "zkvideouploader.h"
#include "zkwritelimit.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QWidgetAction>

#include <atomic>
#include <optional>
#include <memory>

namespace {

// Every user made by seedUser gets this password and logIn sends it, so the two stay in step;
// killedPublishResumes also passes it to the helper process on its command line.
const QString kPassword = QStringLiteral("pw-uploads");
// expiredSession only checks that the first box seen ends with this text, so anything the window
// puts before it does not matter.
const QString kExpired =
    QStringLiteral("Your session is either expired or your account is used on another computer.\nPlease login");
// The exact text that uploadQuestion and closingEndsUploadQuestion expect from the question asked
// on behalf of the queue thread.
const QString kUploadQuestion = QStringLiteral(
    "There are unsaved changes on current project.\nDo you want to save them before publishing project?");

// Every message of the process, to find the main window's log lines.
QMutex g_messagesMutex;
// Grows for the whole run and is never cleared, so most checks count relative to a value taken
// before the action; the absolute counts only hold while no other test logs the same text.
QStringList g_messages;
// Holds the handler that was installed before recordMessage, so every message is still printed as
// usual.
QtMessageHandler g_previousHandler = nullptr;

// Can be called from any thread, the upload thread included, so the append happens under the
// mutex. The lock is released before forwarding, so the previous handler never runs while holding
// it.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&g_messagesMutex);
        g_messages << message;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Counts messages, not occurrences: a message that holds the text twice still adds one.
int messagesContaining(const QString &text)
{
    QMutexLocker locker(&g_messagesMutex);
    int count = 0;
    for (const QString &message : std::as_const(g_messages))
        count += message.contains(text) ? 1 : 0;
    return count;
}

// Only builds the path; nothing checks that the file exists, and pendingVideo relies on names that
// are never created.
QString scratch(const QString &name)
{
    return ZKTest::scratchDir() + QLatin1Char('/') + name;
}

// Gives an empty array both for a missing file and for an empty one, so a comparison with
// QByteArray() accepts either case.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A project file with one timeline and the video (when given).
QString writeProject(const QString &name, const QString &videoPath)
{
    // Builds the project in memory and saves it with ZKLocalFileStorage; on a failed save it
    // returns an empty string, which loadProject and the isEmpty checks in the callers then catch.
    ZKProject::Project project;
    project.setId(ZKProject::createId());
    project.setTitle(QStringLiteral("Published ") + name, false);
    project.setVideoPath(videoPath, false);
    auto *timeline = new ZKProject::Timeline;
    timeline->setId(ZKProject::createId());
    timeline->createDefaultLabels();
    project.timelines()->addTimeline(timeline, false);
    // Lists the single timeline's id so the saved project refers to the timeline added just above.
    project.setTimelineIds({timeline->id()});
    const QString path = scratch(name + QStringLiteral(".klpr"));
    // Drops a file of the same name left by an earlier run or row before the new save.
    QFile::remove(path);
    ZKLocalFileStorage storage(path);
    return storage.save(&project, false) ? path : QString();
}

// A pending video upload of scratch files; no project file when projectName
// is empty.
ZKUploader::Entry pendingVideo(const QString &videoName, const QString &projectName)
{
    // The entry is Pending and of video type; with an empty projectName its projectPath stays
    // empty, and the key is still made from the empty path.
    ZKUploader::Entry entry;
    entry.type = ZKUploader::TypeVideo;
    entry.state = ZKUploader::Pending;
    entry.videoPath = scratch(videoName);
    if (!projectName.isEmpty())
        entry.projectPath = scratch(projectName);
    // The key is computed last because makeKey reads the type and both paths; changing a path
    // after this line would leave the key describing the old paths.
    entry.key = ZKUploader::Entry::makeKey(entry.type, entry.projectPath, entry.videoPath);
    return entry;
}

} // namespace

// Every slot starts from init's clean data dir, but m_standIn keeps its users, projects and videos
// for the whole run, so tests and data rows use distinct user names, several of them numbered with
// a static counter.
class TestKEMainWindowUploads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pendingListPath_data();
    void pendingListPath();
    void loginReloadsPendingList();
    void logoutWritesPendingList_data();
    void logoutWritesPendingList();
    void sessionChangeKeepsQueue();
    void logoutWithProject_data();
    void logoutWithProject();
    void expiredSession_data();
    void expiredSession();
    void staleSessionReply_data();
    void staleSessionReply();
    void networkErrors_data();
    void networkErrors();
    void publishing_data();
    void publishing();
    void publishedProjectUploads();
    void failedPublishIsKept_data();
    void failedPublishIsKept();
    void publishReportedDuringLogout();
    void entryQueuedRightAfterLoginIsKept();
    void queueListFollowsEveryChange();
    void killedPublishResumes_data();
    void killedPublishResumes();
    void uploadQuestion_data();
    void uploadQuestion();
    void closingEndsUploadQuestion();
    void teardownLogsOut();
    void grabs();

private:
    // Writes the service URL and the user name into settings.ini before the window is built, so
    // the window reads them when it is constructed.
    std::unique_ptr<KEMainWindow> makeWindow(const QString &user);
    // Returns the result of the blocking login(false), after setting kPassword on the window's
    // session.
    bool logIn(KEMainWindow &window);
    // Seeds a user with the credit; the name as seeded.
    QString seedUser(const QString &name, int timeLeftS, int timeUsedS = 0);
    // Counts requests with this action among those the service received from index since onward;
    // callers take requestCount() just before the step they measure.
    int actionCount(const QString &action, int since);

    // The user's projects, videos and user files on the service.
    QJsonArray projectsOf(const QString &user);
    // Like projectsOf: each call reads the service's whole state again, so the result reflects the
    // moment of the call.
    QJsonArray videosOf(const QString &user);
    // Matches user files by their "prjid" field rather than by owner.
    QJsonArray userFilesOf(int projectId);

    // Started once in initTestCase; the rules added with addFault are cleared both in init and in
    // cleanup.
    ZKServiceStandIn m_standIn;
    // Ten seconds at 25 frames per second, which matches the setMediaDuration(10.0) calls in the
    // publishing tests.
    QString m_video;
    // Stored as raw video so that its size is well above two parts.
    QString m_bigVideo; // three parts of 5 MiB
};

// The handler is installed first so that messages from the start of the run are also recorded.
void TestKEMainWindowUploads::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordMessage);
    // errorString explains a failed start in the test output.
    QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    m_video = scratch(QStringLiteral("published.mkv"));
    // Lossless ffv1 keeps this file small while still lasting ten seconds.
    QVERIFY(ZKTest::runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=size=160x120:rate=25:duration=10", "-c:v", "ffv1", m_video}));
    m_bigVideo = scratch(QStringLiteral("published-big.mkv"));
    // Each raw yuv420p frame at 320x240 takes 320*240*1.5 = 115200 bytes, so 100 frames give about
    // 11.5 MB. That is above 2 * 5242880 = 10485760 bytes, so the video is sent in three 5 MiB
    // parts.
    QVERIFY(ZKTest::runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=size=320x240:rate=25:duration=4", "-pix_fmt", "yuv420p", "-c:v", "rawvideo",
                               m_bigVideo}));
    // Guards the part count that killedPublishResumes relies on.
    QVERIFY(QFileInfo(m_bigVideo).size() > 2 * 5242880);
}

// Removes every user's pending list and the settings, so no list from an earlier test is loaded at
// the next login.
void TestKEMainWindowUploads::init()
{
    QVERIFY(m_standIn.clearFaults());
    // Only files matching uploads_*.lst are removed; other files in dataDir stay.
    const QStringList lists = QDir(dataDir()).entryList({QStringLiteral("uploads_*.lst")}, QDir::Files);
    for (const QString &name : lists)
        QFile::remove(dataDir() + QLatin1Char('/') + name);
    QFile::remove(dataDir() + QStringLiteral("/settings.ini"));
}

// Runs after a failed check as well, so an open-ended rule (count -1) cannot leak into the next
// test.
void TestKEMainWindowUploads::cleanup()
{
    QVERIFY(m_standIn.clearFaults());
}

// Returns an empty name when the service's reply lacks "ok": true. Only some callers check for
// that; the others go on with the empty name.
QString TestKEMainWindowUploads::seedUser(const QString &name, int timeLeftS, int timeUsedS)
{
    // time_left and time_used are in seconds; grabs uses 5400 and 1800, which the menu shows as
    // 01:30:00 and 00:30:00.
    QJsonObject user{{"name", name}, {"password", kPassword}, {"time_left", timeLeftS}, {"time_used", timeUsedS}};
    const QJsonObject reply = m_standIn.seed(QJsonObject{{"users", QJsonArray{user}}});
    return reply.value(QStringLiteral("ok")).toBool() ? name : QString();
}

// The window is not shown here; tests that check visibility or geometry call show() themselves.
std::unique_ptr<KEMainWindow> TestKEMainWindowUploads::makeWindow(const QString &user)
{
    {
        // Scoped so the QSettings object is destroyed, and its values written to the file, before
        // the window is created.
        QSettings settings(dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Online/serviceUrl"), m_standIn.url());
        settings.setValue(QStringLiteral("UserInfoSettings/username"), user);
    }
    auto window = std::make_unique<KEMainWindow>();
    // Fixed size so the popup geometry in loginReloadsPendingList is measured against a known
    // window width.
    window->resize(1000, 700);
    return window;
}

// The password is set on each call because the session does not keep it from seedUser.
bool TestKEMainWindowUploads::logIn(KEMainWindow &window)
{
    window.session()->setPassword(kPassword);
    return window.session()->login(false);
}

// Filters the "projects" array of the service's current state by the "owner" field.
QJsonArray TestKEMainWindowUploads::projectsOf(const QString &user)
{
    QJsonArray found;
    for (const QJsonValue &project : m_standIn.state().value(QStringLiteral("projects")).toArray())
        if (project.toObject().value(QStringLiteral("owner")).toString() == user)
            found.append(project);
    return found;
}

QJsonArray TestKEMainWindowUploads::videosOf(const QString &user)
{
    QJsonArray found;
    for (const QJsonValue &video : m_standIn.state().value(QStringLiteral("videos")).toArray())
        if (video.toObject().value(QStringLiteral("owner")).toString() == user)
            found.append(video);
    return found;
}

// An id that no project has gives an empty array.
QJsonArray TestKEMainWindowUploads::userFilesOf(int projectId)
{
    QJsonArray found;
    for (const QJsonValue &file : m_standIn.state().value(QStringLiteral("userfiles")).toArray())
        if (file.toObject().value(QStringLiteral("prjid")).toInt() == projectId)
            found.append(file);
    return found;
}

// Simple tally of matching actions; requests made before since are not counted.
int TestKEMainWindowUploads::actionCount(const QString &action, int since)
{
    int count = 0;
    const QList<ZKServiceStandIn::Request> requests = m_standIn.requests(since);
    for (const ZKServiceStandIn::Request &request : requests)
        count += request.action == action ? 1 : 0;
    return count;
}

// ---- the pending-upload list

void TestKEMainWindowUploads::pendingListPath_data()
{
    // The user name goes into the file name with '/', '\' and blank percent-encoded, while '.',
    // '-', '_' and '~' stay as they are. "../x/y" becomes "..%2Fx%2Fy", so the file stays directly
    // in dataDir, which pendingListPath checks. An empty name gives "uploads_.lst".
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain") << "Ann.B-c_d~1" << "uploads_Ann.B-c_d~1.lst";
    QTest::newRow("slash") << "../x/y" << "uploads_..%2Fx%2Fy.lst";
    QTest::newRow("backslash and blank") << "a\\b c" << "uploads_a%5Cb%20c.lst";
    QTest::newRow("empty") << "" << "uploads_.lst";
}

// A static function, so no window or login is needed; both directories are compared in absolute
// form.
void TestKEMainWindowUploads::pendingListPath()
{
    QFETCH(QString, user);
    QFETCH(QString, fileName);
    const QString path = KEMainWindow::pendingUploadsPath(user);
    const QFileInfo info(path);
    QCOMPARE(info.fileName(), fileName);
    QCOMPARE(info.absolutePath(), QFileInfo(dataDir()).absoluteFilePath());
}

// The list is written before the window exists, and its files are never created, yet the login
// still loads the entry and starts the queue thread.
void TestKEMainWindowUploads::loginReloadsPendingList()
{
    const QString user = seedUser(QStringLiteral("Reloader"), 3600);
    QVERIFY(!user.isEmpty());
    const ZKUploader::Entry entry = pendingVideo(QStringLiteral("gone-video.mkv"), QStringLiteral("gone-project.klpr"));
    {
        // Scoped so the file is closed, and its bytes on disk, before the login reads it.
        QFile list(KEMainWindow::pendingUploadsPath(user));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(entry.toString().toUtf8());
    }

    auto window = makeWindow(user);
    window->show();
    // The popup stays hidden until a login has brought entries in.
    QVERIFY(!window->uploaderDialog()->isVisible());
    QVERIFY(logIn(*window));
    // The list came back and the popup shows it, under the header at the right edge.
    QCOMPARE(window->uploader()->entries().size(), 1);
    QCOMPARE(window->uploader()->entries().at(0).videoPath, entry.videoPath);
    QVERIFY(window->uploader()->isRunning());
    ZKUploaderDlg *popup = window->uploaderDialog();
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->parentWidget(), window.get());
    QCOMPARE(int(popup->windowFlags() & (Qt::Popup | Qt::FramelessWindowHint)),
             int(Qt::Popup | Qt::FramelessWindowHint));
    QCOMPARE(popup->width(), 400);
    // The popup's position is mapped into window coordinates and its width added, which gives its
    // top-right corner. The x must equal the window's width (flush right), and the y must be the
    // menu bar's height plus the header's bottom(); QRect::bottom() is top + height - 1.
    const QPoint topRight = window->mapFromGlobal(popup->pos()) + QPoint(popup->width(), 0);
    QCOMPARE(topRight.x(), window->width());
    auto *header = window->findChild<ZKHeaderWidget *>(QStringLiteral("mw_header"));
    QCOMPARE(topRight.y(), window->menuBar()->height() + header->geometry().bottom());
    // Closed before the logout so that no popup is left over the window.
    popup->close();
    QVERIFY(window->session()->logout());
}

void TestKEMainWindowUploads::logoutWritesPendingList_data()
{
    // Only the full-disk row expects a message box; the other row writes the list normally.
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("written") << false;
    // The list kept since the login stays as it was to the byte, nothing is
    // left beside it, and the box names the file and the reason.
    QTest::newRow("full disk") << true;
}

// The list is checked after the logout, then compared against what was on disk before it.
void TestKEMainWindowUploads::logoutWritesPendingList()
{
    QFETCH(bool, fullDisk);
    const QString user = seedUser(fullDisk ? QStringLiteral("FullLeaver") : QStringLiteral("Leaver"), 3600);
    auto window = makeWindow(user);
    QVERIFY(logIn(*window));
    // The thread is stopped and waited for so the entry stays Pending; a running queue would start
    // on the scratch files that do not exist.
    ZKUploader *queue = window->uploader();
    // Entries kept pending: the thread does not run.
    queue->stop();
    QVERIFY(queue->wait(20000));
    const ZKUploader::Entry entry = pendingVideo(QStringLiteral("kept.mkv"), QStringLiteral("kept.klpr"));
    // addEntry alone already writes the user's list, which the comparison with kept shows.
    queue->addEntry(entry);
    auto *header = window->findChild<ZKHeaderWidget *>(QStringLiteral("mw_header"));
    QVERIFY(header);
    // Taken before the logout, so exactly the logout's own requests are counted.
    const int since = m_standIn.requestCount();
    const QString path = KEMainWindow::pendingUploadsPath(user);
    // The queue holds a single entry, so the file must be exactly that entry's toString().
    const QByteArray kept = fileBytes(path);
    QCOMPARE(QString::fromUtf8(kept), entry.toString());
    // The listing includes hidden files, so the full-disk row can show that the failed write left
    // no extra file beside the list.
    const QStringList lists = QDir(dataDir()).entryList(QDir::Files | QDir::Hidden);
    // The list is written again at the logout.
    QVERIFY(writeFile(path, "an earlier list"));

    // Created before the logout so the box is already answered when it appears; it stays empty in
    // the row where no box is expected.
    std::optional<ZKModalAnswer> answer;
    if (fullDisk)
        answer.emplace(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
    {
        // The write limit lives only across the logout call and is gone before the file is read
        // back.
        std::optional<ZKTest::WriteLimit> limit;
        if (fullDisk)
            limit.emplace(0);
        QVERIFY(window->session()->logout());
    }
    // Exactly one logout request in both rows: a list that could not be saved does not stop the
    // logout.
    QCOMPARE(actionCount(QStringLiteral("logout"), since), 1);
    if (fullDisk) {
        QCOMPARE(answer->count(), 1);
        // The box shows the fixed first line, the list's path, a blank line and the reason, which
        // with no room to write is "File too large".
        QCOMPARE(answer->text(), QStringLiteral("Failed to save pending uploads\n%1\n\nFile too large").arg(path));
        QCOMPARE(fileBytes(path), QByteArray("an earlier list"));
        // Same file names as before the logout, hidden ones included.
        QCOMPARE(QDir(dataDir()).entryList(QDir::Files | QDir::Hidden), lists);
    } else {
        QCOMPARE(QString::fromUtf8(fileBytes(path)), entry.toString());
    }
    // After the logout the queue is empty and its thread stopped in both rows, whether or not the
    // list was saved.
    QCOMPARE(queue->entries().size(), 0);
    QVERIFY(!queue->isRunning());
    // Checks the main window's log line through the recording handler.
    QVERIFY(messagesContaining(QStringLiteral("Upload queue saved:")) > 0);
}

// A new session id for the same user is not a logout: the entries stay, the list is not rewritten
// and the stopped queue is not started. The list comes back only with the real logout.
void TestKEMainWindowUploads::sessionChangeKeepsQueue()
{
    const QString user = seedUser(QStringLiteral("Keeper"), 3600);
    auto window = makeWindow(user);
    QVERIFY(logIn(*window));
    ZKUploader *queue = window->uploader();
    queue->stop();
    QVERIFY(queue->wait(20000));
    const ZKUploader::Entry entry = pendingVideo(QStringLiteral("stays.mkv"), QString());
    queue->addEntry(entry);
    const QString path = KEMainWindow::pendingUploadsPath(user);
    // Removed so that any write caused by setSessid would show up as an existing file.
    QFile::remove(path);

    // newSession makes the service issue another session for the same user.
    window->session()->setSessid(m_standIn.newSession(user));
    QCOMPARE(queue->entries().size(), 1);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!queue->isRunning());
    QVERIFY(window->session()->logout());
    QVERIFY(QFile::exists(path));
}

void TestKEMainWindowUploads::logoutWithProject_data()
{
    QTest::addColumn<bool>("fromService");
    QTest::addColumn<int>("button"); // the answer to the unsaved-changes question; 0: none asked
    QTest::addColumn<bool>("loggedOut");
    QTest::addColumn<bool>("projectOpen");
    // A local project gets no question and stays open. An online project with unsaved changes is
    // asked about: Discard logs out and closes it, Cancel keeps both the session and the project.
    QTest::newRow("local project") << false << 0 << true << true;
    QTest::newRow("online project, discard") << true << int(QMessageBox::Discard) << true << false;
    QTest::newRow("online project, cancel") << true << int(QMessageBox::Cancel) << false << true;
}

// The project is set up, then changed once more, so every row starts with unsaved changes.
void TestKEMainWindowUploads::logoutWithProject()
{
    QFETCH(bool, fromService);
    QFETCH(int, button);
    QFETCH(bool, loggedOut);
    QFETCH(bool, projectOpen);
    const QString user = seedUser(QStringLiteral("Outgoing"), 3600);
    auto window = makeWindow(user);
    QVERIFY(logIn(*window));
    ZKProject::Project *project = window->project();
    if (fromService) {
        project->setId(ZKProject::createId());
        project->setTitle(QStringLiteral("Online"), false);
        project->resetWithEmptyTimeline();
        // An online id marks the project as coming from the service. The saved checksum makes the
        // present state count as saved, and changed() lets the window pick up the new project.
        project->setOnlineId(21);
        project->state()->setSavedChecksum(project->checksum(false));
        emit project->changed();
    } else {
        QVERIFY(window->loadProject(writeProject(QStringLiteral("local-logout"), QString())));
    }
    // Changed after the checksum was stored, so hasUnsavedChanges is true in every row.
    project->setTitle(QStringLiteral("Changed before logout"));
    QVERIFY(window->hasUnsavedChanges());

    QStringList texts;
    // One box is expected, answered with button, only when a button is given; the local row
    // expects none.
    ZKTest::MessageBoxAnswers answers(&texts, {button}, button != 0 ? 1 : 0);
    // Called on the window rather than on the session, because the unsaved-changes question comes
    // from the window.
    window->onLogout();
    QCOMPARE(answers.count(), button != 0 ? 1 : 0);
    // An empty session id means the logout went through.
    QCOMPARE(window->session()->sessionId().isEmpty(), loggedOut);
    QCOMPARE(project->isValid(), projectOpen);
    // The title shows the changes survived. Marking the current state as saved keeps the window's
    // teardown from asking again.
    if (projectOpen) {
        QCOMPARE(project->title(), QStringLiteral("Changed before logout"));
        project->state()->setSavedChecksum(project->checksum(false));
    }
}

// ---- replies that end the session

void TestKEMainWindowUploads::expiredSession_data()
{
    // 3 and 4 are the service's error codes for the rows labelled invalid and expired.
    QTest::addColumn<int>("apiError");
    QTest::addColumn<bool>("onlineProject");
    QTest::newRow("invalid, online project") << 3 << true;
    QTest::newRow("expired, online project") << 4 << true;
    QTest::newRow("expired, local project") << 4 << false;
}

// The session ends by the reply to an ordinary credit request, not by a logout.
void TestKEMainWindowUploads::expiredSession()
{
    QFETCH(int, apiError);
    QFETCH(bool, onlineProject);
    const QString user = seedUser(QStringLiteral("Expiring"), 3600);
    auto window = makeWindow(user);
    QVERIFY(logIn(*window));
    ZKProject::Project *project = window->project();
    if (onlineProject) {
        project->setId(ZKProject::createId());
        project->setTitle(QStringLiteral("Online"), false);
        project->resetWithEmptyTimeline();
        // An online project with nothing unsaved.
        project->setOnlineId(12);
        // Nothing unsaved: the online project goes with the session. (Unsaved
        // work stays open: tst_kemainwindowonline.)
        project->state()->setSavedChecksum(project->checksum(false));
        emit project->changed();
    } else {
        QVERIFY(window->loadProject(writeProject(QStringLiteral("local-expiring"), QString())));
        // The local project keeps an unsaved change, which must survive the session's end.
        project->setTitle(QStringLiteral("Changed locally"));
    }
    QVERIFY(project->isValid());

    // Only the userCreditInfo reply carries the error, so the login before it was unaffected.
    QVERIFY(m_standIn.addFault(QJsonObject{{"action", "userCreditInfo"}, {"api_error", apiError}}));
    // The steps run in order: first the message box is answered with OK, then the login dialog
    // that follows is rejected, which leaves the user logged out.
    ZKModalScript script;
    script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Ok));
    script.add(QStringLiteral("ZKLoginDialog"), [](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    // Sends the request whose reply carries the error.
    window->session()->updateCreditInfo();
    // Waits up to 30 s for both windows; failure() names the step that did not happen.
    QTRY_VERIFY2_WITH_TIMEOUT(script.isDone(), qPrintable(script.failure()), 30000);
    QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
    // seen() holds the texts of the windows in the order they came, so value(0) is the box.
    QVERIFY(script.seen().value(0).endsWith(kExpired));
    QVERIFY(window->session()->sessionId().isEmpty());
    // The online project is closed with the session; the local one below stays open with its
    // changes.
    if (onlineProject) {
        QVERIFY(!project->isValid());
    } else {
        QVERIFY(project->isValid());
        QCOMPARE(project->title(), QStringLiteral("Changed locally"));
        QVERIFY(window->hasUnsavedChanges());
        // Marked as saved only here, after the checks, so the window's teardown does not ask about
        // it.
        project->state()->setSavedChecksum(project->checksum(false));
    }
}

// In one row the window has no session; in the other, the reply names a session other than the
// current one.
void TestKEMainWindowUploads::staleSessionReply_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("logged out") << false;
    QTest::newRow("reply about an earlier session") << true;
}

// A finished reply with error 4 is handed straight to onRequestInfo. Its sessid does not match the
// window's session, whether that is empty or real, so no box appears and the session id stays as
// it was.
void TestKEMainWindowUploads::staleSessionReply()
{
    QFETCH(bool, loggedIn);
    const QString user = seedUser(QStringLiteral("Stale"), 3600);
    auto window = makeWindow(user);
    if (loggedIn)
        QVERIFY(logIn(*window));
    const QString sessionId = window->session()->sessionId();
    QCOMPARE(sessionId.isEmpty(), !loggedIn);
    ZKNetRequestInfo info;
    info.request.action = QStringLiteral("prjList");
    info.request.params.insert(QStringLiteral("sessid"), QStringLiteral("an-earlier-session"));
    info.finished = true;
    info.status = ZKNetRequestInfo::NoError;
    info.response.error = 4;
    QStringList texts;
    ZKTest::MessageBoxAnswers answers(&texts, {QMessageBox::Ok});
    window->onRequestInfo(info);
    // Gives a box posted through the event loop time to appear before the count is taken.
    QTest::qWait(300);
    QCoreApplication::processEvents();
    QCOMPARE(answers.count(), 0);
    QCOMPARE(window->session()->sessionId(), sessionId);
}

// ---- network failures

void TestKEMainWindowUploads::networkErrors_data()
{
    // The credit request reports the failure as a log line; the update check returns its error to
    // the caller and logs nothing.
    QTest::addColumn<bool>("updateCheck");
    QTest::newRow("credit") << false;
    QTest::newRow("update check") << true;
}

// A dropped connection must not end the session or show a box.
void TestKEMainWindowUploads::networkErrors()
{
    QFETCH(bool, updateCheck);
    const QString user = seedUser(QStringLiteral("Dropped"), 3600);
    auto window = makeWindow(user);
    QVERIFY(logIn(*window));
    // The credit asked for at login has arrived: the next connection is the test's.
    QTRY_COMPARE_WITH_TIMEOUT(window->session()->timeLeftS(), 3600, 30000);
    const int before = messagesContaining(QStringLiteral("Network error: "));
    QStringList texts;
    ZKTest::MessageBoxAnswers answers(&texts, {QMessageBox::Ok});
    // The next connection to the service is dropped.
    QVERIFY(m_standIn.addFault(QJsonObject{{"connection", true}, {"drop", true}}));
    if (updateCheck) {
        ZKAwsStorage storage(window->session());
        bool available = false;
        quint64 version = 0;
        int build = 0;
        QString description;
        // The check fails at once, in this call, with an error result.
        QVERIFY(storage.updateCheck(1, 1, QStringLiteral("Linux"), QStringLiteral("kelvane"), available, version,
                                    build, description)
                    .isError());
    } else {
        // Returns false because the request could not be made.
        QVERIFY(!window->session()->updateCreditInfo());
    }
    // The credit failure is logged asynchronously, so the wait applies only to that row.
    if (!updateCheck)
        QTRY_COMPARE_WITH_TIMEOUT(messagesContaining(QStringLiteral("Network error: ")), before + 1, 20000);
    // Extra time so that a second, unwanted log line would be counted too.
    QTest::qWait(300);
    QCoreApplication::processEvents();
    QCOMPARE(messagesContaining(QStringLiteral("Network error: ")), before + (updateCheck ? 0 : 1));
    QCOMPARE(answers.count(), 0);
    if (!updateCheck) {
        QCOMPARE(messagesContaining(QStringLiteral("Network error: Failed to reach server.\nError: ")), before + 1);
        // An absolute count, so it holds only while no earlier test in the run logs this action
        // with a network error.
        QCOMPARE(messagesContaining(QStringLiteral("\nAction:userCreditInfo")), 1);
    }
    // The user stays logged in after either failure.
    QVERIFY(!window->session()->sessionId().isEmpty());
}

// ---- publishing

void TestKEMainWindowUploads::publishing_data()
{
    // The setup values are "new" (never saved to a file), "changed" (loaded, then edited),
    // "novideo" (saved without a video) and "saved".
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("creditS");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("queuedMaxDuration"); // -1: nothing queued

    // With an empty message no box is expected; with -1 the queue must stay empty.
    QTest::newRow("unsaved new project") << "new" << 3600 << 0 << "Please save the project first" << -1.0;
    QTest::newRow("changed since saved") << "changed" << 3600 << 0 << "Please save the project first" << -1.0;
    QTest::newRow("no video") << "novideo" << 3600 << 0
                              << "Can't publish project without video.\nPlease add video to project and try again"
                              << -1.0;
    // A credit of 10 s equals the 10 s duration: no box, and the video entry is queued with
    // maxDuration 0, against 6 in the trimmed case.
    QTest::newRow("credit equal to the duration") << "saved" << 10 << 0 << "" << 0.0;
    // A single second of credit gives the no-credit box and queues nothing.
    QTest::newRow("one second of credit") << "saved" << 1 << 0
                                          << "You don't have any credit left, please purchase more credit and try "
                                             "to upload project afterwards."
                                          << -1.0;
    // 6 s of credit against 10 s of video: the question shows both durations as HH:MM:SS. No
    // queues nothing; Yes queues the video with maxDuration 6.
    QTest::newRow("smaller credit, No") << "saved" << 6 << int(QMessageBox::No)
                                        << "Duration of your video is 00:00:10 but you have credit only for "
                                           "00:00:06.\nIf you proceed the video will be trimmed to 00:00:06\nDo "
                                           "you want to proceed?"
                                        << -1.0;
    QTest::newRow("smaller credit, Yes") << "saved" << 6 << int(QMessageBox::Yes)
                                         << "Duration of your video is 00:00:10 but you have credit only for "
                                            "00:00:06.\nIf you proceed the video will be trimmed to 00:00:06\nDo "
                                            "you want to proceed?"
                                         << 6.0;
}

// The question is answered when the test has one, and then the queue is checked for the expected
// entries.
void TestKEMainWindowUploads::publishing()
{
    QFETCH(QString, setup);
    QFETCH(int, creditS);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(double, queuedMaxDuration);

    // The counter gives each row its own user and project file, because the service keeps users
    // between rows.
    static int made = 0;
    const QString user = seedUser(QStringLiteral("Publisher%1").arg(++made), creditS);
    auto window = makeWindow(user);
    QVERIFY(logIn(*window));
    ZKUploader *queue = window->uploader();
    ZKProject::Project *project = window->project();
    // The "new" project has a video but no file, and its checksum is marked saved, so the only
    // obstacle is that it has never been saved.
    if (setup == QLatin1String("new")) {
        project->setId(ZKProject::createId());
        project->setTitle(QStringLiteral("New"), false);
        project->resetWithEmptyTimeline();
        project->setVideoPath(m_video, false);
        project->state()->setSavedChecksum(project->checksum(false));
        emit project->changed();
    } else {
        const QString video = setup == QLatin1String("novideo") ? QString() : m_video;
        QVERIFY(window->loadProject(writeProject(QStringLiteral("publish%1").arg(made), video)));
        if (setup == QLatin1String("changed"))
            project->setTitle(QStringLiteral("Changed"));
    }
    QVERIFY(project->isValid());
    // The credit is compared against this duration. It matches the 10 s video, and in "new", where
    // no file was loaded, it is the only duration the project has.
    project->state()->setMediaDuration(10.0, false);

    QStringList texts;
    // The row's answer, if any, comes first, then OK for the box that follows.
    QList<int> buttons{QMessageBox::Ok};
    if (answer != 0)
        buttons.prepend(answer);
    ZKTest::MessageBoxAnswers answers(&texts, buttons, 1);
    // Lets pending events from the load settle before publishing.
    QTest::qWait(50);
    window->onPublishProject();
    // No wait overlay is left after publishing returns, whether it queued or not.
    QVERIFY(!window->waitWidget()->isActive());
    if (message.isEmpty()) {
        QCOMPARE(answers.count(), 0);
    } else {
        QCOMPARE(answers.count(), 1);
        QCOMPARE(texts.value(0), message);
    }
    // Queued in order: the video first, then the project that needs it.
    const QList<ZKUploader::Entry> entries = queue->entries();
    if (queuedMaxDuration < 0) {
        QCOMPARE(entries.size(), 0);
        QVERIFY(!window->uploaderDialog()->isVisible());
    } else {
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).type, int(ZKUploader::TypeVideo));
        QCOMPARE(entries.at(0).maxDuration, queuedMaxDuration);
        QCOMPARE(entries.at(1).type, int(ZKUploader::TypeProject));
        QVERIFY(queue->isRunning());
        QVERIFY(window->uploaderDialog()->isVisible());
        window->uploaderDialog()->close();
    }
    // Stops the thread and waits for it, so no upload goes on into the next row.
    queue->stop();
    QVERIFY(queue->wait(30000));
}

// A full, real publish through the service, with the user shown the window.
void TestKEMainWindowUploads::publishedProjectUploads()
{
    const QString user = seedUser(QStringLiteral("Uploader"), 3600);
    auto window = makeWindow(user);
    window->show();
    QVERIFY(logIn(*window));
    const QString path = writeProject(QStringLiteral("uploaded"), m_video);
    QVERIFY(window->loadProject(path));
    window->project()->state()->setMediaDuration(10.0, false);
    ZKUploader *queue = window->uploader();
    // processingDone is emitted once per finished entry, so two signals mean both the video and
    // the project ended.
    QSignalSpy done(queue, &ZKUploader::processingDone);
    auto *header = window->findChild<ZKHeaderWidget *>(QStringLiteral("mw_header"));
    QVERIFY(header);

    window->onPublishProject();
    // Both entries are pending right after the call, before the thread has finished any of them.
    QCOMPARE(queue->pendingCount(), 2);
    // The video goes up, then the project: the question is not asked (nothing
    // unsaved), the overlay shows while the project uploads and closes at its end.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, 120000);
    // The second signal's only argument is the project entry.
    const ZKUploader::Entry project = done.at(1).at(0).value<ZKUploader::Entry>();
    QCOMPARE(project.type, int(ZKUploader::TypeProject));
    QCOMPARE(project.state, int(ZKUploader::Done));
    // A non-negative id shows that the service created the project.
    QVERIFY(project.onlineProjectId >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(!window->waitWidget()->isActive(), 20000);
    QCOMPARE(queue->pendingCount(), 0);
    // The credit is asked for again after each entry.
    QTRY_VERIFY_WITH_TIMEOUT(window->session()->timeLeftS() < 3600 && window->session()->timeLeftS() >= 3589, 30000);
    window->uploaderDialog()->close();
}

void TestKEMainWindowUploads::failedPublishIsKept_data()
{
    // The storage answers every part of the video with 500; then the user
    // publishes again, removes the failed publish, or comes back in a new
    // session.
    QTest::addColumn<QString>("then");
    QTest::newRow("published again") << "publish";
    QTest::newRow("removed") << "remove";
    QTest::newRow("next session") << "session";
}

// The video upload is refused until the rule is cleared, then each row continues in its own way.
void TestKEMainWindowUploads::failedPublishIsKept()
{
    QFETCH(QString, then);
    // The pause between retries is cut to 20 ms so the retries end quickly. The scope guard puts
    // kRepeatPauseMs back even when a check returns early.
    ZKVideoUploader::setRepeatPauseMs(20);
    const auto restorePause = qScopeGuard([] { ZKVideoUploader::setRepeatPauseMs(ZKVideoUploader::kRepeatPauseMs); });
    static int made = 0;
    const QString user = seedUser(QStringLiteral("Refused%1").arg(++made), 3600);
    auto window = makeWindow(user);
    window->show();
    QVERIFY(logIn(*window));
    const QString path = writeProject(QStringLiteral("refused%1").arg(made), m_video);
    QVERIFY(window->loadProject(path));
    window->project()->state()->setMediaDuration(10.0, false);
    const QString listPath = KEMainWindow::pendingUploadsPath(user);
    // Every request to /upload/ gets 500, without end (count -1), until clearFaults.
    QVERIFY(m_standIn.addFault(QJsonObject{{"path", "/upload/"}, {"status", 500}, {"count", -1}}));
    const int since = m_standIn.requestCount();

    window->onPublishProject();
    ZKUploader *queue = window->uploader();
    // pendingCount reaches 0 once both entries have ended, here in Error.
    QTRY_COMPARE_WITH_TIMEOUT(queue->pendingCount(), 0, 120000);
    QVERIFY(!window->waitWidget()->isActive());
    const QList<ZKUploader::Entry> failed = queue->entries();
    QCOMPARE(failed.size(), 2);
    QCOMPARE(failed.at(0).state, int(ZKUploader::Error));
    // The video's error is the storage reply; the project's error names the failed video and
    // carries the same reply.
    QCOMPARE(failed.at(0).error.message, QStringLiteral("Storage replied 500 Internal Server Error"));
    QCOMPARE(failed.at(1).state, int(ZKUploader::Error));
    QCOMPARE(failed.at(1).error.message,
             QStringLiteral("Project video failed to upload: Storage replied 500 Internal Server Error"));
    // No videoList request was made after the publish began.
    QCOMPARE(actionCount(QStringLiteral("videoList"), since), 0);
    // The pending uploads show why, and offer to remove it.
    // (The dialog follows the queue's changes through the event loop.)
    ZKUploaderDlg *dialog = window->uploaderDialog();
    QTRY_COMPARE(dialog->rows().size(), 2);
    QTRY_VERIFY(dialog->rows().at(1)->findChild<QLabel *>(QStringLiteral("la_msg"))->text().contains(
        QStringLiteral("Project video failed to upload: Storage replied 500 Internal Server Error")));
    // The long errors wrap: each row, its remove button with it, fits the list.
    const QWidget *viewport = dialog->findChild<QScrollArea *>(QStringLiteral("scrollArea"))->viewport();
    for (ZKUploaderDlgEntry *row : dialog->rows()) {
        QVERIFY(row->findChild<QToolButton *>(QStringLiteral("btn_remove"))->isVisibleTo(row));
        QVERIFY2(row->width() <= viewport->width(), qPrintable(QStringLiteral("%1 > %2").arg(row->width()).arg(viewport->width())));
    }
    // A failed upload does not say it completed.
    QVERIFY(!dialog->rows().at(0)->findChild<QLabel *>(QStringLiteral("la_msg"))->text().contains(
        QStringLiteral("Upload completed")));
    // Saves a picture of the dialog with its two failed rows.
    ZKTest::grabWidget(dialog, QStringLiteral("uploads_failed_publish"));
    // The user's list keeps the publish; the service keeps the begun upload
    // of its video for the next attempt.
    QCOMPARE(QString::fromUtf8(fileBytes(listPath)).split(ZKUploader::kEntrySeparator, Qt::SkipEmptyParts).size(), 2);
    // Kept to show later that the retry finishes this same video rather than starting another.
    const int videoId = failed.at(0).videoId;
    QCOMPARE(videosOf(user).size(), 1);
    QCOMPARE(videosOf(user).at(0).toObject().value(QStringLiteral("id")).toInt(), videoId);
    // From here the storage answers normally, so the retry can succeed.
    QVERIFY(m_standIn.clearFaults());

    if (then == QLatin1String("remove")) {
        // The popup may have closed meanwhile; it is shown again so the remove button can be
        // clicked.
        if (!dialog->isVisible())
            window->displayPendingUploads();
        // Removing the video row empties the whole queue, the project entry with it, writes an
        // empty list and deletes the begun video on the service.
        QTest::mouseClick(dialog->rows().at(0)->findChild<QToolButton *>(QStringLiteral("btn_remove")), Qt::LeftButton);
        QVERIFY(queue->entries().isEmpty());
        QCOMPARE(fileBytes(listPath), QByteArray());
        QCOMPARE(videosOf(user).size(), 0);
        dialog->close();
        // The logout writes the still-empty queue, so the list stays empty.
        QVERIFY(window->session()->logout());
        QCOMPARE(fileBytes(listPath), QByteArray());
        return;
    }
    if (then == QLatin1String("publish")) {
        // Publishing again leaves two entries, not four: the failed ones give way to the new ones.
        window->onPublishProject();
        QCOMPARE(queue->entries().size(), 2);
    } else {
        dialog->close();
        // The logout empties the queue but the list keeps both failed entries for the next login.
        QVERIFY(window->session()->logout());
        QTRY_VERIFY(queue->entries().isEmpty());
        QCOMPARE(QString::fromUtf8(fileBytes(listPath)).split(ZKUploader::kEntrySeparator, Qt::SkipEmptyParts).size(),
                 2);
        // The old window is destroyed before the new one is built, so two windows never share the
        // user's list and session.
        window.reset();
        window = makeWindow(user);
        window->show();
        QVERIFY(logIn(*window));
        queue = window->uploader();
        dialog = window->uploaderDialog();
        // Shown at the login and sent again.
        QVERIFY(dialog->isVisible());
        QCOMPARE(queue->entries().size(), 2);
    }
    // Whichever way it was restarted, the publish now ends with every entry Done and an empty
    // list.
    QTRY_COMPARE_WITH_TIMEOUT(queue->pendingCount(), 0, 120000);
    for (const ZKUploader::Entry &entry : queue->entries())
        QVERIFY2(entry.state == ZKUploader::Done, qPrintable(entry.error.toString()));
    QCOMPARE(fileBytes(listPath), QByteArray());
    // Published with the video whose upload was begun.
    const QJsonArray projects = projectsOf(user);
    QCOMPARE(projects.size(), 1);
    QCOMPARE(projects.at(0).toObject().value(QStringLiteral("video_id")).toInt(), videoId);
    QCOMPARE(videosOf(user).size(), 1);
    QVERIFY(videosOf(user).at(0).toObject().value(QStringLiteral("completed")).toBool());
    if (then == QLatin1String("publish")) {
        // The project that was open comes back from the service.
        QTRY_VERIFY_WITH_TIMEOUT(window->project()->state()->projectFilePath().isEmpty(), 30000);
        QCOMPARE(window->project()->title(), projects.at(0).toObject().value(QStringLiteral("title")).toString());
    }
    dialog->close();
    QVERIFY(window->session()->logout());
}

// The report is made from inside the logout, at the LoggingOut state, rather than after it.
void TestKEMainWindowUploads::publishReportedDuringLogout()
{
    // The queue reports the open project published while the user logs out:
    // the local project stays open, and neither a reopen nor an error box
    // comes between the user and the logout.
    const QString user = seedUser(QStringLiteral("LeavingPublisher"), 3600);
    auto window = makeWindow(user);
    window->show();
    QVERIFY(logIn(*window));
    const QString path = writeProject(QStringLiteral("leaving"), m_video);
    QVERIFY(window->loadProject(path));
    ZKUploader::Entry published;
    published.type = ZKUploader::TypeProject;
    published.state = ZKUploader::Done;
    published.projectPath = path;
    published.onlineProjectId = 1;
    ZKUploader *queue = window->uploader();
    bool reported = false;
    // With the window as context, the lambda runs on each state change; the flag makes the first
    // LoggingOut emit processingDone just once.
    connect(window->session(), &ZKSession::stateChanged, window.get(), [&](int state) {
        if (state == ZKSession::LoggingOut && !reported) {
            reported = true;
            emit queue->processingDone(published);
        }
    });
    const int opened = messagesContaining(QStringLiteral("Opening online project"));
    // No window at all is expected: one that comes is rejected and noted.
    ZKModalScript script;
    QVERIFY(window->session()->logout());
    QVERIFY(reported);
    // Runs anything the report queued, so a late box or reopen would still show.
    QCoreApplication::processEvents();
    QVERIFY2(script.seen().isEmpty(), qPrintable(script.seen().join(QStringLiteral(", "))));
    QCOMPARE(window->project()->state()->projectFilePath(), path);
    QVERIFY(window->project()->isValid());
    // Same count as before, so no online project was opened.
    QCOMPARE(messagesContaining(QStringLiteral("Opening online project")), opened);
}

// The entry is added right after the login returns, with the thread stopped, and must survive
// whatever the login set in motion.
void TestKEMainWindowUploads::entryQueuedRightAfterLoginIsKept()
{
    // The window takes the user's pending list at the login before the
    // blocking login returns: an entry queued at once afterwards is neither
    // replaced by that list nor left out of the file.
    const QString user = seedUser(QStringLiteral("Prompt"), 3600);
    auto window = makeWindow(user);
    QVERIFY(logIn(*window));
    ZKUploader *queue = window->uploader();
    queue->stop();
    QVERIFY(queue->wait(20000));
    const ZKUploader::Entry entry = pendingVideo(QStringLiteral("prompt.mkv"), QStringLiteral("prompt.klpr"));
    queue->addEntry(entry);
    // Lets queued events from the login run; the entry must still be the only one afterwards.
    QCoreApplication::processEvents();
    QCOMPARE(queue->entries().size(), 1);
    QCOMPARE(queue->entries().at(0).key, entry.key);
    QCOMPARE(QString::fromUtf8(fileBytes(KEMainWindow::pendingUploadsPath(user))), entry.toString());
    // The queue is emptied before the logout, so the test leaves no list behind.
    queue->cancelAll();
    QVERIFY(window->session()->logout());
}

// The list is checked while the publish is still running, not after a logout.
void TestKEMainWindowUploads::queueListFollowsEveryChange()
{
    // The user's list holds what the queue holds at every moment, not only
    // after a logout.
    const QString user = seedUser(QStringLiteral("Follower"), 3600);
    auto window = makeWindow(user);
    QVERIFY(logIn(*window));
    const QString listPath = KEMainWindow::pendingUploadsPath(user);
    // A fresh login with nothing queued writes no list.
    QVERIFY(!QFile::exists(listPath));
    QVERIFY(window->loadProject(writeProject(QStringLiteral("followed"), m_video)));
    // The video's announcement waits, so that both entries stay unfinished.
    QVERIFY(m_standIn.addFault(QJsonObject{{"action", "videoInitUpload"}, {"delay_ms", 3000}}));
    window->onPublishProject();
    // Closes the popup that publishing opened.
    window->uploaderDialog()->close();
    // Split without skipping empty parts: exactly two parts means no trailing separator after the
    // last entry.
    const QStringList written = QString::fromUtf8(fileBytes(listPath)).split(ZKUploader::kEntrySeparator);
    QCOMPARE(written.size(), 2);
    QCOMPARE(ZKUploader::Entry::fromString(written.at(0)).type, int(ZKUploader::TypeVideo));
    QCOMPARE(ZKUploader::Entry::fromString(written.at(0)).videoPath, m_video);
    QCOMPARE(ZKUploader::Entry::fromString(written.at(1)).type, int(ZKUploader::TypeProject));

    // cancelAll empties the file at once, before any logout.
    window->uploader()->cancelAll();
    QCOMPARE(fileBytes(listPath), QByteArray());
    QVERIFY(window->session()->logout());
    QCOMPARE(fileBytes(listPath), QByteArray());
}

void TestKEMainWindowUploads::killedPublishResumes_data()
{
    // The program is killed (SIGKILL) at a stage of a publish, started again
    // and logged in as the same user.
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QJsonObject>("fault"); // keeps the publish at the stage a moment
    QTest::addColumn<int>("listedAtKill"); // entries in the user's list after the kill

    // The rules hold the publish at each stage a moment. listedAtKill counts the entries still
    // unfinished: two for "queued" and "uploading", one once the video is uploaded and none when
    // done.
    QTest::newRow("queued") << "queued" << QJsonObject{{"action", "videoInitUpload"}, {"delay_ms", 4000}} << 2;
    QTest::newRow("uploading") << "uploading"
                               << QJsonObject{{"path", "/upload/"}, {"delay_ms", 1500}, {"count", -1}} << 2;
    QTest::newRow("video uploaded") << "video uploaded"
                                    << QJsonObject{{"action", "videoList"}, {"delay_ms", 4000}} << 1;
    QTest::newRow("done") << "done" << QJsonObject() << 0;
}

// A helper process runs the publish and is killed, then a window here logs in as the same user and
// must finish the rest.
void TestKEMainWindowUploads::killedPublishResumes()
{
    QFETCH(QString, stage);
    QFETCH(QJsonObject, fault);
    QFETCH(int, listedAtKill);

    // The counter gives each row its own user and project file.
    static int made = 0;
    const QString user = seedUser(QStringLiteral("Killed%1").arg(++made), 3600);
    QVERIFY(!user.isEmpty());
    const QString projectPath = writeProject(QStringLiteral("killed%1").arg(made), m_bigVideo);
    QVERIFY(!projectPath.isEmpty());
    // The project's id is read back from the file to match it with the uuid of the project the
    // service ends up with.
    QString uuid;
    {
        ZKProject::Project project;
        QVERIFY(ZKLocalFileStorage(projectPath).loadProject(&project));
        uuid = project.id().text();
    }
    {
        // The same settings makeWindow writes, set before the helper starts so that its run uses
        // this service and user.
        QSettings settings(dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Online/serviceUrl"), m_standIn.url());
        settings.setValue(QStringLiteral("UserInfoSettings/username"), user);
    }
    // The "done" row has an empty rule and adds nothing.
    if (!fault.isEmpty())
        QVERIFY(m_standIn.addFault(fault));

    // The first run, killed at the stage.
    QProcess child;
    // The helper's stderr goes straight to the test's output; its stdout is read line by line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The helper gets the service's CA certificate path, the password and the project to publish.
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/helper_uploadqueue"),
                {m_standIn.caCertificatePath(), kPassword, projectPath});
    QVERIFY2(child.waitForStarted(20000), qPrintable(child.errorString()));
    QStringList said;
    // Collects the helper's lines and ends the wait early on any line starting with "error", so
    // the check below can report them. Each stage has its own condition: the "queued" line, a
    // video on the service that is not completed but has parts, "done 1 2" or "done 0 2".
    const auto reached = [&] {
        while (child.canReadLine())
            said << QString::fromUtf8(child.readLine()).trimmed();
        for (const QString &line : std::as_const(said))
            if (line.startsWith(QLatin1String("error")))
                return true;
        if (stage == QLatin1String("queued"))
            return said.contains(QStringLiteral("queued"));
        if (stage == QLatin1String("uploading")) {
            const QJsonArray videos = videosOf(user);
            return !videos.isEmpty() && !videos.at(0).toObject().value(QStringLiteral("completed")).toBool()
                   && !videos.at(0).toObject().value(QStringLiteral("parts")).toObject().isEmpty();
        }
        if (stage == QLatin1String("video uploaded"))
            return said.contains(QStringLiteral("done 1 2"));
        return said.contains(QStringLiteral("done 0 2"));
    };
    // Also stops waiting if the helper exited on its own.
    QTRY_VERIFY_WITH_TIMEOUT(reached() || child.state() == QProcess::NotRunning, 120000);
    // Killed without warning, so the helper gets no chance to tidy up.
    child.kill();
    QVERIFY(child.waitForFinished(20000));
    // No line the helper wrote contains "error".
    QVERIFY2(!said.join(QLatin1Char(' ')).contains(QLatin1String("error")), qPrintable(said.join(QLatin1Char(' '))));
    // Cleared before the second run so it is not held back.
    QVERIFY(m_standIn.clearFaults());

    // What the killed run left: the unfinished entries only.
    const QString listPath = KEMainWindow::pendingUploadsPath(user);
    const QString listed = QString::fromUtf8(fileBytes(listPath));
    // The killed run's list holds only its unfinished entries.
    QCOMPARE(listed.split(ZKUploader::kEntrySeparator, Qt::SkipEmptyParts).size(), listedAtKill);
    if (stage == QLatin1String("uploading")) {
        QVERIFY(!videosOf(user).at(0).toObject().value(QStringLiteral("completed")).toBool());
        QVERIFY(projectsOf(user).isEmpty());
    }
    // Edited online after the publish: a replay would write the local
    // timeline over it.
    const QByteArray editedOnline = QByteArray("edited online").toBase64();
    if (stage == QLatin1String("done")) {
        QCOMPARE(projectsOf(user).size(), 1);
        const int projectId = projectsOf(user).at(0).toObject().value(QStringLiteral("id")).toInt();
        const QString fileUuid = userFilesOf(projectId).at(0).toObject().value(QStringLiteral("fileuuid")).toString();
        QVERIFY(m_standIn.command(QJsonObject{{"cmd", "userfile"},
                                              {"fileuuid", fileUuid},
                                              {"data", QString::fromLatin1(editedOnline)}})
                    .value(QStringLiteral("ok"))
                    .toBool());
    }

    // The program again, the same user logs in.
    const int since = m_standIn.requestCount();
    auto window = makeWindow(user);
    window->show();
    QVERIFY(logIn(*window));
    ZKUploader *queue = window->uploader();
    // What is left is shown to the user and goes on by itself.
    QCOMPARE(queue->pendingCount(), listedAtKill);
    QCOMPARE(window->uploaderDialog()->isVisible(), listedAtKill > 0);
    QTRY_COMPARE_WITH_TIMEOUT(queue->pendingCount(), 0, 120000);
    for (const ZKUploader::Entry &entry : queue->entries())
        QVERIFY2(entry.state == ZKUploader::Done, qPrintable(entry.error.toString()));
    // Every entry ends Done and the list is written empty.
    QCOMPARE(fileBytes(listPath), QByteArray());

    // One project, its video complete, one video uploaded in all.
    const QJsonArray projects = projectsOf(user);
    QCOMPARE(projects.size(), 1);
    const QJsonObject project = projects.at(0).toObject();
    // The project on the service is the same one: its uuid matches the file.
    QCOMPARE(project.value(QStringLiteral("uuid")).toString(), uuid);
    const QJsonArray videos = videosOf(user);
    QCOMPARE(videos.size(), 1);
    const QJsonObject video = videos.at(0).toObject();
    QCOMPARE(project.value(QStringLiteral("video_id")).toInt(), video.value(QStringLiteral("id")).toInt());
    QVERIFY(video.value(QStringLiteral("completed")).toBool());
    // The assembled video must be byte for byte the local file, so parts from the first run and
    // from the resumed run fit together.
    QCOMPARE(video.value(QStringLiteral("assembled_md5")).toString(), fileMd5Hex(m_bigVideo));
    const QJsonArray files = userFilesOf(project.value(QStringLiteral("id")).toInt());
    QCOMPARE(files.size(), 1);

    // Nothing that was confirmed before the kill was done again.
    const bool videoConfirmed = stage == QLatin1String("video uploaded") || stage == QLatin1String("done");
    if (videoConfirmed)
        QCOMPARE(actionCount(QStringLiteral("videoInitUpload"), since), 0);
    // A project is created once in all: by the second run unless the first already finished.
    QCOMPARE(actionCount(QStringLiteral("prjAdd"), since), stage == QLatin1String("done") ? 0 : 1);
    // The project's user file is never overwritten in any row.
    QCOMPARE(actionCount(QStringLiteral("prjSetUserfileContent"), since), 0);
    if (stage == QLatin1String("done"))
        QCOMPARE(files.at(0).toObject().value(QStringLiteral("data")).toString(), QString::fromLatin1(editedOnline));
    window->uploaderDialog()->close();
    QVERIFY(window->session()->logout());
}

// ---- the queue thread's question

void TestKEMainWindowUploads::uploadQuestion_data()
{
    QTest::addColumn<QString>("change");   // "none", "title", "unsavable"
    QTest::addColumn<int>("button");       // the answer to the question; 0: none asked
    QTest::addColumn<bool>("proceeds");
    QTest::addColumn<bool>("savedAfter");

    // Only the rows with a change see the question: Save or Discard lets the upload go on, and
    // Cancel or a failed save stops it.
    QTest::newRow("nothing unsaved") << "none" << 0 << true << true;
    QTest::newRow("save") << "title" << int(QMessageBox::Save) << true << true;
    QTest::newRow("save fails") << "unsavable" << int(QMessageBox::Save) << false << false;
    QTest::newRow("discard") << "title" << int(QMessageBox::Discard) << true << false;
    QTest::newRow("cancel") << "title" << int(QMessageBox::Cancel) << false << false;
}

// No login is needed: the question is asked from a worker thread and shown on the main thread
// while the test waits in QTRY, which runs the event loop.
void TestKEMainWindowUploads::uploadQuestion()
{
    QFETCH(QString, change);
    QFETCH(int, button);
    QFETCH(bool, proceeds);
    QFETCH(bool, savedAfter);

    auto window = makeWindow(QStringLiteral("Asker"));
    const QString path = writeProject(QStringLiteral("asked-") + change, m_video);
    QVERIFY(window->loadProject(path));
    ZKProject::Project *project = window->project();
    if (change == QLatin1String("title")) {
        project->setTitle(QStringLiteral("Changed title"));
    } else if (change == QLatin1String("unsavable")) {
        // An offline copy without its video cannot be written here.
        project->setOnlineId(40);
        project->setTitle(QStringLiteral("Changed title"));
    }

    ZKUploader::Entry entry;
    entry.type = ZKUploader::TypeProject;
    entry.projectPath = path;
    // A queue of its own, separate from the window's.
    ZKUploader queue;
    // Atomic because the worker writes the result while the main thread reads it.
    std::atomic<int> result{-1};
    std::unique_ptr<QThread> thread(QThread::create(
        [&] { result = window->shouldProceedWithUpload(entry, &queue) ? 1 : 0; }));

    QStringList texts;
    QList<int> buttons;
    // A failed save of the offline copy tells of the video it could not
    // fetch, then of the save.
    if (button != 0)
        buttons << button << QMessageBox::Ok << QMessageBox::Ok;
    ZKTest::MessageBoxAnswers answers(&texts, buttons, button != 0 ? 3 : 0);
    thread->start();
    // QTRY keeps the event loop running, so the main thread can show the box that the worker waits
    // on.
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 30000);
    // 1 means the upload goes on, 0 that it stops.
    QCOMPARE(result.load(), proceeds ? 1 : 0);
    if (button != 0)
        QCOMPARE(texts.value(0), kUploadQuestion);
    else
        QCOMPARE(answers.count(), 0);
    QCOMPARE(window->hasUnsavedChanges(), !savedAfter);
    // The wait overlay is active exactly when the upload goes on; it is stopped right after.
    QCOMPARE(window->waitWidget()->isActive(), proceeds);
    window->waitWidget()->stop();
    // Marked as saved so the window's teardown does not ask again.
    if (!savedAfter)
        project->state()->setSavedChecksum(project->checksum(false));
}

// The window is closed while the queue thread's question is still open.
void TestKEMainWindowUploads::closingEndsUploadQuestion()
{
    auto window = makeWindow(QStringLiteral("Closer"));
    window->show();
    const QString path = writeProject(QStringLiteral("closing"), m_video);
    QVERIFY(window->loadProject(path));
    window->project()->setTitle(QStringLiteral("Unsaved"));

    ZKUploader::Entry entry;
    entry.type = ZKUploader::TypeProject;
    entry.projectPath = path;
    ZKUploader queue;
    std::atomic<int> result{-1};
    std::unique_ptr<QThread> thread(QThread::create(
        [&] { result = window->shouldProceedWithUpload(entry, &queue) ? 1 : 0; }));

    bool finishedWhileAsked = false;
    QString asked;
    ZKModalScript script;
    // In the first box, the upload question, the callback runs later, so the box is already open
    // when the window closes. The worker thread must finish while the box is still visible, and
    // only then is Cancel clicked to dismiss it.
    script.add(QStringLiteral("QMessageBox"), [&](QWidget *question) {
        asked = static_cast<QMessageBox *>(question)->text();
        ZKModalScript::later(window.get(), [&, question] {
            // The window closes while the question is still open.
            window->close();
            // Waiting here, inside the callback, shows that closing the window alone ends the
            // worker's wait.
            QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 30000);
            finishedWhileAsked = question->isVisible();
            static_cast<QMessageBox *>(question)->button(QMessageBox::Cancel)->click();
        });
    });
    // The close asks about the unsaved changes itself.
    script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Discard));
    thread->start();
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished() && script.isDone(), 30000);
    QVERIFY2(script.failure().isEmpty(), qPrintable(script.failure()));
    QCOMPARE(asked, kUploadQuestion);
    QVERIFY(finishedWhileAsked);
    // The closed window does not let the upload go on.
    QCOMPARE(result.load(), 0);
    QVERIFY(!window->waitWidget()->isActive());
}

// ---- teardown

void TestKEMainWindowUploads::teardownLogsOut()
{
    // The window is destroyed while logged in, with nothing queued.
    const QString user = seedUser(QStringLiteral("Closing"), 3600);
    const QString listPath = KEMainWindow::pendingUploadsPath(user);
    const QString settingsPath = dataDir() + QStringLiteral("/settings.ini");
    int since = 0;
    {
        auto window = makeWindow(user);
        QVERIFY(logIn(*window));
        since = m_standIn.requestCount();
        // Nothing is written while the window lives, since nothing was queued.
        QVERIFY(!QFile::exists(listPath));
    }
    // The window's destruction at the end of the block sends exactly one logout request.
    QCOMPARE(actionCount(QStringLiteral("logout"), since), 1);
    // The list written at the logout comes before the settings.
    QVERIFY(QFile::exists(listPath));
    const QDateTime listWritten = QFileInfo(listPath).lastModified();
    // The settings are written at or after the list's time; equal times are accepted.
    QVERIFY(QFileInfo(settingsPath).lastModified() >= listWritten);
    // The user name is still saved in the settings after teardown.
    QVERIFY(fileBytes(settingsPath).contains("username=Closing"));
}

// ---- pictures

void TestKEMainWindowUploads::grabs()
{
    // 5400 s left and 1800 s used, shown later as 01:30:00 and 00:30:00.
    const QString user = seedUser(QStringLiteral("Painter"), 5400, 1800);
    auto window = makeWindow(user);
    window->show();
    QVERIFY(logIn(*window));
    QTRY_COMPARE_WITH_TIMEOUT(window->session()->timeLeftS(), 5400, 30000);
    ZKUploader *queue = window->uploader();
    // The thread is stopped so the three entries stay pending for the pictures.
    queue->stop();
    QVERIFY(queue->wait(20000));
    for (int i = 0; i < 3; ++i) {
        ZKUploader::Entry entry;
        // Odd indexes are projects and even ones videos: two videos and one project.
        entry.type = i % 2 ? ZKUploader::TypeProject : ZKUploader::TypeVideo;
        entry.state = ZKUploader::Pending;
        entry.videoPath = scratch(QStringLiteral("grab%1.mkv").arg(i));
        entry.projectPath = scratch(QStringLiteral("grab%1.klpr").arg(i));
        entry.key = ZKUploader::Entry::makeKey(entry.type, entry.projectPath, entry.videoPath);
        queue->addEntry(entry);
    }
    auto *header = window->findChild<ZKHeaderWidget *>(QStringLiteral("mw_header"));
    // Gives the header time to repaint with its badge.
    QTest::qWait(100);
    const QImage headerImage = ZKTest::grabWidget(header, QStringLiteral("uploads_header"));
    QVERIFY(!headerImage.isNull());
    // The badge is red: some strongly red pixels on the blue bar.
    int red = 0;
    for (int y = 0; y < headerImage.height(); ++y)
        for (int x = 0; x < headerImage.width(); ++x) {
            const QColor c = headerImage.pixelColor(x, y);
            // Strongly red means red above 180 with green and blue below 90; more than ten such
            // pixels count as a badge.
            red += (c.red() > 180 && c.green() < 90 && c.blue() < 90) ? 1 : 0;
        }
    QVERIFY(red > 10);
    // The credit reached the user's menu.
    QLabel *credit = nullptr;
    // The credit label is the default widget of a QWidgetAction under the header; if there are
    // several, the last one found is used.
    const QList<QWidgetAction *> widgetActions = header->findChildren<QWidgetAction *>();
    for (QWidgetAction *action : widgetActions)
        if (auto *label = qobject_cast<QLabel *>(action->defaultWidget()))
            credit = label;
    QVERIFY(credit);
    QCOMPARE(credit->text(), QStringLiteral("Time used: 00:30:00\nTime left: 01:30:00"));
    QMenu *userMenu = nullptr;
    const QList<QToolButton *> buttons = header->findChildren<QToolButton *>();
    // The user menu is taken as the tool button's menu with exactly two actions.
    for (QToolButton *button : buttons)
        if (button->menu() && button->menu()->actions().size() == 2)
            userMenu = button->menu();
    QVERIFY(userMenu);
    // Opened under the header near its right edge, where the user menu sits.
    userMenu->popup(header->mapToGlobal(QPoint(header->width() - 200, header->height())));
    QTest::qWait(100);
    QVERIFY(!ZKTest::grabWidget(userMenu, QStringLiteral("uploads_usermenu")).isNull());
    userMenu->close();

    window->displayPendingUploads();
    QTest::qWait(100);
    QVERIFY(!ZKTest::grabWidget(window->uploaderDialog(), QStringLiteral("uploads_popup")).isNull());
    ZKTest::grabWidget(window.get(), QStringLiteral("uploads_window"));
    window->uploaderDialog()->close();

    // The queue thread's question as the user sees it.
    const QString path = writeProject(QStringLiteral("grabbed"), m_video);
    QVERIFY(window->loadProject(path));
    window->project()->setTitle(QStringLiteral("Unsaved"));
    ZKUploader::Entry entry;
    entry.type = ZKUploader::TypeProject;
    entry.projectPath = path;
    // A separate queue, as in uploadQuestion.
    ZKUploader other;
    std::unique_ptr<QThread> thread(
        QThread::create([&] { window->shouldProceedWithUpload(entry, &other); }));
    bool grabbed = false;
    ZKModalScript script;
    script.add(QStringLiteral("QMessageBox"), [&](QWidget *question) {
        grabbed = !ZKTest::grabWidget(question, QStringLiteral("uploads_question")).isNull();
        // Cancel ends the question once the picture is taken.
        static_cast<QMessageBox *>(question)->button(QMessageBox::Cancel)->click();
    });
    thread->start();
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished() && script.isDone(), 30000);
    QVERIFY(grabbed);
    // Marked as saved so the window's teardown does not ask about the title change.
    window->project()->state()->setSavedChecksum(window->project()->checksum(false));
}

// Builds the QApplication and runs every slot in the order declared.
QTEST_MAIN(TestKEMainWindowUploads)
#include "tst_kemainwindowuploads.moc"
