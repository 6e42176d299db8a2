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
};

} // namespace ZK
