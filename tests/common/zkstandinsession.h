#pragma once

// A session logged into the service stand-in without a login request: the
// stand-in makes the session id directly. Header only: the tests that include
// it link the online library themselves.

#include "zkservicestandin.h"
#include "zksession.h"

#include <QString>

#include <memory>

namespace ZKStandInSession {

// Points the session at the stand-in as the user and, when loggedIn, gives it
// a session id of that user. A password, when given, is set before the id
// (setting it clears the id).
inline void logIn(ZKSession &session, ZKServiceStandIn &standIn, const QString &user, bool loggedIn = true,
                  const QString &password = QString())
{
    session.setServiceUrl(standIn.url());
    session.setUser(user);
    if (!password.isEmpty())
        session.setPassword(password);
    if (loggedIn)
        session.setSessid(standIn.newSession(user));
}

// A new session, set up as logIn() does.
inline std::unique_ptr<ZKSession> make(ZKServiceStandIn &standIn, const QString &user, bool loggedIn = true)
{
    auto session = std::make_unique<ZKSession>();
    logIn(*session, standIn, user, loggedIn);
    return session;
}

} // namespace ZKStandInSession
