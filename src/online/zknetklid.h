#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace ZKNet {

// Id of an object of the online service: its numeric id and its uuid. The id
// is -1 while unknown; it is sent as JSON null then.
struct KLID
{
    qint64 id = -1;
    QString uuid;

    KLID() = default;
    KLID(qint64 numericId, const QString &uuidText) : id(numericId), uuid(uuidText) {}

    bool operator==(const KLID &other) const = default;
};

} // namespace ZKNet

Q_DECLARE_METATYPE(ZKNet::KLID)
