// The stand-in for the online service, checked through Qt's own HTTP client,
// independently of the program's client.

#include <QtTest>

#include "zkservicestandin.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// Tests ZKServiceStandIn directly through QNetworkAccessManager. It covers login and project
// listing, passcodes and clock-driven expiry, and chunked gzip replies. It also covers signed
// ranged media GETs past 4 GiB, part uploads with Expect: 100-continue, injected faults, an
// untrusted certificate and a refused port. api() posts compact JSON to /api.php, and waitFor()
// blocks on the reply, copying status, error, body and headers into an Answer. init() resets and
// reseeds the server before each test. It also clears Qt's connection cache so no kept-alive
// connection from an earlier test is reused.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// A copy of a finished reply's results, so checks can run after the reply has been handed to
// deleteLater.
struct Answer
{
    int httpStatus = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &pair : headers) {
            // Header names compare case-insensitively, which the lower_case fault relies on; the
            // first match wins and a missing header gives an empty array.
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return pair.second;
        }
        return QByteArray();
    }
};

Answer waitFor(QNetworkReply *reply)
{
    Answer answer;
    // A reply that has already finished will not emit finished again, so waiting on it would sit
    // out the whole 60 seconds.
    if (!reply->isFinished()) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(60000);
    }
    // The status is 0 when no HTTP response arrived, as with a refused connection or a failed
    // handshake, because an invalid attribute converts to 0.
    answer.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.body = reply->readAll();
    answer.headers = reply->rawHeaderPairs();
    // The reply is freed on a later event-loop pass, after everything needed has been copied out.
    reply->deleteLater();
    return answer;
}

} // namespace

class TestZKServiceStandIn : public QObject
{
    Q_OBJECT

    ZKServiceStandIn m_standIn;
    QNetworkAccessManager *m_manager = nullptr;

    // HTTPS is the default; the chunked and no-length cases pass Scheme::Http explicitly.
    Answer api(const QJsonObject &request, ZKServiceStandIn::Scheme scheme = ZKServiceStandIn::Scheme::Https)
    {
        QNetworkRequest post(QUrl(m_standIn.url(QStringLiteral("/api.php"), scheme)));
        post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        return waitFor(m_manager->post(post, QJsonDocument(request).toJson(QJsonDocument::Compact)));
    }

    QString login(const QString &user, const QString &password)
    {
        // Only passwordMd5 of the password is sent; a failed login has no sessid key, so the
        // result is an empty string.
        return api({{"action", "login"}, {"user", user}, {"password", ZKServiceStandIn::passwordMd5(password)}})
            .json()
            .value(QStringLiteral("sessid"))
            .toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standIn.start(), qPrintable(m_standIn.errorString()));
        // Must come before any HTTPS request, or m_manager's TLS verification would reject the
        // server.
        m_standIn.trustCertificateAuthority();
        m_manager = new QNetworkAccessManager(this);
    }

    void init()
    {
        QVERIFY(m_standIn.reset());
        // The video's synthetic media is 5000000000 bytes, above 4 GiB, which
        // rangedGetBeyondFourGiB reads from; the project's "video": 0 refers to that first video.
        QVERIFY(!m_standIn.seed(parse(R"({
            "users": [{"name": "Ann", "password": "ann-pw", "time_left": 600},
                      {"name": "bob", "password": "bob-pw"}],
            "videos": [{"owner": "Ann", "media": {"synthetic": 5000000000}, "local_path": "/v/big.mp4"}],
            "projects": [{"owner": "Ann", "uuid": "p-uuid", "title": "First", "video": 0,
                          "userfiles": [{"owner": "Ann", "data": "Q01QMA=="}]}]})")).isEmpty());
        // Without this, a connection kept alive by an earlier test could carry over into a freshly
        // reset server or a test that injects connection faults.
        m_manager->clearConnectionCache();
    }

    void loginAndSeededProject()
    {
        const Answer wrong = api({{"action", "login"}, {"user", "ann"}, {"password", ZKServiceStandIn::passwordMd5("x")}});
        QCOMPARE(wrong.httpStatus, 200);
        // API errors arrive as an "error" code inside a 200 reply, not as an HTTP status.
        QCOMPARE(wrong.json().value("error").toInt(), 2);

        // "ann" logs in as the seeded "Ann", so user names match regardless of case.
        const QString sessid = login(QStringLiteral("ann"), QStringLiteral("ann-pw"));
        QVERIFY(!sessid.isEmpty());
        const Answer list = api({{"action", "prjList"}, {"sessid", sessid}});
        QCOMPARE(list.json().value("action").toString(), QStringLiteral("prjList"));
        QCOMPARE(list.json().value("error").toInt(), 0);
        const QJsonArray projects = list.json().value("projects").toArray();
        QCOMPARE(projects.size(), 1);
        QCOMPARE(projects.at(0)["title"].toString(), QStringLiteral("First"));
        QCOMPARE(projects.at(0)["prjid"]["uuid"].toString(), QStringLiteral("p-uuid"));
        QCOMPARE(projects.at(0)["owner"].toString(), QStringLiteral("Ann"));

        // The other user reaches nothing; no session is an invalid session.
        const QString bob = login(QStringLiteral("bob"), QStringLiteral("bob-pw"));
        QCOMPARE(api({{"action", "prjList"}, {"sessid", bob}}).json().value("projects").toArray().size(), 0);
        // A request with no sessid is rejected with error 3.
        QCOMPARE(api({{"action", "prjList"}}).json().value("error").toInt(), 3);

        // The stand-in logged the requests as they came, over TLS.
        const QList<ZKServiceStandIn::Request> requests = m_standIn.requests();
        // Six requests: the wrong login, Ann's login, her prjList, Bob's login, his prjList and
        // the sessionless prjList, so index 1 is Ann's successful login.
        QCOMPARE(requests.size(), 6);
        QCOMPARE(requests.at(1).action, QStringLiteral("login"));
        QVERIFY(requests.at(1).tls);
        QCOMPARE(requests.at(1).method, QStringLiteral("POST"));
        QVERIFY(requests.at(1).head.startsWith("POST /api.php HTTP/1.1\r\n"));
        QVERIFY(requests.at(1).head.endsWith("\r\n\r\n"));
        QCOMPARE(requests.at(1).json().value("user").toString(), QStringLiteral("ann"));
    }

    void expiredSessionAndPasscodes()
    {
        const QString ann = login(QStringLiteral("ann"), QStringLiteral("ann-pw"));
        const QString bob = login(QStringLiteral("bob"), QStringLiteral("bob-pw"));
        // Expiry times are taken from the server's own clock, which later steps advance with
        // command() instead of waiting.
        const qint64 now = m_standIn.command({{"cmd", "clock"}}).value("now").toInteger();
        const QJsonObject prjid{{"id", QJsonValue::Null}, {"uuid", "p-uuid"}};

        // Only the owner makes passcodes; a passcode is longer than 32 characters.
        QCOMPARE(api({{"action", "passcodeCreate"}, {"sessid", bob}, {"prjid", prjid}, {"flags", "1"},
                      {"expire_ts", QString::number(now + 3600)}})
                     .json()
                     .value("error")
                     .toInt(),
                 14);
        const QString passcode = api({{"action", "passcodeCreate"}, {"sessid", ann}, {"prjid", prjid}, {"flags", "1"},
                                      {"expire_ts", QString::number(now + 3600)}})
                                     .json()
                                     .value("passcode")
                                     .toString();
        QVERIFY(passcode.size() > 32);

        // The same join is sent twice: the first succeeds, and the repeat gives error 17 but still
        // names the project.
        const QJsonObject join{{"action", "prjAddUserfile2"}, {"sessid", bob}, {"passcode", passcode},
                               {"fileuuid", "bob-file"}, {"data", "Q01QMA=="}};
        const QJsonObject joined = api(join).json();
        QCOMPARE(joined.value("error").toInt(), 0);
        QCOMPARE(joined.value("prjid")["uuid"].toString(), QStringLiteral("p-uuid"));
        const QJsonObject again = api(join).json();
        QCOMPARE(again.value("error").toInt(), 17);
        QCOMPARE(again.value("prjid")["uuid"].toString(), QStringLiteral("p-uuid"));
        // Blind through the passcode's flags: bob lists only his own file.
        const QJsonArray files = api({{"action", "prjListUserfiles"}, {"sessid", bob}, {"prjid", prjid}})
                                     .json()
                                     .value("list")
                                     .toArray();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.at(0)["owner"].toString(), QStringLiteral("bob"));
        // The file carries the passcode's flags value 1.
        QCOMPARE(files.at(0)["flags"].toInt(), 1);

        // Advancing 7200 s moves past the passcode's now + 3600 expiry, so using it gives error
        // 28.
        m_standIn.command({{"cmd", "clock"}, {"advance", 7200}});
        QCOMPARE(api({{"action", "prjAddUserfile2"}, {"sessid", ann}, {"passcode", passcode}, {"fileuuid", "x"},
                      {"data", ""}})
                     .json()
                     .value("error")
                     .toInt(),
                 28); // expired
        // A further 86400 s, 93600 s after login in all, leaves Ann's session invalid, hence error
        // 4.
        m_standIn.command({{"cmd", "clock"}, {"advance", 86400}});
        QCOMPARE(api({{"action", "userCreditInfo"}, {"sessid", ann}}).json().value("error").toInt(), 4);
    }

    void chunkedGzipArrivesWhole()
    {
        // Three-byte chunks with chunk extensions and a trailer, all gzipped, must still reach Qt
        // as one complete JSON body.
        QVERIFY(m_standIn.addFault(parse(
            R"({"action":"updateCheck","chunked":true,"gzip":true,"chunk_size":3,"chunk_ext":true,"trailers":{"X-Sum":"1"}})")));
        m_standIn.seed(parse(R"({"update": {"available": 1, "version": 1002003, "build_number": 7, "desc": "Neu"}})"));
        const Answer answer = api({{"action", "updateCheck"}}, ZKServiceStandIn::Scheme::Http);
        QCOMPARE(answer.error, QNetworkReply::NoError);
        QCOMPARE(answer.header("Transfer-Encoding"), QByteArray("chunked"));
        const QJsonObject json = answer.json();
        QCOMPARE(json.value("update_available").toInt(), 1);
        QCOMPARE(json.value("update_version").toInteger(), 1002003);
        // update_desc travels base64-encoded, so it is decoded before comparison with the seeded
        // text.
        QCOMPARE(QByteArray::fromBase64(json.value("update_desc").toString().toLatin1()), QByteArray("Neu"));
    }

    void rangedGetBeyondFourGiB()
    {
        const QString url = m_standIn.mediaUrl(1, 1, 1800, ZKServiceStandIn::Scheme::Https);
        QVERIFY(url.startsWith(QStringLiteral("https://")));
        QNetworkRequest get{QUrl(url)};
        // 4294967455 - 4294967200 + 1 = 256 bytes, starting 96 bytes below 2^32, so the range
        // crosses the 4 GiB boundary of the 5000000000-byte file.
        get.setRawHeader("Range", "bytes=4294967200-4294967455");
        const Answer answer = waitFor(m_manager->get(get));
        QCOMPARE(answer.httpStatus, 206);
        QCOMPARE(answer.header("Content-Range"), QByteArray("bytes 4294967200-4294967455/5000000000"));
        QCOMPARE(answer.header("Content-Length"), QByteArray("256"));
        QCOMPARE(answer.body, ZKServiceStandIn::syntheticBytes(4294967200LL, 256));

        // A link whose signature was changed is refused.
        QNetworkRequest forged{QUrl(url.left(url.size() - 1) + (url.endsWith('0') ? "1" : "0"))};
        QCOMPARE(waitFor(m_manager->get(forged)).httpStatus, 403);
    }

    void partUploadWithContinue()
    {
        const QString ann = login(QStringLiteral("ann"), QStringLiteral("ann-pw"));
        QByteArray part(100000, Qt::Uninitialized);
        // Deterministic, non-constant content: byte 40 is (40 * 7) % 251 = 29.
        for (int i = 0; i < part.size(); ++i)
            part[i] = char((i * 7) % 251);
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash(part, QCryptographicHash::Md5).toHex());

        const QJsonObject init = api({{"action", "videoInitUpload"}, {"sessid", ann}, {"file_extension", "mp4"},
                                      {"path", "/home/ann/clip.mp4"}, {"file_size", "100000"}, {"file_type", "video/mp4"},
                                      {"md5", md5}, {"duration", "12.50"}, {"part_count", "1"}})
                                     .json();
        QCOMPARE(init.value("error").toInt(), 0);
        QCOMPARE(init.value("upload_completed").toInt(), 0);
        const QString uploadId = init.value("upload_id").toString();
        // The numeric video_id is turned into a string because the later requests send every value
        // as a string.
        const QString videoId = QString::number(init.value("video_id").toInt());

        const QString uploadUrl = api({{"action", "videoGetUploadUrl"}, {"sessid", ann}, {"upload_id", uploadId},
                                       {"video_id", videoId}, {"part_number", "1"}, {"part_size", "100000"},
                                       {"part_md5", md5}})
                                      .json()
                                      .value("upload_url")
                                      .toString();
        QVERIFY(uploadUrl.startsWith(m_standIn.url(QStringLiteral("/upload/"))));

        QNetworkRequest put{QUrl(uploadUrl)};
        // The server logs continueSent when it answered this header with 100 Continue.
        put.setRawHeader("Expect", "100-continue");
        const Answer answer = waitFor(m_manager->put(put, part));
        QCOMPARE(answer.httpStatus, 200);
        QCOMPARE(answer.header("ETag"), QByteArray("\"" + md5.toLatin1() + "\""));
        const QList<ZKServiceStandIn::Request> requests = m_standIn.requests();
        QCOMPARE(requests.last().method, QStringLiteral("PUT"));
        QVERIFY(requests.last().continueSent);
        QCOMPARE(requests.last().bodyMd5, md5);

        // The upper-case ETag fault, and a resumed announcement.
        QVERIFY(m_standIn.addFault(parse(R"({"path":"/upload/","etag":"upper"})")));
        QCOMPARE(waitFor(m_manager->put(put, part)).header("ETag"), QByteArray("\"" + md5.toUpper().toLatin1() + "\""));
        const QJsonObject complete = api({{"action", "videoCompleteUpload"}, {"sessid", ann}, {"upload_id", uploadId},
                                          {"video_id", videoId}})
                                         .json();
        QCOMPARE(complete.value("error").toInt(), 0);
        const QString link = api({{"action", "videoGetLink"}, {"sessid", ann}, {"video_id", videoId}, {"source", "1"},
                                  {"duration", "1800"}})
                                 .json()
                                 .value("url")
                                 .toString();
        // The signed link from videoGetLink serves back exactly the uploaded bytes.
        QCOMPARE(waitFor(m_manager->get(QNetworkRequest{QUrl(link)})).body, part);
        const QJsonObject credit = api({{"action", "userCreditInfo"}, {"sessid", ann}}).json();
        // The upload's duration of 12.50 s costs 12 of Ann's seeded 600 seconds.
        QCOMPARE(credit.value("time_left").toInt(), 600 - 12);
    }

    void faultsShowThroughQt()
    {
        QVERIFY(m_standIn.addFault(parse(R"({"action":"updateCheck","status":503,"html":true})")));
        Answer answer = api({{"action", "updateCheck"}});
        QCOMPARE(answer.httpStatus, 503);
        QVERIFY(answer.body.startsWith("<html>"));

        QVERIFY(m_standIn.addFault(parse(R"({"action":"updateCheck","api_error":3})")));
        QCOMPARE(api({{"action", "updateCheck"}}).json().value("error").toInt(), 3);

        // Qt sends a request again once when a kept-alive connection closes early.
        // Qt sends a request again when a kept-alive connection closes early:
        // the fault stays until it is cleared.
        QVERIFY(m_standIn.addFault(parse(R"({"action":"updateCheck","close_after":60,"count":-1})")));
        // A one-shot fault would be used up by the first attempt and the retry would succeed; with
        // count -1 every retry is cut off, so the error reaches the caller.
        QVERIFY(api({{"action", "updateCheck"}}).error != QNetworkReply::NoError);
        // Clearing is required here because a count of -1 never runs out by itself.
        QVERIFY(m_standIn.clearFaults());

        QVERIFY(m_standIn.addFault(parse(R"({"action":"updateCheck","no_length":true,"lower_case":true})")));
        answer = api({{"action", "updateCheck"}}, ZKServiceStandIn::Scheme::Http);
        QCOMPARE(answer.error, QNetworkReply::NoError);
        QCOMPARE(answer.json().value("action").toString(), QStringLiteral("updateCheck"));
        // Without Content-Length the body ends when the connection closes, and Qt still hands over
        // the whole JSON.
        QVERIFY(answer.header("Content-Length").isEmpty());

        // Faults are used up; the next request is served normally.
        QCOMPARE(api({{"action", "updateCheck"}}).httpStatus, 200);
    }

    void untrustedCertificateFails()
    {
        // A connection-level fault: the TLS handshake fails before any HTTP request is read, so
        // nothing is logged as a request.
        QVERIFY(m_standIn.addFault(parse(R"({"connection":true,"cert":"untrusted"})")));
        const Answer answer = api({{"action", "updateCheck"}});
        QCOMPARE(answer.error, QNetworkReply::SslHandshakeFailedError);
        // The server counts the failed handshake on its own side and may do so after Qt has
        // already reported the error, hence the polling wait.
        QTRY_COMPARE_WITH_TIMEOUT(m_standIn.tlsFailureCount(), 1, 30000);
        QCOMPARE(m_standIn.requestCount(), 0);
    }

    void closedPortRefuses()
    {
        QNetworkRequest post(QUrl(m_standIn.refusedUrl(QStringLiteral("/api.php"), ZKServiceStandIn::Scheme::Http)));
        post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // Nothing listens on refusedUrl's port, so Qt reports ConnectionRefusedError rather than
        // an HTTP status.
        QCOMPARE(waitFor(m_manager->post(post, QByteArray("{}"))).error, QNetworkReply::ConnectionRefusedError);
    }
};

// No widgets are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestZKServiceStandIn)
#include "tst_zkservicestandin.moc"
