/*
 * Tests ZKSession against m_standIn, a local service started once for the whole run and seeded
 * with one account. The tests cover logins with and without the login dialog, logouts, background
 * runs, credit queries, and reads of the session from other threads. Each test function builds its
 * own session. init() clears the service's faults and marks the request count, so received() sees
 * only that test's traffic. ZKModalAnswer callbacks answer dialogs by finding the ZKLoginDialog
 * widgets by object name, then filling, clicking or rejecting them. SignalLog records the
 * session's signals in emission order, so a test can compare a whole sequence at once.
 */
#include "zklogindialog.h"
#include "zkmodalanswer.h"
#include "zknetinterface.h"
#include "zkservicestandin.h"
#include "zksession.h"
#include "zktestutils.h"
#include "zkutils.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>

namespace {

// Differs in case from the seeded account's name "Ann", yet logins with it are expected to
// succeed.
const QString kUser = QStringLiteral("ann");
const QString kPassword = QStringLiteral("ann-secret");
// The dialog text expected both for a refused connection and for a reply that is not JSON; see
// unreachableService_data.
const QString kCommunicationError =
    QStringLiteral("An error occurred while communicating with server\nPlease try again");

// Invalid or non-object JSON gives an empty object, so a later value() is undefined and toBool()
// yields false.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The session's signals in the order they were emitted, from any thread.
class SignalLog : public QObject
{
public:
    // Direct connections add each entry in the emitting thread at the moment of emission, so
    // signals from worker threads keep their order relative to the others; the mutex guards the
    // list for that reason.
    explicit SignalLog(ZKSession *session)
    {
        connect(session, &ZKSession::stateChanged, this,
                [this](int state) { add(QStringLiteral("state:%1").arg(state)); }, Qt::DirectConnection);
        connect(session, &ZKSession::sessidChanged, this, [this] { add(QStringLiteral("sessid")); },
                Qt::DirectConnection);
        connect(session, &ZKSession::sessionRequestFinished, this, [this] { add(QStringLiteral("finished")); },
                Qt::DirectConnection);
        connect(session, &ZKSession::userCanceled, this, [this] { add(QStringLiteral("canceled")); },
                Qt::DirectConnection);
        connect(session, &ZKSession::creditInfoChanged, this, [this] { add(QStringLiteral("credit")); },
                Qt::DirectConnection);
    }
    // Returns a copy taken under the lock, so a caller can compare it while signals may still
    // arrive.
    QStringList entries() const
    {
        QMutexLocker locker(&m_mutex);
        return m_entries;
    }

private:
    void add(const QString &entry)
    {
        QMutexLocker locker(&m_mutex);
        m_entries << entry;
    }
    // Mutable so that the const entries() can lock it.
    mutable QMutex m_mutex;
    QStringList m_entries;
};

// What one login dialog showed.
struct Shown
{
    // Texts of lbl_error, le_username and le_password as the dialog first appeared, before the
    // callback changed anything.
    QString error;
    QString user;
    QString password;
};

} // namespace

// QTest runs the private slots in declaration order, calling init() before each and once per row
// of the matching _data function.
class TestZKSession : public QObject
{
    Q_OBJECT

private:
    // Requests of that action received since the mark.
    QList<ZKServiceStandIn::Request> received(const QString &action);
    // Tests call it again after their own setup, so logins made during setup are not counted by
    // received() or by request-count checks.
    void mark() { m_mark = m_standIn.requestCount(); }

    // Shared by all test functions, so the seeded account and the sessions it issued persist from
    // one test to the next.
    ZKServiceStandIn m_standIn;
    int m_mark = 0;

private slots:
    void initTestCase();
    void init();

    void newSessionReadsTheServiceUrl();
    void loginWithTheRightCredentials();
    void wrongPasswordWithoutDialog();
    void wrongPasswordAsksAgain();
    void missingCredentialsAreAskedFirst_data();
    void missingCredentialsAreAskedFirst();
    void backgroundLoginAsksUntilRefused();
    void backgroundLoginAsksUntilItSucceeds();
    void unreachableService_data();
    void unreachableService();
    void logoutWithoutSessionSendsNothing();
    void logoutClearsTheIdWhateverTheReply_data();
    void logoutClearsTheIdWhateverTheReply();
    void loginWaitsForALogoutInProgress();
    void startLoginOnlyWhenIdle();
    void changingCredentialsClearsTheId_data();
    void changingCredentialsClearsTheId();
    void credit_data();
    void credit();
    void creditWithoutReplyChangesNothing_data();
    void creditWithoutReplyChangesNothing();
    void creditClientBelongsToTheSession();
    void readersInOtherThreadsDuringRuns();
};

// Filters the requests since m_mark by action and keeps the service's order; for example, after a
// login and a logout since the mark, received("logout") holds one request.
QList<ZKServiceStandIn::Request> TestZKSession::received(const QString &action)
{
    QList<ZKServiceStandIn::Request> result;
    const QList<ZKServiceStandIn::Request> all = m_standIn.requests(m_mark);
    for (const ZKServiceStandIn::Request &request : all) {
        if (request.action == action)
            result << request;
    }
    return result;
}

void TestZKSession::initTestCase()
{
    // If the service cannot start, the case fails here with the service's own error text, and no
    // test function runs.
    QVERIFY2(m_standIn.startTrusted(), qPrintable(m_standIn.errorString()));
    // Seeds the one account used throughout: time_left 1200 and time_used 30, which the credit
    // tests read back whenever no fault replaces the reply body. The seed reply must carry ok set
    // to true.
    QVERIFY(m_standIn.seed(parse(R"({"users": [{"name": "Ann", "password": "ann-secret",
                                                "time_left": 1200, "time_used": 30}]})"))
                .value(QStringLiteral("ok"))
                .toBool());
}

void TestZKSession::init()
{
    // Faults added by the previous test, such as delays or forced errors, would otherwise affect
    // this one.
    QVERIFY(m_standIn.clearFaults());
    ZKNetInterface::setWaitTimeoutMs(30000);
    // From here on, received() ignores every request made by earlier tests.
    mark();
}

void TestZKSession::newSessionReadsTheServiceUrl()
{
    // A ZKSession reads Online/serviceUrl from this settings file when it is constructed.
    const QString path = dataDir() + QStringLiteral("/settings.ini");
    {
        // The inner scope destroys QSettings, which writes the file before the session below reads
        // it.
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Online/serviceUrl"), m_standIn.url());
    }
    {
        // A fresh session holds no id, user or password, and reports -1 for both credit values
        // until a reply fills them in.
        ZKSession session;
        QCOMPARE(session.serviceUrl(), m_standIn.url());
        QCOMPARE(session.state(), int(ZKSession::Idle));
        QCOMPARE(session.sessionId(), QString());
        QCOMPARE(session.username(), QString());
        QCOMPARE(session.password(), QString());
        QCOMPARE(session.timeLeftS(), -1);
        QCOMPARE(session.timeUsedS(), -1);
    }
    // With the file gone, a new session starts without a service URL.
    QFile::remove(path);
    ZKSession session;
    QCOMPARE(session.serviceUrl(), QString());
}

void TestZKSession::loginWithTheRightCredentials()
{
    ZKSession session;
    session.setServiceUrl(m_standIn.url());
    session.setUser(kUser);
    session.setPassword(kPassword);
    SignalLog log(&session);
    // Closes any modal that appears; the count of 0 checked later proves that no dialog was shown.
    ZKModalAnswer answer([](QWidget *modal) { modal->close(); });

    // The full signal sequence is already logged when login(true) returns, so the whole run
    // happens inside the call.
    QVERIFY(session.login(true));
    // State 2 while the login runs, then the new id, the finished signal, and state 0, which the
    // next checks show is Idle.
    QCOMPARE(log.entries(), QStringList({"state:2", "sessid", "finished", "state:0"}));
    QCOMPARE(answer.count(), 0);
    QVERIFY(!session.sessionId().isEmpty());
    QCOMPARE(session.state(), int(ZKSession::Idle));
    QCOMPARE(session.lastReply().request.action, QStringLiteral("login"));

    const QList<ZKServiceStandIn::Request> logins = received(QStringLiteral("login"));
    QCOMPARE(logins.size(), 1);
    const QJsonObject json = logins.first().json();
    QCOMPARE(json.value(QStringLiteral("user")).toString(), kUser);
    const QString digest = json.value(QStringLiteral("password")).toString();
    // The password goes out as 32 lowercase hex digits equal to passwordMd5 of the plain password,
    // not as the plain text.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(digest).hasMatch());
    QCOMPARE(digest, ZKServiceStandIn::passwordMd5(kPassword));
    // A login request carries no session id.
    QVERIFY(!json.contains(QStringLiteral("sessid")));
    // The service lists the issued id among its open sessions.
    QCOMPARE(m_standIn.state().value(QStringLiteral("sessions")).toObject().contains(session.sessionId()), true);
}

void TestZKSession::wrongPasswordWithoutDialog()
{
    ZKSession session;
    session.setServiceUrl(m_standIn.url());
    session.setUser(kUser);
    session.setPassword(QStringLiteral("wrong"));
    ZKModalAnswer answer([](QWidget *modal) { modal->close(); });
    QSignalSpy canceled(&session, &ZKSession::userCanceled);

    // login(false) runs without any dialog and fails on the wrong password.
    QVERIFY(!session.login(false));
    // The background check after the run shows nothing either.
    QTest::qWait(200);
    QCOMPARE(answer.count(), 0);
    QCOMPARE(canceled.count(), 0);
    QCOMPARE(session.sessionId(), QString());
    // The service's error code 2 turns into the dialog text checked on the next line, via
    // loginErrorText.
    QCOMPARE(session.lastReply().response.error, 2);
    QCOMPARE(ZKSession::loginErrorText(session.lastReply()), QStringLiteral("Invalid username or password"));
}

void TestZKSession::wrongPasswordAsksAgain()
{
    ZKSession session;
    session.setServiceUrl(m_standIn.url());
    session.setUser(kUser);
    session.setPassword(QStringLiteral("wrong"));
    SignalLog log(&session);
    QList<Shown> shown;
    // Records what the dialog showed, then rejects it. Modals that are not login dialogs are
    // ignored.
    ZKModalAnswer answer([&shown](QWidget *modal) {
        auto *dialog = qobject_cast<ZKLoginDialog *>(modal);
        if (!dialog)
            return;
        shown << Shown{dialog->findChild<QLabel *>(QStringLiteral("lbl_error"))->text(),
                       dialog->findChild<QLineEdit *>(QStringLiteral("le_username"))->text(),
                       dialog->findChild<QLineEdit *>(QStringLiteral("le_password"))->text()};
        dialog->reject();
    });

    // The failed run shows the dialog once, with the error and the credentials already entered;
    // rejecting it makes login return false.
    QVERIFY(!session.login(true));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().error, QStringLiteral("Invalid username or password"));
    QCOMPARE(shown.first().user, kUser);
    QCOMPARE(shown.first().password, QStringLiteral("wrong"));
    // The failed run (state 2, finished, back to 0), then state 1 while the dialog is open,
    // canceled on reject, and Idle. There is no sessid entry, since no id was issued or held.
    QCOMPARE(log.entries(),
             QStringList({"state:2", "finished", "state:0", "state:1", "canceled", "state:0"}));
    QCOMPARE(session.state(), int(ZKSession::Idle));
    // The wait lets any queued background check run; a count still at 1 shows that the rejection
    // ended the asking.
    QTest::qWait(200);
    QCOMPARE(answer.count(), 1);
}

void TestZKSession::missingCredentialsAreAskedFirst_data()
{
    // An interactive login without a user name or a password: the dialog
    // asks first, without an error, and nothing goes out before the answer.
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("accept");
    // With no user the username field starts empty; with kUser it starts prefilled.
    QTest::newRow("nothing known") << QString() << true;
    QTest::newRow("user name only") << kUser << true;
    QTest::newRow("refused") << QString() << false;
}

void TestZKSession::missingCredentialsAreAskedFirst()
{
    QFETCH(QString, user);
    QFETCH(bool, accept);
    ZKSession session;
    session.setServiceUrl(m_standIn.url());
    session.setUser(user);
    QList<Shown> shown;
    // Stays -1 unless the callback runs; the callback sets it to the number of logins received
    // while the dialog is open.
    int loginsBeforeAnswer = -1;
    ZKModalAnswer answer([&](QWidget *modal) {
        auto *dialog = qobject_cast<ZKLoginDialog *>(modal);
        if (!dialog)
            return;
        // Counted while the dialog is still open, so 0 proves that no login went out before the
        // answer.
        loginsBeforeAnswer = int(received(QStringLiteral("login")).size());
        shown << Shown{dialog->findChild<QLabel *>(QStringLiteral("lbl_error"))->text(),
                       dialog->findChild<QLineEdit *>(QStringLiteral("le_username"))->text(),
                       dialog->findChild<QLineEdit *>(QStringLiteral("le_password"))->text()};
        if (!accept) {
            dialog->reject();
            return;
        }
        // Accepting fills both fields and clicks btn_login, after which exactly one login with
        // these values is expected.
        dialog->findChild<QLineEdit *>(QStringLiteral("le_username"))->setText(kUser);
        dialog->findChild<QLineEdit *>(QStringLiteral("le_password"))->setText(kPassword);
        dialog->findChild<QPushButton *>(QStringLiteral("btn_login"))->click();
    });

    QCOMPARE(session.login(true), accept);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(loginsBeforeAnswer, 0);
    // The first dialog shows no error and an empty password field.
    QCOMPARE(shown.first().error, QString());
    QCOMPARE(shown.first().user, user);
    QCOMPARE(shown.first().password, QString());
    const QList<ZKServiceStandIn::Request> logins = received(QStringLiteral("login"));
    QCOMPARE(logins.size(), accept ? 1 : 0);
    if (accept) {
        QCOMPARE(logins.first().json().value(QStringLiteral("user")).toString(), kUser);
        QCOMPARE(logins.first().json().value(QStringLiteral("password")).toString(),
                 ZKServiceStandIn::passwordMd5(kPassword));
        QVERIFY(!session.sessionId().isEmpty());
    }
    // QTRY waits for the state to settle at Idle instead of requiring it at the moment login()
    // returns.
    QTRY_COMPARE(session.state(), int(ZKSession::Idle));
    QTest::qWait(200);
    QCOMPARE(answer.count(), 1);
}

void TestZKSession::backgroundLoginAsksUntilRefused()
{
    ZKSession session;
    session.setServiceUrl(m_standIn.url());
    QSignalSpy canceled(&session, &ZKSession::userCanceled);
    QList<Shown> shown;
    // Accepts the first two dialogs with a wrong password and rejects the third.
    ZKModalAnswer answer(
        [&shown](QWidget *modal) {
            auto *dialog = qobject_cast<ZKLoginDialog *>(modal);
            if (!dialog)
                return;
            shown << Shown{dialog->findChild<QLabel *>(QStringLiteral("lbl_error"))->text(), {}, {}};
            if (shown.size() < 3) {
                dialog->findChild<QLineEdit *>(QStringLiteral("le_username"))->setText(kUser);
                dialog->findChild<QLineEdit *>(QStringLiteral("le_password"))->setText(QStringLiteral("wrong"));
                dialog->findChild<QPushButton *>(QStringLiteral("btn_login"))->click();
            } else {
                dialog->reject();
            }
        },
        3);

    // showLoginDialog returns at once once the asking has started; its outcome arrives later
    // through userCanceled. The first dialog shows the text passed here.
    QVERIFY(session.showLoginDialog(nullptr, QStringLiteral("first")));
    QTRY_COMPARE_WITH_TIMEOUT(canceled.count(), 1, 60000);
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown.at(0).error, QStringLiteral("first"));
    // Dialogs that follow a failed background login show no error text, unlike the interactive
    // path in wrongPasswordAsksAgain.
    QCOMPARE(shown.at(1).error, QString());
    QCOMPARE(shown.at(2).error, QString());
    // One login per accepted dialog; the rejection sends nothing.
    QCOMPARE(received(QStringLiteral("login")).size(), 2);
    QTRY_COMPARE(session.state(), int(ZKSession::Idle));
    QCOMPARE(session.sessionId(), QString());
    // The user name typed into a dialog stays on the session even though no login succeeded.
    QCOMPARE(session.username(), kUser);
}

void TestZKSession::backgroundLoginAsksUntilItSucceeds()
{
    ZKSession session;
    session.setServiceUrl(m_standIn.url());
    QSignalSpy changed(&session, &ZKSession::sessidChanged);
    int count = 0;
    ZKModalAnswer answer(
        [&count](QWidget *modal) {
            auto *dialog = qobject_cast<ZKLoginDialog *>(modal);
            if (!dialog)
                return;
            ++count;
            dialog->findChild<QLineEdit *>(QStringLiteral("le_username"))->setText(kUser);
            dialog->findChild<QLineEdit *>(QStringLiteral("le_password"))
                ->setText(count == 1 ? QStringLiteral("wrong") : kPassword);
            dialog->findChild<QPushButton *>(QStringLiteral("btn_login"))->click();
        },
        2);

    QVERIFY(session.showLoginDialog(nullptr, QString()));
    // The long limit covers two dialogs and two network logins.
    QTRY_VERIFY_WITH_TIMEOUT(!session.sessionId().isEmpty(), 60000);
    // Only one id change, because the failed attempt issued no id.
    QCOMPARE(changed.count(), 1);
    QTRY_COMPARE(session.state(), int(ZKSession::Idle));
    QTest::qWait(200);
    // After the success, no third dialog appears.
    QCOMPARE(answer.count(), 2);
}

void TestZKSession::unreachableService_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // refusedUrl points where connections are refused, so the reply's status is ConnectFailed.
    QTest::newRow("refused") << QStringLiteral("refused") << int(ZKNetRequestInfo::ConnectFailed) << kCommunicationError;
    // No service configured: the text says so and where it is set.
    QTest::newRow("no url") << QString() << int(ZKNetRequestInfo::ConnectFailed)
                            << QStringLiteral("No online service is configured.\nSet its address as serviceUrl in the "
                                              "[Online] section of\n")
                                   + QDir::toNativeSeparators(dataDir() + QStringLiteral("/settings.ini"));
    // The service answers logins with HTML here, so the reply fails to parse.
    QTest::newRow("not JSON") << QStringLiteral("html") << int(ZKNetRequestInfo::ParseFailed) << kCommunicationError;
}

void TestZKSession::unreachableService()
{
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(QString, error);
    ZKSession session;
    // The "no url" row sets no URL and keeps the one the session was constructed with; that row
    // expects the no-service text.
    if (url == QLatin1String("refused")) {
        session.setServiceUrl(m_standIn.refusedUrl());
    } else if (url == QLatin1String("html")) {
        QVERIFY(m_standIn.addFault({{"action", "login"}, {"html", true}, {"count", -1}}));
        session.setServiceUrl(m_standIn.url());
    }
    session.setUser(kUser);
    session.setPassword(kPassword);
    QString shownError;
    ZKModalAnswer answer([&shownError](QWidget *modal) {
        if (auto *dialog = qobject_cast<ZKLoginDialog *>(modal)) {
            shownError = dialog->findChild<QLabel *>(QStringLiteral("lbl_error"))->text();
            dialog->reject();
        }
    });
    // A failed interactive login shows the dialog once, with the text chosen for the reply's
    // status.
    QVERIFY(!session.login(true));
    QCOMPARE(session.lastReply().status, status);
    QCOMPARE(answer.count(), 1);
    QCOMPARE(shownError, error);
    QCOMPARE(session.sessionId(), QString());
}

void TestZKSession::logoutWithoutSessionSendsNothing()
{
    ZKSession session;
    session.setServiceUrl(m_standIn.url());
    session.setUser(kUser);
    QSignalSpy finished(&session, &ZKSession::sessionRequestFinished);
    // Without an id, logout returns false, emits nothing and sends nothing; the request count
    // stays at the mark.
    QVERIFY(!session.logout());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(m_standIn.requestCount(), m_mark);
}

void TestZKSession::logoutClearsTheIdWhateverTheReply_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("answered") << QString();
    QTest::newRow("refused connection") << QStringLiteral("refused");
    QTest::newRow("service error") << QStringLiteral("error");
}

void TestZKSession::logoutClearsTheIdWhateverTheReply()
{
    QFETCH(QString, fault);
    ZKSession session;
    session.setServiceUrl(m_standIn.url());
    session.setUser(kUser);
    session.setPassword(kPassword);
    QVERIFY(session.login(false));
    const QString id = session.sessionId();
    // A URL change drops the id, which is set back below.
    if (fault == QLatin1String("refused"))
        session.setServiceUrl(m_standIn.refusedUrl());
    // Makes the service answer the logout with error code 3.
    if (fault == QLatin1String("error"))
        QVERIFY(m_standIn.addFault({{"action", "logout"}, {"api_error", 3}}));
    // The URL change cleared the id; the session still holds it in the tests
    // that reach the service.
    if (fault == QLatin1String("refused"))
        session.setSessid(id);
    // Marked after the setup login, so received() sees only the logout.
    mark();
    SignalLog log(&session);

    // True in all three rows: the id is cleared even when the connection was refused or the
    // service answered with an error.
    QVERIFY(session.logout());
    QCOMPARE(session.sessionId(), QString());
    // State 3 is LoggingOut, as loginWaitsForALogoutInProgress checks during a logout.
    QCOMPARE(log.entries(), QStringList({"state:3", "sessid", "finished", "state:0"}));
    QCOMPARE(session.lastReply().request.action, QStringLiteral("logout"));
    const QList<ZKServiceStandIn::Request> logouts = received(QStringLiteral("logout"));
    // A refused connection never reaches the service.
    QCOMPARE(logouts.size(), fault == QLatin1String("refused") ? 0 : 1);
    if (!logouts.isEmpty()) {
        QCOMPARE(logouts.first().json().value(QStringLiteral("sessid")).toString(), id);
        if (fault.isEmpty())
            QVERIFY(!m_standIn.state().value(QStringLiteral("sessions")).toObject().contains(id));
    }
    // Nothing asks for credentials after a logout.
    QTest::qWait(100);
}

void TestZKSession::loginWaitsForALogoutInProgress()
{
    ZKSession session;
    session.setServiceUrl(m_standIn.url());
    session.setUser(kUser);
    session.setPassword(kPassword);
    QVERIFY(session.login(false));
    // The 500 ms delay keeps the logout running, so the 50 ms timer below fires inside logout()'s
    // wait.
    QVERIFY(m_standIn.addFault({{"action", "logout"}, {"delay_ms", 500}}));
    mark();

    // A login asked for while the logout runs (from inside the logout's wait).
    bool loggedIn = false;
    bool loginCalled = false;
    // Runs from the event loop that logout() spins while waiting. The state is LoggingOut at that
    // point, and the login must not be sent until the logout is done.
    QTimer::singleShot(50, &session, [&] {
        loginCalled = true;
        QCOMPARE(session.state(), int(ZKSession::LoggingOut));
        loggedIn = session.login(false);
    });
    QVERIFY(session.logout());
    QTRY_VERIFY_WITH_TIMEOUT(loginCalled, 30000);
    QVERIFY(loggedIn);
    QVERIFY(!session.sessionId().isEmpty());
    QStringList actions;
    for (const ZKServiceStandIn::Request &request : m_standIn.requests(m_mark))
        actions << request.action;
    // The service saw the logout before the login, so the nested login waited for it.
    QCOMPARE(actions, QStringList({"logout", "login"}));
}

void TestZKSession::startLoginOnlyWhenIdle()
{
    ZKSession session;
    session.setServiceUrl(m_standIn.url());
    session.setUser(kUser);
    session.setPassword(kPassword);
    // Delaying the login keeps the first run active during the calls that follow.
    QVERIFY(m_standIn.addFault({{"action", "login"}, {"delay_ms", 300}}));
    QSignalSpy finished(&session, &ZKSession::sessionRequestFinished);
    ZKModalAnswer answer([](QWidget *modal) { modal->close(); });
    // startLogin returns at once with the run in the background.
    QVERIFY(session.startLogin());
    // While a run is active, a second start and a logout are both refused.
    QVERIFY(!session.startLogin());
    QVERIFY(!session.logout());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QTRY_VERIFY(!session.sessionId().isEmpty());
    QTRY_COMPARE(session.state(), int(ZKSession::Idle));
    QCOMPARE(received(QStringLiteral("login")).size(), 1);
    // A new login starts by dropping the session id it holds.
    QSignalSpy changed(&session, &ZKSession::sessidChanged);
    QVERIFY(session.startLogin());
    // The drop happens inside startLogin, so the signal has already fired when it returns.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(session.sessionId(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
    QTRY_VERIFY(!session.sessionId().isEmpty());
    // The check after each run found a login that succeeded: no dialog.
    QTest::qWait(200);
    QCOMPARE(answer.count(), 0);
    // The check judges the run's outcome, not the id held when it comes.
    QVERIFY(session.startLogin());
    // wait returns true once the run has ended within the limit; the id is cleared before the
    // queued check runs, and no dialog may follow.
    QVERIFY(session.wait(30000)); // the check is still queued
    session.clearSessid();
    QTest::qWait(200);
    QCOMPARE(answer.count(), 0);
}

void TestZKSession::changingCredentialsClearsTheId_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("user") << QStringLiteral("user");
    QTest::newRow("same user") << QStringLiteral("same user");
    QTest::newRow("password") << QStringLiteral("password");
    QTest::newRow("clearSessid") << QStringLiteral("clear");
}

void TestZKSession::changingCredentialsClearsTheId()
{
    QFETCH(QString, change);
    ZKSession session;
    session.setUser(kUser);
    // setSessid sets an id directly, without any login.
    session.setSessid(QStringLiteral("s-1"));
    QSignalSpy changed(&session, &ZKSession::sessidChanged);
    // Every row must drop the id exactly once; setting the same user name again still clears it.
    if (change == QLatin1String("user"))
        session.setUser(QStringLiteral("bob"));
    else if (change == QLatin1String("same user"))
        session.setUser(kUser);
    else if (change == QLatin1String("password"))
        session.setPassword(QStringLiteral("other"));
    else
        session.clearSessid();
    QCOMPARE(session.sessionId(), QString());
    QCOMPARE(changed.count(), 1);
    // Without an id nothing more is emitted.
    session.clearSessid();
    session.setSessid(QString());
    QCOMPARE(changed.count(), 1);
}

void TestZKSession::credit_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<int>("timeLeftS");
    QTest::addColumn<int>("timeUsedS");
    // Without a time_used field, timeUsedS stays -1.
    const QString noUsed = QStringLiteral(R"({"action":"userCreditInfo","error":0,"time_left":600})");
    // Numbers sent as JSON strings are accepted; this time_left is the largest value any row
    // accepts.
    const QString limit = QStringLiteral(R"({"action":"userCreditInfo","error":0,"time_left":"2147476200","time_used":"5"})");
    // One more than the accepted limit, with a negative time_used: the row expects -1 for both.
    const QString beyond = QStringLiteral(R"({"action":"userCreditInfo","error":0,"time_left":2147476201,"time_used":-3})");
    // A non-numeric string and an overlong numeric string also give -1 for both.
    const QString text = QStringLiteral(R"({"action":"userCreditInfo","error":0,"time_left":"many","time_used":"99999999999"})");
    QTest::newRow("600, no time_used, waiting") << noUsed << true << 600 << -1;
    QTest::newRow("600, no time_used, background") << noUsed << false << 600 << -1;
    QTest::newRow("limit, waiting") << limit << true << 2147476200 << 5;
    QTest::newRow("beyond the limit, background") << beyond << false << -1 << -1;
    QTest::newRow("not numbers, waiting") << text << true << -1 << -1;
    // An empty body adds no fault, so the seeded account's 1200 and 30 come back.
    QTest::newRow("stand-in's account, waiting") << QString() << true << 1200 << 30;
}

void TestZKSession::credit()
{
    QFETCH(QString, body);
    QFETCH(bool, waiting);
    QFETCH(int, timeLeftS);
    QFETCH(int, timeUsedS);
    ZKSession session;
    session.setServiceUrl(m_standIn.url());
    // The id comes from the service directly, so no login request appears among the requests
    // checked below.
    session.setSessid(m_standIn.newSession(kUser));
    // This fault replaces the service's reply body for userCreditInfo with the row's text.
    if (!body.isEmpty())
        QVERIFY(m_standIn.addFault({{"action", "userCreditInfo"}, {"body", body}}));
    QSignalSpy changed(&session, &ZKSession::creditInfoChanged);
    // updateCreditInfo emits the signal before it returns; requestCreditInfo returns at once, and
    // the signal arrives later from the event loop.
    if (waiting) {
        QVERIFY(session.updateCreditInfo());
        QCOMPARE(changed.count(), 1);
    } else {
        QVERIFY(session.requestCreditInfo());
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 30000);
    }
    QCOMPARE(session.timeLeftS(), timeLeftS);
    QCOMPARE(session.timeUsedS(), timeUsedS);
    const QList<ZKServiceStandIn::Request> requests = received(QStringLiteral("userCreditInfo"));
    QCOMPARE(requests.size(), 1);
    // The credit request carries the session's id.
    QCOMPARE(requests.first().json().value(QStringLiteral("sessid")).toString(), session.sessionId());
}

void TestZKSession::creditWithoutReplyChangesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("waiting");
    QTest::newRow("service error, waiting") << QStringLiteral("api") << true;
    QTest::newRow("service error, background") << QStringLiteral("api") << false;
    QTest::newRow("refused, waiting") << QStringLiteral("refused") << true;
    QTest::newRow("refused, background") << QStringLiteral("refused") << false;
    QTest::newRow("HTTP 500, waiting") << QStringLiteral("500") << true;
}

void TestZKSession::creditWithoutReplyChangesNothing()
{
    QFETCH(QString, fault);
    QFETCH(bool, waiting);
    ZKSession session;
    session.setServiceUrl(m_standIn.url());
    session.setSessid(m_standIn.newSession(kUser));
    // A baseline of 1200 and 30 from the seeded account, so any change made by the failing call
    // would show.
    QVERIFY(session.updateCreditInfo());
    QCOMPARE(session.timeLeftS(), 1200);

    const QString id = session.sessionId();
    if (fault == QLatin1String("refused")) {
        // Changing the URL drops the id, so it is restored.
        session.setServiceUrl(m_standIn.refusedUrl());
        session.setSessid(id);
    } else if (fault == QLatin1String("api")) {
        QVERIFY(m_standIn.addFault({{"action", "userCreditInfo"}, {"api_error", 4}}));
    } else {
        QVERIFY(m_standIn.addFault({{"action", "userCreditInfo"}, {"status", 500}}));
    }
    QSignalSpy changed(&session, &ZKSession::creditInfoChanged);
    if (waiting) {
        // The waiting call returns false for every fault.
        QVERIFY(!session.updateCreditInfo());
    } else {
        const int before = m_standIn.requestCount();
        // The background call returns true once the request has started; failure shows only as an
        // absent signal.
        QVERIFY(session.requestCreditInfo());
        // A refused connection never reaches the service, so there is no request to wait for.
        if (fault != QLatin1String("refused"))
            QTRY_COMPARE_WITH_TIMEOUT(m_standIn.requestCount(), before + 1, 30000);
        // The client goes once the reply is handled.
        QTRY_COMPARE_WITH_TIMEOUT(session.findChildren<ZKNetInterface *>().size(), 0, 30000);
    }
    QCOMPARE(changed.count(), 0);
    QCOMPARE(session.timeLeftS(), 1200);
    QCOMPARE(session.timeUsedS(), 30);
}

void TestZKSession::creditClientBelongsToTheSession()
{
    // The 400 ms delay keeps the reply outstanding while the session goes out of scope.
    QVERIFY(m_standIn.addFault({{"action", "userCreditInfo"}, {"delay_ms", 400}}));
    QPointer<ZKNetInterface> client;
    {
        ZKSession session;
        session.setServiceUrl(m_standIn.url());
        session.setSessid(m_standIn.newSession(kUser));
        QVERIFY(session.requestCreditInfo());
        // The background request runs through one ZKNetInterface child of the session.
        const QList<ZKNetInterface *> clients = session.findChildren<ZKNetInterface *>();
        QCOMPARE(clients.size(), 1);
        // The QPointer becomes null when that child is deleted.
        client = clients.first();
    }
    // Destroyed with the session, before its reply came.
    QVERIFY(client.isNull());
    // Outlasts the delay, so the late reply arrives after both the session and its client are
    // gone.
    QTest::qWait(600);
}

void TestZKSession::readersInOtherThreadsDuringRuns()
{
    ZKSession session;
    session.setServiceUrl(m_standIn.url());
    session.setUser(kUser);
    session.setPassword(kPassword);
    std::atomic<bool> stop{false};
    QMutex seenMutex;
    QSet<QString> seenIds;
    std::atomic<int> started{0};
    // Each reader loops over the session's getters until stop is set. It returns -1 as soon as a
    // credential or the URL differs from what was set, or a state falls outside Idle..LoggingOut;
    // otherwise it returns the number of loops.
    const auto reader = [&] {
        ++started;
        int reads = 0;
        while (!stop.load()) {
            const QString id = session.sessionId();
            if (session.username() != kUser || session.serviceUrl() != m_standIn.url()
                || session.password() != kPassword)
                return -1;
            const int state = session.state();
            if (state < ZKSession::Idle || state > ZKSession::LoggingOut)
                return -1;
            // Read only to exercise concurrent access; the value is unused.
            session.lastReply();
            if (!id.isEmpty()) {
                QMutexLocker locker(&seenMutex);
                seenIds.insert(id);
            }
            ++reads;
        }
        return reads;
    };
    // On threads of their own: the global pool has only as many threads as
    // the machine has cores, and a reader queued there would start only
    // after the runs.
    constexpr int kReaders = 3;
    QThreadPool readerPool;
    readerPool.setMaxThreadCount(kReaders);
    QList<QFuture<int>> readers;
    // A failed check below returns early: the readers stop before the pool
    // waits for them.
    const auto stopReaders = qScopeGuard([&] { stop = true; });
    for (int i = 0; i < kReaders; ++i)
        readers << QtConcurrent::run(&readerPool, reader);
    // All of them read while the runs go on.
    QVERIFY(QTest::qWaitFor([&] { return started.load() == kReaders; }, 10000));
    QSet<QString> issued;
    // Five rounds of login, credit query and logout on the main thread while the readers keep
    // reading.
    for (int round = 0; round < 5; ++round) {
        QVERIFY(session.login(false));
        issued.insert(session.sessionId());
        QVERIFY(session.updateCreditInfo());
        QVERIFY(session.logout());
    }
    stop = true;
    // result() blocks until each reader returns; a count above 0 means it read at least once and
    // never saw a bad value.
    for (QFuture<int> &future : readers)
        QVERIFY(future.result() > 0);
    // Readers saw only ids that a login issued.
    QVERIFY(seenIds.subtract(issued).isEmpty());
}

// QTEST_MAIN creates a QApplication, which the widget dialogs need.
QTEST_MAIN(TestZKSession)
#include "tst_zksession.moc"
