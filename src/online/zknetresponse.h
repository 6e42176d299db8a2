#pragma once

#include "zkerror.h"
#include "zknetnode.h"

#include <QMap>
#include <QString>

// The fixed English text of a service error code; empty for a code the
// service does not define.
QString apiErrorText(int code);

// A parsed reply of the online service (ZKNetInterface::parseJsonResponse).
struct ZKNetResponse
{
    // The reply was a JSON object with at least one member.
    bool valid = false;
    // The reply's "errorDesc"; empty when absent.
    QString errorDesc;
    // The service's error code "error"; 0 (success) when absent.
    qint32 error = 0;
    // The operation the service answered ("action"); empty when absent.
    QString action;
    // Every top-level text, integer or null member by its lower-case name,
    // as text; "action", "error" and "errorDesc" are not among them.
    QMap<QString, QString> values;
    // The whole reply as a tree.
    ZKNetNode root;

    // "Server error: <code text>(<code>)", followed by " - " and errorDesc
    // when that is not empty.
    QString serverErrorMessage() const;
    // The service's error as a result: serverErrorMessage() with the code.
    ZK::Error toError() const;
    // "<code> (<serverErrorMessage()>)".
    QString errorText() const;
};
