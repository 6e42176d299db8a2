#pragma once

#include <QStringList>

#include "zkstorageinterface.h"

// The local project file (".klpr"): a package file in the own format holding
// "project.json", one "timelines/<id>.json" per timeline and, for a video that
// came embedded, "embvideo_<file name>" with the video bytes.
class ZKLocalFileStorage : public ZKProject::StorageInterface
{
    Q_OBJECT

public:
    explicit ZKLocalFileStorage(const QString &path = QString(), QObject *parent = nullptr);

    const QString &path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }

    // Refuses the only-active-user flag. The previous file is kept until the new
    // one is complete and on the disk; a save that cannot be written (a full
    // disk, no permission) leaves it byte for byte and no file of its own.
    // A failed save tells why in lastError(), for the user: what could not be
    // written or read, its path and the system's reason.
    bool save(ZKProject::Project *project, bool onlyActiveUser) override;
    // Refuses the refresh flag.
    bool load(ZKProject::Project *project, bool refresh) override;

    // What the user should know about the last load that did not stop it
    // (timelines missing, not listed or that could not be read, nodes given
    // new ids, entries not read, an embedded video not restored), one text
    // each; the caller shows them.
    const QStringList &loadWarnings() const { return m_loadWarnings; }
    // Why the last load failed, in words for the user (the file ends early,
    // its checksum does not match, which entry cannot be read); empty after
    // a load that succeeded.
    const QString &loadFailure() const { return m_loadFailure; }

    static QString projectEntryName() { return QStringLiteral("project.json"); }
    static QString timelineEntryName(const QString &timelineId);
    // The timeline id an entry name gives ("timelines/<id>.json"); empty for
    // any other entry and for an id that is not a plain name.
    static QString timelineIdOfEntry(const QString &entryName);
    static QString embeddedVideoPrefix() { return QStringLiteral("embvideo_"); }
    static QString legacyVideoEntryName() { return QStringLiteral("video.bin"); }

private:
    QString m_path;
    QStringList m_loadWarnings;
    QString m_loadFailure;
};
