#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class ZKSettings;
class ZKSettingsWidgetBase;

namespace Ui {
class ZKSettingsDialog;
}

// The translated titles of the pages the dialog lists: Language, Keyboard,
// Overlay.
QStringList settingsPageTitles();
// A new page without parent for a translated page title (the labeling page
// included, though it is not listed); null for any other text.
ZKSettingsWidgetBase *createSettingsWidget(const QString &title);

// Edits the live settings groups one page at a time: page titles on the
// left, the current page on the right, Apply, Reset and Close below. It never
// writes the settings file; its opener saves the whole tree once it closed:
//
//   ZKSettingsDialog dialog;
//   dialog.rootSettings = settings;
//   dialog.selectPage(QString());
//   settings->save();
class ZKSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ZKSettingsDialog(QWidget *parent = nullptr);
    ~ZKSettingsDialog() override;

    // Handed to every page the dialog creates; not owned.
    ZKSettings *rootSettings = nullptr;

    // Shows the page of that title (the first listed page for an empty
    // title), then runs the dialog modally and returns when it closed.
    void selectPage(const QString &title);

    // The page shown, null before the first one.
    ZKSettingsWidgetBase *currentPage() const { return m_page; }

public slots:
    void updateCurrentSelection();
    void onCurrentTextChanged(const QString &title);
    void onWidgetSettingsChanged();
    void applySettings();
    void resetSettings();
    void closeDialog();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // True when the dialog may go on: no changes, or saved or discarded.
    bool confirmUnsavedChanges();
    void showPage(ZKSettingsWidgetBase *page);
    void updateButtons();

    Ui::ZKSettingsDialog *m_ui = nullptr;
    ZKSettingsWidgetBase *m_page = nullptr;
};
