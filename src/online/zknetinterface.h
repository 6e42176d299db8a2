#pragma once

#include "zknetrequest.h"
#include "zknetresponse.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <json/value.h>

// Client of the online service's API.
class ZKNetInterface : public QObject
{
    Q_OBJECT

public:
    explicit ZKNetInterface(QObject *parent = nullptr);

    // The JSON body of the request: "action", the text parameters under their
    // lower-case names, id objects and lists; compact, members in byte order.
    static bool writeJsonRequest(const ZKNetRequest &request, QString &jsonText);
    // Fills the response from a reply text; returns whether the reply is a
    // valid one (a JSON object with at least one member and a readable
    // "error"). An invalid reply only sets valid to false.
    static bool parseJsonResponse(const QString &replyText, ZKNetResponse &response);
    // Fills the node's children (for an object) or value (text or integer)
    // from the JSON value; the map receives the object's scalar members and is
    // given only for the top level.
    static void jsonToNode(const Json::Value &value, QMap<QString, QString> *values, ZKNetNode &node);

    // Path of the communication log for the whole program; empty means none.
    // Every request to and response from the service is appended to it.
    static void setCommLogPath(const QString &absolutePath);
    static QString commLogPath();
};
