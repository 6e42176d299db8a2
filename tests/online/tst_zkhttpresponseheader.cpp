/*
 * Checks ZKHttpResponseHeader, which parses a reply head from a byte array in one parse() call. It
 * exposes the status code and text, fields looked up by name, the head bytes and the bytes after
 * the blank line. The table rows fix parse's rules on fixed input: names match without case,
 * values are trimmed, the later duplicate wins, the input must start with an upper-case "HTTP/",
 * and each parse replaces all earlier state. The contentRange rows cover both Content-Range and
 * Range fields. headsOfTheStandIn runs a ZKServiceStandIn server and reads its raw replies through
 * rawExchange, so real chunked, gzip, lower-case and ranged heads go through the same parser.
 */
#include <QtTest>

#include "zkhttpresponseheader.h"
#include "zkservicestandin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

namespace {

// The head is 38 bytes followed by a five-byte body. It is used whole and also cut at every
// length.
const QByteArray kSimple = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

// Sends one request over a plain connection and returns the bytes received
// until the head and `bodyBytes` bytes after it have arrived.
QByteArray rawExchange(quint16 port, const QByteArray &request, int bodyBytes)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // A failed connect returns an empty array, which parse reports as incomplete.
    if (!socket.waitForConnected(30000))
        return QByteArray();
    socket.write(request);
    QByteArray received;
    QDeadlineTimer deadline(60000);
    // The loop ends when three things are seen: the head, then bodyBytes more bytes. It also ends
    // when the socket is no longer connected and no data came, or after 60 seconds. A bodyBytes of
    // 0 stops right after the head.
    while (!deadline.hasExpired()) {
        // The blank line is searched for again each round, since it may straddle two reads.
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        if (headEnd >= 0 && received.size() >= headEnd + 4 + bodyBytes)
            break;
        // A one-second wait with no data ends the loop only if the socket has left the connected
        // state. Otherwise the loop polls again.
        if (!socket.waitForReadyRead(1000) && socket.state() != QAbstractSocket::ConnectedState)
            break;
        received += socket.readAll();
    }
    return received;
}

QByteArray apiPost(const QByteArray &json)
{
    // Content-Length counts the bytes of json, so the server reads exactly the request body.
    return "POST /api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(json.size()) + "\r\n\r\n" + json;
}

} // namespace

class TestZKHttpResponseHeader : public QObject
{
    Q_OBJECT

private slots:
    void newHeader()
    {
        // A header that was never parsed has code 0 and empty text, head and remaining bytes.
        const ZKHttpResponseHeader header;
        QCOMPARE(header.statusCode(), 0);
        QVERIFY(header.statusText().isEmpty());
        QVERIFY(header.headerData().isEmpty());
        QVERIFY(header.remainingData().isEmpty());
    }

    void parsing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("remaining");
        QTest::addColumn<QByteArray>("head");

        // The CRLF after the last field and the blank line are not part of headerData.
        QTest::newRow("simple") << kSimple << true << 200 << "OK" << "Content-Length" << "5" << QByteArray("hello")
                                << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5");
        QTest::newRow("multi-word reason")
            << QByteArray("HTTP/1.1 404 Not Found\r\nX: y\r\n\r\n") << true << 404 << "Not Found" << "X" << "y"
            << QByteArray() << QByteArray("HTTP/1.1 404 Not Found\r\nX: y");
        QTest::newRow("values trimmed")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Spaced:   two words \t \r\n\r\n") << true << 200 << "OK" << "X-Spaced"
            << "two words" << QByteArray() << QByteArray("HTTP/1.1 200 OK\r\nX-Spaced:   two words \t ");
        QTest::newRow("colon inside value")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Time: 12:30:45\r\n\r\n") << true << 200 << "OK" << "X-Time"
            << "12:30:45" << QByteArray() << QByteArray("HTTP/1.1 200 OK\r\nX-Time: 12:30:45");
        QTest::newRow("lower-case name found")
            << QByteArray("HTTP/1.1 200 OK\r\ncontent-length: 7\r\n\r\n") << true << 200 << "OK" << "Content-Length"
            << "7" << QByteArray() << QByteArray("HTTP/1.1 200 OK\r\ncontent-length: 7");
        QTest::newRow("upper-case name found")
            << QByteArray("HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: chunked\r\n\r\n") << true << 200 << "OK"
            << "transfer-encoding" << "chunked" << QByteArray() << QByteArray("HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: chunked");
        QTest::newRow("later field replaces")
            << QByteArray("HTTP/1.1 200 OK\r\nX-A: 1\r\nx-a: 2\r\n\r\n") << true << 200 << "OK" << "X-A" << "2"
            << QByteArray() << QByteArray("HTTP/1.1 200 OK\r\nX-A: 1\r\nx-a: 2");
        // A line without a colon is kept as a field with that name and an empty value.
        QTest::newRow("line without colon")
            << QByteArray("HTTP/1.1 200 OK\r\nNoColon\r\n\r\n") << true << 200 << "OK" << "NoColon" << ""
            << QByteArray() << QByteArray("HTTP/1.1 200 OK\r\nNoColon");
        // A code that is not a number gives 0, but parsing still completes and the reason is kept.
        QTest::newRow("status not a number")
            << QByteArray("HTTP/1.1 abc Odd\r\n\r\n") << true << 0 << "Odd" << "" << "" << QByteArray()
            << QByteArray("HTTP/1.1 abc Odd");
        QTest::newRow("no reason") << QByteArray("HTTP/1.1 204\r\n\r\n") << true << 204 << "" << "" << ""
                                   << QByteArray() << QByteArray("HTTP/1.1 204");
        // Two blanks leave the code field empty, so the code is 0 and everything after the first
        // blank becomes the reason.
        QTest::newRow("double blank in status line")
            << QByteArray("HTTP/1.1  200 OK\r\n\r\n") << true << 0 << "200 OK" << "" << "" << QByteArray()
            << QByteArray("HTTP/1.1  200 OK");
        // With two status lines in one head, the last one sets the code and reason. Both lines
        // stay in headerData.
        QTest::newRow("last status line decides")
            << QByteArray("HTTP/1.1 100 Continue\r\nHTTP/1.1 201 Created\r\n\r\nrest") << true << 201 << "Created" << ""
            << "" << QByteArray("rest") << QByteArray("HTTP/1.1 100 Continue\r\nHTTP/1.1 201 Created");
        // Only the first blank line ends the head; later ones are part of the remaining bytes.
        QTest::newRow("blank line inside bytes after the head")
            << QByteArray("HTTP/1.0 500 Internal Server Error\r\n\r\nbody\r\n\r\nmore") << true << 500
            << "Internal Server Error" << "" << "" << QByteArray("body\r\n\r\nmore")
            << QByteArray("HTTP/1.0 500 Internal Server Error");
        // Input that doesn't start with "HTTP/" is never complete, even when it has a blank line.
        QTest::newRow("not a response") << QByteArray("{\"action\":\"x\"}\r\n\r\n") << false << 0 << "" << "" << ""
                                        << QByteArray() << QByteArray();
        // The protocol must sit at offset 0 and be upper case, as the next row shows too.
        QTest::newRow("leading blank") << QByteArray(" HTTP/1.1 200 OK\r\n\r\n") << false << 0 << "" << "" << ""
                                       << QByteArray() << QByteArray();
        QTest::newRow("lower-case protocol") << QByteArray("http/1.1 200 OK\r\n\r\n") << false << 0 << "" << "" << ""
                                             << QByteArray() << QByteArray();
        QTest::newRow("no blank line") << QByteArray("HTTP/1.1 200 OK\r\nX: y\r\n") << false << 0 << "" << "" << ""
                                       << QByteArray() << QByteArray();
    }

    void parsing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, complete);
        QFETCH(int, status);
        QFETCH(QString, statusText);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QByteArray, remaining);
        QFETCH(QByteArray, head);

        ZKHttpResponseHeader header;
        QCOMPARE(header.parse(bytes), complete);
        QCOMPARE(header.statusCode(), status);
        QCOMPARE(header.statusText(), statusText);
        // Rows with no field name check only the status, the remaining bytes and the head.
        if (!field.isEmpty())
            QCOMPARE(header.value(field), value);
        QCOMPARE(header.remainingData(), remaining);
        QCOMPARE(header.headerData(), head);
    }

    void cutAnywhereBeforeTheBlankLineIsIncomplete()
    {
        // headEnd is the offset just past the blank line. Every shorter prefix must be incomplete
        // and every longer one complete.
        const qsizetype headEnd = kSimple.indexOf("\r\n\r\n") + 4;
        ZKHttpResponseHeader header;
        for (qsizetype length = 0; length < headEnd; ++length)
            QVERIFY2(!header.parse(kSimple.left(length)), qPrintable(QString::number(length)));
        for (qsizetype length = headEnd; length <= kSimple.size(); ++length)
            QVERIFY2(header.parse(kSimple.left(length)), qPrintable(QString::number(length)));
    }

    void notAResponseStaysIncomplete()
    {
        // Valid heads appended after a start that is not a reply never make it parse: only the
        // start of the input is checked.
        QByteArray bytes = "<html>";
        ZKHttpResponseHeader header;
        for (int i = 0; i < 100; ++i) {
            bytes += "\r\n\r\nHTTP/1.1 200 OK\r\n\r\n";
            QVERIFY(!header.parse(bytes));
        }
    }

    void parseReplacesEverything()
    {
        ZKHttpResponseHeader header;
        QVERIFY(header.parse("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1-2/3\r\n\r\nab"));
        // A failed parse clears what the previous one found.
        QVERIFY(!header.parse("HTTP/1.1 200"));
        QCOMPARE(header.statusCode(), 0);
        QVERIFY(header.value(QStringLiteral("Content-Range")).isEmpty());
        QVERIFY(header.remainingData().isEmpty());
    }

    void contentRange_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<qint64>("total");

        QTest::newRow("content range") << QByteArray("Content-Range: bytes 100-199/500") << 100LL << 199LL << 500LL;
        QTest::newRow("beyond 2^32")
            << QByteArray("Content-Range: bytes 4294967296-4294967305/5000000000") << 4294967296LL << 4294967305LL
            << 5000000000LL;
        // A star on either side of the slash gives all zeros.
        QTest::newRow("unsatisfied with star") << QByteArray("Content-Range: bytes */500") << 0LL << 0LL << 0LL;
        QTest::newRow("unknown total with star") << QByteArray("Content-Range: bytes 0-9/*") << 0LL << 0LL << 0LL;
        QTest::newRow("lower-case name") << QByteArray("content-range: bytes 0-1/2") << 0LL << 1LL << 2LL;
        QTest::newRow("padded value") << QByteArray("Content-Range:   bytes 5-6/7   ") << 5LL << 6LL << 7LL;
        // A Range field has no total, so total repeats end. An open end gives all zeros.
        QTest::newRow("range field") << QByteArray("Range: bytes=10-20") << 10LL << 20LL << 20LL;
        QTest::newRow("range field without end") << QByteArray("Range: bytes=10-") << 0LL << 0LL << 0LL;
        // Content-Range takes precedence when it is present and not blank.
        QTest::newRow("content range wins over range")
            << QByteArray("Range: bytes=1-2\r\nContent-Range: bytes 3-4/9") << 3LL << 4LL << 9LL;
        // A Content-Range holding only blanks is treated as absent, and Range is used.
        QTest::newRow("blank content range uses range")
            << QByteArray("Content-Range:  \r\nRange: bytes=1-2") << 1LL << 2LL << 2LL;
        QTest::newRow("neither") << QByteArray("X: y") << 0LL << 0LL << 0LL;
    }

    void contentRange()
    {
        QFETCH(QByteArray, fields);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(qint64, total);
        ZKHttpResponseHeader header;
        QVERIFY(header.parse("HTTP/1.1 206 Partial Content\r\n" + fields + "\r\n\r\n"));
        const ZKHttpContentRange range = header.contentRange();
        QCOMPARE(range.start, start);
        QCOMPARE(range.end, end);
        QCOMPARE(range.total, total);
    }

    // Heads as the stand-in sends them in its chunked, gzip, lower-case and
    // ranged modes.
    void headsOfTheStandIn()
    {
        ZKServiceStandIn standIn;
        QVERIFY2(standIn.start(), qPrintable(standIn.errorString()));
        // Seeds one user and one video whose synthetic media is 5000000000 bytes, so ranges past
        // 32 bits can be asked for.
        const QJsonObject seeded = standIn.seed(QJsonDocument::fromJson(R"({
            "users": [{"name": "ann", "password": "pw"}],
            "videos": [{"owner": "ann", "media": {"synthetic": 5000000000}}]})").object());
        // The seed reply lists the ids of the created videos; the first one is the video seeded
        // here.
        const int videoId = seeded.value(QStringLiteral("videos")).toArray().at(0).toInt();
        const QByteArray login = apiPost(R"({"action":"updateCheck"})");

        // Has the server answer updateCheck chunked, with chunk extensions and an X-Check trailer.
        QVERIFY(standIn.addFault(QJsonDocument::fromJson(
                                     R"({"action":"updateCheck","chunked":true,"chunk_ext":true,"trailers":{"X-Check":"1"}})")
                                     .object()));
        ZKHttpResponseHeader header;
        // bodyBytes is 0, so only the head is awaited and the chunks and trailers are not.
        QVERIFY(header.parse(rawExchange(standIn.port(), login, 0)));
        QCOMPARE(header.statusCode(), 200);
        QCOMPARE(header.statusText(), QStringLiteral("OK"));
        QCOMPARE(header.value(QStringLiteral("Transfer-Encoding")), QStringLiteral("chunked"));
        QVERIFY(header.value(QStringLiteral("Content-Length")).isEmpty());
        QVERIFY(header.headerData().startsWith("HTTP/1.1 200 OK\r\n"));
        // headerData ends at the last field, without its CRLF.
        QVERIFY(!header.headerData().endsWith("\r\n"));

        QVERIFY(standIn.addFault(QJsonDocument::fromJson(R"({"action":"updateCheck","gzip":true,"lower_case":true})").object()));
        QVERIFY(header.parse(rawExchange(standIn.port(), login, 0)));
        QCOMPARE(header.value(QStringLiteral("Content-Encoding")), QStringLiteral("gzip"));
        // lower_case makes the server send lower-case field names, which value() still finds by
        // the mixed-case name.
        QVERIFY(header.headerData().contains("\r\ncontent-length: "));
        const qint64 length = header.value(QStringLiteral("Content-Length")).toLongLong();
        QVERIFY(length > 0);

        const QUrl media(standIn.mediaUrl(videoId));
        // Only the path and query of the media URL go into the request line; the Host field is
        // written by hand.
        const QByteArray get = "GET " + media.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=4294967290-4294967299\r\n\r\n";
        // Waits for the ten body bytes, so remainingData holds the whole ranged body.
        const QByteArray reply = rawExchange(standIn.port(), get, 10);
        QVERIFY(header.parse(reply));
        QCOMPARE(header.statusCode(), 206);
        QCOMPARE(header.statusText(), QStringLiteral("Partial Content"));
        QCOMPARE(header.value(QStringLiteral("Content-Length")), QStringLiteral("10"));
        const ZKHttpContentRange range = header.contentRange();
        QCOMPARE(range.start, 4294967290LL);
        QCOMPARE(range.end, 4294967299LL);
        QCOMPARE(range.total, 5000000000LL);
        // The body must equal syntheticBytes at the same offset and length.
        QCOMPARE(header.remainingData(), ZKServiceStandIn::syntheticBytes(4294967290LL, 10));
    }
};

QTEST_GUILESS_MAIN(TestZKHttpResponseHeader)
#include "tst_zkhttpresponseheader.moc"
