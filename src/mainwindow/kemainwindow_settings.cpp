#include "kemainwindow.h"

#include "keaboutdialog.h"
#include "zkactions.h"
#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zksettingsdialog.h"
#include "zksettingsfile.h"
#include "zktranslationeditor.h"
#include "zkutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QSettings>

#include <memory>

// Settings ("settings.ini", the shortcuts of the actions) and the windows of
// the Edit, Tools and Help menus.

void KEMainWindow::initSettings()
{
    ZKSettings::setInstance(&m_settings);
    // Without a data folder the settings keep their defaults and nothing is
    // written, rather than a file at the root of the file system.
    const QString folder = dataDir();
    if (!folder.isEmpty()) {
        // Only read through this store; saveSettingsFile() writes the file.
        const QString path = folder + QStringLiteral("/settings.ini");
        preparePrivateFile(path);
        m_settingsFile = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    connect(&m_settings.keyboardSettings, &ZKSettingsGroup::changed, this, &KEMainWindow::updateActionsShortcuts);
    m_settings.setSettings(m_settingsFile.get());
    m_settings.load();
    // The file never keeps a password: one left there by hand is dropped at the next save.
    m_settings.userInfoSettings.password.clear();
    m_session.setUser(m_settings.userInfoSettings.username);
}

bool KEMainWindow::saveSettingsFile(QString *reason)
{
    if (!m_settingsFile)
        return true; // no data folder: nothing is written
    // The groups write into a store that checks the write before it replaces
    // the file; a store on the file itself would leave it empty or cut short
    // on a full disk and report success.
    ZKSettingsFile file(m_settingsFile->fileName());
    m_settings.setSettings(file.store());
    m_settings.save();
    m_settings.setSettings(m_settingsFile.get());
    const bool saved = file.save(reason);
    ZKLOG(0) << "Settings saved to file:" << file.path() << " success:" << saved;
    return saved;
}

void KEMainWindow::updateActionsShortcuts()
{
    const ZKKeyboardSettings &keyboard = m_settings.keyboardSettings;
    const QList<int> ids = keyboard.actionIds();
    for (int id : ids) {
        if (ZKActions::Action *action = ZKActions::action(id))
            action->setShortcut(QKeySequence(keyboard.shortcut(id)));
    }
}

void KEMainWindow::showSettings()
{
    {
        // A child of the window: it opens centred on it.
        ZKSettingsDialog dialog(this);
        dialog.rootSettings = &m_settings;
        // Runs the dialog on its first page; its pages copy their groups into
        // the live ones on Apply.
        dialog.selectPage(QString());
    }
    // Written whatever the dialog's result.
    QString reason;
    if (!saveSettingsFile(&reason)) {
        showMessage(this, tr("Failed to save settings") + QStringLiteral("\n") + m_settingsFile->fileName()
                              + QStringLiteral("\n\n") + reason,
                    QString(), 2);
    }
}

void KEMainWindow::showAbout()
{
    KEAboutDialog dialog(this);
    dialog.exec();
}

void KEMainWindow::openTranslationEditor()
{
    m_waitWidget.start(QStringLiteral(" "), this, true);

    auto editor = std::make_unique<ZKTranslationEditor>(nullptr);
    const QDir folder(QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + QStringLiteral("/trans_csv"));
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    QStringList tables;
    for (const QFileInfo &file : files)
        tables << file.absoluteFilePath();
    editor->setTranslationTables(tables);
    // A window of its own, opening centred on this one.
    placeCentredOn(editor.get(), this);
    editor->open(QString());

    m_waitWidget.stop();
}

void KEMainWindow::onShowLogToggled()
{
    m_logWidget.show();
    m_logWidget.raise();
    m_logWidget.activateWindow();
}
