#pragma once

#include <QDebug>

namespace ZK {

// The one way to compose a log message. Produces the program's message form:
// the level digit and "|", then the items with no separator between them
// (QString items in double quotes, C strings and numbers as they are), then one
// trailing blank. The message goes through Qt's message handler (PWLog).
//
//   ZKLOG(0) << "Opening project:" << path;   // 0|Opening project:"/a/b.klpr"
class LogStream
{
public:
    explicit LogStream(int level, QtMsgType type = QtDebugMsg) : m_debug(type)
    {
        m_debug.nospace() << char('0' + level) << '|';
    }
    ~LogStream() { m_debug << ' '; }

    LogStream(const LogStream &) = delete;
    LogStream &operator=(const LogStream &) = delete;

    template <typename T>
    LogStream &operator<<(const T &value)
    {
        m_debug << value;
        return *this;
    }

private:
    QDebug m_debug;
};

} // namespace ZK

#define ZKLOG(level) ::ZK::LogStream(level)
#define ZKLOG_WARNING(level) ::ZK::LogStream(level, QtWarningMsg)
#define ZKLOG_CRITICAL(level) ::ZK::LogStream(level, QtCriticalMsg)
