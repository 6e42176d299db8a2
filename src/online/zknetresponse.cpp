#include "zknetresponse.h"

QString apiErrorText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("No Error");
    case 1: return QStringLiteral("Invalid Params");
    case 2: return QStringLiteral("Invalid Login");
    case 3: return QStringLiteral("Invalid Session");
    case 4: return QStringLiteral("Expired Session");
    case 5: return QStringLiteral("S3 Upload Failure");
    case 6: return QStringLiteral("AWS Error");
    case 7: return QStringLiteral("Corrupted file");
    case 8: return QStringLiteral("UUID Already exists");
    case 9: return QStringLiteral("Incomplete File");
    case 10: return QStringLiteral("DB Error");
    case 11: return QStringLiteral("Invalid Action");
    case 12: return QStringLiteral("Script Error");
    case 13: return QStringLiteral("System Error");
    case 14: return QStringLiteral("Invalid Permissions");
    case 15: return QStringLiteral("No Record");
    case 16: return QStringLiteral("Invalid Project ID");
    case 17: return QStringLiteral("User File Already Exists");
    case 18: return QStringLiteral("File UUID Already Exists");
    case 19: return QStringLiteral("Invalid File ID");
    case 20: return QStringLiteral("File ID/UUID Missmatch");
    case 21: return QStringLiteral("Write Failure");
    case 22: return QStringLiteral("Video Is In Use");
    case 23: return QStringLiteral("Invalid Video ID");
    case 24: return QStringLiteral("Video Unavailable");
    case 25: return QStringLiteral("Invalid Passcode");
    case 26: return QStringLiteral("Insufficient Credit");
    case 27: return QStringLiteral("Invalid Product");
    case 28: return QStringLiteral("Expired Passcode");
    case 1000: return QStringLiteral("Undefined Error");
    default: return QString();
    }
}

QString ZKNetResponse::serverErrorMessage() const
{
    QString message = QStringLiteral("Server error: %1(%2)").arg(apiErrorText(error), QString::number(error));
    if (!errorDesc.isEmpty())
        message += QStringLiteral(" - ") + errorDesc;
    return message;
}

ZK::Error ZKNetResponse::toError() const
{
    return ZK::Error(serverErrorMessage(), error);
}

QString ZKNetResponse::errorText() const
{
    return QStringLiteral("%1 (%2)").arg(QString::number(error), serverErrorMessage());
}
