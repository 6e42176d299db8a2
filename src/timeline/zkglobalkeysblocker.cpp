/*
 * On construction, saves the application's global-key flag and clears it; on destruction, writes
 * the saved value back, so nested blockers each restore in turn.
 */
#include "zkglobalkeysblocker.h"

#include "zkapplication.h"

ZKGlobalKeysBlocker::ZKGlobalKeysBlocker()
{
    if (ZKApplication *app = ZKApplication::instance()) {
        m_wasEnabled = app->globalKeysEnabled;
        app->globalKeysEnabled = false;
    }
}

ZKGlobalKeysBlocker::~ZKGlobalKeysBlocker()
{
    if (ZKApplication *app = ZKApplication::instance())
        app->globalKeysEnabled = m_wasEnabled;
}
