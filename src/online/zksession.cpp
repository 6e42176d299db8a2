#include "zksession.h"

ZKSession::ZKSession(QObject *parent) : QThread(parent) {}

ZKSession::~ZKSession()
{
    quit();
    wait();
}

void ZKSession::setUser(const QString &username)
{
    const bool changed = m_username != username;
    m_username = username;
    if (!m_sessionId.isEmpty())
        setSessid(QString());
    if (changed)
        emit usernameChanged();
}

void ZKSession::setSessid(const QString &sessionId)
{
    if (m_sessionId == sessionId)
        return;
    m_sessionId = sessionId;
    emit sessidChanged();
}

void ZKSession::clearSessid()
{
    m_sessionId.clear();
    emit sessidChanged();
}
