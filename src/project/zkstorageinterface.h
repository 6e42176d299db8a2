#pragma once

#include <QObject>

#include "zkerror.h"

namespace ZKProject {

class Project;

// A place a project is saved to and loaded from (local file, FTP folder, online
// service). Keeps the error of the last operation.
class StorageInterface : public QObject
{
    Q_OBJECT

public:
    explicit StorageInterface(QObject *parent = nullptr) : QObject(parent) {}

    // onlyActiveUser: write only the active user's timeline.
    virtual bool save(Project *project, bool onlyActiveUser) = 0;
    // refresh: pull only what changed.
    virtual bool load(Project *project, bool refresh) = 0;

    // load(project, false) inside the project's busy bracket, the offline user
    // emptied first. A caller that set busy itself gets no state signals.
    bool loadProject(Project *project);
    // load(project, true) inside the busy bracket.
    bool refreshProject(Project *project);

    const ZK::Error &lastError() const { return m_lastError; }

    // A timeline id usable as a file or entry name inside a project's
    // timelines folder: not empty, no "/", "\", control characters, and not
    // "." or "..". Ids come from documents and services the program does not
    // control.
    static bool isPlainName(const QString &id);

protected:
    // User names of projects and timelines compare without regard to case.
    static bool sameUser(const QString &a, const QString &b)
    {
        return QString::compare(a, b, Qt::CaseInsensitive) == 0;
    }
    void setLastError(const QString &message, int code) { m_lastError = ZK::Error(message, code); }
    void clearLastError() { m_lastError.clear(); }

private:
    bool loadBusy(Project *project, bool refresh);

    ZK::Error m_lastError;
};

} // namespace ZKProject
