#pragma once

#include "zknetrequest.h"
#include "zknetresponse.h"

#include <QAbstractSocket>
#include <QMetaType>
#include <QPointer>
#include <QString>

// One request sent by a ZKNetInterface: the request, the parsed reply, the
// reply's HTTP status and the request status, copied as a whole.
struct ZKNetRequestInfo
{
    // Request statuses.
    enum Status {
        NoError = 0,         // a reply with HTTP status 200 was parsed
        ConnectFailed = 1,   // no connection could be made
        ParseFailed = 2,     // a reply arrived but is not a valid reply
        HttpError = 3,       // a valid reply with an HTTP status other than 200
        ConnectionAborted = 4, // the connection closed before a complete reply
        CertificateInvalid = 5, // the TLS handshake failed
        InsecureUrl = 6         // plain http towards another computer, not sent
    };

    qint32 id = 0;
    QString url;
    bool finished = false;
    ZKNetRequest request;
    // The connection; empty once the socket is gone, and in copies that
    // leave the request's thread (the socket belongs to that thread).
    QPointer<QAbstractSocket> socket;
    ZKNetResponse response;
    qint32 httpStatus = 0;
    QString httpStatusText;
    qint32 status = NoError;

    // The fixed text of the status; empty for an unknown status.
    QString errorText() const;
};

Q_DECLARE_METATYPE(ZKNetRequestInfo)
