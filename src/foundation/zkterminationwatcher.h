#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into an orderly end: the signal handler only writes
// a byte into a pipe; the notifier on its other end asks every running event
// loop of the interface thread to exit with code 0.
class ZKTerminationWatcher : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers once; the watcher lives as a child of the application.
    static bool install();

    // Whether a termination signal has arrived (set by the handler itself, so
    // also before any event loop runs).
    static bool terminationRequested();

signals:
    void terminationSignalReceived(int signalNumber);

private slots:
    void onSignalPipeReadable();

private:
    explicit ZKTerminationWatcher(int readFd, QObject *parent);

    QSocketNotifier *m_notifier = nullptr;
    int m_readFd = -1;
};
