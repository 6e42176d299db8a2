#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QWidget;

// One running instance per user and id. The first process takes a lock file
// and listens on a local socket (owner-only access) in the user's runtime
// folder; a later process finds the lock taken and can hand a text over to
// the first one. A lock or socket left behind by a crashed process does not
// block the next start.
class ZKSingleInstance : public QObject
{
    Q_OBJECT

public:
    // Largest message accepted, in UTF-8 bytes.
    static constexpr int MaxMessageBytes = 64 * 1024;

    explicit ZKSingleInstance(const QString &appId, QObject *parent = nullptr);
    ~ZKSingleInstance() override;

    QString id() const { return m_id; }
    // Whether another process runs under the same id.
    bool isRunning() const { return m_running; }
    // Delivers the message to the running instance; true when it confirmed
    // receipt within the time-out.
    bool sendMessage(const QString &message, int timeoutMs);

    // With activateOnMessage, every received message also raises the window.
    void setActivationWindow(QWidget *window, bool activateOnMessage = true);
    QWidget *activationWindow() const;

    // Full path of the local socket.
    QString serverPath() const { return m_serverPath; }

public slots:
    // Un-minimises, raises and activates the activation window.
    void activateWindow();

signals:
    void messageReceived(const QString &message);

private slots:
    void onNewConnection();

private:
    void readMessage(QLocalSocket *socket);

    QString m_id;
    QString m_serverPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_running = false;
    QPointer<QWidget> m_activationWindow;
    bool m_activateOnMessage = false;
};
