#include <QtTest>

#include <QLocalSocket>
#include <QProcess>

#include <memory>

#include <unistd.h>

#include "zksingleinstance.h"

namespace {

QString helperProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/helper_singleinstance");
}

// Starts the helper and waits for its first line.
std::unique_ptr<QProcess> startHelper(const QStringList &arguments, QString *firstLine)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(helperProgram(), arguments);
    if (!process->waitForStarted(10000))
        return process;
    QElapsedTimer timer;
    timer.start();
    while (!process->canReadLine() && timer.elapsed() < 20000 && process->state() == QProcess::Running)
        process->waitForReadyRead(200);
    if (process->canReadLine())
        *firstLine = QString::fromUtf8(process->readLine()).trimmed();
    return process;
}

// Runs a later start to its end; returns its exit code and output.
int runSecond(const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(helperProgram(), arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

QString readRest(QProcess *process)
{
    process->waitForFinished(20000);
    return QString::fromUtf8(process->readAllStandardOutput()).trimmed();
}

QByteArray frame(const QByteArray &payload, quint32 declaredLength)
{
    QByteArray data(4, '\0');
    data[0] = char(declaredLength >> 24);
    data[1] = char(declaredLength >> 16);
    data[2] = char(declaredLength >> 8);
    data[3] = char(declaredLength);
    return data + payload;
}

} // namespace

class TestZKSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void handOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("received");
        QTest::newRow("file with blanks") << QStringList{"/data/my project.klpr"} << "/data/my project.klpr";
        QTest::newRow("no argument") << QStringList() << "";
        QTest::newRow("switch text") << QStringList{"--devel"} << "--devel";
        QTest::newRow("non-ascii") << QStringList{QString::fromUtf8("/d/Übung €.klpr")}
                                   << QString::fromUtf8("/d/Übung €.klpr");
    }
    void handOver()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, received);
        QString first;
        auto primary = startHelper({}, &first);
        QCOMPARE(first, QStringLiteral("primary"));
        QString output;
        QCOMPARE(runSecond(arguments, &output), 1);
        QCOMPARE(output, QStringLiteral("sent 1"));
        QCOMPARE(readRest(primary.get()), QStringLiteral("received:") + received);
        QCOMPARE(primary->exitCode(), 0);
    }

    void staleSocketDoesNotBlock()
    {
        QString first;
        auto crashed = startHelper({}, &first);
        QCOMPARE(first, QStringLiteral("primary"));
        crashed->kill();
        QVERIFY(crashed->waitForFinished(10000));
        const QString socketPath = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                   + QStringLiteral("/KELVANE-%1.sock").arg(::getuid());
        QVERIFY2(QFileInfo::exists(socketPath), "the killed process should leave its socket behind");

        auto next = startHelper({}, &first);
        QCOMPARE(first, QStringLiteral("primary"));
        QString output;
        QCOMPARE(runSecond({QStringLiteral("after crash")}, &output), 1);
        QCOMPARE(output, QStringLiteral("sent 1"));
        QCOMPARE(readRest(next.get()), QStringLiteral("received:after crash"));
    }

    void noRunningInstance()
    {
        ZKSingleInstance alone(QStringLiteral("KELVANE_ALONE"));
        QVERIFY(!alone.isRunning());
        QVERIFY(!alone.sendMessage(QStringLiteral("x"), 200));
        ZKSingleInstance later(QStringLiteral("KELVANE_ALONE"));
        QVERIFY(later.isRunning());
        ZKSingleInstance other(QStringLiteral("KELVANE_OTHER"));
        QVERIFY(!other.isRunning());
    }

    void socketOwnerOnly()
    {
        ZKSingleInstance primary(QStringLiteral("KELVANE_PERM"));
        QVERIFY(!primary.isRunning());
        const QFileInfo info(primary.serverPath());
        QVERIFY(info.exists());
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(info.permissions() & others, QFile::Permissions());
        QVERIFY(primary.serverPath().contains(QString::number(::getuid())));
    }

    void rawMessages_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("received");
        QTest::addColumn<bool>("acknowledged");
        const QByteArray text = QByteArrayLiteral("/a/b.klpr");
        QTest::newRow("whole message") << frame(text, text.size()) << QStringList{"/a/b.klpr"} << true;
        QTest::newRow("empty message") << frame({}, 0) << QStringList{""} << true;
        QTest::newRow("at the cap") << frame(QByteArray(ZKSingleInstance::MaxMessageBytes, 'a'),
                                             ZKSingleInstance::MaxMessageBytes)
                                    << QStringList{QString(ZKSingleInstance::MaxMessageBytes, QLatin1Char('a'))}
                                    << true;
        QTest::newRow("over the cap") << frame(QByteArray(1000, 'a'), ZKSingleInstance::MaxMessageBytes + 1)
                                      << QStringList() << false;
        QTest::newRow("huge length") << frame("x", 0xffffffffu) << QStringList() << false;
        QTest::newRow("cut short") << frame("abc", 10) << QStringList() << false;
    }
    void rawMessages()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, received);
        QFETCH(bool, acknowledged);
        ZKSingleInstance primary(QStringLiteral("KELVANE_RAW"));
        QVERIFY(!primary.isRunning());
        QStringList messages;
        connect(&primary, &ZKSingleInstance::messageReceived, this, [&](const QString &m) { messages << m; });

        QLocalSocket client;
        QSignalSpy disconnected(&client, &QLocalSocket::disconnected);
        client.connectToServer(primary.serverPath());
        QVERIFY(client.waitForConnected(2000));
        client.write(data);
        // A cut message is dropped by the server after its time-out.
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, 10000);
        QCOMPARE(messages, received);
        QCOMPARE(client.readAll(), acknowledged ? QByteArray(1, '\x06') : QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestZKSingleInstance)
#include "tst_zksingleinstance.moc"
