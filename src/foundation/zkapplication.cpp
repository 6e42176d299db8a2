/*
 * Application object that adds single-instance messaging, file-open events and a program-wide
 * key-press hook. Single-instance calls forward to a ZKSingleInstance owned by the application.
 * Key handlers register in a list; notify hands each key press to every live handler once, before
 * normal delivery, telling them whether the receiving widget is a text editor. The first file
 * comes from the command line and later ones from FileOpen events, both kept in m_startupFile.
 */
#include "zkapplication.h"

#include <QFileOpenEvent>
#include <QKeyEvent>
#include <QPointer>

#include <exception>

#include "zkglobalkeyhandler.h"
#include "zksingleinstance.h"

// Editor names are matched exactly: className gives the most derived class, so a subclass of
// QLineEdit does not count as an editor.
ZKApplication::ZKApplication(int &argc, char **argv, const QString &appId)
    : QApplication(argc, argv),
      m_editorClassNames{QStringLiteral("QComboBox"), QStringLiteral("QLineEdit"), QStringLiteral("QPlainTextEdit"),
                         QStringLiteral("QSpinBox"), QStringLiteral("QDoubleSpinBox")},
      m_startupFile(startupFileFromArguments(QCoreApplication::arguments()))
{
    m_singleInstance = new ZKSingleInstance(appId, this);
    connect(m_singleInstance, &ZKSingleInstance::messageReceived, this, &ZKApplication::messageReceived);
}

ZKApplication::~ZKApplication() = default;

ZKApplication *ZKApplication::instance()
{
    // Null when the running application object is not a ZKApplication.
    return qobject_cast<ZKApplication *>(QCoreApplication::instance());
}

QString ZKApplication::startupFileFromArguments(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return QString();
    // Only the first argument counts, trimmed: an option such as "-style" gives no file, and "
    // clip.mp4 " gives "clip.mp4".
    const QString file = arguments.at(1).trimmed();
    return file.startsWith(QLatin1Char('-')) ? QString() : file;
}

bool ZKApplication::isRunning() const
{
    return m_singleInstance->isRunning();
}

bool ZKApplication::sendMessage(const QString &message, int timeoutMs)
{
    return m_singleInstance->sendMessage(message, timeoutMs);
}

void ZKApplication::setActivationWindow(QWidget *window, bool activateOnMessage)
{
    m_singleInstance->setActivationWindow(window, activateOnMessage);
}

QWidget *ZKApplication::activationWindow() const
{
    return m_singleInstance->activationWindow();
}

void ZKApplication::addKeyHandler(ZKGlobalKeyHandler *handler)
{
    // Null and repeated handlers are ignored, so each handler is called at most once per key
    // press.
    if (!handler || m_keyHandlers.contains(handler))
        return;
    m_keyHandlers.append(handler);
    connect(handler, &QObject::destroyed, this, &ZKApplication::onKeyHandlerDestroyed);
}

void ZKApplication::removeKeyHandler(ZKGlobalKeyHandler *handler)
{
    m_keyHandlers.removeAll(handler);
}

void ZKApplication::onKeyHandlerDestroyed()
{
    // The sender is no longer a handler: compare addresses only.
    const void *gone = sender();
    m_keyHandlers.removeIf([gone](ZKGlobalKeyHandler *handler) { return static_cast<const void *>(handler) == gone; });
}

bool ZKApplication::event(QEvent *event)
{
    if (event->type() == QEvent::FileOpen) {
        // Each file-open event replaces the stored file and is still passed on to QApplication.
        m_startupFile = static_cast<QFileOpenEvent *>(event)->file();
        emit openFile(m_startupFile);
    }
    return QApplication::event(event);
}

void ZKApplication::dispatchKeyPress(QObject *receiver, QKeyEvent *event)
{
    const bool receiverIsEditor = m_editorClassNames.contains(QLatin1String(receiver->metaObject()->className()));
    // Handlers destroyed or added by an earlier handler of this pass are skipped.
    QList<QPointer<ZKGlobalKeyHandler>> handlers;
    handlers.reserve(m_keyHandlers.size());
    for (ZKGlobalKeyHandler *handler : std::as_const(m_keyHandlers))
        handlers.append(handler);
    for (const QPointer<ZKGlobalKeyHandler> &handler : std::as_const(handlers)) {
        if (handler && m_keyHandlers.contains(handler.data()))
            handler->globalKeyPressEvent(event, receiverIsEditor);
    }
}

bool ZKApplication::notify(QObject *receiver, QEvent *event)
{
    // A key press reaches notify first for its window, then for the widget
    // the window hands it to, and a widget may pass the same event on: the
    // handlers see it once, with the first widget receiver.
    bool dispatched = false;
    // The list holds events whose delivery is under way, so a nested notify for the same event, on
    // its way from window to widget, skips the handlers.
    if (globalKeysEnabled && event->type() == QEvent::KeyPress && receiver && receiver->isWidgetType()
        && !m_keyPressesInDelivery.contains(event)) {
        m_keyPressesInDelivery.append(event);
        dispatched = true;
    }

    bool result = false;
    try {
        if (dispatched)
            dispatchKeyPress(receiver, static_cast<QKeyEvent *>(event));
        // Handlers run before the event reaches the receiver, whatever the receiver then does with
        // it.
        result = QApplication::notify(receiver, event);
    } catch (const std::exception &) {
        // A std::exception from a handler or from delivery is caught and the event reported as not
        // handled.
        result = false;
    }
    if (dispatched)
        m_keyPressesInDelivery.removeOne(event);
    return result;
}
