// The response cache, the communication log and the masking of secrets in
// what is logged.

#include "zkinflater.h"
#include "zklogstream.h"
#include "zknetinterface.h"
#include "zkutils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QtEndian>
#include <QUrl>

namespace {

// Guards gCacheDir and every cache file operation, so readers and writers in different threads
// take turns on the folder and its files.
QMutex gCacheMutex;
QString gCacheDir;
// Serialises appends to the communication log, so entries written by different threads do not
// interleave in the file.
QMutex gCommLogMutex;
QString gCommLogPath;

// One day in seconds; setCacheDir deletes entries last changed longer ago than this.
constexpr qint64 kCacheMaxAgeS = 86400;
// 256 MiB caps both the size of a cache file and the body size its header declares, so an
// oversized or damaged file is never inflated into a huge buffer.
constexpr qint64 kMaxCachedBodyBytes = 256LL * 1024 * 1024;
// The communication log is created with read and write for its owner only.
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString cacheFilePathOf(const QString &folder, const QString &key)
{
    // The key's UTF-8 bytes in hex form the file name, so any key gives a name of only 0-9 and a-f
    // with no separators; the key "ab" becomes the file "6162".
    return folder + QLatin1Char('/') + QString::fromLatin1(key.toUtf8().toHex());
}

// The body of Qt's compressed form: a 32-bit big-endian size and a zlib
// stream. Empty for anything else; the size is checked, not trusted.
QByteArray uncompressCached(const QByteArray &data)
{
    // Fewer than five bytes cannot hold the four-byte size plus any compressed data.
    if (data.size() < 5)
        return QByteArray();
    const quint32 size = qFromBigEndian<quint32>(data.constData());
    // A zero size is refused, so an empty body is never returned as a hit; empty bytes already
    // mean a miss.
    if (size == 0 || size > kMaxCachedBodyBytes)
        return QByteArray();
    QByteArray body;
    // The inflated body must be complete and exactly the declared size; a truncated stream or a
    // size mismatch counts as damage.
    if (ZKInflater::inflate(data.mid(4), size, body) != ZKInflater::Result::Complete || body.size() != qsizetype(size))
        return QByteArray();
    return body;
}

// ---- masking

const QByteArray kMask = "********";

// The four whitespace characters JSON allows between tokens.
bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Index after the closing quote of the string starting at `start`; -1 when it
// does not end.
qsizetype stringEnd(const QByteArray &text, qsizetype start)
{
    // A backslash skips the character after it, so an escaped quote does not end the string.
    for (qsizetype i = start + 1; i < text.size(); ++i) {
        if (text.at(i) == '\\')
            ++i;
        else if (text.at(i) == '"')
            return i + 1;
    }
    return -1;
}

// Index after the value starting at `start`: a balanced object or array, or
// a bare word; strings inside are skipped whole.
qsizetype valueEnd(const QByteArray &text, qsizetype start)
{
    // Depth counts open braces and brackets. From the brace of {"a":[1]},x it returns the index
    // after the closing brace; for 123, it returns the index of the comma.
    int depth = 0;
    qsizetype i = start;
    while (i < text.size()) {
        const char c = text.at(i);
        if (c == '"') {
            const qsizetype end = stringEnd(text, i);
            // An unterminated string runs to the end of the text.
            if (end < 0)
                return text.size();
            i = end;
            if (depth == 0)
                return i;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // A closer at depth 0 belongs to the enclosing object, so the bare value ends before
            // it.
            if (depth == 0)
                return i;
            if (--depth == 0)
                return i + 1;
        } else if (depth == 0 && (c == ',' || isJsonSpace(c))) {
            return i;
        }
        ++i;
    }
    return text.size();
}

// The text of a JSON string literal (with its quotes).
QString decodeString(const QByteArray &literal)
{
    QString text;
    QByteArray pending;
    const auto flush = [&] {
        text += QString::fromUtf8(pending);
        pending.clear();
    };
    // The loop stops before the closing quote; plain bytes gather in pending so that multi-byte
    // UTF-8 sequences are decoded together.
    for (qsizetype i = 1; i + 1 < literal.size(); ++i) {
        const char c = literal.at(i);
        if (c != '\\') {
            pending += c;
            continue;
        }
        // A backslash directly before the closing quote leaves nothing to escape, so decoding
        // stops.
        if (++i + 1 >= literal.size())
            break;
        const char escaped = literal.at(i);
        switch (escaped) {
        case 'b': pending += '\b'; break;
        case 'f': pending += '\f'; break;
        case 'n': pending += '\n'; break;
        case 'r': pending += '\r'; break;
        case 't': pending += '\t'; break;
        case 'u': {
            bool ok = false;
            // Four hex digits become one UTF-16 unit, so a surrogate pair arrives as two escapes.
            // When the digits do not parse, the u is dropped and the digits stay as plain text.
            const ushort unit = literal.mid(i + 1, 4).toUShort(&ok, 16);
            if (ok) {
                flush();
                text += QChar(unit);
                i += 4;
            }
            break;
        }
        // Quote, backslash, slash and any other escaped character stand for themselves.
        default: pending += escaped; break;
        }
    }
    flush();
    return text;
}

QByteArray encodeString(const QString &text)
{
    QByteArray out = "\"";
    // Escaping works on UTF-8 bytes; bytes from 0x80 up pass unchanged because the uchar test
    // keeps them out of the control range.
    for (char c : text.toUtf8()) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (uchar(c) < 0x20)
                out += "\\u00" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    return out + '"';
}

enum class Secret { None, Value, UrlQuery };

// Expects the name already lowered, so "Password" and "PASSWORD" are masked too.
Secret secretOf(const QString &lowerName)
{
    if (lowerName == QLatin1String("password") || lowerName == QLatin1String("sessid")
        || lowerName == QLatin1String("passcode"))
        return Secret::Value;
    if (lowerName == QLatin1String("url") || lowerName == QLatin1String("upload_url"))
        return Secret::UrlQuery;
    return Secret::None;
}

QByteArray maskedUrl(const QByteArray &literal)
{
    const QString url = decodeString(literal);
    const qsizetype query = url.indexOf(QLatin1Char('?'));
    if (query < 0)
        return literal;
    return encodeString(url.left(query + 1) + QString::fromLatin1(kMask));
}

} // namespace

QByteArray ZKNetInterface::maskSecrets(const QByteArray &text)
{
    // Only the value after a secret member name is rewritten; every other byte, including an HTTP
    // head before the JSON, is copied as it stands.
    QByteArray out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text.at(i) != '"') {
            out += text.at(i++);
            continue;
        }
        // Each string literal is copied whole, so a colon or quote inside it is never taken for
        // structure.
        const qsizetype end = stringEnd(text, i);
        if (end < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, end - i);
        qsizetype colon = end;
        while (colon < n && isJsonSpace(text.at(colon)))
            ++colon;
        // A string counts as a member name only when a colon follows it after optional whitespace.
        if (colon >= n || text.at(colon) != ':') {
            i = end; // a string value, not a member name
            continue;
        }
        const Secret secret = secretOf(decodeString(text.mid(i, end - i)).toLower());
        qsizetype value = colon + 1;
        while (value < n && isJsonSpace(text.at(value)))
            ++value;
        out += text.mid(end, value - end);
        i = value;
        if (secret == Secret::None || i >= n)
            continue;
        if (text.at(i) == '"') {
            const qsizetype literalEnd = stringEnd(text, i);
            if (literalEnd < 0) {
                // A cut value: nothing of it is shown.
                out += '"' + kMask;
                i = n;
            } else {
                out += secret == Secret::Value ? '"' + kMask + '"' : maskedUrl(text.mid(i, literalEnd - i));
                i = literalEnd;
            }
        } else if (secret == Secret::Value) {
            // A non-string value of a password-like member, such as a number or object, also
            // becomes the quoted mask and is skipped to its end; a non-string url value is copied
            // unchanged.
            out += '"' + kMask + '"';
            i = valueEnd(text, i);
        }
    }
    return out;
}

void ZKNetInterface::setCacheDir(const QString &path)
{
    QMutexLocker locker(&gCacheMutex);
    if (path.isEmpty()) {
        gCacheDir.clear();
        return;
    }
    // Stored absolute, so cache paths do not depend on the working directory.
    gCacheDir = QFileInfo(path).absoluteFilePath();
    makePrivateDir(gCacheDir);

    // Entries live until the next start: drop those older than a day, and
    // those dated in the future. Linux keeps no settable creation time, so
    // the age is that of the last change.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Hidden and system files are included, so every file in the folder gets the age check.
    const QFileInfoList files = QDir(gCacheDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files) {
        const qint64 changed = file.lastModified().toSecsSinceEpoch();
        // A file changed 90000 seconds ago is removed (over 86400); one changed an hour ago stays.
        // Failed removals are ignored.
        if (changed > now || now - changed > kCacheMaxAgeS)
            QFile::remove(file.absoluteFilePath());
    }
}

QString ZKNetInterface::cacheDir()
{
    QMutexLocker locker(&gCacheMutex);
    return gCacheDir;
}

QByteArray ZKNetInterface::readCache(const QString &key)
{
    QMutexLocker locker(&gCacheMutex);
    if (gCacheDir.isEmpty() || key.isEmpty())
        return QByteArray();
    QFile file(cacheFilePathOf(gCacheDir, key));
    // The size is checked before reading, so an oversized file is never loaded.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxCachedBodyBytes)
        return QByteArray();
    return uncompressCached(file.readAll());
}

void ZKNetInterface::writeCache(const QString &key, const QByteArray &body)
{
    QMutexLocker locker(&gCacheMutex);
    if (gCacheDir.isEmpty() || key.isEmpty())
        return;
    // Replaced whole or not at all: a full disk leaves no cut entry.
    const QString path = cacheFilePathOf(gCacheDir, key);
    QString reason;
    // qCompress at level 9 writes the form uncompressCached reads back; a failure is only logged
    // and the caller is not told.
    if (!writePrivateFile(path, qCompress(body, 9), &reason))
        ZKLOG(0) << "Response not cached:" << path << reason;
}

void ZKNetInterface::setCommLogPath(const QString &absolutePath)
{
    QMutexLocker locker(&gCommLogMutex);
    gCommLogPath = absolutePath;
}

QString ZKNetInterface::commLogPath()
{
    QMutexLocker locker(&gCommLogMutex);
    return gCommLogPath;
}

void ZKNetInterface::appendCommLog(const QByteArray &bytes)
{
    QMutexLocker locker(&gCommLogMutex);
    if (gCommLogPath.isEmpty())
        return;
    QFile file(gCommLogPath);
    // The file is opened for each call and closed on return; opening creates it when absent.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnly))
        return;
    file.write(bytes);
}

QString ZKNetInterface::urlForLog(const QString &url)
{
    // The authority runs from "//" to the first "/", "?" or "#"; what stands
    // before its last "@" is the user information.
    const qsizetype slashes = url.indexOf(QLatin1String("//"));
    if (slashes < 0)
        return url;
    const qsizetype start = slashes + 2;
    qsizetype end = start;
    while (end < url.size() && url.at(end) != QLatin1Char('/') && url.at(end) != QLatin1Char('?')
           && url.at(end) != QLatin1Char('#'))
        ++end;
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < start)
        return url;
    return url.left(start) + url.mid(at + 1);
}

QByteArray ZKNetInterface::maskHeaderSecrets(const QByteArray &head, const QStringList &secrets)
{
    static const QList<QByteArray> secretFields = {"authorization", "proxy-authorization", "cookie", "set-cookie"};
    // Splitting on line feeds alone keeps each line's carriage return, which is put back after the
    // mask.
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, such as the status line, and lines starting with one are left
        // alone.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1);
        bool secret = secretFields.contains(name);
        // Empty secret texts are skipped, since every value contains an empty text. "Cookie:
        // a=b\r" becomes "Cookie: ********\r".
        for (qsizetype i = 0; !secret && i < secrets.size(); ++i)
            secret = !secrets.at(i).isEmpty() && value.contains(secrets.at(i).toUtf8());
        if (secret)
            line = line.left(colon + 1) + ' ' + kMask + (line.endsWith('\r') ? "\r" : "");
    }
    return lines.join('\n');
}

bool ZKNetInterface::isSchemeAllowed(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // QUrl gives an IPv6 host without brackets, so "::1" parses as an address.
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    // A host name other than localhost gives a null address and is refused.
    return !address.isNull() && address.isLoopback();
}
