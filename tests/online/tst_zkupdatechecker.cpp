// The update checker's thread against the service stand-in.

#include "zkappinfo.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zkupdatechecker.h"

#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <vector>

namespace {

// The switch marks a run of this binary as the child started by simulatedUpdate. main keeps it out
// of the test runner's arguments, so it is visible only through QCoreApplication::arguments().
const QString kSimulateSwitch = QStringLiteral("--simulateUpdate");

// Reads the argument list kept by QCoreApplication, so it is true in the child even though QTest
// never saw the switch.
bool simulatingUpdate()
{
    return QCoreApplication::arguments().contains(kSimulateSwitch);
}

} // namespace

class TestZKUpdateChecker : public QObject
{
    Q_OBJECT

private:
    // The service is started once for the whole run and reset before each test; it records every
    // request it receives so tests can count and inspect them.
    ZKServiceStandIn m_standIn;
    // A session shared by the parent-run tests. init points it at the service's URL each time,
    // which also undoes the refused URL that one noSignal row sets.
    ZKSession m_session;

    // Puts the reply data under the "update" key. QVERIFY only returns from this helper, so a
    // failed seed marks the test failed while the caller goes on.
    void seedUpdate(const QJsonObject &update)
    {
        QVERIFY(m_standIn.seed(QJsonObject{{QStringLiteral("update"), update}}).value(QStringLiteral("ok")).toBool());
    }

private slots:
    // The child run never contacts the service, so it does not start one. The parent stops with
    // the service's error text if the start fails.
    void initTestCase()
    {
        if (simulatingUpdate())
            return;
        QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    }

    void init()
    {
        if (simulatingUpdate())
            return;
        // Resetting makes the request counts of each test start from zero, which the exact
        // request-count checks depend on.
        QVERIFY(m_standIn.reset());
        m_session.setServiceUrl(m_standIn.url());
    }

    void updateFound()
    {
        // The child is started with only simulatedUpdate named, and every other test also skips
        // when the switch is set.
        if (simulatingUpdate())
            QSKIP("child run");
        // The version arrives as a string and must be read as a qint64; the description mixes
        // German and Japanese text to check that it survives the round trip unchanged.
        seedUpdate({{"available", 1}, {"version", "1002003"}, {"build_number", 17},
                    {"desc", QStringLiteral("<p>Schneller – 速い</p>")}});
        ZKUpdateChecker checker;
        checker.setSession(&m_session);
        QSignalSpy spy(&checker, &ZKUpdateChecker::updateAvailable);
        checker.checkForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 30000);
        QVERIFY(checker.isUpdateAvailable());
        QCOMPARE(checker.updateVersion(), qint64(1002003));
        QCOMPARE(checker.updateBuildNumber(), 17);
        QCOMPARE(checker.updateDescription(), QStringLiteral("<p>Schneller – 速い</p>"));

        // Exactly one "updateCheck" request is sent, without a session id even though a session is
        // set, and with its fields as strings.
        const QList<ZKServiceStandIn::Request> requests = m_standIn.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().action, QStringLiteral("updateCheck"));
        const QJsonObject json = requests.first().json();
        QVERIFY(!json.contains(QStringLiteral("sessid")));
        QCOMPARE(json.value(QStringLiteral("os")).toString(), QStringLiteral("Linux"));
        QCOMPARE(json.value(QStringLiteral("product")).toString(), QStringLiteral("1"));
        QCOMPARE(json.value(QStringLiteral("version")).toString(), QStringLiteral("1001000"));
        QCOMPARE(json.value(QStringLiteral("build_number")).toString(), QStringLiteral("1"));
    }

    void noSignal_data()
    {
        QTest::addColumn<QJsonObject>("update");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<QJsonObject>("fault");
        // Each row must end with no updateAvailable signal: nothing available, a refused
        // connection, an API error reply, or a 500 reply with an HTML page.
        QTest::newRow("no update") << QJsonObject{{"available", 0}, {"version", "1002003"}} << false << QJsonObject();
        QTest::newRow("service unreachable") << QJsonObject{{"available", 1}, {"version", "1002003"}} << true
                                             << QJsonObject();
        QTest::newRow("error reply") << QJsonObject{{"available", 1}, {"version", "1002003"}} << false
                                     << QJsonObject{{"action", "updateCheck"}, {"api_error", 3}};
        QTest::newRow("server error page") << QJsonObject{{"available", 1}, {"version", "1002003"}} << false
                                           << QJsonObject{{"action", "updateCheck"}, {"status", 500}, {"html", true}};
    }

    void noSignal()
    {
        if (simulatingUpdate())
            QSKIP("child run");
        QFETCH(QJsonObject, update);
        QFETCH(bool, unreachable);
        QFETCH(QJsonObject, fault);
        seedUpdate(update);
        if (!fault.isEmpty())
            QVERIFY(m_standIn.addFault(fault));
        if (unreachable)
            m_session.setServiceUrl(m_standIn.refusedUrl());
        ZKUpdateChecker checker;
        checker.setSession(&m_session);
        QSignalSpy spy(&checker, &ZKUpdateChecker::updateAvailable);
        QSignalSpy finished(&checker, &QThread::finished);
        checker.checkForUpdates();
        // No signal is expected, so the test waits for the thread to end instead, then lets queued
        // events run so a late signal would still be counted.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
        QVERIFY(!checker.isUpdateAvailable());
        // A refused URL never reaches the service, so no request is recorded; every other row
        // sends exactly one.
        QCOMPARE(m_standIn.requestCount(), unreachable ? 0 : 1);
    }

    void withoutBuildNumber()
    {
        if (simulatingUpdate())
            QSKIP("child run");
        // A null build number must come out as 0 while version and description are still taken.
        seedUpdate({{"available", 1}, {"version", "1001005"}, {"build_number", QJsonValue::Null},
                    {"desc", QStringLiteral("Größer")}});
        ZKUpdateChecker checker;
        checker.setSession(&m_session);
        QSignalSpy spy(&checker, &ZKUpdateChecker::updateAvailable);
        checker.checkForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 30000);
        QCOMPARE(checker.updateVersion(), qint64(1001005));
        QCOMPARE(checker.updateBuildNumber(), 0);
        QCOMPARE(checker.updateDescription(), QStringLiteral("Größer"));
    }

    void secondCheckDuringASlowOneIsIgnored()
    {
        if (simulatingUpdate())
            QSKIP("child run");
        seedUpdate({{"available", 1}, {"version", "1002000"}, {"build_number", 2}, {"desc", "x"}});
        // The one check's reply is held back 1500 ms, and waiting for the recorded request means
        // the extra calls below come while it is running.
        QVERIFY(m_standIn.addFault({{"action", "updateCheck"}, {"delay_ms", 1500}}));
        ZKUpdateChecker checker;
        checker.setSession(&m_session);
        QSignalSpy spy(&checker, &ZKUpdateChecker::updateAvailable);
        checker.checkForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(m_standIn.requestCount(), 1, 30000);
        checker.checkForUpdates();
        checker.checkForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 30000);
        // The thread has ended and queued events are delivered before counting, so a second run
        // started by the extra calls would show in the count.
        QVERIFY(checker.wait(30000));
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(m_standIn.requestCount(), 1);
        // Idle again: the next call checks again.
        checker.checkForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 30000);
        QCOMPARE(m_standIn.requestCount(), 2);
    }

    // Calls at any moment of a check: each run sends one request and reports
    // once; none overlaps another.
    void manyCalls()
    {
        if (simulatingUpdate())
            QSKIP("child run");
        seedUpdate({{"available", 1}, {"version", "1003000"}, {"build_number", 4}, {"desc", "many"}});
        ZKUpdateChecker checker;
        checker.setSession(&m_session);
        QSignalSpy spy(&checker, &ZKUpdateChecker::updateAvailable);
        QSignalSpy finished(&checker, &QThread::finished);
        // Forty calls at varied moments: when i % 3 == 0 the test sleeps i % 7 ms (i = 9 sleeps 2
        // ms, i = 0 none), and otherwise it only processes events.
        for (int i = 0; i < 40; ++i) {
            checker.checkForUpdates();
            if (i % 3 == 0)
                QTest::qWait(i % 7);
            else
                QCoreApplication::processEvents();
        }
        QVERIFY(checker.wait(60000));
        QCoreApplication::processEvents();
        // Each finished run must have reported once and sent once, so signals, finishes and
        // requests must all be equal.
        QTRY_COMPARE_WITH_TIMEOUT(int(spy.count()), int(finished.count()), 30000);
        QVERIFY(finished.count() >= 1);
        QCOMPARE(m_standIn.requestCount(), int(finished.count()));
        QCOMPARE(checker.updateVersion(), qint64(1003000));
        QCOMPARE(checker.updateBuildNumber(), 4);
    }

    void simulatedUpdate()
    {
        if (simulatingUpdate()) {
            // The child run: any request would go to a service that refuses it.
            ZKSession session;
            // The URL comes from the parent through the environment; the parent then checks that
            // no request arrived, so the reported update must be made without the service.
            session.setServiceUrl(qEnvironmentVariable("KELVANE_TEST_SERVICE_URL"));
            ZKUpdateChecker checker;
            checker.setSession(&session);
            // Read as the window reads them: once the queued signal has
            // arrived in this thread (a spy would count in the checker's).
            int arrived = 0;
            connect(&checker, &ZKUpdateChecker::updateAvailable, this, [&arrived] { ++arrived; },
                    Qt::QueuedConnection);
            checker.checkForUpdates();
            QTRY_COMPARE_WITH_TIMEOUT(arrived, 1, 30000);
            // The simulated update has version 1000001, no build number, and a description with a
            // link.
            QCOMPARE(checker.updateVersion(), qint64(1000001));
            QCOMPARE(checker.updateBuildNumber(), 0);
            QVERIFY(checker.updateDescription().contains(QStringLiteral("<a href=")));
            return;
        }
        // The switch is read from the program's arguments: this function runs
        // again in a child started with it.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KELVANE_TEST_SERVICE_URL"), m_standIn.url());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Only simulatedUpdate runs in the child. Merged channels put the child's error output
        // into the failure message below.
        child.start(QCoreApplication::applicationFilePath(), {kSimulateSwitch, QStringLiteral("simulatedUpdate")});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        QCOMPARE(child.exitCode(), 0);
        // Exit code 0 alone would also fit a skipped function; the PASS line shows that the child
        // body ran and passed.
        QVERIFY2(output.contains("PASS   : TestZKUpdateChecker::simulatedUpdate()"), output.constData());
        QCOMPARE(m_standIn.requestCount(), 0);
    }
};

int main(int argc, char *argv[])
{
    // The application keeps every argument (the update check reads
    // "--simulateUpdate" from them); the test runner gets the others.
    QCoreApplication app(argc, argv);
    std::vector<char *> testArguments;
    for (int i = 0; i < argc; ++i) {
        // Only an exact match is dropped; argv[0] and every other argument reach QTest.
        if (std::strcmp(argv[i], "--simulateUpdate") != 0)
            testArguments.push_back(argv[i]);
    }
    TestZKUpdateChecker test;
    // The pointers stay valid because argv outlives qExec.
    return QTest::qExec(&test, int(testArguments.size()), testArguments.data());
}

#include "tst_zkupdatechecker.moc"
