#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>

#include "zkbasenode.h"
#include "zkprojectstate.h"
#include "zktimelinegroup.h"

namespace ZKProject {

// The root of the model: the project's fields, its timelines and its working state.
class Project : public BaseNode
{
    Q_OBJECT

public:
    enum { Type = 58 };
    static constexpr int defaultMaxTextLineWidth = 2147483647;

    Project();
    ~Project() override;

    int type() const override { return Type; }
    bool copyFrom(const BaseNode *other) override;
    QString checksum(bool includeOpen) const override;

    // Every field to its default, the extracted embedded video removed unless this
    // is a working copy, the timelines deleted. No signal.
    void clear();
    void resetWithEmptyTimeline();
    bool isValid() const { return !title().isEmpty() && !id().isEmpty(); }

    int projectType() const { return m_projectType; }
    void setProjectType(int projectType, bool emitSignal = true);
    int maxTextLineWidth() const { return m_maxTextLineWidth; }
    void setMaxTextLineWidth(int width, bool emitSignal = true);
    qint64 onlineId() const { return m_onlineId; }
    void setOnlineId(qint64 onlineId) { m_onlineId = onlineId; }
    const Id &owner() const { return m_owner; }
    void setOwner(const Id &owner) { m_owner = owner; }
    const QString &title() const { return m_title; }
    void setTitle(const QString &title, bool emitSignal = true);
    const QString &description() const { return m_description; }
    void setDescription(const QString &description, bool emitSignal = true);
    int videoId() const { return m_videoId; }
    void setVideoId(int videoId, bool emitSignal = true);
    const QString &videoPath() const { return m_videoPath; }
    void setVideoPath(const QString &path, bool emitSignal = true);
    bool useRelativePath() const { return m_useRelativePath; }
    void setUseRelativePath(bool use) { m_useRelativePath = use; }
    const QList<Id> &timelineIds() const { return m_timelineIds; }
    void setTimelineIds(const QList<Id> &ids) { m_timelineIds = ids; }
    const QString &embeddedVideoPath() const { return m_embeddedVideoPath; }
    void setEmbeddedVideoPath(const QString &path) { m_embeddedVideoPath = path; }
    const QString &offlineUser() const { return m_offlineUser; }
    void setOfflineUser(const QString &user) { m_offlineUser = user; }
    // Timeline documents of the project file that could not be read, by the
    // timeline id the project lists them under, exactly as stored: they are
    // written back unchanged on save, so nothing is lost that a later version
    // or a repair could still read.
    const QHash<QString, QByteArray> &unreadTimelineDocuments() const { return m_unreadTimelineDocuments; }
    void setUnreadTimelineDocument(const QString &timelineId, const QByteArray &document)
    {
        m_unreadTimelineDocuments.insert(timelineId, document);
    }
    // The other entries of the project file that this program does not read
    // (timelines the project does not list, parts a later version adds), by
    // entry name, exactly as stored: written back unchanged on save.
    const QMap<QString, QByteArray> &unreadEntries() const { return m_unreadEntries; }
    void setUnreadEntry(const QString &name, const QByteArray &data) { m_unreadEntries.insert(name, data); }
    bool isWorkingCopy() const { return m_workingCopy; }
    void setWorkingCopy(bool workingCopy) { m_workingCopy = workingCopy; }

    TimelineGroup *timelines() { return &m_timelines; }
    const TimelineGroup *timelines() const { return &m_timelines; }
    State *state() { return &m_state; }
    const State *state() const { return &m_state; }

signals:
    void changed();
    void projectTypeChanged();

private:
    int m_projectType = 0;
    int m_maxTextLineWidth = defaultMaxTextLineWidth;
    qint64 m_onlineId = -1;
    Id m_owner;
    QString m_title;
    QString m_description;
    int m_videoId = -1;
    QString m_videoPath;
    bool m_useRelativePath = true;
    QList<Id> m_timelineIds;
    QString m_embeddedVideoPath;
    QString m_offlineUser;
    QHash<QString, QByteArray> m_unreadTimelineDocuments;
    QMap<QString, QByteArray> m_unreadEntries;
    bool m_workingCopy = false;
    // The state comes first: the group keeps a pointer to it.
    State m_state;
    TimelineGroup m_timelines;
};

} // namespace ZKProject
