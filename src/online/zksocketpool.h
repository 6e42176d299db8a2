#pragma once

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

// Connections to one web server opened ahead of time, so that a range request
// goes out over a connection that is already established. A taken connection
// belongs to the caller, who uses it for one request and deletes it; the pool
// opens a replacement each time one is taken or a pooled one disconnects.
//
// The pool, its sockets and its timer belong to the thread that made the pool
// and are used only there; their notifications arrive while that thread
// processes events.
class ZKSocketPool : public QObject
{
    Q_OBJECT

public:
    // How long connectToUrl() waits for a first connection by default.
    static constexpr int kConnectLimitMs = 20000;
    // Interval of the check that replaces dead pooled connections.
    static constexpr int kKeepAliveIntervalMs = 10000;

    explicit ZKSocketPool(QObject *parent = nullptr);
    // closeAll().
    ~ZKSocketPool() override;

    // Remembers the server (scheme http or https in any letter case, host and
    // port; 443 or 80 when the URL has none), opens `count` connections and
    // waits until the first has connected or failed, at most the connect
    // limit. True when at least one connection is established then. False
    // without opening anything when the pool already holds sockets, the
    // count is below 1 or the URL is not an http or https URL with a host.
    bool connectToUrl(const QString &url, int count);
    // The first established connection, which the caller owns from now on;
    // a replacement is opened. Null when none is established.
    QAbstractSocket *takeSocket();
    // Pooled sockets in the connected state.
    int connectedCount() const;
    // Stops the timer and deletes every pooled socket.
    void closeAll();

    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    bool isSecure() const { return m_secure; }
    // For tests: the limit of connectToUrl().
    void setConnectLimitMs(int limitMs) { m_connectLimitMs = limitMs; }

signals:
    void socketConnected();
    void socketError(QAbstractSocket::SocketError error);

public slots:
    // Replaces pooled sockets that are no longer connected. It writes
    // nothing: bytes on an idle HTTP connection would be a malformed request.
    // The sockets' TCP keep-alive keeps idle connections open.
    void sendKeepAlive();
    void onEncrypted();
    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    // Opens sockets until the pool holds the wanted count.
    void updateSockets();

private:
    // Removes the socket from the list and the pool's connections; deleted later.
    void dropSocket(QAbstractSocket *socket);

    QList<QAbstractSocket *> m_sockets;
    QString m_host;
    quint16 m_port = 0;
    bool m_secure = false;
    int m_wantedCount = 0;
    int m_connectLimitMs = kConnectLimitMs;
    QTimer m_keepAliveTimer;
};
