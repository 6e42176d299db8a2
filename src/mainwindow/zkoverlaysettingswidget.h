#pragma once

#include "zksettingswidgetbase.h"

namespace Ui {
class ZKOverlaySettingsWidget;
}

// The overlay page: font and colour of the texts drawn over the video.
class ZKOverlaySettingsWidget : public ZKSettingsWidgetBase
{
    Q_OBJECT

public:
    explicit ZKOverlaySettingsWidget(QWidget *parent = nullptr);
    ~ZKOverlaySettingsWidget() override;

    static QString staticTitle();

    ZKSettingsGroup *settingsFromUi() override;
    void loadFromSettings() override;
    ZKSettingsGroup *settings() const override;
    QString title() const override;

private:
    Ui::ZKOverlaySettingsWidget *m_ui = nullptr;
};
