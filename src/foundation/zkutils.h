#pragma once

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>

class QFile;
class QSaveFile;

// Small helpers used all over the program: folders of the data folder, time and
// size texts, MD5 texts, whole-file reading and writing, string maps.
// Every function may be called from any thread.

// Folders and paths.
QString dataDir();                           // per-user data folder, created when missing; empty when it cannot be made
QString logFilePath(const QString &name);    // dataDir() + "/" + name + ".log"
QString customIniPath();                     // dataDir() + "/custom.ini"
QString videoBackupDir();                    // dataDir() + "/video_backup", created when missing; empty on failure
QString ffmpegPath();                        // "ffmpeg" beside the executable, else the one on PATH
QString cacheFilePath(int videoId, const QString &folder); // folder + "/" + md5Hex(decimal id)
QString desktopDir();

// Time and size texts.
QString formatTime(double seconds, bool withMilliseconds);      // "hh:mm:ss[.zzz]", "-" for negatives
double parseTimecode(const QString &text, int framesPerSecond); // -1 for fewer than three fields
double nowSeconds();                                            // UTC seconds since 1970 with milliseconds
QString formatSize(qint64 bytes);                               // "1024B", "1KB", "1.0MB"
QString trimRight(const QString &text);

// Lower-case hexadecimal MD5.
QString md5Hex(const QString &text); // of the UTF-8 bytes
QString md5Hex(const QByteArray &bytes);
QString md5Hex(const char *text); // of the UTF-8 bytes
QString fileMd5Hex(const QString &path); // empty when the file cannot be read

// Whole files. writeFile writes a temporary file beside the target and
// renames it over the target only when every byte has reached the disk: a
// failed write (a full disk, a size limit, no permission) leaves the target
// as it was and no partial file behind. reason, when given, receives the
// system's words for a failure ("No space left on device").
bool readFile(const QString &path, QByteArray &data); // data untouched on failure
bool writeFile(const QString &path, const QByteArray &data, QString *reason = nullptr);
bool readTextFile(const QString &path, QString &text); // UTF-8
bool writeTextFile(const QString &path, const QString &text, QString *reason = nullptr); // UTF-8, no byte-order mark

// Completes a file written through a QSaveFile: writes out what is still
// buffered, makes it reach the disk, and only then renames it over the
// target. On any failure the temporary copy is removed, the target stays as
// it was and reason (when given) receives the system's words; the failure is
// logged. Every writer through a QSaveFile ends with this instead of
// QSaveFile::commit(), which reports success when only its last flush failed
// and then renames an incomplete copy over the target. The writer checks
// that each write() took every byte: a large write that the disk cuts short
// sets no error on the file.
bool commitSaveFile(QSaveFile &file, QString *reason = nullptr);
// Writes into a file opened through a QSaveFile. A disk that takes only a
// part of the bytes (full, or a size limit) makes QSaveFile::write() return
// a short count with no error on the file, and commit() would then rename
// the incomplete copy over the target: here that is a failure, with the
// system's words ("No space left on device") in reason, the copy removed
// and the failure logged. Every writer through a QSaveFile writes with this.
bool writeToSaveFile(QSaveFile &file, const QByteArray &data, QString *reason = nullptr);
bool writeToSaveFile(QSaveFile &file, const char *data, qint64 size, QString *reason = nullptr);

// Private files: everything the program keeps for itself in the data folder
// (log, settings, upload lists, caches, crash reports, temporary files) is
// readable by its user alone, whatever the umask: folders 0700, files 0600.
// Files the user exports to a folder of their choice are not private.
//
// makePrivateDir creates the folder with every missing level 0700 and narrows
// an existing folder of this user that is open to others to 0700; false when
// it is not a folder in the end.
bool makePrivateDir(const QString &path);
// Narrows an existing file to 0600.
bool setPrivateFilePermissions(const QString &path);
// Open for writing: a file created gets 0600 from the start, an existing one
// is narrowed to 0600. For a QSaveFile the temporary copy is narrowed before
// anything is written, so the committed file is 0600 too.
bool openPrivateFile(QFile &file, QIODevice::OpenMode mode);
bool openPrivateFile(QSaveFile &file, QIODevice::OpenMode mode);
// writeFile for a private file: a temporary file renamed over the target when
// complete, so a crash never leaves a half-written file.
bool writePrivateFile(const QString &path, const QByteArray &data, QString *reason = nullptr);
// For a writer that keeps the mode of the file it replaces (QSettings): makes
// an empty 0600 file when there is none, narrows an existing one to 0600.
bool preparePrivateFile(const QString &path);

// Files written under a temporary name (created with mode 0600) and renamed
// when complete: gives the file the mode a newly created file gets, 0666
// less the process's umask.
bool setNewFilePermissions(const QString &path);
// The process's umask, read without changing it where the system allows.
unsigned processUmask();

// Writes the file's data to the disk (fsync); false when it cannot be opened
// or synced.
bool syncFileToDisk(const QString &path);

// Copies a file and its ".seg" companion; the target must not exist.
bool copyFileWithSegments(const QString &sourcePath, const QString &targetPath);
// Removes the plain files directly in the folder (logged); always returns false.
bool clearDir(const QString &folder);
// Opens the file manager on the folder holding the path, the entry selected where possible.
void showInFolder(const QString &path);

// String maps: Base64(key) "|||" Base64(value), pairs joined by "|;|".
QString encodeStringHash(const QHash<QString, QString> &map);
QHash<QString, QString> decodeStringHash(const QString &text);

void sleepMs(int milliseconds);
