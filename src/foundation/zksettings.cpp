/*
 * Builds the root group from the six setting groups, and keeps one program-wide root pointer that
 * the static calls set and read.
 */
#include "zksettings.h"

namespace {
ZKSettings *programSettings = nullptr;
}

ZKSettings::ZKSettings()
{
    // Group entries take no key; this order is the order of save, load, copy and fingerprint.
    addEntry(QString(), &uiSettings, TypeGroup, QVariant());
    addEntry(QString(), &userInfoSettings, TypeGroup, QVariant());
    addEntry(QString(), &keyboardSettings, TypeGroup, QVariant());
    addEntry(QString(), &overlaySettings, TypeGroup, QVariant());
    addEntry(QString(), &recentProjects, TypeGroup, QVariant());
    addEntry(QString(), &labelingSettings, TypeGroup, QVariant());
}

ZKSettings::~ZKSettings()
{
    // Only the registered root clears the pointer.
    if (programSettings == this)
        programSettings = nullptr;
}

ZKSettings *ZKSettings::instance()
{
    return programSettings;
}

void ZKSettings::setInstance(ZKSettings *settings)
{
    programSettings = settings;
}
