#pragma once

#include "zksettingswidgetbase.h"

namespace Ui {
class ZKUISettingsWidget;
}

// The language page: the interface language stored in the UI group. The
// stored language is used from the next start on.
class ZKUISettingsWidget : public ZKSettingsWidgetBase
{
    Q_OBJECT

public:
    explicit ZKUISettingsWidget(QWidget *parent = nullptr);
    ~ZKUISettingsWidget() override;

    static QString staticTitle();

    ZKSettingsGroup *settingsFromUi() override;
    void loadFromSettings() override;
    ZKSettingsGroup *settings() const override;
    QString title() const override;

private:
    Ui::ZKUISettingsWidget *m_ui = nullptr;
};
