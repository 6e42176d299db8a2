/*
 * Saves and loads a project over FTP with explicit TLS: project.json in the configured folder and
 * one "<id>.json" per timeline in its "timelines" subfolder. Each operation opens a Connection,
 * one libcurl easy handle reused for every transfer, and runs each transfer on a QtConcurrent pool
 * thread through waitFor(), which spins a local event loop on the calling thread until the job
 * ends. fail() keeps the first error of the operation in m_operationError and finish() publishes
 * it as the last error. m_running refuses an operation started from inside that event loop while
 * transfers run.
 */
#include "zkftpfolderstorage.h"

#include "zkcurl.h"
#include "zkjsonserializer.h"
#include "zklogstream.h"
#include "zkproject.h"
#include "zktimeline.h"

#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QSet>
#include <QUrl>
#include <QtConcurrent>

#include <cstring>

namespace {

// The project document sits in the folder itself, the timelines in this subfolder of it.
const QString kProjectFile = QStringLiteral("project.json");
const QString kTimelinesFolder = QStringLiteral("timelines");
// Larger downloads are refused: no document of a project comes near it.
constexpr qsizetype kMaxDownloadBytes = qsizetype(512) * 1024 * 1024;
// Seconds libcurl waits for the connection and for each server reply.
constexpr long kConnectTimeoutS = 30;
constexpr long kResponseTimeoutS = 60;
// A transfer slower than one byte per second for this long is given up.
constexpr long kLowSpeedTimeS = 60;

// The outcome of one transfer on the pool thread.
struct Outcome
{
    // CURLE_OK means success; tooLarge is set when writeToBytes() cut the transfer off.
    CURLcode code = CURLE_OK;
    QString message;
    QByteArray data;
    bool tooLarge = false;
};

struct Download
{
    QByteArray *bytes = nullptr;
    bool tooLarge = false;
};

// Comparing against the room left avoids adding to the size; with 100 bytes of room a 200-byte
// piece sets tooLarge, and returning less than given makes libcurl stop with a write error.
size_t writeToBytes(char *data, size_t size, size_t count, void *user)
{
    auto *download = static_cast<Download *>(user);
    const size_t total = size * count;
    if (qsizetype(total) > kMaxDownloadBytes - download->bytes->size()) {
        download->tooLarge = true;
        return 0; // aborts the transfer
    }
    download->bytes->append(data, qsizetype(total));
    return total;
}

struct Upload
{
    const QByteArray *bytes = nullptr;
    qsizetype offset = 0;
};

// Hands out the bytes in pieces as libcurl asks; 10000 bytes with 4096 of room go as 4096, 4096,
// 1808, then 0, which ends the upload.
size_t readFromBytes(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<Upload *>(user);
    const size_t room = size * count;
    const size_t left = size_t(upload->bytes->size() - upload->offset);
    const size_t taken = qMin(room, left);
    std::memcpy(buffer, upload->bytes->constData() + upload->offset, taken);
    upload->offset += qsizetype(taken);
    return taken;
}

// Callbacks for a handle between transfers: the data of the last transfer is
// gone, so nothing may point at it.
size_t discardBytes(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// Returning 0 tells libcurl there is nothing to send.
size_t readNothing(char *, size_t, size_t, void *)
{
    return 0;
}

// The path percent-encoded for an FTP URL, segment by segment; a leading "/"
// makes it absolute ("%2F" names the root to libcurl).
QByteArray encodedPath(const QString &path)
{
    // "/media/proj x" gives "%2Fmedia/proj%20x"; empty segments vanish, so "a//b/" gives "a/b".
    QByteArrayList segments;
    for (const QString &segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << QUrl::toPercentEncoding(segment);
    QByteArray encoded = segments.join('/');
    if (path.startsWith(QLatin1Char('/')))
        encoded.prepend("%2F");
    return encoded;
}

} // namespace

// One FTP control connection of an operation: a libcurl handle that every
// transfer of the operation reuses. Used by one thread at a time.
class ZKFtpFolderStorage::Connection
{
public:
    Connection(const QByteArray &baseUrl, const QByteArray &user, const QByteArray &password,
               const QByteArray &caBundle)
        : m_baseUrl(baseUrl), m_user(user), m_password(password), m_caBundle(caBundle)
    {
    }

    // Only this object's copy of the password is overwritten.
    ~Connection()
    {
        // libcurl keeps its own copy; ours goes.
        m_password.fill('\0');
    }


    // Must succeed before list(), download() or upload(), which use the handle without checking
    // it.
    bool open()
    {
        m_handle = ZKCurl::newEasy();
        if (!m_handle)
            return false;
        CURL *h = m_handle.get();
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
        // Only FTP URLs are accepted on this handle.
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(h, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m_password.constData());
        // Explicit TLS on the control and the data connections, or nothing.
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_caBundle.isEmpty())
            curl_easy_setopt(h, CURLOPT_CAINFO, m_caBundle.constData());
        // Binary mode, so the bytes arrive as stored.
        curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseTimeoutS);
        // A transfer below 1 byte per second for kLowSpeedTimeS seconds is aborted.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kLowSpeedTimeS);
        // The buffer is a member, so it lives as long as the handle that writes into it.
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errorBuffer);
        return true;
    }

    // A listing of the folder with "MLSD".
    Outcome list(const QByteArray &path, bool createFolders)
    {
        // The trailing "/" makes libcurl treat the URL as a folder; "MLSD" replaces the default
        // listing command.
        prepare(path + '/', createFolders);
        curl_easy_setopt(m_handle.get(), CURLOPT_CUSTOMREQUEST, "MLSD");
        return receive();
    }

    Outcome download(const QByteArray &path)
    {
        prepare(path, false);
        return receive();
    }

    Outcome upload(const QByteArray &path, const QByteArray &bytes)
    {
        CURL *h = m_handle.get();
        // Uploads create missing folders of the path.
        prepare(path, true);
        // The callbacks point at this stack object only during the transfer; the next prepare()
        // points them away again.
        Upload upload{&bytes, 0};
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, readFromBytes);
        curl_easy_setopt(h, CURLOPT_READDATA, &upload);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(bytes.size()));
        Outcome outcome;
        outcome.code = curl_easy_perform(h);
        outcome.message = errorText(outcome.code);
        return outcome;
    }

    // Sends QUIT and closes the connection.
    void close() { m_handle.reset(); }

private:
    // Resets every option an earlier transfer on this reused handle could have set, so no request,
    // upload mode or callback carries over; the error buffer is emptied so any message belongs to
    // this transfer.
    void prepare(const QByteArray &path, bool createFolders)
    {
        CURL *h = m_handle.get();
        m_errorBuffer[0] = '\0';
        const QByteArray url = m_baseUrl + path;
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, static_cast<const char *>(nullptr));
        curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discardBytes);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void *>(nullptr));
        curl_easy_setopt(h, CURLOPT_READFUNCTION, readNothing);
        curl_easy_setopt(h, CURLOPT_READDATA, static_cast<void *>(nullptr));
        curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS,
                         long(createFolders ? CURLFTP_CREATE_DIR_RETRY : CURLFTP_CREATE_DIR_NONE));
    }

    Outcome receive()
    {
        CURL *h = m_handle.get();
        Outcome outcome;
        Download download{&outcome.data, false};
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeToBytes);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &download);
        outcome.code = curl_easy_perform(h);
        outcome.tooLarge = download.tooLarge;
        // The size limit is named instead of the generic write error the abort causes.
        outcome.message = outcome.tooLarge ? tr("File too large") : errorText(outcome.code);
        return outcome;
    }

    QString errorText(CURLcode code) const
    {
        if (code == CURLE_OK)
            return QString();
        const QString detail = QString::fromUtf8(m_errorBuffer).trimmed();
        // The handle's detailed message is preferred; the generic text for the code is the
        // fallback.
        return detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail;
    }

    QByteArray m_baseUrl;
    QByteArray m_user;
    QByteArray m_password;
    QByteArray m_caBundle;
    ZKCurl::Easy m_handle;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

ZKFtpFolderStorage::ZKFtpFolderStorage(QObject *parent)
    : ZKProject::StorageInterface(parent), m_newestModified(QDateTime::fromSecsSinceEpoch(0, Qt::UTC))
{
}

ZKFtpFolderStorage::~ZKFtpFolderStorage() = default;

// Reads the modify time of one MLSD line: facts split by ";", fractional seconds dropped, the time
// taken as UTC; the current and parent folder entries give an invalid time.
QDateTime ZKFtpFolderStorage::modifyTimeOfListingLine(const QByteArray &line)
{
    // "fact=value;fact=value; name": the facts end at the first blank.
    const qsizetype blank = line.indexOf(' ');
    // A line without a blank, such as an empty one, names no file.
    if (blank < 0)
        return QDateTime();
    QDateTime modified;
    for (const QByteArray &fact : line.left(blank).split(';')) {
        const qsizetype equals = fact.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray name = fact.left(equals).toLower();
        const QByteArray value = fact.mid(equals + 1);
        if (name == "type") {
            const QByteArray type = value.toLower();
            if (type == "cdir" || type == "pdir")
                return QDateTime();
        } else if (name == "modify") {
            // YYYYMMDDHHMMSS[.sss], always UTC.
            const QByteArray whole = value.left(14);
            if (whole.size() != 14)
                continue;
            QDateTime time = QDateTime::fromString(QString::fromLatin1(whole), QStringLiteral("yyyyMMddHHmmss"));
            if (!time.isValid())
                continue;
            modified = QDateTime(time.date(), time.time(), Qt::UTC);
        }
    }
    return modified;
}

bool ZKFtpFolderStorage::settingsComplete()
{
    if (m_folder.isEmpty() || m_host.isEmpty() || m_user.isEmpty() || m_password.isEmpty()) {
        fail(tr("FTP folder, host, user or password not set"));
        return false;
    }
    return true;
}

// Only the first failure of an operation is kept; later ones do not overwrite it.
void ZKFtpFolderStorage::fail(const QString &message, int code)
{
    if (m_operationError.code == 0)
        m_operationError = ZK::Error(message, code);
}

bool ZKFtpFolderStorage::begin()
{
    // A call during another one's wait is refused; it leaves the running
    // operation's outcome alone.
    if (m_running) {
        setLastError(tr("The FTP storage is busy"), 1);
        return false;
    }
    // A new operation starts with no error.
    m_operationError.clear();
    return true;
}

bool ZKFtpFolderStorage::finish()
{
    if (m_operationError.code != 0)
        setLastError(m_operationError.message, m_operationError.code);
    else
        clearLastError();
    return m_operationError.code == 0;
}

// Runs the job on the thread pool while a local event loop keeps the calling thread serving
// events; references the job captures stay valid because this returns only after the job ends.
// When the job already ended, no loop is run.
template <typename Result, typename Job>
Result ZKFtpFolderStorage::waitFor(Job job)
{
    QFuture<Result> future = QtConcurrent::run(std::move(job));
    QFutureWatcher<Result> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    return future.result();
}

bool ZKFtpFolderStorage::listTimelines(Connection &connection, bool createFolders, bool takeTimes)
{
    // On save, createFolders makes the timelines folder exist before any upload; on load,
    // takeTimes collects the files' modify times.
    const QByteArray path = encodedPath(m_folder + QLatin1Char('/') + kTimelinesFolder);
    const Outcome outcome = waitFor<Outcome>([&connection, path, createFolders] {
        return connection.list(path, createFolders);
    });
    if (outcome.code != CURLE_OK) {
        ZKLOG(0) << "FTP listing of the timelines folder failed:" << int(outcome.code) << " " << outcome.message;
        fail(outcome.message, int(outcome.code));
        return false;
    }
    if (!takeTimes)
        return true;
    for (const QByteArray &line : outcome.data.split('\n')) {
        const QDateTime modified = modifyTimeOfListingLine(line.trimmed());
        // m_newestModified is raised to the newest time seen, never lowered.
        if (modified.isValid() && (!m_newestModified.isValid() || modified > m_newestModified))
            m_newestModified = modified;
    }
    return true;
}

bool ZKFtpFolderStorage::upload(Connection &connection, const QString &path, const QByteArray &bytes)
{
    const QByteArray encoded = encodedPath(path);
    const Outcome outcome = waitFor<Outcome>([&connection, encoded, &bytes] {
        return connection.upload(encoded, bytes);
    });
    if (outcome.code != CURLE_OK) {
        ZKLOG(0) << "FTP upload failed:" << path << " " << int(outcome.code) << " " << outcome.message;
        fail(outcome.message, int(outcome.code));
        return false;
    }
    return true;
}

bool ZKFtpFolderStorage::download(Connection &connection, const QString &path, QByteArray &bytes)
{
    const QByteArray encoded = encodedPath(path);
    Outcome outcome = waitFor<Outcome>([&connection, encoded] { return connection.download(encoded); });
    if (outcome.code != CURLE_OK) {
        ZKLOG(0) << "FTP download failed:" << path << " " << int(outcome.code) << " " << outcome.message;
        // A download cut off by the size limit is reported with code 1, other failures with
        // libcurl's code.
        fail(outcome.message, outcome.tooLarge ? 1 : int(outcome.code));
        return false;
    }
    bytes = std::move(outcome.data);
    return true;
}

// Closing sends QUIT over the network, so it runs on the pool; the Connection is destroyed when
// this returns, after the job.
void ZKFtpFolderStorage::close(std::unique_ptr<Connection> connection)
{
    Connection *held = connection.get();
    waitFor<bool>([held] {
        held->close();
        return true;
    });
}

std::unique_ptr<ZKFtpFolderStorage::Connection> ZKFtpFolderStorage::openConnection()
{
    // The base URL ends in "/", and encodedPath() adds "%2F" for an absolute folder.
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(m_host, QUrl::StrictMode);
    url.setPort(m_port);
    if (!url.isValid() || url.host().isEmpty() || m_port <= 0 || m_port > 65535) {
        fail(tr("Invalid FTP host or port"));
        return nullptr;
    }
    auto connection = std::make_unique<Connection>(url.toEncoded() + '/', m_user.toUtf8(), m_password.toUtf8(),
                                                   QFile::encodeName(m_caBundlePath));
    if (!connection->open()) {
        fail(tr("FTP transfer could not be set up"));
        return nullptr;
    }
    return connection;
}

bool ZKFtpFolderStorage::save(ZKProject::Project *project, bool onlyActiveUser)
{
    if (!begin())
        return false;
    if (!project)
        fail(QStringLiteral("No project"));
    // A null project already recorded its error above.
    if (!project || !settingsComplete())
        return finish();

    // Every document is made before the first byte goes out.
    ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
    const QString activeUser = project->state()->activeUser();
    // The project document is written only by its owner when onlyActiveUser is set.
    const bool writeProject = !onlyActiveUser || sameUser(activeUser, project->owner().text());
    QByteArray projectDocument;
    if (writeProject && !serializer.serializeProject(project, projectDocument)) {
        fail(tr("The project could not be written"));
        return finish();
    }
    QList<std::pair<QString, QByteArray>> timelineDocuments;
    for (const ZKProject::Id &id : project->timelineIds()) {
        const ZKProject::Timeline *timeline = project->timelines()->timeline(id);
        if (!timeline)
            continue;
        if (onlyActiveUser && !sameUser(timeline->owner().text(), activeUser))
            continue;
        // An id that fails isPlainName() is skipped and fails the save.
        if (!isPlainName(id.text())) {
            fail(tr("Timeline id not usable as a file name: ") + id.text());
            continue;
        }
        QByteArray document;
        if (!serializer.serializeTimeline(timeline, document)) {
            fail(tr("The timeline could not be written: ") + id.text());
            continue;
        }
        timelineDocuments.append({id.text(), document});
    }

    std::unique_ptr<Connection> connection = openConnection();
    if (!connection)
        return finish();
    // Set only around the transfers, after the connection opened.
    m_running = true;

    const QString timelinesFolder = m_folder + QLatin1Char('/') + kTimelinesFolder;
    // A failed listing stops the save before any upload.
    bool ok = listTimelines(*connection, true, false);
    if (ok && writeProject)
        ok = upload(*connection, m_folder + QLatin1Char('/') + kProjectFile, projectDocument);
    if (ok) {
        // The other timelines still go out when one fails; the save fails.
        for (const auto &[id, document] : timelineDocuments)
            upload(*connection, timelinesFolder + QLatin1Char('/') + id + QStringLiteral(".json"), document);
    }
    // Reached on every path after openConnection() succeeded.
    close(std::move(connection));
    m_running = false;
    ZKLOG(0) << "Save to FTP folder returns:" << m_operationError.code << " " << m_operationError.message;
    return finish();
}

bool ZKFtpFolderStorage::load(ZKProject::Project *project, bool refresh)
{
    if (!begin())
        return false;
    if (!project)
        fail(QStringLiteral("No project"));
    if (!project || !settingsComplete())
        return finish();
    // A full load starts from an empty project.
    if (!refresh)
        project->clear();

    std::unique_ptr<Connection> connection = openConnection();
    if (!connection)
        return finish();
    m_running = true;

    ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
    const QString activeUser = project->state()->activeUser();
    const QString timelinesFolder = m_folder + QLatin1Char('/') + kTimelinesFolder;
    bool ok = listTimelines(*connection, false, true);
    // On refresh, an owner keeps the local project and only the timelines are fetched.
    if (ok && !(refresh && sameUser(activeUser, project->owner().text()))) {
        QByteArray document;
        ok = download(*connection, m_folder + QLatin1Char('/') + kProjectFile, document);
        // An empty file counts as a failure, not an empty project.
        if (ok && document.isEmpty()) {
            fail(tr("The project file is empty"));
            ok = false;
        }
        if (ok && !serializer.parseProject(document, project)) {
            fail(tr("The project file is not a project"));
            ok = false;
        }
    }
    if (ok) {
        ZKProject::TimelineGroup *group = project->timelines();
        // The ids come from the project just parsed, or from the local one on refresh.
        const QList<ZKProject::Id> ids = project->timelineIds();
        for (const ZKProject::Id &id : ids) {
            // The ids come from a document on the server.
            if (!isPlainName(id.text())) {
                fail(tr("Timeline id not usable as a file name: ") + id.text());
                continue;
            }
            QByteArray document;
            if (!download(*connection, timelinesFolder + QLatin1Char('/') + id.text() + QStringLiteral(".json"),
                          document))
                continue;
            if (document.isEmpty()) {
                fail(tr("The timeline file is empty: ") + id.text());
                continue;
            }
            auto timeline = std::make_unique<ZKProject::Timeline>();
            if (!serializer.parseTimeline(document, timeline.get())) {
                fail(tr("The timeline file is not a timeline: ") + id.text());
                continue;
            }
            if (timeline->id().isEmpty()) {
                fail(tr("The timeline file holds a timeline without id: ") + id.text());
                continue;
            }
            // A file holds the timeline its name gives; another one would
            // take the place of a timeline it does not own.
            if (timeline->id() != id) {
                fail(tr("The timeline file holds another timeline: ") + id.text());
                continue;
            }
            if (refresh) {
                // The user's own timeline stays as it is locally.
                if (sameUser(timeline->owner().text(), activeUser))
                    continue;
                // A timeline already present is updated in place.
                if (ZKProject::Timeline *existing = group->timeline(timeline->id())) {
                    existing->copyFrom(timeline.get());
                    continue;
                }
            }
            // On every earlier continue the unique_ptr deletes the parsed timeline; only here is
            // the pointer handed over.
            group->addTimeline(timeline.release(), true);
        }
    }
    close(std::move(connection));
    m_running = false;
    ZKLOG(0) << "Load from FTP folder returns:" << m_operationError.code << " " << m_operationError.message;
    // A failed full load leaves an empty project rather than a partial one; a refresh keeps what
    // it merged.
    if (m_operationError.code != 0 && !refresh)
        project->clear();
    return finish();
}
