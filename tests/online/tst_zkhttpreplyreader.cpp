/*
 * Checks ZKHttpReplyReader, a reader that takes raw reply bytes and reports a State after each
 * feed() and after closed(). The rows in replies_data and refused_data go through feedInPieces at
 * several piece sizes, so a split anywhere in the head, in a chunk size line or in the body must
 * give the same outcome. The other slots fix when a reply completes: at the last length byte, at
 * the end of the trailer section, or at the close. They also fix how a gzip Content-Encoding is
 * detected, and that a Failed reader stays Failed with an empty body. gzipOf makes real gzip bytes
 * through a Python one-liner, so the body can be compared byte for byte.
 */
#include <QtTest>

#include "zkhttpreplyreader.h"
#include "zktestpython.h"

using State = ZKHttpReplyReader::State;

namespace {

// Feeds the bytes in pieces of `piece` bytes; the state after the last one.
State feedInPieces(ZKHttpReplyReader &reader, const QByteArray &bytes, int piece)
{
    // Starts from the reader's current state, so empty bytes return that state rather than an
    // unset value.
    State state = reader.state();
    // mid clamps the last piece, so a piece size that doesn't divide the length only makes the
    // final feed shorter.
    for (qsizetype pos = 0; pos < bytes.size(); pos += piece)
        state = reader.feed(bytes.mid(pos, piece));
    return state;
}

QByteArray gzipOf(const QByteArray &data)
{
    // The data goes out as hex on the command line and comes back as hex on stdout, so binary
    // survives the text round trip. trimmed drops the newline that print adds. An empty result
    // means the helper produced nothing, and gzipBodyStaysCoded checks for that.
    return QByteArray::fromHex(ZKTest::pythonOutput(
        QStringLiteral("import gzip,sys; print(gzip.compress(bytes.fromhex(sys.argv[1])).hex())"),
        {QString::fromLatin1(data.toHex())}).trimmed());
}

} // namespace

class TestZKHttpReplyReader : public QObject
{
    Q_OBJECT

private slots:
    void replies_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Framing is compared as an int: it is cast from the enum here and from reader.framing()
        // in replies.
        QTest::addColumn<int>("framing");
        QTest::addColumn<QByteArray>("body");

        const int length = int(ZKHttpReplyReader::Framing::Length);
        const int chunked = int(ZKHttpReplyReader::Framing::Chunked);
        QTest::newRow("content length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789")
                                        << length << QByteArray("0123456789");
        // Bytes past Content-Length, here the start of another reply, are not added to the body.
        QTest::newRow("extra bytes dropped")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcHTTP/1.1 200 OK\r\n") << length
            << QByteArray("abc");
        QTest::newRow("empty body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << length
                                    << QByteArray();
        // This row has no Content-Length and no chunking, yet the 204 completes at once with
        // Length framing and an empty body.
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << length << QByteArray();
        // Chunk sizes are hex. E is 14 bytes and covers " in\r\n\r\nchunks.", so CRLFs inside
        // chunk data belong to the body.
        QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "4\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\n\r\n")
                                 << chunked << QByteArray("Wikipedia in\r\n\r\nchunks.");
        // The 5-byte chunk is CRLF CRLF followed by "}". A reader that ended at CRLF CRLF instead
        // of honouring the size would stop inside it.
        QTest::newRow("chunk data ending like the last chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "6\r\n{\"a\":0\r\n5\r\n\r\n\r\n}\r\n0\r\n\r\n")
            << chunked << QByteArray("{\"a\":0\r\n\r\n}");
        // The 8-byte chunk "x:10\r\n\r\n" contains "0\r\n\r\n", which looks like the last chunk
        // but must be read as data.
        QTest::newRow("data holds 0 CRLF CRLF")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\nx:10\r\n\r\n\r\n1\r\n}\r\n0\r\n\r\n")
            << chunked << QByteArray("x:10\r\n\r\n}");
        // A is ten bytes. Extensions after ";" and the blanks before it are ignored. Chunked is
        // matched without case as the last coding in a list. Trailer fields after the zero chunk
        // are skipped up to the blank line.
        QTest::newRow("extensions, upper-case hex, trailers")
            << QByteArray("HTTP/1.1 200 OK\r\ntransfer-encoding: gzip, Chunked\r\n\r\n"
                          "A;name=\"v\";x\r\n0123456789\r\n1 ; y\r\n!\r\n0;last\r\nX-Sum: 1\r\nX-More: 2\r\n\r\n")
            << chunked << QByteArray("0123456789!");
        // A 100 reply is passed over whole, and the reader goes on to the final reply and its
        // length.
        QTest::newRow("interim reply first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << length
            << QByteArray("ok");
        // With both fields present, chunked framing decides and the length 99 is ignored.
        QTest::newRow("chunked wins over length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n")
            << chunked << QByteArray("hi");
    }

    // Whole, in single bytes and in pairs: the same reply.
    void replies()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, framing);
        QFETCH(QByteArray, body);
        // The piece sizes are the whole reply, single bytes, pairs and sevens. Seven puts the
        // splits at odd offsets inside CRLFs and size lines.
        for (int piece : {int(bytes.size()), 1, 2, 7}) {
            ZKHttpReplyReader reader;
            QCOMPARE(feedInPieces(reader, bytes, piece), State::Complete);
            QCOMPARE(int(reader.framing()), framing);
            QCOMPARE(reader.body(), body);
            QVERIFY(reader.hasHeader());
        }
    }

    void waitsForTheLastByte()
    {
        ZKHttpReplyReader reader;
        // After the head alone, Length framing is still ten bytes short.
        QCOMPARE(reader.feed("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"), State::ReadingBody);
        QCOMPARE(reader.feed("012345678"), State::ReadingBody);
        // Completion comes with the tenth body byte and not before it.
        QCOMPARE(reader.feed("9"), State::Complete);
    }

    void headAloneDoesNotComplete()
    {
        ZKHttpReplyReader reader;
        QCOMPARE(reader.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n"),
                 State::ReadingBody);
        QVERIFY(reader.isGzip());
        QCOMPARE(reader.feed("3\r\nabc\r\n"), State::ReadingBody);
        // The zero chunk line is not the end: the blank line that closes the trailer section is
        // still needed.
        QCOMPARE(reader.feed("0\r\n"), State::ReadingBody);
        QCOMPARE(reader.feed("\r\n"), State::Complete);
        // closed() after completion keeps Complete.
        QCOMPARE(reader.closed(), State::Complete);
    }

    void endsAtClose()
    {
        ZKHttpReplyReader reader;
        QCOMPARE(reader.feed("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"a\":"), State::ReadingBody);
        // With no length and no chunking, the body runs until the connection closes.
        QCOMPARE(reader.framing(), ZKHttpReplyReader::Framing::UntilClose);
        QCOMPARE(reader.feed("1}"), State::ReadingBody);
        // For UntilClose framing, closed() is what completes the body.
        QCOMPARE(reader.closed(), State::Complete);
        QCOMPARE(reader.body(), QByteArray("{\"a\":1}"));

        // A reply cut before its length stays incomplete at the close.
        ZKHttpReplyReader cut;
        cut.feed("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
        // A Length body that is short at the close reports ReadingBody, not Complete or Failed.
        QCOMPARE(cut.closed(), State::ReadingBody);
        ZKHttpReplyReader headOnly;
        headOnly.feed("HTTP/1.1 200 OK\r\n");
        // Closing in the middle of the head reports ReadingHead.
        QCOMPARE(headOnly.closed(), State::ReadingHead);
    }

    void gzipTokens_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<bool>("gzip");
        QTest::newRow("gzip") << QByteArray("Content-Encoding: gzip") << true;
        QTest::newRow("upper case") << QByteArray("CONTENT-ENCODING: GZIP") << true;
        // Content-Encoding is a list: gzip counts as any of its tokens, with the blanks around the
        // commas trimmed.
        QTest::newRow("list") << QByteArray("Content-Encoding: identity , gzip") << true;
        QTest::newRow("x-gzip") << QByteArray("Content-Encoding: x-gzip") << true;
        QTest::newRow("deflate") << QByteArray("Content-Encoding: deflate") << false;
        // Tokens are compared whole, so a word that only ends in gzip does not count.
        QTest::newRow("similar word") << QByteArray("Content-Encoding: notgzip") << false;
        // Only the Content-Encoding field is looked at.
        QTest::newRow("none") << QByteArray("X: gzip") << false;
    }

    void gzipTokens()
    {
        QFETCH(QByteArray, field);
        QFETCH(bool, gzip);
        ZKHttpReplyReader reader;
        // Content-Length 0 completes the reply, so isGzip is read after the whole head.
        reader.feed("HTTP/1.1 200 OK\r\n" + field + "\r\nContent-Length: 0\r\n\r\n");
        QCOMPARE(reader.isGzip(), gzip);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bad length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n1");
        QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n");
        QTest::newRow("empty length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n");
        // A length over the reader's cap is refused from the head alone, before any body arrives.
        QTest::newRow("length beyond the cap") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 268435457\r\n\r\n");
        QTest::newRow("length beyond 64 bits")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n");
        QTest::newRow("not hex chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
        QTest::newRow("empty chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n");
        // The chunk size is 2, but three bytes come before the CRLF. The bytes right after the
        // chunk data must be a CRLF.
        QTest::newRow("chunk without its CRLF")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n");
        QTest::newRow("chunk beyond the cap")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000001\r\n");
        QTest::newRow("chunk size beyond 64 bits")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n");
        QTest::newRow("not a reply head") << QByteArray("<html>\r\n\r\n</html>");
        // No blank line has come yet, but the head is already past 64 KiB, so it fails without
        // waiting for the end.
        QTest::newRow("head beyond 64 KiB") << QByteArray("HTTP/1.1 200 OK\r\nX: ") + QByteArray(70000, 'p');
        // The blank line does arrive, but past 64 KiB, so the limit also holds for a head that
        // ends.
        QTest::newRow("blank line beyond 64 KiB")
            << QByteArray("HTTP/1.1 200 OK\r\nX: ") + QByteArray(65536, 'p') + QByteArray("\r\n\r\n");
    }

    // Refused whole and byte by byte, and nothing more is taken afterwards.
    void refused()
    {
        QFETCH(QByteArray, bytes);
        // A failure must be found whether the bytes arrive whole or byte by byte.
        for (int piece : {int(bytes.size()), 1}) {
            ZKHttpReplyReader reader;
            QCOMPARE(feedInPieces(reader, bytes, piece), State::Failed);
            QVERIFY(!reader.failure().isEmpty());
            // Bytes fed after a failure are ignored and do not revive the reader.
            QCOMPARE(reader.feed("0\r\n\r\n"), State::Failed);
            QCOMPARE(reader.closed(), State::Failed);
            // A refused reply exposes no part of its body.
            QVERIFY(reader.body().isEmpty());
        }
    }

    void bodyCapWhenClosing()
    {
        ZKHttpReplyReader reader;
        QCOMPARE(reader.feed("HTTP/1.1 200 OK\r\n\r\n"), State::ReadingBody);
        // Seventeen blocks of 16 MiB make 272 MiB. The loop stops at the first feed that leaves
        // ReadingBody. Failing within that amount shows that an UntilClose body is capped too, and
        // the body kept so far is dropped.
        const QByteArray block(16 * 1024 * 1024, 'x');
        State state = State::ReadingBody;
        for (int i = 0; i < 17 && state == State::ReadingBody; ++i)
            state = reader.feed(block);
        QCOMPARE(state, State::Failed);
        QVERIFY(reader.body().isEmpty());
    }

    void gzipBodyStaysCoded()
    {
        // The reader does not inflate: body() returns the gzip bytes as sent, and Content-Length
        // counts those coded bytes.
        const QByteArray json = "{\"action\":\"x\",\"error\":0}";
        const QByteArray coded = gzipOf(json);
        QVERIFY(!coded.isEmpty());
        ZKHttpReplyReader reader;
        QCOMPARE(reader.feed("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: "
                             + QByteArray::number(coded.size()) + "\r\n\r\n" + coded),
                 State::Complete);
        QCOMPARE(reader.body(), coded);
    }
};

QTEST_GUILESS_MAIN(TestZKHttpReplyReader)
#include "tst_zkhttpreplyreader.moc"
