/*
 * Turns the service's numeric error codes into translated texts and builds three forms of a
 * reply's error from its code and description. serverErrorMessage() is the common base: toError()
 * pairs it with the code as an error object, and errorText() puts the code in front of it as one
 * line of text.
 */
#include "zknetresponse.h"

#include <QCoreApplication>

// Codes 0 through 28 and 1000 have a text; any other code, negative ones included, gets an empty
// string, which the callers below embed as it is.
QString apiErrorText(int code)
{
    switch (code) {
    case 0: return QCoreApplication::translate("ZKNetResponse", "No Error");
    case 1: return QCoreApplication::translate("ZKNetResponse", "Invalid Params");
    case 2: return QCoreApplication::translate("ZKNetResponse", "Invalid Login");
    case 3: return QCoreApplication::translate("ZKNetResponse", "Invalid Session");
    case 4: return QCoreApplication::translate("ZKNetResponse", "Expired Session");
    case 5: return QCoreApplication::translate("ZKNetResponse", "S3 Upload Failure");
    case 6: return QCoreApplication::translate("ZKNetResponse", "AWS Error");
    case 7: return QCoreApplication::translate("ZKNetResponse", "Corrupted file");
    case 8: return QCoreApplication::translate("ZKNetResponse", "UUID Already exists");
    case 9: return QCoreApplication::translate("ZKNetResponse", "Incomplete File");
    case 10: return QCoreApplication::translate("ZKNetResponse", "DB Error");
    case 11: return QCoreApplication::translate("ZKNetResponse", "Invalid Action");
    case 12: return QCoreApplication::translate("ZKNetResponse", "Script Error");
    case 13: return QCoreApplication::translate("ZKNetResponse", "System Error");
    case 14: return QCoreApplication::translate("ZKNetResponse", "Invalid Permissions");
    case 15: return QCoreApplication::translate("ZKNetResponse", "No Record");
    case 16: return QCoreApplication::translate("ZKNetResponse", "Invalid Project ID");
    case 17: return QCoreApplication::translate("ZKNetResponse", "User File Already Exists");
    case 18: return QCoreApplication::translate("ZKNetResponse", "File UUID Already Exists");
    case 19: return QCoreApplication::translate("ZKNetResponse", "Invalid File ID");
    case 20: return QCoreApplication::translate("ZKNetResponse", "File ID/UUID Missmatch");
    case 21: return QCoreApplication::translate("ZKNetResponse", "Write Failure");
    case 22: return QCoreApplication::translate("ZKNetResponse", "Video Is In Use");
    case 23: return QCoreApplication::translate("ZKNetResponse", "Invalid Video ID");
    case 24: return QCoreApplication::translate("ZKNetResponse", "Video Unavailable");
    case 25: return QCoreApplication::translate("ZKNetResponse", "Invalid Passcode");
    case 26: return QCoreApplication::translate("ZKNetResponse", "Insufficient Credit");
    case 27: return QCoreApplication::translate("ZKNetResponse", "Invalid Product");
    case 28: return QCoreApplication::translate("ZKNetResponse", "Expired Passcode");
    case 1000: return QCoreApplication::translate("ZKNetResponse", "Undefined Error");
    default: return QString();
    }
}

QString ZKNetResponse::serverErrorMessage() const
{
    // An unknown code leaves the text part empty, e.g. code 42 yields "Server error: (42)".
    QString message = QCoreApplication::translate("ZKNetResponse", "Server error: %1(%2)").arg(apiErrorText(error), QString::number(error));
    // The description is added only when present, e.g. code 3 with errorDesc "token gone" gives
    // "Server error: Invalid Session(3) - token gone".
    if (!errorDesc.isEmpty())
        message += QStringLiteral(" - ") + errorDesc;
    return message;
}

ZK::Error ZKNetResponse::toError() const
{
    // The numeric code goes with the message as the error's code, so callers can branch on it
    // without parsing the text.
    return ZK::Error(serverErrorMessage(), error);
}

QString ZKNetResponse::errorText() const
{
    // The code appears twice, as a prefix and inside the message, e.g. "3 (Server error: Invalid
    // Session(3))".
    return QStringLiteral("%1 (%2)").arg(QString::number(error), serverErrorMessage());
}
