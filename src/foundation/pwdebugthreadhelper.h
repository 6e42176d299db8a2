#pragma once

#include <QEvent>
#include <QObject>
#include <QString>

// A message on its way from the message handler to the line writer.
class DebugEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = QEvent::Type(1010);

    DebugEvent(int messageType, const QString &message)
        : QEvent(EventType), m_messageType(messageType), m_message(message)
    {
    }

    int messageType() const { return m_messageType; }
    const QString &message() const { return m_message; }

private:
    int m_messageType = 0;
    QString m_message;
};

// Lives in the interface thread and writes the posted messages.
class PWDebugThreadHelper : public QObject
{
    Q_OBJECT

public:
    using LineWriter = void (*)(int messageType, const QString &message);

    explicit PWDebugThreadHelper(QObject *parent = nullptr) : QObject(parent) {}

    void setLineWriter(LineWriter writer) { m_lineWriter = writer; }

    bool event(QEvent *event) override;

private:
    LineWriter m_lineWriter = nullptr;
};
