// The developer start switch "--devel": with the developer account and
// project named in the environment, the window logs in and opens that project
// half a second after construction; without them it does nothing.

#include "kemainwindow.h"
#include "zkjsonserializer.h"
#include "zklabel.h"
#include "zkproject.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zktimeline.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <vector>

class TestKEMainWindowDevel : public QObject
{
    Q_OBJECT

private:
    ZKServiceStandIn m_standIn;

private slots:
    void initTestCase()
    {
        // Fails unless main appended the switch to the application's arguments.
        QVERIFY(QCoreApplication::arguments().contains(QStringLiteral("--devel")));
        QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    }

    void withoutConfigurationNothingHappens()
    {
        // Clears all four variables, so values from the environment or from an earlier slot cannot
        // start the developer login.
        for (const char *name : {"KELVANE_DEVEL_USER", "KELVANE_DEVEL_PASSWORD", "KELVANE_DEVEL_PROJECT_ID",
                                 "KELVANE_DEVEL_PROJECT_UUID"})
            qunsetenv(name);
        KEMainWindow window;
        window.session()->setServiceUrl(m_standIn.url());
        // Only requests made after this count are checked below.
        const int before = m_standIn.requestCount();
        // Waits well past the delayed start described at the top, so a login that would happen has
        // had time to happen.
        QTest::qWait(1500);
        QVERIFY(window.session()->sessionId().isEmpty());
        QVERIFY(!window.project()->isValid());
        // Only the automatic update check reached the service.
        for (const ZKServiceStandIn::Request &request : m_standIn.requests(before))
            QCOMPARE(request.action, QStringLiteral("updateCheck"));
    }

    void configuredProjectOpens()
    {
        QVERIFY(m_standIn.seed(QJsonDocument::fromJson(R"({"users": [{"name": "Dev", "password": "dev-secret"}]})")
                                   .object())
                    .value(QStringLiteral("ok"))
                    .toBool());
        // A timeline owned by Dev with one label. It is serialized in compressed form and base64
        // encoded into the project's userfiles entry, so the opened project holds a timeline for
        // the logged-in user.
        ZKProject::Timeline timeline;
        timeline.setId(ZKProject::createId());
        timeline.setOwner(ZKProject::Id(QStringLiteral("Dev")));
        timeline.addLabel(ZKProject::createId())->setName(QStringLiteral("Gaze"));
        QByteArray document;
        ZKJsonSerializer(ZKJsonSerializer::CompressedMode).serializeTimeline(&timeline, document);
        const QJsonObject project{
            {QStringLiteral("title"), QStringLiteral("Developer project")},
            {QStringLiteral("owner"), QStringLiteral("Dev")},
            {QStringLiteral("userfiles"),
             QJsonArray{QJsonObject{{QStringLiteral("owner"), QStringLiteral("Dev")},
                                    {QStringLiteral("fileuuid"), timeline.id().text()},
                                    {QStringLiteral("data"), QString::fromLatin1(document.toBase64())}}}}};
        const QJsonObject made =
            m_standIn.seed(QJsonObject{{QStringLiteral("projects"), QJsonArray{project}}})
                .value(QStringLiteral("projects"))
                .toArray()
                .at(0)
                .toObject();
        qputenv("KELVANE_DEVEL_USER", "Dev");
        qputenv("KELVANE_DEVEL_PASSWORD", "dev-secret");
        // The integer id is written as decimal text.
        qputenv("KELVANE_DEVEL_PROJECT_ID", QByteArray::number(made.value(QStringLiteral("id")).toInteger()));
        qputenv("KELVANE_DEVEL_PROJECT_UUID", made.value(QStringLiteral("uuid")).toString().toLatin1());

        // Built only after the variables are set, because the behaviour under test starts from
        // construction.
        KEMainWindow window;
        window.session()->setServiceUrl(m_standIn.url());
        // Allows up to 30 s for the login and the download of the project.
        QTRY_VERIFY_WITH_TIMEOUT(window.project()->isValid(), 30000);
        QCOMPARE(window.project()->title(), QStringLiteral("Developer project"));
        QCOMPARE(window.project()->onlineId(), made.value(QStringLiteral("id")).toInteger());
        QVERIFY(!window.session()->sessionId().isEmpty());
        QCOMPARE(window.project()->state()->activeUser(), QStringLiteral("Dev"));
    }
};

// The switch is read from the program's arguments: the application gets it,
// the test runner gets the arguments it knows.
int main(int argc, char **argv)
{
    // Copies the argv pointers, so the application's list can grow without touching argv itself.
    std::vector<char *> arguments(argv, argv + argc);
    char devel[] = "--devel";
    // devel is a local array that lives until main returns. QApplication needs its argc and argv
    // to stay valid for its whole lifetime, so this pointer must not outlive it.
    arguments.push_back(devel);
    // A separate int, because QApplication takes argc by reference and may change it.
    int applicationArgc = int(arguments.size());
    QApplication application(applicationArgc, arguments.data());
    TestKEMainWindowDevel test;
    // qExec gets the original argc and argv, so its option parsing never sees "--devel".
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kemainwindowdevel.moc"
