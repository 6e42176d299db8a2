/*
 * Binds the colour and font buttons to the overlay group: either button's changed() is passed on
 * as the page's changed(). settingsFromUi copies the live group and overwrites its font and
 * colour. loadFromSettings fills the buttons from the live group.
 */
#include "zkoverlaysettingswidget.h"

#include "ui_zkoverlaysettingswidget.h"
#include "zksettings.h"

ZKOverlaySettingsWidget::ZKOverlaySettingsWidget(QWidget *parent)
    : ZKSettingsWidgetBase(parent), m_ui(new Ui::ZKOverlaySettingsWidget)
{
    m_ui->setupUi(this);
    connect(m_ui->btn_color, &PWColorButton::changed, this, &ZKSettingsWidgetBase::changed);
    connect(m_ui->btn_font, &PWFontButton::changed, this, &ZKSettingsWidgetBase::changed);
}

ZKOverlaySettingsWidget::~ZKOverlaySettingsWidget()
{
    delete m_ui;
}

QString ZKOverlaySettingsWidget::staticTitle()
{
    return tr("Overlay Settings");
}

QString ZKOverlaySettingsWidget::title() const
{
    return staticTitle();
}

ZKSettingsGroup *ZKOverlaySettingsWidget::settings() const
{
    return rootSettings ? &rootSettings->overlaySettings : nullptr;
}

ZKSettingsGroup *ZKOverlaySettingsWidget::settingsFromUi()
{
    auto *copy = pageCopy<ZKOverlaySettings>();
    if (const ZKSettingsGroup *live = settings())
        copy->copyFrom(live);
    copy->font = m_ui->btn_font->font();
    copy->color = m_ui->btn_color->color();
    return copy;
}

void ZKOverlaySettingsWidget::loadFromSettings()
{
    if (rootSettings) {
        // PWFontButton::setFont always emits changed(), so every load with root settings emits the
        // page's changed() through the connection.
        m_ui->btn_font->setFont(rootSettings->overlaySettings.font);
        m_ui->btn_color->setColor(rootSettings->overlaySettings.color);
    }
    applyToSettings();
}
