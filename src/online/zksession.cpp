#include "zksession.h"

#include "zklogindialog.h"
#include "zknetinterface.h"
#include "zkutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QMutexLocker>
#include <QSettings>
#include <QTimer>

namespace {

ZKNetRequest creditRequest(const QString &sessionId)
{
    ZKNetRequest request;
    request.action = QStringLiteral("userCreditInfo");
    request.params.insert(QStringLiteral("sessid"), sessionId);
    return request;
}

// A credit value of the reply: -1 when absent, not a number or out of range.
int creditValue(const ZKNetResponse &response, const QString &key)
{
    bool ok = false;
    const qint64 value = response.values.value(key, QStringLiteral("-1")).trimmed().toLongLong(&ok);
    if (!ok || value < 0 || value > ZKSession::kMaxCreditS)
        return -1;
    return int(value);
}

} // namespace

ZKSession::ZKSession(QObject *parent) : QThread(parent)
{
    const QString folder = dataDir();
    if (!folder.isEmpty()) {
        const QSettings settings(folder + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        m_serviceUrl = settings.value(QStringLiteral("Online/serviceUrl")).toString().trimmed();
    }
    // The run emits it from the session's thread; the check belongs to the
    // interface thread.
    connect(this, &ZKSession::sessionRequestFinished, this, &ZKSession::onSessionRequestFinished,
            Qt::QueuedConnection);
}

ZKSession::~ZKSession()
{
    wait();
}

QString ZKSession::username() const
{
    QMutexLocker locker(&m_mutex);
    return m_username;
}

QString ZKSession::password() const
{
    QMutexLocker locker(&m_mutex);
    return m_password;
}

QString ZKSession::sessionId() const
{
    QMutexLocker locker(&m_mutex);
    return m_sessionId;
}

QString ZKSession::serviceUrl() const
{
    QMutexLocker locker(&m_mutex);
    return m_serviceUrl;
}

int ZKSession::timeLeftS() const
{
    QMutexLocker locker(&m_mutex);
    return m_timeLeftS;
}

int ZKSession::timeUsedS() const
{
    QMutexLocker locker(&m_mutex);
    return m_timeUsedS;
}

int ZKSession::state() const
{
    QMutexLocker locker(&m_mutex);
    return m_state;
}

ZKNetRequestInfo ZKSession::lastReply() const
{
    QMutexLocker locker(&m_mutex);
    return m_lastReply;
}

void ZKSession::setUser(const QString &username)
{
    clearSessid();
    bool changed = false;
    {
        QMutexLocker locker(&m_mutex);
        changed = m_username != username;
        m_username = username;
    }
    if (changed)
        emit usernameChanged();
}

void ZKSession::setPassword(const QString &password)
{
    clearSessid();
    QMutexLocker locker(&m_mutex);
    m_password = password;
}

void ZKSession::setServiceUrl(const QString &url)
{
    clearSessid();
    QMutexLocker locker(&m_mutex);
    m_serviceUrl = url;
}

void ZKSession::clearSessid()
{
    setSessid(QString());
}

void ZKSession::setSessid(const QString &sessionId)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_sessionId == sessionId)
            return;
        m_sessionId = sessionId;
    }
    emit sessidChanged();
}

void ZKSession::setState(int state)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_state == state)
            return;
        m_state = state;
    }
    emit stateChanged(state);
}

void ZKSession::run()
{
    ZKNetInterface client;
    QString sessionId;
    QString username;
    QString password;
    {
        QMutexLocker locker(&m_mutex);
        client.setServerUrl(m_serviceUrl);
        sessionId = m_sessionId;
        username = m_username;
        password = m_password;
    }

    ZKNetRequest request;
    const bool logout = !sessionId.isEmpty();
    bool loggedIn = false;
    int requestId = 0;
    if (logout) {
        setState(LoggingOut);
        request.action = QStringLiteral("logout");
        request.params.insert(QStringLiteral("sessid"), sessionId);
        requestId = client.sendRequest(request);
        client.waitForRequest(requestId);
        // Logged out whatever the service answered.
        clearSessid();
    } else {
        setState(LoggingIn);
        request.action = QStringLiteral("login");
        request.params.insert(QStringLiteral("user"), username);
        request.params.insert(QStringLiteral("password"), md5Hex(password));
        password.clear();
        requestId = client.sendRequest(request);
        if (client.waitForRequest(requestId)) {
            const ZKNetRequestInfo *record = client.requestInfo(requestId);
            // Only a reply that arrived whole and carries no error logs in.
            if (record && record->status == ZKNetRequestInfo::NoError && record->response.error == 0) {
                const QString newId = record->response.values.value(QStringLiteral("sessid"));
                loggedIn = !newId.isEmpty();
                setSessid(newId);
            }
        }
    }

    ZKNetRequestInfo reply;
    if (const ZKNetRequestInfo *record = client.requestInfo(requestId))
        reply = *record;
    // The socket belongs to this thread; the copy leaves it.
    reply.socket.clear();
    {
        QMutexLocker locker(&m_mutex);
        m_lastReply = reply;
        m_lastRunWasLogout = logout;
        m_lastRunLoggedIn = loggedIn;
        // From here on a new run may be started: it waits until this one
        // has left the thread.
        m_runActive = false;
    }
    emit sessionRequestFinished();
    setState(Idle);
}

bool ZKSession::runInProgress() const
{
    QMutexLocker locker(&m_mutex);
    return m_runActive;
}

bool ZKSession::startRun()
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_runActive)
            return false;
        m_runActive = true;
    }
    // The previous run may still be leaving the thread.
    wait();
    start();
    return true;
}

void ZKSession::waitForRun()
{
    QEventLoop loop;
    connect(this, &QThread::finished, &loop, &QEventLoop::quit);
    // finished() may have come before the connection; the timer makes the
    // loop look again.
    QTimer timer;
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(100);
    while (runInProgress())
        loop.exec();
    wait();
    // The run's announcements (the new session id among them) reach every
    // listener before the blocking call returns, so that nothing the caller
    // does next comes before them: a window that loads the user's pending
    // uploads on the new id must not replace entries queued after the login.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

QString ZKSession::loginErrorText(const ZKNetRequestInfo &reply)
{
    // Trying again cannot help: the address must change.
    if (reply.status == ZKNetRequestInfo::InsecureUrl)
        return reply.errorText();
    if (reply.status != ZKNetRequestInfo::NoError || !reply.finished)
        return tr("An error occurred while communicating with server\nPlease try again");
    if (reply.response.error == 2)
        return tr("Invalid username or password");
    return QString();
}

QString ZKSession::noServiceText()
{
    const QString folder = dataDir();
    const QString settingsPath = folder.isEmpty() ? QStringLiteral("settings.ini")
                                                  : QDir::toNativeSeparators(folder + QStringLiteral("/settings.ini"));
    return tr("No online service is configured.\nSet its address as serviceUrl in the [Online] section of\n%1")
        .arg(settingsPath);
}

bool ZKSession::login(bool interactive)
{
    clearSessid();
    const bool wasBlocking = m_blockingLogin;
    m_blockingLogin = true;

    // Starts the login run. Asked to be interactive without a user name or a
    // password, the user is asked for them first: nothing is sent before the
    // user has typed them. False when the user refused.
    const auto startLoginRun = [&] {
        if (interactive && (username().isEmpty() || password().isEmpty()))
            return showLoginDialog(nullptr, serviceUrl().isEmpty() ? noServiceText() : QString());
        startRun();
        return true;
    };
    bool started = true;
    if (runInProgress()) {
        // A run in progress is waited for; after a logout the login follows.
        waitForRun();
        bool wasLogout = false;
        {
            QMutexLocker locker(&m_mutex);
            wasLogout = m_lastRunWasLogout;
        }
        if (wasLogout && !isLoggedIn())
            started = startLoginRun();
    } else {
        started = startLoginRun();
    }
    if (!started) {
        m_blockingLogin = wasBlocking;
        return false;
    }

    bool loggedIn = false;
    for (;;) {
        waitForRun();
        if (isLoggedIn()) {
            loggedIn = true;
            break;
        }
        if (!interactive)
            break;
        // Without a service address no login can work: say so rather than
        // report a failed exchange.
        const QString errorText = serviceUrl().isEmpty() ? noServiceText() : loginErrorText(lastReply());
        if (!showLoginDialog(nullptr, errorText))
            break;
    }
    m_blockingLogin = wasBlocking;
    return loggedIn;
}

bool ZKSession::logout()
{
    if (!isLoggedIn() || runInProgress())
        return false;
    startRun();
    waitForRun();
    return true;
}

bool ZKSession::startLogin()
{
    if (runInProgress())
        return false;
    clearSessid();
    return startRun();
}

bool ZKSession::showLoginDialog(QWidget *parent, const QString &errorText)
{
    setState(AskingForCredentials);
    ZKLoginDialog dialog(parent);
    dialog.setServiceUrl(serviceUrl());
    dialog.setUsername(username());
    dialog.setPassword(password());
    const bool accepted = dialog.exec(errorText);
    if (!accepted) {
        emit userCanceled();
        setState(Idle);
        return false;
    }
    setPassword(dialog.password());
    setUser(dialog.username());
    startRun();
    return true;
}

void ZKSession::onSessionRequestFinished()
{
    // A blocking login asks itself; a newer run will be checked when it ends.
    if (m_blockingLogin || runInProgress() || isLoggedIn())
        return;
    {
        // Judged by the run's own outcome: the id may have been cleared since.
        QMutexLocker locker(&m_mutex);
        if (m_lastRunLoggedIn || m_lastReply.response.action != QLatin1String("login"))
            return;
    }
    showLoginDialog(nullptr, QString());
}

bool ZKSession::requestCreditInfo()
{
    if (QThread::currentThread() != thread()) {
        // The client belongs to the session's thread, where its reply arrives.
        QMetaObject::invokeMethod(this, [this] { requestCreditInfo(); }, Qt::QueuedConnection);
        return true;
    }
    auto *client = new ZKNetInterface(this);
    client->setServerUrl(serviceUrl());
    connect(client, &ZKNetInterface::requestFinished, this, &ZKSession::onCreditInfoObtained);
    const int requestId = client->sendRequest(creditRequest(sessionId()));
    const ZKNetRequestInfo *record = client->requestInfo(requestId);
    if (!record || record->finished) {
        // Could not connect: nothing will arrive.
        client->deleteLater();
        return requestId != 0;
    }
    return true;
}

void ZKSession::onCreditInfoObtained(int requestId)
{
    auto *client = qobject_cast<ZKNetInterface *>(sender());
    if (!client)
        return;
    client->deleteLater();
    if (const ZKNetRequestInfo *record = client->requestInfo(requestId))
        applyCreditReply(*record);
}

bool ZKSession::updateCreditInfo()
{
    ZKNetInterface client;
    client.setServerUrl(serviceUrl());
    const ZKNetRequestInfo *record = client.sendRequestAndWait(creditRequest(sessionId()));
    return record && applyCreditReply(*record);
}

bool ZKSession::applyCreditReply(const ZKNetRequestInfo &record)
{
    // A request that got no reply says nothing about the credit.
    if (!record.finished || record.status != ZKNetRequestInfo::NoError || record.response.error != 0)
        return false;
    {
        QMutexLocker locker(&m_mutex);
        m_timeLeftS = creditValue(record.response, QStringLiteral("time_left"));
        m_timeUsedS = creditValue(record.response, QStringLiteral("time_used"));
    }
    emit creditInfoChanged();
    return true;
}
