#include "zkutils.h"

#include "zkappinfo.h"
#include "zklogstream.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#ifdef KELVANE_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

namespace {

constexpr QFileDevice::Permissions kPrivateFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

bool makePrivateDir(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QByteArray name = QFile::encodeName(absolute);
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0) {
        if (errno != ENOENT)
            return false;
        // Missing: its missing parents first, each of them private as well.
        const QString parent = QFileInfo(absolute).path();
        if (parent != absolute && !QFileInfo(parent).isDir() && !makePrivateDir(parent))
            return false;
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (::stat(name.constData(), &info) != 0)
            return false;
    }
    if (!S_ISDIR(info.st_mode))
        return false;
    // The umask may have taken bits away at creation, never added any; a
    // folder made open by hand or by an earlier version is narrowed.
    if (info.st_uid == ::getuid() && (info.st_mode & 077) != 0)
        ::chmod(name.constData(), info.st_mode & 0700);
    return true;
}

bool setPrivateFilePermissions(const QString &path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
}

bool openPrivateFile(QFile &file, QIODevice::OpenMode mode)
{
    if (!file.open(mode, kPrivateFileMode))
        return false;
    // An existing file keeps its mode through open().
    if ((mode & QIODevice::WriteOnly) && file.permissions() != kPrivateFileMode)
        file.setPermissions(kPrivateFileMode);
    return true;
}

bool openPrivateFile(QSaveFile &file, QIODevice::OpenMode mode)
{
    if (!file.open(mode))
        return false;
    // The copy takes the mode of the file it replaces, or the umask's for a
    // new one; commit() keeps the mode of the copy.
    if (!file.setPermissions(kPrivateFileMode)) {
        file.cancelWriting();
        return false;
    }
    return true;
}

bool writePrivateFile(const QString &path, const QByteArray &data, QString *reason)
{
    QSaveFile file(path);
    if (!openPrivateFile(file, QIODevice::WriteOnly)) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    if (!writeToSaveFile(file, data, reason))
        return false;
    return commitSaveFile(file, reason);
}

namespace {

// Why a write or flush just failed. A disk that takes only a part of a
// write (full, or a size limit) makes the next write(2) fail, but Qt then
// reports the part as written and names no error ("Unknown error"): the
// system's reason is in errno, which the caller cleared before the call.
QString failedWriteReason(const QFileDevice &file, int code)
{
    return code != 0 ? qt_error_string(code) : file.errorString();
}

bool abandonSaveFile(QSaveFile &file, const QString &why, QString *reason)
{
    ZKLOG_WARNING(0) << "Failed to write file:" << file.fileName() << "-" << why;
    if (reason)
        *reason = why;
    file.cancelWriting();
    file.commit(); // removes the temporary copy; the target is not touched
    return false;
}

} // namespace

bool writeToSaveFile(QSaveFile &file, const char *data, qint64 size, QString *reason)
{
    errno = 0;
    if (file.write(data, size) == size)
        return true;
    return abandonSaveFile(file, failedWriteReason(file, errno), reason);
}

bool writeToSaveFile(QSaveFile &file, const QByteArray &data, QString *reason)
{
    return writeToSaveFile(file, data.constData(), data.size(), reason);
}

bool commitSaveFile(QSaveFile &file, QString *reason)
{
    const auto failWith = [&](const QString &why) { return abandonSaveFile(file, why, reason); };
    if (!file.isOpen())
        return failWith(file.errorString());
    // What the device still buffers is written here. A write or flush that
    // failed leaves the error on the file; commit() alone would rename the
    // incomplete copy over the target and report success.
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return failWith(failedWriteReason(file, errno));
    // A disk that accepted the bytes into its cache may still refuse them
    // when they are written out (quota, delayed allocation, a network disk).
    const int handle = file.handle();
    if (handle >= 0 && ::fsync(handle) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS)
        return failWith(qt_error_string(errno));
    errno = 0;
    if (!file.commit()) {
        // A rename that fails (a name too long for the copy's) leaves only errno.
        const QString why = failedWriteReason(file, errno);
        if (reason)
            *reason = why;
        ZKLOG_WARNING(0) << "Failed to write file:" << file.fileName() << "-" << why;
        return false;
    }
    return true;
}

bool preparePrivateFile(const QString &path)
{
    QFile file(path);
    return openPrivateFile(file, QIODevice::WriteOnly | QIODevice::Append);
}

namespace {

QString ensurePrivateDir(const QString &path)
{
    return makePrivateDir(path) ? path : QString();
}

} // namespace

QString dataDir()
{
    // The platform's application data location, with the product name in place
    // of whatever name the application object carries.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QString();
    const QString organization = QCoreApplication::organizationName();
    if (!organization.isEmpty())
        base += QLatin1Char('/') + organization;
    // Private: also narrows a folder left open by an earlier version.
    return ensurePrivateDir(base + QLatin1Char('/') + productName());
}

QString logFilePath(const QString &name)
{
    return dataDir() + QLatin1Char('/') + name + QLatin1String(".log");
}

QString customIniPath()
{
    return dataDir() + QLatin1String("/custom.ini");
}

QString videoBackupDir()
{
    const QString data = dataDir();
    if (data.isEmpty())
        return QString();
    return ensurePrivateDir(data + QLatin1String("/video_backup"));
}

QString ffmpegPath()
{
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1String("/ffmpeg");
        const QFileInfo info(beside);
        if (info.isFile() && info.isExecutable())
            return beside;
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        return onPath.isEmpty() ? beside : onPath;
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    return onPath.isEmpty() ? QStringLiteral("ffmpeg") : onPath;
}

QString cacheFilePath(int videoId, const QString &folder)
{
    return folder + QLatin1Char('/') + md5Hex(QString::number(videoId));
}

QString desktopDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

namespace {

// The first three decimals of a number of 0 or more, cut, read from the
// shortest decimal text that stands for it: a time that is a whole number of
// milliseconds keeps them (1.001 is 1000.9999999999999 in binary times
// 1000), and 59.9999 still gives 999.
qint64 decimalMilliseconds(double magnitude)
{
    // The shortest fixed text of any double fits (the smallest ones take
    // 324 decimals).
    std::array<char, 400> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude,
                                       std::chars_format::fixed);
    if (written.ec != std::errc())
        return static_cast<qint64>(magnitude * 1000.0) % 1000;
    const char *digit = std::find(digits.data(), written.ptr, '.');
    if (digit != written.ptr)
        ++digit;
    qint64 millis = 0;
    for (int place = 0; place < 3; ++place)
        millis = millis * 10 + (digit < written.ptr ? *digit++ - '0' : 0);
    return millis;
}

} // namespace

QString formatTime(double seconds, bool withMilliseconds)
{
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    double magnitude = qAbs(seconds);
    if (!(magnitude < 9e12)) // infinities, NaN and values far beyond any media length
        magnitude = std::isnan(magnitude) ? 0.0 : 9e12;
    const qint64 whole = static_cast<qint64>(magnitude);
    const qint64 hours = whole / 3600;
    const qint64 minutes = (whole % 3600) / 60;
    const qint64 secs = whole % 60;
    QString text = sign + QStringLiteral("%1:%2:%3")
                              .arg(hours, 2, 10, QLatin1Char('0'))
                              .arg(minutes, 2, 10, QLatin1Char('0'))
                              .arg(secs, 2, 10, QLatin1Char('0'));
    if (withMilliseconds) {
        const qint64 millis = decimalMilliseconds(magnitude);
        text += QLatin1Char('.') + QStringLiteral("%1").arg(millis, 3, 10, QLatin1Char('0'));
    }
    return text;
}

double parseTimecode(const QString &text, int framesPerSecond)
{
    static const QRegularExpression separators(QStringLiteral("[:.]"));
    const QStringList parts = text.split(separators);
    if (parts.size() < 3)
        return -1;
    auto field = [](const QString &part) {
        bool ok = false;
        const int value = part.toInt(&ok);
        return ok ? value : 0;
    };
    const double wholeSeconds = field(parts.at(0)) * 3600.0 + field(parts.at(1)) * 60.0 + field(parts.at(2));
    if (parts.size() <= 3)
        return wholeSeconds;
    // One division of the count of frames, exact in a double for int fields:
    // "00:00:01.118" reads as the double nearest to 1.118, which adding
    // 0.118 to 1 misses by one step.
    return (wholeSeconds * framesPerSecond + field(parts.at(3))) / double(framesPerSecond);
}

double nowSeconds()
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    return double(ms / 1000) + double(ms % 1000) / 1000.0;
}

QString formatSize(qint64 bytes)
{
    if (bytes <= 1024)
        return QString::number(bytes) + QLatin1String("B");
    if (bytes <= 1048576)
        return QString::number(bytes / 1024) + QLatin1String("KB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QLatin1String("MB");
}

QString trimRight(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString md5Hex(const QString &text)
{
    return md5Hex(text.toUtf8());
}

QString md5Hex(const char *text)
{
    return md5Hex(QByteArray(text));
}

QString fileMd5Hex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (;;) {
        const QByteArray piece = file.read(1048576);
        if (piece.isEmpty())
            break;
        hash.addData(piece);
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool readFile(const QString &path, QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    data = content;
    return true;
}

bool writeFile(const QString &path, const QByteArray &data, QString *reason)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        // A device or a pipe cannot be replaced by renaming: written directly.
        QFile device(path);
        if (!device.open(QIODevice::WriteOnly)) {
            if (reason)
                *reason = device.errorString();
            return false;
        }
        const bool written = device.write(data) == data.size() && device.flush();
        if (!written && reason)
            *reason = device.errorString();
        return written;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    // The file keeps the mode of the one it replaces; a new one gets the
    // mode the umask gives.
    if (!writeToSaveFile(file, data, reason))
        return false;
    return commitSaveFile(file, reason);
}

bool readTextFile(const QString &path, QString &text)
{
    QByteArray bytes;
    if (!readFile(path, bytes))
        return false;
    text = QString::fromUtf8(bytes);
    return true;
}

bool writeTextFile(const QString &path, const QString &text, QString *reason)
{
    return writeFile(path, text.toUtf8(), reason);
}

unsigned processUmask()
{
    // umask() can only be read by setting it, which races with threads
    // creating files; the kernel reports it here since Linux 4.7.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const unsigned mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return mask & 0777u;
        }
    }
    const mode_t mask = ::umask(0022);
    ::umask(mask);
    return static_cast<unsigned>(mask) & 0777u;
}

bool setNewFilePermissions(const QString &path)
{
    const mode_t mode = static_cast<mode_t>(0666u & ~processUmask());
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool syncFileToDisk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ::fsync(file.handle()) == 0;
}

bool copyFileWithSegments(const QString &sourcePath, const QString &targetPath)
{
    // An existing target makes QFile::copy fail; nothing was copied then.
    if (!QFile::copy(sourcePath, targetPath))
        return false;
    const QString segSuffix = QStringLiteral(".seg");
    if (!QFile::copy(sourcePath + segSuffix, targetPath + segSuffix)) {
        // Remove only what this call made.
        QFile::remove(targetPath);
        return false;
    }
    return true;
}

bool clearDir(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return false;
    const QFileInfoList files = dir.entryInfoList(QDir::Files);
    for (const QFileInfo &info : files) {
        const QString path = info.absoluteFilePath();
        const bool removed = QFile::remove(path);
        ZKLOG(1) << "Removing cache, file:" << path << "  Removed:" << (removed ? "true" : "false");
    }
    return false;
}

void showInFolder(const QString &path)
{
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    // A folder given with a trailing separator is opened itself.
    const bool openFolderItself = info.isDir() && (path.endsWith(QLatin1Char('/')) || path.endsWith(QDir::separator()));
#ifdef KELVANE_HAVE_DBUS
    // The desktop's file manager selects the entry when it offers the
    // org.freedesktop.FileManager1 interface.
    if (info.exists() && !openFolderItself) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString service = QStringLiteral("org.freedesktop.FileManager1");
        QDBusConnectionInterface *busInterface = bus.isConnected() ? bus.interface() : nullptr;
        const bool offered = busInterface
                             && (busInterface->isServiceRegistered(service).value()
                                 || busInterface->activatableServiceNames().value().contains(service));
        if (offered) {
            QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                               service, QStringLiteral("ShowItems"));
            call << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
            const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
            if (reply.type() == QDBusMessage::ReplyMessage)
                return;
        }
    }
#endif
    const QString folder = openFolderItself ? QDir::cleanPath(absolute) : info.absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

QString encodeStringHash(const QHash<QString, QString> &map)
{
    QStringList pairs;
    pairs.reserve(map.size());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        pairs << QString::fromLatin1(it.key().toUtf8().toBase64()) + QLatin1String("|||")
                     + QString::fromLatin1(it.value().toUtf8().toBase64());
    }
    return pairs.join(QLatin1String("|;|"));
}

QHash<QString, QString> decodeStringHash(const QString &text)
{
    // Text up to the first zero byte, as UTF-8.
    auto utf8UpToZero = [](QByteArray bytes) {
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        return QString::fromUtf8(bytes);
    };
    QHash<QString, QString> map;
    const QStringList parts = text.split(QLatin1String("|;|"));
    for (const QString &part : parts) {
        const QStringList pieces = part.split(QLatin1String("|||"));
        if (pieces.size() < 2)
            continue;
        const QByteArray key = QByteArray::fromBase64(pieces.at(0).toLatin1());
        if (key.isEmpty())
            continue;
        map.insert(utf8UpToZero(key), utf8UpToZero(QByteArray::fromBase64(pieces.at(1).toLatin1())));
    }
    return map;
}

void sleepMs(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(qMax(0, milliseconds)));
}
