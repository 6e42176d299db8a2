#pragma once

#include <QFileDialog>
#include <QString>

class QWidget;

// File dialogs that start in the folder last used with the same filter text.
// The folders live in "custom.ini" (group "DialogPaths", key: lower-case MD5
// hex of the filter text), read and written anew on every call.

void setDialogPath(const QString &key, const QString &folder);
QString dialogPath(const QString &key); // empty when nothing is remembered

// The framework's open and save dialogs. An empty start folder is replaced by
// the folder remembered for the filter, else the desktop; the folder of a
// chosen file is remembered. An empty result means cancelled.
QString getOpenFilePath(QWidget *parent = nullptr, const QString &caption = QString(),
                        const QString &startFolder = QString(), const QString &filter = QString(),
                        QString *selectedFilter = nullptr, QFileDialog::Options options = QFileDialog::Options());
QString getSaveFilePath(QWidget *parent = nullptr, const QString &caption = QString(),
                        const QString &startFolder = QString(), const QString &filter = QString(),
                        QString *selectedFilter = nullptr, QFileDialog::Options options = QFileDialog::Options());
