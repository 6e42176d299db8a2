#pragma once

#include <QString>
#include <QThread>

// The login session with the online service. Login and logout run in this
// thread, one at a time.
class ZKSession : public QThread
{
    Q_OBJECT

public:
    enum State { Idle = 0, AskingForCredentials = 1, LoggingIn = 2, LoggingOut = 3 };

    explicit ZKSession(QObject *parent = nullptr);
    ~ZKSession() override;

    QString username() const { return m_username; }
    // Sets the user name and clears the session id.
    void setUser(const QString &username);
    // Empty while logged out.
    QString sessionId() const { return m_sessionId; }
    bool isLoggedIn() const { return !m_sessionId.isEmpty(); }
    // Stores the session id of a finished login (empty after a logout);
    // emits sessidChanged() when it differs.
    void setSessid(const QString &sessionId);
    // Clears the session id and emits sessidChanged().
    void clearSessid();
    State state() const { return m_state; }

signals:
    void usernameChanged();
    void sessidChanged();

private:
    QString m_username;
    QString m_sessionId;
    State m_state = Idle;
};
