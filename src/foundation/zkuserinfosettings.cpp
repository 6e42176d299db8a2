/*
 * Binds username and password, empty strings by default, to the "UserInfoSettings" group before
 * calling loadDefaults().
 */
#include "zkuserinfosettings.h"

ZKUserInfoSettings::ZKUserInfoSettings() : ZKSettingsGroup(QStringLiteral("UserInfoSettings"))
{
    addEntry(QStringLiteral("username"), &username, TypeString, QString());
    addEntry(QStringLiteral("password"), &password, TypeString, QString());
    loadDefaults();
}
