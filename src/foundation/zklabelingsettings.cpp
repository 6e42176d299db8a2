/*
 * Registers the four hot-key coding values as entries with their default texts, then loads those
 * defaults. setLabelingMode stores the mode and emits labelingModeChanged, even when the mode is
 * unchanged.
 */
#include "zklabelingsettings.h"

ZKLabelingSettings::ZKLabelingSettings() : ZKSettingsGroup(QStringLiteral("LabelingSettings"))
{
    addEntry(QStringLiteral("leadOpenTime"), &leadOpenTime, TypeDouble, QStringLiteral("2"));
    addEntry(QStringLiteral("leadCloseTime"), &leadCloseTime, TypeDouble, QStringLiteral("2"));
    addEntry(QStringLiteral("labelingMode"), &labelingMode, TypeInt, QStringLiteral("2"));
    addEntry(QStringLiteral("defaultSegmentDuration"), &defaultSegmentDuration, TypeDouble, QStringLiteral("10"));
    loadDefaults();
}

void ZKLabelingSettings::setLabelingMode(int mode)
{
    labelingMode = mode;
    emit labelingModeChanged();
}
