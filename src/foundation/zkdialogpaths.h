#pragma once

#include <QFileDialog>
#include <QString>

class QWidget;

// File dialogs that start in the folder last used with the same filter text.
// The folders live in "custom.ini" (group "DialogPaths", key: lower-case MD5
// hex of the filter text), read and written anew on every call.

// False when the file could not be written (logged; the file stays as it
// was); reason, when given, says why.
bool setDialogPath(const QString &key, const QString &folder, QString *reason = nullptr);
QString dialogPath(const QString &key); // empty when nothing is remembered

// The framework's open and save dialogs. An empty start folder is replaced by
// the folder remembered for the filter, else the desktop (the home folder
// when there is no desktop folder); the folder of a chosen file is
// remembered. An empty result means cancelled.
//
// The save dialog's start path may also name a file, whose name is offered,
// or be a bare file name, offered in the remembered folder. A name typed
// without an extension gets the first extension of the chosen filter
// ("*.klpr" gives ".klpr"; "*.*" and "*" give none), and the dialog asks
// before replacing an existing file of the completed name.
QString getOpenFilePath(QWidget *parent = nullptr, const QString &caption = QString(),
                        const QString &startFolder = QString(), const QString &filter = QString(),
                        QString *selectedFilter = nullptr, QFileDialog::Options options = QFileDialog::Options());
QString getSaveFilePath(QWidget *parent = nullptr, const QString &caption = QString(),
                        const QString &startPath = QString(), const QString &filter = QString(),
                        QString *selectedFilter = nullptr, QFileDialog::Options options = QFileDialog::Options());

// The extension a save dialog adds for a name filter such as
// "Kelvane Project Files (*.klpr)": "klpr"; empty when it names none.
QString filterExtension(const QString &nameFilter);

// A title offered as a file name in a save dialog, with the extension of the
// filter's first name filter: characters no file name may hold become "_",
// leading dots go. Empty for a blank title.
QString suggestedFileName(const QString &title, const QString &filter);
