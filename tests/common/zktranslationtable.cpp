/*
 * Reads a Qt .ts XML file in one streaming pass, and finds source texts that were left as they
 * stand. readTranslationTable tracks the current context name, fills one entry between a message's
 * start and end, and appends it at the end tag unless its translation was typed vanished or
 * obsolete. translatedSourceTexts then works on that list.
 */
#include "zktranslationtable.h"

#include <QFile>
#include <QXmlStreamReader>

namespace ZKTest {

bool readTranslationTable(const QString &path, QList<TranslationEntry> *entries, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    QXmlStreamReader xml(&file);
    QString context;
    TranslationEntry entry;
    bool inMessage = false;
    bool gone = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("context")) {
                // Cleared at each context start, so a context without a name element gives its
                // messages an empty context.
                context.clear();
            } else if (name == QLatin1String("name") && !inMessage) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                inMessage = true;
                entry = TranslationEntry();
                entry.context = context;
                // Reset for each message, so a vanished translation does not drop the messages
                // after it.
                gone = false;
            } else if (name == QLatin1String("source") && inMessage) {
                entry.source = xml.readElementText();
            } else if (name == QLatin1String("comment") && inMessage) {
                entry.comment = xml.readElementText();
            } else if (name == QLatin1String("translation") && inMessage) {
                const auto type = xml.attributes().value(QLatin1String("type"));
                gone = type == QLatin1String("vanished") || type == QLatin1String("obsolete");
                // Only a translation with no type attribute counts as finished; "unfinished",
                // "vanished" and "obsolete" all leave it false.
                entry.finished = type.isEmpty();
                // Plain text, or one <numerusform> per plural form.
                QString plain;
                // Consumes everything up to the closing translation tag, so the outer loop never
                // sees that tag or the numerusform elements.
                while (!xml.atEnd()) {
                    xml.readNext();
                    if (xml.isCharacters())
                        plain += xml.text();
                    else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                        entry.translations << xml.readElementText();
                    else if (xml.isEndElement() && xml.name() == QLatin1String("translation"))
                        break;
                }
                // plain also picks up the whitespace between numerusform elements, so it is used
                // only when none were found.
                if (entry.translations.isEmpty())
                    entry.translations << plain;
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            inMessage = false;
            // A message with no translation element is still appended, with empty translations and
            // finished false.
            if (!gone)
                entries->append(entry);
        }
    }
    if (xml.hasError()) {
        *error = xml.errorString();
        return false;
    }
    return true;
}

QSet<QString> translatedSourceTexts(const QList<TranslationEntry> &entries)
{
    QSet<QString> texts;
    QSet<QString> keptSomewhere;
    for (const TranslationEntry &entry : entries) {
        // A source that equals one of its own translations is recorded as kept. If "File" is kept
        // in one context but translated as "Datei" in another, it is excluded from the result
        // entirely.
        if (entry.translations.contains(entry.source))
            keptSomewhere.insert(entry.source);
        else if (entry.finished)
            texts.insert(entry.source);
    }
    // Unfinished entries never enter texts, and the set difference removes every source that some
    // entry kept unchanged.
    return texts - keptSomewhere;
}

} // namespace ZKTest
