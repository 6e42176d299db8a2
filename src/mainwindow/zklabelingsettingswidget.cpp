/*
 * Binds two spin boxes to the labeling group's opening and closing lead times. Any value change
 * emits changed(). settingsFromUi copies the live group and overwrites both times.
 * loadFromSettings fills the boxes from the live group when there is one.
 */
#include "zklabelingsettingswidget.h"

#include "ui_zklabelingsettingswidget.h"
#include "zksettings.h"

ZKLabelingSettingsWidget::ZKLabelingSettingsWidget(QWidget *parent)
    : ZKSettingsWidgetBase(parent), m_ui(new Ui::ZKLabelingSettingsWidget)
{
    m_ui->setupUi(this);
    connect(m_ui->sb_opening, &QDoubleSpinBox::valueChanged, this, &ZKSettingsWidgetBase::changed);
    connect(m_ui->sb_closing, &QDoubleSpinBox::valueChanged, this, &ZKSettingsWidgetBase::changed);
}

ZKLabelingSettingsWidget::~ZKLabelingSettingsWidget()
{
    delete m_ui;
}

QString ZKLabelingSettingsWidget::staticTitle()
{
    return tr("Labeling Settings");
}

QString ZKLabelingSettingsWidget::title() const
{
    return staticTitle();
}

ZKSettingsGroup *ZKLabelingSettingsWidget::settings() const
{
    // Null while no root settings are attached; settingsFromUi then starts from a copy with only
    // the two times set.
    return rootSettings ? &rootSettings->labelingSettings : nullptr;
}

ZKSettingsGroup *ZKLabelingSettingsWidget::settingsFromUi()
{
    auto *copy = pageCopy<ZKLabelingSettings>();
    if (const ZKSettingsGroup *live = settings())
        copy->copyFrom(live);
    copy->leadOpenTime = m_ui->sb_opening->value();
    copy->leadCloseTime = m_ui->sb_closing->value();
    return copy;
}

void ZKLabelingSettingsWidget::loadFromSettings()
{
    if (rootSettings) {
        // setValue emits valueChanged, and so changed(), whenever the loaded value differs from
        // the box's.
        m_ui->sb_opening->setValue(rootSettings->labelingSettings.leadOpenTime);
        m_ui->sb_closing->setValue(rootSettings->labelingSettings.leadCloseTime);
    }
    applyToSettings();
}
