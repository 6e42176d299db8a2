/*
 * A settings group that, besides one ordinary entry, maps action ids to shortcut texts in two
 * hashes: built-in defaults and the user's choices, with the user's choice winning whenever one is
 * present. save and load write and read one "Action<id>" key per id inside the group's own
 * settings group, then hand over to the base class for the ordinary entries. fingerprint folds the
 * effective shortcuts into the base fingerprint, and copyFrom copies both hashes.
 */
#include "zkkeyboardsettings.h"

#include "zkutils.h"

#include <QSettings>

#include <algorithm>

namespace {
// On load, keys without this exact, case-sensitive prefix are ignored.
const QString actionKeyPrefix = QStringLiteral("Action");
}

ZKKeyboardSettings::ZKKeyboardSettings() : ZKSettingsGroup(QStringLiteral("KeyboardSettings"))
{
    addEntry(QStringLiteral("dummytext"), &dummytext, TypeString, QStringLiteral("Dummy text"));
    setDefaultShortcuts();
    loadDefaults();
}

void ZKKeyboardSettings::setDefaultShortcuts()
{
    // Clears first, so calling it again restores exactly this table and drops any defaults brought
    // in by copyFrom.
    defaultShortcuts.clear();
    defaultShortcuts.insert(23, QStringLiteral("CTRL+SHIFT+E")); // Enable Transcribing
    defaultShortcuts.insert(1, QStringLiteral("CTRL+SHIFT+L"));  // Enable Looping
    defaultShortcuts.insert(2, QStringLiteral("CTRL+SHIFT+."));  // Advance Loop Forward
    defaultShortcuts.insert(3, QStringLiteral("CTRL+SHIFT+,"));  // Advance Loop Backward
    // Ids 4 and 5 get the same combination; nothing here keeps the shortcuts of different ids
    // apart.
    defaultShortcuts.insert(4, QStringLiteral("CTRL+SHIFT+RETURN")); // Start New Utterance
    defaultShortcuts.insert(5, QStringLiteral("CTRL+SHIFT+RETURN")); // Finish Utterance
    defaultShortcuts.insert(19, QStringLiteral("CTRL+SHIFT+U")); // Show Transcripts On Video
    defaultShortcuts.insert(6, QStringLiteral("CTRL+SHIFT+UP"));   // Volume Up
    defaultShortcuts.insert(7, QStringLiteral("CTRL+SHIFT+DOWN")); // Volume Down
    defaultShortcuts.insert(8, QStringLiteral("CTRL+SHIFT+]"));  // Speed Up
    defaultShortcuts.insert(9, QStringLiteral("CTRL+SHIFT+["));  // Speed Down
    defaultShortcuts.insert(10, QStringLiteral("CTRL+SHIFT+'")); // Seek Forward
    defaultShortcuts.insert(11, QStringLiteral("CTRL+SHIFT+;")); // Seek Backward
    defaultShortcuts.insert(12, QStringLiteral("CTRL+SHIFT+SPACE")); // Toggle Playback
    defaultShortcuts.insert(20, QStringLiteral("CTRL+SHIFT+N")); // Add Label
    defaultShortcuts.insert(24, QStringLiteral("CTRL+SHIFT+S")); // Settings
    defaultShortcuts.insert(61, QStringLiteral("CTRL+Z"));       // Undo
    defaultShortcuts.insert(62, QStringLiteral("CTRL+SHIFT+Z")); // Redo
}

QString ZKKeyboardSettings::shortcut(int actionId) const
{
    // A stored choice wins even when it is empty, so an empty choice removes the shortcut instead
    // of falling back to the default. An id found in neither hash gives an empty string.
    const auto chosen = shortcuts.constFind(actionId);
    if (chosen != shortcuts.constEnd())
        return chosen.value();
    return defaultShortcuts.value(actionId);
}

void ZKKeyboardSettings::setShortcut(int actionId, const QString &shortcut)
{
    shortcuts.insert(actionId, shortcut);
}

QList<int> ZKKeyboardSettings::actionIds() const
{
    // User ids come first, then defaults not already listed: choices {1} and defaults {1, 2} give
    // [1, 2].
    QList<int> ids = shortcuts.keys();
    for (auto it = defaultShortcuts.constBegin(); it != defaultShortcuts.constEnd(); ++it) {
        if (!shortcuts.contains(it.key()))
            ids.append(it.key());
    }
    return ids;
}

QString ZKKeyboardSettings::fingerprint() const
{
    QString text = ZKSettingsGroup::fingerprint();
    QList<int> ids = actionIds();
    // Sorting makes the text independent of hash order. Pairs are joined with no separator, so id
    // 1 "CTRL+A" then id 2 "CTRL+B" gives "1,CTRL+A2,CTRL+B". An id with an empty effective
    // shortcut adds nothing.
    std::sort(ids.begin(), ids.end());
    for (int id : std::as_const(ids)) {
        const QString keys = shortcut(id);
        if (!keys.isEmpty())
            text += QString::number(id) + QLatin1Char(',') + keys;
    }
    return md5Hex(text);
}

void ZKKeyboardSettings::save()
{
    if (QSettings *store = settings()) {
        store->beginGroup(name());
        const QList<int> ids = actionIds();
        // Writes the effective shortcut, so defaults are stored too, and a later load turns them
        // into user choices.
        for (int id : ids)
            store->setValue(actionKeyPrefix + QString::number(id), shortcut(id));
        store->endGroup();
    }
    ZKSettingsGroup::save();
}

void ZKKeyboardSettings::load()
{
    if (QSettings *store = settings()) {
        store->beginGroup(name());
        const QStringList keys = store->childKeys();
        for (const QString &key : keys) {
            if (!key.startsWith(actionKeyPrefix, Qt::CaseSensitive))
                continue;
            bool ok = false;
            // The rest of the key must be a base-10 integer: "Action12" gives 12, while "ActionX"
            // is skipped. Loaded values are added without clearing shortcuts, so ids missing from
            // the store keep their current choice.
            const int id = key.mid(actionKeyPrefix.size()).toInt(&ok, 10);
            if (ok)
                shortcuts.insert(id, store->value(key).toString());
        }
        store->endGroup();
    }
    ZKSettingsGroup::load();
}

bool ZKKeyboardSettings::copyFrom(const ZKSettingsGroup *other)
{
    if (!other || other->name() != name())
        return false;
    // Only a keyboard group brings shortcut tables; any other group with the same name still has
    // its entries copied by the base class.
    if (const auto *keyboard = qobject_cast<const ZKKeyboardSettings *>(other)) {
        shortcuts = keyboard->shortcuts;
        defaultShortcuts = keyboard->defaultShortcuts;
    }
    return ZKSettingsGroup::copyFrom(other);
}
