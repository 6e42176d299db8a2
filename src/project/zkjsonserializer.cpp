/*
 * Turns projects and timelines into the JSON documents stored for them and reads those documents
 * back into model objects. Writing goes through ZKJsonWriter with members in ascending key order.
 * finish() then trims the text and, in compressed mode, wraps it as magic, the MD5 digest of the
 * payload and the gCompress output. Reading reverses this: readDocument unwraps, parses and
 * requires one key, then the apply and read methods fill the model through its setters. When a
 * KeptTexts object is set, it carries label texts and the utterance array from one timeline
 * serialization to the next, and they are reused while content versions match.
 */
#include "zkjsonserializer.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "zkcompress.h"
#include "zkjson.h"
#include "zkjsonwriter.h"
#include "zklabel.h"
#include "zkproject.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zktimeline.h"
#include "zkutterance.h"

using namespace ZKProject;

namespace {

// Four bytes that mark a compressed document; documents without them are read as plain text.
const QByteArray compressedMagic = QByteArrayLiteral("CMP0");
// Size in bytes of an MD5 digest.
constexpr int digestSize = 16;

// Times as the documents hold them: exactly three decimals; or, exact, the
// shortest plain decimal that reads back as the same number.
QByteArray timeText(double seconds, bool exact = false)
{
    // The default form always keeps three decimals, so 1.23456 gives "1.235". Non-finite values
    // also take this form, even when exact.
    if (!exact || !std::isfinite(seconds))
        return QByteArray::number(seconds, 'f', 3);
    // Shortest fixed notation can run to hundreds of digits, for example 1e300 written out in
    // full, hence the large buffer. A failed conversion falls back to three decimals.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QByteArray::number(seconds, 'f', 3);
    return QByteArray(text, qsizetype(result.ptr - text));
}

// An array of the texts in ascending order; no member when there are none.
void writeSortedStrings(ZKJsonWriter &writer, const char *key, QStringList texts)
{
    if (texts.isEmpty())
        return;
    // Sorting makes the bytes independent of the order the texts come in, so equal content gives
    // equal documents.
    std::sort(texts.begin(), texts.end());
    writer.key(key);
    writer.beginArray();
    for (const QString &text : std::as_const(texts))
        writer.string(text);
    writer.endArray();
}

// The ids' texts in their order; no member when there are none.
void writeIds(ZKJsonWriter &writer, const char *key, const QList<Id> &ids)
{
    if (ids.isEmpty())
        return;
    writer.key(key);
    writer.beginArray();
    for (const Id &id : ids)
        writer.string(id.text());
    writer.endArray();
}


// The array member, or an empty array. Arrays are walked with iterators: an
// element found by its index is looked up in the array's tree.
const Json::Value &arrayMember(const Json::Value &object, const char *key)
{
    // The empty array is static, so the reference returned stays valid after the call.
    static const Json::Value none(Json::arrayValue);
    const Json::Value *value = object.isObject() ? object.find(key, key + std::strlen(key)) : nullptr;
    return value && value->isArray() ? *value : none;
}

// Every string element of an array member, in order.
QStringList stringElements(const Json::Value &object, const char *key)
{
    QStringList result;
    for (const Json::Value &element : arrayMember(object, key)) {
        if (element.isString()) {
            const char *begin = nullptr;
            const char *end = nullptr;
            element.getString(&begin, &end);
            result << textFromUtf8(QByteArrayView(begin, end));
        }
    }
    return result;
}

// Adds a node under its stored id through `add`, or under a new id when that
// one is not usable (missing, empty, or already given to an earlier node of
// its kind), counting those in `renewed`: a node left out would be gone from
// the file at the next save. Null only when `add` refuses a new id too.
template <typename Add>
auto addWithUsableId(const QString &storedId, const Add &add, int &renewed)
{
    // An empty stored id goes straight to a new id without trying it first.
    auto *node = storedId.isEmpty() ? nullptr : add(Id(storedId));
    if (!node) {
        // Id() asks add for a new id; only a node made this way counts as renewed.
        node = add(Id());
        if (node)
            ++renewed;
    }
    return node;
}

} // namespace

ZKJsonSerializer::ZKJsonSerializer(int mode) : m_mode(mode) {}

void ZKJsonSerializer::wrapCompressed(QByteArray &bytes) const
{
    if (m_mode != CompressedMode)
        return;
    const QByteArray payload = gCompress(bytes, m_compressionLevel);
    // The layout is "CMP0", then the 16-byte MD5 digest of the compressed payload, then the
    // payload itself. The digest covers only the payload.
    bytes = compressedMagic + QCryptographicHash::hash(payload, QCryptographicHash::Md5) + payload;
}

qint64 ZKJsonSerializer::statedTextSize(const QByteArray &bytes)
{
    // A plain document, or one too short for magic, digest and the shortest compressed stream,
    // answers -1.
    if (!bytes.startsWith(compressedMagic) || bytes.size() < compressedMagic.size() + digestSize + 18)
        return -1;
    // The last four bytes, read little-endian, give the text size that the stream states.
    return qFromLittleEndian<quint32>(bytes.constData() + bytes.size() - 4);
}

bool ZKJsonSerializer::unwrapCompressed(QByteArray &bytes, qsizetype maxInflatedBytes)
{
    // Uncompressed text passes unchanged and counts as success.
    if (!bytes.startsWith(compressedMagic))
        return true;
    const QByteArray digest = bytes.mid(compressedMagic.size(), digestSize);
    // Magic and digest are stripped before hashing, since the digest covers only the payload.
    bytes.remove(0, compressedMagic.size() + digestSize);
    // A damaged payload fails here before any inflation is tried.
    if (QCryptographicHash::hash(bytes, QCryptographicHash::Md5) != digest)
        return false;
    bytes = gUncompress(bytes, maxInflatedBytes);
    // An empty inflated result counts as failure.
    return !bytes.isEmpty();
}

bool ZKJsonSerializer::readDocument(const QByteArray &input, const char *requiredKey, Json::Value &root,
                                    qsizetype maxInflatedBytes)
{
    // Works on a copy, so the caller's input stays as it was given.
    QByteArray bytes = input;
    unwrapCompressed(bytes, maxInflatedBytes); // whatever it answers, a damaged document fails below
    Json::Value parsed;
    if (!parseJsonText(bytes, parsed))
        return false;
    // A document must be a non-empty object holding the required key. Projects and timelines need
    // "id"; timeline files need "labels".
    if (!parsed.isObject() || parsed.empty() || !parsed.isMember(requiredKey))
        return false;
    root.swap(parsed);
    return true;
}

QByteArray ZKJsonSerializer::finish(QByteArray text) const
{
    // The text is kept as UTF-8 trimmed of white space at both ends; the writer
    // makes valid UTF-8 without such white space, which that leaves as it is.
    if (!text.isValidUtf8() || text.isEmpty() || QChar::isSpace(uchar(text.front())) ||
        QChar::isSpace(uchar(text.back())))
        text = QString::fromUtf8(text).trimmed().toUtf8();
    // Trimming comes before wrapping, so the compressed payload holds the trimmed text.
    wrapCompressed(text);
    return text;
}

bool ZKJsonSerializer::serializeProject(const Project *project, QByteArray &output)
{
    // Stores the project's own video path; the three-argument form lets a caller store a different
    // path.
    return serializeProject(project, output, project->videoPath());
}

bool ZKJsonSerializer::serializeProject(const Project *project, QByteArray &output, const QString &videoPath) const
{
    ZKJsonWriter writer;
    writer.beginObject();
    writer.key("desc");
    writer.string(project->description());
    writer.key("id");
    writer.string(project->id().text());
    writer.key("max_text_lw");
    writer.integer(project->maxTextLineWidth());
    writer.key("offlineUser");
    writer.string(Id(project->offlineUser()).toString());
    writer.key("online_id");
    writer.integer(project->onlineId());
    writer.key("owner");
    writer.string(project->owner().toString());
    writer.key("project_type");
    writer.integer(project->projectType());
    // When the project has no timelines, timeline_ids is left out, and the keys stay in ascending
    // order.
    writeIds(writer, "timeline_ids", project->timelineIds());
    writer.key("title");
    writer.string(project->title());
    writer.key("userelpath");
    writer.plainString(project->useRelativePath() ? "1" : "0");
    writer.key("video_id");
    writer.plainString(QByteArray::number(project->videoId()));
    writer.key("video_path");
    writer.string(videoPath);
    writer.endObject();
    output = finish(writer.take());
    return true;
}

bool ZKJsonSerializer::parseProject(const QByteArray &input, Project *project)
{
    Json::Value root;
    // A null project fails before any parsing.
    if (!project || !readDocument(input, "id", root))
        return false;
    applyProjectDocument(root, project);
    return true;
}

void ZKJsonSerializer::applyProjectDocument(const Json::Value &root, Project *project) const
{
    project->setId(Id(jsonValueString(root, "id")));
    project->setOwner(Id(jsonValueString(root, "owner")));
    project->setDescription(jsonValueString(root, "desc"), false);
    // Missing members take defaults: project type 0, line width 80, relative paths on, and -1 for
    // both ids.
    project->setProjectType(jsonValueString(root, "project_type", QStringLiteral("0")).toInt(), false);
    project->setMaxTextLineWidth(jsonValueString(root, "max_text_lw", QStringLiteral("80")).toInt(), false);
    // projectTypeChanged is emitted here explicitly, once the project type and the line width are
    // both set.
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
    // A stored video id of 0 is read as -1, the same as a missing one.
    if (videoId == 0)
        videoId = -1;
    project->setVideoId(videoId, false);
    project->setTitle(jsonValueString(root, "title"), false);
    // One changed() signal follows once every field is set.
    emit project->changed();
}

void ZKJsonSerializer::writeLabel(ZKJsonWriter &writer, const Label *label, bool withSortOrder, bool skipOpen,
                                  bool exactTimes)
{
    writer.beginObject();
    writer.key("color");
    // The colour is written as its unsigned ARGB number: opaque red gives 4294901760.
    // applyLabelDetails reads it back through toUInt.
    writer.plainString(QByteArray::number(label->color().rgba()));
    writer.key("desc");
    writer.string(label->description());
    writer.key("id");
    writer.string(label->id().text());
    writer.key("key");
    // The shortcut key is stored as its UTF-16 code unit number.
    writer.plainString(QByteArray::number(label->key().unicode()));
    writer.key("name");
    writer.string(label->name());
    bool anySegment = false;
    for (const Segment *segment : label->segments()) {
        // With skipOpen, segments that are not yet closed are left out. The "segments" key is
        // opened only at the first segment written, so a label with none has no such member.
        if (skipOpen && !segment->isClosed())
            continue;
        if (!anySegment) {
            writer.key("segments");
            writer.beginArray();
            anySegment = true;
        }
        writer.beginObject();
        writer.key("desc");
        writer.string(segment->description());
        writer.key("end");
        writer.plainString(timeText(segment->end(), exactTimes));
        writer.key("id");
        writer.string(segment->id().text());
        writer.key("start");
        writer.plainString(timeText(segment->start(), exactTimes));
        writer.endObject();
    }
    if (anySegment)
        writer.endArray();
    // Timeline files leave out sortOrder.
    if (withSortOrder) {
        writer.key("sortOrder");
        writer.plainString(QByteArray::number(label->sortOrder()));
    }
    writer.endObject();
}

bool ZKJsonSerializer::serializeTimeline(const Timeline *timeline, QByteArray &output) const
{
    // Members in ascending order of their keys, as the document holds them.
    ZKJsonWriter writer;
    // Reserving the last document's size plus an eighth avoids regrowing the buffer when the
    // timeline changed little since the previous call.
    if (m_keptTexts)
        writer.bytes().reserve(m_keptTexts->m_lastDocumentBytes + m_keptTexts->m_lastDocumentBytes / 8);
    writer.beginObject();

    const QStringList keys = timeline->binaryDataKeys();
    if (!keys.isEmpty()) {
        writer.key("binary_data");
        writer.beginArray();
        for (const QString &key : keys) {
            writer.beginObject();
            writer.key("data");
            // Base64 text needs no escaping.
            writer.plainString(timeline->binaryData(key).toBase64());
            writer.key("key");
            writer.string(key);
            writer.endObject();
        }
        writer.endArray();
    }

    writeSortedStrings(writer, "hidden_labels", timeline->hiddenLabelIds().values());
    writeSortedStrings(writer, "hidden_segments", timeline->hiddenSegmentIds().values());
    writeSortedStrings(writer, "hidden_utterances", timeline->hiddenUtteranceIds().values());
    QStringList users;
    for (const Id &user : timeline->hiddenUtteranceUsers())
        users << user.toString();
    writeSortedStrings(writer, "hidden_uttusers", users);

    writer.key("id");
    writer.string(timeline->id().text());
    writer.key("isBlind");
    writer.plainString(timeline->isBlind() ? "1" : "0");

    bool anyLabel = false;
    QHash<const Label *, KeptTexts::Text> written;
    for (const Label *label : timeline->labels()) {
        // Drawing labels are not written into the document.
        if (label->isDrawingLabel())
            continue;
        if (!anyLabel) {
            writer.key("labels");
            writer.beginArray();
            anyLabel = true;
        }
        if (!m_keptTexts) {
            writeLabel(writer, label, true, m_skipOpenSegments, m_exactTimes);
            continue;
        }
        const auto kept = m_keptTexts->m_labels.constFind(label);
        KeptTexts::Text text;
        // A kept text is reused only while the label's content version equals the one it was
        // written at. Any change to the label or to one of its segments gives it a new version
        // through its container.
        if (kept != m_keptTexts->m_labels.cend() && kept->contentVersion == label->contentVersion()) {
            text = *kept;
        } else {
            ZKJsonWriter labelWriter;
            writeLabel(labelWriter, label, true, m_skipOpenSegments, m_exactTimes);
            text = KeptTexts::Text{label->contentVersion(), labelWriter.take()};
        }
        writer.raw(text.json);
        // written collects texts for exactly the labels of this document, whether reused or fresh.
        written.insert(label, text);
    }
    if (anyLabel)
        writer.endArray();
    // Only the labels of this document are kept.
    if (m_keptTexts)
        m_keptTexts->m_labels = std::move(written);

    writer.key("owner");
    writer.string(timeline->owner().toString());

    const QList<SegmentGroup *> groups = timeline->segmentGroups();
    if (!groups.isEmpty()) {
        writer.key("segment_groups");
        writer.beginArray();
        for (const SegmentGroup *group : groups) {
            writer.beginObject();
            writer.key("id");
            writer.string(group->id().text());
            writer.key("name");
            writer.string(group->name());
            // A group with no segment ids gets no segids member.
            writeIds(writer, "segids", group->segmentIds());
            writer.endObject();
        }
        writer.endArray();
    }

    const QList<Utterance *> utterances = timeline->utterances();
    if (!utterances.isEmpty()) {
        writer.key("utterances");
        // The utterance array is kept as a whole. It is reused only when the list of utterance
        // pointers and their versions matches element for element, so an added, removed, reordered
        // or edited utterance rewrites it.
        QList<std::pair<const Utterance *, quint64>> versions;
        if (m_keptTexts) {
            versions.reserve(utterances.size());
            for (const Utterance *utterance : utterances)
                versions.append({utterance, utterance->contentVersion()});
        }
        if (m_keptTexts && versions == m_keptTexts->m_utteranceVersions) {
            writer.raw(m_keptTexts->m_utterances);
        } else {
            ZKJsonWriter array;
            array.beginArray();
            for (const Utterance *utterance : utterances) {
                array.beginObject();
                array.key("endTime");
                array.plainString(timeText(utterance->end(), m_exactTimes));
                array.key("id");
                array.string(utterance->id().text());
                array.key("speaker");
                array.string(utterance->speaker());
                array.key("startTime");
                array.plainString(timeText(utterance->start(), m_exactTimes));
                array.key("text");
                array.string(utterance->text());
                array.endObject();
            }
            array.endArray();
            // bytes() is written into the document first; take() then hands the same bytes over to
            // the kept texts.
            writer.raw(array.bytes());
            if (m_keptTexts) {
                m_keptTexts->m_utteranceVersions = std::move(versions);
                m_keptTexts->m_utterances = array.take();
            }
        }
    }

    writer.endObject();
    if (m_keptTexts)
        m_keptTexts->m_lastDocumentBytes = writer.bytes().size();
    output = finish(writer.take());
    return true;
}

bool ZKJsonSerializer::serializeTimelineFile(const Timeline *timeline, QByteArray &output) const
{
    const QList<Label *> labels = timeline->labels();
    ZKJsonWriter writer;
    if (labels.isEmpty()) {
        // A timeline without labels is written as the single value null, which parseTimelineFile
        // then refuses, since it is not an object.
        writer.null();
    } else {
        writer.beginObject();
        writer.key("labels");
        writer.beginArray();
        for (const Label *label : labels)
            writeLabel(writer, label, false, false);
        writer.endArray();
        writer.endObject();
    }
    output = finish(writer.take());
    return true;
}

void ZKJsonSerializer::applyLabelDetails(const Json::Value &object, Label *label)
{
    label->setDescription(jsonValueString(object, "desc"));
    label->setName(jsonValueString(object, "name"));
    // Only the low 16 bits of the stored number make the key: 65601 gives 0x41, 'A'.
    label->setKey(QChar(ushort(jsonValueString(object, "key").toInt() & 0xFFFF)));
    // A missing colour reads as 0, fully transparent black.
    label->setColor(QColor::fromRgba(jsonValueString(object, "color").toUInt()));
}

int ZKJsonSerializer::readSegments(const Json::Value &object, Label *label, bool reuseExisting)
{
    int renewed = 0;
    for (const Json::Value &item : arrayMember(object, "segments")) {
        if (!item.isObject())
            continue;
        const QString segmentId = jsonValueString(item, "id");
        Segment *segment = nullptr;
        if (reuseExisting) {
            // A merge goes by id: a segment without one has nothing to merge with.
            if (segmentId.isEmpty())
                continue;
            // An existing segment with that id is updated in place; otherwise a segment is added
            // under that id. An id that is refused skips the item.
            segment = label->segment(Id(segmentId));
            if (!segment)
                segment = label->addSegment(Id(segmentId));
            if (!segment)
                continue;
        } else {
            // When not merging, an empty or already used id gets a new id, and that segment counts
            // as renewed.
            segment = addWithUsableId(segmentId, [label](const Id &id) { return label->addSegment(id); }, renewed);
            if (!segment)
                continue;
        }
        segment->setDescription(jsonValueString(item, "desc"));
        segment->setStart(jsonValueDouble(item, "start"));
        segment->setEnd(jsonValueDouble(item, "end"));
    }
    return renewed;
}

bool ZKJsonSerializer::parseTimeline(const QByteArray &input, Timeline *timeline) const
{
    if (!timeline)
        return false;
    {
        // The timeline is emptied before reading, so a document that fails to read leaves it empty
        // rather than holding its old content.
        const Timeline blank;
        timeline->copyFrom(&blank);
    }
    Json::Value root;
    if (!readDocument(input, "id", root))
        return false;
    readTimelineContent(root, timeline);
    return true;
}

int ZKJsonSerializer::applyTimelineDocument(const Json::Value &root, Timeline *timeline) const
{
    {
        const Timeline blank;
        timeline->copyFrom(&blank);
    }
    // Returns how many nodes got a new id; parseTimeline drops that count.
    return readTimelineContent(root, timeline);
}

int ZKJsonSerializer::readTimelineContent(const Json::Value &root, Timeline *timeline)
{
    timeline->setId(Id(jsonValueString(root, "id")));
    timeline->setOwner(Id(jsonValueString(root, "owner")));
    timeline->setBlind(jsonValueString(root, "isBlind").toInt() != 0);

    // Labels, segments, utterances and groups without a usable id are read
    // with a new one.
    int renewed = 0;

    const Json::Value &labels = arrayMember(root, "labels");
    // Labels and their segments are counted to reserve room before any node is added. For example,
    // three labels with 4, 0 and 2 segments reserve 9.
    qsizetype nodes = labels.size();
    for (const Json::Value &item : labels)
        nodes += arrayMember(item, "segments").size();
    timeline->reserveNodes(nodes);
    for (const Json::Value &item : labels) {
        if (!item.isObject())
            continue;
        Label *label = addWithUsableId(
            jsonValueString(item, "id"), [timeline](const Id &id) { return timeline->addLabel(id); }, renewed);
        if (!label)
            continue;
        applyLabelDetails(item, label);
        // A missing sortOrder reads as 0.
        label->setSortOrder(jsonValueString(item, "sortOrder").toInt());
        renewed += readSegments(item, label, false);
    }

    for (const Json::Value &item : arrayMember(root, "utterances")) {
        if (!item.isObject())
            continue;
        Utterance *utterance = addWithUsableId(
            jsonValueString(item, "id"), [timeline](const Id &id) { return timeline->addUtterance(id); }, renewed);
        if (!utterance)
            continue;
        utterance->setText(jsonValueString(item, "text"));
        utterance->setSpeaker(jsonValueString(item, "speaker"));
        utterance->setStart(jsonValueDouble(item, "startTime"));
        utterance->setEnd(jsonValueDouble(item, "endTime"));
    }

    for (const Json::Value &item : arrayMember(root, "segment_groups")) {
        if (!item.isObject())
            continue;
        SegmentGroup *group = addWithUsableId(
            jsonValueString(item, "id"), [timeline](const Id &id) { return timeline->addSegmentGroup(id); }, renewed);
        if (!group)
            continue;
        group->setName(jsonValueString(item, "name"));
        QList<Id> segmentIds;
        // Empty ids are dropped from the group's list.
        for (const QString &segmentId : stringElements(item, "segids"))
            if (!segmentId.isEmpty())
                segmentIds << Id(segmentId);
        group->setSegmentIds(segmentIds);
    }

    // The hidden sets are cleared first, so only the document's ids end up hidden.
    timeline->clearHiddenSets();
    for (const QString &id : stringElements(root, "hidden_segments"))
        timeline->hideSegment(Id(id));
    for (const QString &id : stringElements(root, "hidden_labels"))
        timeline->hideLabel(Id(id));
    for (const QString &id : stringElements(root, "hidden_utterances"))
        timeline->hideUtterance(Id(id));
    for (const QString &user : stringElements(root, "hidden_uttusers"))
        timeline->hideUtteranceUser(Id(user));

    for (const Json::Value &item : arrayMember(root, "binary_data")) {
        const QString key = jsonValueString(item, "key");
        const QByteArray data = QByteArray::fromBase64(jsonValueString(item, "data").toLatin1());
        // An entry with an empty key, or whose data decodes to nothing, is skipped.
        if (!key.isEmpty() && !data.isEmpty())
            timeline->setBinaryData(key, data);
    }
    return renewed;
}

bool ZKJsonSerializer::parseTimelineFile(const QByteArray &input, Timeline *timeline) const
{
    Json::Value root;
    // A file written for a timeline without labels is null and fails here.
    if (!timeline || !readDocument(input, "labels", root))
        return false;
    const Json::Value &labels = arrayMember(root, "labels");
    if (labels.empty())
        return false;
    int merged = 0;
    // Merges into the existing timeline: nothing is cleared, labels are found by id, and items
    // without an id are skipped.
    for (const Json::Value &item : labels) {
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
    // True when at least one label was merged, even if it brought no segments.
    return merged > 0;
}
