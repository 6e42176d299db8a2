#pragma once

#include "zkkeyboardsettings.h"
#include "zklabelingsettings.h"
#include "zkoverlaysettings.h"
#include "zkrecentprojects.h"
#include "zksettingsgroup.h"
#include "zkuisettings.h"
#include "zkuserinfosettings.h"

// The root of all settings: holds the six groups and writes nothing itself.
// The main window owns the one instance and makes it the program-wide one.
class ZKSettings : public ZKSettingsGroup
{
    Q_OBJECT

public:
    ZKSettings();
    ~ZKSettings() override;

    // The program-wide root; null until set.
    static ZKSettings *instance();
    static void setInstance(ZKSettings *settings);

    ZKOverlaySettings overlaySettings;
    ZKKeyboardSettings keyboardSettings;
    ZKUserInfoSettings userInfoSettings;
    ZKRecentProjects recentProjects;
    ZKLabelingSettings labelingSettings;
    ZKUISettings uiSettings;
};
