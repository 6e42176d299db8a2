#pragma once

#include "zksettingsgroup.h"

#include <QHash>
#include <QList>

// The shortcut of every action id: the user's choice when one is stored (an
// empty one included), else the built-in default, else none. Stored as one
// key "Action<id>" per id holding the effective shortcut.
class ZKKeyboardSettings : public ZKSettingsGroup
{
    Q_OBJECT

public:
    ZKKeyboardSettings();

    QString shortcut(int actionId) const;
    void setShortcut(int actionId, const QString &shortcut);
    // Every id with a default or a user choice, each once, in no order.
    QList<int> actionIds() const;
    void setDefaultShortcuts();

    QString fingerprint() const override;
    void save() override;
    void load() override;
    bool copyFrom(const ZKSettingsGroup *other) override;

    QString dummytext;
    QHash<int, QString> defaultShortcuts;
    QHash<int, QString> shortcuts;
};
