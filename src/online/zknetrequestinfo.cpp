/*
 * Maps a request status to a translated message for the user; the parse and HTTP cases also show
 * the reply's status code and reason text.
 */
#include "zknetrequestinfo.h"

#include <QCoreApplication>

QString ZKNetRequestInfo::errorText() const
{
    switch (status) {
    case NoError: return QCoreApplication::translate("ZKNetRequestInfo", "No Error");
    case ConnectFailed: return QCoreApplication::translate("ZKNetRequestInfo", "Failed to connect to server");
    // A reply that arrived but could not be parsed still has an HTTP status, so the code and its
    // reason text are both shown.
    case ParseFailed:
        return QCoreApplication::translate("ZKNetRequestInfo",
                                           "Failed to parse response received from server\nHTTP Status: %1 (%2)")
            .arg(QString::number(httpStatus), httpStatusText);
    case HttpError:
        return QCoreApplication::translate("ZKNetRequestInfo", "HTTP Error: %1 (%2)")
            .arg(QString::number(httpStatus), httpStatusText);
    case ConnectionAborted: return QCoreApplication::translate("ZKNetRequestInfo", "Connection aborted");
    case CertificateInvalid:
        return QCoreApplication::translate("ZKNetRequestInfo", "Failed to validate server's certificate");
    case InsecureUrl:
        return QCoreApplication::translate("ZKNetRequestInfo",
                                           "The service address must begin with https://\n"
                                           "Plain http would send your password unprotected;\n"
                                           "it is allowed only for this computer.");
    // status is a plain qint32, so it can hold values outside the enum; those get an empty text
    // rather than a generic message.
    default: return QString();
    }
}
