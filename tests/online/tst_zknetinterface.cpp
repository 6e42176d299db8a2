/*
 * Online tests of ZKNetInterface against m_standIn, a local ZKServiceStandIn server that is seeded
 * with data and can inject one fault per request. The fixture helpers record monitor callbacks per
 * request id, 'S' from onRequestStarted and 'I' from onRequestInfo, and LogCapture collects Qt log
 * messages into a global list. initTestCase starts the server, seeds it and registers the monitor
 * for the whole run. init clears faults, recorded calls, the cache folder, the comm log path and
 * the wait timeout before each test. The tests cover transport outcomes and their status codes,
 * exact request bytes, URL handling, the plain-http rule, memory bounds, record eviction, events,
 * deletion while running and use from several threads.
 */
#include <QtTest>

#include "tst_zknetinterface_fixture.h"
#include "zksession.h"
#include "zktestutils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <sys/resource.h>

using ZKNet::KLID;

namespace {

// Malformed JSON gives an empty object, which is then passed on unchanged.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The mutex guards gLogLines because the message handler runs in whichever thread logs.
QMutex gLogMutex;
QStringList gLogLines;

// On Linux ru_maxrss is the peak resident size in KiB. It never falls, so differences measure how
// far the peak grew.
qint64 peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// ---- helpers of the fixture

void RecordingMonitor::onRequestStarted(const ZKNetRequestInfo &info)
{
    QMutexLocker locker(&m_mutex);
    // Stores the kind letter, a copy of the info and whether its socket pointer was live at that
    // moment. The mutex is needed because requests sent from other threads call in too.
    m_calls.append({'S', info, !info.socket.isNull()});
}

void RecordingMonitor::onRequestInfo(const ZKNetRequestInfo &info)
{
    QMutexLocker locker(&m_mutex);
    m_calls.append({'I', info, !info.socket.isNull()});
}

// Joins the kinds for one id in arrival order, for example "SI" for a start followed by an info
// call. An id that was never seen gives an empty string.
QString RecordingMonitor::callsOf(int requestId) const
{
    QMutexLocker locker(&m_mutex);
    QString kinds;
    for (const Call &call : m_calls) {
        if (call.info.id == requestId)
            kinds += QLatin1Char(call.kind);
    }
    return kinds;
}

// Returns a copy so callers can read it without holding the lock.
QList<RecordingMonitor::Call> RecordingMonitor::calls() const
{
    QMutexLocker locker(&m_mutex);
    return m_calls;
}

void RecordingMonitor::clear()
{
    QMutexLocker locker(&m_mutex);
    m_calls.clear();
}

// Clears lines from earlier captures before installing the handler. Captured messages are not
// passed on to the previous handler, which the destructor restores.
LogCapture::LogCapture()
{
    QMutexLocker locker(&gLogMutex);
    gLogLines.clear();
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList LogCapture::lines() const
{
    QMutexLocker locker(&gLogMutex);
    return gLogLines;
}

void LogCapture::handler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker locker(&gLogMutex);
    gLogLines.append(message);
}

ZKNetRequest TestZKNetInterface::request(const QString &action, const QMap<QString, QString> &params)
{
    ZKNetRequest request;
    request.action = action;
    request.params = params;
    return request;
}

// Each call uses a fresh client, and an empty url selects m_standIn.url(). A null record is
// returned as a default ZKNetRequestInfo.
ZKNetRequestInfo TestZKNetInterface::sendAndWait(const ZKNetRequest &request, const QString &url)
{
    ZKNetInterface client;
    client.setServerUrl(url.isEmpty() ? m_standIn.url() : url);
    const ZKNetRequestInfo *record = client.sendRequestAndWait(request);
    return record ? *record : ZKNetRequestInfo();
}

QString TestZKNetInterface::login()
{
    return sendAndWait(request(QStringLiteral("login"), {{QStringLiteral("user"), QStringLiteral("ann")},
                                                         {QStringLiteral("password"),
                                                          ZKServiceStandIn::passwordMd5(QStringLiteral("ann-secret"))}}))
        .response.values.value(QStringLiteral("sessid"));
}

void TestZKNetInterface::initTestCase()
{
    QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    const QJsonObject seeded = m_standIn.seed(parse(R"({
        "users": [{"name": "Ann", "password": "ann-secret"}],
        "videos": [{"owner": "Ann", "media": {"synthetic": 4096}, "local_path": "/v/a.mp4"}],
        "projects": [{"owner": "Ann", "title": "Shared", "video": 0}]})"));
    // seed answers with created ids. The first video id and the first project's uuid are kept for
    // later tests.
    m_videoId = seeded.value(QStringLiteral("videos")).toArray().at(0).toInt();
    m_projectUuid = seeded.value(QStringLiteral("projects")).toArray().at(0)[QStringLiteral("uuid")].toString();
    QVERIFY(m_videoId > 0);
    // The monitor stays registered for every test, and init only clears what it has recorded.
    ZKNetInterface::addMonitor(&m_monitor);
}

void TestZKNetInterface::init()
{
    // Without this, a fault added by one test could still be waiting for the next one's request.
    QVERIFY(m_standIn.clearFaults());
    m_monitor.clear();
    ZKNetInterface::setCacheDir(QString());
    ZKNetInterface::setCommLogPath(QString());
    ZKNetInterface::setWaitTimeoutMs(30000);
}

void TestZKNetInterface::cleanupTestCase()
{
    ZKNetInterface::removeMonitor(&m_monitor);
}

// ---- transport

void TestZKNetInterface::transport_data()
{
    // Each row gives the fault JSON for addFault, TLS or plain TCP, the expected status and
    // errorText, the number of requestFinished signals, the monitor kinds and one reply value to
    // check.
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<bool>("https");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("signalCount");
    QTest::addColumn<QString>("monitorCalls");
    QTest::addColumn<QString>("value"); // "key=value" of the reply, or empty

    const QString noError = QStringLiteral("No Error");
    QTest::newRow("200 JSON over TLS") << QByteArray() << true << 0 << noError << 1 << "SI" << "update_available=0";
    QTest::newRow("200 JSON over TCP") << QByteArray() << false << 0 << noError << 1 << "SI" << "update_available=0";
    // In these rows, failures before a usable connection (status 5 or 1) emit no requestFinished
    // and still show "SI". Failures after the connection (status 4, "Connection aborted") emit one
    // signal and show only "S".
    QTest::newRow("untrusted certificate")
        << QByteArray(R"({"connection":true,"cert":"untrusted"})") << true << 5
        << "Failed to validate server's certificate" << 0 << "SI" << "";
    QTest::newRow("dropped during the TLS handshake")
        << QByteArray(R"({"connection":true,"drop":true})") << true << 1 << "Failed to connect to server" << 0 << "SI"
        << "";
    QTest::newRow("dropped after the TCP connection")
        << QByteArray(R"({"connection":true,"drop":true})") << false << 4 << "Connection aborted" << 1 << "S" << "";
    // Status 2 rows have a body that does not parse, and the text also names the HTTP status line.
    QTest::newRow("200 HTML") << QByteArray(R"({"action":"updateCheck","html":true})") << true << 2
                              << "Failed to parse response received from server\nHTTP Status: 200 (OK)" << 1 << "SI"
                              << "";
    QTest::newRow("503 HTML") << QByteArray(R"({"action":"updateCheck","html":true,"status":503})") << false << 2
                              << "Failed to parse response received from server\nHTTP Status: 503 (Service Unavailable)"
                              << 1 << "SI" << "";
    // Status 3 is an HTTP error whose JSON body is still parsed, as the 404 row's reply value
    // shows.
    QTest::newRow("404 with JSON") << QByteArray(R"({"action":"updateCheck","status":404})") << true << 3
                                   << "HTTP Error: 404 (Not Found)" << 1 << "SI" << "update_available=0";
    QTest::newRow("500 with JSON") << QByteArray(R"({"action":"updateCheck","status":500,"gzip":true})") << false
                                   << 3 << "HTTP Error: 500 (Internal Server Error)" << 1 << "SI" << "";
    QTest::newRow("closed mid-body") << QByteArray(R"({"action":"updateCheck","close_after":170})") << true << 4
                                     << "Connection aborted" << 1 << "S" << "";
    QTest::newRow("closed before the head") << QByteArray(R"({"action":"updateCheck","close_after":0})") << false
                                            << 4 << "Connection aborted" << 1 << "S" << "";
    QTest::newRow("chunked and gzip in 1-byte arrivals")
        << QByteArray(R"({"action":"updateCheck","chunked":true,"gzip":true,"chunk_size":5,"drip":1,"drip_ms":2})")
        << true << 0 << noError << 1 << "SI" << "update_version=0";
    QTest::newRow("chunk extensions and trailers")
        << QByteArray(R"({"action":"updateCheck","chunked":true,"chunk_ext":true,"trailers":{"X-Sum":"abc"}})")
        << false << 0 << noError << 1 << "SI" << "update_build_number=0";
    // The first chunk length is indexOf("\r\n\r\n") + 4, so that chunk's data ends in
    // "10\r\n\r\n", whose tail reads like a last-chunk marker. The parser must go by chunk sizes
    // and still reach tail=x.
    const QByteArray body = "{\"action\":\"updateCheck\",\"error\":0,\"n\":10\r\n\r\n,\"tail\":\"x\"}";
    const QJsonObject split{{"action", "updateCheck"},
                            {"chunked", true},
                            {"body", QString::fromLatin1(body)},
                            {"chunks", QJsonArray{int(body.indexOf("\r\n\r\n") + 4)}},
                            {"drip", 1},
                            {"drip_ms", 1}};
    QTest::newRow("chunk data ending in 0 CRLF CRLF")
        << QJsonDocument(split).toJson(QJsonDocument::Compact) << true << 0 << noError << 1 << "SI" << "tail=x";
    // Without a length, the body ends when the server closes. The reply must still parse,
    // including the empty update_desc value.
    QTest::newRow("close-delimited") << QByteArray(R"({"action":"updateCheck","no_length":true})") << false << 0
                                     << noError << 1 << "SI" << "update_desc=";
    QTest::newRow("close-delimited over TLS") << QByteArray(R"({"action":"updateCheck","no_length":true,"drip":40})")
                                              << true << 0 << noError << 1 << "SI" << "update_available=0";
    QTest::newRow("lower-case header names")
        << QByteArray(R"({"action":"updateCheck","lower_case":true,"gzip":true})") << true << 0 << noError << 1 << "SI"
        << "update_available=0";
    QTest::newRow("stall mid-body") << QByteArray(R"({"action":"updateCheck","stall_at":180,"stall_ms":300})") << true
                                    << 0 << noError << 1 << "SI" << "update_available=0";
    // A non-numeric Content-Length is a parse failure (status 2) even though the status line said
    // 200.
    QTest::newRow("bad Content-Length") << QByteArray(R"({"action":"updateCheck","content_length":"12a"})") << false
                                        << 2 << "Failed to parse response received from server\nHTTP Status: 200 (OK)"
                                        << 1 << "SI" << "";
    // The head is refused before its status is recorded, so the text shows status 0 with an empty
    // reason.
    QTest::newRow("head beyond 64 KiB") << QByteArray(R"({"action":"updateCheck","pad_header":70000})") << true << 2
                                        << "Failed to parse response received from server\nHTTP Status: 0 ()" << 1
                                        << "SI" << "";
    // An error number inside a valid reply is not a transport error. Status stays 0, and
    // response.error carries 3, which is checked at the end of transport().
    QTest::newRow("service error 3") << QByteArray(R"({"action":"updateCheck","api_error":3})") << true << 0
                                     << noError << 1 << "SI" << "";
}

void TestZKNetInterface::transport()
{
    QFETCH(QByteArray, fault);
    QFETCH(bool, https);
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(int, signalCount);
    QFETCH(QString, monitorCalls);
    QFETCH(QString, value);

    if (!fault.isEmpty())
        QVERIFY(m_standIn.addFault(parse(fault)));
    ZKNetInterface client;
    client.setServerUrl(m_standIn.url(QStringLiteral("/api.php"),
                                      https ? ZKServiceStandIn::Scheme::Https : ZKServiceStandIn::Scheme::Http));
    QSignalSpy finished(&client, &ZKNetInterface::requestFinished);
    const int id = client.sendRequest(request(QStringLiteral("updateCheck"), {{QStringLiteral("os"), QStringLiteral("Lin")}}));
    QVERIFY(client.waitForRequest(id));
    const ZKNetRequestInfo *record = client.requestInfo(id);
    QVERIFY(record);
    QVERIFY(record->finished);
    QCOMPARE(record->id, id);
    QCOMPARE(record->url, client.serverUrl());
    QCOMPARE(record->status, status);
    QCOMPARE(record->errorText(), text);
    QCOMPARE(record->request.action, QStringLiteral("updateCheck"));
    // The spy count is read after processEvents so that a queued requestFinished has had a chance
    // to arrive.
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), signalCount);
    if (signalCount > 0)
        QCOMPARE(finished.at(0).at(0).toInt(), id);
    QCOMPARE(m_monitor.callsOf(id), monitorCalls);
    if (!value.isEmpty()) {
        QVERIFY(record->response.valid);
        QCOMPARE(record->response.action, QStringLiteral("updateCheck"));
        // "<absent>" as the default tells a missing key apart from a key whose expected value is
        // empty.
        const QStringList pair = value.split(QLatin1Char('='));
        QCOMPARE(record->response.values.value(pair.at(0), QStringLiteral("<absent>")), pair.at(1));
    }
    if (QByteArray(QTest::currentDataTag()) == "service error 3")
        QCOMPARE(record->response.error, 3);
}

// A refused connection is finished as soon as sendRequest returns, with no socket kept, no
// requestFinished even after processEvents, and "SI" recorded. The log tells the TLS and TCP
// connect paths apart.
void TestZKNetInterface::refusedConnectionIsFinishedAtOnce()
{
    ZKNetInterface client;
    client.setServerUrl(m_standIn.refusedUrl(QStringLiteral("/api.php"), ZKServiceStandIn::Scheme::Https));
    QSignalSpy finished(&client, &ZKNetInterface::requestFinished);
    LogCapture log;
    const int id = client.sendRequest(request(QStringLiteral("updateCheck")));
    const ZKNetRequestInfo *record = client.requestInfo(id);
    QVERIFY(record);
    QVERIFY(record->finished);
    QCOMPARE(record->status, 1);
    QCOMPARE(record->errorText(), QStringLiteral("Failed to connect to server"));
    QVERIFY(record->socket.isNull());
    QCOMPARE(m_monitor.callsOf(id), QStringLiteral("SI"));
    QVERIFY(client.waitForRequest(id));
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
    QVERIFY(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("SSL Socket connect failed:")));

    client.setServerUrl(m_standIn.refusedUrl(QStringLiteral("/api.php"), ZKServiceStandIn::Scheme::Http));
    QCOMPARE(client.sendRequestAndWait(request(QStringLiteral("updateCheck")))->status, 1);
    QVERIFY(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("TCP Socket connect failed:")));
}

void TestZKNetInterface::slowerThanTheDeadline()
{
    // The 1.5 s wait is far shorter than the 30 s stall, so waitForRequest gives up while the
    // record is still unfinished and has only "S".
    ZKNetInterface::setWaitTimeoutMs(1500);
    QVERIFY(m_standIn.addFault(parse(R"({"action":"updateCheck","stall_at":20,"stall_ms":30000})")));
    ZKNetInterface client;
    client.setServerUrl(m_standIn.url());
    QSignalSpy finished(&client, &ZKNetInterface::requestFinished);
    const int id = client.sendRequest(request(QStringLiteral("updateCheck")));
    QVERIFY(!client.waitForRequest(id));
    const ZKNetRequestInfo *record = client.requestInfo(id);
    QVERIFY(record);
    QVERIFY(!record->finished);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(m_monitor.callsOf(id), QStringLiteral("S"));

    // Aborting ends it as a closed connection, once.
    QVERIFY(client.abortRequest(id));
    QVERIFY(record->finished);
    QCOMPARE(record->status, 4);
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(m_monitor.callsOf(id), QStringLiteral("S"));
    // A second abort of a finished id still returns true but emits no further signal.
    QVERIFY(client.abortRequest(id));
    QCOMPARE(finished.count(), 1);
}

void TestZKNetInterface::abortAndUnknownIds()
{
    ZKNetInterface client;
    client.setServerUrl(m_standIn.url());
    // An id this client never issued makes all three calls fail or return null.
    QVERIFY(!client.waitForRequest(123456));
    QVERIFY(!client.requestInfo(123456));
    QVERIFY(!client.abortRequest(123456));
    // Ids of another client are unknown here.
    ZKNetInterface other;
    other.setServerUrl(m_standIn.url());
    const ZKNetRequestInfo *record = other.sendRequestAndWait(request(QStringLiteral("updateCheck")));
    QVERIFY(record);
    // Records belong to one client, so another client's ids are unknown here.
    QVERIFY(!client.requestInfo(record->id));
    QVERIFY(!client.waitForRequest(record->id));
}

void TestZKNetInterface::requestBytes()
{
    ZKNetInterface client;
    client.setServerUrl(m_standIn.url(QStringLiteral("/api.php?v=2")));
    // The expected body shows "Sessid" sent as "sessid", keys in sorted order, an id of -1 written
    // as null beside its uuid, and the int list as an array.
    ZKNetRequest sent = request(QStringLiteral("prjList"), {{QStringLiteral("Sessid"), QStringLiteral("s")},
                                                            {QStringLiteral("title"), QStringLiteral("Größe")}});
    sent.idParams.insert(QStringLiteral("prjid"), KLID(-1, QStringLiteral("u")));
    sent.intListParams.insert(QStringLiteral("video_ids"), {4, 2});
    // The explicit length keeps the leading NUL byte. The extra bytes follow the JSON raw, and
    // Content-Length counts both parts.
    const QByteArray extra("\x00\x01 tail", 7);
    const int before = m_standIn.requestCount();
    const int id = client.sendRequest(sent, extra);
    QVERIFY(client.waitForRequest(id));

    const QByteArray json = QStringLiteral(R"({"action":"prjList","prjid":{"id":null,"uuid":"u"},"sessid":"s","title":"Größe","video_ids":[4,2]})")
                                .toUtf8();
    // The server receives the head byte for byte, so header order and spelling must match exactly.
    const QByteArray head = "POST /api.php?v=2 HTTP/1.1\r\n"
                            "User-Agent: Kelvane\r\n"
                            "Host: 127.0.0.1:"
        + QByteArray::number(m_standIn.port())
        + "\r\n"
          "Connection: keep-alive\r\n"
          "Accept-Encoding: gzip\r\n"
          "Content-Type: application/json\r\n"
          "Content-Length: "
        + QByteArray::number(json.size() + extra.size())
        + "\r\n"
          "Accept: */*\r\n"
          "\r\n";
    const QList<ZKServiceStandIn::Request> received = m_standIn.requests(before);
    QCOMPARE(received.size(), 1);
    // m_standIn.url() without a scheme argument gives a TLS address, as the tls flag shows.
    QVERIFY(received.at(0).tls);
    QCOMPARE(received.at(0).head, head);
    QCOMPARE(received.at(0).body, json + extra);
}

void TestZKNetInterface::urlForms_data()
{
    QTest::addColumn<QString>("url"); // %1: the stand-in's port
    QTest::addColumn<QString>("target"); // empty: nothing may reach the stand-in
    QTest::addColumn<int>("status");

    // A URL without a path is sent to "/", and the reply there does not parse (status 2).
    QTest::newRow("no path") << "http://127.0.0.1:%1" << "/" << 2;
    QTest::newRow("query kept") << "http://127.0.0.1:%1/api.php?x=1&y=%20" << "/api.php?x=1&y=%20" << 0;
    QTest::newRow("fragment dropped") << "http://127.0.0.1:%1/api.php#part" << "/api.php" << 0;
    QTest::newRow("upper-case scheme") << "HTTPS://127.0.0.1:%1/api.php" << "/api.php" << 0;
    QTest::newRow("mixed-case scheme") << "Http://127.0.0.1:%1/api.php" << "/api.php" << 0;
    // Rows with an empty target must fail with status 1 without opening any connection, and they
    // log "Cannot connect".
    QTest::newRow("other scheme") << "ftp://127.0.0.1:%1/api.php" << "" << 1;
    QTest::newRow("no host") << "https:///api.php" << "" << 1;
}

void TestZKNetInterface::urlForms()
{
    QFETCH(QString, url);
    QFETCH(QString, target);
    QFETCH(int, status);
    const int before = m_standIn.requestCount();
    const int connectionsBefore = m_standIn.connectionCount();
    LogCapture log;
    const ZKNetRequestInfo record =
        sendAndWait(request(QStringLiteral("updateCheck")), url.arg(m_standIn.port()));
    QCOMPARE(record.status, status);
    const QList<ZKServiceStandIn::Request> received = m_standIn.requests(before);
    if (target.isEmpty()) {
        QCOMPARE(received.size(), 0);
        QCOMPARE(m_standIn.connectionCount(), connectionsBefore);
        QVERIFY(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("Cannot connect")));
        return;
    }
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).target, target);
    QVERIFY(received.at(0).head.contains("\r\nHost: 127.0.0.1:" + QByteArray::number(m_standIn.port()) + "\r\n"));
}

// Plain http is expected to pass only for loopback hosts, whether given as names or addresses,
// while https passes for any host.
void TestZKNetInterface::plainHttpOnlyToThisComputer_data()
{
    QTest::addColumn<QString>("url"); // %1: the stand-in's port
    QTest::addColumn<bool>("allowed");

    QTest::newRow("127.0.0.1") << "http://127.0.0.1:%1/api.php" << true;
    QTest::newRow("https anywhere") << "https://h.example:%1/api.php" << true;
    QTest::newRow("https with an address") << "https://192.0.2.7:%1/api.php" << true;
    QTest::newRow("other loopback address") << "http://127.8.9.10:%1/api.php" << true;
    QTest::newRow("localhost") << "http://LocalHost:%1/api.php" << true;
    QTest::newRow("IPv6 loopback") << "http://[::1]:%1/api.php" << true;
    QTest::newRow("host name") << "http://h.example:%1/api.php" << false;
    QTest::newRow("name that begins with localhost") << "http://localhost.h.example:%1/api.php" << false;
    QTest::newRow("name that begins with 127") << "http://127.0.0.1.h.example:%1/api.php" << false;
    QTest::newRow("network address") << "http://192.0.2.7:%1/api.php" << false;
    QTest::newRow("IPv6 network address") << "http://[2001:db8::1]:%1/api.php" << false;
    // Connecting to the any-address reaches this computer's own listeners:
    // without the check the request would go out.
    QTest::newRow("any-address") << "http://0.0.0.0:%1/api.php" << false;
}

void TestZKNetInterface::plainHttpOnlyToThisComputer()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    const QString serviceUrl = url.arg(m_standIn.port());
    // isSchemeAllowed is checked on its own first. Allowed rows stop here, and refused rows also
    // try a real login to show that nothing leaves this computer.
    QCOMPARE(ZKNetInterface::isSchemeAllowed(QUrl(serviceUrl)), allowed);
    if (allowed)
        return;

    const int before = m_standIn.requestCount();
    const int connectionsBefore = m_standIn.connectionCount();
    LogCapture log;
    ZKNetInterface client;
    client.setServerUrl(serviceUrl);
    const int id = client.sendRequest(request(QStringLiteral("login"),
                                              {{QStringLiteral("user"), QStringLiteral("ann")},
                                               {QStringLiteral("password"),
                                                ZKServiceStandIn::passwordMd5(QStringLiteral("ann-secret"))}}));
    const ZKNetRequestInfo *record = client.requestInfo(id);
    QVERIFY(record);
    // Refused before any connection: finished when the call returns.
    QVERIFY(record->finished);
    QCOMPARE(record->status, int(ZKNetRequestInfo::InsecureUrl));
    QVERIFY(record->errorText().contains(QLatin1String("https://")));
    QCOMPARE(m_monitor.callsOf(id), QStringLiteral("SI"));
    QCOMPARE(m_standIn.requests(before).size(), 0);
    QCOMPARE(m_standIn.connectionCount(), connectionsBefore);
    QVERIFY(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("plain http")));
    // The user is told why, not asked to try again.
    QCOMPARE(ZKSession::loginErrorText(*record), record->errorText());
}

void TestZKNetInterface::oversizedBodyKeepsMemoryBounded()
{
    // A length beyond the cap is refused at the head.
    QVERIFY(m_standIn.addFault(parse(R"({"action":"updateCheck","content_length":"314572800"})")));
    ZKNetRequestInfo record = sendAndWait(request(QStringLiteral("updateCheck")));
    QCOMPARE(record.status, 2);
    // httpStatus 200 shows the head was read before the declared length was refused.
    QCOMPARE(record.httpStatus, 200);

    // A small body that inflates to 1 GiB stops at the cap.
    const qint64 before = peakResidentKiB();
    QVERIFY(m_standIn.addFault(parse(R"({"action":"updateCheck","gzip_bomb":1073741824})")));
    record = sendAndWait(request(QStringLiteral("updateCheck")));
    QCOMPARE(record.status, 2);
    QVERIFY(!record.response.valid);
    // Growth is computed from the KiB difference, for example 512000 KiB / 1024 = 500 MiB, which
    // is under the 700 MiB bound.
    const qint64 grownMiB = (peakResidentKiB() - before) / 1024;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps up to 256 MiB of freed blocks in quarantine
    // before it reuses them; a body inflated whole would still pass 1 GiB.
    constexpr qint64 allowedMiB = 700 + 256;
#else
    constexpr qint64 allowedMiB = 700;
#endif
    QVERIFY2(grownMiB < allowedMiB, qPrintable(QStringLiteral("peak grew by %1 MiB").arg(grownMiB)));
}

void TestZKNetInterface::recordLimit()
{
    // Requests with cacheKey "cached" are answered from this written cache entry, so they finish
    // without waiting on the network.
    const QString folder = ZKTest::scratchDir() + QStringLiteral("/limit-cache");
    ZKNetInterface::setCacheDir(folder);
    ZKNetInterface::writeCache(QStringLiteral("cached"), R"({"action":"x","error":0})");

    ZKNetInterface client;
    client.setServerUrl(m_standIn.url());
    QVERIFY(m_standIn.addFault(parse(R"({"action":"updateCheck","stall_at":20,"stall_ms":30000})")));
    const int running = client.sendRequest(request(QStringLiteral("updateCheck")));

    ZKNetRequest cached = request(QStringLiteral("x"));
    cached.cacheKey = QStringLiteral("cached");
    QList<int> ids;
    // kRecordLimit + 1 cached requests plus the stalled one make kRecordLimit + 2 records, two
    // over the limit, so the two oldest finished ones are removed.
    for (int i = 0; i < ZKNetInterface::kRecordLimit + 1; ++i)
        ids << client.sendRequest(cached);
    // The running request keeps its record; the two oldest answered ones go.
    QVERIFY(client.requestInfo(running));
    QVERIFY(!client.requestInfo(running)->finished);
    QVERIFY(!client.requestInfo(ids.at(0)));
    QVERIFY(!client.requestInfo(ids.at(1)));
    QVERIFY(client.requestInfo(ids.at(2)));
    // Asking marks a record as used: the next one drops ids[3], not ids[2].
    ids << client.sendRequest(cached);
    QVERIFY(client.requestInfo(ids.at(2)));
    QVERIFY(!client.requestInfo(ids.at(3)));
    // Aborting the stalled request keeps it from running on past the test.
    QVERIFY(client.abortRequest(running));
}

void TestZKNetInterface::requestInfoEvent()
{
    // The event type lies in the user range and is the same on every call.
    const QEvent::Type type = ZKNetInterface::RequestInfoEvent::eventType();
    QVERIFY(type >= QEvent::User);
    QCOMPARE(ZKNetInterface::RequestInfoEvent::eventType(), type);

    QVERIFY(m_standIn.addFault(parse(R"({"action":"updateCheck","stall_at":20,"stall_ms":30000})")));
    ZKNetInterface client;
    client.setServerUrl(m_standIn.url());
    const int id = client.sendRequest(request(QStringLiteral("updateCheck")));
    const ZKNetRequestInfo *record = client.requestInfo(id);
    // So far only the start call has reached the monitor, and the socket was live when it did.
    QVERIFY(record && !record->socket.isNull());
    const QList<RecordingMonitor::Call> calls = m_monitor.calls();
    QCOMPARE(calls.size(), 1);
    QVERIFY(calls.at(0).hadSocket);

    // The event carries a copy of the info with its socket cleared, while the client's record
    // keeps its socket.
    const ZKNetInterface::RequestInfoEvent event(*record);
    QCOMPARE(event.type(), type);
    QCOMPARE(event.info().id, id);
    QCOMPARE(event.info().request.action, QStringLiteral("updateCheck"));
    QVERIFY(event.info().socket.isNull());
    QVERIFY(!record->socket.isNull());
    QVERIFY(client.abortRequest(id));
}

void TestZKNetInterface::destroyedWhileRunning()
{
    QVERIFY(m_standIn.addFault(parse(R"({"action":"updateCheck","stall_at":20,"stall_ms":30000})")));
    auto *client = new ZKNetInterface;
    client->setServerUrl(m_standIn.url(QStringLiteral("/api.php"), ZKServiceStandIn::Scheme::Http));
    QSignalSpy finished(client, &ZKNetInterface::requestFinished);
    const int id = client->sendRequest(request(QStringLiteral("updateCheck")));
    QPointer<QAbstractSocket> socket = client->requestInfo(id)->socket;
    QVERIFY(!socket.isNull());
    // Deleting a client with a running request emits no requestFinished and leaves the socket
    // disconnected. The socket object goes away later, while QTRY runs the event loop.
    delete client;
    QCOMPARE(finished.count(), 0);
    QVERIFY(socket->state() == QAbstractSocket::UnconnectedState);
    QTRY_VERIFY_WITH_TIMEOUT(socket.isNull(), 30000);
}

void TestZKNetInterface::distinctIdsInThreads()
{
    // One thread uses plain http and the other TLS, each with its own client, yet all 30 ids must
    // be distinct and none may be -1.
    constexpr int kPerThread = 15;
    QList<int> ids[2];
    QList<int> statuses[2];
    QThread *threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] = QThread::create([this, t, &ids, &statuses] {
            ZKNetInterface client;
            client.setServerUrl(m_standIn.url(QStringLiteral("/api.php"), t == 0 ? ZKServiceStandIn::Scheme::Http
                                                                                   : ZKServiceStandIn::Scheme::Https));
            for (int i = 0; i < kPerThread; ++i) {
                const ZKNetRequestInfo *record = client.sendRequestAndWait(request(QStringLiteral("updateCheck")));
                ids[t] << (record ? record->id : -1);
                statuses[t] << (record ? record->status : -1);
            }
        });
        threads[t]->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(120000));
        delete thread;
    }
    QSet<int> unique;
    for (int t = 0; t < 2; ++t) {
        QCOMPARE(ids[t].size(), kPerThread);
        QCOMPARE(statuses[t], QList<int>(kPerThread, 0));
        for (int id : std::as_const(ids[t]))
            unique.insert(id);
    }
    // Thirty distinct ids show that ids are unique across clients in different threads, not just
    // within one client.
    QCOMPARE(unique.size(), 2 * kPerThread);
    QVERIFY(!unique.contains(-1));
    // Each request reached the monitor twice, from its own thread.
    for (int id : std::as_const(unique))
        QCOMPARE(m_monitor.callsOf(id), QStringLiteral("SI"));
}

namespace {

// Counts every callback and, separately, those that arrive after removed is set.
class WatchMonitor : public ZKNetMonitor
{
public:
    void onRequestStarted(const ZKNetRequestInfo &) override { count(); }
    void onRequestInfo(const ZKNetRequestInfo &) override { count(); }
    void count()
    {
        if (removed)
            ++lateCalls;
        ++calls;
    }
    std::atomic<bool> removed{false};
    std::atomic<int> calls{0};
    std::atomic<int> lateCalls{0};
};

} // namespace

void TestZKNetInterface::monitorRemovedWhileAnotherThreadSends()
{
    WatchMonitor watch;
    ZKNetInterface::addMonitor(&watch);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    QThread *sender = QThread::create([this, &stop, &sent] {
        ZKNetInterface client;
        client.setServerUrl(m_standIn.url(QStringLiteral("/api.php"), ZKServiceStandIn::Scheme::Http));
        while (!stop) {
            client.sendRequestAndWait(request(QStringLiteral("updateCheck")));
            ++sent;
        }
    });
    sender->start();
    QTRY_VERIFY_WITH_TIMEOUT(watch.calls >= 6, 60000);
    // removed is set only after removeMonitor returns, so any call counted late reached the
    // monitor after its removal had completed.
    ZKNetInterface::removeMonitor(&watch);
    watch.removed = true;
    const int sentAtRemoval = sent;
    // Waiting for six more sends after removal gives the sending thread many chances to reach the
    // removed monitor.
    QTRY_VERIFY_WITH_TIMEOUT(sent >= sentAtRemoval + 6, 60000);
    stop = true;
    QVERIFY(sender->wait(60000));
    delete sender;
    QCOMPARE(watch.lateCalls.load(), 0);
}

QTEST_GUILESS_MAIN(TestZKNetInterface)
