#pragma once

#include <QString>

namespace ZK {

// Result of an operation: a message and a code, code 0 meaning success.
struct Error
{
    QString message;
    int code = 0;

    Error() = default;
    Error(const QString &errorMessage, int errorCode) : message(errorMessage), code(errorCode) {}

    bool isOk() const { return code == 0; }
    bool isError() const { return code != 0; }
    void clear() { message.clear(); code = 0; }
    // "Code: <code>   Desc: <message>", as error boxes and status texts show it.
    QString toString() const { return QStringLiteral("Code: %1   Desc: %2").arg(code).arg(message); }
};

} // namespace ZK
