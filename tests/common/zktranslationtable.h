#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace ZKTest {

// One entry of a Qt translation table (.ts file).
struct TranslationEntry
{
    QString context;
    QString source;
    QString comment;
    QStringList translations; // one per plural form; one for a plain text
    bool finished = false;    // no "unfinished" mark
};

// The entries of a .ts file, without the ones marked vanished or obsolete.
// False, with the reason in *error, when the file cannot be read as a table.
bool readTranslationTable(const QString &path, QList<TranslationEntry> *entries, QString *error);

// The source texts of the table whose every translation differs from them:
// shown as they stand, such a text is English the translator should have
// replaced.
QSet<QString> translatedSourceTexts(const QList<TranslationEntry> &entries);

} // namespace ZKTest
