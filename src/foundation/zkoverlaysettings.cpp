/*
 * Binds the overlay colour and font as entries with opaque white and 20-point Arial as defaults,
 * then applies them.
 */
#include "zkoverlaysettings.h"

ZKOverlaySettings::ZKOverlaySettings() : ZKSettingsGroup(QStringLiteral("OverlaySettings"))
{
    addEntry(QStringLiteral("color"), &color, TypeColor, QColor(255, 255, 255, 255));
    addEntry(QStringLiteral("font"), &font, TypeFont, QFont(QStringLiteral("Arial"), 20, QFont::Normal, false));
    loadDefaults();
}
