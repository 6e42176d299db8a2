/*
 * Resets, edits, copies and fingerprints the root project node. clear() brings every field to its
 * default inside one BulkChange scope and empties the timeline group, while
 * resetWithEmptyTimeline() keeps the project's own fields and replaces its timelines with one
 * fresh timeline. copyFrom() takes the fields and timelines of another Project. checksum() hashes
 * the project's fields together with the checksums of the active user's timelines.
 */
#include "zkproject.h"

#include "zkbulkchange.h"
#include "zktempfiles.h"
#include "zktimeline.h"
#include "zkutils.h"

namespace ZKProject {

// Declaration order builds m_state before m_timelines, so the group gets the address of a
// constructed state; clear() then sets every field to its default.
Project::Project() : m_timelines(&m_state) { clear(); }

Project::~Project() { clear(); }

void Project::clear()
{
    const BulkChange bulk;
    // The temp file must be removed here, before m_embeddedVideoPath is cleared below; a working
    // copy leaves the file in place.
    if (!m_workingCopy && !m_embeddedVideoPath.isEmpty() && isTempFile(m_embeddedVideoPath))
        removeTempFile(m_embeddedVideoPath);
    setId(Id());
    m_projectType = 0;
    m_maxTextLineWidth = defaultMaxTextLineWidth;
    m_onlineId = -1;
    m_owner = Id();
    m_title.clear();
    m_description.clear();
    m_videoId = -1;
    m_videoPath.clear();
    m_useRelativePath = true;
    m_timelineIds.clear();
    m_embeddedVideoPath.clear();
    m_offlineUser.clear();
    m_unreadTimelineDocuments.clear();
    m_unreadEntries.clear();
    m_state.setProjectFilePath(QString(), false);
    m_timelines.clear();
}

void Project::setProjectType(int projectType, bool emitSignal)
{
    m_projectType = projectType;
    if (emitSignal)
        emit projectTypeChanged();
}

void Project::setMaxTextLineWidth(int width, bool emitSignal)
{
    m_maxTextLineWidth = width;
    if (emitSignal)
        emit projectTypeChanged();
}

void Project::setTitle(const QString &title, bool emitSignal)
{
    m_title = title;
    if (emitSignal)
        emit changed();
}

void Project::setDescription(const QString &description, bool emitSignal)
{
    m_description = description;
    if (emitSignal)
        emit changed();
}

void Project::setVideoId(int videoId, bool emitSignal)
{
    m_videoId = videoId;
    if (emitSignal)
        emit changed();
}

void Project::setVideoPath(const QString &path, bool emitSignal)
{
    m_videoPath = path;
    if (emitSignal)
        emit changed();
}

bool Project::copyFrom(const BaseNode *other)
{
    if (!other || other->type() != Type)
        return false;
    const auto *project = static_cast<const Project *>(other);
    // Copying a project onto itself changes nothing and still counts as success.
    if (project == this)
        return true;
    // m_workingCopy and m_state are not copied, and no signal is emitted.
    m_maxTextLineWidth = project->m_maxTextLineWidth;
    m_projectType = project->m_projectType;
    m_useRelativePath = project->m_useRelativePath;
    setId(project->id());
    m_onlineId = project->m_onlineId;
    m_timelineIds = project->m_timelineIds;
    m_owner = project->m_owner;
    m_videoId = project->m_videoId;
    m_videoPath = project->m_videoPath;
    m_title = project->m_title;
    m_description = project->m_description;
    m_embeddedVideoPath = project->m_embeddedVideoPath;
    m_offlineUser = project->m_offlineUser;
    m_unreadTimelineDocuments = project->m_unreadTimelineDocuments;
    m_unreadEntries = project->m_unreadEntries;
    m_timelines.copyFrom(&project->m_timelines);
    return true;
}

void Project::resetWithEmptyTimeline()
{
    // Title, id and video fields stay; the project then lists exactly one timeline, with a new id
    // and default labels.
    m_owner = Id();
    m_timelineIds.clear();
    m_unreadTimelineDocuments.clear();
    m_unreadEntries.clear();
    m_timelines.clear();
    auto *timeline = new Timeline;
    timeline->setId(createId());
    timeline->createDefaultLabels();
    m_timelines.addTimeline(timeline, true);
    m_timelineIds << timeline->id();
}

QString Project::checksum(bool includeOpen) const
{
    QString text = id().text() + QString::number(m_videoId) + m_videoPath + QString::number(m_useRelativePath ? 1 : 0) +
                   m_title + m_embeddedVideoPath + m_description + QString::number(m_projectType) +
                   QString::number(m_maxTextLineWidth);
    // Only timelines whose owner matches the active user, ignoring case, count, so other users'
    // timelines leave the checksum unchanged.
    QList<Timeline *> own;
    for (Timeline *timeline : m_timelines.timelines())
        if (QString::compare(timeline->owner().text(), m_state.activeUser(), Qt::CaseInsensitive) == 0)
            own << timeline;
    // Sorting by id text makes the result independent of group order: timelines "b" then "a" add
    // a's checksum before b's.
    std::sort(own.begin(), own.end(),
              [](const Timeline *a, const Timeline *b) { return a->id().text() < b->id().text(); });
    for (const Timeline *timeline : std::as_const(own))
        text += timeline->checksum(includeOpen);
    return md5Hex(text);
}

} // namespace ZKProject
