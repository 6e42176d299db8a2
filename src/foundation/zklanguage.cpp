/*
 * Keeps the language state in function-local statics: the translations folder, a map from display
 * name to translation file that availableLanguages rebuilds, the current name and the widgets to
 * notify. setLanguage removes both translators and loads the chosen file into the program
 * translator. When that file states its language, it also loads the framework's translation for
 * that locale. It then posts a language-change event to each registered widget. A widget leaves
 * the list through its destroyed signal.
 */
#include "zklanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMap>
#include <QTranslator>
#include <QWidget>

namespace {

const QString kEnglish = QStringLiteral("English");

struct LanguageState
{
    QString translationsFolder;
    QMap<QString, QString> languageFiles; // display name -> translation file
    QString current = kEnglish;
    QList<QWidget *> receivers;
};

LanguageState &state()
{
    static LanguageState s;
    return s;
}

QTranslator &translator()
{
    static QTranslator t;
    return t;
}

// The framework's own texts (file and colour dialogs, the edit menus of text
// fields) in the language of the program's translation, where the system has
// them.
QTranslator &frameworkTranslator()
{
    static QTranslator t;
    return t;
}

} // namespace

bool setTranslationsDir(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    state().translationsFolder = folder;
    return true;
}

QString translationsDir()
{
    return state().translationsFolder;
}

QString languageNameOfQm(const QString &qmPath)
{
    QString namePath = qmPath;
    // Replaces every ".qm" in the path, not only the ending: "de.qm" gives "de_lang.txt".
    namePath.replace(QStringLiteral(".qm"), QStringLiteral("_lang.txt"), Qt::CaseSensitive);
    QFile file(namePath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    // Text after a zero byte is dropped before decoding, and surrounding white space is trimmed.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes).trimmed();
}

QStringList availableLanguages()
{
    LanguageState &s = state();
    if (s.translationsFolder.isEmpty())
        return {};
    s.languageFiles.clear();
    QStringList names;
    const QDir dir(s.translationsFolder);
    const QStringList entries = dir.entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Unsorted);
    for (const QString &entry : entries) {
        const QString path = dir.absoluteFilePath(entry);
        // Paths containing "_template.qm" in any letter case are skipped, as are files whose name
        // file is missing or blank.
        if (path.contains(QStringLiteral("_template.qm"), Qt::CaseInsensitive))
            continue;
        const QString name = languageNameOfQm(path);
        if (name.isEmpty())
            continue;
        // If two files offer the same display name, the map keeps the later file, but the name
        // appears twice in the list.
        s.languageFiles.insert(name, path);
        names << name;
    }
    if (!names.contains(kEnglish))
        names.prepend(kEnglish);
    return names;
}

bool setLanguage(const QString &name)
{
    LanguageState &s = state();
    // The map is filled from the folder only while it is empty, so files added later need another
    // availableLanguages call.
    if (s.languageFiles.isEmpty())
        availableLanguages();
    bool result = true;
    // Both translators are removed first, so "English", or a name no file offers, leaves none
    // installed.
    QCoreApplication::removeTranslator(&translator());
    QCoreApplication::removeTranslator(&frameworkTranslator());
    if (name != kEnglish) {
        const auto it = s.languageFiles.constFind(name);
        if (it != s.languageFiles.constEnd()) {
            // The translator is installed even when loading fails; an empty QTranslator translates
            // nothing.
            result = translator().load(it.value());
            QCoreApplication::installTranslator(&translator());
            // Looks for "qt_" plus the locale in Qt's translations folder; when nothing matches,
            // only the program translator stays installed.
            if (result && !translator().language().isEmpty()
                && frameworkTranslator().load(QLocale(translator().language()), QStringLiteral("qt"),
                                              QStringLiteral("_"),
                                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
                QCoreApplication::installTranslator(&frameworkTranslator());
        }
    }
    const QList<QWidget *> receivers = s.receivers;
    // Events are posted, not sent, so widgets retranslate after this function returns, by which
    // time s.current already holds the new name.
    for (QWidget *widget : receivers)
        QCoreApplication::postEvent(widget, new QEvent(QEvent::LanguageChange));
    // A name no file offers leaves result true, so it becomes current although nothing was loaded.
    s.current = result ? name : kEnglish;
    return result;
}

QString currentLanguage()
{
    return state().current;
}

void registerForLanguageChange(QWidget *widget)
{
    if (!widget)
        return;
    state().receivers.append(widget);
    // The connection has no context object and lasts as long as the widget. A widget registered
    // twice has two entries, and removeAll drops both.
    QObject::connect(widget, &QObject::destroyed, [](QObject *object) {
        state().receivers.removeAll(static_cast<QWidget *>(object));
    });
}
