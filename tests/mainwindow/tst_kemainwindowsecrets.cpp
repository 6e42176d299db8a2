// Secrets of the online login never leave the program: not into the log, the
// communication log or "settings.ini".

#include "kemainwindow.h"
#include "kestartup.h"
#include "pwlog.h"
#include "zknetinterface.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zktestutils.h"
#include "zkutils.h"

#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kPassword = QStringLiteral("Geheim-Wort!42");

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestKEMainWindowSecrets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noSecretIsWritten();

private:
    ZKServiceStandIn m_standIn;
};

void TestKEMainWindowSecrets::initTestCase()
{
    QVERIFY2(m_standIn.start(), qPrintable(m_standIn.errorString()));
    m_standIn.trustCertificateAuthority();
    QVERIFY(m_standIn
                .seed(QJsonDocument::fromJson(R"({"users": [{"name": "Ann", "password": "Geheim-Wort!42",
                                                               "time_left": 600, "time_used": 60}]})")
                          .object())
                .value(QStringLiteral("ok"))
                .toBool());
}

void TestKEMainWindowSecrets::cleanupTestCase()
{
    ZKNetInterface::setCommLogPath(QString());
}

void TestKEMainWindowSecrets::noSecretIsWritten()
{
    const QString settingsPath = dataDir() + QStringLiteral("/settings.ini");
    const QString logPath = logFilePath(QStringLiteral("main"));
    const QString commLogPath = ZKTest::scratchDir() + QStringLiteral("/comm.log");
    QFile::remove(settingsPath);
    QFile::remove(commLogPath);
    {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Online/serviceUrl"), m_standIn.url());
        settings.setValue(QStringLiteral("UserInfoSettings/username"), QStringLiteral("ann"));
    }
    QVERIFY(PWLog::init(logPath));
    PWLog::setLevel(9);
    applyCommLogSwitches({QStringLiteral("kelvane"), QStringLiteral("--commlog=") + commLogPath});
    QCOMPARE(ZKNetInterface::commLogPath(), commLogPath);

    QString sessionId;
    {
        KEMainWindow window;
        ZKSession *session = window.session();
        QCOMPARE(session->serviceUrl(), m_standIn.url());
        QCOMPARE(session->username(), QStringLiteral("ann"));
        session->setPassword(kPassword);
        QVERIFY(session->login(false));
        sessionId = session->sessionId();
        QVERIFY(!sessionId.isEmpty());
        QVERIFY(session->updateCreditInfo());
        QSignalSpy credit(session, &ZKSession::creditInfoChanged);
        QVERIFY(session->requestCreditInfo());
        QTRY_COMPARE_WITH_TIMEOUT(credit.count(), 1, 30000);
        QCOMPARE(session->timeLeftS(), 600);
        QVERIFY(session->logout());
    }
    PWLog::shutdown();

    const QByteArray log = fileBytes(logPath);
    const QByteArray commLog = fileBytes(commLogPath);
    const QByteArray settings = fileBytes(settingsPath);
    // The files hold what happened: the requests went out and were logged.
    QVERIFY(log.contains("Server url:"));
    QVERIFY(commLog.contains("\"action\":\"login\""));
    QVERIFY(commLog.contains("userCreditInfo"));
    QVERIFY(commLog.contains("\"action\":\"logout\""));
    QVERIFY(settings.contains("username=ann"));
    QVERIFY(settings.contains("serviceUrl="));

    const QList<QByteArray> secrets{kPassword.toUtf8(), md5Hex(kPassword).toLatin1(), md5Hex(kPassword).toUpper().toLatin1(),
                                    sessionId.toLatin1()};
    for (const QByteArray &secret : secrets) {
        QVERIFY2(!log.contains(secret), secret.constData());
        QVERIFY2(!commLog.contains(secret), secret.constData());
        QVERIFY2(!settings.contains(secret), secret.constData());
    }
    QSettings written(settingsPath, QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("UserInfoSettings/password")).toString(), QString());
}

QTEST_MAIN(TestKEMainWindowSecrets)
#include "tst_kemainwindowsecrets.moc"
