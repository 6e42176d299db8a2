#include "zkjsonserializer.h"

#include <QCryptographicHash>

#include <algorithm>

#include "zkcompress.h"
#include "zkjson.h"
#include "zklabel.h"
#include "zkproject.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zktimeline.h"
#include "zkutterance.h"

using namespace ZKProject;

namespace {

const QByteArray compressedMagic = QByteArrayLiteral("CMP0");
constexpr int digestSize = 16;

QString timeText(double seconds) { return QString::number(seconds, 'f', 3); }

Json::Value utf8String(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return Json::Value(utf8.constData(), utf8.constData() + utf8.size());
}

void appendStrings(Json::Value &object, const char *key, QStringList texts)
{
    if (texts.isEmpty())
        return;
    std::sort(texts.begin(), texts.end());
    Json::Value array(Json::arrayValue);
    for (const QString &text : std::as_const(texts))
        array.append(utf8String(text));
    object[key] = array;
}

// The ids' texts in their order; no member when there are none.
void appendIds(Json::Value &object, const char *key, const QList<Id> &ids)
{
    if (ids.isEmpty())
        return;
    Json::Value array(Json::arrayValue);
    for (const Id &id : ids)
        array.append(utf8String(id.text()));
    object[key] = array;
}

// Every string element of an array member, in order.
QStringList stringElements(const Json::Value &object, const char *key)
{
    QStringList result;
    if (!object.isMember(key) || !object[key].isArray())
        return result;
    const Json::Value &array = object[key];
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
        if (array[i].isString())
            result << QString::fromStdString(array[i].asString());
    }
    return result;
}

const Json::Value &arrayMember(const Json::Value &object, const char *key)
{
    static const Json::Value none(Json::arrayValue);
    if (!object.isObject() || !object.isMember(key) || !object[key].isArray())
        return none;
    return object[key];
}

} // namespace

ZKJsonSerializer::ZKJsonSerializer(int mode) : m_mode(mode) {}

void ZKJsonSerializer::wrapCompressed(QByteArray &bytes) const
{
    if (m_mode != CompressedMode)
        return;
    const QByteArray payload = gCompress(bytes, 9);
    bytes = compressedMagic + QCryptographicHash::hash(payload, QCryptographicHash::Md5) + payload;
}

bool ZKJsonSerializer::unwrapCompressed(QByteArray &bytes)
{
    if (!bytes.startsWith(compressedMagic))
        return true;
    const QByteArray digest = bytes.mid(compressedMagic.size(), digestSize);
    bytes.remove(0, compressedMagic.size() + digestSize);
    if (QCryptographicHash::hash(bytes, QCryptographicHash::Md5) != digest)
        return false;
    bytes = gUncompress(bytes);
    return !bytes.isEmpty();
}

bool ZKJsonSerializer::readDocument(const QByteArray &input, const char *requiredKey, Json::Value &root)
{
    QByteArray bytes = input;
    unwrapCompressed(bytes); // whatever it answers, a damaged document fails below
    Json::Value parsed;
    if (!parseJsonText(bytes, parsed))
        return false;
    if (!parsed.isObject() || parsed.empty() || !parsed.isMember(requiredKey))
        return false;
    root.swap(parsed);
    return true;
}

QByteArray ZKJsonSerializer::finish(const Json::Value &root) const
{
    QByteArray bytes = QString::fromUtf8(jsonCompactText(root)).trimmed().toUtf8();
    wrapCompressed(bytes);
    return bytes;
}

bool ZKJsonSerializer::serializeProject(const Project *project, QByteArray &output)
{
    Json::Value root(Json::objectValue);
    setJsonString(root, "desc", project->description());
    setJsonString(root, "id", project->id().text());
    root["max_text_lw"] = Json::Int(project->maxTextLineWidth());
    setJsonString(root, "offlineUser", Id(project->offlineUser()).toString());
    root["online_id"] = Json::Int64(project->onlineId());
    setJsonString(root, "owner", project->owner().toString());
    root["project_type"] = Json::Int(project->projectType());
    appendIds(root, "timeline_ids", project->timelineIds());
    setJsonString(root, "title", project->title());
    setJsonString(root, "userelpath", project->useRelativePath() ? QStringLiteral("1") : QStringLiteral("0"));
    setJsonString(root, "video_id", QString::number(project->videoId()));
    setJsonString(root, "video_path", project->videoPath());
    output = finish(root);
    return true;
}

bool ZKJsonSerializer::parseProject(const QByteArray &input, Project *project)
{
    Json::Value root;
    if (!project || !readDocument(input, "id", root))
        return false;
    project->setId(Id(jsonValueString(root, "id")));
    project->setOwner(Id(jsonValueString(root, "owner")));
    project->setDescription(jsonValueString(root, "desc"), false);
    project->setProjectType(jsonValueString(root, "project_type", QStringLiteral("0")).toInt(), false);
    project->setMaxTextLineWidth(jsonValueString(root, "max_text_lw", QStringLiteral("80")).toInt(), false);
    emit project->projectTypeChanged();
    project->setVideoPath(jsonValueString(root, "video_path"), false);
    project->setUseRelativePath(jsonValueString(root, "userelpath", QStringLiteral("1")).toInt() != 0);
    QList<Id> timelineIds;
    for (const QString &text : jsonStringList(root, "timeline_ids"))
        timelineIds << Id(text);
    project->setTimelineIds(timelineIds);
    int videoId = jsonValueString(root, "video_id", QStringLiteral("-1")).toInt();
    project->setOnlineId(jsonValueString(root, "online_id", QStringLiteral("-1")).toLongLong());
    project->setOfflineUser(jsonValueString(root, "offlineUser"));
    if (videoId == 0)
        videoId = -1;
    project->setVideoId(videoId, false);
    project->setTitle(jsonValueString(root, "title"), false);
    emit project->changed();
    return true;
}

Json::Value ZKJsonSerializer::labelObject(const Label *label, bool withSortOrder, bool skipOpen)
{
    Json::Value object(Json::objectValue);
    setJsonString(object, "color", QString::number(label->color().rgba()));
    setJsonString(object, "desc", label->description());
    setJsonString(object, "id", label->id().text());
    setJsonString(object, "key", QString::number(label->key().unicode()));
    setJsonString(object, "name", label->name());
    Json::Value segments(Json::arrayValue);
    for (const Id &segmentId : label->segmentIds()) {
        const Segment *segment = label->segment(segmentId);
        if (skipOpen && !segment->isClosed())
            continue;
        Json::Value item(Json::objectValue);
        setJsonString(item, "desc", segment->description());
        setJsonString(item, "end", timeText(segment->end()));
        setJsonString(item, "id", segment->id().text());
        setJsonString(item, "start", timeText(segment->start()));
        segments.append(item);
    }
    if (!segments.empty())
        object["segments"] = segments;
    if (withSortOrder)
        setJsonString(object, "sortOrder", QString::number(label->sortOrder()));
    return object;
}

bool ZKJsonSerializer::serializeTimeline(const Timeline *timeline, QByteArray &output) const
{
    Json::Value root(Json::objectValue);
    setJsonString(root, "id", timeline->id().text());
    setJsonString(root, "owner", timeline->owner().toString());
    setJsonString(root, "isBlind", timeline->isBlind() ? QStringLiteral("1") : QStringLiteral("0"));

    Json::Value labels(Json::arrayValue);
    for (const Id &labelId : timeline->labelIds()) {
        const Label *label = timeline->label(labelId);
        if (label->isDrawingLabel())
            continue;
        labels.append(labelObject(label, true, m_skipOpenSegments));
    }
    if (!labels.empty())
        root["labels"] = labels;

    Json::Value utterances(Json::arrayValue);
    for (const Id &utteranceId : timeline->utteranceIds()) {
        const Utterance *utterance = timeline->utterance(utteranceId);
        Json::Value item(Json::objectValue);
        setJsonString(item, "endTime", timeText(utterance->end()));
        setJsonString(item, "id", utterance->id().text());
        setJsonString(item, "speaker", utterance->speaker());
        setJsonString(item, "startTime", timeText(utterance->start()));
        setJsonString(item, "text", utterance->text());
        utterances.append(item);
    }
    if (!utterances.empty())
        root["utterances"] = utterances;

    Json::Value groups(Json::arrayValue);
    for (const Id &groupId : timeline->segmentGroupIds()) {
        const SegmentGroup *group = timeline->segmentGroup(groupId);
        Json::Value item(Json::objectValue);
        setJsonString(item, "id", group->id().text());
        setJsonString(item, "name", group->name());
        appendIds(item, "segids", group->segmentIds());
        groups.append(item);
    }
    if (!groups.empty())
        root["segment_groups"] = groups;

    appendStrings(root, "hidden_segments", timeline->hiddenSegmentIds().values());
    appendStrings(root, "hidden_labels", timeline->hiddenLabelIds().values());
    appendStrings(root, "hidden_utterances", timeline->hiddenUtteranceIds().values());
    QStringList users;
    for (const Id &user : timeline->hiddenUtteranceUsers())
        users << user.toString();
    appendStrings(root, "hidden_uttusers", users);

    Json::Value attachments(Json::arrayValue);
    for (const QString &key : timeline->binaryDataKeys()) {
        Json::Value item(Json::objectValue);
        setJsonString(item, "data", QString::fromLatin1(timeline->binaryData(key).toBase64()));
        setJsonString(item, "key", key);
        attachments.append(item);
    }
    if (!attachments.empty())
        root["binary_data"] = attachments;

    output = finish(root);
    return true;
}

bool ZKJsonSerializer::serializeTimelineFile(const Timeline *timeline, QByteArray &output) const
{
    Json::Value root;
    Json::Value labels(Json::arrayValue);
    for (const Label *label : timeline->labels())
        labels.append(labelObject(label, false, false));
    if (!labels.empty())
        root["labels"] = labels;
    output = finish(root);
    return true;
}

void ZKJsonSerializer::applyLabelDetails(const Json::Value &object, Label *label)
{
    label->setDescription(jsonValueString(object, "desc"));
    label->setName(jsonValueString(object, "name"));
    label->setKey(QChar(ushort(jsonValueString(object, "key").toInt() & 0xFFFF)));
    label->setColor(QColor::fromRgba(jsonValueString(object, "color").toUInt()));
}

void ZKJsonSerializer::readSegments(const Json::Value &object, Label *label, bool reuseExisting)
{
    const Json::Value &segments = arrayMember(object, "segments");
    for (Json::ArrayIndex i = 0; i < segments.size(); ++i) {
        const Json::Value &item = segments[i];
        if (!item.isObject())
            continue;
        const QString segmentId = jsonValueString(item, "id");
        if (segmentId.isEmpty())
            continue;
        Segment *segment = reuseExisting ? label->segment(Id(segmentId)) : nullptr;
        if (!segment)
            segment = label->addSegment(Id(segmentId));
        if (!segment)
            continue; // the same id twice in one label
        segment->setDescription(jsonValueString(item, "desc"));
        segment->setStart(jsonValueString(item, "start").toDouble());
        segment->setEnd(jsonValueString(item, "end").toDouble());
    }
}

bool ZKJsonSerializer::parseTimeline(const QByteArray &input, Timeline *timeline) const
{
    if (!timeline)
        return false;
    {
        const Timeline blank;
        timeline->copyFrom(&blank);
    }
    Json::Value root;
    if (!readDocument(input, "id", root))
        return false;

    timeline->setId(Id(jsonValueString(root, "id")));
    timeline->setOwner(Id(jsonValueString(root, "owner")));
    timeline->setBlind(jsonValueString(root, "isBlind").toInt() != 0);

    const Json::Value &labels = arrayMember(root, "labels");
    for (Json::ArrayIndex i = 0; i < labels.size(); ++i) {
        const Json::Value &item = labels[i];
        if (!item.isObject())
            continue;
        const QString labelId = jsonValueString(item, "id");
        if (labelId.isEmpty())
            continue;
        Label *label = timeline->addLabel(Id(labelId));
        if (!label)
            continue; // the same id twice
        applyLabelDetails(item, label);
        label->setSortOrder(jsonValueString(item, "sortOrder").toInt());
        readSegments(item, label, false);
    }

    const Json::Value &utterances = arrayMember(root, "utterances");
    for (Json::ArrayIndex i = 0; i < utterances.size(); ++i) {
        const Json::Value &item = utterances[i];
        const QString utteranceId = jsonValueString(item, "id");
        if (utteranceId.isEmpty())
            continue;
        Utterance *utterance = timeline->addUtterance(Id(utteranceId));
        if (!utterance)
            continue;
        utterance->setText(jsonValueString(item, "text"));
        utterance->setSpeaker(jsonValueString(item, "speaker"));
        utterance->setStart(jsonValueString(item, "startTime").toDouble());
        utterance->setEnd(jsonValueString(item, "endTime").toDouble());
    }

    const Json::Value &groups = arrayMember(root, "segment_groups");
    for (Json::ArrayIndex i = 0; i < groups.size(); ++i) {
        const Json::Value &item = groups[i];
        const QString groupId = jsonValueString(item, "id");
        if (groupId.isEmpty())
            continue;
        SegmentGroup *group = timeline->addSegmentGroup(Id(groupId));
        if (!group)
            continue;
        group->setName(jsonValueString(item, "name"));
        QList<Id> segmentIds;
        for (const QString &segmentId : stringElements(item, "segids"))
            if (!segmentId.isEmpty())
                segmentIds << Id(segmentId);
        group->setSegmentIds(segmentIds);
    }

    timeline->clearHiddenSets();
    for (const QString &id : stringElements(root, "hidden_segments"))
        timeline->hideSegment(Id(id));
    for (const QString &id : stringElements(root, "hidden_labels"))
        timeline->hideLabel(Id(id));
    for (const QString &id : stringElements(root, "hidden_utterances"))
        timeline->hideUtterance(Id(id));
    for (const QString &user : stringElements(root, "hidden_uttusers"))
        timeline->hideUtteranceUser(Id(user));

    const Json::Value &attachments = arrayMember(root, "binary_data");
    for (Json::ArrayIndex i = 0; i < attachments.size(); ++i) {
        const Json::Value &item = attachments[i];
        const QString key = jsonValueString(item, "key");
        const QByteArray data = QByteArray::fromBase64(jsonValueString(item, "data").toLatin1());
        if (!key.isEmpty() && !data.isEmpty())
            timeline->setBinaryData(key, data);
    }
    return true;
}

bool ZKJsonSerializer::parseTimelineFile(const QByteArray &input, Timeline *timeline) const
{
    Json::Value root;
    if (!timeline || !readDocument(input, "labels", root))
        return false;
    const Json::Value &labels = arrayMember(root, "labels");
    if (labels.empty())
        return false;
    int merged = 0;
    for (Json::ArrayIndex i = 0; i < labels.size(); ++i) {
        const Json::Value &item = labels[i];
        if (!item.isObject())
            continue;
        const QString labelId = jsonValueString(item, "id");
        if (labelId.isEmpty())
            continue;
        Label *label = timeline->label(Id(labelId));
        if (!label)
            label = timeline->addLabel(Id(labelId));
        if (!label)
            continue;
        applyLabelDetails(item, label);
        readSegments(item, label, true);
        ++merged;
    }
    return merged > 0;
}
