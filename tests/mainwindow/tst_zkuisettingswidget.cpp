#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>

#include "zkdialogchildren.h"
#include "zkgrab.h"
#include "zklanguage.h"
#include "zkmodalanswer.h"
#include "zksettings.h"
#include "zktestutils.h"
#include "zkuisettingswidget.h"

using ZKTest::child;

namespace {

// The entries of the UI group other than the language, set away from their defaults.
void fillOtherEntries(ZKUISettings &ui)
{
    ui.disabledMessagesMd5 = {QStringLiteral("0123abcd"), QStringLiteral("4567ef00")};
    ui.enabledViews = {QStringLiteral("Labels"), QStringLiteral("Transcript")};
    ui.playerSize = QSize(640, 360);
    ui.timelineControlHeight = 211;
    ui.transcriptControlWidth = 377;
    ui.playbackVolume = 0.9;
    ui.waveformsHeight = 55;
}

// Fingerprint of a UI group with the given language and the other entries as in `ui`.
QString fingerprintWithLanguage(const ZKUISettings &ui, const QString &language)
{
    ZKUISettings expected;
    expected.copyFrom(&ui);
    expected.language = language;
    return expected.fingerprint();
}

} // namespace

class TestZKUISettingsWidget : public QObject
{
    Q_OBJECT

private slots:
    // Runs first, before any translations folder is known: no language is on
    // offer, and the stored language must survive opening the page.
    void withoutLanguagesTheStoredLanguageStays()
    {
        ZKSettings root;
        root.uiSettings.language = QStringLiteral("Deutsch");
        ZKUISettingsWidget page;
        QCOMPARE(child<QComboBox>(&page, "cmb_lang")->count(), 0);
        page.rootSettings = &root;
        page.loadFromSettings();
        QCOMPARE(root.uiSettings.language, QStringLiteral("Deutsch"));
        QVERIFY(!page.hasChanges());
    }

    void form()
    {
        QVERIFY(setTranslationsDir(ZKTest::binaryDir() + QStringLiteral("/qms")));
        ZKUISettingsWidget page;
        QCOMPARE(page.objectName(), QStringLiteral("ZKUISettingsWidget"));
        QCOMPARE(page.size(), QSize(400, 300));
        QCOMPARE(page.windowTitle(), QStringLiteral("Form"));
        QCOMPARE(child<QLabel>(&page, "label")->text(), QStringLiteral("Language:"));
        auto *combo = child<QComboBox>(&page, "cmb_lang");
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, availableLanguages());
        QCOMPARE(items.first(), QStringLiteral("English"));
        QVERIFY(items.contains(QStringLiteral("Deutsch")));
        // The language in use is selected.
        QCOMPARE(combo->currentText(), currentLanguage());
        QCOMPARE(page.title(), QStringLiteral("Language Settings"));
        QCOMPARE(page.settings(), nullptr);
    }

    void loadSelectsTheStoredLanguage_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");

        QTest::newRow("installed") << "Deutsch" << "Deutsch";
        QTest::newRow("english") << "English" << "English";
        QTest::newRow("not installed") << "Klingon" << "English";
        QTest::newRow("other letter case") << "deutsch" << "English";
        QTest::newRow("empty") << "" << "English";
    }

    void loadSelectsTheStoredLanguage()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);

        ZKSettings root;
        fillOtherEntries(root.uiSettings);
        root.uiSettings.language = stored;
        const QString expected = fingerprintWithLanguage(root.uiSettings, shown);
        ZKUISettingsWidget page;
        page.rootSettings = &root;
        QCOMPARE(page.settings(), &root.uiSettings);
        QSignalSpy liveChanged(&root.uiSettings, &ZKSettingsGroup::changed);
        ZKModalAnswer messages(ZKModalAnswer::clickStandardButton(QMessageBox::Ok), 5);
        page.loadFromSettings();
        QCOMPARE(child<QComboBox>(&page, "cmb_lang")->currentText(), shown);
        // The load ends by applying: the shown language is stored at once.
        QCOMPARE(root.uiSettings.language, shown);
        QCOMPARE(root.uiSettings.fingerprint(), expected);
        QCOMPARE(liveChanged.count(), 1);
        QVERIFY(!page.hasChanges());
        QCOMPARE(messages.count(), 0);
    }

    void applyingChangesOnlyTheLanguage()
    {
        ZKSettings root;
        fillOtherEntries(root.uiSettings);
        ZKUISettingsWidget page;
        page.rootSettings = &root;
        page.loadFromSettings();
        QSignalSpy changed(&page, &ZKSettingsWidgetBase::changed);
        auto *combo = child<QComboBox>(&page, "cmb_lang");
        combo->setCurrentIndex(combo->findText(QStringLiteral("Deutsch")));
        QCOMPARE(changed.count(), 1);
        QVERIFY(page.hasChanges());
        const QString expected = fingerprintWithLanguage(root.uiSettings, QStringLiteral("Deutsch"));
        // Someone else changes a UI entry while the page is open: the page's
        // copy follows the live value for the entries it does not edit.
        root.uiSettings.playbackVolume = 0.5;
        page.applyToSettings();
        QCOMPARE(root.uiSettings.language, QStringLiteral("Deutsch"));
        QCOMPARE(root.uiSettings.playbackVolume, 0.5);
        root.uiSettings.playbackVolume = 0.9;
        QCOMPARE(root.uiSettings.fingerprint(), expected);
        QVERIFY(!page.hasChanges());
        page.resize(400, 120);
        page.show();
        ZKTest::grabWidget(&page, QStringLiteral("zkuisettingswidget"));
    }
};

QTEST_MAIN(TestZKUISettingsWidget)
#include "tst_zkuisettingswidget.moc"
