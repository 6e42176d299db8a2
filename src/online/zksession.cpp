#include "zksession.h"

ZKSession::ZKSession(QObject *parent) : QThread(parent) {}

ZKSession::~ZKSession()
{
    quit();
    wait();
}

void ZKSession::setUsername(const QString &username)
{
    if (m_username == username)
        return;
    m_username = username;
    emit usernameChanged();
}
