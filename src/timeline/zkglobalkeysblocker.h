#pragma once

// Switches the application's key dispatch to the global key handlers off for
// its lifetime and restores the former state when it ends. Does nothing when
// the application object is no ZKApplication.
class ZKGlobalKeysBlocker
{
public:
    ZKGlobalKeysBlocker();
    ~ZKGlobalKeysBlocker();

    ZKGlobalKeysBlocker(const ZKGlobalKeysBlocker &) = delete;
    ZKGlobalKeysBlocker &operator=(const ZKGlobalKeysBlocker &) = delete;

private:
    bool m_wasEnabled = true;
};
