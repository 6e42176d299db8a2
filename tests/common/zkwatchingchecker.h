#pragma once

// A change checker watching a project with a session, set up as the main
// window sets one up for the online project it has open; polls start with
// start() or onTimer(). Header only: the tests that include it link the
// online library themselves.

#include "zkawschecker.h"

class ZKWatchingChecker : public ZKAwsChecker
{
public:
    ZKWatchingChecker(ZKSession *session, ZKProject::Project *project)
    {
        setSession(session);
        setProject(project);
    }
};
