#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Interface language: one translator loaded from a compiled translation file
// ("*.qm") of the translations folder. Beside each such file a UTF-8 file whose
// name ends in "_lang.txt" instead of ".qm" holds the language's display name.
// English is built in. Interface thread only.

// Keeps the folder when it exists; otherwise leaves the old one and returns false.
bool setTranslationsDir(const QString &folder);
QString translationsDir();

// Display names on offer, in the folder's order, "English" in front unless a
// file offers it; empty without a translations folder. Refills the language map.
QStringList availableLanguages();

// Display name stored beside a translation file; empty when it cannot be read.
QString languageNameOfQm(const QString &qmPath);

// Switches to the language; false when its file cannot be loaded (then the
// current language is "English"). A name that no file offers loads nothing.
bool setLanguage(const QString &name);
QString currentLanguage();

// The widget receives a language-change event after every switch, once per
// registration, until it is destroyed.
void registerForLanguageChange(QWidget *widget);
