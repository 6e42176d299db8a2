#include <QtTest>
#include <QProcess>
#include <QRegularExpression>

#include "zkcsvfile.h"
#include "zktestutils.h"
#include "zktranslationtable.h"

// Checks the German translation table translations/kelvane_de.ts against the
// sources: lupdate collects every translatable text of src/ into a copy of the
// table, and each text must have a finished German translation there. A text
// added to the program without a translation fails here, named with its
// context, so that the German interface cannot fall back to English unseen.

namespace {

QString key(const ZKTest::TranslationEntry &message)
{
    return message.context + QLatin1Char('|') + message.source + QLatin1Char('|') + message.comment;
}

QString describe(const ZKTest::TranslationEntry &message)
{
    QString text = message.context + QStringLiteral(": \"") + message.source + QLatin1Char('"');
    if (!message.comment.isEmpty())
        text += QStringLiteral(" (") + message.comment + QLatin1Char(')');
    return text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

// The place markers of a text: %1 to %99 (and %n, for plural texts), sorted.
QStringList markers(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("%(\\d{1,2}|n)"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    found.sort();
    return found;
}

const QString kTable = QStringLiteral("translations/kelvane_de.ts");

} // namespace

class TestInterfaceTranslation : public QObject
{
    Q_OBJECT

private:
    QList<ZKTest::TranslationEntry> m_committed; // the table as it is in the source tree
    QList<ZKTest::TranslationEntry> m_updated;   // the same table after lupdate went over src/

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(ZKTest::readTranslationTable(ZKTest::sourceDir() + QLatin1Char('/') + kTable, &m_committed, &error), qPrintable(error));
        QVERIFY(!m_committed.isEmpty());

        const QString copy = ZKTest::scratchDir() + QStringLiteral("/kelvane_de.ts");
        QFile::remove(copy);
        QVERIFY(QFile::copy(ZKTest::sourceDir() + QLatin1Char('/') + kTable, copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        QProcess lupdate;
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        lupdate.start(QStringLiteral(KELVANE_LUPDATE),
                      {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                       QStringLiteral("-no-obsolete"), QStringLiteral("-recursive"),
                       ZKTest::sourceDir() + QStringLiteral("/src"), QStringLiteral("-ts"), copy});
        QVERIFY2(lupdate.waitForFinished(120000), qPrintable(lupdate.errorString()));
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
                 lupdate.readAll().constData());
        QVERIFY2(ZKTest::readTranslationTable(copy, &m_updated, &error), qPrintable(error));
        QVERIFY(!m_updated.isEmpty());
    }

    // Every text the sources hand to the translator has a finished German
    // translation in the committed table.
    void everyTextHasAGermanTranslation()
    {
        QStringList untranslated;
        for (const ZKTest::TranslationEntry &message : std::as_const(m_updated)) {
            const bool empty = std::any_of(message.translations.cbegin(), message.translations.cend(),
                                           [](const QString &text) { return text.isEmpty(); });
            if (!message.finished || empty)
                untranslated << describe(message);
        }
        QVERIFY2(untranslated.isEmpty(),
                 qPrintable(QStringLiteral("%1 text(s) without a finished German translation in %2 "
                                           "(run lupdate over src/ into it and translate them):\n  %3")
                                .arg(untranslated.size())
                                .arg(kTable, untranslated.join(QStringLiteral("\n  ")))));
    }

    // The committed table holds no entry that the sources no longer have.
    void tableHoldsNoStaleTexts()
    {
        QSet<QString> current;
        for (const ZKTest::TranslationEntry &message : std::as_const(m_updated))
            current.insert(key(message));
        QStringList stale;
        for (const ZKTest::TranslationEntry &message : std::as_const(m_committed)) {
            if (!current.contains(key(message)))
                stale << describe(message);
        }
        QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("Texts in %1 that no source has any more:\n  %2")
                                                 .arg(kTable, stale.join(QStringLiteral("\n  ")))));
    }

    // A translation keeps the place markers of its source text, so that no
    // argument goes missing or lands in the wrong place.
    void translationsKeepThePlaceMarkers()
    {
        QStringList broken;
        for (const ZKTest::TranslationEntry &message : std::as_const(m_committed)) {
            QStringList expected = markers(message.source);
            for (const QString &translation : message.translations) {
                QStringList found = markers(translation);
                if (message.translations.size() > 1) {
                    // A plural form may leave out %n (as in "one row").
                    expected.removeAll(QStringLiteral("%n"));
                    found.removeAll(QStringLiteral("%n"));
                }
                if (found != expected)
                    broken << describe(message) + QStringLiteral(" -> \"") + translation + QLatin1Char('"');
            }
        }
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    }

    // The translation editor's bundled German table (resources/trans_csv/) holds the
    // same translations as the table the program is built with.
    void bundledTableFollowsTheTranslation()
    {
        QFile file(ZKTest::sourceDir() + QStringLiteral("/resources/trans_csv/kelvane_de.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QHash<QString, QString> bundled;
        int row = 0;
        while (!file.atEnd()) {
            const QStringList fields = ZKCsvFile::splitRecord(ZKCsvFile::readRecord(&file));
            if (++row <= 2 || fields.size() < 4)
                continue; // the language row and the header row
            // The table writes an empty field as one blank.
            const auto text = [](const QString &field) { return field == QStringLiteral(" ") ? QString() : field; };
            bundled.insert(fields.at(0) + QLatin1Char('|') + fields.at(2) + QLatin1Char('|') + text(fields.at(1)),
                           text(fields.at(3)));
        }
        // The CSV reader trims every field, so both sides are compared trimmed.
        QStringList differing;
        for (const ZKTest::TranslationEntry &message : std::as_const(m_committed)) {
            const QString trimmedKey = message.context + QLatin1Char('|') + message.source.trimmed() + QLatin1Char('|')
                + message.comment.trimmed();
            const auto found = bundled.constFind(trimmedKey);
            if (found == bundled.constEnd() || found.value() != message.translations.first().trimmed())
                differing << describe(message);
        }
        QVERIFY2(differing.isEmpty(),
                 qPrintable(QStringLiteral("resources/trans_csv/kelvane_de.csv differs from %1 (run scripts/ts_to_csv.py):\n  %2")
                                .arg(kTable, differing.join(QStringLiteral("\n  ")))));
    }

    // The reader of this test sees unfinished and vanished entries as such.
    void readerRecognisesUnfinishedEntries()
    {
        const QString path = ZKTest::scratchDir() + QStringLiteral("/sample.ts");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"de_DE\">\n"
                   "<context><name>A</name>\n"
                   "<message><source>One</source><translation>Eins</translation></message>\n"
                   "<message><source>Two</source><translation type=\"unfinished\">Zwei</translation></message>\n"
                   "<message><source>Gone</source><translation type=\"vanished\">Weg</translation></message>\n"
                   "<message numerus=\"yes\"><source>%n rows</source><comment>c</comment><translation>"
                   "<numerusform>%n Zeile</numerusform><numerusform>%n Zeilen</numerusform></translation></message>\n"
                   "</context>\n</TS>\n");
        file.close();
        QList<ZKTest::TranslationEntry> messages;
        QString error;
        QVERIFY2(ZKTest::readTranslationTable(path, &messages, &error), qPrintable(error));
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages.at(0).translations, QStringList{QStringLiteral("Eins")});
        QVERIFY(messages.at(0).finished);
        QVERIFY(!messages.at(1).finished);
        QCOMPARE(messages.at(2).comment, QStringLiteral("c"));
        QCOMPARE(messages.at(2).translations, (QStringList{QStringLiteral("%n Zeile"), QStringLiteral("%n Zeilen")}));

        // A cut file is refused.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<?xml version=\"1.0\"?><TS><context><name>A</name><message><source>One");
        file.close();
        messages.clear();
        QVERIFY(!ZKTest::readTranslationTable(path, &messages, &error));
    }
};

QTEST_GUILESS_MAIN(TestInterfaceTranslation)
#include "tst_interfacetranslation.moc"
