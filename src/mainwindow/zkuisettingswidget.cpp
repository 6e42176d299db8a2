/*
 * The language page: its combo lists the available languages, it loads the stored language into
 * the combo, and it builds its copy of the UI group with that language in place of the stored one.
 * Loading ends with applyToSettings, so the live group takes the language the combo ended up with.
 */
#include "zkuisettingswidget.h"

#include "ui_zkuisettingswidget.h"
#include "zklanguage.h"
#include "zksettings.h"

ZKUISettingsWidget::ZKUISettingsWidget(QWidget *parent)
    : ZKSettingsWidgetBase(parent), m_ui(new Ui::ZKUISettingsWidget)
{
    m_ui->setupUi(this);
    // This connection is made before the items are added, so filling the combo already emits
    // changed(); the dialog connects to the page only later, in showPage.
    connect(m_ui->cmb_lang, &QComboBox::currentIndexChanged, this, &ZKSettingsWidgetBase::changed);
    m_ui->cmb_lang->addItems(availableLanguages());
    const int current = m_ui->cmb_lang->findText(currentLanguage(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (current >= 0)
        m_ui->cmb_lang->setCurrentIndex(current);
}

ZKUISettingsWidget::~ZKUISettingsWidget()
{
    delete m_ui;
}

QString ZKUISettingsWidget::staticTitle()
{
    return tr("Language Settings");
}

QString ZKUISettingsWidget::title() const
{
    return staticTitle();
}

ZKSettingsGroup *ZKUISettingsWidget::settings() const
{
    return rootSettings ? &rootSettings->uiSettings : nullptr;
}

ZKSettingsGroup *ZKUISettingsWidget::settingsFromUi()
{
    // The copy is first refreshed from the live group, so every entry other than the language
    // keeps its live value.
    auto *copy = pageCopy<ZKUISettings>();
    if (const ZKSettingsGroup *live = settings())
        copy->copyFrom(live);
    // Without any language on offer (no translations folder) the stored
    // language stays as it is.
    if (m_ui->cmb_lang->currentIndex() >= 0)
        copy->language = m_ui->cmb_lang->currentText();
    return copy;
}

void ZKUISettingsWidget::loadFromSettings()
{
    if (rootSettings) {
        QComboBox *combo = m_ui->cmb_lang;
        int index = combo->findText(rootSettings->uiSettings.language, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A stored language that is not on offer falls back to English, and the apply below then
        // stores "English" in the live group.
        if (index < 0)
            index = combo->findText(QStringLiteral("English"), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            combo->setCurrentIndex(index);
    }
    // Applying right after the load makes the page start with no changes, even when the fallback
    // changed the language.
    applyToSettings();
}
