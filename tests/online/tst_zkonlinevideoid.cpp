#include "zknetinterface.h"
#include "zkonlinevideoid.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zkstandinsession.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

class TestZKOnlineVideoId : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ZKSession> sessionOf(const QString &user)
    {
        return ZKStandInSession::make(m_standIn, user);
    }

    ZKServiceStandIn m_standIn;
    int m_videoId = -1;
    int m_unfinishedVideoId = -1;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
        // The second video is seeded with completed false, and secondSourceWhenTheFirstGivesNone
        // expects source 1 of it to give no link while source 0 does.
        const QJsonObject made = m_standIn.seed(QJsonDocument::fromJson(R"({
            "users": [{"name": "Ann", "password": "a"}],
            "videos": [{"owner": "Ann", "media": {"synthetic": 1000}},
                       {"owner": "Ann", "media": {"synthetic": 1000}, "completed": false, "conv_state": 2}]})")
                                                    .object());
        QVERIFY(made.value(QStringLiteral("ok")).toBool());
        // The seed reply lists the new video ids in seed order, so index 0 is the finished video
        // and index 1 the unfinished one.
        m_videoId = made.value(QStringLiteral("videos")).toArray().at(0).toInt();
        m_unfinishedVideoId = made.value(QStringLiteral("videos")).toArray().at(1).toInt();
    }

    void init() { QVERIFY(m_standIn.clearFaults()); }

    void linkOfTheOriginal()
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        const int mark = m_standIn.requestCount();
        ZKOnlineVideoId link;
        link.videoId = m_videoId;
        link.session = session.get();
        // Source 1 with a duration of 1800 s.
        QVERIFY(link.fetchLink(1, 1800, session->sessionId()));
        const QUrl url(link.url);
        QCOMPARE(url.path(), QStringLiteral("/media/%1/1").arg(m_videoId));
        const QList<ZKServiceStandIn::Request> requests = m_standIn.requests(mark);
        // A single fetch makes exactly one videoGetLink request.
        QCOMPARE(requests.size(), 1);
        const QJsonObject sent = requests.at(0).json();
        // Every field arrives as a string, so the numbers are compared as text, e.g. duration
        // "1800".
        QCOMPARE(sent.value("action").toString(), QStringLiteral("videoGetLink"));
        QCOMPARE(sent.value("video_id").toString(), QString::number(m_videoId));
        QCOMPARE(sent.value("sessid").toString(), session->sessionId());
        QCOMPARE(sent.value("source").toString(), QStringLiteral("1"));
        QCOMPARE(sent.value("duration").toString(), QStringLiteral("1800"));
        // The link works for the media server.
        const qint64 expires = QUrlQuery(url).queryItemValue(QStringLiteral("expires")).toLongLong();
        // With a duration of 1800 the expiry must lie at least 1700 s past now, which leaves 100 s
        // of slack for the time the test takes.
        QVERIFY(expires > QDateTime::currentSecsSinceEpoch() + 1700);
    }

    void nothingSent_data()
    {
        QTest::addColumn<bool>("withSession");
        QTest::addColumn<int>("videoId");
        // Each row breaks one precondition: a video id of -1, or a null session. The "no session"
        // row uses id 1 so that only the missing session can explain the refusal.
        QTest::newRow("no video") << true << -1;
        QTest::newRow("no session") << false << 1;
    }

    void nothingSent()
    {
        QFETCH(bool, withSession);
        QFETCH(int, videoId);
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        const int mark = m_standIn.requestCount();
        ZKOnlineVideoId link;
        link.videoId = videoId;
        link.session = withSession ? session.get() : nullptr;
        link.url = QStringLiteral("kept");
        // The session is made in both rows only so its id can be passed; the refusal comes from
        // link's own fields.
        QVERIFY(!link.fetchLink(1, 1800, session->sessionId()));
        // A refused call leaves url as it was and sends nothing, as the count check below shows.
        QCOMPARE(link.url, QStringLiteral("kept"));
        QCOMPARE(m_standIn.requestCount(), mark);
    }

    void noLink_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        const QString action = QStringLiteral("videoGetLink");
        auto body = [&action](const QJsonObject &reply) {
            return QJsonObject{{"action", action},
                               {"body", QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))}};
        };
        QTest::newRow("empty url") << body(QJsonObject{{"action", action}, {"error", 0}, {"url", ""}});
        QTest::newRow("no url") << body(QJsonObject{{"action", action}, {"error", 0}});
        // The other rows pass fault keys directly: a service error code, HTTP 500, an HTML page
        // and a dropped connection, as the row names say.
        QTest::newRow("api error") << QJsonObject{{"action", action}, {"api_error", 23}};
        // A non-zero error wins even when a url is present, so no link may be taken.
        QTest::newRow("api error with a url")
            << body(QJsonObject{{"action", action}, {"error", 24}, {"url", "http://127.0.0.1:1/x"}});
        QTest::newRow("http error") << QJsonObject{{"action", action}, {"status", 500}};
        QTest::newRow("not json") << QJsonObject{{"action", action}, {"html", true}};
        QTest::newRow("dropped") << QJsonObject{{"action", action}, {"close_after", 5}};
    }

    void noLink()
    {
        QFETCH(QJsonObject, fault);
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKOnlineVideoId link;
        link.videoId = m_videoId;
        link.session = session.get();
        // This first, fault-free fetch fills url, so the empty-url check below proves that a
        // failed fetch clears an earlier link rather than keeping it.
        QVERIFY(link.fetchLink(1, 1800, session->sessionId()));
        QVERIFY(m_standIn.addFault(fault));
        QVERIFY(!link.fetchLink(1, 1800, session->sessionId()));
        QCOMPARE(link.url, QString());
    }

    void secondSourceWhenTheFirstGivesNone()
    {
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKOnlineVideoId link;
        link.videoId = m_unfinishedVideoId;
        link.session = session.get();
        // Source 1 of the unfinished video gives no link, yet source 0 of the same video does,
        // with 0 as the last path part.
        QVERIFY(!link.fetchLink(1, 1800, session->sessionId()));
        QVERIFY(link.fetchLink(0, 1800, session->sessionId()));
        QCOMPARE(QUrl(link.url).path(), QStringLiteral("/media/%1/0").arg(m_unfinishedVideoId));
    }

    void linkStaysOutOfTheCommunicationLog()
    {
        QTemporaryDir dir;
        const QString logPath = dir.filePath(QStringLiteral("comm.log"));
        // Logging is on only around this one fetch and is switched off before the file is read.
        ZKNetInterface::setCommLogPath(logPath);
        std::unique_ptr<ZKSession> session = sessionOf(QStringLiteral("Ann"));
        ZKOnlineVideoId link;
        link.videoId = m_videoId;
        link.session = session.get();
        QVERIFY(link.fetchLink(1, 1800, session->sessionId()));
        ZKNetInterface::setCommLogPath(QString());
        const QString signature = QUrlQuery(QUrl(link.url)).queryItemValue(QStringLiteral("signature"));
        // The signature must exist, or its absence from the log would prove nothing.
        QVERIFY(!signature.isEmpty());
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        // The call itself was logged, so a missing signature cannot come from an empty log.
        QVERIFY(text.contains("videoGetLink"));
        QVERIFY(!text.contains(signature.toLatin1()));
    }
};

QTEST_MAIN(TestZKOnlineVideoId)
#include "tst_zkonlinevideoid.moc"
