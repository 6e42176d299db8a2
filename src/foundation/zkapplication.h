#pragma once

#include <QApplication>
#include <QList>
#include <QString>
#include <QStringList>

class QKeyEvent;
class ZKGlobalKeyHandler;
class ZKSingleInstance;

// The program's application object: one instance per user (a later start
// hands its text over to the running one), the file named on the command
// line, the platform's file-open requests as a signal, and every key press
// shown to the registered global key handlers before normal delivery.
class ZKApplication : public QApplication
{
    Q_OBJECT

public:
    ZKApplication(int &argc, char **argv, const QString &appId = QStringLiteral("KELVANE"));
    ~ZKApplication() override;

    // The running ZKApplication, or null when the application object is another.
    static ZKApplication *instance();

    // The start-up file from the argument list (program name first): the
    // first argument trimmed, unless it begins with "-".
    static QString startupFileFromArguments(const QStringList &arguments);

    // Single instance.
    bool isRunning() const;
    bool sendMessage(const QString &message, int timeoutMs = 5000);
    void setActivationWindow(QWidget *window, bool activateOnMessage = true);
    QWidget *activationWindow() const;
    ZKSingleInstance *singleInstance() const { return m_singleInstance; }

    // The file to open once the main window stands; empty when none.
    QString startupFile() const { return m_startupFile; }

    QStringList editorClassNames() const { return m_editorClassNames; }
    // Registered handlers in registration order; each at most once.
    QList<ZKGlobalKeyHandler *> keyHandlers() const { return m_keyHandlers; }
    void addKeyHandler(ZKGlobalKeyHandler *handler);
    void removeKeyHandler(ZKGlobalKeyHandler *handler);

    bool notify(QObject *receiver, QEvent *event) override;

    // Whether key presses are shown to the handlers; switched off while a
    // popup editor runs.
    bool globalKeysEnabled = true;

signals:
    void openFile(const QString &path);
    // Text sent by a later start.
    void messageReceived(const QString &message);

public slots:
    void onKeyHandlerDestroyed();

protected:
    bool event(QEvent *event) override;

private:
    void dispatchKeyPress(QObject *receiver, QKeyEvent *event);

    QStringList m_editorClassNames;
    QList<ZKGlobalKeyHandler *> m_keyHandlers;
    QString m_startupFile;
    ZKSingleInstance *m_singleInstance = nullptr;
    // Key presses whose handlers were called and whose delivery is still on.
    QList<const QEvent *> m_keyPressesInDelivery;
};
