/*
 * Binds each interface setting of the "User Interface" group to a member of this object: addEntry
 * takes the stored key, the member's address, a type tag and a default value.
 */
#include "zkuisettings.h"

ZKUISettings::ZKUISettings() : ZKSettingsGroup(QStringLiteral("User Interface"))
{
    addEntry(QStringLiteral("Language"), &language, TypeString, QVariant());
    addEntry(QStringLiteral("disabledMessagesMd5"), &disabledMessagesMd5, TypeStringList, QString());
    addEntry(QStringLiteral("enabledViews"), &enabledViews, TypeStringList, QString());
    addEntry(QStringLiteral("playerSize"), &playerSize, TypeSize, QString());
    addEntry(QStringLiteral("timelineControlHeight"), &timelineControlHeight, TypeInt, -1);
    addEntry(QStringLiteral("transcriptControlWidth"), &transcriptControlWidth, TypeInt, -1);
    addEntry(QStringLiteral("playbackVolume"), &playbackVolume, TypeDouble, 1);
    addEntry(QStringLiteral("waveformsHeight"), &waveformsHeight, TypeInt, -1);
    // Called last, once all eight entries are registered.
    loadDefaults();
}
