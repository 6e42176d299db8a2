/*
 * Checks how ZKNetInterface::writeJsonRequest turns a ZKNetRequest into compact JSON text. Each
 * data row builds a request from its action, text params, id params and list params, and pairs it
 * with the exact expected string. One row therefore fixes member order, lower-casing, null ids,
 * left-out lists and escaping together. writing() only fetches a row, writes it and compares the
 * whole string.
 */
#include <QtTest>

#include "zknetinterface.h"
#include "zknetrequest.h"

using ZKNet::KLID;

class TestZKNetRequest : public QObject
{
    Q_OBJECT

private slots:
    // A default request has no cache key, action or parameters of any kind, which is why the first
    // writing row gives only the action member.
    void newRequestIsEmpty()
    {
        const ZKNetRequest request;
        QVERIFY(request.cacheKey.isEmpty());
        QVERIFY(request.action.isEmpty());
        QVERIFY(request.params.isEmpty());
        QVERIFY(request.idParams.isEmpty());
        QVERIFY(request.idListParams.isEmpty());
        QVERIFY(request.intListParams.isEmpty());
    }

    void writing_data()
    {
        QTest::addColumn<ZKNetRequest>("request");
        QTest::addColumn<QString>("json");

        ZKNetRequest request;
        // An empty action is still written as a member, so even an empty request yields one member
        // rather than {}.
        QTest::newRow("empty request") << request << QStringLiteral(R"({"action":""})");

        request = ZKNetRequest();
        request.action = QStringLiteral("login");
        request.params.insert(QStringLiteral("User"), QStringLiteral("alice"));
        request.params.insert(QStringLiteral("password"), QStringLiteral("5eb65d433a752f20d1da4eb86c784c8a"));
        // Only the names of text params are lower-cased: User becomes user, and the members are
        // then sorted, which puts password before user.
        QTest::newRow("text names lower-cased")
            << request << QStringLiteral(R"({"action":"login","password":"5ebe2294ecd0e0f08eab7690d2a6ee69","user":"alice"})");

        request = ZKNetRequest();
        request.action = QStringLiteral("prjSetVideo");
        // A KLID whose id is below 0 is written as JSON null beside its uuid, so -1 here gives
        // "id":null.
        request.idParams.insert(QStringLiteral("prjid"), KLID(-1, QStringLiteral("u-1")));
        request.params.insert(QStringLiteral("video_id"), QStringLiteral("7"));
        QTest::newRow("id below 0 is null")
            << request << QStringLiteral(R"({"action":"prjSetVideo","prjid":{"id":null,"uuid":"u-1"},"video_id":"7"})");

        request = ZKNetRequest();
        request.action = QStringLiteral("x");
        // Id param names keep their case (PrjId stays PrjId), and 5000000000, which is above 32
        // bits, is written as a whole integer.
        request.idParams.insert(QStringLiteral("PrjId"), KLID(5000000000LL, QStringLiteral("big")));
        QTest::newRow("id names kept, 64-bit id")
            << request << QStringLiteral(R"({"PrjId":{"id":5000000000,"uuid":"big"},"action":"x"})");

        request = ZKNetRequest();
        request.action = QStringLiteral("videoList");
        // Empty integer lists and empty id lists are left out entirely rather than written as [].
        request.intListParams.insert(QStringLiteral("video_ids"), {});
        request.idListParams.insert(QStringLiteral("klids"), {});
        QTest::newRow("empty lists left out") << request << QStringLiteral(R"({"action":"videoList"})");

        request = ZKNetRequest();
        request.action = QStringLiteral("videoList");
        request.intListParams.insert(QStringLiteral("video_ids"), {3, 5});
        QTest::newRow("integer list in order") << request << QStringLiteral(R"({"action":"videoList","video_ids":[3,5]})");

        request = ZKNetRequest();
        request.action = QStringLiteral("prjList");
        request.idListParams.insert(QStringLiteral("klids"), {KLID(2, QStringLiteral("b")), KLID(-1, QStringLiteral("a"))});
        QTest::newRow("id list in order")
            << request << QStringLiteral(R"({"action":"prjList","klids":[{"id":2,"uuid":"b"},{"id":null,"uuid":"a"}]})");

        request = ZKNetRequest();
        request.action = QStringLiteral("x");
        request.params.insert(QStringLiteral("zeta"), QStringLiteral("3"));
        request.params.insert(QStringLiteral("Alpha"), QStringLiteral("1"));
        request.params.insert(QStringLiteral("mid"), QStringLiteral("2"));
        request.idParams.insert(QStringLiteral("Beta"), KLID(1, QString()));
        request.intListParams.insert(QStringLiteral("_list"), {-1});
        // Members sort by byte value after text names are lower-cased: 'B' (0x42) comes before '_'
        // (0x5F), which comes before the lower-case letters. Alpha, now alpha, therefore lands
        // after action.
        QTest::newRow("members in byte order")
            << request
            << QStringLiteral(R"({"Beta":{"id":1,"uuid":""},"_list":[-1],"action":"x","alpha":"1","mid":"2","zeta":"3"})");

        request = ZKNetRequest();
        request.action = QStringLiteral("login");
        // Once lower-cased, the text param Action becomes action, and its value logout replaces
        // the request's own action, so only one action member is written.
        request.params.insert(QStringLiteral("Action"), QStringLiteral("logout"));
        QTest::newRow("action parameter replaces the action") << request << QStringLiteral(R"({"action":"logout"})");

        request = ZKNetRequest();
        request.action = QStringLiteral("prjAdd");
        request.params.insert(QStringLiteral("title"), QStringLiteral("Grüße \"quoted\"\n\\ \t/ \x01"));
        QTest::newRow("UTF-8 text and escapes")
            << request << QStringLiteral("{\"action\":\"prjAdd\",\"title\":\"Grüße \\\"quoted\\\"\\n\\\\ \\t/ \\u0001\"}");

        request = ZKNetRequest();
        request.action = QStringLiteral("x");
        // The cache key never appears in the JSON, while an empty QString param is still sent as
        // "".
        request.cacheKey = QStringLiteral("not sent");
        request.params.insert(QStringLiteral("empty"), QString());
        QTest::newRow("cache key not sent, empty text sent") << request << QStringLiteral(R"({"action":"x","empty":""})");
    }

    void writing()
    {
        QFETCH(ZKNetRequest, request);
        QFETCH(QString, json);
        QString written;
        // A false return from writeJsonRequest fails the row before the text is compared.
        QVERIFY(ZKNetInterface::writeJsonRequest(request, written));
        QCOMPARE(written, json);
    }
};

QTEST_GUILESS_MAIN(TestZKNetRequest)
#include "tst_zknetrequest.moc"
