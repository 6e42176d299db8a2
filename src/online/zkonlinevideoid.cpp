/*
 * Sends one videoGetLink request on a fresh network client to the session's service and blocks
 * until the reply comes. A non-empty URL from the reply is kept in the public url field, which
 * callers read after fetchLink returns true.
 */
#include "zkonlinevideoid.h"

#include "zknetinterface.h"
#include "zknetrequest.h"
#include "zksession.h"

ZKOnlineVideoId::ZKOnlineVideoId(QObject *parent) : QObject(parent) {}

ZKOnlineVideoId::~ZKOnlineVideoId() = default;

bool ZKOnlineVideoId::fetchLink(quint8 source, int lifetimeS, const QString &sessionId)
{
    // Checked before anything else, because the client's server URL comes from the session.
    if (!session || videoId == -1)
        return false;

    ZKNetInterface client;
    client.setServerUrl(session->serviceUrl());
    ZKNetRequest request; // no cache key: a link never comes from the response cache
    request.action = QStringLiteral("videoGetLink");
    request.params.insert(QStringLiteral("video_id"), QString::number(videoId));
    request.params.insert(QStringLiteral("sessid"), sessionId);
    request.params.insert(QStringLiteral("source"), QString::number(source));
    request.params.insert(QStringLiteral("duration"), QString::number(lifetimeS));

    const ZKNetRequestInfo *record = client.sendRequestAndWait(request);
    const bool answered = record && record->finished && record->status == ZKNetRequestInfo::NoError
                          && record->response.valid && record->response.error == 0;
    url = answered ? record->response.values.value(QStringLiteral("url")) : QString();
    return !url.isEmpty();
}
