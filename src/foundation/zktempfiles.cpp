/*
 * Hands out scratch-file names for the whole program from one shared state: a folder chosen lazily
 * and a list of every path given out, both guarded by one mutex. Each public function takes that
 * mutex, and tempDirLocked picks the folder on first need, so the first call fixes it unless
 * setTempDir ran earlier. Paths are compared as absolute, cleaned strings with native separators,
 * so the same file given in another form still matches the registry.
 */
#include "zktempfiles.h"

#include "zkutils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct TempState
{
    QMutex mutex;
    QString folder;
    QStringList registry;
};

TempState &state()
{
    // A function-local static is built on the first call in a thread-safe way, so the mutex exists
    // before any caller can lock it.
    static TempState instance;
    return instance;
}

// Caller holds the mutex.
QString tempDirLocked(TempState &s)
{
    // The folder is chosen once, from the MD5 of the current time in seconds; later calls return
    // the stored name.
    if (s.folder.isEmpty()) {
        const QString stamp = QString::number(nowSeconds(), 'g', 6);
        s.folder = dataDir() + QLatin1String("/tmp/") + md5Hex(stamp);
        makePrivateDir(s.folder);
    }
    return s.folder;
}

// The file-name part of a base name, so that a name taken from a file cannot
// lead out of the temporary folder.
QString safeBaseName(const QString &baseName)
{
    QString name = baseName;
    // Cuts at whichever separator comes last, so both slash kinds are handled on any platform:
    // "../a\\b/c.txt" keeps "c.txt". A base ending in a separator becomes empty, as do "." and
    // "..", and getTempFileName then treats it as having no base.
    const qsizetype cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.clear();
    return name;
}

} // namespace

QString nativeAbsolutePath(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

QString tempDir()
{
    TempState &s = state();
    QMutexLocker locker(&s.mutex);
    return tempDirLocked(s);
}

void setTempDir(const QString &path)
{
    TempState &s = state();
    QMutexLocker locker(&s.mutex);
    s.folder = path;
    QDir().mkpath(path);
}

QString getTempFileName(const QString &baseName, const QString &extension)
{
    const QString base = safeBaseName(baseName);
    TempState &s = state();
    QMutexLocker locker(&s.mutex);
    const QString folder = tempDirLocked(s);
    // Tries candidates under the lock until one is free. With base "report.pdf": i=0 gives
    // "report.pdf", i=1 "report_1.pdf", i=2 "report_2.pdf". A base without a dot gets the suffix
    // in front, so "notes" becomes "_1notes". Without a base, i is added to the millisecond time,
    // so each retry hashes a different number.
    for (qint64 i = 0;; ++i) {
        QString name;
        if (base.isEmpty()) {
            name = md5Hex(QString::number(QDateTime::currentMSecsSinceEpoch() + i)) + QLatin1Char('.')
                   + (extension.isEmpty() ? QStringLiteral("tmp") : extension);
        } else if (i == 0) {
            name = base;
        } else {
            name = base;
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            name.insert(dot >= 0 ? dot : 0, QLatin1Char('_') + QString::number(i));
        }
        const QString candidate = nativeAbsolutePath(folder + QLatin1Char('/') + name);
        // Checking both the registry and the disk keeps two callers in this run apart, even before
        // either of them has created its file.
        if (!s.registry.contains(candidate) && !QFileInfo::exists(candidate)) {
            s.registry.append(candidate);
            return candidate;
        }
    }
}

bool isTempFile(const QString &path)
{
    const QString native = nativeAbsolutePath(path);
    TempState &s = state();
    QMutexLocker locker(&s.mutex);
    return s.registry.contains(native);
}

QStringList tempFiles()
{
    TempState &s = state();
    QMutexLocker locker(&s.mutex);
    return s.registry;
}

bool removeTempFile(const QString &path)
{
    const QString native = nativeAbsolutePath(path);
    TempState &s = state();
    QMutexLocker locker(&s.mutex);
    const qsizetype index = s.registry.indexOf(native);
    if (index < 0)
        return false;
    // The entry is dropped only once the file is really gone. A path that is registered but never
    // created fails here and stays registered.
    if (!QFile::remove(native))
        return false;
    s.registry.removeAt(index);
    return true;
}

void cleanTempDir()
{
    TempState &s = state();
    QMutexLocker locker(&s.mutex);
    const QString folder = tempDirLocked(s);
    QDir dir(folder);
    if (!dir.exists())
        return;
    // Hidden files are not listed without QDir::Hidden, and rmdir fails on a folder that is not
    // empty, so either of these leaves the folder in place.
    const QFileInfoList files = dir.entryInfoList(QStringList{QStringLiteral("*")}, QDir::Files);
    for (const QFileInfo &info : files)
        QFile::remove(info.absoluteFilePath());
    for (const QString &path : std::as_const(s.registry))
        QFile::remove(path);
    QDir().rmdir(folder);
}
