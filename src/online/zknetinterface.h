#pragma once

#include <QObject>
#include <QString>

// Client of the online service's API.
class ZKNetInterface : public QObject
{
    Q_OBJECT

public:
    explicit ZKNetInterface(QObject *parent = nullptr);

    // Path of the communication log for the whole program; empty means none.
    // Every request to and response from the service is appended to it.
    static void setCommLogPath(const QString &absolutePath);
    static QString commLogPath();
};
