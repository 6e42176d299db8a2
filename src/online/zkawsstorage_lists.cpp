// The service's list replies read into plain records, and the program-wide
// cache of the online projects listed last.

#include "zkawsstorage.h"
#include "zknetresponse.h"

#include <QCache>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <limits>

namespace {

// Each project is inserted with cost 1 (see the insert in parseOnlineProjects), so this limit is
// also the number of projects held; once it is reached, QCache drops the least recently used
// entries.
constexpr int kProjectCacheSize = 100;

// The cache is filled by listings and loads, which any thread may run.
QMutex gProjectCacheMutex;

// The function-local static is built on first use. QCache is not thread-safe, so every caller here
// holds gProjectCacheMutex while it uses the cache.
QCache<QString, ZKAwsStorage::ProjectInfo> &projectCache()
{
    static QCache<QString, ZKAwsStorage::ProjectInfo> cache(kProjectCacheSize);
    return cache;
}

// The list node of the reply; none when the reply has no such member.
const ZKNetNode *listNode(const ZKNetResponse &reply, const QString &key)
{
    return reply.root.child(key);
}

// A missing key yields the text in absent, which is then parsed like any value, and text that does
// not parse yields notNumber. For example, absent "-1" gives -1 for a missing key, and a value
// "abc" gives notNumber.
int intValue(const ZKNetNode &node, const QString &key, const QString &absent, int notNumber)
{
    bool ok = false;
    const int value = node.value(key, absent).toInt(&ok);
    return ok ? value : notNumber;
}

// This is the 64-bit form of intValue, with the same handling of absent and unparsable text.
qint64 int64Value(const ZKNetNode &node, const QString &key, const QString &absent, qint64 notNumber)
{
    bool ok = false;
    const qint64 value = node.value(key, absent).toLongLong(&ok);
    return ok ? value : notNumber;
}

// A missing key parses as "0", so a missing key and text that is not a number both give 0, and
// callers cannot tell them apart.
quint64 uint64Value(const ZKNetNode &node, const QString &key)
{
    bool ok = false;
    const quint64 value = node.value(key, QStringLiteral("0")).toULongLong(&ok);
    return ok ? value : 0;
}

// Text above the range of unsigned int fails toUInt and gives 0, the same as a missing key.
unsigned int uintValue(const ZKNetNode &node, const QString &key)
{
    bool ok = false;
    const unsigned int value = node.value(key, QStringLiteral("0")).toUInt(&ok);
    return ok ? value : 0;
}

// The "prjid" object of the element: {-1, ""} without one.
ZKNet::KLID projectIdOf(const ZKNetNode &element)
{
    // An element with a "prjid" object but no "id" inside still gets -1, and one without "uuid"
    // gets an empty uuid.
    ZKNet::KLID id;
    if (const ZKNetNode *prjid = element.child(QStringLiteral("prjid"))) {
        id.id = int64Value(*prjid, QStringLiteral("id"), QStringLiteral("-1"), -1);
        id.uuid = prjid->value(QStringLiteral("uuid"), QString());
    }
    return id;
}

// Seconds since 1970 in UTC; invalid for 0, for text that is not a number and
// for counts beyond the date range.
QDateTime uploadTimeOf(const ZKNetNode &element)
{
    const quint64 seconds = uint64Value(element, QStringLiteral("upload_ts"));
    // The upper bound matters because the cast to qint64 below would turn counts of 2^63 and above
    // into negative seconds.
    if (seconds == 0 || seconds > quint64(std::numeric_limits<qint64>::max()))
        return QDateTime();
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
}

} // namespace

// Every element is cached, but only the first element for each uuid is returned. Later duplicates
// replace the cache entry under the same key. So with two elements sharing uuid "u", the result
// holds the first and the cache ends with the second. Elements without "prjid" all share the empty
// uuid, so only the first of them is returned.
QList<ZKAwsStorage::ProjectInfo> parseOnlineProjects(const ZKNetResponse &reply)
{
    QList<ZKAwsStorage::ProjectInfo> projects;
    const ZKNetNode *list = listNode(reply, QStringLiteral("projects"));
    if (!list)
        return projects;
    QSet<QString> seen;
    QList<ZKAwsStorage::ProjectInfo> cached;
    for (const ZKNetNode &element : list->children()) {
        ZKAwsStorage::ProjectInfo info;
        info.projectId = projectIdOf(element);
        info.title = element.value(QStringLiteral("title"), QString());
        info.description = element.value(QStringLiteral("desc"), QString());
        info.videoId = intValue(element, QStringLiteral("video_id"), QStringLiteral("-1"), -1);
        info.owner = element.value(QStringLiteral("owner"), QString());
        info.uploadTime = uploadTimeOf(element);
        info.videoConversionMessage = element.value(QStringLiteral("video_conv_msg"), QString());
        info.videoConversionState = intValue(element, QStringLiteral("video_conv_state"), QStringLiteral("0"), 0);
        info.videoDurationS = intValue(element, QStringLiteral("video_duration"), QStringLiteral("0"), 0);
        cached << info;
        if (!seen.contains(info.projectId.uuid)) {
            seen.insert(info.projectId.uuid);
            projects << info;
        }
    }
    // The lock is taken only after parsing, and all inserts happen under that one lock, so a
    // reader sees either none or all of this reply's projects.
    QMutexLocker locker(&gProjectCacheMutex);
    for (const ZKAwsStorage::ProjectInfo &info : std::as_const(cached))
        projectCache().insert(info.projectId.uuid, new ZKAwsStorage::ProjectInfo(info), 1);
    return projects;
}

// Unlike the project list, files are neither deduplicated nor cached; every element becomes one
// record in reply order.
QList<ZKAwsStorage::UserFileInfo> parseUserFiles(const ZKNetResponse &reply)
{
    QList<ZKAwsStorage::UserFileInfo> files;
    const ZKNetNode *list = listNode(reply, QStringLiteral("list"));
    if (!list)
        return files;
    for (const ZKNetNode &element : list->children()) {
        ZKAwsStorage::UserFileInfo info;
        info.fileId.id = int64Value(element, QStringLiteral("fileid"), QStringLiteral("-1"), -1);
        info.fileId.uuid = element.value(QStringLiteral("fileuuid"), QString());
        info.owner = element.value(QStringLiteral("owner"), QString());
        info.md5 = element.value(QStringLiteral("md5"), QString());
        // A missing "active" parses as "1" and gives true, while unparsable text gives 0 and so
        // false.
        info.active = intValue(element, QStringLiteral("active"), QStringLiteral("1"), 0) != 0;
        info.flags = uintValue(element, QStringLiteral("flags"));
        files << info;
    }
    return files;
}

QList<ZKAwsStorage::VideoInfo> parseVideos(const ZKNetResponse &reply)
{
    QList<ZKAwsStorage::VideoInfo> videos;
    const ZKNetNode *list = listNode(reply, QStringLiteral("videos"));
    if (!list)
        return videos;
    for (const ZKNetNode &element : list->children()) {
        ZKAwsStorage::VideoInfo info;
        // A missing "id" gives 0, because "0" parses, while text that does not parse gives -1.
        info.id = intValue(element, QStringLiteral("id"), QStringLiteral("0"), -1);
        info.md5 = element.value(QStringLiteral("md5"), QString());
        info.localPath = element.value(QStringLiteral("local_path"), QString());
        info.conversionMessage = element.value(QStringLiteral("conv_message"), QString());
        info.originalSize = int64Value(element, QStringLiteral("orig_size"), QStringLiteral("0"), 0);
        info.convertedSize = int64Value(element, QStringLiteral("conv_size"), QStringLiteral("0"), 0);
        info.uploadedSize = int64Value(element, QStringLiteral("upl_size"), QStringLiteral("0"), 0);
        info.conversionState = intValue(element, QStringLiteral("conv_state"), QStringLiteral("0"), 0);
        bool ok = false;
        // Duration is fractional seconds; both a missing value and unparsable text end as -1.0.
        info.durationS = element.value(QStringLiteral("duration"), QStringLiteral("-1")).toDouble(&ok);
        if (!ok)
            info.durationS = -1.0;
        videos << info;
    }
    return videos;
}

QList<ZKAwsStorage::PasscodeInfo> parsePasscodes(const ZKNetResponse &reply)
{
    QList<ZKAwsStorage::PasscodeInfo> passcodes;
    const ZKNetNode *list = listNode(reply, QStringLiteral("passcodes"));
    if (!list)
        return passcodes;
    for (const ZKNetNode &element : list->children()) {
        ZKAwsStorage::PasscodeInfo info;
        info.projectId = projectIdOf(element);
        info.passcode = element.value(QStringLiteral("passcode"), QString());
        // Both times are raw second counts, 0 when missing or unparsable, and are not converted to
        // dates as uploadTimeOf does.
        info.createTimeS = uint64Value(element, QStringLiteral("create_ts"));
        info.expiryTimeS = uint64Value(element, QStringLiteral("expire_ts"));
        info.flags = uintValue(element, QStringLiteral("flags"));
        passcodes << info;
    }
    return passcodes;
}

QStringList parseUsers(const ZKNetResponse &reply)
{
    QStringList users;
    const ZKNetNode *list = listNode(reply, QStringLiteral("users"));
    if (!list)
        return users;
    // Each user is the child's own value, not a named member of it.
    for (const ZKNetNode &element : list->children())
        users << element.value();
    return users;
}

// A copy is returned, taken under the lock, so the caller never holds a pointer into the cache
// that a later insert could delete.
std::optional<ZKAwsStorage::ProjectInfo> cachedOnlineProject(const QString &uuid)
{
    QMutexLocker locker(&gProjectCacheMutex);
    if (const ZKAwsStorage::ProjectInfo *info = projectCache().object(uuid))
        return *info;
    return std::nullopt;
}
