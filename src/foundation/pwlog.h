#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

// The program's log. Installed as Qt's message handler, it keeps the messages
// that begin with a level digit and "|" within the current level, writes them
// as time-stamped lines to one UTF-8 file, and posts every written line to the
// receivers. Messages may come from any thread; the file and the receivers are
// handled only in the interface thread.
namespace PWLog {

constexpr int DefaultSizeLimitBytes = 5 * 1024 * 1024;

// One written line, posted to every receiver.
class LogEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = QEvent::Type(1001);

    LogEvent(int level, const QString &line) : QEvent(EventType), m_level(level), m_line(line) {}

    int level() const { return m_level; }
    // The whole line as written, line end included.
    const QString &line() const { return m_line; }

private:
    int m_level = 0;
    QString m_line;
};

// Objects that receive every written line; not owned.
class PWLogReceiversList : public QObject
{
    Q_OBJECT

public:
    explicit PWLogReceiversList(QObject *parent = nullptr) : QObject(parent) {}

    void add(QObject *receiver);
    QList<QObject *> receivers() const { return m_receivers; }

public slots:
    void onObjectDestroyed();

private:
    QList<QObject *> m_receivers;
};

// Opens the log file for appending (none when the path is empty), trims it to
// its last sizeLimitBytes bytes and installs the message handler once.
// Returns false when the file cannot be opened.
bool init(const QString &filePath, qint64 sizeLimitBytes = DefaultSizeLimitBytes);
// Highest level written; 10 or more gives 9, a negative value drops everything.
void setLevel(int level);
int level();
// Writes what is pending, flushes and closes the file. Later lines reach only
// the receivers.
void shutdown();
// Writes the lines posted or waiting so far; written lines otherwise reach
// the file at most a second later.
void flushFile();
// For a crash handler: writes the lines waiting in the buffer with plain
// system calls only (async-signal-safe). Lines not yet delivered to the
// interface thread are lost.
void flushFromSignalHandler();
// The same object added twice receives every line twice.
void addReceiver(QObject *receiver);
QList<QObject *> receivers();

// Message type numbers of the log: 0 debug, 1 warning, 2 critical, 3 fatal.
int messageTypeNumber(QtMsgType type);

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
void postDebugEvent(int type, const QString &message);
void writeLine(int type, const QString &message);

} // namespace PWLog
