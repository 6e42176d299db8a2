/*
 * Checks ZKJsonSerializer against exact JSON text for projects and timelines, in plain and
 * compressed form. The compressed bytes are checked by an outside Python process, independently of
 * the serializer's own reader. Parsing tests feed both round-tripped and hand-written documents
 * and check defaults, type leniency, and how missing or duplicate ids are handled. They also check
 * that rejected project documents leave the target unchanged. The free helpers jsonValueDouble,
 * jsonValueString and jsonStringList are checked directly on Json::Value objects.
 */
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zkjson.h"
#include "zkjsonserializer.h"
#include "zklabel.h"
#include "zkproject.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zktestutils.h"
#include "zktimeline.h"
#include "zkutterance.h"

using namespace ZKProject;

namespace {

// The values exercise escaping, non-ASCII text, an online id past 32 bits, mixed-case owner and
// user names, and two timeline ids that differ in case.
void fillSmallProject(Project &project)
{
    project.setId(Id("P1"));
    project.setOwner(Id("Bob"));
    project.setTitle(QString::fromUtf8("T\u00eftle \u2713"));
    project.setDescription(QString::fromUtf8("line\nnext \"q\" \\ \x01 \x1f /"));
    project.setProjectType(1);
    project.setMaxTextLineWidth(72);
    project.setOnlineId(4294967296LL);
    project.setOfflineUser(QStringLiteral("Carl"));
    project.setVideoPath(QStringLiteral("/v/a.mp4"));
    project.setTimelineIds({Id("T1"), Id("t2")});
}

const char smallProjectJson[] =
    "{\"desc\":\"line\\nnext \\\"q\\\" \\\\ \\u0001 \\u001F /\",\"id\":\"P1\",\"max_text_lw\":72,"
    "\"offlineUser\":\"carl\",\"online_id\":4294967296,\"owner\":\"bob\",\"project_type\":1,"
    "\"timeline_ids\":[\"T1\",\"t2\"],\"title\":\"T\xc3\xaftle \xe2\x9c\x93\",\"userelpath\":\"1\","
    "\"video_id\":\"-1\",\"video_path\":\"/v/a.mp4\"}";

Segment *addSegment(Label *label, const char *id, double start, double end)
{
    Segment *segment = label->addSegment(Id(id));
    segment->setStart(start, false);
    segment->setEnd(end, false);
    return segment;
}

// The timeline covers an open-ended segment, a label with id DrawingLblId, an utterance with no
// end, an empty segment group, a hidden segment and user, and binary data.
void fillSmallTimeline(Timeline &timeline)
{
    timeline.setId(Id("T1"));
    timeline.setOwner(Id("Anna"));
    Label *label = timeline.addLabel(Id("L1"));
    label->setName(QStringLiteral("Run"));
    label->setColor(QColor(255, 0, 0));
    label->setKey(QLatin1Char('A'));
    label->setSortOrder(2);
    addSegment(label, "s1", 1.5, 2.25);
    addSegment(label, "s2", 3, Segment::openEnd);
    Label *drawing = timeline.addLabel(Id("DrawingLblId"));
    drawing->setName(QStringLiteral("Drawings"));
    drawing->setColor(QColor(Qt::gray));
    drawing->setSortOrder(2147483647);
    addSegment(drawing, "d1", 0, 1);
    Utterance *utterance = timeline.addUtterance(Id("u1"));
    utterance->setStart(10);
    utterance->setText(QStringLiteral("<body>Hi</body>"));
    utterance->setSpeaker(QStringLiteral("Anna"));
    timeline.addSegmentGroup(Id("g1"))->setName(QStringLiteral("Clips"));
    timeline.segmentGroup(Id("g1"))->setSegmentIds({Id("s1")});
    timeline.addSegmentGroup(Id("g2"))->setName(QStringLiteral("Empty"));
    timeline.hideSegment(Id("s2"));
    timeline.hideUtteranceUser(Id("Bob"));
    timeline.setBinaryData(QStringLiteral("drawing"), QByteArrayLiteral("abc"));
}

// The expected document is split into three so that the open segment s2 can be left out when open
// segments are skipped. Times are text with three decimals, and the key 'A' is written as its code
// 65. The colour is the unsigned ARGB value: QColor(255, 0, 0) gives 0xFFFF0000, which is
// 4294901760. Binary data is base64, so "abc" becomes "YWJj". The DrawingLblId label is not in
// this document at all.
const char smallTimelineHead[] = "{\"binary_data\":[{\"data\":\"YWJj\",\"key\":\"drawing\"}],\"hidden_segments\":[\"s2\"],"
                                 "\"hidden_uttusers\":[\"bob\"],\"id\":\"T1\",\"isBlind\":\"0\",\"labels\":[{\"color\":"
                                 "\"4294901760\",\"desc\":\"\",\"id\":\"L1\",\"key\":\"65\",\"name\":\"Run\",\"segments\":"
                                 "[{\"desc\":\"\",\"end\":\"2.250\",\"id\":\"s1\",\"start\":\"1.500\"}";
// Segment::openEnd is written as 2147483647.000.
const char smallTimelineOpen[] = ",{\"desc\":\"\",\"end\":\"2147483647.000\",\"id\":\"s2\",\"start\":\"3.000\"}";
// The utterance with no end is written with endTime -1.000. Group g2 has no segments, so it has no
// segids member. sortOrder is written as text.
const char smallTimelineTail[] =
    "],\"sortOrder\":\"2\"}],\"owner\":\"anna\",\"segment_groups\":[{\"id\":\"g1\",\"name\":\"Clips\",\"segids\":[\"s1\"]},"
    "{\"id\":\"g2\",\"name\":\"Empty\"}],\"utterances\":[{\"endTime\":\"-1.000\",\"id\":\"u1\",\"speaker\":\"Anna\","
    "\"startTime\":\"10.000\",\"text\":\"<body>Hi</body>\"}]}";

// A timeline file holds only labels, with no sortOrder member. It includes the DrawingLblId label,
// with Qt::gray as 4288716964 and key "0" because none was set.
const char smallTimelineFileJson[] =
    "{\"labels\":[{\"color\":\"4288716964\",\"desc\":\"\",\"id\":\"DrawingLblId\",\"key\":\"0\",\"name\":\"Drawings\","
    "\"segments\":[{\"desc\":\"\",\"end\":\"1.000\",\"id\":\"d1\",\"start\":\"0.000\"}]},{\"color\":\"4294901760\","
    "\"desc\":\"\",\"id\":\"L1\",\"key\":\"65\",\"name\":\"Run\",\"segments\":[{\"desc\":\"\",\"end\":\"2.250\",\"id\":"
    "\"s1\",\"start\":\"1.500\"},{\"desc\":\"\",\"end\":\"2147483647.000\",\"id\":\"s2\",\"start\":\"3.000\"}]}]}";

// Checks a compressed document with Python's hashlib and gzip: magic, digest of
// the payload, gzip at the highest level, and the JSON text it holds.
bool checkWithPython(const QByteArray &document, const QByteArray &json, QString *output)
{
    // Both the document and the plain JSON it should hold go to files, which the Python script
    // reads by path.
    const QString folder = ZKTest::scratchDir();
    QFile doc(folder + QStringLiteral("/doc.bin"));
    QFile text(folder + QStringLiteral("/doc.json"));
    // A failed open or short write returns false before Python is started; output is left unset
    // then.
    if (!doc.open(QIODevice::WriteOnly) || doc.write(document) != document.size() || !text.open(QIODevice::WriteOnly) ||
        text.write(json) != json.size())
        return false;
    doc.close();
    text.close();
    // The expected layout is a 4-byte magic, then a 16-byte MD5 digest of everything after byte
    // 20, then a gzip stream. Byte 28 is the gzip header's XFL byte, which is 8 bytes into the
    // stream; the value 2 marks maximum compression.
    const QString script = QStringLiteral(
        "import sys, hashlib, gzip\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "j = open(sys.argv[2], 'rb').read()\n"
        "assert d[:4] == b'CMP0', 'magic'\n"
        "assert hashlib.md5(d[20:]).digest() == d[4:20], 'digest'\n"
        "assert d[20:22] == b'\\x1f\\x8b' and d[28] == 2, 'gzip level 9'\n"
        "assert gzip.decompress(d[20:]) == j, 'payload'\n"
        "print('OK')\n");
    QProcess python;
    // Merging the channels lets a failed assertion's message reach output, which the caller
    // prints.
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, doc.fileName(), text.fileName()});
    // A run that does not finish within 30 seconds counts as a failure.
    if (!python.waitForFinished(30000))
        return false;
    *output = QString::fromUtf8(python.readAll()).trimmed();
    return python.exitCode() == 0 && *output == QLatin1String("OK");
}

} // namespace

class TestZKJsonSerializer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSKIP in initTestCase skips every test in this class, not only the ones that call
        // Python.
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is needed to check compressed documents independently");
    }

    void projectDocumentBytes()
    {
        Project project;
        fillSmallProject(project);
        QByteArray plain;
        ZKJsonSerializer(ZKJsonSerializer::PlainMode).serializeProject(&project, plain);
        QCOMPARE(plain, QByteArray(smallProjectJson));

        QByteArray compressed;
        ZKJsonSerializer serializer(ZKJsonSerializer::CompressedMode);
        QVERIFY(serializer.serializeProject(&project, compressed));
        QString output;
        // The compressed form must hold exactly the plain bytes written just above.
        QVERIFY2(checkWithPython(compressed, plain, &output), qPrintable(output));
    }

    void projectRoundTrip()
    {
        Project project;
        fillSmallProject(project);
        project.setVideoId(17);
        project.setUseRelativePath(false);
        QByteArray bytes;
        ZKJsonSerializer serializer(1);
        serializer.serializeProject(&project, bytes);

        Project read;
        QSignalSpy changed(&read, &Project::changed);
        QSignalSpy type(&read, &Project::projectTypeChanged);
        // Parsing emits changed and projectTypeChanged once each for the whole document, not once
        // per member.
        QVERIFY(serializer.parseProject(bytes, &read));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(type.count(), 1);
        QCOMPARE(read.id().text(), QStringLiteral("P1"));
        // The owner reads back in lower case because it was written that way.
        QCOMPARE(read.owner().text(), QStringLiteral("bob"));
        QCOMPARE(read.title(), project.title());
        QCOMPARE(read.description(), project.description());
        QCOMPARE(read.onlineId(), 4294967296LL);
        QCOMPARE(read.videoId(), 17);
        QVERIFY(!read.useRelativePath());
        QCOMPARE(read.timelineIds(), (QList<Id>{Id("T1"), Id("t2")}));
        QCOMPARE(read.maxTextLineWidth(), 72);
        QCOMPARE(read.offlineUser(), QStringLiteral("carl"));

        // Plain JSON reads exactly like the compressed form.
        Project fromPlain;
        // The same serializer accepts plain JSON without the compressed wrapper.
        QVERIFY(serializer.parseProject(QByteArray(smallProjectJson), &fromPlain));
        QCOMPARE(fromPlain.title(), project.title());
    }

    void damagedDocumentChangesNothing_data()
    {
        QTest::addColumn<int>("offset");
        // Offset 40 falls in the gzip stream past the 20-byte header, and -1 means the last byte.
        // Offset 6 lies inside the stored digest at bytes 4 to 19. Flipping one bit anywhere there
        // makes the digest check fail.
        QTest::newRow("payload byte") << 40;
        QTest::newRow("last payload byte") << -1;
        QTest::newRow("stored digest") << 6;
    }
    void damagedDocumentChangesNothing()
    {
        QFETCH(int, offset);
        Project source;
        fillSmallProject(source);
        source.setTitle(QStringLiteral("new title"));
        QByteArray bytes;
        ZKJsonSerializer serializer;
        serializer.serializeProject(&source, bytes);
        // A negative offset stands for the last byte; for example, with 300 bytes, at is 299.
        const int at = offset < 0 ? int(bytes.size()) - 1 : offset;
        bytes[at] = char(bytes[at] ^ 0x01);

        Project project;
        project.setId(Id("keep"));
        project.setTitle(QStringLiteral("old"));
        // The checksum taken before parsing proves the failed parse changed no member at all.
        const QString before = project.checksum(true);
        QSignalSpy changed(&project, &Project::changed);
        QVERIFY(!serializer.parseProject(bytes, &project));
        QCOMPARE(project.checksum(true), before);
        QCOMPARE(project.title(), QStringLiteral("old"));
        QCOMPARE(changed.count(), 0);

        QByteArray unwrapped = bytes;
        // unwrapCompressed is given a copy, since it works on the array in place.
        QVERIFY(!ZKJsonSerializer::unwrapCompressed(unwrapped));
    }

    void handWrittenProjectDocuments_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("videoId");
        QTest::addColumn<bool>("relative");
        QTest::addColumn<qlonglong>("onlineId");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("projectType");
        // With only an id present, the defaults are video id -1, relative paths on, online id -1,
        // width 80 and type 0.
        QTest::newRow("missing members") << QByteArray("{\"id\":\"X\"}") << -1 << true << -1LL << 80 << 0;
        // Comments are allowed, and numbers may be given as text. A large online id in quotes
        // survives, and the real 100.0 becomes the integer width 100.
        QTest::newRow("comments and numbers")
            << QByteArray("// head\n{/* c */ \"id\": \"X\", \"video_id\": 5, \"userelpath\": 0,\n"
                          "\"online_id\": \"8589934592\", \"project_type\": \"1\", \"max_text_lw\": 100.0}")
            << 5 << false << 8589934592LL << 100 << 1;
        // A video id of "0" reads back as -1, the same as a missing one.
        QTest::newRow("video id 0") << QByteArray("{\"id\":\"X\",\"video_id\":\"0\",\"userelpath\":\"0\"}") << -1 << false
                                    << -1LL << 80 << 0;
        // A present null width gives 0, not the default 80. Text that is not a number gives video
        // id -1, and true keeps relative paths on.
        QTest::newRow("booleans and garbage")
            << QByteArray("{\"id\":\"X\",\"userelpath\":true,\"video_id\":\"abc\",\"max_text_lw\":null}") << -1 << true
            << -1LL << 0 << 0;
    }
    void handWrittenProjectDocuments()
    {
        QFETCH(QByteArray, json);
        Project project;
        QVERIFY(ZKJsonSerializer().parseProject(json, &project));
        QCOMPARE(project.id().text(), QStringLiteral("X"));
        QTEST(project.videoId(), "videoId");
        QTEST(project.useRelativePath(), "relative");
        QTEST(qlonglong(project.onlineId()), "onlineId");
        QTEST(project.maxTextLineWidth(), "width");
        QTEST(project.projectType(), "projectType");
        QVERIFY(project.timelineIds().isEmpty());
    }

    void rejectedProjectDocuments_data()
    {
        QTest::addColumn<QByteArray>("json");
        // An object without an id is rejected, as is any top-level value that is not an object,
        // truncated JSON, empty input, and the compressed magic with nothing after it.
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("array") << QByteArray("[{\"id\":\"X\"}]");
        QTest::newRow("string") << QByteArray("\"id\"");
        QTest::newRow("number") << QByteArray("5");
        QTest::newRow("no id") << QByteArray("{\"title\":\"x\"}");
        QTest::newRow("not json") << QByteArray("{\"id\":");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("bare magic") << QByteArray("CMP0");
    }
    void rejectedProjectDocuments()
    {
        QFETCH(QByteArray, json);
        Project project;
        project.setId(Id("old"));
        project.setTitle(QStringLiteral("t"));
        // On rejection the project keeps its earlier id and title.
        QVERIFY(!ZKJsonSerializer().parseProject(json, &project));
        QCOMPARE(project.id().text(), QStringLiteral("old"));
        QCOMPARE(project.title(), QStringLiteral("t"));
    }

    void timelineDocumentBytes()
    {
        Timeline timeline;
        fillSmallTimeline(timeline);
        QByteArray plain;
        ZKJsonSerializer serializer(ZKJsonSerializer::PlainMode);
        serializer.serializeTimeline(&timeline, plain);
        QCOMPARE(plain, QByteArray(smallTimelineHead) + smallTimelineOpen + smallTimelineTail);

        // Skipping open segments drops only s2. plain is overwritten rather than appended to, so
        // it must equal head plus tail alone.
        serializer.setSkipOpenSegments(true);
        serializer.serializeTimeline(&timeline, plain);
        QCOMPARE(plain, QByteArray(smallTimelineHead) + smallTimelineTail);

        ZKJsonSerializer compressed;
        QByteArray document;
        // A default-constructed serializer writes the compressed form, as the Python magic check
        // confirms.
        compressed.serializeTimeline(&timeline, document);
        QString output;
        QVERIFY2(checkWithPython(document, QByteArray(smallTimelineHead) + smallTimelineOpen + smallTimelineTail,
                                 &output),
                 qPrintable(output));
    }

    void timelineFileBytes()
    {
        Timeline timeline;
        fillSmallTimeline(timeline);
        QByteArray plain;
        ZKJsonSerializer(ZKJsonSerializer::PlainMode).serializeTimelineFile(&timeline, plain);
        QCOMPARE(plain, QByteArray(smallTimelineFileJson));

        Timeline empty;
        empty.setId(Id("e"));
        ZKJsonSerializer(ZKJsonSerializer::PlainMode).serializeTimelineFile(&empty, plain);
        // A timeline with no labels writes the literal null as its file.
        QCOMPARE(plain, QByteArray("null"));
        QByteArray compressed;
        ZKJsonSerializer().serializeTimelineFile(&empty, compressed);
        Timeline target;
        // The compressed null file is refused on reading.
        QVERIFY(!ZKJsonSerializer().parseTimelineFile(compressed, &target));
    }

    void timelineRoundTrip()
    {
        Timeline timeline;
        fillSmallTimeline(timeline);
        timeline.setBlind(true);
        // The hidden label L9 and hidden utterance u1 go through the round trip, though L9 has no
        // label.
        timeline.hideLabel(Id("L9"));
        timeline.hideUtterance(Id("u1"));
        QByteArray bytes;
        ZKJsonSerializer serializer;
        serializer.serializeTimeline(&timeline, bytes);

        Timeline read;
        // The earlier label other is dropped by parsing, but onlineFileId is not in the document
        // and keeps its value 8.
        read.addLabel(Id("other"));
        read.setOnlineFileId(8);
        QVERIFY(serializer.parseTimeline(bytes, &read));
        QVERIFY(!read.label(Id("other")));
        // DrawingLblId is not in the document, so it does not come back.
        QVERIFY(!read.label(Id("DrawingLblId")));
        QCOMPARE(read.checksum(true), timeline.checksum(true));
        QCOMPARE(read.owner().text(), QStringLiteral("anna"));
        QVERIFY(read.isBlind());
        QCOMPARE(read.onlineFileId(), 8);
        // The utterance that had no end reads back as -1.
        QCOMPARE(read.utterance(Id("u1"))->end(), -1.0);
        QCOMPARE(read.label(Id("L1"))->segment(Id("s2"))->end(), Segment::openEnd);
        QCOMPARE(read.label(Id("L1"))->color(), QColor(255, 0, 0));
    }

    void handWrittenTimelineDocument()
    {
        const QByteArray json(
            "{\"id\":\"T\",\"owner\":\"Dora\",\"isBlind\":1,\"labels\":[{\"id\":\"L\",\"key\":66,\"color\":4278190335,"
            "\"sortOrder\":3,\"name\":\"n\",\"segments\":[{\"id\":\"s\",\"start\":1.5,\"end\":\"2\"},{\"id\":\"\"},5,"
            "{\"id\":\"s\",\"start\":\"9\"}]},null,{\"name\":\"noid\"},{\"id\":\"L\",\"name\":\"twice\"}],"
            "\"utterances\":[{\"id\":\"u\"}],\"segment_groups\":[{\"id\":\"g\",\"segids\":[\"a\",7,\"\"]}],"
            "\"hidden_labels\":[\"L\",3],\"hidden_uttusers\":[\"Eve\"],"
            "\"binary_data\":[{\"key\":\"k\",\"data\":\"\"},{\"key\":\"\",\"data\":\"YQ==\"},"
            "{\"key\":\"drawing\",\"data\":\"YWJj\"}],\"unknown\":{\"x\":[1]}}");
        Timeline timeline;
        QVERIFY(ZKJsonSerializer().parseTimeline(json, &timeline));
        QCOMPARE(timeline.owner().text(), QStringLiteral("Dora"));
        QVERIFY(timeline.isBlind());
        // The label without an id and the second "L" are read with new ids,
        // as are the segment with an empty id and the second "s"; null and 5
        // are no nodes.
        QCOMPARE(timeline.labels().size(), 3);
        QStringList names;
        for (const Label *read : timeline.labels())
            names << read->name();
        names.sort();
        QCOMPARE(names, (QStringList{"n", "noid", "twice"}));
        Label *label = timeline.label(Id("L"));
        QCOMPARE(label->name(), QStringLiteral("n"));
        // Key 66 gives 'B', and colour 4278190335 is 0xFF0000FF, which is opaque blue.
        QCOMPARE(label->key(), QLatin1Char('B'));
        QCOMPARE(label->color(), QColor(Qt::blue));
        QCOMPARE(label->sortOrder(), 3);
        QCOMPARE(label->segments().size(), 3);
        QCOMPARE(label->segment(Id("s"))->start(), 1.5);
        QCOMPARE(label->segment(Id("s"))->end(), 2.0);
        QList<double> starts;
        for (const Segment *segment : label->segments())
            if (segment->id() != Id("s"))
                starts << segment->start();
        std::sort(starts.begin(), starts.end());
        // The segment with an empty id got start 0, and the second "s" kept its own start 9 under
        // a new id.
        QCOMPARE(starts, (QList<double>{0.0, 9.0}));
        Json::Value root;
        QVERIFY(ZKJsonSerializer::readDocument(json, "id", root));
        Timeline applied;
        // applyTimelineDocument returns the number of nodes given new ids: the label without an
        // id, the second L, the empty-id segment and the second s make 4.
        QCOMPARE(ZKJsonSerializer().applyTimelineDocument(root, &applied), 4);
        QCOMPARE(timeline.utterance(Id("u"))->start(), 0.0);
        // Non-text and empty entries in segids are dropped, leaving only "a".
        QCOMPARE(timeline.segmentGroup(Id("g"))->segmentIds(), QList<Id>{Id("a")});
        // A hidden_labels entry that is not text is skipped; L is still hidden.
        QVERIFY(timeline.isLabelHidden(Id("L")));
        // The user hidden as "Eve" is found when asked for as Id("eve").
        QVERIFY(timeline.isUtteranceUserHidden(Id("eve")));
        // Binary entries with empty data or an empty key are not kept.
        QCOMPARE(timeline.binaryDataKeys(), QStringList{QStringLiteral("drawing")});
        QCOMPARE(timeline.binaryData(QStringLiteral("drawing")), QByteArrayLiteral("abc"));
    }

    // A node whose id is missing, empty, not a text, or given to an earlier
    // node of its kind and container is read with a new id and all it
    // holds; written again, it reads back under that id.
    void nodesWithoutUsableIdGetNewIds_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QList<int>>("counts"); // labels, segments, utterances, groups
        QTest::addColumn<int>("renewed");
        QTest::addColumn<QString>("holder"); // the node that holds the text "kept"

        QTest::newRow("segment without id")
            << QByteArray(R"("labels":[{"id":"L","segments":[{"desc":"kept","start":"1","end":"2"}]}])")
            << QList<int>{1, 1, 0, 0} << 1 << QStringLiteral("segment");
        QTest::newRow("segment with empty id")
            << QByteArray(R"("labels":[{"id":"L","segments":[{"id":"","desc":"kept"}]}])")
            << QList<int>{1, 1, 0, 0} << 1 << QStringLiteral("segment");
        QTest::newRow("segment id not a text")
            << QByteArray(R"("labels":[{"id":"L","segments":[{"id":{"x":1},"desc":"kept"}]}])")
            << QList<int>{1, 1, 0, 0} << 1 << QStringLiteral("segment");
        QTest::newRow("segment id twice in a label")
            << QByteArray(R"("labels":[{"id":"L","segments":[{"id":"s"},{"id":"s","desc":"kept"}]}])")
            << QList<int>{1, 2, 0, 0} << 1 << QStringLiteral("segment");
        // Segment ids need only be unique within their label, so the same id in two labels renews
        // nothing.
        QTest::newRow("segment id in two labels")
            << QByteArray(R"("labels":[{"id":"L","segments":[{"id":"s"}]},)"
                          R"({"id":"M","segments":[{"id":"s","desc":"kept"}]}])")
            << QList<int>{2, 2, 0, 0} << 0 << QStringLiteral("segment");
        QTest::newRow("label without id")
            << QByteArray(R"("labels":[{"name":"kept","segments":[{"id":"s"}]}])")
            << QList<int>{1, 1, 0, 0} << 1 << QStringLiteral("label");
        QTest::newRow("label id twice")
            << QByteArray(R"("labels":[{"id":"L"},{"id":"L","name":"kept","segments":[{"id":"s"}]}])")
            << QList<int>{2, 1, 0, 0} << 1 << QStringLiteral("label");
        QTest::newRow("utterance without id")
            << QByteArray(R"("utterances":[{"text":"kept","startTime":"1"}])")
            << QList<int>{0, 0, 1, 0} << 1 << QStringLiteral("utterance");
        QTest::newRow("utterance id twice")
            << QByteArray(R"("utterances":[{"id":"u"},{"id":"u","text":"kept"}])")
            << QList<int>{0, 0, 2, 0} << 1 << QStringLiteral("utterance");
        QTest::newRow("group without id")
            << QByteArray(R"("segment_groups":[{"name":"kept","segids":["a"]}])")
            << QList<int>{0, 0, 0, 1} << 1 << QStringLiteral("group");
        QTest::newRow("group id twice")
            << QByteArray(R"("segment_groups":[{"id":"g"},{"id":"g","name":"kept"}])")
            << QList<int>{0, 0, 0, 2} << 1 << QStringLiteral("group");
        // Entries that are not objects, whether null, numbers, text, arrays or booleans, make no
        // node and renew nothing. Label L remains with no segments.
        QTest::newRow("no nodes")
            << QByteArray(R"("labels":[null,5,"kept",{"id":"L","segments":[null,[]]}],)"
                          R"("utterances":[null,3],"segment_groups":[true])")
            << QList<int>{1, 0, 0, 0} << 0 << QString();
    }
    void nodesWithoutUsableIdGetNewIds()
    {
        QFETCH(QByteArray, members);
        QFETCH(QList<int>, counts);
        QFETCH(int, renewed);
        QFETCH(QString, holder);

        // Counts are ordered as labels, segments over all labels, utterances, groups, matching the
        // counts column.
        const auto countsOf = [](const Timeline &timeline) {
            QList<int> result{int(timeline.labels().size()), 0, int(timeline.utterances().size()),
                              int(timeline.segmentGroups().size())};
            for (const Label *label : timeline.labels())
                result[1] += int(label->segments().size());
            return result;
        };
        // Where "kept" is held, whatever node holds it.
        const auto keptIn = [](const Timeline &timeline) {
            QStringList holders;
            for (const Label *label : timeline.labels()) {
                if (label->name() == QLatin1String("kept"))
                    holders << QStringLiteral("label");
                for (const Segment *segment : label->segments())
                    if (segment->description() == QLatin1String("kept"))
                        holders << QStringLiteral("segment");
            }
            for (const Utterance *utterance : timeline.utterances())
                if (utterance->text() == QLatin1String("kept"))
                    holders << QStringLiteral("utterance");
            for (const SegmentGroup *group : timeline.segmentGroups())
                if (group->name() == QLatin1String("kept"))
                    holders << QStringLiteral("group");
            return holders;
        };

        // Each row supplies only the members after the timeline id "T".
        const QByteArray json = "{\"id\":\"T\"," + members + "}";
        Json::Value root;
        QVERIFY(ZKJsonSerializer::readDocument(json, "id", root));
        Timeline timeline;
        QCOMPARE(ZKJsonSerializer().applyTimelineDocument(root, &timeline), renewed);
        QCOMPARE(countsOf(timeline), counts);
        const QStringList holders = keptIn(timeline);
        QCOMPARE(holders, holder.isEmpty() ? QStringList{} : QStringList{holder});

        // Written and read again: the same nodes, none renewed.
        QByteArray written;
        // The written document carries the new ids, so reading it back renews none and yields an
        // equal checksum.
        ZKJsonSerializer().serializeTimeline(&timeline, written);
        QVERIFY(ZKJsonSerializer::readDocument(written, "id", root));
        Timeline again;
        QCOMPARE(ZKJsonSerializer().applyTimelineDocument(root, &again), 0);
        QCOMPARE(countsOf(again), counts);
        QCOMPARE(keptIn(again), holders);
        QCOMPARE(again.checksum(true), timeline.checksum(true));
    }

    void rejectedTimelineDocumentLeavesTimelineEmpty()
    {
        Timeline timeline;
        fillSmallTimeline(timeline);
        // Unlike a rejected project document, a rejected timeline document leaves the timeline
        // cleared: id, owner and labels are all empty.
        QVERIFY(!ZKJsonSerializer().parseTimeline(QByteArray("{\"owner\":\"x\"}"), &timeline));
        QVERIFY(timeline.id().isEmpty());
        QVERIFY(timeline.owner().isEmpty());
        QVERIFY(timeline.labels().isEmpty());
    }

    void timelineFileMerges()
    {
        Timeline source;
        Label *label = source.addLabel(Id("L"));
        label->setName(QStringLiteral("renamed"));
        label->setKey(QLatin1Char('Z'));
        label->setSortOrder(9);
        addSegment(label, "new", 4, 5);
        addSegment(label, "shared", 7, 8);
        source.addLabel(Id("N"))->setName(QStringLiteral("added"));
        QByteArray file;
        ZKJsonSerializer().serializeTimelineFile(&source, file);

        Timeline target;
        Label *existing = target.addLabel(Id("L"));
        existing->setName(QStringLiteral("old"));
        existing->setSortOrder(5);
        addSegment(existing, "old", 1, 2);
        addSegment(existing, "shared", 0, 1);
        target.addLabel(Id("untouched"))->setName(QStringLiteral("u"));
        QVERIFY(ZKJsonSerializer().parseTimelineFile(file, &target));
        // Name and key come from the file. sortOrder stays 5 because a timeline file holds no
        // sortOrder.
        QCOMPARE(existing->name(), QStringLiteral("renamed"));
        QCOMPARE(existing->key(), QLatin1Char('Z'));
        QCOMPARE(existing->sortOrder(), 5);
        // The label's segments are merged: new ones from the file are added, target-only ones are
        // kept, and shared is replaced by the file's version, starting at 7.
        QCOMPARE(existing->segmentIds(), (QList<Id>{Id("new"), Id("old"), Id("shared")}));
        QCOMPARE(existing->segment(Id("shared"))->start(), 7.0);
        QCOMPARE(target.label(Id("N"))->name(), QStringLiteral("added"));
        // A label absent from the file is left as it was.
        QCOMPARE(target.label(Id("untouched"))->name(), QStringLiteral("u"));

        const QString before = target.checksum(true);
        // An empty label list, a label without an id, and a file without labels are each refused,
        // and the timeline's checksum shows nothing was applied.
        QVERIFY(!ZKJsonSerializer().parseTimelineFile(QByteArray("{\"labels\":[]}"), &target));
        QVERIFY(!ZKJsonSerializer().parseTimelineFile(QByteArray("{\"labels\":[{\"name\":\"x\"}]}"), &target));
        QVERIFY(!ZKJsonSerializer().parseTimelineFile(QByteArray("{\"id\":\"x\"}"), &target));
        QCOMPARE(target.checksum(true), before);
    }

    // Numbers are read from a member's bytes as its text reads.
    void numbersReadLikeText_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *text : {"1.500", "-0.000", "0", "0.000", "00012.500", "2147483647.000", "-1.000", "12.3456",
                                 "0.1234567890123456789", "123456789012345678901234567890", "9007199254740993",
                                 "1e5", "-2.5E-3", " 1.5", "1.5 ", "+1.5", "1.", ".5", "-.5", "", "-", "--1", "abc",
                                 "1,5", "0x10", "inf", "-inf", "nan", "1.2.3", "\xd9\xa3"})
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void numbersReadLikeText()
    {
        QFETCH(QString, text);
        Json::Value object(Json::objectValue);
        setJsonString(object, "t", text);
        const double expected = text.toDouble();
        const double actual = jsonValueDouble(object, "t");
        // memcmp tells -0.0 from 0.0, which QCOMPARE would not. NaN is accepted as any NaN, since
        // bit patterns may differ.
        QVERIFY2(std::memcmp(&expected, &actual, sizeof expected) == 0 || (std::isnan(expected) && std::isnan(actual)),
                 qPrintable(QStringLiteral("%1 %2").arg(expected, 0, 'g', 17).arg(actual, 0, 'g', 17)));
    }

    void numberMembers()
    {
        Json::Value object(Json::objectValue);
        object["i"] = Json::Int64(-5);
        object["r"] = 2.25;
        object["b"] = true;
        object["n"] = Json::Value();
        QCOMPARE(jsonValueDouble(object, "i"), -5.0);
        QCOMPARE(jsonValueDouble(object, "r"), 2.25);
        // A boolean reads as 1. Null, a missing member, and a value that is not an object all read
        // as 0.
        QCOMPARE(jsonValueDouble(object, "b"), 1.0);
        QCOMPARE(jsonValueDouble(object, "n"), 0.0);
        QCOMPARE(jsonValueDouble(object, "missing"), 0.0);
        QCOMPARE(jsonValueDouble(Json::Value("text"), "missing"), 0.0);
    }

    void valueHelpers()
    {
        Json::Value object(Json::objectValue);
        object["i"] = Json::Int64(-5);
        object["u"] = Json::UInt64(18446744073709551615ULL);
        object["t"] = true;
        object["r"] = 1234567.0;
        object["h"] = 2.5;
        object["tie"] = 12345.25;
        object["z"] = -0.0;
        object["n"] = Json::Value();
        object["a"] = Json::Value(Json::arrayValue);
        object["a"].append("x");
        object["a"].append(3);
        QCOMPARE(jsonValueString(object, "i"), QStringLiteral("-5"));
        QCOMPARE(jsonValueString(object, "u"), QStringLiteral("18446744073709551615"));
        QCOMPARE(jsonValueString(object, "t"), QStringLiteral("1"));
        // Reals are formatted with six significant digits, so 1234567.0 becomes 1.23457e+06.
        QCOMPARE(jsonValueString(object, "r"), QStringLiteral("1.23457e+06"));
        QCOMPARE(jsonValueString(object, "h"), QStringLiteral("2.5"));
        QCOMPARE(jsonValueString(object, "tie"), QStringLiteral("12345.2")); // as printf("%g")
        // Negative zero keeps its sign.
        QCOMPARE(jsonValueString(object, "z"), QStringLiteral("-0"));
        // A present null gives an empty string, not the default, while an array also gives empty
        // text.
        QCOMPARE(jsonValueString(object, "n", QStringLiteral("d")), QString());
        QCOMPARE(jsonValueString(object, "a"), QString());
        QCOMPARE(jsonValueString(object, "missing", QStringLiteral("d")), QStringLiteral("d"));
        // Each array element is read as text, and the number 3 becomes an empty string rather than
        // "3".
        QCOMPARE(jsonStringList(object, "a"), (QStringList{QStringLiteral("x"), QString()}));
        QVERIFY(jsonStringList(object, "missing").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestZKJsonSerializer)
#include "tst_zkjsonserializer.moc"
