#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

// The stand-in for the online service (tests/online/servicestandin.py), run
// with the system's Python for one test program. It serves the JSON API,
// pre-signed upload and media URLs, plain HTTP and TLS on one port of
// 127.0.0.1, and is controlled through JSON lines on its standard input and
// output: state, faults, and the log of the requests it received. The script's
// header lists the control commands and fault switches.
class ZKServiceStandIn
{
public:
    enum class Scheme { Http, Https };

    // One request as the stand-in received it.
    struct Request
    {
        int sequence = -1;
        int connection = -1; // number of the connection it came on, from 1
        bool tls = false;
        QString method;
        QString target; // request target as sent (path and query)
        QString path;
        QByteArray head; // request line and fields, up to and with the blank line
        QByteArray body; // empty when longer than the log's body limit
        qint64 bodySize = 0;
        QString bodyMd5;
        QString action; // "action" of an API request
        bool continueSent = false; // the stand-in answered "100 Continue"
        QJsonObject json() const; // the body as a JSON object
    };

    ZKServiceStandIn();
    ~ZKServiceStandIn(); // terminates the process, then kills it

    ZKServiceStandIn(const ZKServiceStandIn &) = delete;
    ZKServiceStandIn &operator=(const ZKServiceStandIn &) = delete;

    // Makes the certificates and starts the server; false with errorString().
    bool start();
    QString errorString() const { return m_error; }

    quint16 port() const { return m_port; }
    // A port of 127.0.0.1 that refuses every connection.
    quint16 closedPort() const { return m_closedPort; }
    // "https://127.0.0.1:<port><path>" (or http).
    QString url(const QString &path = QStringLiteral("/api.php"), Scheme scheme = Scheme::Https) const;
    // The same on the closed port.
    QString refusedUrl(const QString &path = QStringLiteral("/api.php"), Scheme scheme = Scheme::Https) const;

    QString caCertificatePath() const { return m_caPath; }
    // Adds the test CA to the trusted authorities of Qt's default TLS
    // configuration, which every socket of the process starts from.
    void trustCertificateAuthority() const;
    // start(), then trustCertificateAuthority(): the set-up of a test
    // program that talks to the stand-in.
    bool startTrusted();

    // One control command; the stand-in's reply, {"ok": false, "error": ...}
    // when it failed or did not answer.
    QJsonObject command(const QJsonObject &command);
    bool reset();
    // Adds users, videos, projects, passcodes, the update answer; the reply
    // holds the ids made.
    QJsonObject seed(const QJsonObject &data);
    bool addFault(const QJsonObject &fault);
    bool clearFaults();
    // A session id of the user, made without a request.
    QString newSession(const QString &user);
    // Requests received from number `since` on.
    QList<Request> requests(int since = 0);
    int requestCount();
    int connectionCount();
    int tlsFailureCount();
    // The most requests of an API action that were being answered at once
    // since the start or the last clearLog().
    int maxInFlight(const QString &action);
    bool clearLog();
    QJsonObject state();
    // A pre-signed URL of a video's bytes (source 1 the original).
    QString mediaUrl(int videoId, int source = 1, int lifetimeS = 1800, Scheme scheme = Scheme::Http);

    // Bytes [start, start + length) of a synthetic media file.
    static QByteArray syntheticBytes(qint64 start, qint64 length);
    // MD5 of the UTF-8 password, as the login sends it.
    static QString passwordMd5(const QString &password);

private:
    bool readLine(QByteArray &line, int timeoutMs);
    QJsonObject logReply(int since);

    QProcess m_process;
    QString m_error;
    quint16 m_port = 0;
    quint16 m_closedPort = 0;
    QString m_caPath;
};
