#pragma once

#include <QString>
#include <QStringList>

// Scratch files of this run: one folder inside the data folder and a
// program-wide registry of every name handed out. Thread-safe.

QString tempDir();                   // made (with missing parents) on first use
void setTempDir(const QString &path); // sets and creates the folder

// A free name in the temporary folder (absolute, native separators), registered;
// nothing is created. With a base name: the base, then base with "_1", "_2", ...
// before its last "."; without: the MD5 of the time in ms plus "." and the
// extension ("tmp" when empty). Only the file-name part of the base is used.
QString getTempFileName(const QString &baseName = QString(), const QString &extension = QString());

bool isTempFile(const QString &path);
QStringList tempFiles();
bool removeTempFile(const QString &path); // only registered paths; drops the entry once deleted
void cleanTempDir();                      // deletes the folder's files and every registered path

QString nativeAbsolutePath(const QString &path);
