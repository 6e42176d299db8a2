#pragma once

#include "zksettingsgroup.h"

// The online user: the name handed to the session at start. "password" is
// kept in the file's layout but the program never puts a password into it.
class ZKUserInfoSettings : public ZKSettingsGroup
{
    Q_OBJECT

public:
    ZKUserInfoSettings();

    QString username;
    QString password;
};
