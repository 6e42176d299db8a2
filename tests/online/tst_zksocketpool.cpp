/*
 * Tests ZKSocketPool, which opens a given number of connections to a URL's host and port before
 * use and hands them out through takeSocket(). The tests show connectToUrl returning with a socket
 * already connected on success, and returning false on bad arguments, on a second call, on refused
 * connections, and on a TLS handshake that stalls past the limit. A taken socket belongs to the
 * caller and the pool opens a replacement; sockets closed by the server are replaced too, while
 * failed ones are not. SilentServer lets the tests count connections and received bytes.
 */
#include <QtTest>

#include "zkservicestandin.h"
#include "zksocketpool.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// A server on loopback that accepts connections, counts the bytes it
// receives and never answers.
class SilentServer : public QObject
{
public:
    SilentServer()
    {
        // Drains every pending connection per signal. QTcpServer parents each accepted socket, so
        // they are deleted with the server.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_connections.append(socket);
                connect(socket, &QTcpSocket::readyRead, this,
                        [this, socket] { m_receivedBytes += socket->readAll().size(); });
            }
        });
    }
    // Port 0 by default, so the system picks a free port, which port() reports.
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    qint64 receivedBytes() const { return m_receivedBytes; }
    int connectionCount() const { return int(m_connections.size()); }
    // Closes every accepted connection from the server's side.
    void closeConnections()
    {
        // The pool sees each socket disconnect from the server's side.
        for (QTcpSocket *socket : std::as_const(m_connections))
            socket->close();
    }

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_connections;
    qint64 m_receivedBytes = 0;
};

} // namespace

class TestZKSocketPool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectsToTheUrlsPort_data();
    void connectsToTheUrlsPort();
    void refusals_data();
    void refusals();
    void secondConnectOpensNothing();
    void takingTheOnlySocket();
    void refusedServerFails();
    void silentTlsServerEndsAtTheLimit();
    void idlePoolWritesNothingAndReplacesClosedSockets();

private:
    ZKServiceStandIn m_standIn;
};

void TestZKSocketPool::initTestCase()
{
    QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
}

void TestZKSocketPool::connectsToTheUrlsPort_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("secure");
    // The path and query are ignored; only the scheme, host and port matter to the pool.
    const QString https = m_standIn.url(QStringLiteral("/media/1?sig=abc"));
    const QString http = m_standIn.url(QStringLiteral("/media/1"), ZKServiceStandIn::Scheme::Http);
    QTest::newRow("https") << https << true;
    QTest::newRow("http") << http << false;
    // The scheme is matched case-insensitively.
    QTest::newRow("capital scheme") << QString(http).replace(QStringLiteral("http:"), QStringLiteral("HTTP:")) << false;
    QTest::newRow("capital secure scheme") << QString(https).replace(QStringLiteral("https:"), QStringLiteral("HttpS:"))
                                           << true;
}

void TestZKSocketPool::connectsToTheUrlsPort()
{
    QFETCH(QString, url);
    QFETCH(bool, secure);
    const int before = m_standIn.connectionCount();
    ZKSocketPool pool;
    QVERIFY(pool.connectToUrl(url, 3));
    QCOMPARE(pool.isSecure(), secure);
    QCOMPARE(pool.port(), m_standIn.port());
    QCOMPARE(pool.host(), QStringLiteral("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(pool.connectedCount(), 3, 30000);
    // At least, because connections from earlier tests are counted too.
    QTRY_VERIFY_WITH_TIMEOUT(m_standIn.connectionCount() >= before + 3, 30000);
    QAbstractSocket *socket = pool.takeSocket();
    QVERIFY(socket);
    QCOMPARE(socket->peerPort(), m_standIn.port());
    // A secure pool hands out QSslSocket objects and a plain one does not.
    QCOMPARE(qobject_cast<QSslSocket *>(socket) != nullptr, secure);
    // TCP keep-alive is on for the native socket.
    QVERIFY(socket->socketOption(QAbstractSocket::KeepAliveOption).toInt() != 0);
    // A taken socket is the caller's to delete.
    delete socket;
}

void TestZKSocketPool::refusals_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("count");
    const QString http = m_standIn.url(QStringLiteral("/"), ZKServiceStandIn::Scheme::Http);
    // The count must be positive, the scheme http or https, and the URL must have a host.
    QTest::newRow("count 0") << http << 0;
    QTest::newRow("negative count") << http << -1;
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1:%1/").arg(m_standIn.port()) << 1;
    QTest::newRow("no host") << QStringLiteral("http:///file") << 1;
    QTest::newRow("not a URL") << QStringLiteral("just words") << 1;
}

void TestZKSocketPool::refusals()
{
    QFETCH(QString, url);
    QFETCH(int, count);
    ZKSocketPool pool;
    QVERIFY(!pool.connectToUrl(url, count));
    QCOMPARE(pool.connectedCount(), 0);
    // An empty pool returns null.
    QVERIFY(!pool.takeSocket());
}

void TestZKSocketPool::secondConnectOpensNothing()
{
    SilentServer server;
    QVERIFY(server.listen());
    ZKSocketPool pool;
    QVERIFY(pool.connectToUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.port()), 2));
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 2, 30000);
    // A pool that is already connected refuses a second connectToUrl and opens nothing more; after
    // the wait the server still counts 2.
    QVERIFY(!pool.connectToUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.port()), 2));
    QTest::qWait(200);
    QCOMPARE(server.connectionCount(), 2);
}

void TestZKSocketPool::takingTheOnlySocket()
{
    SilentServer server;
    QVERIFY(server.listen());
    ZKSocketPool pool;
    QVERIFY(pool.connectToUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.port()), 1));
    QAbstractSocket *first = pool.takeSocket();
    QVERIFY(first);
    QCOMPARE(first->state(), QAbstractSocket::ConnectedState);
    // The replacement has not connected yet: no events ran since.
    QVERIFY(!pool.takeSocket());
    QTRY_COMPARE_WITH_TIMEOUT(pool.connectedCount(), 1, 30000);
    QAbstractSocket *second = pool.takeSocket();
    QVERIFY(second);
    QVERIFY(second != first);
    // Taken sockets are the caller's: closing the pool leaves them alone.
    pool.closeAll();
    QCOMPARE(first->state(), QAbstractSocket::ConnectedState);
    delete first;
    delete second;
}

void TestZKSocketPool::refusedServerFails()
{
    ZKSocketPool pool;
    QSignalSpy errors(&pool, &ZKSocketPool::socketError);
    // Fails when every connection is refused; each failed socket then reports socketError.
    QVERIFY(!pool.connectToUrl(m_standIn.refusedUrl(QStringLiteral("/"), ZKServiceStandIn::Scheme::Http), 3));
    // Failed sockets are not replaced: the pool empties.
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 3, 30000);
    QCOMPARE(errors.first().first().value<QAbstractSocket::SocketError>(), QAbstractSocket::ConnectionRefusedError);
    // The short wait shows that no retries follow the three errors.
    QTest::qWait(100);
    QCOMPARE(errors.count(), 3);
    QVERIFY(!pool.takeSocket());
}

void TestZKSocketPool::silentTlsServerEndsAtTheLimit()
{
    // TCP connects, but the TLS handshake never gets an answer.
    SilentServer server;
    QVERIFY(server.listen());
    ZKSocketPool pool;
    // The limit covers the connection including the TLS handshake, so the call gives up after 300
    // ms.
    pool.setConnectLimitMs(300);
    QVERIFY(!pool.connectToUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.port()), 2));
    QCOMPARE(pool.connectedCount(), 0);
    QVERIFY(!pool.takeSocket());
}

// Idle pooled connections get no bytes: four zero bytes would be a malformed
// request that a server answers with 400 and a close. A connection the server
// closes is replaced.
void TestZKSocketPool::idlePoolWritesNothingAndReplacesClosedSockets()
{
    SilentServer server;
    QVERIFY(server.listen());
    ZKSocketPool pool;
    QVERIFY(pool.connectToUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.port()), 2));
    QTRY_COMPARE_WITH_TIMEOUT(pool.connectedCount(), 2, 30000);
    // Longer than the interval of the pool's timer.
    QTest::qWait(ZKSocketPool::kKeepAliveIntervalMs + 1500);
    QCOMPARE(server.receivedBytes(), qint64(0));
    QCOMPARE(pool.connectedCount(), 2);

    server.closeConnections();
    // Two original connections plus two replacements opened after the server closed the first
    // pair.
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 4, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(pool.connectedCount(), 2, 30000);
    QCOMPARE(server.receivedBytes(), qint64(0));
}

// No widgets are used here, so no QApplication is needed.
QTEST_GUILESS_MAIN(TestZKSocketPool)
#include "tst_zksocketpool.moc"
