#pragma once

#include <QObject>
#include <QString>

class ZKSession;

// The link to an uploaded video: asks the service ("videoGetLink") for a URL
// of the video's bytes that stays usable for a limited time. The owner sets
// the video id and the session, then asks; callers ask for the original
// (source 1) first and, when that gives no URL, for source 0.
//
// The URL is a secret (it carries the service's signature): it is never
// written to a log line or shown in a message.
class ZKOnlineVideoId : public QObject
{
    Q_OBJECT

public:
    static constexpr quint8 kOriginalSource = 1;
    static constexpr quint8 kConvertedSource = 0;
    static constexpr int kLinkLifetimeS = 1800;

    explicit ZKOnlineVideoId(QObject *parent = nullptr);
    ~ZKOnlineVideoId() override;

    // Asks the service for the link with a client of its own and waits in a
    // nested event loop. True when the reply holds a non-empty "url", which
    // then is url(). Every answer without one (failed request, service error)
    // empties url(). Without a session or video id nothing is sent and url()
    // stays as it was.
    bool fetchLink(quint8 source, int lifetimeS, const QString &sessionId);

    qint64 videoId = -1;
    ZKSession *session = nullptr;
    QString url;
};
