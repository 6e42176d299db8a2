/*
 * Checks how the free list parsers turn service replies into records, and how the online-project
 * cache that parseOnlineProjects fills behaves. Each record is flattened by describe into one line
 * joined with '|', so a whole parsed list compares against a QStringList in one QCOMPARE. The
 * parse tests pass their JSON through reply(), as the API client parses it, and for projects then
 * look each listed uuid up in the cache. The cache tests check that the least recently used entry
 * goes once a 101st arrives, that lookups return copies, and that several threads can list and
 * look up at once.
 */
#include "tst_zkawsstorage_fixture.h"

#include <QtConcurrent>
#include <QTest>
#include <QThreadPool>

namespace {

// A default KLID prints as "-1/" in the expected rows, since its id is -1 and its uuid empty.
QString text(const ZKNet::KLID &id)
{
    return QStringLiteral("%1/%2").arg(id.id).arg(id.uuid);
}

// The field order here is the order of the expected strings in parseOnlineProjects_data. An
// invalid upload time prints "invalid", so absent or unreadable timestamps are told apart from a
// real one.
QString describe(const ZKAwsStorage::ProjectInfo &info)
{
    return QStringList({text(info.projectId), info.title, info.description, QString::number(info.videoId), info.owner,
                        info.uploadTime.isValid() ? info.uploadTime.toString(Qt::ISODate) : QStringLiteral("invalid"),
                        info.videoConversionMessage, QString::number(info.videoConversionState),
                        QString::number(info.videoDurationS)})
        .join(QLatin1Char('|'));
}

// Fields in the order of the parseUserFiles_data rows: file id, owner, md5, active or inactive,
// flags.
QString describe(const ZKAwsStorage::UserFileInfo &info)
{
    return QStringList({text(info.fileId), info.owner, info.md5, info.active ? QStringLiteral("active")
                                                                             : QStringLiteral("inactive"),
                        QString::number(info.flags)})
        .join(QLatin1Char('|'));
}

// Numbers go through QString::number, so a duration of 61.25 prints as 61.25 and a -1 default
// prints as -1.
QString describe(const ZKAwsStorage::VideoInfo &info)
{
    return QStringList({QString::number(info.id), info.md5, info.localPath, info.conversionMessage,
                        QString::number(info.originalSize), QString::number(info.convertedSize),
                        QString::number(info.uploadedSize), QString::number(info.conversionState),
                        QString::number(info.durationS)})
        .join(QLatin1Char('|'));
}

// Fields in the order of the parsePasscodes_data rows: project id, passcode, create time, expiry
// time, flags.
QString describe(const ZKAwsStorage::PasscodeInfo &info)
{
    return QStringList({text(info.projectId), info.passcode, QString::number(info.createTimeS),
                        QString::number(info.expiryTimeS), QString::number(info.flags)})
        .join(QLatin1Char('|'));
}

// Keeps the parser's order, so each comparison also checks the order of the records.
template<typename T>
QStringList describeAll(const QList<T> &records)
{
    QStringList lines;
    for (const T &record : records)
        lines << describe(record);
    return lines;
}

} // namespace

void TestZKAwsStorage::parseOnlineProjects_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("expected");
    // Every entry of this column is looked up and must be found; the text after '=' is the
    // expected title, and "uuid=" expects an empty one.
    QTest::addColumn<QStringList>("cached"); // uuid=title, or uuid= for not cached

    // upload_ts "86400" as text counts as seconds since the epoch and gives 1970-01-02T00:00:00Z;
    // video_id "7" and video_duration "61" given as strings still come out as the numbers 7 and
    // 61.
    QTest::newRow("every field")
        << QByteArray(R"({"error":0,"projects":[{"prjid":{"id":12,"uuid":"lp-full"},"title":"T","desc":"D",
             "video_id":"7","owner":"Ann","upload_ts":"86400","video_conv_msg":"done","video_conv_state":2,
             "video_duration":"61"}]})")
        << QStringList({"12/lp-full|T|D|7|Ann|1970-01-02T00:00:00Z|done|2|61"}) << QStringList({"lp-full=T"});
    // The list keeps only the first record with a uuid, while the cache ends up holding the last
    // one. Unset fields show the defaults: video id -1, invalid time, conversion state 0, duration
    // 0.
    QTest::newRow("repeated uuid: first listed, last cached")
        << QByteArray(R"({"projects":[{"prjid":{"id":1,"uuid":"lp-rep"},"title":"first"},
             {"prjid":{"id":2,"uuid":"lp-other"},"title":"other"},
             {"prjid":{"id":1,"uuid":"lp-rep"},"title":"second"}]})")
        << QStringList({"1/lp-rep|first||-1||invalid||0|0", "2/lp-other|other||-1||invalid||0|0"})
        << QStringList({"lp-rep=second", "lp-other=other"});
    // A project without prjid is listed with id -1 and is cached under the empty uuid, so looking
    // up "" finds the title "no id".
    QTest::newRow("no prjid")
        << QByteArray(R"({"projects":[{"title":"no id","upload_ts":0}]})")
        << QStringList({"-1/|no id||-1||invalid||0|0"}) << QStringList({"=no id"});
    // A missing id gives -1 while the uuid is kept; upload_ts "abc" is no number and leaves the
    // time invalid.
    QTest::newRow("prjid without id")
        << QByteArray(R"({"projects":[{"prjid":{"uuid":"lp-noid"},"upload_ts":"abc"}]})")
        << QStringList({"-1/lp-noid|||-1||invalid||0|0"}) << QStringList({"lp-noid="});
    // An absent upload_ts and "0" both leave the time invalid; 4294967296 does not fit 32 bits and
    // still gives the 2106 date, so the timestamp is read as 64-bit. The empty cached column means
    // no lookups for this row.
    QTest::newRow("upload_ts absent, 0, beyond 32 bits")
        << QByteArray(R"({"projects":[{"prjid":{"id":3,"uuid":"lp-a"}},
             {"prjid":{"id":4,"uuid":"lp-b"},"upload_ts":"0"},
             {"prjid":{"id":5,"uuid":"lp-c"},"upload_ts":4294967296}]})")
        << QStringList({"3/lp-a|||-1||invalid||0|0", "4/lp-b|||-1||invalid||0|0",
                        "5/lp-c|||-1||2106-02-07T06:28:16Z||0|0"})
        << QStringList();
    // Strings are trimmed and a blank counts as absent: "  lp-blank " becomes lp-blank, the blank
    // title and owner become empty, " x " becomes x, and blank ids give -1. "ready" as a state
    // gives 0, and "1.5" as a duration is expected as 0.
    QTest::newRow("blanks as absent, text as numbers")
        << QByteArray(R"({"projects":[{"prjid":{"id":" ","uuid":"  lp-blank "},"title":"  ","desc":" x ",
             "video_id":"  ","owner":" ","video_conv_state":"ready","video_duration":"1.5"}]})")
        << QStringList({"-1/lp-blank||x|-1||invalid||0|0"}) << QStringList({"lp-blank="});
    // A reply without a "projects" array, or text that is not JSON at all, gives an empty list.
    QTest::newRow("no list") << QByteArray(R"({"error":0,"list":[]})") << QStringList() << QStringList();
    QTest::newRow("not a reply") << QByteArray("<html>") << QStringList() << QStringList();
}

void TestZKAwsStorage::parseOnlineProjects()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, cached);
    QCOMPARE(describeAll(::parseOnlineProjects(reply(json))), expected);
    for (const QString &entry : std::as_const(cached)) {
        // section(…, 1) takes everything after the first '=', so a title holding '=' would still
        // compare whole.
        const QString uuid = entry.section(QLatin1Char('='), 0, 0);
        const std::optional<ZKAwsStorage::ProjectInfo> info = cachedOnlineProject(uuid);
        QVERIFY2(info.has_value(), qPrintable(uuid));
        QCOMPARE(info->title, entry.section(QLatin1Char('='), 1));
    }
}

void TestZKAwsStorage::parseUserFiles_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("expected");
    // fileid "9000000000" is beyond 32 bits and is expected back digit for digit; active "1" and
    // flags "1" as strings are read as values.
    QTest::newRow("every field")
        << QByteArray(R"({"list":[{"fileid":"9000000000","fileuuid":"f1","owner":"Bob","md5":"abc","active":"1",
             "flags":"1"}]})")
        << QStringList({"9000000000/f1|Bob|abc|active|1"});
    // An absent or blank active counts as active, while 0 and the text "no" count as inactive;
    // missing uuids print empty.
    QTest::newRow("active absent, 0, blank, text")
        << QByteArray(R"({"list":[{"fileid":1},{"fileid":2,"active":0},{"fileid":3,"active":" "},
             {"fileid":4,"active":"no"}]})")
        << QStringList({"1/|||active|0", "2/|||inactive|0", "3/|||active|0", "4/|||inactive|0"});
    // The owner is trimmed to "Carl", unreadable flags give 0, and missing ids give "-1/".
    QTest::newRow("no ids, flags text")
        << QByteArray(R"({"list":[{"owner":" Carl ","flags":"x"}]})") << QStringList({"-1/|Carl||active|0"});
    // The user-file parser reads only "list", so a reply with a "projects" array gives nothing.
    QTest::newRow("no list") << QByteArray(R"({"projects":[]})") << QStringList();
}

void TestZKAwsStorage::parseUserFiles()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);
    QCOMPARE(describeAll(::parseUserFiles(reply(json))), expected);
}

void TestZKAwsStorage::parseVideos_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("expected");
    // orig_size as a JSON number and conv_size and upl_size as strings all keep values beyond 32
    // bits; duration "61.25" keeps its fraction.
    QTest::newRow("every field, sizes beyond 32 bits")
        << QByteArray(R"({"videos":[{"id":4,"md5":"m","local_path":"C:/v.mp4","conv_message":"ok",
             "orig_size":6000000000,"conv_size":"5000000000","upl_size":"6000000000","conv_state":"2",
             "duration":"61.25"}]})")
        << QStringList({"4|m|C:/v.mp4|ok|6000000000|5000000000|6000000000|2|61.25"});
    // An empty object gives 0 for the id, the sizes and the state and -1 for the duration, unlike
    // a default VideoInfo, whose id and sizes are -1 (see recordDefaults).
    QTest::newRow("absent values")
        << QByteArray(R"({"videos":[{}]})") << QStringList({"0||||0|0|0|0|-1"});
    // Unreadable text for the id gives -1, where an absent or blank id gives 0; unreadable sizes
    // and state give 0, and an unreadable duration gives -1.
    QTest::newRow("text for numbers")
        << QByteArray(R"({"videos":[{"id":"x","orig_size":"big","duration":"long","conv_state":"z"}]})")
        << QStringList({"-1||||0|0|0|0|-1"});
    // Blanks count as absent: the id is 0, the path empty and the duration -1.
    QTest::newRow("blanks") << QByteArray(R"({"videos":[{"id":" ","local_path":"  ","duration":" "}]})")
                            << QStringList({"0||||0|0|0|0|-1"});
    QTest::newRow("no list") << QByteArray(R"({"error":3})") << QStringList();
}

void TestZKAwsStorage::parseVideos()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);
    QCOMPARE(describeAll(::parseVideos(reply(json))), expected);
}

void TestZKAwsStorage::parsePasscodes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("expected");
    // create_ts comes as a string; expire_ts lies above the signed 64-bit range and is still
    // expected back unchanged.
    QTest::newRow("every field")
        << QByteArray(R"({"passcodes":[{"prjid":{"id":3,"uuid":"p"},"passcode":"abc","create_ts":"1700000000",
             "expire_ts":18446744073709551615,"flags":1}]})")
        << QStringList({"3/p|abc|1700000000|18446744073709551615|1"});
    // The passcode is trimmed; absent times and flags give 0 and an absent prjid gives "-1/".
    QTest::newRow("absent values") << QByteArray(R"({"passcodes":[{"passcode":" x "}]})")
                                   << QStringList({"-1/|x|0|0|0"});
    QTest::newRow("no list") << QByteArray(R"({"error":0})") << QStringList();
}

void TestZKAwsStorage::parsePasscodes()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);
    QCOMPARE(describeAll(::parsePasscodes(reply(json))), expected);
}

void TestZKAwsStorage::parseUsers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("expected");
    // The names keep the reply's order and are not sorted: "zed" stays before "Ann".
    QTest::newRow("two names in order") << QByteArray(R"({"users":["zed","Ann"]})") << QStringList({"zed", "Ann"});
    // Unlike the record parsers, user names are neither trimmed nor dropped when empty.
    QTest::newRow("not trimmed") << QByteArray(R"({"users":[" b ",""]})") << QStringList({" b ", ""});
    QTest::newRow("no list") << QByteArray(R"({"error":0})") << QStringList();
}

void TestZKAwsStorage::parseUsers()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);
    QCOMPARE(::parseUsers(reply(json)), expected);
}

// Builds one reply listing projects first..last, each with id i, uuid "lru-i" and title "Pi".
void TestZKAwsStorage::projectCacheKeepsTheLastHundred()
{
    const auto listing = [](int first, int last) {
        QByteArray json = R"({"projects":[)";
        for (int i = first; i <= last; ++i) {
            // A comma goes before every entry except the first, so the array stays valid JSON.
            if (i > first)
                json += ',';
            json += QStringLiteral(R"({"prjid":{"id":%1,"uuid":"lru-%1"},"title":"P%1"})").arg(i).toUtf8();
        }
        return reply(json + "]}");
    };
    ::parseOnlineProjects(listing(1, 100));
    // This lookup also marks lru-1 as the most recently used entry, which is why the next listing
    // evicts lru-2 and not lru-1.
    QVERIFY(cachedOnlineProject(QStringLiteral("lru-1")).has_value());
    // lru-1 was just used: the 101st project drops lru-2.
    ::parseOnlineProjects(listing(101, 101));
    QVERIFY(cachedOnlineProject(QStringLiteral("lru-1")).has_value());
    QVERIFY(!cachedOnlineProject(QStringLiteral("lru-2")).has_value());
    QCOMPARE(cachedOnlineProject(QStringLiteral("lru-101"))->title, QStringLiteral("P101"));
    // An entry that was not evicted keeps both parts of its id, here 3 and "lru-3".
    QCOMPARE(cachedOnlineProject(QStringLiteral("lru-3"))->projectId, ZKNet::KLID(3, QStringLiteral("lru-3")));
    // A copy: changing it leaves the cache as it was.
    std::optional<ZKAwsStorage::ProjectInfo> copy = cachedOnlineProject(QStringLiteral("lru-4"));
    copy->title = QStringLiteral("changed");
    QCOMPARE(cachedOnlineProject(QStringLiteral("lru-4"))->title, QStringLiteral("P4"));
}

// Four threads run 200 rounds each; uuid numbers are thread*1000+round, for example 1000 to 1199
// for thread 1, so no two threads ever write the same uuid.
void TestZKAwsStorage::projectCacheFromManyThreads()
{
    // Listings and lookups of several threads at once.
    const auto work = [](int thread) {
        for (int round = 0; round < 200; ++round) {
            const int i = thread * 1000 + round;
            ::parseOnlineProjects(reply(
                QStringLiteral(R"({"projects":[{"prjid":{"id":%1,"uuid":"mt-%1"},"title":"T%1"}]})").arg(i).toUtf8()));
            const auto info = cachedOnlineProject(QStringLiteral("mt-%1").arg(i));
            // Only a found entry with another thread's title fails; a miss passes, since other
            // threads' inserts may have evicted the entry.
            if (info && info->title != QStringLiteral("T%1").arg(i))
                return false;
        }
        return true;
    };
    // Threads of their own: the global pool runs only as many at once as the
    // machine has cores.
    constexpr int kThreads = 4;
    QThreadPool pool;
    pool.setMaxThreadCount(kThreads);
    QList<QFuture<bool>> futures;
    for (int thread = 0; thread < kThreads; ++thread)
        futures << QtConcurrent::run(&pool, work, thread);
    // result() blocks until that thread's work is done; QVERIFY returns at the first thread that
    // saw a wrong title.
    for (QFuture<bool> &future : futures)
        QVERIFY(future.result());
}

// Default-constructed records: ids -1, empty strings, an invalid time, a file that is inactive
// with flags 0; a VideoInfo prints -1 for its id, sizes, state and duration.
void TestZKAwsStorage::recordDefaults()
{
    const ZKAwsStorage::ProjectInfo project;
    QCOMPARE(project.projectId, ZKNet::KLID());
    QCOMPARE(project.projectId.id, qint64(-1));
    QVERIFY(project.title.isEmpty() && project.owner.isEmpty() && project.description.isEmpty());
    QVERIFY(!project.uploadTime.isValid());
    const ZKAwsStorage::UserFileInfo file;
    QCOMPARE(file.fileId.id, qint64(-1));
    QVERIFY(!file.active);
    QCOMPARE(file.flags, 0u);
    const ZKAwsStorage::VideoInfo video;
    QCOMPARE(describe(video), QStringLiteral("-1||||-1|-1|-1|-1|-1"));
    const ZKAwsStorage::PasscodeInfo passcode;
    QCOMPARE(passcode.projectId.id, qint64(-1));
    QVERIFY(passcode.passcode.isEmpty());
}
