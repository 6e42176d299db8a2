#pragma once

#include "zkstorageinterface.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace ZKProject {
class Project;
}

// A project kept in a folder of an FTP server: "project.json" and, in the
// sub-folder "timelines", one "<timeline id>.json" per timeline, each a
// compressed document of ZKJsonSerializer. Saves and loads whole projects;
// a refresh pulls only the other users' timelines into the open project.
//
// The connection always runs over explicit TLS (AUTH TLS, data channels
// protected too) with the server's certificate and host name verified: a
// server without TLS is refused, so the password never travels in the clear.
// The credentials go to libcurl as options, never into a URL, and nothing
// here logs them.
//
// Each operation waits in a nested event loop of the calling thread while the
// transfers run on a pool thread, so the interface keeps painting. Any failure
// (a transfer, a document, an unusable timeline id) fails the whole operation;
// lastError() holds the first one.
class ZKFtpFolderStorage : public ZKProject::StorageInterface
{
    Q_OBJECT

public:
    static constexpr int kDefaultPort = 21;

    explicit ZKFtpFolderStorage(QObject *parent = nullptr);
    ~ZKFtpFolderStorage() override;

    // The project's folder on the server, relative to the login folder unless
    // it starts with "/".
    const QString &folder() const { return m_folder; }
    void setFolder(const QString &folder) { m_folder = folder; }
    const QString &host() const { return m_host; }
    void setHost(const QString &host) { m_host = host; }
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    const QString &user() const { return m_user; }
    void setUser(const QString &user) { m_user = user; }
    void setPassword(const QString &password) { m_password = password; }
    // A PEM file of the authorities that may sign the server's certificate;
    // empty: the platform's authorities.
    const QString &caBundlePath() const { return m_caBundlePath; }
    void setCaBundlePath(const QString &path) { m_caBundlePath = path; }

    // The newest modification time (UTC) among the entries of the timelines
    // folder listed by the loads so far; time stamp 0 before any load found
    // one. A save lists the folder too but leaves it alone.
    const QDateTime &newestModified() const { return m_newestModified; }

    // Writes "project.json" (unless onlyActiveUser is set and the active user
    // is not the owner) and the timelines (only the active user's with the
    // flag), creating the folders as needed.
    bool save(ZKProject::Project *project, bool onlyActiveUser) override;
    // Full load (refresh false): empties the project and reads it back.
    // Refresh: the owner keeps the local project data; the other users'
    // timelines are updated in place, or added when the project lacks them.
    bool load(ZKProject::Project *project, bool refresh) override;

    // The "modify" fact of one line of an MLSD listing, as UTC; invalid when
    // the line has none or names the folder itself or its parent.
    static QDateTime modifyTimeOfListingLine(const QByteArray &line);

private:
    class Connection;

    // Starts an operation; false (busy) during another one's wait.
    bool begin();
    // Ends it: lastError() becomes its first failure; true without one.
    bool finish();
    bool settingsComplete();
    // A connection with the settings; none when they are unusable (lastError
    // set).
    std::unique_ptr<Connection> openConnection();
    // Runs the job on a pool thread and waits for it in a nested event loop.
    template <typename Result, typename Job>
    Result waitFor(Job job);
    // Lists the timelines folder (creating the folders when told) and, when
    // told, takes the newest modification time; false on failure (lastError
    // set).
    bool listTimelines(Connection &connection, bool createFolders, bool takeTimes);
    bool upload(Connection &connection, const QString &path, const QByteArray &bytes);
    bool download(Connection &connection, const QString &path, QByteArray &bytes);
    // Ends the connection (QUIT) on a pool thread.
    void close(std::unique_ptr<Connection> connection);
    // Keeps the first failure of an operation.
    void fail(const QString &message, int code = 1);

    QString m_folder;
    QString m_host;
    QString m_user;
    QString m_password;
    QDateTime m_newestModified;
    int m_port = kDefaultPort;
    QString m_caBundlePath;
    bool m_running = false;
    ZK::Error m_operationError; // first failure of the running operation
};
