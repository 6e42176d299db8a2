// Response cache, communication log and the masking of secrets.

#include <QtTest>

#include "tst_zknetinterface_fixture.h"
#include "zktestpython.h"
#include "zktestutils.h"
#include "zkwritelimit.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

namespace {

QString freshFolder(const QString &name)
{
    const QString folder = ZKTest::scratchDir() + QLatin1Char('/') + name;
    QDir(folder).removeRecursively();
    return folder;
}

QString cacheFileOf(const QString &folder, const QString &key)
{
    return folder + QLatin1Char('/') + QString::fromLatin1(key.toUtf8().toHex());
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QFileDevice::Permissions ownerBits(const QString &path)
{
    return QFileInfo(path).permissions()
        & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
           | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
           | QFileDevice::ExeOther);
}

struct Block
{
    QString kind; // "Request" or "Response"
    int id = 0;
    QByteArray content; // after the block's first line
};

// The blocks of a communication log, split at their heading lines.
QList<Block> blocksOf(const QByteArray &log)
{
    static const QRegularExpression heading(
        QStringLiteral(R"(=== \[ \d{6} \d\d:\d\d:\d\d\.\d{3} \] - (Request|Response) id: (\d+)[^\n]*\n)"));
    const QString text = QString::fromLatin1(log);
    QList<Block> blocks;
    QRegularExpressionMatchIterator it = heading.globalMatch(text);
    QList<QRegularExpressionMatch> matches;
    while (it.hasNext())
        matches << it.next();
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const qsizetype start = matches.at(i).capturedEnd();
        const qsizetype end = i + 1 < matches.size() ? matches.at(i + 1).capturedStart() : text.size();
        blocks.append({matches.at(i).captured(1), matches.at(i).captured(2).toInt(), log.mid(start, end - start)});
    }
    return blocks;
}

} // namespace

void TestZKNetInterface::cacheStoresOnlySuccess()
{
    const QString folder = freshFolder(QStringLiteral("netcache-store"));
    ZKNetInterface::setCacheDir(folder);
    QCOMPARE(ZKNetInterface::cacheDir(), folder);
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(ownerBits(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ZKNetRequest cached = request(QStringLiteral("updateCheck"));
    cached.cacheKey = QStringLiteral("file-uuid_md5");
    const QString file = cacheFileOf(folder, cached.cacheKey);

    QVERIFY(m_standIn.addFault(QJsonDocument::fromJson(R"({"action":"updateCheck","api_error":3})").object()));
    ZKNetRequestInfo record = sendAndWait(cached);
    QCOMPARE(record.status, 0);
    QCOMPARE(record.response.error, 3);
    QVERIFY(!QFile::exists(file));
    QVERIFY(m_standIn.addFault(QJsonDocument::fromJson(R"({"action":"updateCheck","status":404})").object()));
    QCOMPARE(sendAndWait(cached).status, 3);
    QVERIFY(!QFile::exists(file));

    record = sendAndWait(cached);
    QCOMPARE(record.status, 0);
    QCOMPARE(record.response.error, 0);
    QVERIFY(QFile::exists(file));
    QCOMPARE(ownerBits(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Qt's compressed form: the size in 32 bits, big-endian, then a zlib stream.
    const QByteArray stored = ZKTest::pythonOutput(
        QStringLiteral("import sys,zlib,struct\n"
                       "d = open(sys.argv[1],'rb').read()\n"
                       "body = zlib.decompress(d[4:])\n"
                       "assert struct.unpack('>I', d[:4])[0] == len(body)\n"
                       "sys.stdout.buffer.write(body)\n"),
        {file});
    QVERIFY2(stored.startsWith("{\"action\":\"updateCheck\""), stored.constData());
    QCOMPARE(ZKNetInterface::readCache(cached.cacheKey), stored);

    // The next request with the key is answered from the cache before
    // sendRequest returns: no connection, nothing in the communication log.
    const QString commLog = freshFolder(QStringLiteral("comm-cache")) + QStringLiteral(".log");
    ZKNetInterface::setCommLogPath(commLog);
    const int requestsBefore = m_standIn.requestCount();
    const int connectionsBefore = m_standIn.connectionCount();
    m_monitor.clear();
    ZKNetInterface client;
    client.setServerUrl(m_standIn.url());
    QSignalSpy finished(&client, &ZKNetInterface::requestFinished);
    const int id = client.sendRequest(cached);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), id);
    const ZKNetRequestInfo *hit = client.requestInfo(id);
    QVERIFY(hit && hit->finished);
    QCOMPARE(hit->status, 0);
    QCOMPARE(hit->httpStatus, 200);
    QCOMPARE(hit->httpStatusText, QStringLiteral("OK"));
    QCOMPARE(hit->response.action, QStringLiteral("updateCheck"));
    QVERIFY(hit->socket.isNull());
    QCOMPARE(m_monitor.callsOf(id), QStringLiteral("I"));
    QCOMPARE(m_standIn.requestCount(), requestsBefore);
    QCOMPARE(m_standIn.connectionCount(), connectionsBefore);
    QVERIFY(!QFile::exists(commLog));

    // A damaged file is not used: the request goes to the server, which
    // stores a good copy again.
    QVERIFY(writeBytes(file, QByteArray("\x00\x00\x00\x10garbage-garbage", 19)));
    QCOMPARE(sendAndWait(cached).status, 0);
    QCOMPARE(m_standIn.requestCount(), requestsBefore + 1);
    QCOMPARE(ZKNetInterface::readCache(cached.cacheKey), stored);
}

void TestZKNetInterface::cacheFiles()
{
    const QString folder = freshFolder(QStringLiteral("netcache-files"));
    ZKNetInterface::setCacheDir(folder);

    const QString key = QStringLiteral("ключ-ü_1");
    ZKNetInterface::writeCache(key, "first");
    ZKNetInterface::writeCache(key, "second body");
    const QString file = folder + QLatin1Char('/') + QString::fromLatin1(key.toUtf8().toHex());
    QVERIFY(QFile::exists(file));
    QVERIFY(QFileInfo(file).fileName().contains(QRegularExpression(QStringLiteral("^[0-9a-f]+$"))));
    QCOMPARE(ZKNetInterface::readCache(key), QByteArray("second body"));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);

    // A full disk: the entry stays as it was to the byte, nothing is left beside it.
    const QByteArray before = readAll(file);
    {
        ZKTest::WriteLimit limit(0);
        QVERIFY(limit.isActive());
        ZKNetInterface::writeCache(key, "a third body, refused");
    }
    QCOMPARE(readAll(file), before);
    QCOMPARE(ZKNetInterface::readCache(key), QByteArray("second body"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A file written independently in the same form is read.
    const QString pythonFile = cacheFileOf(folder, QStringLiteral("py"));
    ZKTest::pythonOutput(QStringLiteral("import sys,zlib,struct\n"
                                        "b = 'Grüße {\"a\":1}'.encode('utf-8') * 1000\n"
                                        "open(sys.argv[1],'wb').write(struct.pack('>I', len(b)) + zlib.compress(b, 9))\n"),
                         {pythonFile});
    QCOMPARE(ZKNetInterface::readCache(QStringLiteral("py")), QStringLiteral("Grüße {\"a\":1}").toUtf8().repeated(1000));

    // Damaged forms read as empty.
    const QByteArray good = readAll(file);
    QByteArray wrongSize = good;
    wrongSize[3] = char(wrongSize[3] + 1);
    QByteArray hugeSize = good;
    hugeSize[0] = hugeSize[1] = hugeSize[2] = hugeSize[3] = char(0xFF);
    for (const QByteArray &damaged : {QByteArray("arbitrary bytes"), good.left(good.size() - 3), wrongSize, hugeSize,
                                      QByteArray()}) {
        QVERIFY(writeBytes(file, damaged));
        QVERIFY(ZKNetInterface::readCache(key).isEmpty());
    }

    // An empty key and a switched-off cache neither read nor write.
    ZKNetInterface::writeCache(QString(), "x");
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    ZKNetInterface::writeCache(QStringLiteral("py"), "replaced");
    ZKNetInterface::setCacheDir(QString());
    QVERIFY(ZKNetInterface::cacheDir().isEmpty());
    QVERIFY(ZKNetInterface::readCache(QStringLiteral("py")).isEmpty());
    ZKNetInterface::writeCache(QStringLiteral("off"), "x");
    QVERIFY(!QFile::exists(cacheFileOf(folder, QStringLiteral("off"))));
}

void TestZKNetInterface::cachePruning_data()
{
    QTest::addColumn<qint64>("ageS");
    QTest::addColumn<bool>("kept");
    QTest::newRow("86401 s old") << 86401LL << false;
    QTest::newRow("86400 s old") << 86400LL << true;
    QTest::newRow("an hour old") << 3600LL << true;
    QTest::newRow("now") << 0LL << true;
    QTest::newRow("in the future") << -100LL << false;
    QTest::newRow("a year old") << 365LL * 86400 << false;
}

void TestZKNetInterface::cachePruning()
{
    QFETCH(qint64, ageS);
    QFETCH(bool, kept);
    const QString folder = freshFolder(QStringLiteral("netcache-prune"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/old-folder")));
    const QString file = cacheFileOf(folder, QStringLiteral("entry"));
    // Ages are whole seconds: try again when the second changed meanwhile.
    for (int attempt = 0; attempt < 10; ++attempt) {
        QVERIFY(writeBytes(file, "x"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QFile handle(file);
        QVERIFY(handle.open(QIODevice::ReadWrite));
        QVERIFY(handle.setFileTime(QDateTime::fromSecsSinceEpoch(now - ageS), QFileDevice::FileModificationTime));
        handle.close();
        ZKNetInterface::setCacheDir(folder);
        if (QDateTime::currentSecsSinceEpoch() == now)
            break;
    }
    QCOMPARE(QFile::exists(file), kept);
    QVERIFY(QFileInfo(folder + QStringLiteral("/old-folder")).isDir());
}

void TestZKNetInterface::commLogBlocksOfTwoThreads()
{
    const QString path = freshFolder(QStringLiteral("commlog-threads")) + QStringLiteral(".log");
    QFile::remove(path);
    ZKNetInterface::setCommLogPath(path);
    QAtomicInt ready;
    QList<int> ids[2];
    QThread *threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] = QThread::create([this, t, &ids, &ready] {
            ZKNetInterface client;
            client.setServerUrl(m_standIn.url(QStringLiteral("/api.php"), t == 0 ? ZKServiceStandIn::Scheme::Http
                                                                                   : ZKServiceStandIn::Scheme::Https));
            ready.fetchAndAddOrdered(1);
            while (ready.loadAcquire() < 2)
                QThread::yieldCurrentThread();
            const ZKNetRequestInfo *record =
                client.sendRequestAndWait(request(QStringLiteral("updateCheck"), {{QStringLiteral("os"), QString::number(t)}}));
            ids[t] << (record && record->status == 0 ? record->id : -1);
        });
        threads[t]->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(120000));
        delete thread;
    }
    QCOMPARE(ownerBits(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QList<Block> blocks = blocksOf(readAll(path));
    QCOMPARE(blocks.size(), 4);
    for (int t = 0; t < 2; ++t) {
        QCOMPARE(ids[t].size(), 1);
        int requests = 0;
        int responses = 0;
        for (const Block &block : blocks) {
            if (block.id != ids[t].at(0))
                continue;
            QVERIFY(block.content.endsWith("\n\n"));
            const QByteArray content = block.content.chopped(2);
            if (block.kind == QLatin1String("Request")) {
                ++requests;
                // The whole request as sent: head, then exactly its body.
                const qsizetype headEnd = content.indexOf("\r\n\r\n");
                QVERIFY(content.startsWith("POST /api.php HTTP/1.1\r\n"));
                const QByteArray body = content.mid(headEnd + 4);
                QVERIFY(content.left(headEnd).contains("\r\nContent-Length: " + QByteArray::number(body.size())));
                QCOMPARE(QJsonDocument::fromJson(body).object().value("os").toString(), QString::number(t));
            } else {
                ++responses;
                QVERIFY(content.startsWith("== Headers:\nHTTP/1.1 200 OK\r\n"));
                const qsizetype split = content.indexOf("\n\n== Response:\n");
                QVERIFY(split > 0);
                QVERIFY(!content.left(split).endsWith("\r\n"));
                const QJsonObject reply = QJsonDocument::fromJson(content.mid(split + 15)).object();
                QCOMPARE(reply.value("action").toString(), QStringLiteral("updateCheck"));
            }
        }
        QCOMPARE(requests, 1);
        QCOMPARE(responses, 1);
    }
}

void TestZKNetInterface::commLogInMissingFolder()
{
    const QString path = freshFolder(QStringLiteral("commlog-missing")) + QStringLiteral("/no/such/comm.log");
    ZKNetInterface::setCommLogPath(path);
    QCOMPARE(sendAndWait(request(QStringLiteral("updateCheck"))).status, 0);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFileInfo(QFileInfo(path).path()).exists());
}

void TestZKNetInterface::secretsAreMasked_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("masked");

    QTest::newRow("login") << QByteArray(R"({"action":"login","password":"5ebe22","user":"ann"})")
                           << QByteArray(R"({"action":"login","password":"********","user":"ann"})");
    QTest::newRow("any depth, any case")
        << QByteArray(R"({"sessid":"s1","a":{"SessId":"s2","passcodes":[{"passcode":"p1"},{"passcode":"p2"}]}})")
        << QByteArray(
               R"({"sessid":"********","a":{"SessId":"********","passcodes":[{"passcode":"********"},{"passcode":"********"}]}})");
    QTest::newRow("link query") << QByteArray(R"({"url":"https://h:1/media/1/1?expires=9&signature=abc","x":1})")
                                << QByteArray(R"({"url":"https://h:1/media/1/1?********","x":1})");
    QTest::newRow("escaped upload link") << QByteArray(R"({"upload_url":"https:\/\/h\/u\/1?md5=a&signature=b"})")
                                         << QByteArray(R"({"upload_url":"https://h/u/1?********"})");
    QTest::newRow("link without query") << QByteArray(R"({"url":"https://h/plain"})")
                                        << QByteArray(R"({"url":"https://h/plain"})");
    QTest::newRow("not a text value") << QByteArray(R"({"sessid":12345,"password":{"a":"b","c":[1,{"d":2}]},"k":null})")
                                      << QByteArray(R"({"sessid":"********","password":"********","k":null})");
    QTest::newRow("blanks around") << QByteArray("{ \"sessid\" :\t\"x\" , \"a\":1}")
                                   << QByteArray("{ \"sessid\" :\t\"********\" , \"a\":1}");
    QTest::newRow("escaped name") << QByteArray(R"({"sess\u0069d":"x","pass\"word":"y"})")
                                  << QByteArray(R"({"sess\u0069d":"********","pass\"word":"y"})");
    QTest::newRow("escaped quote in a secret") << QByteArray(R"({"password":"a\"b","n":1})")
                                               << QByteArray(R"({"password":"********","n":1})");
    QTest::newRow("names as values stay") << QByteArray(R"({"note":"sessid","list":["password","x"]})")
                                          << QByteArray(R"({"note":"sessid","list":["password","x"]})");
    QTest::newRow("cut value") << QByteArray(R"({"a":1,"sessid":"abc)") << QByteArray(R"({"a":1,"sessid":"********)");
    QTest::newRow("request with head")
        << QByteArray("POST /api.php HTTP/1.1\r\nContent-Length: 16\r\n\r\n{\"sessid\":\"abc\"}\x00\x01")
        << QByteArray("POST /api.php HTTP/1.1\r\nContent-Length: 16\r\n\r\n{\"sessid\":\"********\"}\x00\x01");
    QTest::newRow("not JSON") << QByteArray("<html><body>sessid: none</body></html>")
                              << QByteArray("<html><body>sessid: none</body></html>");
    QTest::newRow("UTF-8 kept") << QByteArray(R"({"title":"Grüße","passcode":"ü"})")
                                << QByteArray(R"({"title":"Grüße","passcode":"********"})");
}

void TestZKNetInterface::secretsAreMasked()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, masked);
    QCOMPARE(ZKNetInterface::maskSecrets(text), masked);
}

void TestZKNetInterface::noSecretInTheLogs()
{
    const QString path = freshFolder(QStringLiteral("commlog-secrets")) + QStringLiteral(".log");
    QFile::remove(path);
    ZKNetInterface::setCommLogPath(path);
    LogCapture log;

    const QString sessid = login();
    QVERIFY(!sessid.isEmpty());
    const qint64 now = m_standIn.command({{"cmd", "clock"}}).value("now").toInteger();

    ZKNetRequest create = request(QStringLiteral("passcodeCreate"),
                                  {{QStringLiteral("sessid"), sessid},
                                   {QStringLiteral("flags"), QStringLiteral("1")},
                                   {QStringLiteral("expire_ts"), QString::number(now + 3600)}});
    create.idParams.insert(QStringLiteral("prjid"), ZKNet::KLID(-1, m_projectUuid));
    const QString passcode = sendAndWait(create).response.values.value(QStringLiteral("passcode"));
    QVERIFY(passcode.size() > 32);
    const ZKNetRequestInfo list = sendAndWait(request(QStringLiteral("passcodeList"), {{QStringLiteral("sessid"), sessid}}));
    QCOMPARE(list.response.root.child(QStringLiteral("passcodes"))->children().size(), 1);

    const QByteArray part = "ten bytes!";
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(part, QCryptographicHash::Md5).toHex());
    const ZKNetRequestInfo init = sendAndWait(request(
        QStringLiteral("videoInitUpload"),
        {{QStringLiteral("sessid"), sessid}, {QStringLiteral("file_extension"), QStringLiteral("mp4")},
         {QStringLiteral("path"), QStringLiteral("/home/ann/v.mp4")}, {QStringLiteral("file_size"), QStringLiteral("10")},
         {QStringLiteral("file_type"), QStringLiteral("video/mp4")}, {QStringLiteral("md5"), md5},
         {QStringLiteral("duration"), QStringLiteral("1.00")}, {QStringLiteral("part_count"), QStringLiteral("1")}}));
    QCOMPARE(init.response.error, 0);
    const QString uploadUrl = sendAndWait(request(QStringLiteral("videoGetUploadUrl"),
                                                  {{QStringLiteral("sessid"), sessid},
                                                   {QStringLiteral("upload_id"), init.response.values.value("upload_id")},
                                                   {QStringLiteral("video_id"), init.response.values.value("video_id")},
                                                   {QStringLiteral("part_number"), QStringLiteral("1")},
                                                   {QStringLiteral("part_size"), QStringLiteral("10")},
                                                   {QStringLiteral("part_md5"), md5}}))
                                  .response.values.value(QStringLiteral("upload_url"));
    const QString link = sendAndWait(request(QStringLiteral("videoGetLink"),
                                             {{QStringLiteral("sessid"), sessid},
                                              {QStringLiteral("video_id"), QString::number(m_videoId)},
                                              {QStringLiteral("source"), QStringLiteral("1")},
                                              {QStringLiteral("duration"), QStringLiteral("1800")}}))
                             .response.values.value(QStringLiteral("url"));
    const QString uploadSignature = QUrlQuery(QUrl(uploadUrl)).queryItemValue(QStringLiteral("signature"));
    const QString linkSignature = QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("signature"));
    QCOMPARE(uploadSignature.size(), 64);
    QCOMPARE(linkSignature.size(), 64);

    const QByteArray commLog = readAll(path);
    const QByteArray programLog = log.lines().join(QLatin1Char('\n')).toUtf8();
    QCOMPARE(blocksOf(commLog).size(), 12);
    QVERIFY(commLog.contains(R"("password":"********")"));
    QVERIFY(commLog.contains(R"("sessid":"********")"));
    QVERIFY(commLog.contains(R"("passcode":"********")"));
    QVERIFY(commLog.contains(R"("upload_url":"https://127.0.0.1:)"));
    QVERIFY(commLog.contains("?********\""));
    QVERIFY(programLog.contains(R"(Json data:)"));
    QVERIFY(programLog.contains(R"(\"sessid\":\"********\")"));
    const QStringList secrets{QStringLiteral("ann-secret"), ZKServiceStandIn::passwordMd5(QStringLiteral("ann-secret")),
                              sessid, passcode, uploadSignature, linkSignature};
    for (const QString &secret : secrets) {
        QVERIFY2(!commLog.contains(secret.toUtf8()), qPrintable(secret));
        QVERIFY2(!programLog.contains(secret.toUtf8()), qPrintable(secret));
    }
}

void TestZKNetInterface::urlCredentialsLeftOut_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("logged");

    QTest::newRow("user and password") << "https://ann:pw@h.example/api.php" << "https://h.example/api.php";
    QTest::newRow("user only") << "https://ann@h.example:8443/api" << "https://h.example:8443/api";
    QTest::newRow("@ in the password") << "https://ann:p@ss@h.example/api" << "https://h.example/api";
    QTest::newRow("encoded password") << "http://ann:p%40ss%2F@127.0.0.1/a?b=c@d" << "http://127.0.0.1/a?b=c@d";
    QTest::newRow("@ only in the query") << "https://h.example/api?mail=a@b" << "https://h.example/api?mail=a@b";
    QTest::newRow("@ only in the fragment") << "https://h.example#a@b" << "https://h.example#a@b";
    QTest::newRow("no credentials") << "https://h.example/api.php" << "https://h.example/api.php";
    QTest::newRow("not a URL") << "ann:pw@h.example" << "ann:pw@h.example";
    QTest::newRow("empty") << "" << "";
}

void TestZKNetInterface::urlCredentialsLeftOut()
{
    QFETCH(QString, url);
    QFETCH(QString, logged);
    QCOMPARE(ZKNetInterface::urlForLog(url), logged);
}

void TestZKNetInterface::headerFieldsMasked_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("masked");

    QTest::newRow("status line and plain fields kept")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nDate: Tue, 15 Dec 2026 05:00:00 GMT")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nDate: Tue, 15 Dec 2026 05:00:00 GMT");
    QTest::newRow("several cookies") << QByteArray("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nset-cookie:b=2\r\nX: y")
                                     << QByteArray("HTTP/1.1 200 OK\r\nSet-Cookie: ********\r\nset-cookie: ********\r\nX: y");
    QTest::newRow("blank before the colon") << QByteArray("Authorization : Basic abc\r\n")
                                            << QByteArray("Authorization : ********\r\n");
    QTest::newRow("bare line feeds") << QByteArray("Cookie: c=1\nProxy-Authorization: p\nOther: o")
                                     << QByteArray("Cookie: ********\nProxy-Authorization: ********\nOther: o");
    QTest::newRow("session id in any field") << QByteArray("X-Trace: req 4 sess-id-0042 done\r\nX-Id: 4\r\n")
                                             << QByteArray("X-Trace: ********\r\nX-Id: 4\r\n");
    QTest::newRow("similar names kept") << QByteArray("X-Cookie-Policy: strict\r\nAuthorization-Hint: none")
                                        << QByteArray("X-Cookie-Policy: strict\r\nAuthorization-Hint: none");
}

void TestZKNetInterface::headerFieldsMasked()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, masked);
    QCOMPARE(ZKNetInterface::maskHeaderSecrets(head, {QString(), QStringLiteral("sess-id-0042")}), masked);
}

void TestZKNetInterface::credentialHeadersMasked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value"); // %1: the session id

    QTest::newRow("Set-Cookie with the session") << "Set-Cookie" << "KSESS=%1; HttpOnly; Secure";
    QTest::newRow("Set-Cookie of something else") << "Set-Cookie" << "tracker=cookie-value-77";
    QTest::newRow("Cookie") << "Cookie" << "k=cookie-value-78";
    QTest::newRow("Authorization") << "Authorization" << "Basic YW5uOmFubi1zZWNyZXQ=";
    QTest::newRow("Proxy-Authorization in lower case") << "proxy-authorization" << "Bearer proxy-token-79";
    QTest::newRow("own field with the session id") << "X-Kelvane-Session" << "id=%1";
}

void TestZKNetInterface::credentialHeadersMasked()
{
    QFETCH(QString, name);
    QFETCH(QString, value);

    const QString path = freshFolder(QStringLiteral("commlog-headers")) + QStringLiteral(".log");
    QFile::remove(path);
    const QString sessid = login();
    QVERIFY(!sessid.isEmpty());
    const QString secretValue = value.contains(QLatin1String("%1")) ? value.arg(sessid) : value;
    QVERIFY(m_standIn.addFault(QJsonObject{{"action", "prjList"},
                                           {"headers", QJsonObject{{name, secretValue}, {"X-Plain", "visible-77"}}}}));
    ZKNetInterface::setCommLogPath(path);
    LogCapture log;

    // The service URL carries a user name and password of its own.
    QUrl url(m_standIn.url());
    url.setUserName(QStringLiteral("urluser"));
    url.setPassword(QStringLiteral("url-secret-pw"));
    const ZKNetRequestInfo record =
        sendAndWait(request(QStringLiteral("prjList"), {{QStringLiteral("sessid"), sessid}}), url.toString());
    QCOMPARE(record.status, int(ZKNetRequestInfo::NoError));
    ZKNetInterface::setCommLogPath(QString());

    const QByteArray commLog = readAll(path);
    const QByteArray programLog = log.lines().join(QLatin1Char('\n')).toUtf8();
    QCOMPARE(blocksOf(commLog).size(), 2);
    // The reply's fields are all there, the harmless ones as they came.
    QVERIFY(commLog.contains("X-Plain: visible-77\r\n"));
    QVERIFY(commLog.contains(name.toUtf8() + ": ********"));
    QVERIFY(commLog.contains("URL: https://127.0.0.1:" + QByteArray::number(m_standIn.port()) + "/api.php\n"));
    QVERIFY(programLog.contains("127.0.0.1:" + QByteArray::number(m_standIn.port())));
    const QStringList secrets{QStringLiteral("url-secret-pw"), QStringLiteral("urluser"), sessid, secretValue};
    for (const QString &secret : secrets) {
        QVERIFY2(!commLog.contains(secret.toUtf8()), qPrintable(secret));
        QVERIFY2(!programLog.contains(secret.toUtf8()), qPrintable(secret));
    }
}
