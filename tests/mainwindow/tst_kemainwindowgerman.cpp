#include <QtTest>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "kemainwindow.h"
#include "zkactions.h"
#include "zkgrab.h"
#include "zklanguage.h"
#include "zkmodalanswer.h"
#include "zksettings.h"
#include "zksettingsdialog.h"
#include "zktestutils.h"
#include "zktranslationtable.h"
#include "zkutils.h"

// The interface started in German, as a user gets it after choosing Deutsch
// and restarting: no text that the German table translates may show in
// English in the main window (start and working page, menus), the settings
// dialog with each of its pages, or a question the window asks.

namespace {

// The English source texts that the German table replaces.
QSet<QString> g_english;

void addText(const QString &where, const QString &text, QStringList *found)
{
    if (text.isEmpty())
        return;
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    if (g_english.contains(text) || g_english.contains(plain))
        *found << where + QStringLiteral(": \"") + text + QLatin1Char('"');
}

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
    QList<QWidget *> widgets{root};
    widgets += root->findChildren<QWidget *>();
    addText(QStringLiteral("window title"), root->windowTitle(), &found);
    for (QWidget *widget : std::as_const(widgets)) {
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
        if (auto *tree = qobject_cast<QTreeWidget *>(widget)) {
            for (int i = 0; i < tree->columnCount(); ++i)
                addText(where + QStringLiteral(" header"), tree->headerItem()->text(i), &found);
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                for (int i = 0; i < tree->columnCount(); ++i)
                    addText(where + QStringLiteral(" item"), (*it)->text(i), &found);
            }
        }
        if (auto *table = qobject_cast<QTableWidget *>(widget)) {
            for (int i = 0; i < table->columnCount(); ++i) {
                if (const QTableWidgetItem *item = table->horizontalHeaderItem(i))
                    addText(where + QStringLiteral(" header"), item->text(), &found);
            }
        }
        if (auto *menu = qobject_cast<QMenu *>(widget))
            collectMenu(menu, &found);
        for (QAction *action : widget->actions()) {
            if (!action->isSeparator() && !action->menu())
                addText(where + QStringLiteral(" action"), action->text(), &found);
        }
    }
    found.removeDuplicates();
    return found;
}

QString report(const QStringList &found)
{
    return QStringLiteral("Shown in English:\n  ") + found.join(QStringLiteral("\n  "));
}

} // namespace

class TestKEMainWindowGerman : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QList<ZKTest::TranslationEntry> entries;
        QString error;
        QVERIFY2(ZKTest::readTranslationTable(ZKTest::sourceDir() + QStringLiteral("/translations/kelvane_de.ts"),
                                              &entries, &error),
                 qPrintable(error));
        g_english = ZKTest::translatedSourceTexts(entries);
        QVERIFY(g_english.contains(QStringLiteral("Settings")));

        QVERIFY(setTranslationsDir(ZKTest::binaryDir() + QStringLiteral("/qms")));
        // The language the user chose last time, read by the window at start.
        QSettings file(dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        file.setValue(QStringLiteral("User Interface/Language"), QStringLiteral("Deutsch"));
        file.sync();
        QCOMPARE(file.status(), QSettings::NoError);
    }

    void cleanupTestCase()
    {
        setLanguage(QStringLiteral("English"));
    }

    void startPageAndMenusAreGerman()
    {
        KEMainWindow window;
        QCOMPARE(currentLanguage(), QStringLiteral("Deutsch"));
        window.resize(1600, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ZKTest::grabWidget(&window, QStringLiteral("german_mainwindow_start"));

        QStringList found = englishTexts(&window);
        for (QAction *top : window.menuBar()->actions())
            collectMenu(top->menu(), &found);
        QVERIFY2(found.isEmpty(), qPrintable(report(found)));
        // Something is checked at all: the File menu and a start-page button.
        QCOMPARE(window.menuBar()->actions().first()->menu()->title(), QStringLiteral("Datei"));
        QCOMPARE(ZKActions::action(ZKActions::Settings)->text(), QStringLiteral("Einstellungen"));
    }

    void workingPageIsGerman()
    {
        KEMainWindow window;
        window.resize(1600, 1000);
        ZKProject::Project *project = window.project();
        project->setId(ZKProject::createId());
        project->setTitle(QStringLiteral("Interview"), false);
        emit project->changed();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        ZKTest::grabWidget(&window, QStringLiteral("german_mainwindow_work"));
        const QStringList found = englishTexts(&window);
        QVERIFY2(found.isEmpty(), qPrintable(report(found)));
    }

    void settingsDialogIsGerman()
    {
        ZKSettings root;
        ZKSettingsDialog dialog;
        dialog.rootSettings = &root;
        QStringList found;
        int pages = 0;
        ZKModalAnswer answer([&](QWidget *modal) {
            auto *list = modal->findChild<QListWidget *>(QStringLiteral("lw_names"));
            for (int row = 0; list && row < list->count(); ++row) {
                list->setCurrentRow(row);
                QCoreApplication::processEvents();
                ++pages;
                found += englishTexts(modal);
                ZKTest::grabWidget(modal, QStringLiteral("german_settings_%1").arg(row));
            }
            modal->close();
        });
        dialog.selectPage(QString());
        QCOMPARE(answer.count(), 1);
        QCOMPARE(pages, 3);
        found.removeDuplicates();
        QVERIFY2(found.isEmpty(), qPrintable(report(found)));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Kelvane-Einstellungen"));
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
        ZKModalAnswer answer([&](QWidget *modal) {
            found = englishTexts(modal);
            ZKTest::grabWidget(modal, QStringLiteral("german_question"));
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                box->button(QMessageBox::Cancel)->click();
        });
        ZKActions::action(ZKActions::CloseProject)->trigger();
        QTRY_COMPARE(answer.count(), 1);
        QVERIFY2(found.isEmpty(), qPrintable(report(found)));
        QCOMPARE(answer.text(), QStringLiteral("Das aktuelle Projekt enthält ungespeicherte Änderungen.\n"
                                               "Möchten Sie sie speichern?"));
        QCOMPARE(answer.buttonTexts().size(), 3);
        QVERIFY(answer.buttonTexts().contains(QStringLiteral("Verwerfen")));
    }
};

QTEST_MAIN(TestKEMainWindowGerman)
#include "tst_kemainwindowgerman.moc"
