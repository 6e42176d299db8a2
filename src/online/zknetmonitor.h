#pragma once

struct ZKNetRequestInfo;

// Observer of every API request of the process (ZKNetInterface::addMonitor).
// Both calls come synchronously, in the thread that runs the request, with
// the client's own record; a monitor that keeps anything copies it and hands
// work to its own thread itself.
class ZKNetMonitor
{
public:
    virtual ~ZKNetMonitor() = default;

    virtual void onRequestStarted(const ZKNetRequestInfo &info) = 0;
    virtual void onRequestInfo(const ZKNetRequestInfo &info) = 0;
};
