#include "kemainwindow.h"

#include "zkactions.h"
#include "zksession.h"
#include "zksettings.h"
#include "zkutils.h"

#include <QKeySequence>
#include <QSettings>

// Settings workflow: "settings.ini", the shortcuts of the actions, saving.

void KEMainWindow::initSettings()
{
    ZKSettings::setInstance(m_settings.get());
    // Without a data folder the settings keep their defaults and nothing is
    // written, rather than a file at the root of the file system.
    const QString folder = dataDir();
    if (!folder.isEmpty())
        m_settingsStore = std::make_unique<QSettings>(folder + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    connect(&m_settings->keyboardSettings, &ZKSettingsGroup::changed, this, &KEMainWindow::updateActionsShortcuts);
    m_settings->setSettings(m_settingsStore.get());
    m_settings->load();
    // The file never keeps a password: one left there by hand is dropped at the next save.
    m_settings->userInfoSettings.password.clear();
    m_session->setUser(m_settings->userInfoSettings.username);
}

void KEMainWindow::updateActionsShortcuts()
{
    const ZKKeyboardSettings &keyboard = m_settings->keyboardSettings;
    const QList<int> ids = keyboard.actionIds();
    for (int id : ids) {
        if (ZKActions::Action *action = ZKActions::action(id))
            action->setShortcut(QKeySequence(keyboard.shortcut(id)));
    }
}

void KEMainWindow::showSettings()
{
    // The settings dialog's pages copy their groups into the live ones.
    m_settings->save();
    if (m_settingsStore)
        m_settingsStore->sync();
}

void KEMainWindow::saveSettingsAtExit()
{
    m_settings->userInfoSettings.username = m_session->username();
    m_settings->save();
    if (m_settingsStore)
        m_settingsStore->sync();
}
