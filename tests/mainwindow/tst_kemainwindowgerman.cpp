/*
 * Checks that, once German is the chosen language, the program's windows and dialogs show no text
 * that the German translation table replaces. initTestCase loads the table's English source texts
 * into the shared set g_english, points translations at the built qms directory and writes Deutsch
 * into settings.ini, so every window built afterwards starts in German. englishTexts walks a
 * widget and all its descendants, and addText reports each title, tooltip, caption, item, header
 * or menu entry found in g_english. The tests build the main window, the settings dialog, each
 * dialog from a factory row, Qt's file dialog and the unsaved-changes question. Each test fails
 * with a report of the offending texts, and cleanupTestCase returns to English.
 */
#include <QtTest>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "kemainwindow.h"
#include "keaboutdialog.h"
#include "zkaudiostreamsdlg.h"
#include "zkaudiostreamsforsyncpickerdlg.h"
#include "zkexportbincontrol.h"
#include "zkexportbinexporter.h"
#include "zkexportcontrol.h"
#include "zkexportstatsdlg.h"
#include "zkexportvideodlg.h"
#include "zklogindialog.h"
#include "zkmanualsyncdlg.h"
#include "zkonlinefiledialog.h"
#include "zkonlineprojectsdlg.h"
#include "zkonlineprojectusers.h"
#include "zkonlinevideosdlg.h"
#include "zkpasscodenewdlg.h"
#include "zkpasscodesdlg.h"
#include "zkprojectdlg.h"
#include "zkprojectpublishdlg.h"
#include "zkreportdialog.h"
#include "zkreportuploader.h"
#include "zksyncmanualrefinedlg.h"
#include "zktllabeldialog.h"
#include "zktlsegmentdialog.h"
#include "zktranscriptconverterdlg.h"
#include "zktranslationeditor.h"
#include "zkuploaderdlg.h"
#include "zkusepasscodedlg.h"
#include "zkvideodownloaderdlg.h"
#include "zkvideosplitterwidget.h"
#include "zkactions.h"
#include "zkgrab.h"
#include "zklayoutsettle.h"
#include "zklanguage.h"
#include "zklocalfilestorage.h"
#include "zkmodalanswer.h"
#include "zksettings.h"
#include "zksettingsdialog.h"
#include "zksegmentgroup.h"
#include "zktabbar.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktranslationtable.h"
#include "zkutils.h"

// The interface started in German, as a user gets it after choosing Deutsch
// and restarting: no text that the German table translates may show in
// English in the main window (start and working page, menus, pop-ups), the
// settings dialog with each of its pages (whose lists show their German texts
// whole), or a question the window asks.

namespace {

// The English source texts that the German table replaces.
QSet<QString> g_english;

// Appends a line such as `QLabel title: "Settings"` to found when the text, either as given or
// with its ampersands removed, is one of the English source texts.
void addText(const QString &where, const QString &text, QStringList *found)
{
    if (text.isEmpty())
        return;
    // Stripping every '&' matches a mnemonic form like "&File" against a source "File"; the
    // unstripped text is checked as well, so a source that itself contains '&' still matches.
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    if (g_english.contains(text) || g_english.contains(plain))
        *found << where + QStringLiteral(": \"") + text + QLatin1Char('"');
}

// Reports the menu's title, then walks its actions: an entry that opens a submenu is reported only
// through the recursive call on that submenu, and separators are skipped.
void collectMenu(const QMenu *menu, QStringList *found)
{
    addText(QStringLiteral("menu"), menu->title(), found);
    for (QAction *entry : menu->actions()) {
        if (entry->menu())
            collectMenu(entry->menu(), found);
        else if (!entry->isSeparator())
            addText(menu->title() + QStringLiteral(" > entry"), entry->text(), found);
    }
}

// Texts of the widget and all its descendants that are still English.
QStringList englishTexts(QWidget *root)
{
    QStringList found;
    // The root is checked along with every descendant, since findChildren searches recursively.
    QList<QWidget *> widgets{root};
    widgets += root->findChildren<QWidget *>();
    // Only the root's window title is read; titles of descendant windows are not checked here.
    addText(QStringLiteral("window title"), root->windowTitle(), &found);
    for (QWidget *widget : std::as_const(widgets)) {
        // The location prefix is class name plus object name, e.g. "QPushButton btn_export", so a
        // report points at the widget that shows the text.
        const QString where = QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ')
            + widget->objectName();
        addText(where + QStringLiteral(" tooltip"), widget->toolTip(), &found);
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            addText(where, button->text(), &found);
        if (auto *label = qobject_cast<QLabel *>(widget))
            addText(where, label->text(), &found);
        if (auto *box = qobject_cast<QGroupBox *>(widget))
            addText(where, box->title(), &found);
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            addText(where + QStringLiteral(" placeholder"), edit->placeholderText(), &found);
        if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
            addText(where + QStringLiteral(" suffix"), spin->suffix(), &found);
            addText(where + QStringLiteral(" prefix"), spin->prefix(), &found);
        }
        // QDoubleSpinBox does not derive from QSpinBox, so it needs its own cast to have its
        // suffix and prefix read.
        if (auto *spin = qobject_cast<QDoubleSpinBox *>(widget)) {
            addText(where + QStringLiteral(" suffix"), spin->suffix(), &found);
            addText(where + QStringLiteral(" prefix"), spin->prefix(), &found);
        }
        if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                addText(where + QStringLiteral(" item"), combo->itemText(i), &found);
        }
        if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                addText(where + QStringLiteral(" tab"), tabs->tabText(i), &found);
        }
        if (auto *list = qobject_cast<QListWidget *>(widget)) {
            for (int i = 0; i < list->count(); ++i)
                addText(where + QStringLiteral(" item"), list->item(i)->text(), &found);
        }
        // Checks the header texts, then every column of every item; QTreeWidgetItemIterator also
        // visits nested child items.
        if (auto *tree = qobject_cast<QTreeWidget *>(widget)) {
            for (int i = 0; i < tree->columnCount(); ++i)
                addText(where + QStringLiteral(" header"), tree->headerItem()->text(i), &found);
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                for (int i = 0; i < tree->columnCount(); ++i)
                    addText(where + QStringLiteral(" item"), (*it)->text(i), &found);
            }
        }
        // Only the horizontal header items of a table are read, not its cells; a column without a
        // header item is skipped.
        if (auto *table = qobject_cast<QTableWidget *>(widget)) {
            for (int i = 0; i < table->columnCount(); ++i) {
                if (const QTableWidgetItem *item = table->horizontalHeaderItem(i))
                    addText(where + QStringLiteral(" header"), item->text(), &found);
            }
        }
        // A QMenu among the descendants is read through collectMenu; its plain actions are read
        // again by the loop below under a different prefix.
        if (auto *menu = qobject_cast<QMenu *>(widget))
            collectMenu(menu, &found);
        // Actions that open a submenu are skipped here, as their menus are read separately.
        for (QAction *action : widget->actions()) {
            if (!action->isSeparator() && !action->menu())
                addText(where + QStringLiteral(" action"), action->text(), &found);
        }
    }
    // Identical lines, as when several unnamed widgets of one class show the same text, are kept
    // once.
    found.removeDuplicates();
    return found;
}

// Columns of the tree narrower than their widest text asks for; the last
// column reaches to the viewport's right edge.
QStringList cutColumns(const QTreeWidget *tree)
{
    // Collects one entry per column that is narrower than its widest content, as "header: width of
    // needed".
    QStringList cut;
    const QHeaderView *header = tree->header();
    for (int column = 0; column < tree->columnCount(); ++column) {
        const bool last = column == tree->columnCount() - 1;
        // A stretched last section can run to the viewport's edge, so its width is measured from
        // where it starts to that edge; e.g. a viewport of 500 with the last section at 320 gives
        // 180, and a needed 200 reports "…: 180 of 200".
        const int width = last ? tree->viewport()->width() - header->sectionViewportPosition(column)
                               : tree->columnWidth(column);
        // The cast calls the public QAbstractItemView declaration, which dispatches virtually to
        // the tree's own sizeHintForColumn.
        const int needed = static_cast<const QAbstractItemView *>(tree)->sizeHintForColumn(column);
        if (width < needed)
            cut << QStringLiteral("%1: %2 of %3").arg(tree->headerItem()->text(column)).arg(width).arg(needed);
    }
    return cut;
}

// The language the window applies when it is built, as the user chose it.
void chooseLanguage(const QString &language)
{
    // Writes the choice into settings.ini in the data directory, where the window reads it when it
    // is built.
    QSettings file(dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    file.setValue(QStringLiteral("User Interface/Language"), language);
    // Syncing writes the value to disk at once, before the next window is constructed.
    file.sync();
}

QString report(const QStringList &found)
{
    // Puts each found text on its own indented line under one heading, for the failure message.
    return QStringLiteral("Shown in English:\n  ") + found.join(QStringLiteral("\n  "));
}

using Factory = std::function<QWidget *()>;

template <typename T>
Factory make()
{
    // Each row keeps only the recipe, so its widget is built with no parent when the row runs,
    // after that row has activated German.
    return [] { return new T(); };
}

} // namespace

// Lets Factory serve as a QTest data column type.
Q_DECLARE_METATYPE(Factory)

class TestKEMainWindowGerman : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QList<ZKTest::TranslationEntry> entries;
        QString error;
        // Reads the German table from the source tree; a parse failure stops the whole run with
        // the reader's error text.
        QVERIFY2(ZKTest::readTranslationTable(ZKTest::sourceDir() + QStringLiteral("/translations/kelvane_de.ts"),
                                              &entries, &error),
                 qPrintable(error));
        g_english = ZKTest::translatedSourceTexts(entries);
        // A known source must be present, otherwise an empty or wrong set would let every check
        // pass without finding anything.
        QVERIFY(g_english.contains(QStringLiteral("Settings")));

        // The compiled translations live in the build tree; setTranslationsDir must accept that
        // directory before any language is applied.
        QVERIFY(setTranslationsDir(ZKTest::binaryDir() + QStringLiteral("/qms")));
        // The language the user chose last time, read by the window at start.
        chooseLanguage(QStringLiteral("Deutsch"));
        // Confirms the settings file just written can be read back without error.
        QCOMPARE(QSettings(dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat).status(),
                 QSettings::NoError);
    }

    void cleanupTestCase()
    {
        // Leaves the process with English active after the last test.
        setLanguage(QStringLiteral("English"));
    }

    void startPageAndMenusAreGerman()
    {
        KEMainWindow window;
        // The saved choice was applied while the window was constructed, before it was shown.
        QCOMPARE(currentLanguage(), QStringLiteral("Deutsch"));
        window.resize(1600, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ZKTest::grabWidget(&window, QStringLiteral("german_mainwindow_start"));

        QStringList found = englishTexts(&window);
        // The menu bar's menus are read once more through collectMenu, which names each entry by
        // its menu path.
        for (QAction *top : window.menuBar()->actions())
            collectMenu(top->menu(), &found);
        QVERIFY2(found.isEmpty(), qPrintable(report(found)));
        // The check saw German at all: the File menu and an action.
        QCOMPARE(window.menuBar()->actions().first()->menu()->title(), QStringLiteral("Datei"));
        QCOMPARE(ZKActions::action(ZKActions::Settings)->text(), QStringLiteral("Einstellungen"));
    }

    void workingPageIsGerman()
    {
        KEMainWindow window;
        window.resize(1600, 1000);
        // Giving the project an id and title and announcing the change before show is how this
        // test brings the window to its working page.
        ZKProject::Project *project = window.project();
        project->setId(ZKProject::createId());
        project->setTitle(QStringLiteral("Interview"), false);
        emit project->changed();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Lets queued updates run, so texts set after the first paint are in place before they are
        // read.
        QCoreApplication::processEvents();
        ZKTest::grabWidget(&window, QStringLiteral("german_mainwindow_work"));
        const QStringList found = englishTexts(&window);
        QVERIFY2(found.isEmpty(), qPrintable(report(found)));
    }

    // The window's pending uploads pop-up is built with the window, before the
    // saved language is applied; it follows the language all the same.
    void pendingUploadsPopupIsGerman()
    {
        // As at start: no translation active yet.
        QVERIFY(setLanguage(QStringLiteral("English")));
        // English was made active first, so the window, and the pop-up built with it, start with
        // no German translation active.
        KEMainWindow window;
        QCOMPARE(currentLanguage(), QStringLiteral("Deutsch"));
        window.resize(1600, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ZKActions::action(ZKActions::PendingUploads)->trigger();
        ZKUploaderDlg *popup = window.uploaderDialog();
        // QTRY waits, since the pop-up may become visible only after further events.
        QTRY_VERIFY(popup->isVisible());
        QCoreApplication::processEvents();
        ZKTest::grabWidget(popup, QStringLiteral("german_pending_uploads_popup"));
        const QStringList found = englishTexts(popup);
        // Closed before the verdict, so a failing QVERIFY2 does not leave the pop-up open.
        popup->close();
        QVERIFY2(found.isEmpty(), qPrintable(report(found)));
        QCOMPARE(popup->windowTitle(), QStringLiteral("Kelvane – Ausstehende Uploads"));
    }

    void settingsDialogIsGerman()
    {
        ZKSettings root;
        ZKSettingsDialog dialog;
        // The dialog needs its root settings set before a page is selected.
        dialog.rootSettings = &root;
        QStringList found;
        QStringList cut;
        int pages = 0;
        // Runs while the dialog is modal: selects each page in lw_names in turn, records texts,
        // cut columns and a grab, then closes the dialog to end the modal loop.
        ZKModalAnswer answer([&](QWidget *modal) {
            auto *list = modal->findChild<QListWidget *>(QStringLiteral("lw_names"));
            for (int row = 0; list && row < list->count(); ++row) {
                list->setCurrentRow(row);
                // The page's columns are read once its layout has settled.
                const QString unsettled = ZKTest::settleLayout(modal);
                // settleLayout returns a description when the page's layout did not settle; it is
                // reported with the cut columns.
                if (!unsettled.isEmpty())
                    cut << QStringLiteral("page %1: %2").arg(row).arg(unsettled);
                ++pages;
                found += englishTexts(modal);
                // The keyboard page's list shows every group, action and shortcut whole.
                for (const QTreeWidget *tree : modal->findChildren<QTreeWidget *>())
                    if (tree->isVisible())
                        cut += cutColumns(tree);
                ZKTest::grabWidget(modal, QStringLiteral("german_settings_%1").arg(row));
            }
            modal->close();
        });
        // Selecting an empty page name opens the dialog modally, so the answer must have run
        // exactly once.
        dialog.selectPage(QString());
        QCOMPARE(answer.count(), 1);
        // Exactly three pages must have been walked through.
        QCOMPARE(pages, 3);
        found.removeDuplicates();
        QVERIFY2(found.isEmpty(), qPrintable(report(found)));
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("Columns cut: ") + cut.join(QStringLiteral("; "))));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Kelvane-Einstellungen"));
    }

    void dialogsAreGerman_data()
    {
        QTest::addColumn<Factory>("factory");
        QTest::newRow("about") << make<KEAboutDialog>();
        QTest::newRow("project details") << make<ZKProjectDlg>();
        QTest::newRow("label") << make<ZKTLLabelDialog>();
        QTest::newRow("segment") << make<ZKTLSegmentDialog>();
        QTest::newRow("transcript import") << make<ZKTranscriptConverterDlg>();
        QTest::newRow("raw data export") << make<ZKExportStatsDlg>();
        QTest::newRow("mp4 export") << make<ZKExportVideoDlg>();
        QTest::newRow("movie builder export") << make<ZKVideoSplitterWidget>();
        QTest::newRow("workshop") << make<ZKExportBinControl>();
        QTest::newRow("workshop export") << make<ZKExportBinExporter>();
        QTest::newRow("audio tracks") << make<ZKAudioStreamsDlg>();
        QTest::newRow("sync stream picker") << make<ZKAudioStreamsForSyncPickerDlg>();
        QTest::newRow("manual sync") << make<ZKManualSyncDlg>();
        QTest::newRow("fine tune") << make<ZKSyncManualRefineDlg>();
        QTest::newRow("login") << make<ZKLoginDialog>();
        QTest::newRow("online projects") << make<ZKOnlineProjectsDlg>();
        QTest::newRow("online videos") << make<ZKOnlineVideosDlg>();
        QTest::newRow("online file") << make<ZKOnlineFileDialog>();
        QTest::newRow("project users") << make<ZKOnlineProjectUsers>();
        QTest::newRow("passcodes") << make<ZKPasscodesDlg>();
        QTest::newRow("new passcode") << make<ZKPasscodeNewDlg>();
        QTest::newRow("use passcode") << make<ZKUsePasscodeDlg>();
        QTest::newRow("publish") << make<ZKProjectPublishDlg>();
        QTest::newRow("pending uploads") << make<ZKUploaderDlg>();
        QTest::newRow("video download") << make<ZKVideoDownloaderDlg>();
        QTest::newRow("report") << make<ZKReportDialog>();
        QTest::newRow("report upload") << make<ZKReportUploader>();
        QTest::newRow("translation editor") << make<ZKTranslationEditor>();
    }

    // Each dialog and window of the program, built while German is active.
    void dialogsAreGerman()
    {
        QFETCH(Factory, factory);
        // German is activated before factory() runs, since texts are set when the widget is built.
        QVERIFY(setLanguage(QStringLiteral("Deutsch")));
        // The unique_ptr deletes the parentless widget when the row ends.
        std::unique_ptr<QWidget> dialog(factory());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCoreApplication::processEvents();
        ZKTest::grabWidget(dialog.get(), QStringLiteral("german_dialog_%1")
                                             .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
        const QStringList found = englishTexts(dialog.get());
        QVERIFY2(found.isEmpty(), qPrintable(report(found)));
    }

    // The framework's own dialogs (opening and saving files) follow the
    // language too.
    void fileDialogIsGerman()
    {
        QVERIFY(setLanguage(QStringLiteral("Deutsch")));
        QFileDialog dialog(nullptr, QString(), ZKTest::scratchDir());
        // The non-native dialog is built from Qt widgets, so its label and button box can be found
        // by object name.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ZKTest::grabWidget(&dialog, QStringLiteral("german_file_dialog"));
        auto *nameLabel = dialog.findChild<QLabel *>(QStringLiteral("fileNameLabel"));
        QVERIFY(nameLabel);
        // Only checks that the label is no longer English, since the exact German wording comes
        // from Qt's own translation.
        QVERIFY2(nameLabel->text() != QStringLiteral("File &name:"), qPrintable(nameLabel->text()));
        auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    }

    void questionAboutUnsavedChangesIsGerman()
    {
        KEMainWindow window;
        window.resize(1600, 1000);
        ZKProject::Project *project = window.project();
        project->setId(ZKProject::createId());
        project->setTitle(QStringLiteral("Interview"), false);
        emit project->changed();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList found;
        // Records the question's English texts and a grab, then answers Cancel so the project
        // stays open.
        ZKModalAnswer answer([&](QWidget *modal) {
            found = englishTexts(modal);
            ZKTest::grabWidget(modal, QStringLiteral("german_question"));
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                box->button(QMessageBox::Cancel)->click();
        });
        // Closing the project with unsaved changes is what makes the window ask.
        ZKActions::action(ZKActions::CloseProject)->trigger();
        // QTRY waits, since the question may be shown from the event loop rather than during
        // trigger().
        QTRY_COMPARE(answer.count(), 1);
        QVERIFY2(found.isEmpty(), qPrintable(report(found)));
        QCOMPARE(answer.text(), QStringLiteral("Das aktuelle Projekt enthält ungespeicherte Änderungen.\n"
                                               "Möchten Sie sie speichern?"));
        // Exactly three buttons must be offered, one of them "Verwerfen".
        QCOMPARE(answer.buttonTexts().size(), 3);
        QVERIFY(answer.buttonTexts().contains(QStringLiteral("Verwerfen")));
    }

    // The movie builder's custom preset tabs of an opened project run in
    // ascending number order, in German as in English: the project keeps the
    // preset names as they were saved, with the word "Custom".
    void customPresetTabsInNumberOrder_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("stored"); // in the order of their ids
        QTest::addColumn<QStringList>("tabs");
        // Expected tabs follow the number after the word, not string order: stored "Custom 2",
        // "Custom 10", "Custom 1", "Alpha" must show as 1, 2, 10 with the unnumbered name last,
        // where string order would put 10 before 2.
        const QStringList two{"Custom 1", "Custom 2"};
        const QStringList mixed{"Custom 2", "Custom 10", "Custom 1", "Alpha"};
        for (const char *language : {"Deutsch", "English"}) {
            QTest::addRow("%s: Custom 1 and 2", language) << language << two << two;
            QTest::addRow("%s: numbers and a name", language)
                << language << mixed << QStringList{"Custom 1", "Custom 2", "Custom 10", "Alpha"};
        }
        // Names made while German was active carry its word.
        QTest::newRow("Deutsch: German names") << "Deutsch" << QStringList{"Eigene 2", "Eigene 10", "Eigene 1"}
                                               << QStringList{"Eigene 1", "Eigene 2", "Eigene 10"};
    }

    void customPresetTabsInNumberOrder()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, tabs);
        const QString path = ZKTest::scratchDir() + QStringLiteral("/presets.klpr");
        // Removes a file left by an earlier row, so the save starts from nothing.
        QFile::remove(path);
        {
            // The project lives in its own scope, so it is destroyed before the window loads the
            // saved file.
            ZKProject::Project project;
            project.setId(ZKProject::createId());
            project.setTitle(QStringLiteral("Presets"), false);
            project.resetWithEmptyTimeline();
            ZKProject::Timeline *own = project.timelines()->currentUserTimeline();
            QVERIFY(own);
            // Deletes whatever segment groups the fresh timeline holds before the stored groups
            // are added.
            qDeleteAll(own->segmentGroups());
            for (int i = 0; i < stored.size(); ++i)
                own->addSegmentGroup(ZKProject::Id(QStringLiteral("group-%1").arg(i)))->setName(stored.at(i));
            QVERIFY(ZKLocalFileStorage(path).save(&project, false));
        }

        chooseLanguage(language);
        // The guard writes Deutsch back even when a check below returns early, so later tests
        // still start in German.
        const auto backToGerman = qScopeGuard([] { chooseLanguage(QStringLiteral("Deutsch")); });
        KEMainWindow window;
        QCOMPARE(currentLanguage(), language);
        window.resize(1600, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.loadProject(path));

        auto *builder = window.findChild<ZKExportControl *>(QStringLiteral("mw_export"));
        QVERIFY(builder);
        const ZKTabBar *tabBar = builder->tabBar();
        QStringList shown;
        for (int i = 0; i < tabBar->count(); ++i) {
            // Only tabs whose data starts with "sg" are collected as custom preset tabs; the
            // others are left out of the comparison.
            if (tabBar->tabData(i).toString().startsWith(QLatin1String("sg")))
                shown << tabBar->tabText(i);
        }
        QCOMPARE(shown, tabs);
    }
};

QTEST_MAIN(TestKEMainWindowGerman)
#include "tst_kemainwindowgerman.moc"
