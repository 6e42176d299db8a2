#pragma once

#include "zknetrequestinfo.h"

#include <QMutex>
#include <QString>
#include <QThread>

class QWidget;

// The one login session of the program with the online service: user name,
// password (in memory only), the service URL every online operation uses, the
// session id the service issued at login and the user's upload credit.
//
// Each run of the thread performs exactly one login (no session id held) or
// one logout (a session id held). The interface thread waits for a run in a
// nested event loop (login, logout) or lets it finish in the background and
// reacts to the signals. The members that a run writes are guarded by one
// lock; every accessor returns a copy, so any thread may read them.
class ZKSession : public QThread
{
    Q_OBJECT

public:
    enum State { Idle = 0, AskingForCredentials = 1, LoggingIn = 2, LoggingOut = 3 };

    // Credit values above this many seconds are not believed (-1, unknown).
    static constexpr qint64 kMaxCreditS = 2147476200;

    // Idle, no session id, user or password, credit unknown. The service URL
    // is read from "settings.ini" of the data folder, group "Online", key
    // "serviceUrl" (empty when absent); the program never writes it.
    explicit ZKSession(QObject *parent = nullptr);
    // Waits for a run in progress; a credit request still running is dropped.
    ~ZKSession() override;

    QString username() const;
    QString password() const;
    // Empty while logged out.
    QString sessionId() const;
    bool isLoggedIn() const { return !sessionId().isEmpty(); }
    QString serviceUrl() const;
    // Upload credit in seconds; -1 when unknown.
    int timeLeftS() const;
    int timeUsedS() const;
    int state() const;
    // Whether a login or logout run has started and not yet ended.
    bool runInProgress() const;
    // A copy of the record of the last login or logout request.
    ZKNetRequestInfo lastReply() const;

    // Each clears the session id first; setUser emits usernameChanged() when
    // the name differs.
    void setUser(const QString &username);
    void setPassword(const QString &password);
    void setServiceUrl(const QString &url);
    // Empties the session id; sessidChanged() when it was not empty.
    void clearSessid();
    // sessidChanged() when the id differs.
    void setSessid(const QString &sessionId);
    // stateChanged(int) when the state differs.
    void setState(int state);

    // Logs in and waits in a nested event loop; a logout run in progress is
    // waited for first. Interactive: without a user name or a password the
    // login dialog asks for them before anything is sent, and a failure shows
    // it with the reason until a login succeeds or the user refuses it.
    // Returns whether a session id is held afterwards. Interface thread only.
    bool login(bool interactive);
    // Logs out and waits; false when no session id is held or a run is in
    // progress. The session id is empty afterwards. Interface thread only.
    bool logout();
    // When no run is in progress: clears the session id and starts a login
    // without waiting. Returns whether it started one.
    bool startLogin();
    // Asks for the credentials (state 1). Accepted: takes them and starts a
    // login run when none is in progress; true. Refused: userCanceled(),
    // idle again; false. Interface thread only.
    bool showLoginDialog(QWidget *parent, const QString &errorText);
    // Asks for the credit without waiting; the answer arrives in
    // onCreditInfoObtained(). True when the request was sent.
    bool requestCreditInfo();
    // Asks for the credit and waits; true when the service answered without
    // an error code.
    bool updateCreditInfo();

    // The text shown for a failed login: the communication error when the
    // request got no valid reply (the status's own text for a plain http
    // address that was refused), "Invalid username or password" for the
    // service's error 2, else empty.
    static QString loginErrorText(const ZKNetRequestInfo &reply);
    // What a login says when no service address is configured.
    static QString noServiceText();

signals:
    void stateChanged(int state);
    void sessionRequestFinished();
    void userCanceled();
    void sessidChanged();
    void usernameChanged();
    void creditInfoChanged();

public slots:
    // After a background run: a failed login from the dialog asks again.
    void onSessionRequestFinished();
    void onCreditInfoObtained(int requestId);

protected:
    void run() override;

private:
    // Starts a run unless one is in progress; false then.
    bool startRun();
    // Waits in a nested event loop until the run in progress (if any) has
    // ended and left the thread, then handles the queued calls that the run
    // posted (to the session and to its listeners), so they see the caller's
    // state and come before whatever the caller does next.
    void waitForRun();
    // Takes the credit from a request that got a reply; false when it did not
    // or the service reported an error.
    bool applyCreditReply(const ZKNetRequestInfo &record);

    mutable QMutex m_mutex;
    // Guarded by m_mutex.
    QString m_sessionId;
    QString m_username;
    QString m_password;
    QString m_serviceUrl;
    int m_state = Idle;
    ZKNetRequestInfo m_lastReply;
    bool m_lastRunWasLogout = false;
    bool m_lastRunLoggedIn = false;
    // From startRun() until the run has stored its result.
    bool m_runActive = false;
    int m_timeLeftS = -1;
    int m_timeUsedS = -1;

    // Interface thread only.
    bool m_blockingLogin = false;
};
