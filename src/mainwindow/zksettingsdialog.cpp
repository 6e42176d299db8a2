/*
 * Implements the settings dialog and the mapping from translated page titles to page widgets.
 * Choosing a title in the list creates a new page for it, hands the page the root settings, loads
 * it and puts it in place of the old one. Apply, Reset and Close act on the page shown, and their
 * enabled state follows the page's changed() signal. Leaving a page with unsaved changes, whether
 * by switching, Close, Escape or the window's close button, goes through confirmUnsavedChanges. If
 * the user cancels, the list is set back to the current page after the list's own event handling
 * has finished.
 */
#include "zksettingsdialog.h"

#include "ui_zksettingsdialog.h"
#include "zkkeyboardsettingswidget.h"
#include "zklabelingsettingswidget.h"
#include "zkmessagebox.h"
#include "zkoverlaysettingswidget.h"
#include "zkuisettingswidget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

// The order here is the order of the list, so an empty title in selectPage opens the language
// page.
QStringList settingsPageTitles()
{
    return {ZKUISettingsWidget::staticTitle(), ZKKeyboardSettingsWidget::staticTitle(),
            ZKOverlaySettingsWidget::staticTitle()};
}

// The labeling title is matched here although it is not listed, so only code that passes it
// explicitly gets that page.
ZKSettingsWidgetBase *createSettingsWidget(const QString &title)
{
    if (title == ZKUISettingsWidget::staticTitle())
        return new ZKUISettingsWidget();
    if (title == ZKKeyboardSettingsWidget::staticTitle())
        return new ZKKeyboardSettingsWidget();
    if (title == ZKOverlaySettingsWidget::staticTitle())
        return new ZKOverlaySettingsWidget();
    if (title == ZKLabelingSettingsWidget::staticTitle())
        return new ZKLabelingSettingsWidget();
    return nullptr;
}

ZKSettingsDialog::ZKSettingsDialog(QWidget *parent) : QDialog(parent), m_ui(new Ui::ZKSettingsDialog)
{
    m_ui->setupUi(this);
    m_ui->lw_names->addItems(settingsPageTitles());
    // This connection is made before selectPage sets the current item, so selecting an item is
    // what creates the first page.
    connect(m_ui->lw_names, &QListWidget::currentTextChanged, this, &ZKSettingsDialog::onCurrentTextChanged);
    connect(m_ui->btn_apply, &QPushButton::clicked, this, &ZKSettingsDialog::applySettings);
    connect(m_ui->btn_reset, &QPushButton::clicked, this, &ZKSettingsDialog::resetSettings);
    connect(m_ui->btn_close, &QPushButton::clicked, this, &ZKSettingsDialog::closeDialog);
    setWindowTitle(tr("Kelvane Settings"));
    updateButtons();
}

ZKSettingsDialog::~ZKSettingsDialog()
{
    delete m_ui;
}

void ZKSettingsDialog::selectPage(const QString &title)
{
    QString wanted = title;
    // An empty title falls back to the first listed entry; with an empty list no page is selected
    // and the dialog opens without a page.
    if (wanted.isEmpty() && m_ui->lw_names->count() > 0)
        wanted = m_ui->lw_names->item(0)->text();
    if (!wanted.isEmpty()) {
        // Only an exact, case-sensitive match is selected; an unknown title leaves the selection
        // as it is.
        const QList<QListWidgetItem *> found = m_ui->lw_names->findItems(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!found.isEmpty())
            m_ui->lw_names->setCurrentItem(found.first());
    }
    exec();
}

void ZKSettingsDialog::updateCurrentSelection()
{
    if (!m_page)
        return;
    const QString title = m_page->title();
    for (int row = 0; row < m_ui->lw_names->count(); ++row) {
        QListWidgetItem *item = m_ui->lw_names->item(row);
        if (item->text() == title) {
            // The page is shown already: the switch that follows does nothing.
            m_ui->lw_names->setCurrentItem(item);
            return;
        }
    }
}

void ZKSettingsDialog::onCurrentTextChanged(const QString &title)
{
    if (m_page && m_page->title() == title)
        return;
    // On Cancel the list already shows the new title, so the old entry is selected again later.
    if (m_page && m_page->hasChanges() && !confirmUnsavedChanges()) {
        // Once the list has finished its own handling, it shows the page's title again.
        QTimer::singleShot(0, this, &ZKSettingsDialog::updateCurrentSelection);
        return;
    }
    ZKSettingsWidgetBase *page = createSettingsWidget(title);
    if (!page) {
        // No page of that title: the current one stays, and so does its entry.
        QTimer::singleShot(0, this, &ZKSettingsDialog::updateCurrentSelection);
        return;
    }
    // The page must have the root settings before it loads, because its settings() and
    // loadFromSettings read them.
    page->rootSettings = rootSettings;
    page->loadFromSettings();
    showPage(page);
}

void ZKSettingsDialog::showPage(ZKSettingsWidgetBase *page)
{
    if (page == m_page)
        return;
    // The old page is destroyed here, so only one page exists at a time.
    delete m_page;
    m_page = page;
    m_ui->container->addWidget(page);
    // At once, not when the layout gets round to it.
    page->show();
    // The page is connected only after loadFromSettings has run, so changes made while loading do
    // not reach the dialog.
    connect(page, &ZKSettingsWidgetBase::changed, this, &ZKSettingsDialog::onWidgetSettingsChanged);
    updateButtons();
}

void ZKSettingsDialog::updateButtons()
{
    const bool changes = m_page && m_page->hasChanges();
    m_ui->btn_apply->setEnabled(changes);
    m_ui->btn_reset->setEnabled(changes);
}

void ZKSettingsDialog::onWidgetSettingsChanged()
{
    updateButtons();
}

void ZKSettingsDialog::applySettings()
{
    if (!m_page)
        return;
    // The state is read before applying, because once applied the page no longer has changes and
    // the restart notice would never show.
    const bool hadChanges = m_page->hasChanges();
    m_page->applyToSettings();
    if (hadChanges && m_page->title() == ZKUISettingsWidget::staticTitle())
        showMessage(tr("The language change will take effect after a restart of Kelvane"), QString(), 1);
    updateButtons();
}

void ZKSettingsDialog::resetSettings()
{
    if (!m_page)
        return;
    m_page->loadFromSettings();
    updateButtons();
}

bool ZKSettingsDialog::confirmUnsavedChanges()
{
    if (!m_page || !m_page->hasChanges())
        return true;
    // Save is the default button.
    const int answer = askQuestion(tr("There are unsaved changes on current settings.\nDo you want to save them?"),
                                   tr("Confirm"), QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                   QMessageBox::Save);
    switch (answer) {
    case QMessageBox::Save:
        applySettings();
        return true;
    case QMessageBox::Discard:
        resetSettings();
        return true;
    case QMessageBox::Cancel:
        return false;
    // Any answer other than the three buttons lets the dialog go on as if the changes were kept.
    default:
        return true;
    }
}

void ZKSettingsDialog::closeDialog()
{
    // After Save or Discard the page has no changes left, so the check in closeEvent that follows
    // does not ask a second time.
    if (m_page && m_page->hasChanges() && !confirmUnsavedChanges())
        return;
    close();
}

void ZKSettingsDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog's own Escape rejects without a close event, which would skip
    // the unsaved-changes question.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ZKSettingsDialog::closeEvent(QCloseEvent *event)
{
    if (!m_page || confirmUnsavedChanges()) {
        QDialog::closeEvent(event);
        return;
    }
    // Ignoring the event keeps the dialog open with the page and its edits as they were.
    event->ignore();
}
