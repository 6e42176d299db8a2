/*
 * Tests how ZKLocalFileStorage writes project packages and reads them back, along with the
 * serializer and package calls that take part. Helpers at the top build models of known shape: a
 * small timeline, a rich project that uses every field, and a coded project with fixed counts.
 * Each test saves one of these, or writes files by hand through ZKPackageFile, Python or
 * ZKTest::editProjectFile. It then loads the result and compares checksums, node counts, entry
 * bytes, error messages and load warnings. Each test works in its own folder under the scratch
 * directory. m_bombsMade makes the Python script that writes the oversized files run once, on the
 * first row that needs those files. Peak memory is read from /proc around each malformed load.
 */
#include <QtTest>

#include <QRandomGenerator>

#include <iterator>
#include <memory>

#include "zkjson.h"
#include "zkjsonserializer.h"
#include "zklabel.h"
#include "zklocalfilestorage.h"
#include "zkpackagefile.h"
#include "zkproject.h"
#include "zkprojectfileedit.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zktempfiles.h"
#include "zktestpython.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zkutils.h"
#include "zkutterance.h"
#include "zkpermissionchecks.h"
#include "zkwritelimit.h"

using namespace ZKProject;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one; the byte comparisons below rely on the file having been written.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns a heap timeline that the caller owns until it goes to addTimeline or a unique_ptr. It
// holds one label with id "<id>-label" (for example "TA-label"), one segment from 1.25 to 4.5, and
// one utterance at time 2 with the text "hello".
Timeline *makeTimeline(const char *id, const char *owner)
{
    auto *timeline = new Timeline;
    timeline->setId(Id(id));
    timeline->setOwner(Id(owner));
    Label *label = timeline->addLabel(Id(QString::fromUtf8(id) + QStringLiteral("-label")));
    label->setName(QStringLiteral("Label of %1").arg(QLatin1String(owner)));
    Segment *segment = label->addSegment();
    segment->setStart(1.25);
    segment->setEnd(4.5);
    timeline->addUtteranceAt(2)->setText(QStringLiteral("hello"));
    return timeline;
}

// A text of random characters, weighted toward those that a reader might
// take for something else: control characters (NUL included), U+FEFF
// anywhere and first, line breaks, separators, quotes and escapes,
// characters beyond U+FFFF and the non-characters U+FFFE and U+FFFF.
QString randomDocumentText(QRandomGenerator &random)
{
    static const char32_t tricky[] = {0x0000, 0x0001, 0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x001B,
                                      0x001F, 0x007F, 0x0080, 0x009F, 0x00A0, 0x00AD, 0xFEFF, 0xFFFE, 0xFFFF,
                                      0xFFFD, 0x2028, 0x2029, 0x200B, 0x0022, 0x005C, 0x002F, 0x002C, 0x003B,
                                      0x003C, 0x0026, 0x0020, 0x1F600, 0x10348, 0x10FFFF, 0xE000};
    QString text;
    // bounded(3) yields 0, 1 or 2, so about one text in three starts with U+FEFF, and the loop
    // below can add more of them.
    if (random.bounded(3) == 0)
        text += QChar(0xFEFF);
    // The upper bound is exclusive, so a text has 0 to 15 drawn characters and may be empty or
    // hold only the leading U+FEFF.
    const int count = random.bounded(0, 16);
    for (int i = 0; i < count; ++i) {
        char32_t code = 0;
        // Five equal draws: cases 0 and 1 take the tricky table two times in five. Case 2 takes
        // printable ASCII 0x20 to 0x7E. Case 3 takes 0x80 up to 0xD7FF, stopping below the
        // surrogate range so no lone surrogate is made. The default takes U+10000 to U+10FFFF.
        switch (random.bounded(5)) {
        case 0:
        case 1:
            code = tricky[random.bounded(int(std::size(tricky)))];
            break;
        case 2:
            code = char32_t(random.bounded(0x20, 0x7F));
            break;
        case 3:
            code = char32_t(random.bounded(0x80, 0xD800));
            break;
        default:
            code = char32_t(random.bounded(0x10000, 0x110000));
            break;
        }
        // fromUcs4 with a count of one; a code point above U+FFFF becomes a surrogate pair, so the
        // QString grows by two units.
        text += QString::fromUcs4(&code, 1);
    }
    return text;
}

// The code points of a text, for a message that shows what differs.
QString codePoints(const QString &text)
{
    QStringList codes;
    for (const char32_t code : text.toUcs4())
        codes << QString::number(quint32(code), 16).toUpper();
    return codes.join(QLatin1Char(' '));
}

// Project document read straight from a project file.
Json::Value projectDocument(const QString &path)
{
    // The caller gets a null Json::Value when the package does not load or the document cannot be
    // read, so a field read from it comes back empty rather than throwing.
    ZKPackageFile package;
    Json::Value root;
    if (package.load(path))
        ZKJsonSerializer::readDocument(package.value(QStringLiteral("project.json")), "id", root);
    return root;
}

// A project that uses every field of the documents: escapes and characters
// outside ASCII, times that round, an open segment, the drawing label, a
// timeline not listed in the project, hidden items, groups and an attachment.
void fillRichProject(Project &project, const QString &videoPath)
{
    // The serialized bytes of this model are pinned by digests in writtenBytesStayTheSame, so any
    // value changed here changes those digests.
    project.setId(Id("Rich-Project"));
    project.setTitle(QStringLiteral("Caf\u00e9 \"study\"\n\t2"));
    project.setDescription(QString::fromUtf8("\x01 beyond \xF0\x9F\x8E\xA5 ascii"));
    project.setVideoPath(videoPath);
    // 4294967296 is 2^32, one more than a 32-bit unsigned value can hold, so the id must go
    // through the file as a 64-bit number.
    project.setOnlineId(4294967296LL);
    project.setOwner(Id("Owner"));
    project.setOfflineUser(QStringLiteral("Anna"));
    project.setMaxTextLineWidth(72);
    project.setProjectType(1);
    project.state()->setActiveUser(QStringLiteral("anna"));
    // One counter runs across all three timelines and is shared by segment and utterance ids.
    // T-Anna gets seg-000 to seg-035 and utt-36 to utt-40, bob continues at seg-041, and so on. So
    // seg-001 to seg-003 exist only in T-Anna, and utt-9 names no utterance anywhere.
    int serial = 0;
    for (const char *owner : {"Anna", "bob", "unlisted"}) {
        auto *timeline = new Timeline;
        timeline->setId(Id(QStringLiteral("T-%1").arg(QLatin1String(owner))));
        timeline->setOwner(Id(owner));
        // serial is still 0 only for the first owner, so only T-Anna is blind.
        timeline->setBlind(serial == 0);
        for (int l = 0; l < 3; ++l) {
            Label *label = timeline->addLabel(Id(QStringLiteral("label-%1").arg(l)));
            label->setName(QStringLiteral("\u00c4rger %1").arg(l));
            label->setDescription(l == 1 ? QStringLiteral("back\\slash / \u0007") : QString());
            label->setColor(QColor(20 * l, 200, 255 - l, 255 - 60 * l));
            label->setKey(QChar(ushort('a' + l)));
            label->setSortOrder(10 - l);
            for (int k = 0; k < 12; ++k) {
                // The id is padded to three digits with zeros: serial 7 gives "seg-007".
                Segment *segment = label->addSegment(Id(QStringLiteral("seg-%1").arg(serial++, 3, 10, QLatin1Char('0'))));
                // For k = 2 and l = 1 the start is 6.001 + 0.1 = 6.101, and the end adds 1.23456
                // to give 7.33556. These sums are not exact in binary, so the written text depends
                // on how times are rounded.
                segment->setStart(k * 3.0005 + l * 0.1);
                // Only the last segment of the last label (k = 11, l = 2) is left open, once per
                // timeline.
                segment->setEnd(k == 11 && l == 2 ? Segment::openEnd : k * 3.0005 + l * 0.1 + 1.23456);
                // Segments with k = 1, 5 and 9 get a description with an en dash and a CRLF
                // ending.
                if (k % 4 == 1)
                    segment->setDescription(QStringLiteral("Note %1 \u2013 \r\n").arg(k));
            }
        }
        // The drawing label uses the id returned by Label::drawingLabelId(), so the file holds one
        // label per timeline under that id.
        Label *drawing = timeline->addLabel(Id(Label::drawingLabelId()));
        Segment *drawn = drawing->addSegment(Id("drawn"));
        drawn->setStart(1);
        drawn->setEnd(2);
        for (int u = 0; u < 5; ++u) {
            Utterance *utterance = timeline->addUtterance(Id(QStringLiteral("utt-%1").arg(serial++)));
            // The fifth utterance gets -1 for both start and end; the others run from u*2.25 to
            // u*2.25 + 1.9999.
            utterance->setStart(u == 4 ? -1 : u * 2.25);
            utterance->setEnd(u == 4 ? -1 : u * 2.25 + 1.9999);
            utterance->setText(QStringLiteral("<b>Line</b> %1").arg(u));
            utterance->setSpeaker(QStringLiteral("Spk \u00df"));
        }
        SegmentGroup *group = timeline->addSegmentGroup(Id("group-a"));
        group->setName(QStringLiteral("Clips"));
        // The ids are out of order, and "gone" names no segment. In bob's and unlisted's timelines
        // none of the three exists, because those seg-NNN ids belong to T-Anna.
        group->setSegmentIds({Id("seg-003"), Id("seg-001"), Id("gone")});
        timeline->addSegmentGroup(Id("group-b"))->setName(QStringLiteral("Empty"));
        // Hidden ids are given out of sorted order, so the written order shows how the set is
        // stored.
        timeline->hideSegment(Id("seg-002"));
        timeline->hideSegment(Id("seg-001"));
        timeline->hideLabel(Id("label-2"));
        timeline->hideUtterance(Id("utt-9"));
        // "Bob" differs in case from the owner "bob".
        timeline->hideUtteranceUser(Id("Bob"));
        // The length is given as 11 so the leading NUL byte does not end the data: four raw bytes
        // plus " stroke".
        timeline->setBinaryData(QStringLiteral("drawing"), QByteArray("\x00\x01\x02\xff stroke", 11));
        project.timelines()->addTimeline(timeline);
    }
    // The list names bob before Anna, names T-missing which has no timeline, and leaves out
    // T-unlisted which does have one.
    project.setTimelineIds({Id("T-bob"), Id("T-Anna"), Id("T-missing")});
}


// A coded project as the program writes it: three timelines (TL-anna,
// TL-bob, TL-carol) of four labels with 25 segments each, 30 utterances and
// a segment group each: 12 labels, 300 segments, 90 utterances in all. With
// an online id and the name of the user it is edited as, it is an offline
// copy of an online project.
bool writeCodedProject(const QString &path, qint64 onlineId = -1, const QString &offlineUser = QString())
{
    // Labels get keys 'A' to 'D', colors and sort orders 0 to 3, so the copies made in
    // userTimelineAfterDamage can be compared field by field.
    Project project;
    project.setId(Id("P-coded"));
    project.setTitle(QStringLiteral("Coded"));
    project.setOnlineId(onlineId);
    project.setOfflineUser(offlineUser);
    QList<Id> ids;
    for (const QString &owner : {QStringLiteral("anna"), QStringLiteral("bob"), QStringLiteral("carol")}) {
        auto *timeline = new Timeline;
        // Timeline ids are "TL-anna", "TL-bob" and "TL-carol"; the editing steps in the data rows
        // name these entries.
        timeline->setId(Id(QStringLiteral("TL-") + owner));
        timeline->setOwner(Id(owner));
        QList<Id> grouped;
        for (int l = 0; l < 4; ++l) {
            Label *label = timeline->addLabel(Id(QStringLiteral("%1-L%2").arg(owner).arg(l)));
            label->setName(QStringLiteral("Code %1").arg(l));
            label->setKey(QChar(ushort('A' + l)));
            label->setColor(QColor(60 * l, 120, 200));
            label->setSortOrder(l);
            for (int k = 0; k < 25; ++k) {
                // For owner anna, l = 1 and k = 7 this gives "anna-L1-S07"; the two-digit padding
                // keeps the ids sortable.
                const QString segmentId =
                    QStringLiteral("%1-L%2-S%3").arg(owner).arg(l).arg(k, 2, 10, QLatin1Char('0'));
                Segment *segment = label->addSegment(Id(segmentId));
                segment->setStart(k * 4.0 + l * 0.5);
                segment->setEnd(k * 4.0 + l * 0.5 + 1.25);
                // Five segments per label get a description: k = 0, 5, 10, 15 and 20.
                if (k % 5 == 0)
                    segment->setDescription(QStringLiteral("note %1").arg(k));
                // The first three segments of label 0 (for example anna-L0-S00 to S02) form the
                // group, and the last of them is hidden below.
                if (l == 0 && k < 3)
                    grouped << segment->id();
            }
        }
        for (int u = 0; u < 30; ++u) {
            Utterance *utterance =
                timeline->addUtterance(Id(QStringLiteral("%1-U%2").arg(owner).arg(u, 2, 10, QLatin1Char('0'))));
            utterance->setStart(u * 3.5);
            utterance->setEnd(u * 3.5 + 2.0);
            utterance->setSpeaker(owner);
            utterance->setText(QStringLiteral("line %1").arg(u));
        }
        SegmentGroup *group = timeline->addSegmentGroup(Id(owner + QStringLiteral("-G")));
        group->setName(QStringLiteral("Clips"));
        group->setSegmentIds(grouped);
        timeline->hideSegment(grouped.last());
        // Added with false as the second argument, unlike fillRichProject. Ids are kept in this
        // order for the list set afterwards.
        project.timelines()->addTimeline(timeline, false);
        ids << timeline->id();
    }
    project.setTimelineIds(ids);
    // The defaults (-1 and an empty user) give a local project. A row passes an online id and
    // "carol" to make an offline copy edited as carol.
    return ZKLocalFileStorage(path).save(&project, false);
}

// How many timelines, labels, segments, utterances and segment groups a project holds.
QList<int> nodeCounts(const Project &project)
{
    // The order is timelines, labels, segments, utterances, segment groups. An untouched coded
    // project gives {3, 12, 300, 90, 3}, which is the `all` list of the damaged-file rows.
    QList<int> counts{project.timelines()->timelineCount(), 0, 0, 0, 0};
    for (const Timeline *timeline : project.timelines()->timelines()) {
        for (const Label *label : timeline->labels()) {
            counts[1] += 1;
            counts[2] += int(label->segments().size());
        }
        counts[3] += int(timeline->utterances().size());
        counts[4] += int(timeline->segmentGroups().size());
    }
    return counts;
}

// Peak memory of this process in bytes (VmHWM), or -1 when unknown.
qint64 peakMemoryBytes()
{
    // Linux only: on systems without /proc the function returns -1, and malformedInput then fails
    // its memory check.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Starts a new peak-memory measurement: the peak becomes the present size.
bool resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing "5" to clear_refs sets the peak resident size back to the current size.
    // The call counts as done only when the one byte was written.
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Arrays nested levels deep.
QByteArray nestedArrays(int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); }

// Project files, a timeline file and a zip archive whose compressed parts
// inflate to 600 MiB, written by Python's zlib, zipfile and hashlib (its own
// writers of the package format and the compressed-document form).
const char *compressionBombsScript = R"(
import hashlib, os, struct, sys, zipfile, zlib
folder = sys.argv[1]
MIB = 1 << 20
# A gzip stream of head, 600 MiB of '0' and tail. The MiB is deflated once
# and repeated: each piece is ended with a full flush, so none refers back
# into another (deflating all 600 MiB took long enough on a busy machine to
# run past the helper's time limit).
def bomb(head, tail):
    def piece(data, last=False):
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        return c.compress(data) + c.flush(zlib.Z_FINISH if last else zlib.Z_FULL_FLUSH)
    zeros = b'0' * MIB
    crc = zlib.crc32(head)
    for _ in range(600):
        crc = zlib.crc32(zeros, crc)
    crc = zlib.crc32(tail, crc)
    size = len(head) + 600 * MIB + len(tail)
    return (b'\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03' + piece(head) + piece(zeros) * 600
            + piece(tail, True) + struct.pack('<II', crc, size & 0xffffffff))
def cmp0(payload):
    return b'CMP0' + hashlib.md5(payload).digest() + payload
def package(path, entries):
    out = [b'ZK1']
    digest = hashlib.md5()
    for name, data in entries:
        n = name.encode()
        out += [struct.pack('>H', len(n)), n, struct.pack('>I', len(data)), data]
        digest.update(n)
        digest.update(data)
    out += [b'\xff\xff', digest.digest()]
    open(path, 'wb').write(b''.join(out))
document = bomb(b'{"id":"T","pad":"', b'"}')
package(os.path.join(folder, 'project-bomb.klpr'), [('project.json', cmp0(document))])
package(os.path.join(folder, 'timeline-bomb.klpr'),
        [('project.json', b'{"id":"P","timeline_ids":["T","Good"]}'),
         ('timelines/T.json', cmp0(document)),
         ('timelines/Good.json', b'{"id":"Good","labels":[{"id":"L","name":"kept"}]}')])
open(os.path.join(folder, 'bomb.kltl'), 'wb').write(cmp0(bomb(b'{"labels":[{"id":"L","name":"', b'"}]}')))
with zipfile.ZipFile(os.path.join(folder, 'zip-bomb.klpr'), 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    z.writestr('project.json', b'{"id":"P"}')
    with z.open('bomb.bin', 'w', force_zip64=True) as entry:
        zeros = b'\0' * MIB
        for _ in range(600):
            entry.write(zeros)
print('ok')
)";

} // namespace

// Each private slot is a test run by QTest. Slots whose names end in _data supply rows to the slot
// of the same name without that suffix.
class TestZKLocalFileStorage : public QObject
{
    Q_OBJECT

private:
    // Creates nested folders as needed, so "one/media" makes both levels. The path is returned
    // even if mkpath fails; the tests' own writes then fail instead.
    QString folder(const QString &name) const
    {
        const QString path = ZKTest::scratchDir() + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }

    // A small project with two timelines from makeTimeline, TA owned by Anna and TB owned by bob.
    // Both are listed, and the active user is anna.
    void fillProject(Project &project, const QString &videoPath)
    {
        project.setId(Id("P1"));
        project.setTitle(QStringLiteral("Study"));
        project.setVideoPath(videoPath);
        project.state()->setActiveUser(QStringLiteral("anna"));
        project.timelines()->addTimeline(makeTimeline("TA", "Anna"));
        project.timelines()->addTimeline(makeTimeline("TB", "bob"));
        project.setTimelineIds({Id("TA"), Id("TB")});
    }

    // What a malformed file that loads must give, on its first load and on
    // the load of what was saved from it.
    void checkLoaded(const Project &project, const ZKLocalFileStorage &storage, const QString &kind,
                     const QString &expect, bool firstLoad)
    {
        // The checks are chosen by kind first and by expectation after. "project nest" and "case"
        // must come before the "loads" branch, because that branch looks up a timeline T that
        // these kinds do not have.
        const TimelineGroup *group = project.timelines();
        if (kind == QLatin1String("project nest")) {
            QCOMPARE(project.title(), QStringLiteral("Deep"));
            QVERIFY(storage.loadWarnings().isEmpty());
        } else if (kind == QLatin1String("case")) {
            // The document says t1 while the entry and the list say T1; the load must end with t1
            // both in the group and in the list.
            const Timeline *timeline = group->timeline(Id("t1"));
            QVERIFY(timeline);
            QCOMPARE(group->timelineCount(), 1);
            QCOMPARE(timeline->label(Id("L"))->name(), QStringLiteral("Coded"));
            QCOMPARE(timeline->label(Id("L"))->segment(Id("S"))->end(), 2.25);
            QCOMPARE(project.timelineIds().size(), 1);
            QCOMPARE(project.timelineIds().first().text(), QStringLiteral("t1"));
            QVERIFY(storage.loadWarnings().isEmpty());
        } else if (expect == QLatin1String("loads")) {
            QVERIFY(group->timeline(Id("T")));
            QCOMPARE(group->timeline(Id("T"))->label(Id("L"))->name(), QStringLiteral("Deep"));
            QVERIFY(storage.loadWarnings().isEmpty());
        } else if (expect == QLatin1String("timeline kept")) {
            QCOMPARE(group->timelineCount(), 1);
            QCOMPARE(group->timeline(Id("Good"))->label(Id("L"))->name(), QStringLiteral("kept"));
            QCOMPARE(storage.loadWarnings(),
                     QStringList{QStringLiteral("These timelines could not be read and are not shown:\n  T\n"
                                                "They are kept unchanged in the project file.")});
            QVERIFY(project.unreadTimelineDocuments().contains(QStringLiteral("T")));
        } else if (expect == QLatin1String("without video")) {
            QVERIFY(project.videoPath().isEmpty());
            QVERIFY(project.embeddedVideoPath().isEmpty());
            QCOMPARE(group->timeline(Id("Good"))->label(Id("L"))->name(), QStringLiteral("kept"));
            // Said once, at the first load; what was saved has no video to restore.
            if (firstLoad)
                QCOMPARE(storage.loadWarnings(),
                         QStringList{QStringLiteral("The embedded video could not be restored.\n"
                                                    "The project was opened without its video.")});
            else
                QVERIFY(storage.loadWarnings().isEmpty());
        } else {
            // QFAIL returns from this helper only; malformedInput checks QTest::currentTestFailed
            // after calling it.
            QFAIL(qPrintable(QStringLiteral("unknown expectation ") + expect));
        }
    }

    // Set once the Python script has written the oversized files into the malformed folder. Later
    // rows of the same run reuse those files.
    bool m_bombsMade = false;

private slots:
    // The bytes of a project file, and of a timeline file, of a fixed model are
    // those the program has always written (digests taken from its output).
    void writtenBytesStayTheSame()
    {
        // The checksum is taken before the save and compared after it, which shows that storing
        // the video path in relative form leaves the model unchanged.
        const QString dir = folder(QStringLiteral("pinned"));
        Project project;
        fillRichProject(project, dir + QStringLiteral("/media/video.mp4"));
        const QString checksum = project.checksum(true);
        const QString file = dir + QStringLiteral("/rich.klpr");
        QVERIFY(ZKLocalFileStorage(file).save(&project, false));
        QCOMPARE(md5Hex(readAll(file)), QStringLiteral("eedb16f72f1ea6facd1e76f816238097"));
        QCOMPARE(project.videoPath(), dir + QStringLiteral("/media/video.mp4"));
        QCOMPARE(project.checksum(true), checksum);

        QByteArray timelineFile;
        // The timeline-file form (serializeTimelineFile) is pinned on its own, apart from the
        // package entry.
        ZKJsonSerializer().serializeTimelineFile(project.timelines()->timeline(Id("T-Anna")), timelineFile);
        QCOMPARE(md5Hex(timelineFile), QStringLiteral("3a987e2972d3976827d0cae15400eb26"));

        // Read back and written again: the same bytes.
        Project loaded;
        // The same active user as the source, so the reloaded model can write back the same bytes.
        loaded.state()->setActiveUser(QStringLiteral("anna"));
        QVERIFY(ZKLocalFileStorage(file).loadProject(&loaded));
        const QString again = dir + QStringLiteral("/again.klpr");
        QVERIFY(ZKLocalFileStorage(again).save(&loaded, false));
        // The whole file is compared, not a digest, so any field that a load and save cycle loses
        // or reorders shows up here.
        QCOMPARE(readAll(again), readAll(file));
    }

    // Timeline ids name entries of the timelines folder; an id that leaves it
    // is neither written nor read.
    void timelineIdsStayInsideTheTimelinesFolder_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("parent folders") << QStringLiteral("../../../x");
        QTest::newRow("another folder") << QStringLiteral("../embedded/x");
        QTest::newRow("sub-folder") << QStringLiteral("sub/x");
        QTest::newRow("backslash") << QStringLiteral("..\\x");
        QTest::newRow("parent") << QStringLiteral("..");
    }

    void timelineIdsStayInsideTheTimelinesFolder()
    {
        QFETCH(QString, id);
        const QString dir = folder(QStringLiteral("entry-names"));

        // Saving: refused with a reason, nothing written.
        Project project;
        // T-Plain is a normal timeline; the second takes the row's id after it is made.
        project.timelines()->addTimeline(makeTimeline("T-Plain", "anna"), false);
        Timeline *hostile = makeTimeline("T-Hostile", "anna");
        hostile->setId(Id(id));
        project.timelines()->addTimeline(hostile, false);
        // timelineIdsOfUsers with an empty list returned both ids here, which the next line
        // checks.
        project.setTimelineIds(project.timelines()->timelineIdsOfUsers({}));
        QCOMPARE(project.timelineIds().size(), 2);
        const QString saved = dir + QStringLiteral("/saved.klpr");
        // The earlier row's file is removed first, so the check that nothing was written cannot
        // pass because of an old file.
        QFile::remove(saved);
        ZKLocalFileStorage writer(saved);
        // The save fails as a whole rather than skipping the bad timeline, and the error names the
        // id.
        QVERIFY(!writer.save(&project, false));
        QVERIFY(writer.lastError().message.contains(id));
        QVERIFY(!QFileInfo::exists(saved));

        // Loading a file made elsewhere that lists the id and holds an entry
        // under that name: only the plain timeline is read.
        Project plain;
        plain.timelines()->addTimeline(makeTimeline("T-Plain", "anna"), false);
        // "T-QQZZ" is a placeholder that cannot occur elsewhere in the text; it is swapped for the
        // row's id below, in both the project list and the timeline document.
        plain.timelines()->addTimeline(makeTimeline("T-QQZZ", "anna"), false);
        plain.setTimelineIds(plain.timelines()->timelineIdsOfUsers({}));
        const ZKJsonSerializer text(ZKJsonSerializer::PlainMode);
        QByteArray projectText;
        QVERIFY(text.serializeProject(&plain, projectText, QString()));
        QByteArray plainText;
        QByteArray hostileText;
        QVERIFY(text.serializeTimeline(plain.timelines()->timeline(Id("T-Plain")), plainText));
        QVERIFY(text.serializeTimeline(plain.timelines()->timeline(Id("T-QQZZ")), hostileText));
        QVERIFY(projectText.contains("T-QQZZ"));
        // A backslash must be doubled inside a JSON string: the row "..\x" is written as "..\\x".
        const QByteArray escapedId = QByteArray(id.toUtf8()).replace("\\", "\\\\");
        projectText.replace("T-QQZZ", escapedId);
        hostileText.replace("T-QQZZ", escapedId);
        ZKPackageFile package;
        package.insert(QStringLiteral("project.json"), projectText);
        package.insert(QStringLiteral("timelines/T-Plain.json"), plainText);
        package.insert(QStringLiteral("timelines/") + id + QStringLiteral(".json"), hostileText);
        const QString crafted = dir + QStringLiteral("/crafted.klpr");
        QVERIFY(package.save(crafted, ZKPackageFile::OwnFormat, 0));

        Project loaded;
        loaded.state()->setActiveUser(QStringLiteral("anna"));
        QVERIFY(ZKLocalFileStorage(crafted).loadProject(&loaded));
        // The listed hostile id is dropped from the list as well as from the group, so the model
        // never names an entry outside the timelines folder.
        QCOMPARE(loaded.timelineIds(), QList<Id>{Id("T-Plain")});
        QCOMPARE(loaded.timelines()->timelineCount(), 1);
        QVERIFY(!loaded.timelines()->timeline(Id(id)));
        // And written again, the file holds plain entries only.
        QVERIFY(ZKLocalFileStorage(saved).save(&loaded, false));
        ZKPackageFile again;
        QVERIFY(again.load(saved));
        // After the reload the save writes only the plain entries; the crafted entry is not
        // carried over.
        QCOMPARE(again.keys(), QStringList({QStringLiteral("project.json"), QStringLiteral("timelines/T-Plain.json")}));
    }

    // Every text of the documents comes back from the file as it was
    // written, character for character: a chosen table of texts that a
    // reader may take for something else, then seeded random ones.
    void textsComeBackAsWritten_data()
    {
        QTest::addColumn<QStringList>("texts");
        // Random rows start with an empty list and get their texts from the seed in the test
        // itself.
        QTest::addColumn<int>("seed"); // 0: only the given texts

        QTest::newRow("U+FEFF first") << QStringList{QStringLiteral("\uFEFFAnna"), QStringLiteral("\uFEFF"),
                                                      QStringLiteral("\uFEFF\uFEFFtwice")}
                                      << 0;
        QTest::newRow("U+FEFF inside and last")
            << QStringList{QStringLiteral("An\uFEFFna"), QStringLiteral("hello\uFEFF"), QStringLiteral("\n\uFEFF")} << 0;
        QTest::newRow("control characters")
            << QStringList{QString::fromUtf8("a\0b", 3), QString(QChar(0)), QStringLiteral("\x01\x08\x0B\x0C\x1B\x1F\x7F"),
                           QStringLiteral("\t tab")}
            << 0;
        QTest::newRow("line breaks") << QStringList{QStringLiteral("one\ntwo"), QStringLiteral("\r\n"),
                                                    QStringLiteral("\rthree\r"), QStringLiteral("\u2028\u2029")}
                                     << 0;
        QTest::newRow("separators and escapes")
            << QStringList{QStringLiteral(";\n"), QStringLiteral(";;;"), QStringLiteral("\"quoted\", \\back"),
                           QStringLiteral("a,b;c\td"), QStringLiteral("\\u0041 not an escape")}
            << 0;
        QTest::newRow("beyond U+FFFF")
            << QStringList{QString::fromUcs4(U"\U0001F600"), QString::fromUcs4(U"\U0010FFFF\U00010348 x"),
                           QString::fromUcs4(U"\uFEFF\U0001F600")}
            << 0;
        QTest::newRow("non-characters and blanks")
            << QStringList{QStringLiteral("\uFFFE\uFFFF"), QStringLiteral(" "), QStringLiteral("  padded  "), QString()}
            << 0;
        // Sixteen random rows, each with its own seed, so a failing row can be repeated.
        for (int seed = 1; seed <= 16; ++seed)
            QTest::addRow("random %d", seed) << QStringList{} << seed;
    }
    void textsComeBackAsWritten()
    {
        QFETCH(QStringList, texts);
        QFETCH(int, seed);
        if (seed > 0) {
            // Seeded with the row's number, so every run builds the same 24 texts for that row.
            QRandomGenerator random{quint32(seed)};
            for (int i = 0; i < 24; ++i)
                texts << randomDocumentText(random);
        }
        QVERIFY(!texts.isEmpty());
        // The index wraps around: with three texts, text(4) is texts[1], so every field gets a
        // text even when the list is short.
        auto text = [&texts](int i) { return texts.at(i % texts.size()); };

        // Every kind of text the documents hold, each given its own text.
        Project project;
        project.setId(Id("Texts"));
        project.setTitle(text(0));
        project.setDescription(text(1));
        auto *timeline = new Timeline;
        timeline->setId(Id("T"));
        timeline->setOwner(Id("anna"));
        // Label i takes text(i), text(i+1), text(i+2) and text(i+3) in different fields, so each
        // text passes through names, descriptions, speakers, utterance text and group names.
        for (int i = 0; i < texts.size(); ++i) {
            Label *label = timeline->addLabel(Id(QStringLiteral("L%1").arg(i)));
            label->setName(text(i));
            label->setDescription(text(i + 1));
            Segment *segment = label->addSegment();
            segment->setStart(i * 2.0);
            segment->setEnd(i * 2.0 + 1.5);
            segment->setDescription(text(i + 2));
            // Utterances start two seconds apart, so none of them share a start time.
            Utterance *utterance = timeline->addUtteranceAt(i * 2.0);
            utterance->setEnd(i * 2.0 + 1.0);
            utterance->setSpeaker(text(i));
            utterance->setText(text(i + 1));
            SegmentGroup *group = timeline->addSegmentGroup();
            group->setName(text(i + 3));
            group->setSegmentIds({segment->id()});
        }
        project.timelines()->addTimeline(timeline);
        project.setTimelineIds({Id("T")});

        const QString file = folder(QStringLiteral("texts")) + QStringLiteral("/texts.klpr");
        QVERIFY(ZKLocalFileStorage(file).save(&project, false));
        Project loaded;
        loaded.state()->setActiveUser(QStringLiteral("anna"));
        QVERIFY(ZKLocalFileStorage(file).loadProject(&loaded));

        // On a mismatch the read and written texts are logged as code points, which shows
        // invisible characters such as U+FEFF or NUL.
        auto same = [](const QString &read, const QString &written, const char *what, int i) {
            if (read == written)
                return true;
            qWarning("%s %d: read [%s], written [%s]", what, i, qPrintable(codePoints(read)),
                     qPrintable(codePoints(written)));
            return false;
        };
        QVERIFY(same(loaded.title(), project.title(), "title", 0));
        QVERIFY(same(loaded.description(), project.description(), "description", 0));
        const Timeline *read = loaded.timelines()->timeline(Id("T"));
        QVERIFY(read);
        QCOMPARE(read->labels().size(), timeline->labels().size());
        for (int i = 0; i < texts.size(); ++i) {
            const Label *written = timeline->label(Id(QStringLiteral("L%1").arg(i)));
            QVERIFY(written);
            const Label *label = read->label(written->id());
            QVERIFY(label);
            QVERIFY(same(label->name(), written->name(), "label name", i));
            QVERIFY(same(label->description(), written->description(), "label description", i));
            QCOMPARE(label->segments().size(), 1);
            QVERIFY(same(label->segments().first()->description(), written->segments().first()->description(),
                         "segment description", i));
        }
        const QList<Utterance *> writtenUtterances = timeline->utterances();
        QCOMPARE(read->utterances().size(), writtenUtterances.size());
        // Utterances are matched by id, not by position, so only the texts are compared here and
        // not their order.
        for (const Utterance *written : writtenUtterances) {
            const Utterance *utterance = read->utterance(written->id());
            QVERIFY(utterance);
            QVERIFY(same(utterance->speaker(), written->speaker(), "speaker", int(writtenUtterances.indexOf(written))));
            QVERIFY(same(utterance->text(), written->text(), "utterance text", int(writtenUtterances.indexOf(written))));
        }
        QCOMPARE(read->segmentGroups().size(), timeline->segmentGroups().size());
        for (const SegmentGroup *written : timeline->segmentGroups()) {
            const SegmentGroup *group = read->segmentGroup(written->id());
            QVERIFY(group);
            QVERIFY(same(group->name(), written->name(), "group name", 0));
        }
        // The checksum covers everything in the timeline, catching differences in fields the loops
        // above do not look at.
        QCOMPARE(read->checksum(true), timeline->checksum(true));

        // Saved again, the file holds the same documents.
        const QString again = folder(QStringLiteral("texts")) + QStringLiteral("/again.klpr");
        QVERIFY(ZKLocalFileStorage(again).save(&loaded, false));
        ZKPackageFile first;
        ZKPackageFile second;
        QVERIFY(first.load(file));
        QVERIFY(second.load(again));
        // The second save must give the same entry bytes, so a text that reads back equal but is
        // written differently still fails.
        QCOMPARE(second.value(QStringLiteral("project.json")), first.value(QStringLiteral("project.json")));
        QCOMPARE(second.value(QStringLiteral("timelines/T.json")), first.value(QStringLiteral("timelines/T.json")));
    }

    void roundTripAndRelativeVideoPath()
    {
        const QString media = folder(QStringLiteral("one/media"));
        const QString projects = folder(QStringLiteral("one/projects"));
        const QString video = media + QStringLiteral("/clip.mp4");
        // The content does not matter; the file only has to exist for the video path to be stored.
        QVERIFY(writeFile(video, "not really a video"));
        const QString file = projects + QStringLiteral("/p.klpr");

        Project project;
        fillProject(project, video);
        ZKLocalFileStorage storage(file);
        QVERIFY(storage.save(&project, false));
        QCOMPARE(project.videoPath(), video);
        // The file must be in the package's own format, not a zip archive.
        QCOMPARE(ZKPackageFile::detectFormat(file), int(ZKPackageFile::OwnFormat));
        // From projects/p.klpr, the path to media/clip.mp4 is stored as "../media/clip.mp4".
        QCOMPARE(QString::fromStdString(projectDocument(file)["video_path"].asString()),
                 QStringLiteral("../media/clip.mp4"));

        Project loaded;
        loaded.state()->setActiveUser(QStringLiteral("anna"));
        ZKLocalFileStorage reader(file);
        // The load emits timelinesChanged twice here, once per timeline of the project.
        QSignalSpy timelines(loaded.timelines(), &TimelineGroup::timelinesChanged);
        QVERIFY(reader.loadProject(&loaded));
        QVERIFY(reader.lastError().isOk());
        QCOMPARE(timelines.count(), 2);
        QCOMPARE(loaded.videoPath(), video);
        QCOMPARE(loaded.checksum(false), project.checksum(false));
        QCOMPARE(loaded.timelines()->timeline(Id("TB"))->checksum(true),
                 project.timelines()->timeline(Id("TB"))->checksum(true));

        // From another folder the relative path is taken against that folder.
        const QString elsewhere = folder(QStringLiteral("two/deeper")) + QStringLiteral("/copy.klpr");
        QVERIFY(QFile::copy(file, elsewhere));
        // This loads into the same Project object again, so the video path of the earlier load is
        // replaced.
        QVERIFY(ZKLocalFileStorage(elsewhere).loadProject(&loaded));
        // The copy lies at two/deeper/copy.klpr, so "../media/clip.mp4" resolves to
        // two/media/clip.mp4, even though no file exists there.
        QCOMPARE(loaded.videoPath(), QDir::cleanPath(folder(QStringLiteral("two")) + QStringLiteral("/media/clip.mp4")));

        // Without the flag the absolute path is stored.
        project.setUseRelativePath(false);
        QVERIFY(storage.save(&project, false));
        QCOMPARE(QString::fromStdString(projectDocument(file)["video_path"].asString()), video);
    }

    void absoluteVideoPathLoadsUnchanged()
    {
        // "link/.." names the link target's parent, which lexical cleaning would lose.
        const QString base = folder(QStringLiteral("symlinked"));
        QDir().mkpath(base + QStringLiteral("/real/sub"));
        // Through the link, ".." leads to real, so link/../clip.mp4 is real/clip.mp4. Cleaning the
        // text would give base/clip.mp4, which does not exist.
        QVERIFY(QFile::link(base + QStringLiteral("/real/sub"), base + QStringLiteral("/link")));
        QVERIFY(writeFile(base + QStringLiteral("/real/clip.mp4"), "video"));
        const QString video = base + QStringLiteral("/link/../clip.mp4");
        QVERIFY(QFile::exists(video));

        Project project;
        fillProject(project, video);
        project.setUseRelativePath(false);
        const QString file = base + QStringLiteral("/p.klpr");
        QVERIFY(ZKLocalFileStorage(file).save(&project, false));
        Project loaded;
        QVERIFY(ZKLocalFileStorage(file).loadProject(&loaded));
        // The stored absolute path comes back exactly as it was written.
        QCOMPARE(loaded.videoPath(), video);
        QVERIFY(QFile::exists(loaded.videoPath()));
    }

    void onlyListedTimelinesAreSaved()
    {
        const QString file = folder(QStringLiteral("listed")) + QStringLiteral("/p.klpr");
        Project project;
        project.setId(Id("P"));
        project.timelines()->addTimeline(makeTimeline("T1", "a"));
        project.timelines()->addTimeline(makeTimeline("unlisted", "b"));
        // T2 is listed but has no timeline, and "unlisted" has a timeline but no listing; neither
        // gets an entry.
        project.setTimelineIds({Id("T1"), Id("T2")});
        QVERIFY(ZKLocalFileStorage(file).save(&project, false));
        ZKPackageFile package;
        QVERIFY(package.load(file));
        QCOMPARE(package.keys(), (QStringList{"project.json", "timelines/T1.json"}));
    }

    void projectWithoutTimelinesGetsOne()
    {
        const QString file = folder(QStringLiteral("none")) + QStringLiteral("/p.klpr");
        Project project;
        project.setId(Id("P"));
        QVERIFY(ZKLocalFileStorage(file).save(&project, false));
        Project loaded;
        QVERIFY(ZKLocalFileStorage(file).loadProject(&loaded));
        QCOMPARE(loaded.timelines()->timelineCount(), 1);
        const Timeline *timeline = loaded.timelines()->timelines().first();
        QVERIFY(timeline->owner().isEmpty());
        // The timeline made for an empty project has no owner, a 32-character id, and is the only
        // listed id.
        QCOMPARE(timeline->id().text().size(), 32);
        QCOMPARE(loaded.timelineIds(), QList<Id>{timeline->id()});
    }

    void embeddedVideo()
    {
        const QString dir = folder(QStringLiteral("embedded"));
        ZKPackageFile package;
        QByteArray document;
        Project source;
        source.setId(Id("P"));
        ZKJsonSerializer().serializeProject(&source, document);
        package.insert(QStringLiteral("project.json"), document);
        package.insert(QStringLiteral("embvideo_interview.mp4"), QByteArrayLiteral("VIDEO"));
        QVERIFY(package.save(dir + QStringLiteral("/e.klpr"), ZKPackageFile::OwnFormat, 0));

        Project first;
        QVERIFY(ZKLocalFileStorage(dir + QStringLiteral("/e.klpr")).loadProject(&first));
        QCOMPARE(QFileInfo(first.videoPath()).fileName(), QStringLiteral("interview.mp4"));
        // The video is extracted into tempDir(), and the project records it both as its video and
        // as its embedded video.
        QCOMPARE(QFileInfo(first.videoPath()).absolutePath(), QFileInfo(tempDir()).absoluteFilePath());
        QCOMPARE(first.embeddedVideoPath(), first.videoPath());
        QCOMPARE(readAll(first.videoPath()), QByteArrayLiteral("VIDEO"));

        Project second;
        QVERIFY(ZKLocalFileStorage(dir + QStringLiteral("/e.klpr")).loadProject(&second));
        // The first extracted file still exists, so the second load gets "interview_1.mp4" rather
        // than overwriting it.
        QCOMPARE(QFileInfo(second.videoPath()).fileName(), QStringLiteral("interview_1.mp4"));

        // Saving again embeds the extracted file under its present name.
        QVERIFY(ZKLocalFileStorage(dir + QStringLiteral("/again.klpr")).save(&second, false));
        ZKPackageFile again;
        QVERIFY(again.load(dir + QStringLiteral("/again.klpr")));
        // The entry name follows the present file name, so after this save the package holds
        // "embvideo_interview_1.mp4".
        QCOMPARE(again.value(QStringLiteral("embvideo_interview_1.mp4")), QByteArrayLiteral("VIDEO"));
        QVERIFY(QFile::exists(second.videoPath()));

        // Clearing the project removes its extracted file.
        const QString extracted = first.videoPath();
        // Clearing the project deletes the file it extracted, so second's file at interview_1.mp4
        // is the only one left.
        first.clear();
        QVERIFY(!QFile::exists(extracted));

        // An older file's "video.bin" becomes video.mp4.
        package.remove(QStringLiteral("embvideo_interview.mp4"));
        package.insert(QStringLiteral("video.bin"), QByteArrayLiteral("OLD"));
        QVERIFY(package.save(dir + QStringLiteral("/old.klpr"), ZKPackageFile::OwnFormat, 0));
        Project old;
        QVERIFY(ZKLocalFileStorage(dir + QStringLiteral("/old.klpr")).loadProject(&old));
        QCOMPARE(QFileInfo(old.videoPath()).fileName(), QStringLiteral("video.mp4"));
        QCOMPARE(readAll(old.videoPath()), QByteArrayLiteral("OLD"));
    }

    void embeddedVideoNameIsOutsideInput_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("fileName"); // empty: loaded without the video
        // Each name with a file part keeps only its last part and is extracted into the temporary
        // folder. For example "../../evil.mp4" becomes evil.mp4. Rows with an empty file name have
        // no usable part and load without a video.
        QTest::newRow("parent folders") << QStringLiteral("embvideo_../../evil.mp4") << QStringLiteral("evil.mp4");
        QTest::newRow("absolute") << QStringLiteral("embvideo_/tmp/abs.mp4") << QStringLiteral("abs.mp4");
        QTest::newRow("backslashes") << QStringLiteral("embvideo_..\\..\\win.mp4") << QStringLiteral("win.mp4");
        QTest::newRow("dot dot") << QStringLiteral("embvideo_..") << QString();
        QTest::newRow("dot") << QStringLiteral("embvideo_.") << QString();
        QTest::newRow("empty") << QStringLiteral("embvideo_") << QString();
        QTest::newRow("trailing slash") << QStringLiteral("embvideo_x/") << QString();
    }
    void embeddedVideoNameIsOutsideInput()
    {
        QFETCH(QString, entry);
        QFETCH(QString, fileName);
        const QString dir = folder(QStringLiteral("traversal"));
        ZKPackageFile package;
        QByteArray document;
        Project source;
        source.setId(Id("P"));
        ZKJsonSerializer().serializeProject(&source, document);
        package.insert(QStringLiteral("project.json"), document);
        package.insert(entry, QByteArrayLiteral("EVIL"));
        const QString file = dir + QStringLiteral("/t.klpr");
        QVERIFY(package.save(file, ZKPackageFile::OwnFormat, 0));

        // Listing the folder before and after shows that no entry name wrote anything beside the
        // project file.
        const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        Project project;
        ZKLocalFileStorage storage(file);
        const bool loaded = storage.loadProject(&project);
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(!QFile::exists(QDir(dir).absoluteFilePath(QStringLiteral("../../evil.mp4"))));
        QVERIFY(loaded);
        if (fileName.isEmpty()) {
            // Opened without the video, and the user is told.
            QVERIFY(project.videoPath().isEmpty());
            QVERIFY(project.embeddedVideoPath().isEmpty());
            // One warning tells the user that the video was not restored.
            QCOMPARE(storage.loadWarnings().size(), 1);
        } else {
            QVERIFY(storage.loadWarnings().isEmpty());
            QCOMPARE(QFileInfo(project.videoPath()).fileName(), fileName);
            QCOMPARE(QFileInfo(project.videoPath()).absolutePath(), QFileInfo(tempDir()).absoluteFilePath());
            QCOMPARE(readAll(project.videoPath()), QByteArrayLiteral("EVIL"));
        }
    }

    void failedSaveKeepsOldFile()
    {
        const QString dir = folder(QStringLiteral("failsave"));
        const QString file = dir + QStringLiteral("/p.klpr");
        Project project;
        project.setId(Id("P"));
        project.timelines()->addTimeline(makeTimeline("T", ""));
        project.setTimelineIds({Id("T")});
        ZKLocalFileStorage storage(file);
        QVERIFY(storage.save(&project, false));
        const QByteArray before = readAll(file);

        // The embedded video has gone: nothing is written, and the error says so.
        project.setVideoPath(dir + QStringLiteral("/gone.mp4"));
        // The embedded path names a file that was never created, so the save has nothing to embed
        // and must fail before writing.
        project.setEmbeddedVideoPath(project.videoPath());
        QVERIFY(!storage.save(&project, false));
        QCOMPARE(storage.lastError().message,
                 QStringLiteral("The embedded video is missing:\n  ") + QDir::toNativeSeparators(project.videoPath()));
        QCOMPARE(readAll(file), before);
        // Clearing the embedded path leaves only a plain video path, which the two saves below
        // still fail on.
        project.setEmbeddedVideoPath(QString());

        // With true as the second argument the save fails too, and a storage without a path fails;
        // neither touches the file.
        QVERIFY(!storage.save(&project, true));
        QVERIFY(!ZKLocalFileStorage().save(&project, false));
        QCOMPARE(readAll(file), before);

        // A video too large for an entry is refused with its own error.
        const QString huge = dir + QStringLiteral("/huge.mp4");
        {
            QFile sparse(huge);
            QVERIFY(sparse.open(QIODevice::WriteOnly));
            // resize makes the file one byte longer than maxDataBytes without writing the bytes,
            // so the test does not need that much data.
            QVERIFY(sparse.resize(ZKPackageFile::maxDataBytes + 1));
        }
        project.setVideoPath(huge);
        project.setEmbeddedVideoPath(huge);
        QVERIFY(!storage.save(&project, false));
        QVERIFY(storage.lastError().message.contains(QStringLiteral("too large")));
        QCOMPARE(readAll(file), before);
        QFile::remove(huge);
        project.setEmbeddedVideoPath(QString());
    }

    // A project file the disk refuses (full, here a file size limit) or the
    // folder does not let be written: the save fails and says what, where
    // and why; the earlier file stays byte for byte and no file of the
    // save's own is left beside it, also when the file did not exist yet.
    void refusedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("reason");
        for (const bool existing : {true, false}) {
            const char *target = existing ? "over the file" : "a new file";
            // Each refusal is run twice: once over an existing project file and once where the
            // file does not exist yet.
            QTest::addRow("nothing fits, %s", target) << "limit 0" << existing << "File too large";
            QTest::addRow("part fits, %s", target) << "limit 100" << existing << "File too large";
            QTest::addRow("read-only folder, %s", target) << "read-only" << existing << "Permission denied";
        }
    }
    void refusedWriteKeepsTheOldFile()
    {
        QFETCH(QString, refusal);
        QFETCH(bool, existing);
        QFETCH(QString, reason);
        // One folder per data tag, removed first, so files left by an earlier run cannot count as
        // leftovers of this save.
        const QString dir = ZKTest::scratchDir() + QStringLiteral("/refused-") + QTest::currentDataTag();
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir));
        // For the "new file" rows the target is new.klpr beside the earlier p.klpr, so the earlier
        // file must survive a failed save that does not write over it.
        const QString file = dir + (existing ? QStringLiteral("/p.klpr") : QStringLiteral("/new.klpr"));
        const QString earlier = dir + QStringLiteral("/p.klpr");
        Project project;
        project.setId(Id("P"));
        project.timelines()->addTimeline(makeTimeline("T", "anna"));
        project.setTimelineIds({Id("T")});
        QVERIFY(ZKLocalFileStorage(earlier).save(&project, false));
        const QByteArray before = readAll(earlier);
        // The earlier file is over 100 bytes, so the "limit 100" rows let part of a new file be
        // written but not all of it.
        QVERIFY(before.size() > 100);
        project.setTitle(QStringLiteral("Changed since"));

        ZKLocalFileStorage storage(file);
        bool saved = true;
        if (refusal == QLatin1String("read-only")) {
            // With read and execute but no write permission, the save cannot create any file in
            // the folder.
            QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            // Write permission is given back when the block ends, so the folder can be removed by
            // later rows and runs.
            const auto restore = qScopeGuard([&] {
                QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            });
            ZKTest::PermissionChecks checks;
            // The row needs the permission check to be active before its result means anything.
            QVERIFY(checks.isActive());
            saved = storage.save(&project, false);
        } else {
            // The limit lasts for this block only; the save after the block runs without it.
            ZKTest::WriteLimit limit(refusal == QLatin1String("limit 0") ? 0 : 100);
            QVERIFY(limit.isActive());
            saved = storage.save(&project, false);
        }
        QVERIFY(!saved);
        // Code 1 and a message that names the file and the system's reason.
        QCOMPARE(storage.lastError().code, 1);
        QCOMPARE(storage.lastError().message, QStringLiteral("The project file could not be written:\n  %1\nReason: %2")
                                                  .arg(QDir::toNativeSeparators(file), reason));
        QCOMPARE(readAll(earlier), before);
        // Hidden files are listed too, so a leftover dot-file from the save would show. In the
        // new-file rows, new.klpr must not exist.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("p.klpr")});

        // Once the disk takes it, the same storage writes it and the error goes.
        QVERIFY(storage.save(&project, false));
        QVERIFY(storage.lastError().isOk());
        Project loaded;
        QVERIFY(ZKLocalFileStorage(file).loadProject(&loaded));
        QCOMPARE(loaded.title(), QStringLiteral("Changed since"));
    }

    // An embedded video that cannot be extracted (the disk refuses it) fails
    // the load, and the reason says why.
    void refusedVideoExtractionNamesTheReason()
    {
        const QString dir = folder(QStringLiteral("refused-extraction"));
        ZKPackageFile package;
        QByteArray document;
        Project source;
        source.setId(Id("P"));
        ZKJsonSerializer().serializeProject(&source, document);
        package.insert(QStringLiteral("project.json"), document);
        package.insert(QStringLiteral("embvideo_refused.mp4"), QByteArray(5000, 'v'));
        const QString file = dir + QStringLiteral("/e.klpr");
        QVERIFY(package.save(file, ZKPackageFile::OwnFormat, 0));
        // The temporary folder is listed before the load so any partly written file left there
        // would show.
        const QStringList tempBefore = QDir(tempDir()).entryList(QDir::Files | QDir::Hidden);

        Project project;
        ZKLocalFileStorage storage(file);
        bool loaded = true;
        {
            ZKTest::WriteLimit limit(1000);
            QVERIFY(limit.isActive());
            loaded = storage.loadProject(&project);
        }
        QVERIFY(!loaded);
        // Only the start and the end are fixed; the middle is the temporary path, which differs
        // between machines.
        QVERIFY2(storage.loadFailure().startsWith(
                     QStringLiteral("The embedded video \"refused.mp4\" could not be written to the temporary folder:\n  "))
                     && storage.loadFailure().endsWith(QStringLiteral("\nReason: File too large")),
                 qPrintable(storage.loadFailure()));
        // A failed extraction leaves nothing behind in the temporary folder.
        QCOMPARE(QDir(tempDir()).entryList(QDir::Files | QDir::Hidden), tempBefore);
    }

    void onlineVideoIsNeverEmbedded()
    {
        const QString dir = folder(QStringLiteral("online"));
        const QString video = dir + QStringLiteral("/cached.mp4");
        QVERIFY(writeFile(video, "bytes"));
        Project project;
        project.setId(Id("P"));
        // A project with a video id, marked as a working copy, is written without its video even
        // though an embedded path is set.
        project.setVideoId(12);
        project.setVideoPath(video);
        project.setEmbeddedVideoPath(video);
        project.setWorkingCopy(true);
        QVERIFY(ZKLocalFileStorage(dir + QStringLiteral("/p.klpr")).save(&project, false));
        ZKPackageFile package;
        QVERIFY(package.load(dir + QStringLiteral("/p.klpr")));
        QCOMPARE(package.keys(), QStringList{QStringLiteral("project.json")});
    }

    // Many large timelines, whose documents are compressed on worker threads
    // when saved and read on worker threads, a few ahead, when loaded; among
    // them small ones, one listed but missing and one damaged. Saved and loaded
    // over and over, each file holds the documents a plain serializer writes
    // and loads the same project, with only the damaged timeline left out.
    void largeTimelinesThroughWorkerThreads()
    {
        const QString dir = folder(QStringLiteral("workers"));
        Project project;
        project.setId(Id("Big"));
        project.setTitle(QStringLiteral("many coders"));
        project.state()->setActiveUser(QStringLiteral("coder0"));
        QRandomGenerator random(18);
        QList<Id> ids;
        for (int t = 0; t < 14; ++t) {
            auto *timeline = new Timeline;
            timeline->setId(Id(QStringLiteral("T%1").arg(t)));
            timeline->setOwner(Id(QStringLiteral("coder%1").arg(t)));
            // t = 3, 8 and 13 (t % 5 == 3) get three segments. The others get 1500 + 97t, for
            // example 1597 for t = 1 and 2664 for t = 12.
            const int segments = t % 5 == 3 ? 3 : 1500 + 97 * t;
            Label *label = timeline->addLabel(Id(QStringLiteral("L%1").arg(t)));
            for (int k = 0; k < segments; ++k) {
                Segment *segment = label->addSegment();
                // Times the stored text holds exactly.
                segment->setStart(k * 2.5 + t * 0.25, false);
                segment->setEnd(k * 2.5 + t * 0.25 + 1.125, false);
                // Descriptions that do not compress away, so that the stored documents are large too.
                segment->setDescription(QStringLiteral("note \u00e9 ") + QString::number(random.generate64(), 36), false);
            }
            project.timelines()->addTimeline(timeline);
            ids << timeline->id();
        }
        // T-missing sits at index 5 in the list and has no timeline, so one listed id has no
        // entry.
        ids.insert(5, Id("T-missing"));
        project.setTimelineIds(ids);

        // What a plain serializer writes for each timeline.
        QHash<QString, QByteArray> expected;
        // The compressed form written by a plain serializer; every round's package entry must
        // equal it byte for byte.
        ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
        for (Timeline *timeline : project.timelines()->timelines())
            QVERIFY(serializer.serializeTimeline(timeline, expected[timeline->id().text()]));
        // Large enough to be compressed and read on worker threads.
        QByteArray text;
        ZKJsonSerializer(ZKJsonSerializer::PlainMode).serializeTimeline(project.timelines()->timeline(Id("T1")), text);
        // The test asserts these sizes so that T1 is large enough to take the worker-thread paths
        // the test is about.
        QVERIFY(text.size() > 64 * 1024);
        QVERIFY(expected.value(QStringLiteral("T1")).size() > 32 * 1024);

        const QString file = dir + QStringLiteral("/big.klpr");
        // Four rounds over the same file, each with a new storage object, so anything that depends
        // on the order threads finish in has several chances to show.
        for (int round = 0; round < 4; ++round) {
            QVERIFY(ZKLocalFileStorage(file).save(&project, false));
            ZKPackageFile package;
            QVERIFY(package.load(file));
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                QCOMPARE(package.value(ZKLocalFileStorage::timelineEntryName(it.key())), it.value());

            Project loaded;
            loaded.state()->setActiveUser(QStringLiteral("coder0"));
            QVERIFY(ZKLocalFileStorage(file).loadProject(&loaded));
            // 14 timelines load; T-missing adds nothing.
            QCOMPARE(loaded.timelines()->timelineCount(), 14);
            QCOMPARE(loaded.checksum(true), project.checksum(true));
            for (Timeline *timeline : project.timelines()->timelines())
                QVERIFY2(loaded.timelines()->timeline(timeline->id())->checksum(true) == timeline->checksum(true),
                         qPrintable(timeline->id().text()));
        }

        // A damaged document between large ones: only its timeline is missing.
        ZKPackageFile package;
        QVERIFY(package.load(file));
        QByteArray damaged = package.value(ZKLocalFileStorage::timelineEntryName(QStringLiteral("T7")));
        // One middle byte of T7's stored entry is XORed with 0x55, so T7 is damaged while the
        // large timelines around it stay intact.
        damaged[damaged.size() / 2] = char(damaged.at(damaged.size() / 2) ^ 0x55);
        package.insert(ZKLocalFileStorage::timelineEntryName(QStringLiteral("T7")), damaged);
        const QString damagedFile = dir + QStringLiteral("/damaged.klpr");
        QVERIFY(package.save(damagedFile, ZKPackageFile::OwnFormat, 0));
        for (int round = 0; round < 3; ++round) {
            Project loaded;
            loaded.state()->setActiveUser(QStringLiteral("coder0"));
            QVERIFY(ZKLocalFileStorage(damagedFile).loadProject(&loaded));
            // 13 of the 14 load: only T7 is left out, in each of three rounds.
            QCOMPARE(loaded.timelines()->timelineCount(), 13);
            QVERIFY(!loaded.timelines()->timeline(Id("T7")));
            for (Timeline *timeline : project.timelines()->timelines()) {
                if (timeline->id() == Id("T7"))
                    continue;
                QVERIFY(loaded.timelines()->timeline(timeline->id()));
                QVERIFY2(loaded.timelines()->timeline(timeline->id())->checksum(true) == timeline->checksum(true),
                         qPrintable(timeline->id().text()));
            }
        }
    }

    // Damaged and hand-made files through the whole load: each gives the load
    // failure, or loads what it can and says what it could not; nothing is
    // lost on the next save; memory stays far below what the file would
    // inflate to.
    void malformedInput_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expect");
        // The depths sit either side of 1000: 999 must read, while 1001 and 100000 must be refused
        // without harm.
        for (const int depth : {999, 1001, 100000}) {
            // Only depth 999 counts as readable; its expectation differs by what holds the
            // nesting.
            const bool readable = depth < 1000;
            QTest::addRow("project nested %d", depth)
                << QStringLiteral("project nest") << depth << QString()
                << (readable ? QStringLiteral("loads") : QStringLiteral("fails"));
            QTest::addRow("timeline nested %d", depth)
                << QStringLiteral("timeline nest") << depth << QString()
                << (readable ? QStringLiteral("loads") : QStringLiteral("timeline kept"));
            QTest::addRow("timeline file nested %d", depth)
                << QStringLiteral("kltl nest") << depth << QString()
                << (readable ? QStringLiteral("merges") : QStringLiteral("refused"));
        }
        QTest::newRow("project document bomb") << QStringLiteral("project-bomb.klpr") << 0 << QString()
                                               << QStringLiteral("fails");
        QTest::newRow("timeline document bomb") << QStringLiteral("timeline-bomb.klpr") << 0 << QString()
                                                << QStringLiteral("timeline kept");
        QTest::newRow("timeline file bomb") << QStringLiteral("bomb.kltl") << 0 << QString()
                                            << QStringLiteral("refused");
        QTest::newRow("zip entry bomb") << QStringLiteral("zip-bomb.klpr") << 0 << QString()
                                        << QStringLiteral("package fails");
        // Ten bytes of text per value would make a tree many times its text.
        QTest::newRow("project of too many values") << QStringLiteral("values") << 0 << QString()
                                                    << QStringLiteral("fails");
        QTest::newRow("timeline id in other case") << QStringLiteral("case") << 0 << QString()
                                                   << QStringLiteral("loads");
        QTest::newRow("damaged timeline") << QStringLiteral("damaged") << 0 << QString()
                                          << QStringLiteral("timeline kept");
        QTest::newRow("timeline naming another") << QStringLiteral("taken") << 0 << QString()
                                                 << QStringLiteral("timeline kept");
        // A NUL character, used inside one of the video entry names.
        const QString zero(QChar(0));
        for (const QString &name : {QStringLiteral(".."), QStringLiteral("."), QString(),
                                    QStringLiteral("a") + zero + QStringLiteral("b.mp4")})
            QTest::addRow("video named \"%s\"", qPrintable(QString(name).replace(zero, QStringLiteral("\\0"))))
                << QStringLiteral("video") << 0 << QStringLiteral("embvideo_") + name
                << QStringLiteral("without video");
    }
    void malformedInput()
    {
        QFETCH(QString, kind);
        QFETCH(int, depth);
        QFETCH(QString, entry);
        QFETCH(QString, expect);
        const QString dir = folder(QStringLiteral("malformed"));
        const QString file = dir + QStringLiteral("/input.klpr");
        QFile::remove(file);
        // The object around the arrays adds one level, so depth 999 gives 998 arrays and 999
        // levels in all. Rows without nesting get no array.
        const QByteArray deep = depth > 0 ? nestedArrays(depth - 1) : QByteArray();

        ZKPackageFile package;
        QString path = file;
        // These kinds name files the Python script writes, not packages built here.
        if (kind.endsWith(QLatin1String(".klpr")) || kind.endsWith(QLatin1String(".kltl"))) {
            // The script runs on the first such row only; later rows find its files in the same
            // folder.
            if (!m_bombsMade) {
                QString errors;
                QByteArray output;
                QVERIFY2(ZKTest::runPython(QString::fromLatin1(compressionBombsScript), {dir}, &output, &errors),
                         qPrintable(errors));
                m_bombsMade = true;
            }
            path = dir + QLatin1Char('/') + kind;
        } else if (kind == QLatin1String("project nest")) {
            package.insert(QStringLiteral("project.json"), "{\"id\":\"P\",\"title\":\"Deep\",\"x\":" + deep + "}");
        } else if (kind == QLatin1String("timeline nest")) {
            package.insert(QStringLiteral("project.json"), "{\"id\":\"P\",\"timeline_ids\":[\"T\",\"Good\"]}");
            package.insert(QStringLiteral("timelines/T.json"),
                           "{\"id\":\"T\",\"labels\":[{\"id\":\"L\",\"name\":\"Deep\"}],\"x\":" + deep + "}");
        } else if (kind == QLatin1String("values")) {
            // There are maxJsonValues zeros plus a last one inside the array, and the object and
            // its keys add more values on top. The buffer reserves two bytes for each of
            // maxJsonValues + 1 zeros.
            QByteArray zeros;
            zeros.reserve(2 * (maxJsonValues + 1));
            for (qint64 i = 0; i < maxJsonValues; ++i)
                zeros += "0,";
            package.insert(QStringLiteral("project.json"), "{\"id\":\"P\",\"x\":[" + zeros + "0]}");
        } else if (kind == QLatin1String("kltl nest")) {
            path = dir + QStringLiteral("/deep.kltl");
            QVERIFY(writeFile(path, "{\"labels\":[{\"id\":\"L\",\"name\":\"Deep\"}],\"x\":" + deep + "}"));
        } else if (kind == QLatin1String("case")) {
            // The entry and the list say T1, the document t1.
            Timeline timeline;
            timeline.setId(Id("t1"));
            Label *label = timeline.addLabel(Id("L"));
            label->setName(QStringLiteral("Coded"));
            Segment *segment = label->addSegment(Id("S"));
            segment->setStart(1.5);
            segment->setEnd(2.25);
            QByteArray document;
            ZKJsonSerializer().serializeTimeline(&timeline, document);
            package.insert(QStringLiteral("project.json"), "{\"id\":\"P\",\"timeline_ids\":[\"T1\"]}");
            package.insert(QStringLiteral("timelines/T1.json"), document);
        } else if (kind == QLatin1String("damaged")) {
            QByteArray document;
            const std::unique_ptr<Timeline> timeline(makeTimeline("T", "anna"));
            ZKJsonSerializer().serializeTimeline(timeline.get(), document);
            document[30] = char(document.at(30) ^ 0x55); // the digest no longer fits
            package.insert(QStringLiteral("project.json"), "{\"id\":\"P\",\"timeline_ids\":[\"T\",\"Good\"]}");
            package.insert(QStringLiteral("timelines/T.json"), document);
        } else if (kind == QLatin1String("taken")) {
            // The entry T holds the timeline that entry Good holds too.
            package.insert(QStringLiteral("project.json"), "{\"id\":\"P\",\"timeline_ids\":[\"T\",\"Good\"]}");
            package.insert(QStringLiteral("timelines/T.json"), "{\"id\":\"good\",\"owner\":\"x\"}");
        } else if (kind == QLatin1String("video")) {
            package.insert(QStringLiteral("project.json"),
                           "{\"id\":\"P\",\"timeline_ids\":[\"Good\"],\"video_path\":\"/gone/old.mp4\"}");
            package.insert(entry, QByteArrayLiteral("VIDEO"));
        }
        // These kinds also get a readable timeline Good, so the load has something to keep beside
        // what it refuses.
        if (kind == QLatin1String("timeline nest") || kind == QLatin1String("damaged") ||
            kind == QLatin1String("taken") || kind == QLatin1String("video"))
            package.insert(QStringLiteral("timelines/Good.json"),
                           QByteArrayLiteral("{\"id\":\"Good\",\"labels\":[{\"id\":\"L\",\"name\":\"kept\"}]}"));
        // The Python-file rows and the nested timeline-file row leave the package empty and read
        // their own path, so nothing is saved over input.klpr for them.
        if (package.count() > 0)
            QVERIFY(package.save(file, ZKPackageFile::OwnFormat, 0));

        // The peak is reset right before the load, so the growth measured after it belongs to this
        // row alone.
        QVERIFY(resetPeakMemory());
        const qint64 before = peakMemoryBytes();
        // A timeline file is merged into a timeline that already has a label Old. A merge adds L,
        // giving two labels; a refusal must leave Old as it was.
        if (path.endsWith(QLatin1String(".kltl"))) {
            QByteArray bytes;
            QVERIFY(readFile(path, bytes));
            Timeline timeline;
            timeline.setId(Id("T"));
            Label *old = timeline.addLabel(Id("Old"));
            old->setName(QStringLiteral("old"));
            const bool merged = ZKJsonSerializer().parseTimelineFile(bytes, &timeline);
            // The input bytes are freed before the memory is measured.
            bytes.clear();
            QCOMPARE(merged, expect == QLatin1String("merges"));
            QCOMPARE(timeline.labels().size(), merged ? 2 : 1);
            QCOMPARE(timeline.label(Id("Old"))->name(), QStringLiteral("old"));
        } else {
            Project project;
            ZKLocalFileStorage storage(path);
            const bool loaded = storage.loadProject(&project);
            // "fails" is a project document the load cannot read, and its message names no file.
            // "package fails" is a package that cannot be opened, and its message names the path.
            if (expect == QLatin1String("fails") || expect == QLatin1String("package fails")) {
                QVERIFY(!loaded);
                QCOMPARE(storage.lastError().message, expect == QLatin1String("fails")
                                                          ? QStringLiteral("Failed to load project")
                                                          : QStringLiteral("Failed to load project from:\n  ") + path);
                QCOMPARE(storage.lastError().code, 1);
                // After a failed load the project is invalid and holds no timelines.
                QVERIFY(!project.isValid());
                QCOMPARE(project.timelines()->timelineCount(), 0);
            } else {
                QVERIFY(loaded);
                checkLoaded(project, storage, kind, expect, true);
                // checkLoaded's failed checks return only from checkLoaded, so the test stops here
                // rather than going on with a wrong project.
                if (QTest::currentTestFailed())
                    return;
                // Saved and loaded again: the same project, and what could not
                // be read is still there byte for byte.
                const QString again = dir + QStringLiteral("/again.klpr");
                QVERIFY(ZKLocalFileStorage(again).save(&project, false));
                Project reloaded;
                ZKLocalFileStorage second(again);
                QVERIFY(second.loadProject(&reloaded));
                checkLoaded(reloaded, second, kind, expect, false);
                ZKPackageFile first;
                ZKPackageFile written;
                QVERIFY(first.load(path));
                QVERIFY(written.load(again));
                // The unread timeline must be written back exactly as it was read from the input.
                if (expect == QLatin1String("timeline kept"))
                    QCOMPARE(written.value(QStringLiteral("timelines/T.json")),
                             first.value(QStringLiteral("timelines/T.json")));
                // The list and the entries agree.
                QStringList entries;
                // Every listed id of the reloaded project must have an entry in the file it came
                // from.
                for (const Id &id : reloaded.timelineIds())
                    if (written.contains(ZKLocalFileStorage::timelineEntryName(id.text())))
                        entries << id.text();
                QCOMPARE(entries.size(), reloaded.timelineIds().size());
            }
        }
        const qint64 peak = peakMemoryBytes();
        // Both values must be known; without /proc the test fails here.
        QVERIFY(before > 0 && peak > 0);
        // The compressed parts inflate to 600 MiB; none of it may be held.
        QVERIFY2(peak - before < 64 * 1024 * 1024,
                 qPrintable(QStringLiteral("peak memory grew by %1 MiB").arg((peak - before) >> 20)));
    }

    // A project file whose documents another program (or a later version)
    // wrote otherwise, with every checksum valid: the load says what it could
    // not read or had to repair, the project keeps a timeline to work in,
    // and saving over the file keeps every entry it held: unread ones byte
    // for byte, read ones with all their labels, segments, utterances and
    // groups.
    void damagedButChecksummedFiles_data()
    {
        QTest::addColumn<QList<QStringList>>("steps");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QStringList>("unread");
        QTest::addColumn<bool>("toldAgain");

        const QString notListed =
            QStringLiteral("These timelines are in the project file but not listed in the project, and are not "
                           "shown:\n  %1\nThey are kept unchanged in the project file.");
        const QString missing =
            QStringLiteral("These timelines are listed in the project but missing from the project file:\n  %1");
        const QString renewed = QStringLiteral("In these timelines, labels, segments, utterances or segment groups "
                                               "without a usable id were given new ids:\n  %1");
        const QString otherParts = QStringLiteral("These parts of the project file could not be read:\n  %1\n"
                                                  "They are kept unchanged in the project file.");
        const QStringList allTimelines{QStringLiteral("timelines/TL-anna.json"),
                                       QStringLiteral("timelines/TL-bob.json"),
                                       QStringLiteral("timelines/TL-carol.json")};
        // The counts of an untouched coded project: 3 timelines, 12 labels, 300 segments, 90
        // utterances, 3 groups.
        const QList<int> all{3, 12, 300, 90, 3};

        // With the list renamed, no timeline is listed. All three entries go unread and are kept
        // byte for byte, and the load makes one empty timeline. The warning comes back on the next
        // load because the entries are still unlisted.
        QTest::newRow("timeline_ids renamed")
            << QList<QStringList>{{"rename", "project.json", "", "timeline_ids", "timeline_idz"}}
            << QStringList{notListed.arg(QStringLiteral("TL-anna\n  TL-bob\n  TL-carol"))} << QList<int>{1, 0, 0, 0, 0}
            << allTimelines << true;
        // Without bob: two timelines, 8 labels, 200 segments, 60 utterances and 2 groups. The list
        // keeps bob, so the warning comes again.
        QTest::newRow("listed timeline missing")
            << QList<QStringList>{{"remove", "timelines/TL-bob.json"}}
            << QStringList{missing.arg(QStringLiteral("TL-bob"))}
            << QList<int>{2, 8, 200, 60, 2} << QStringList{} << true;
        QTest::newRow("every listed timeline missing")
            << QList<QStringList>{{"remove", "timelines/TL-anna.json"},
                                  {"remove", "timelines/TL-bob.json"},
                                  {"remove", "timelines/TL-carol.json"}}
            << QStringList{missing.arg(QStringLiteral("TL-anna\n  TL-bob\n  TL-carol"))} << QList<int>{1, 0, 0, 0, 0}
            << QStringList{} << true;
        // The repaired ids are written by the next save, so the second load gives no warning
        // (toldAgain is false).
        QTest::newRow("segment id renamed")
            << QList<QStringList>{{"rename", "timelines/TL-bob.json", "labels.1.segments.7", "id", "id_"}}
            << QStringList{renewed.arg(QStringLiteral("TL-bob"))} << all << QStringList{} << false;
        QTest::newRow("segment without id")
            << QList<QStringList>{{"rename", "timelines/TL-anna.json", "labels.0.segments.0", "id", "gone"}}
            << QStringList{renewed.arg(QStringLiteral("TL-anna"))} << all << QStringList{} << false;
        // Segment 1's id is set to segment 0's, so two segments share an id and one of them must
        // get a new one.
        QTest::newRow("segment id given twice")
            << QList<QStringList>{
                   {"copy", "timelines/TL-anna.json", "labels.0.segments.0", "labels.0.segments.1", "id"}}
            << QStringList{renewed.arg(QStringLiteral("TL-anna"))} << all << QStringList{} << false;
        QTest::newRow("label id renamed")
            << QList<QStringList>{{"rename", "timelines/TL-carol.json", "labels.2", "id", "id_"}}
            << QStringList{renewed.arg(QStringLiteral("TL-carol"))} << all << QStringList{} << false;
        QTest::newRow("utterance id renamed")
            << QList<QStringList>{{"rename", "timelines/TL-anna.json", "utterances.5", "id", "id_"}}
            << QStringList{renewed.arg(QStringLiteral("TL-anna"))} << all << QStringList{} << false;
        QTest::newRow("segment group id renamed")
            << QList<QStringList>{{"rename", "timelines/TL-bob.json", "segment_groups.0", "id", "id_"}}
            << QStringList{renewed.arg(QStringLiteral("TL-bob"))} << all << QStringList{} << false;
        // An entry the program does not know is kept byte for byte and named again on every load.
        QTest::newRow("entry of a later version")
            << QList<QStringList>{{"add", "notes/later.json", "{\"kept\":true}"}}
            << QStringList{otherParts.arg(QStringLiteral("notes/later.json"))} << all
            << QStringList{QStringLiteral("notes/later.json")} << true;
    }
    void damagedButChecksummedFiles()
    {
        QFETCH(QList<QStringList>, steps);
        QFETCH(QStringList, told);
        QFETCH(QList<int>, counts);
        QFETCH(QStringList, unread);
        QFETCH(bool, toldAgain);
        const QString dir = folder(QStringLiteral("damaged"));
        const QString file = dir + QStringLiteral("/coded.klpr");
        const QString original = dir + QStringLiteral("/as-damaged.klpr");
        QFile::remove(file);
        QFile::remove(original);
        // The coded project is written, edited by the row's steps, then copied. The copy is the
        // input as damaged, against which the saved file is judged.
        QVERIFY(writeCodedProject(file));
        QString errors;
        QVERIFY2(ZKTest::editProjectFile(file, steps, &errors), qPrintable(errors));
        QVERIFY(QFile::copy(file, original));

        Project project;
        ZKLocalFileStorage storage(file);
        QVERIFY(storage.loadProject(&project));
        QCOMPARE(storage.loadWarnings(), told);
        QCOMPARE(nodeCounts(project), counts);
        // There is a timeline to code in.
        QVERIFY(project.timelines()->currentUserTimeline() || project.timelines()->timelineCount() > 1);

        // Saved over the file, as Save does.
        QVERIFY(ZKLocalFileStorage(file).save(&project, false));
        // Each line reads "<entry>: <what>"; the first line starts with "failed" when the
        // comparison itself could not be made.
        const QStringList fate = ZKTest::projectFileFate(original, file);
        QVERIFY2(!fate.isEmpty() && !fate.first().startsWith(QLatin1String("failed")),
                 qPrintable(fate.join(QLatin1Char('\n'))));
        for (const QString &line : fate) {
            const QString name = line.section(QStringLiteral(": "), 0, 0);
            const QString what = line.section(QStringLiteral(": "), 1);
            // The project document must list every timeline. Unread entries must be the same
            // bytes. Read entries may be rewritten as long as their content is kept.
            if (name == QLatin1String("project.json"))
                QCOMPARE(what, QStringLiteral("lists all"));
            else if (unread.contains(name))
                QCOMPARE(what, QStringLiteral("bytes"));
            else
                QVERIFY2(what == QLatin1String("bytes") || what == QLatin1String("content"), qPrintable(line));
        }
        for (const QString &name : unread)
            QVERIFY2(fate.contains(name + QStringLiteral(": bytes")), qPrintable(name));

        // Opened again: what was repaired is saved; what could not be read is
        // still there and told again.
        Project again;
        ZKLocalFileStorage second(file);
        QVERIFY(second.loadProject(&again));
        // Repairs were saved and are not reported again; what stays unread is reported again with
        // the same text.
        QCOMPARE(second.loadWarnings(), toldAgain ? told : QStringList{});
        QCOMPARE(nodeCounts(again), counts);
    }

    // The user a project is edited as (an offline copy's) gets a timeline of
    // their own to work in when the file lost the one it had: none could be
    // read, or the user's was listed but missing or unreadable, or not
    // listed. It is listed with the others, takes the project's labels as
    // empty rows, and is written by the next save and read back as the
    // user's; what could not be read is kept as it was.
    void userTimelineAfterDamage_data()
    {
        QTest::addColumn<qint64>("onlineId");
        QTest::addColumn<QList<QStringList>>("steps");
        QTest::addColumn<QStringList>("readIds");
        QTest::addColumn<int>("userLabels");
        QTest::addColumn<QStringList>("unread");

        const QStringList allTimelines{QStringLiteral("timelines/TL-anna.json"),
                                       QStringLiteral("timelines/TL-bob.json"),
                                       QStringLiteral("timelines/TL-carol.json")};
        // When carol's own timeline is gone, anna's and bob's are the ones read.
        const QStringList others{QStringLiteral("TL-anna"), QStringLiteral("TL-bob")};
        QTest::newRow("offline copy, timeline_ids renamed")
            << qint64(42) << QList<QStringList>{{"rename", "project.json", "", "timeline_ids", "timeline_idz"}}
            << QStringList{} << 0 << allTimelines;
        QTest::newRow("offline copy, every listed timeline missing")
            << qint64(42)
            << QList<QStringList>{{"remove", "timelines/TL-anna.json"},
                                  {"remove", "timelines/TL-bob.json"},
                                  {"remove", "timelines/TL-carol.json"}}
            << QStringList{} << 0 << QStringList{};
        QTest::newRow("offline copy, own listed timeline missing")
            << qint64(42) << QList<QStringList>{{"remove", "timelines/TL-carol.json"}} << others << 8
            << QStringList{};
        // The entry is replaced with text that is not a timeline document, so carol's timeline
        // cannot be read and its entry must be kept as it was.
        QTest::newRow("offline copy, own timeline unreadable")
            << qint64(42) << QList<QStringList>{{"add", "timelines/TL-carol.json", "not a timeline"}} << others << 8
            << QStringList{QStringLiteral("timelines/TL-carol.json")};
        QTest::newRow("local project, timeline_ids renamed")
            << qint64(-1) << QList<QStringList>{{"rename", "project.json", "", "timeline_ids", "timeline_idz"}}
            << QStringList{} << 0 << allTimelines;
        QTest::newRow("local project, own listed timeline missing")
            << qint64(-1) << QList<QStringList>{{"remove", "timelines/TL-carol.json"}} << others << 8
            << QStringList{};
    }
    void userTimelineAfterDamage()
    {
        QFETCH(qint64, onlineId);
        QFETCH(QList<QStringList>, steps);
        QFETCH(QStringList, readIds);
        QFETCH(int, userLabels);
        QFETCH(QStringList, unread);
        const QString dir = folder(QStringLiteral("userdamaged"));
        const QString file = dir + QStringLiteral("/coded.klpr");
        const QString original = dir + QStringLiteral("/as-damaged.klpr");
        QFile::remove(file);
        QFile::remove(original);
        // Both kinds of row are edited as carol; onlineId decides whether the file is an offline
        // copy or a local project.
        QVERIFY(writeCodedProject(file, onlineId, QStringLiteral("carol")));
        QString errors;
        QVERIFY2(ZKTest::editProjectFile(file, steps, &errors), qPrintable(errors));
        QVERIFY(QFile::copy(file, original));

        Project project;
        ZKLocalFileStorage storage(file);
        QVERIFY(storage.loadProject(&project));
        QCOMPARE(storage.loadWarnings().size(), 1);
        QCOMPARE(project.offlineUser(), QStringLiteral("carol"));
        // Edited as the main window does: as the offline user.
        project.state()->setActiveUser(project.offlineUser());
        Timeline *own = project.timelines()->currentUserTimeline();
        QVERIFY(own);
        QCOMPARE(own->owner().text(), QStringLiteral("carol"));
        // The new timeline gets an id of its own, not the id of any timeline that was read, and is
        // added to the project's list.
        QVERIFY(!readIds.contains(own->id().text()));
        QVERIFY(project.timelineIds().contains(own->id()));
        QCOMPARE(project.timelines()->timelineCount(), int(readIds.size()) + 1);
        for (const QString &id : readIds)
            QVERIFY2(project.timelines()->timeline(Id(id)), qPrintable(id));
        // Whether the user may see the others' timelines is not known: in an
        // offline copy only the user's own is shown.
        QCOMPARE(own->isBlind(), onlineId != -1);
        // The labels of the timelines read (four each), without segments.
        QCOMPARE(int(own->labels().size()), userLabels);
        for (const Label *label : own->labels()) {
            QVERIFY(label->segments().isEmpty());
            // Labels are matched by id against the read timelines in order; with ids such as
            // anna-L0 and bob-L0, each label is found in exactly one of them.
            const Label *source = nullptr;
            for (const QString &id : readIds)
                if (!source)
                    source = project.timelines()->timeline(Id(id))->label(label->id());
            QVERIFY(source);
            QCOMPARE(label->name(), source->name());
            QCOMPARE(label->key(), source->key());
            QCOMPARE(label->sortOrder(), source->sortOrder());
        }
        // The default custom presets, empty.
        QStringList groups;
        for (const SegmentGroup *group : own->segmentGroups()) {
            QVERIFY(group->segmentIds().isEmpty());
            groups << group->name();
        }
        groups.sort();
        // Sorted, because the order the groups are made in is not what is tested here.
        QCOMPARE(groups, QStringList({"Custom 1", "Custom 2"}));
        // Something of the user's.
        Label *added = own->addLabel(Id("carol-new"));
        added->setName(QStringLiteral("Mine"));
        Segment *segment = added->addSegment(Id("carol-new-S"));
        segment->setStart(1.0);
        segment->setEnd(2.0);
        const Id ownId = own->id();

        QVERIFY(ZKLocalFileStorage(file).save(&project, false));
        const QStringList fate = ZKTest::projectFileFate(original, file);
        QVERIFY2(fate.contains(QStringLiteral("project.json: lists all")), qPrintable(fate.join(QLatin1Char('\n'))));
        for (const QString &name : unread)
            QVERIFY2(fate.contains(name + QStringLiteral(": bytes")), qPrintable(fate.join(QLatin1Char('\n'))));

        // Opened again: the user's timeline is read as theirs, with what was
        // added to it, and no other one is made.
        Project again;
        ZKLocalFileStorage second(file);
        QVERIFY(second.loadProject(&again));
        again.state()->setActiveUser(again.offlineUser());
        const Timeline *reread = again.timelines()->currentUserTimeline();
        QVERIFY(reread);
        // The reload finds carol's timeline under the same id and does not make another one.
        QCOMPARE(reread->id(), ownId);
        QCOMPARE(again.timelines()->timelineCount(), int(readIds.size()) + 1);
        QVERIFY(reread->label(Id("carol-new")));
        QVERIFY(reread->findSegment(Id("carol-new-S")));
    }

    // Timelines lost that cannot have been the user's (the user's own was
    // read), or a project edited as nobody: no timeline is made.
    void noUserTimelineWhenNotLost_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QList<QStringList>>("steps");
        QTest::addColumn<int>("timelines");
        // bob's timeline is lost but carol's was read, so no timeline is made. The next row loses
        // nothing, and the last one has no offline user to make a timeline for.
        QTest::newRow("other user's timeline missing")
            << QStringLiteral("carol") << QList<QStringList>{{"remove", "timelines/TL-bob.json"}} << 2;
        QTest::newRow("nothing lost") << QStringLiteral("carol") << QList<QStringList>{} << 3;
        QTest::newRow("no user, own listed timeline missing")
            << QString() << QList<QStringList>{{"remove", "timelines/TL-carol.json"}} << 2;
    }
    void noUserTimelineWhenNotLost()
    {
        QFETCH(QString, user);
        QFETCH(QList<QStringList>, steps);
        QFETCH(int, timelines);
        const QString dir = folder(QStringLiteral("usernotlost"));
        const QString file = dir + QStringLiteral("/coded.klpr");
        QFile::remove(file);
        QVERIFY(writeCodedProject(file, 42, user));
        if (!steps.isEmpty()) {
            QString errors;
            QVERIFY2(ZKTest::editProjectFile(file, steps, &errors), qPrintable(errors));
        }
        Project project;
        QVERIFY(ZKLocalFileStorage(file).loadProject(&project));
        QCOMPARE(project.timelines()->timelineCount(), timelines);
        // The list still names all three timelines, including the one whose entry is gone.
        QCOMPARE(int(project.timelineIds().size()), 3);
    }

    void loadFailures()
    {
        const QString dir = folder(QStringLiteral("loadfail"));
        Project project;
        project.setId(Id("keep"));
        // A storage without a path fails with the message ending in an empty path, and this
        // project keeps its id.
        ZKLocalFileStorage empty;
        QVERIFY(!empty.load(&project, false));
        QCOMPARE(empty.lastError().message, QStringLiteral("Failed to load project from:\n  "));
        QCOMPARE(empty.lastError().code, 1);
        QCOMPARE(project.id().text(), QStringLiteral("keep"));

        const QString missing = dir + QStringLiteral("/missing.klpr");
        ZKLocalFileStorage absent(missing);
        // With true the failed load leaves the project's id alone; with false, as the next lines
        // show, it is emptied.
        QVERIFY(!absent.load(&project, true));
        QCOMPARE(project.id().text(), QStringLiteral("keep"));
        QVERIFY(!absent.load(&project, false));
        QCOMPARE(absent.lastError().message, QStringLiteral("Failed to load project from:\n  ") + missing);
        QVERIFY(project.id().isEmpty());

        // A cut project file loads nothing.
        Project full;
        full.setId(Id("P"));
        full.setTitle(QStringLiteral("t"));
        full.timelines()->addTimeline(makeTimeline("T", ""));
        full.setTimelineIds({Id("T")});
        const QString good = dir + QStringLiteral("/good.klpr");
        QVERIFY(ZKLocalFileStorage(good).save(&full, false));
        const QByteArray bytes = readAll(good);
        const QString cut = dir + QStringLiteral("/cut.klpr");
        // Dropping only the last byte is enough for the whole file to be refused.
        QVERIFY(writeFile(cut, bytes.left(bytes.size() - 1)));
        Project loaded;
        QVERIFY(!ZKLocalFileStorage(cut).loadProject(&loaded));
        QVERIFY(!loaded.isValid());
        QCOMPARE(loaded.timelines()->timelineCount(), 0);

        // A package without a readable project document.
        ZKPackageFile package;
        package.insert(QStringLiteral("project.json"), QByteArrayLiteral("{\"title\":\"no id\"}"));
        QVERIFY(package.save(dir + QStringLiteral("/bad.klpr"), ZKPackageFile::OwnFormat, 0));
        ZKLocalFileStorage bad(dir + QStringLiteral("/bad.klpr"));
        QVERIFY(!bad.loadProject(&loaded));
        QCOMPARE(bad.lastError().message, QStringLiteral("Failed to load project"));

        // An unreadable timeline is skipped wherever it stands; the others load.
        ZKPackageFile mixed;
        QVERIFY(mixed.load(good));
        Project listing;
        listing.setId(Id("P"));
        // "broken" has an entry without an id, "absent" has no entry, and only T between them
        // loads.
        listing.setTimelineIds({Id("broken"), Id("T"), Id("absent")});
        QByteArray document;
        ZKJsonSerializer().serializeProject(&listing, document);
        // The project document of good.klpr is replaced, and its T entry is kept as it is.
        mixed.insert(QStringLiteral("project.json"), document);
        mixed.insert(QStringLiteral("timelines/broken.json"), QByteArrayLiteral("{\"no\":\"id\"}"));
        QVERIFY(mixed.save(dir + QStringLiteral("/mixed.klpr"), ZKPackageFile::OwnFormat, 0));
        QVERIFY(ZKLocalFileStorage(dir + QStringLiteral("/mixed.klpr")).loadProject(&loaded));
        QCOMPARE(loaded.timelines()->timelineCount(), 1);
        QVERIFY(loaded.timelines()->timeline(Id("T")));
    }
};

// Runs with a core application and no GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestZKLocalFileStorage)
#include "tst_zklocalfilestorage.moc"
