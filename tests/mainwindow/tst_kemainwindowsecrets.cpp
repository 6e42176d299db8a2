// Secrets of the online login and the passcodes that share a project never
// leave the program: not into the log, the communication log or "settings.ini".

#include "kemainwindow.h"
#include "kestartup.h"
#include "pwlog.h"
#include "zkinsidemodal.h"
#include "zkmodalscript.h"
#include "zknetinterface.h"
#include "zkpasscodesdlg.h"
#include "zkproject.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zktestutils.h"
#include "zkutils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPushButton>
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
    QString passcode;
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

        // A passcode generated, listed and removed through the manager.
        const QJsonObject made = m_standIn.seed(QJsonDocument::fromJson(R"({
            "videos": [{"owner": "Ann", "media": {"synthetic": 100}}],
            "projects": [{"title": "Shared", "owner": "Ann", "video": 0}]})").object());
        const QJsonObject seeded = made.value(QStringLiteral("projects")).toArray().at(0).toObject();
        ZKProject::Project project;
        project.setId(seeded.value(QStringLiteral("uuid")).toString());
        project.setOnlineId(seeded.value(QStringLiteral("id")).toInteger());
        project.setVideoId(made.value(QStringLiteral("videos")).toArray().at(0).toInt(), false);
        project.setOwner(QStringLiteral("Ann"));
        ZKPasscodesDlg manager;
        ZKTest::InsideModal inside(&manager, [&] {
            {
                ZKModalScript script;
                script.ignore(QStringLiteral("ZKPasscodesDlg"));
                script.add(QStringLiteral("ZKPasscodeNewDlg"), [](QWidget *modal) {
                    modal->findChild<QPushButton *>(QStringLiteral("btn_generate"))->click();
                });
                script.add(QStringLiteral("QMessageBox"), ZKModalScript::clickStandardButton(QMessageBox::Yes));
                manager.findChild<QPushButton *>(QStringLiteral("btn_generate"))->click();
                QVERIFY2(script.isDone(), qPrintable(script.failure()));
            }
            passcode = manager.selectedPasscode();
            ZKTest::MessageBoxAnswers yes(nullptr, {QMessageBox::Yes}, 1);
            manager.findChild<QPushButton *>(QStringLiteral("btn_remove"))->click();
        });
        manager.execForProject(&project, session);
        QVERIFY(inside.ran());
        QVERIFY(passcode.size() > 32);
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
    QVERIFY(commLog.contains("passcodeCreate"));
    QVERIFY(commLog.contains("passcodeRemove"));
    QVERIFY(settings.contains("username=ann"));
    QVERIFY(settings.contains("serviceUrl="));

    const QList<QByteArray> secrets{kPassword.toUtf8(), md5Hex(kPassword).toLatin1(), md5Hex(kPassword).toUpper().toLatin1(),
                                    sessionId.toLatin1(), passcode.toLatin1()};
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
