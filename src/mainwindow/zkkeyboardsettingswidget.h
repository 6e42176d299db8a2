#pragma once

#include "zksettingswidgetbase.h"

class ZKKeyboardSettings;
class QTreeWidgetItem;

namespace Ui {
class ZKKeyboardSettingsWidget;
}

// The keyboard page: every action with its group, its name and its shortcut.
// The user records a shortcut in the edit and sets it on the current row,
// clears it, or resets all shortcuts to their defaults. A shortcut that
// another action has already is refused, except between "Start New
// Utterance" and "Finish Utterance", which share one by default.
class ZKKeyboardSettingsWidget : public ZKSettingsWidgetBase
{
    Q_OBJECT

public:
    explicit ZKKeyboardSettingsWidget(QWidget *parent = nullptr);
    ~ZKKeyboardSettingsWidget() override;

    static QString staticTitle();

    ZKSettingsGroup *settingsFromUi() override;
    void loadFromSettings() override;
    ZKSettingsGroup *settings() const override;
    QString title() const override;

public slots:
    void onItemChanged();
    void onShortcutEditChanged();
    void onSetClicked();
    void onClearClicked();
    void onResetToDefaults();

protected:
    void showEvent(QShowEvent *event) override;

private:
    ZKKeyboardSettings *liveKeyboard() const;
    // Narrows the Action column when the tree is too narrow to show the
    // longest shortcut beside it.
    void fitShortcutColumn();

    Ui::ZKKeyboardSettingsWidget *m_ui = nullptr;
};
