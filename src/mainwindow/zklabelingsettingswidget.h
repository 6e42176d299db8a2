#pragma once

#include "zksettingswidgetbase.h"

namespace Ui {
class ZKLabelingSettingsWidget;
}

// The labeling page: the opening and closing lead times of hot-key coding,
// in seconds. Built from its title; the dialog does not list it.
class ZKLabelingSettingsWidget : public ZKSettingsWidgetBase
{
    Q_OBJECT

public:
    explicit ZKLabelingSettingsWidget(QWidget *parent = nullptr);
    ~ZKLabelingSettingsWidget() override;

    static QString staticTitle();

    ZKSettingsGroup *settingsFromUi() override;
    void loadFromSettings() override;
    ZKSettingsGroup *settings() const override;
    QString title() const override;

private:
    Ui::ZKLabelingSettingsWidget *m_ui = nullptr;
};
