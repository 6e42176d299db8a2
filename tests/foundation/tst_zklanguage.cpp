/*
 * Tests the language functions of zklanguage.h. Each case points them at a translations folder:
 * either the built qms folder or a scratch folder made from the built German .qm plus an optional
 * *_lang.txt display-name file. It then lists the languages, switches between them and checks the
 * result. Whether a translation is loaded is read from one known string, "Log" in the KEMainWindow
 * context, which becomes "Protokoll" in German. The cases share process-wide language state, so
 * order matters. The first case needs that no folder has been set yet, and cleanup returns to
 * English after every case. Cases call availableLanguages() before setLanguage().
 */
#include <QtTest>
#include <QWidget>

#include "zklanguage.h"
#include "zktestutils.h"

namespace {

// Counts the language-change events that reach it.
class LanguageProbe : public QWidget
{
public:
    // Tests compare it with a value read just before switching, so counts from earlier events do
    // not matter.
    int changes = 0;

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++changes;
        // Passes the event on so the base widget still handles it.
        QWidget::changeEvent(event);
    }
};

// The built German translation; initTestCase stops the run when it is missing, and makeFolder
// copies it under other names.
QString builtQm()
{
    return ZKTest::binaryDir() + QStringLiteral("/qms/kelvane_de.qm");
}

// A failed open records the failure but returns only from this helper, so the calling test goes
// on.
void writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Untranslated text comes back as its source, so "Log" means no German is loaded and "Protokoll"
// means it is.
QString translatedLog()
{
    return QCoreApplication::translate("KEMainWindow", "Log");
}

} // namespace

class TestZKLanguage : public QObject
{
    Q_OBJECT

private:
    QString m_folder;

    // A fresh translations folder holding the built German file under qmName,
    // with a display-name file when displayName is not null.
    QString makeFolder(const QString &name, const QString &qmName, const QByteArray &displayName)
    {
        // The folder is emptied before reuse, so files from another row cannot linger; otherwise
        // the de_lang.txt of the "trimmed" row would make "no name file" list Deutsch.
        const QString folder = ZKTest::scratchDir() + QLatin1Char('/') + name;
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile::copy(builtQm(), folder + QLatin1Char('/') + qmName);
        // QByteArray() is null but QByteArray("  ") is not, so "no name file" writes nothing while
        // "empty name" writes a blank name file.
        if (!displayName.isNull()) {
            QString langName = qmName;
            // For example "de.qm" gives "de_lang.txt" and "kelvane_TEMPLATE.qm" gives
            // "kelvane_TEMPLATE_lang.txt".
            langName.replace(QStringLiteral(".qm"), QStringLiteral("_lang.txt"));
            writeText(folder + QLatin1Char('/') + langName, displayName);
        }
        return folder;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(builtQm()), "the translations must be built");
    }

    void cleanup()
    {
        // Without this, a case that switched to German would leave it installed for the next case.
        setLanguage(QStringLiteral("English"));
    }

    void noFolderOffersNothing()
    {
        // Must run first: no folder has been set in this process yet.
        QVERIFY(translationsDir().isEmpty());
        QVERIFY(availableLanguages().isEmpty());
        // A missing folder is refused and the stored folder stays empty.
        QVERIFY(!setTranslationsDir(ZKTest::scratchDir() + QStringLiteral("/missing")));
        QVERIFY(translationsDir().isEmpty());
    }

    void builtFolderOffersGerman()
    {
        QVERIFY(setTranslationsDir(ZKTest::binaryDir() + QStringLiteral("/qms")));
        // English comes first, then the display name read from the German name file.
        QCOMPARE(availableLanguages(), QStringList({"English", "Deutsch"}));
    }

    void displayNameRules_data()
    {
        // Rows show the listing rules: the name is trimmed and cut at the first zero byte, and a
        // file naming itself English adds no entry. A missing or blank name hides the file, and so
        // does a template file.
        QTest::addColumn<QString>("qmName");
        QTest::addColumn<QByteArray>("displayName");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("trimmed") << "de.qm" << QByteArray("  Deutsch \r\n") << QStringList({"English", "Deutsch"});
        // The explicit length of 12 keeps the bytes after the zero byte in the file.
        QTest::newRow("up to zero byte") << "de.qm" << QByteArray("Deutsch\0junk", 12) << QStringList({"English", "Deutsch"});
        QTest::newRow("says English") << "en.qm" << QByteArray("English") << QStringList({"English"});
        QTest::newRow("no name file") << "de.qm" << QByteArray() << QStringList({"English"});
        QTest::newRow("empty name") << "de.qm" << QByteArray("  ") << QStringList({"English"});
        QTest::newRow("template") << "kelvane_TEMPLATE.qm" << QByteArray("Template") << QStringList({"English"});
    }

    void displayNameRules()
    {
        QFETCH(QString, qmName);
        QFETCH(QByteArray, displayName);
        QFETCH(QStringList, expected);
        const QString folder = makeFolder(QStringLiteral("names"), qmName, displayName);
        QVERIFY(setTranslationsDir(folder));
        QCOMPARE(availableLanguages(), expected);
    }

    void englishFromFileStillMeansBuiltIn()
    {
        const QString folder = makeFolder(QStringLiteral("english"), QStringLiteral("en.qm"), "English");
        QVERIFY(setTranslationsDir(folder));
        availableLanguages();
        // Choosing English still means the built-in source text, although a file in the folder
        // also claims that name.
        QVERIFY(setLanguage(QStringLiteral("English")));
        QCOMPARE(translatedLog(), QStringLiteral("Log"));
    }

    void switchingTranslatesAndNotifies()
    {
        QVERIFY(setTranslationsDir(ZKTest::binaryDir() + QStringLiteral("/qms")));
        availableLanguages();
        LanguageProbe twice;
        LanguageProbe once;
        registerForLanguageChange(&twice);
        // The same widget is registered twice on purpose.
        registerForLanguageChange(&twice);
        registerForLanguageChange(&once);
        const int twiceBefore = twice.changes;
        const int onceBefore = once.changes;
        QVERIFY(setLanguage(QStringLiteral("Deutsch")));
        QCOMPARE(currentLanguage(), QStringLiteral("Deutsch"));
        QCOMPARE(translatedLog(), QStringLiteral("Protokoll"));
        // The language-change events are posted, so they are delivered here before the counts are
        // read.
        QCoreApplication::processEvents();
        // The framework merges pending language changes of one widget, so a
        // second registration adds no second rebuild.
        QCOMPARE(twice.changes - twiceBefore, 1);
        QCOMPARE(once.changes - onceBefore, 1);

        QVERIFY(setLanguage(QStringLiteral("English")));
        QCOMPARE(currentLanguage(), QStringLiteral("English"));
        QCOMPARE(translatedLog(), QStringLiteral("Log"));
    }

    void destroyedWidgetLeavesTheList()
    {
        auto *widget = new LanguageProbe;
        registerForLanguageChange(widget);
        // The widget is deleted while still registered, so the next setLanguage must not reach it.
        delete widget;
        QVERIFY(setLanguage(QStringLiteral("English")));
        QCoreApplication::processEvents(); // nothing posted to the deleted widget
    }

    void unknownNameLoadsNothingButIsCurrent()
    {
        QVERIFY(setTranslationsDir(ZKTest::binaryDir() + QStringLiteral("/qms")));
        availableLanguages();
        QVERIFY(setLanguage(QStringLiteral("Deutsch")));
        // An unknown name is accepted and reported as current, but it loads no translation, so
        // German is unloaded and "Log" stays English.
        QVERIFY(setLanguage(QStringLiteral("Klingon")));
        QCOMPARE(currentLanguage(), QStringLiteral("Klingon"));
        QCOMPARE(translatedLog(), QStringLiteral("Log"));
    }

    void brokenFileFallsBackToEnglish()
    {
        const QString folder = ZKTest::scratchDir() + QStringLiteral("/broken");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // A .qm whose bytes are not a translation, with its own display name.
        writeText(folder + QStringLiteral("/xx.qm"), "not a translation file");
        writeText(folder + QStringLiteral("/xx_lang.txt"), "Broken");
        QFile::copy(builtQm(), folder + QStringLiteral("/de.qm"));
        writeText(folder + QStringLiteral("/de_lang.txt"), "Deutsch");
        QVERIFY(setTranslationsDir(folder));
        // The broken file is still listed: English, Deutsch and Broken make 3.
        QCOMPARE(availableLanguages().size(), 3);
        QVERIFY(setLanguage(QStringLiteral("Deutsch")));
        QCOMPARE(translatedLog(), QStringLiteral("Protokoll"));
        // A failed load returns false, falls back to English and drops the German loaded before
        // it.
        QVERIFY(!setLanguage(QStringLiteral("Broken")));
        QCOMPARE(currentLanguage(), QStringLiteral("English"));
        QCOMPARE(translatedLog(), QStringLiteral("Log"));
    }
};

QTEST_MAIN(TestZKLanguage)
#include "tst_zklanguage.moc"
