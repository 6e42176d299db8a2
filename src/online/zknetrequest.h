#pragma once

#include "zknetklid.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

// One request to the online service, filled in by the operations and written
// as a JSON object by ZKNetInterface::writeJsonRequest.
struct ZKNetRequest
{
    // Key of the reply in the response cache; empty: never cached.
    QString cacheKey;
    // Name of the service operation, sent as the member "action".
    QString action;
    // Text parameters; the member names are sent in lower case.
    QMap<QString, QString> params;
    // Online ids, each sent as {"id": id or null, "uuid": uuid}.
    QMap<QString, ZKNet::KLID> idParams;
    // Lists of online ids; an empty list is left out.
    QMap<QString, QList<ZKNet::KLID>> idListParams;
    // Lists of integers; an empty list is left out.
    QMap<QString, QList<qint32>> intListParams;
};

Q_DECLARE_METATYPE(ZKNetRequest)
