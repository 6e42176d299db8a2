/*
 * Qt Test cases for the settings dialog: the page titles and the page factory, which page a run
 * opens on, when Apply and Reset are enabled, the save/discard/cancel question on switching pages
 * or closing with edits, the language restart message and the settings file written after a run.
 * Each test sets up a ZKModalAnswer before the call that brings up a modal window. It then checks
 * how often that answer was used and what text and title it saw. Every dialog works on a local
 * ZKSettings tree through its rootSettings pointer.
 */
#include <QtTest>

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QWindow>

#include "pwcolorbutton.h"
#include "zkdialogchildren.h"
#include "zkgrab.h"
#include "zkkeyboardsettingswidget.h"
#include "zklabelingsettingswidget.h"
#include "zklanguage.h"
#include "zkmodalanswer.h"
#include "zkoverlaysettingswidget.h"
#include "zksettings.h"
#include "zksettingsdialog.h"
#include "zktestutils.h"
#include "zkuisettingswidget.h"

using ZKTest::child;

namespace {

// Expected message texts, compared with what the answered message box showed.
const QString restartText = QStringLiteral("The language change will take effect after a restart of Kelvane");
const QString questionText =
    QStringLiteral("There are unsaved changes on current settings.\nDo you want to save them?");

// Collects the entry texts in row order; an empty list gives an empty result.
QStringList listTitles(QListWidget *list)
{
    QStringList titles;
    for (int row = 0; row < list->count(); ++row)
        titles << list->item(row)->text();
    return titles;
}

// A dialog shown (not run) on the overlay page with the colour edited.
struct EditedOverlay
{
    // Declared before dialog, so it is destroyed after the dialog that points at it.
    ZKSettings root;
    ZKSettingsDialog dialog;
    // Colour stored before the edit; switchingPagesWithChanges checks that it is white.
    QColor original;

    EditedOverlay()
    {
        dialog.rootSettings = &root;
        original = root.overlaySettings.color;
        dialog.show();
        // Row 2 is "Overlay Settings" in the listed order checked by titlesAndFactory, so the page
        // shown becomes the overlay page.
        list()->setCurrentRow(2);
        // Leaves the page differing from the tree, which gives the unsaved change the tests act
        // on.
        colorButton()->setColor(Qt::red);
    }
    QListWidget *list() { return child<QListWidget>(&dialog, "lw_names"); }
    PWColorButton *colorButton() { return child<PWColorButton>(dialog.currentPage(), "btn_color"); }
    bool applyEnabled() { return child<QPushButton>(&dialog, "btn_apply")->isEnabled(); }
};

// The three ways closingAsksOnce closes the dialog.
enum class CloseBy { Button, Escape, WindowClose };

} // namespace

// Needed so CloseBy can be a QTest data column.
Q_DECLARE_METATYPE(CloseBy)

class TestZKSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The case fails at once if the translations directory in the build tree cannot be set.
        QVERIFY(setTranslationsDir(ZKTest::binaryDir() + QStringLiteral("/qms")));
    }

    void titlesAndFactory()
    {
        // Only three titles are listed, but the factory below still builds the fourth, labeling
        // page.
        QCOMPARE(settingsPageTitles(),
                 (QStringList{"Language Settings", "Keyboard Settings", "Overlay Settings"}));
        const QList<QPair<QString, QByteArray>> pages{{"Language Settings", "ZKUISettingsWidget"},
                                                      {"Keyboard Settings", "ZKKeyboardSettingsWidget"},
                                                      {"Overlay Settings", "ZKOverlaySettingsWidget"},
                                                      {"Labeling Settings", "ZKLabelingSettingsWidget"}};
        for (const auto &[title, className] : pages) {
            // The factory returns a page with no parent, so the unique_ptr is what deletes it.
            std::unique_ptr<ZKSettingsWidgetBase> page(createSettingsWidget(title));
            QVERIFY(page);
            QCOMPARE(QByteArray(page->metaObject()->className()), className);
            QCOMPARE(page->title(), title);
            QVERIFY(!page->parentWidget());
        }
        QCOMPARE(ZKLabelingSettingsWidget::staticTitle(), QStringLiteral("Labeling Settings"));
        // Title lookup is case sensitive: a lower-case title gives no page, and so does an empty
        // one.
        QVERIFY(!createSettingsWidget(QStringLiteral("labeling settings")));
        QVERIFY(!createSettingsWidget(QString()));
    }

    void opensOnLanguageWithButtonsDisabled()
    {
        ZKSettings root;
        ZKSettingsDialog dialog;
        dialog.rootSettings = &root;
        QCOMPARE(dialog.objectName(), QStringLiteral("ZKSettingsDialog"));
        QCOMPARE(dialog.size(), QSize(723, 431));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Kelvane Settings"));
        auto *list = child<QListWidget>(&dialog, "lw_names");
        QCOMPARE(list->minimumSize(), QSize(159, 0));
        QCOMPARE(list->maximumWidth(), 150);
        QCOMPARE(child<QPushButton>(&dialog, "btn_apply")->text(), QStringLiteral("Apply"));
        QCOMPARE(child<QPushButton>(&dialog, "btn_reset")->text(), QStringLiteral("Reset"));
        QCOMPARE(child<QPushButton>(&dialog, "btn_close")->text(), QStringLiteral("Close"));
        QVERIFY(dialog.findChild<QHBoxLayout *>(QStringLiteral("container")));
        // The labeling page is not listed.
        QCOMPARE(listTitles(list), settingsPageTitles());

        QString currentText;
        QString pageTitle;
        bool applyEnabled = true;
        bool resetEnabled = true;
        // Runs while the dialog is modal: it records the state and clicks Close, which ends the
        // run started by selectPage.
        ZKModalAnswer answer([&](QWidget *modal) {
            QCOMPARE(modal, &dialog);
            currentText = list->currentItem() ? list->currentItem()->text() : QString();
            pageTitle = dialog.currentPage() ? dialog.currentPage()->title() : QString();
            applyEnabled = child<QPushButton>(&dialog, "btn_apply")->isEnabled();
            resetEnabled = child<QPushButton>(&dialog, "btn_reset")->isEnabled();
            ZKTest::grabWidget(&dialog, QStringLiteral("zksettingsdialog_language"));
            child<QPushButton>(&dialog, "btn_close")->click();
        });
        // An empty title opens the dialog on its first entry; the call returns only after the
        // handler has closed it.
        dialog.selectPage(QString());
        QCOMPARE(answer.count(), 1);
        QCOMPARE(currentText, QStringLiteral("Language Settings"));
        QCOMPARE(pageTitle, QStringLiteral("Language Settings"));
        // Nothing was edited, so both buttons stay disabled.
        QVERIFY(!applyEnabled);
        QVERIFY(!resetEnabled);
        QVERIFY(!dialog.isVisible());
    }

    void selectPageByTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");

        QTest::newRow("keyboard") << "Keyboard Settings" << "Keyboard Settings";
        QTest::newRow("overlay") << "Overlay Settings" << "Overlay Settings";
        // A title that no entry has selects nothing; the list then makes its
        // first entry current when it takes the focus.
        QTest::newRow("other case") << "overlay settings" << "Language Settings";
        // A title the factory knows but the list does not show also selects nothing.
        QTest::newRow("labeling, not listed") << "Labeling Settings" << "Language Settings";
    }

    void selectPageByTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);

        ZKSettings root;
        ZKSettingsDialog dialog;
        dialog.rootSettings = &root;
        QString pageTitle;
        ZKModalAnswer answer([&](QWidget *) {
            pageTitle = dialog.currentPage() ? dialog.currentPage()->title() : QString();
            // Makes the data tag usable in a file name by turning each run of non-word characters
            // into one underscore, e.g. "labeling, not listed" becomes "labeling_not_listed".
            const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("_"));
            ZKTest::grabWidget(&dialog, QStringLiteral("zksettingsdialog_select_") + tag);
            // Nothing was edited, so Escape closes without a question.
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        dialog.selectPage(title);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(pageTitle, shown);
    }

    void withoutAPageApplyAndResetDoNothing()
    {
        ZKSettings root;
        const QString before = root.fingerprint();
        ZKSettingsDialog dialog;
        dialog.rootSettings = &root;
        // The dialog was never run, so no page exists yet.
        QVERIFY(!dialog.currentPage());
        QVERIFY(!child<QPushButton>(&dialog, "btn_apply")->isEnabled());
        QVERIFY(!child<QPushButton>(&dialog, "btn_reset")->isEnabled());
        // A message box would be answered with Ok, but the count checked below must stay at zero.
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok), 5);
        dialog.applySettings();
        dialog.resetSettings();
        dialog.updateCurrentSelection();
        QCOMPARE(answer.count(), 0);
        // The fingerprint shows that none of the three calls changed the tree.
        QCOMPARE(root.fingerprint(), before);
    }

    void editingEnablesAndEditingBackDisables()
    {
        EditedOverlay edited;
        QVERIFY(edited.applyEnabled());
        QVERIFY(child<QPushButton>(&edited.dialog, "btn_reset")->isEnabled());
        // Setting the colour back makes the page equal to the tree again, so both buttons disable
        // even without Reset.
        edited.colorButton()->setColor(edited.original);
        QVERIFY(!edited.applyEnabled());
        QVERIFY(!child<QPushButton>(&edited.dialog, "btn_reset")->isEnabled());
        // Editing alone never reaches the tree; only applying does.
        QCOMPARE(edited.root.overlaySettings.color, edited.original);
    }

    void resetDropsTheEdit()
    {
        EditedOverlay edited;
        // Reset reloads the page from the tree, dropping the red colour.
        child<QPushButton>(&edited.dialog, "btn_reset")->click();
        QCOMPARE(edited.colorButton()->color(), edited.original);
        QVERIFY(!edited.applyEnabled());
        QCOMPARE(edited.root.overlaySettings.color, edited.original);
    }

    void switchingPagesWithChanges_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("pageAfter");
        QTest::addColumn<QColor>("liveColor");

        // Save applies red to the tree and moves on; Discard moves on with the tree still white;
        // Cancel stays on the overlay page.
        QTest::newRow("save") << int(QMessageBox::Save) << "Keyboard Settings" << QColor(Qt::red);
        QTest::newRow("discard") << int(QMessageBox::Discard) << "Keyboard Settings" << QColor(Qt::white);
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << "Overlay Settings" << QColor(Qt::white);
    }

    void switchingPagesWithChanges()
    {
        QFETCH(int, button);
        QFETCH(QString, pageAfter);
        QFETCH(QColor, liveColor);

        EditedOverlay edited;
        QCOMPARE(edited.original, QColor(Qt::white));
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(button), 5);
        // Choosing the keyboard entry while the overlay page has an edit brings up the question.
        edited.list()->setCurrentRow(1);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.text(), questionText);
        QCOMPARE(answer.windowTitle(), QStringLiteral("Confirm"));
        // The question offers three buttons: Save, Discard and Cancel.
        QCOMPARE(answer.buttonTexts().size(), 3);
        QCOMPARE(edited.dialog.currentPage()->title(), pageAfter);
        QCOMPARE(edited.root.overlaySettings.color, liveColor);
        // The list shows the page's entry again once it finished its own handling.
        QTRY_COMPARE(edited.list()->currentItem()->text(), pageAfter);
        // After Cancel the edit is still pending on the same page; after the other two answers the
        // new page starts clean.
        if (button == QMessageBox::Cancel) {
            QCOMPARE(edited.colorButton()->color(), QColor(Qt::red));
            QVERIFY(edited.applyEnabled());
        } else {
            QVERIFY(!edited.applyEnabled());
        }
        QCOMPARE(answer.count(), 1);
    }

    void switchingWithoutChangesAsksNothing()
    {
        ZKSettings root;
        ZKSettingsDialog dialog;
        dialog.rootSettings = &root;
        dialog.show();
        auto *list = child<QListWidget>(&dialog, "lw_names");
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Cancel), 5);
        // The last step returns to the first entry, so a page is built again after it was left.
        for (int row : {0, 1, 2, 0}) {
            list->setCurrentRow(row);
            QCOMPARE(dialog.currentPage()->title(), settingsPageTitles().at(row));
            // One page at a time, inside the dialog.
            QCOMPARE(dialog.findChildren<ZKSettingsWidgetBase *>().size(), 1);
        }
        // No page had an edit, so no switch brought up a question.
        QCOMPARE(answer.count(), 0);
    }

    void unknownTitleKeepsThePage()
    {
        EditedOverlay edited;
        ZKSettingsWidgetBase *page = edited.dialog.currentPage();
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Discard), 5);
        // Calls the slot directly with a title that no entry and no factory page has.
        edited.dialog.onCurrentTextChanged(QStringLiteral("Video Settings"));
        // The same page object stays current, and the list goes back to its entry.
        QCOMPARE(edited.dialog.currentPage(), page);
        QTRY_COMPARE(edited.list()->currentItem()->text(), QStringLiteral("Overlay Settings"));
    }

    void closingAsksOnce_data()
    {
        QTest::addColumn<CloseBy>("closeBy");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QColor>("liveColor");

        const QList<QPair<const char *, CloseBy>> ways{
            {"button", CloseBy::Button}, {"escape", CloseBy::Escape}, {"window", CloseBy::WindowClose}};
        for (const auto &[name, way] : ways) {
            // Three rows per way of closing, nine rows in all, with tags such as "escape, cancel".
            QTest::addRow("%s, save", name) << way << int(QMessageBox::Save) << true << QColor(Qt::red);
            QTest::addRow("%s, discard", name) << way << int(QMessageBox::Discard) << true << QColor(Qt::white);
            QTest::addRow("%s, cancel", name) << way << int(QMessageBox::Cancel) << false << QColor(Qt::white);
        }
    }

    void closingAsksOnce()
    {
        QFETCH(CloseBy, closeBy);
        QFETCH(int, button);
        QFETCH(bool, closed);
        QFETCH(QColor, liveColor);

        EditedOverlay edited;
        // Waits until the window is exposed, so that windowHandle() is available and key and close
        // events reach the dialog.
        QVERIFY(QTest::qWaitForWindowExposed(&edited.dialog));
        // A Rejected result seen afterwards can then come only from this close.
        edited.dialog.setResult(-1);
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(button), 5);
        switch (closeBy) {
        case CloseBy::Button:
            child<QPushButton>(&edited.dialog, "btn_close")->click();
            break;
        case CloseBy::Escape:
            QTest::keyClick(&edited.dialog, Qt::Key_Escape);
            break;
        case CloseBy::WindowClose:
            // Closing the QWindow delivers a close event to the dialog, the path taken when the
            // user closes the window.
            edited.dialog.windowHandle()->close();
            break;
        }
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.text(), questionText);
        QCOMPARE(edited.dialog.isVisible(), !closed);
        QCOMPARE(edited.root.overlaySettings.color, liveColor);
        if (closed)
            QCOMPARE(edited.dialog.result(), int(QDialog::Rejected));
        // Nothing is asked a second time.
        QTest::qWait(100);
        QCOMPARE(answer.count(), 1);
    }

    void closingWithoutChangesAsksNothing()
    {
        ZKSettings root;
        ZKSettingsDialog dialog;
        dialog.rootSettings = &root;
        ZKModalAnswer question(ZKModalAnswer::clickStandardButton(QMessageBox::Cancel), 5);
        // Posted with a zero delay, the key press is handled inside the modal run that selectPage
        // starts below.
        QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        dialog.selectPage(QString());
        QCOMPARE(question.count(), 0);
        QVERIFY(!dialog.isVisible());
    }

    void languageRestartMessage_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<int>("messages");

        // Only an edited language page brings up the restart message: an unchanged language page,
        // an edited overlay page and an unedited keyboard page give none.
        QTest::newRow("changed language") << 0 << true << 1;
        QTest::newRow("unchanged language") << 0 << false << 0;
        QTest::newRow("overlay page") << 2 << true << 0;
        QTest::newRow("keyboard page") << 1 << false << 0;
    }

    void languageRestartMessage()
    {
        QFETCH(int, row);
        QFETCH(bool, edit);
        QFETCH(int, messages);

        ZKSettings root;
        ZKSettingsDialog dialog;
        dialog.rootSettings = &root;
        dialog.show();
        child<QListWidget>(&dialog, "lw_names")->setCurrentRow(row);
        ZKSettingsWidgetBase *page = dialog.currentPage();
        if (edit && row == 0) {
            auto *combo = child<QComboBox>(page, "cmb_lang");
            // findText returns -1 when the entry is missing, and the check below also fails if it
            // is the first entry.
            combo->setCurrentIndex(combo->findText(QStringLiteral("Deutsch")));
            QVERIFY(combo->currentIndex() > 0);
        } else if (edit) {
            child<PWColorButton>(page, "btn_color")->setColor(Qt::green);
        }
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok), 5);
        // Any restart message is answered with Ok, so the call returns.
        dialog.applySettings();
        QCOMPARE(answer.count(), messages);
        if (messages) {
            QCOMPARE(answer.text(), restartText);
            QCOMPARE(answer.windowTitle(), QStringLiteral("Kelvane"));
            QCOMPARE(root.uiSettings.language, QStringLiteral("Deutsch"));
            // The running interface keeps its language.
            QCOMPARE(currentLanguage(), QStringLiteral("English"));
        }
        // After applying, the page matches the tree, so Apply is disabled in every row.
        QVERIFY(!child<QPushButton>(&dialog, "btn_apply")->isEnabled());
        // Applying again: nothing changed, no message.
        dialog.applySettings();
        QCOMPARE(answer.count(), messages);
    }

    // What the opener does: run the dialog, then save the whole tree.
    void settingsFileWrittenAfterCloseWithoutApply()
    {
        // Removing the file first means the read-back sees only what this run wrote.
        const QString path = ZKTest::scratchDir() + QStringLiteral("/settings.ini");
        QFile::remove(path);
        {
            QSettings store(path, QSettings::IniFormat);
            ZKSettings root;
            root.setSettings(&store);
            // A value that no listed page shows; it must still reach the file through the
            // whole-tree save.
            root.labelingSettings.leadOpenTime = 3.5;
            ZKSettingsDialog dialog;
            dialog.rootSettings = &root;
            // Escape ends the run with no edit made, so no question is asked.
            ZKModalAnswer answer(ZKModalAnswer::pressKey(Qt::Key_Escape));
            dialog.selectPage(QString());
            QCOMPARE(answer.count(), 1);
            // Saving after the run is what writes the file; the dialog itself never applied
            // anything.
            root.save();
            store.sync();
        }
        QVERIFY(QFile::exists(path));
        QSettings readBack(path, QSettings::IniFormat);
        QCOMPARE(readBack.value(QStringLiteral("LabelingSettings/leadOpenTime")).toDouble(), 3.5);
        // The language page's load stored "English" for the empty default.
        QCOMPARE(readBack.value(QStringLiteral("User Interface/Language")).toString(), QStringLiteral("English"));
    }
};

// The moc include is needed because the Q_OBJECT test class is defined in this .cpp file.
QTEST_MAIN(TestZKSettingsDialog)
#include "tst_zksettingsdialog.moc"
