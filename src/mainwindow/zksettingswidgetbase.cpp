/*
 * Implements the change test and the apply step that the pages share, both by comparing or copying
 * the page's copy of the group against the live group.
 */
#include "zksettingswidgetbase.h"

#include "zksettingsgroup.h"

ZKSettingsWidgetBase::ZKSettingsWidgetBase(QWidget *parent) : QWidget(parent) {}

ZKSettingsWidgetBase::~ZKSettingsWidgetBase() = default;

bool ZKSettingsWidgetBase::hasChanges()
{
    const ZKSettingsGroup *live = settings();
    const ZKSettingsGroup *edited = settingsFromUi();
    // Without root settings there is nothing to compare, so a page with no settings never reports
    // changes.
    if (!live || !edited)
        return false;
    return live->fingerprint() != edited->fingerprint();
}

void ZKSettingsWidgetBase::applyToSettings()
{
    ZKSettingsGroup *live = settings();
    const ZKSettingsGroup *edited = settingsFromUi();
    if (live && edited)
        live->copyFrom(edited);
}
