#pragma once

#include "zknetrequest.h"
#include "zknetrequestinfo.h"
#include "zknetresponse.h"

#include <QByteArray>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <json/value.h>

#include <memory>
#include <unordered_map>

class QAbstractSocket;
class ZKHttpReplyReader;
class ZKNetMonitor;

// The program's own HTTP/1.1 client of the online service's JSON API. Each
// online operation makes a short-lived client in its thread, sends requests
// over connections of their own and waits for the replies in nested event
// loops of that thread (or reacts to requestFinished). Every request leaves a
// record (ZKNetRequestInfo) in the client. A process-wide list of monitors is
// told of every request's start and end; replies with a cache key go through
// the response cache, and every request and reply can be copied into the
// communication log.
class ZKNetInterface : public QObject
{
    Q_OBJECT

public:
    // A copy of a request record that crosses threads (posted by a monitor).
    class RequestInfoEvent : public QEvent
    {
    public:
        explicit RequestInfoEvent(const ZKNetRequestInfo &info);
        // The event type, registered once with Qt.
        static QEvent::Type eventType();
        const ZKNetRequestInfo &info() const { return m_info; }

    private:
        ZKNetRequestInfo m_info;
    };

    static constexpr int kRecordLimit = 100;

    explicit ZKNetInterface(QObject *parent = nullptr);
    // Open connections are cut and released later; the records are deleted.
    ~ZKNetInterface() override;

    void setServerUrl(const QString &url) { m_serverUrl = url; }
    QString serverUrl() const { return m_serverUrl; }

    // Sends the request (the JSON text followed by the extra bytes as body) and
    // returns its id. A request answered from the cache, or one that could not
    // connect, is finished when this returns. 0 when the client was destroyed
    // while it connected.
    int sendRequest(const ZKNetRequest &request, const QByteArray &extraBytes = QByteArray());
    // Waits in a nested event loop until the request has ended or the wait
    // limit has passed; true when it has ended. False at once for an id the
    // client does not hold.
    bool waitForRequest(int requestId);
    // sendRequest and waitForRequest; the record, or none when the client no
    // longer holds it. The record belongs to the client.
    ZKNetRequestInfo *sendRequestAndWait(const ZKNetRequest &request, const QByteArray &extraBytes = QByteArray());
    // The record of the request, made the most recently used; none when the
    // client does not hold it.
    ZKNetRequestInfo *requestInfo(int requestId);
    // Cuts the request's connection (it ends with status 4); false when the
    // client holds no such record.
    bool abortRequest(int requestId);

    // The process-wide list of monitors. removeMonitor returns only when no
    // thread is inside a call of that monitor any more; it must not be called
    // from inside a monitor call.
    static void addMonitor(ZKNetMonitor *monitor);
    static void removeMonitor(ZKNetMonitor *monitor);

    // Process-wide limits: the wait of waitForRequest (30000 ms) and of a
    // connection (20000 ms), on a monotonic clock.
    static void setWaitTimeoutMs(int milliseconds);
    static int waitTimeoutMs();
    static void setConnectTimeoutMs(int milliseconds);
    static int connectTimeoutMs();

    // The JSON body of the request: "action", the text parameters under their
    // lower-case names, id objects and lists; compact, members in byte order.
    static bool writeJsonRequest(const ZKNetRequest &request, QString &jsonText);
    // Fills the response from a reply text; returns whether the reply is a
    // valid one (a JSON object with at least one member and a readable
    // "error"). An invalid reply only sets valid to false.
    static bool parseJsonResponse(const QString &replyText, ZKNetResponse &response);
    // Fills the node's children (for an object) or value (text or integer)
    // from the JSON value; the map receives the object's scalar members and is
    // given only for the top level.
    static void jsonToNode(const Json::Value &value, QMap<QString, QString> *values, ZKNetNode &node);

    // The text with the values of secret members replaced by a mask, at any
    // depth: the password, "sessid", "passcode", and the query of "url" and
    // "upload_url" (which carries the link's signature). Works on JSON text
    // inside any bytes (a whole request with its head) and on broken JSON.
    static QByteArray maskSecrets(const QByteArray &text);
    // The URL as it may be logged: without the user name and password that
    // may stand before its host. Works on text that is no valid URL too.
    static QString urlForLog(const QString &url);
    // The header lines of an HTTP head with the values masked of the fields
    // that carry credentials or cookies (Authorization, Proxy-Authorization,
    // Cookie, Set-Cookie) and of any field whose value holds one of the
    // secret texts (the session id); other lines stay as they are.
    static QByteArray maskHeaderSecrets(const QByteArray &head, const QStringList &secrets = {});
    // Plain http is used only towards this computer: a host that is a
    // loopback address (127.0.0.0/8, ::1) or "localhost". Any https URL is
    // allowed; any other scheme is not.
    static bool isSchemeAllowed(const QUrl &url);

    // The response cache: one file per key in the folder. An empty folder
    // switches it off; setting one creates it and deletes files older than a
    // day or dated in the future.
    static void setCacheDir(const QString &path);
    static QString cacheDir();
    // The cached body, or empty bytes (cache off, empty key, no or damaged file).
    static QByteArray readCache(const QString &key);
    static void writeCache(const QString &key, const QByteArray &body);

    // Path of the communication log for the whole program; empty means none.
    // Every request to and response from the service is appended to it.
    static void setCommLogPath(const QString &absolutePath);
    static QString commLogPath();
    // Appends the bytes to the communication log when it is on; a file that
    // cannot be opened is skipped.
    static void appendCommLog(const QByteArray &bytes);

signals:
    void requestFinished(int requestId);

private slots:
    void onReadyRead();
    void onDisconnected();

private:
    struct Connection;

    QAbstractSocket *connectToServer(const QUrl &url, int &status);
    QByteArray buildRequestHeader(const QUrl &url, qsizetype bodyLength) const;
    void processSocketData(QAbstractSocket *socket);

    ZKNetRequestInfo *storeRecord(const ZKNetRequest &request);
    ZKNetRequestInfo *findRecord(int requestId) const;
    void finishReply(QAbstractSocket *socket, Connection &connection);
    void failReply(QAbstractSocket *socket, Connection &connection, qint32 status, const QString &reason);
    void endConnection(QAbstractSocket *socket);
    void touchRecord(int requestId);

    QString m_serverUrl;
    // Open connections: the request sent on each and its reply so far.
    QHash<QAbstractSocket *, std::shared_ptr<Connection>> m_connections;
    std::unordered_map<int, std::unique_ptr<ZKNetRequestInfo>> m_records;
    QList<int> m_recordOrder; // least recently used first
};
