/*
 * Drives a Python HTTP and TLS server as a child process for online tests and talks to it over its
 * standard streams. start() launches the script in a fresh work folder and waits for a first JSON
 * line that carries the ports and the CA file. Every later call goes through command(), which
 * writes one compact JSON line and reads one reply line with readLine(). The typed helpers for
 * reset, seed, faults, log queries and links wrap command() and pick fields out of the reply, so
 * they are useful only after a successful start(). syntheticBytes and passwordMd5 need no process
 * and compute locally.
 */
#include "zkservicestandin.h"

#include "zktestpython.h"
#include "zktestutils.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUuid>

namespace {

constexpr int kStartTimeoutMs = 60000;
constexpr int kCommandTimeoutMs = 60000;

// Byte for the low 16 bits of a position; syntheticBytes passes only index & 0xFFFF, so index >> 8
// is at most 255 here.
quint8 tableByte(quint64 index)
{
    return quint8((index * 167 + (index >> 8) * 13) & 0xFF);
}

// Byte for the number of the 64 KiB block a position falls in, folding in up to four of the block
// number's bytes.
quint8 blockByte(quint64 block)
{
    return quint8((block * 131 + (block >> 8) * 71 + (block >> 16) * 29 + (block >> 24) * 11) & 0xFF);
}

} // namespace

QJsonObject ZKServiceStandIn::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

ZKServiceStandIn::ZKServiceStandIn()
{
    // Errors and tracebacks of the server appear in the test's output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

// Asks the server to stop and waits up to 5 s; only if it has not exited by then is it killed,
// with another 5 s for the exit to be collected.
ZKServiceStandIn::~ZKServiceStandIn()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ZKServiceStandIn::start()
{
    const QString script = ZKTest::sourceDir() + QStringLiteral("/tests/online/servicestandin.py");
    // A fresh folder per run, named by a UUID as 32 hex digits without braces, keeps each server's
    // files apart in the scratch area.
    const QString workDir = ZKTest::scratchDir() + QStringLiteral("/standin-")
        + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(workDir);
    m_process.start(ZKTest::pythonProgram(), {script, QStringLiteral("--workdir"), workDir});
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("the stand-in did not start: ") + m_process.errorString();
        return false;
    }
    QByteArray line;
    // The server must print the ready object as its very first line; any other first line, or none
    // within 60 s, makes start() fail.
    if (!readLine(line, kStartTimeoutMs)) {
        m_error = QStringLiteral("the stand-in did not report ready");
        return false;
    }
    const QJsonObject ready = QJsonDocument::fromJson(line).object();
    if (!ready.value(QStringLiteral("ready")).toBool()) {
        m_error = QStringLiteral("unexpected first line: ") + QString::fromUtf8(line);
        return false;
    }
    // A missing field reads as 0 or empty text, so a ready line without ports gives port() 0
    // rather than an error.
    m_port = quint16(ready.value(QStringLiteral("port")).toInt());
    m_closedPort = quint16(ready.value(QStringLiteral("closed_port")).toInt());
    m_caPath = ready.value(QStringLiteral("ca")).toString();
    return true;
}

bool ZKServiceStandIn::readLine(QByteArray &line, int timeoutMs)
{
    // Polls in slices of at most 1 s, so a server that exits is noticed within a second instead of
    // at the deadline; qMax keeps each slice at 1 ms or more as the deadline runs out. A partial
    // line stays buffered for the next call.
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine()) {
        if (m_process.state() != QProcess::Running || deadline.hasExpired())
            return false;
        m_process.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 1000))));
    }
    // trimmed() drops the newline and surrounding blanks before the text is parsed.
    line = m_process.readLine().trimmed();
    return true;
}

QString ZKServiceStandIn::url(const QString &path, Scheme scheme) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port)
        .arg(path);
}

QString ZKServiceStandIn::refusedUrl(const QString &path, Scheme scheme) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_closedPort)
        .arg(path);
}

void ZKServiceStandIn::trustCertificateAuthority() const
{
    // Changes a copy of the default configuration and installs it again; a second call adds the
    // certificates once more.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(m_caPath));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

bool ZKServiceStandIn::startTrusted()
{
    if (!start())
        return false;
    trustCertificateAuthority();
    return true;
}

QJsonObject ZKServiceStandIn::command(const QJsonObject &command)
{
    // Replies pair with commands only by their order: one line written, one line read. A reply
    // that is not a JSON object parses to an empty object, so helpers reading "ok" see false.
    QJsonObject failure{{QStringLiteral("ok"), false}};
    if (m_process.state() != QProcess::Running) {
        failure.insert(QStringLiteral("error"), QStringLiteral("the stand-in is not running"));
        return failure;
    }
    // Compact JSON contains no newlines, so the whole command is exactly one line of the protocol.
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    QByteArray line;
    if (!readLine(line, kCommandTimeoutMs)) {
        failure.insert(QStringLiteral("error"), QStringLiteral("no answer"));
        return failure;
    }
    return QJsonDocument::fromJson(line).object();
}

bool ZKServiceStandIn::reset()
{
    return command({{QStringLiteral("cmd"), QStringLiteral("reset")}}).value(QStringLiteral("ok")).toBool();
}

QJsonObject ZKServiceStandIn::seed(const QJsonObject &data)
{
    QJsonObject request = data;
    // insert() overwrites, so any "cmd" field in the given data is replaced by "seed".
    request.insert(QStringLiteral("cmd"), QStringLiteral("seed"));
    return command(request);
}

bool ZKServiceStandIn::addFault(const QJsonObject &fault)
{
    QJsonObject request = fault;
    // The fault's own fields are sent as they are, with "cmd" set to "fault" over any value it
    // carried.
    request.insert(QStringLiteral("cmd"), QStringLiteral("fault"));
    return command(request).value(QStringLiteral("ok")).toBool();
}

bool ZKServiceStandIn::clearFaults()
{
    return command({{QStringLiteral("cmd"), QStringLiteral("clear_faults")}})
        .value(QStringLiteral("ok"))
        .toBool();
}

QString ZKServiceStandIn::newSession(const QString &user)
{
    // Empty text when the command fails, since a reply without "sessid" reads as empty.
    return command({{QStringLiteral("cmd"), QStringLiteral("session")}, {QStringLiteral("user"), user}})
        .value(QStringLiteral("sessid"))
        .toString();
}

QJsonObject ZKServiceStandIn::logReply(int since)
{
    return command({{QStringLiteral("cmd"), QStringLiteral("log")}, {QStringLiteral("since"), since}});
}

QList<ZKServiceStandIn::Request> ZKServiceStandIn::requests(int since)
{
    QList<Request> result;
    // head and body travel as base64 text inside the JSON and are decoded to raw bytes; bodySize
    // is read as a 64-bit integer because body can be empty for large uploads.
    const QJsonArray entries = logReply(since).value(QStringLiteral("requests")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        Request request;
        request.sequence = entry.value(QStringLiteral("seq")).toInt();
        request.connection = entry.value(QStringLiteral("conn")).toInt();
        request.tls = entry.value(QStringLiteral("tls")).toBool();
        request.method = entry.value(QStringLiteral("method")).toString();
        request.target = entry.value(QStringLiteral("target")).toString();
        request.path = entry.value(QStringLiteral("path")).toString();
        request.head = QByteArray::fromBase64(entry.value(QStringLiteral("head")).toString().toLatin1());
        request.body = QByteArray::fromBase64(entry.value(QStringLiteral("body")).toString().toLatin1());
        request.bodySize = entry.value(QStringLiteral("body_size")).toInteger();
        request.bodyMd5 = entry.value(QStringLiteral("body_md5")).toString();
        request.action = entry.value(QStringLiteral("action")).toString();
        request.continueSent = entry.value(QStringLiteral("continue_sent")).toBool();
        result.append(request);
    }
    return result;
}

int ZKServiceStandIn::requestCount()
{
    // Fetches the whole log from number 0 and counts its entries.
    return int(logReply(0).value(QStringLiteral("requests")).toArray().size());
}

int ZKServiceStandIn::connectionCount()
{
    // A since of 1 << 30, which is 1073741824, asks only for requests numbered from there on, so
    // the reply brings the counters with practically no request entries.
    return logReply(1 << 30).value(QStringLiteral("connections")).toInt();
}

int ZKServiceStandIn::tlsFailureCount()
{
    return logReply(1 << 30).value(QStringLiteral("tls_failures")).toInt();
}

int ZKServiceStandIn::maxInFlight(const QString &action)
{
    // An action the server has no entry for gives 0.
    return logReply(1 << 30).value(QStringLiteral("max_in_flight")).toObject().value(action).toInt();
}

bool ZKServiceStandIn::clearLog()
{
    return command({{QStringLiteral("cmd"), QStringLiteral("clear_log")}}).value(QStringLiteral("ok")).toBool();
}

QJsonObject ZKServiceStandIn::state()
{
    return command({{QStringLiteral("cmd"), QStringLiteral("state")}});
}

QString ZKServiceStandIn::mediaUrl(int videoId, int source, int lifetimeS, Scheme scheme)
{
    // Empty text when the reply holds no "url".
    return command({{QStringLiteral("cmd"), QStringLiteral("link")},
                    {QStringLiteral("video_id"), videoId},
                    {QStringLiteral("source"), source},
                    {QStringLiteral("lifetime"), lifetimeS},
                    {QStringLiteral("scheme"),
                     scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http")}})
        .value(QStringLiteral("url"))
        .toString();
}

QByteArray ZKServiceStandIn::syntheticBytes(qint64 start, qint64 length)
{
    // Each byte depends only on its absolute position, so any range can be checked against a
    // download that starts anywhere. Position p gives tableByte(p & 0xFFFF) XOR blockByte(p >>
    // 16); for example, position 65537 gives 167 XOR 131 = 36.
    QByteArray bytes(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i) {
        const quint64 position = quint64(start + i);
        bytes[i] = char(tableByte(position & 0xFFFF) ^ blockByte(position >> 16));
    }
    return bytes;
}

QString ZKServiceStandIn::passwordMd5(const QString &password)
{
    // Lower-case hex of the digest, 32 characters.
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}
