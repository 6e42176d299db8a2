#pragma once

// The test of the API client against the stand-in service; its test functions
// are spread over tst_zknetinterface.cpp (transport, records, monitors,
// threads) and tst_zknetinterface_files.cpp (response cache, communication
// log, secrets).

#include "zknetinterface.h"
#include "zknetmonitor.h"
#include "zkservicestandin.h"

#include <QMutex>
#include <QObject>
#include <QStringList>

#include <atomic>

// Records every monitor call with a copy of the record.
class RecordingMonitor : public ZKNetMonitor
{
public:
    struct Call
    {
        char kind = 0; // 'S' started, 'I' info
        ZKNetRequestInfo info;
        bool hadSocket = false;
    };

    void onRequestStarted(const ZKNetRequestInfo &info) override;
    void onRequestInfo(const ZKNetRequestInfo &info) override;

    // "SI", "I", ... for the request.
    QString callsOf(int requestId) const;
    QList<Call> calls() const;
    void clear();

private:
    mutable QMutex m_mutex;
    QList<Call> m_calls;
};

// Collects the program's log messages.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    QtMessageHandler m_previous = nullptr;
};

class TestZKNetInterface : public QObject
{
    Q_OBJECT

public:
    static ZKNetRequest request(const QString &action, const QMap<QString, QString> &params = {});

private:
    // Sends with a client of its own and waits; the record's copy.
    ZKNetRequestInfo sendAndWait(const ZKNetRequest &request, const QString &url = QString());
    QString login();

    ZKServiceStandIn m_standIn;
    RecordingMonitor m_monitor;
    int m_videoId = -1;
    QString m_projectUuid;

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // tst_zknetinterface.cpp
    void transport_data();
    void transport();
    void refusedConnectionIsFinishedAtOnce();
    void slowerThanTheDeadline();
    void abortAndUnknownIds();
    void requestBytes();
    void urlForms_data();
    void urlForms();
    void plainHttpOnlyToThisComputer_data();
    void plainHttpOnlyToThisComputer();
    void oversizedBodyKeepsMemoryBounded();
    void recordLimit();
    void requestInfoEvent();
    void destroyedWhileRunning();
    void distinctIdsInThreads();
    void monitorRemovedWhileAnotherThreadSends();

    // tst_zknetinterface_files.cpp
    void cacheStoresOnlySuccess();
    void cacheFiles();
    void cachePruning_data();
    void cachePruning();
    void commLogBlocksOfTwoThreads();
    void commLogInMissingFolder();
    void secretsAreMasked_data();
    void secretsAreMasked();
    void noSecretInTheLogs();
    void urlCredentialsLeftOut_data();
    void urlCredentialsLeftOut();
    void headerFieldsMasked_data();
    void headerFieldsMasked();
    void credentialHeadersMasked_data();
    void credentialHeadersMasked();
};
