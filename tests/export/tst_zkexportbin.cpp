/*
 * Tests the Multi-Project Workshop container ZKExportBin and the entries it holds. The file format
 * checked here is a 4-byte big-endian hint followed by a zlib stream of entry texts separated by
 * NUL bytes. Each text is a list of Base64 key/value pairs. Python scripts read and write the same
 * files to check the format from outside. Other tests cover damaged files, failed saves,
 * add/reorder/remove/clear with the changed signal, and copyFrom. The last test covers the
 * timeline control menu commands that turn a project's segments and labels into entries. A message
 * handler collects log lines into g_log for comparison, and the add callbacks capture nothing, so
 * they talk to the tests through the globals g_asked and g_accept.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>

#include <memory>
#include <optional>
#include <QSignalSpy>

#include "project/zklabel.h"
#include "zkexportbin.h"
#include "zktestpython.h"
#include "zktestutils.h"
#include "zkwritelimit.h"
#include "zkproject.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zktimeline.h"
#include "zktimelinecontrol.h"
#include "zktimelinegroup.h"
#include "zktimelinewidget.h"

using namespace ZKProject;

namespace {

// Text of every message seen while the handler is installed; init clears it before each test, so
// checks such as isEmpty or size see only that test's output.
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;
// Records the message and then passes it on, so output still reaches whatever handler was active
// before initTestCase.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Read by the add callback in timelineControlSendsEntries: false makes the workshop refuse the
// entry, true lets it in.
bool g_accept = true;
// Object uuids in the order the add callback was asked about them; tests clear it before
// installing a callback.
QStringList g_asked;

// Builds a minimal segment entry whose project uuid is "prj-" plus the object uuid, so it is never
// empty. Entries without a project uuid are dropped on load and by copyFrom.
ZKExportBinEntry entry(const QString &uuid)
{
    ZKExportBinEntry result;
    result.objUuid = uuid;
    result.prjUuid = QStringLiteral("prj-") + uuid;
    result.objType = ZKExportBinEntry::SegmentObject;
    return result;
}

// Object uuids in workshop order, used to check order after adds, loads, reorders and removals.
QStringList uuids(const ZKExportBin &bin)
{
    QStringList result;
    for (int i = 0; i < bin.count(); ++i)
        result << bin.entryAt(i)->objUuid;
    return result;
}

// An unreadable or missing file gives an empty array, so such a file compares equal to empty
// content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The payload of a workshop file, read by Python's struct and zlib: the hint,
// then the pieces between NUL bytes as Base64 key/value maps, as JSON.
const char *kReader = R"(
import base64, json, struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
(hint,) = struct.unpack('>I', data[:4])
payload = zlib.decompress(data[4:]) if len(data) > 4 else b''
pieces = []
for piece in (payload.split(b'\0') if payload else []):
    pairs = {}
    for part in piece.decode('ascii').split('|;|'):
        k, v = part.split('|||')
        pairs[base64.b64decode(k).decode('utf-8')] = base64.b64decode(v).decode('utf-8')
    pieces.append(pairs)
print(json.dumps({'size': len(data), 'hint': hint, 'payload_len': len(payload), 'pieces': pieces}))
)";

// Writes a workshop file from key/value maps given as JSON, with Python's zlib.
const char *kWriter = R"(
import base64, json, struct, sys, zlib
pieces = json.loads(sys.argv[2])
hint = int(sys.argv[3])
texts = []
for pairs in pieces:
    texts.append('|;|'.join(base64.b64encode(k.encode()).decode() + '|||' + base64.b64encode(v.encode()).decode()
                            for k, v in pairs.items()))
payload = b'\0'.join(t.encode('ascii') for t in texts)
open(sys.argv[1], 'wb').write(struct.pack('>I', hint if hint >= 0 else len(payload)) + zlib.compress(payload))
)";

// Runs kReader on the file and parses the JSON it prints; if the script fails, the output is not
// JSON and the object comes back empty, so later field checks fail.
QJsonObject readWithPython(const QString &path)
{
    const QByteArray out = ZKTest::pythonOutput(QString::fromLatin1(kReader), {path});
    return QJsonDocument::fromJson(out).object();
}

// Runs kWriter with the pieces as compact JSON on its command line. A hint of -1 makes the script
// write the real payload length, and any other value is written as given.
bool writeWithPython(const QString &path, const QJsonArray &pieces, qint64 hint = -1)
{
    QByteArray out;
    QString errors;
    const bool ok = ZKTest::runPython(QString::fromLatin1(kWriter),
                                      {path, QString::fromUtf8(QJsonDocument(pieces).toJson(QJsonDocument::Compact)),
                                       QString::number(hint)},
                                      &out, &errors);
    // Goes through captureMessage, so it also lands in g_log.
    if (!ok)
        qWarning() << errors;
    return ok;
}

// The workshop whose file the damage tests cut and flip.
std::unique_ptr<ZKExportBin> damagedSource()
{
    // Two segment entries, built fresh for each use so every row starts from the same bytes.
    auto bin = std::make_unique<ZKExportBin>();
    ZKExportBinEntry item = entry("s1");
    item.objDesc = "Some description long enough to give the stream a few blocks of bytes";
    bin->addEntry(item, -1);
    bin->addEntry(entry("s2"), -1);
    return bin;
}

// All eleven keys as strings, in the same form the workshop writes them; tests remove or blank
// keys to see which ones a loaded piece needs.
QJsonObject fullPiece(const QString &uuid)
{
    return QJsonObject{{"prjfile", "/p/" + uuid + ".klpr"}, {"prjoid", "5"}, {"prjtitle", "T " + uuid},
                       {"prjuuid", "prj-" + uuid}, {"objdesc", "d"}, {"objtype", "10033"},
                       {"objuuid", uuid}, {"duration", "1.5"}, {"mints", "2"}, {"maxts", "3.5"},
                       {"notes", ""}};
}

// Stands in for showing the menu by returning the action whose text matches exactly, or nullptr
// when none does.
ZKTimelineControl::MenuRunner choose(const QString &text)
{
    return [text](QMenu *menu, const QPoint &) -> QAction * {
        for (QAction *action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    };
}

} // namespace

class TestZKExportBin : public QObject
{
    Q_OBJECT

private slots:
    // Installed once for the whole run; the returned handler is kept both to forward to and to
    // restore in cleanupTestCase.
    void initTestCase() { g_previousHandler = qInstallMessageHandler(captureMessage); }
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }
    void init() { g_log.clear(); }

    void newEntryDefaults()
    {
        // A default entry has empty texts and -1 for the project id, duration and both times. The
        // three object types are the numbers written as objtype.
        const ZKExportBinEntry fresh;
        QVERIFY(fresh.prjFile.isEmpty() && fresh.prjTitle.isEmpty() && fresh.prjUuid.isEmpty());
        QVERIFY(fresh.objDesc.isEmpty() && fresh.objUuid.isEmpty() && fresh.notes.isEmpty());
        QCOMPARE(fresh.prjOid, -1);
        QCOMPARE(fresh.duration, -1.0);
        QCOMPARE(fresh.minTs, -1.0);
        QCOMPARE(fresh.maxTs, -1.0);
        QCOMPARE(int(ZKExportBinEntry::SegmentObject), 10033);
        QCOMPARE(int(ZKExportBinEntry::LabelObject), 10055);
        QCOMPARE(int(ZKExportBinEntry::SegmentGroupObject), 10112);
    }

    // Expected texts keep six significant digits in the %g style. So 3723.456 becomes "3723.46"
    // and 1234567 becomes "1.23457e+06". 1e6 switches to exponent form because its exponent
    // reaches six, and 1.5e-5 does so because its exponent is below -4.
    void keyValueNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("12.5") << 12.5 << "12.5";
        QTest::newRow("3723.456") << 3723.456 << "3723.46";
        QTest::newRow("-1") << -1.0 << "-1";
        QTest::newRow("0") << 0.0 << "0";
        QTest::newRow("123456") << 123456.0 << "123456";
        QTest::newRow("1e6") << 1e6 << "1e+06";
        QTest::newRow("1234567") << 1234567.0 << "1.23457e+06";
        QTest::newRow("0.0001") << 0.0001 << "0.0001";
        QTest::newRow("1.5e-5") << 1.5e-5 << "1.5e-05";
    }

    // The same value goes into duration, mints and maxts, so each of the three keys must show the
    // same text.
    void keyValueNumbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        ZKExportBinEntry item = entry(QStringLiteral("s"));
        item.duration = value;
        item.minTs = value;
        item.maxTs = value;
        item.prjOid = 42;
        // Decoded here by hand: pairs split at "|;|", key and value at "|||".
        QHash<QString, QString> pairs;
        for (const QString &part : item.toKeyValueText().split(QStringLiteral("|;|"))) {
            const QStringList pieces = part.split(QStringLiteral("|||"));
            QCOMPARE(pieces.size(), 2);
            // AbortOnBase64DecodingErrors makes a malformed key or value decode to empty instead
            // of being silently repaired, so a bad encoding shows up as a failed compare.
            pairs.insert(QString::fromUtf8(QByteArray::fromBase64(pieces[0].toLatin1(), QByteArray::AbortOnBase64DecodingErrors)),
                         QString::fromUtf8(QByteArray::fromBase64(pieces[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors)));
        }
        // Always eleven pairs, including keys whose values are empty, such as notes here.
        QCOMPARE(pairs.size(), 11);
        QCOMPARE(pairs.value("duration"), text);
        QCOMPARE(pairs.value("mints"), text);
        QCOMPARE(pairs.value("maxts"), text);
        QCOMPARE(pairs.value("prjoid"), QStringLiteral("42"));
        QCOMPARE(pairs.value("objtype"), QStringLiteral("10033"));
        QCOMPARE(pairs.value("notes"), QString());
        // Parsing gives back the rounded text, not the original value. For example, 3723.456
        // returns as 3723.46.
        const ZKExportBinEntry back = ZKExportBinEntry::fromKeyValueText(item.toKeyValueText());
        QCOMPARE(back.duration, text.toDouble());
    }

    // With no entries, saveFile writes only a zero hint and no zlib stream at all. Loading that
    // file still replaces the existing entry and emits changed exactly once.
    void emptyWorkshopIsFourZeroBytes()
    {
        const QString path = ZKTest::scratchDir() + "/empty.bin";
        ZKExportBin bin;
        QVERIFY(bin.saveFile(path));
        QCOMPARE(readFile(path), QByteArray(4, '\0'));
        ZKExportBin loaded;
        loaded.addEntry(entry("old"), -1);
        QSignalSpy changed(&loaded, &ZKExportBin::changed);
        QVERIFY(loaded.loadFile(path));
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(changed.count(), 1);
    }

    void twoEntriesReadByPython()
    {
        const QString path = ZKTest::scratchDir() + "/two.bin";
        ZKExportBin bin;
        ZKExportBinEntry first = entry("s1");
        first.prjFile = "/data/a.klpr";
        first.prjOid = 7;
        first.prjTitle = "Study A";
        first.objDesc = "00:00:01 - 00:00:04 (Walk)";
        first.notes = "note";
        first.duration = 3.25;
        first.minTs = 1;
        first.maxTs = 4.25;
        ZKExportBinEntry second = entry("l2");
        second.objType = ZKExportBinEntry::LabelObject;
        bin.addEntry(first, -1);
        bin.addEntry(second, -1);
        QVERIFY(bin.saveFile(path));

        const QJsonObject read = readWithPython(path);
        // The payload is the two entry texts joined by a single NUL, hence the +1; the hint
        // written in front equals that length.
        const int payloadLength = first.toKeyValueText().size() + 1 + second.toKeyValueText().size();
        QCOMPARE(read.value("payload_len").toInt(), payloadLength);
        QCOMPARE(read.value("hint").toInt(), payloadLength);
        const QJsonArray pieces = read.value("pieces").toArray();
        QCOMPARE(pieces.size(), 2);
        const QJsonObject a = pieces[0].toObject();
        QCOMPARE(a.size(), 11);
        QCOMPARE(a.value("prjfile").toString(), QStringLiteral("/data/a.klpr"));
        QCOMPARE(a.value("prjoid").toString(), QStringLiteral("7"));
        QCOMPARE(a.value("prjtitle").toString(), QStringLiteral("Study A"));
        QCOMPARE(a.value("prjuuid").toString(), QStringLiteral("prj-s1"));
        QCOMPARE(a.value("objdesc").toString(), first.objDesc);
        QCOMPARE(a.value("objtype").toString(), QStringLiteral("10033"));
        QCOMPARE(a.value("objuuid").toString(), QStringLiteral("s1"));
        QCOMPARE(a.value("duration").toString(), QStringLiteral("3.25"));
        QCOMPARE(a.value("mints").toString(), QStringLiteral("1"));
        QCOMPARE(a.value("maxts").toString(), QStringLiteral("4.25"));
        QCOMPARE(a.value("notes").toString(), QStringLiteral("note"));
        const QJsonObject b = pieces[1].toObject();
        QCOMPARE(b.value("objtype").toString(), QStringLiteral("10055"));
        // Fields left at their defaults are still written: -1 numbers as "-1" and empty texts as
        // empty values.
        QCOMPARE(b.value("prjoid").toString(), QStringLiteral("-1"));
        QCOMPARE(b.value("duration").toString(), QStringLiteral("-1"));
        QCOMPARE(b.value("prjfile").toString(), QString());

        // The stream is zlib's at its default level, exactly.
        const QByteArray same = ZKTest::pythonOutput(
            "import sys, zlib\nd = open(sys.argv[1], 'rb').read()\n"
            "print(d[4:] == zlib.compress(zlib.decompress(d[4:]), 6))",
            {path});
        // Recompressing the decompressed payload at level 6 must give the same bytes, which ties
        // the stream to zlib's default level.
        QCOMPARE(same.trimmed(), QByteArray("True"));
    }

    // Texts that contain the pair and list separators, line breaks or non-Latin characters; Base64
    // keeps them from clashing with "|||" and "|;|".
    void textsSurviveRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("pair separator") << "a|||b";
        QTest::newRow("list separator") << "a|;|b|;|";
        QTest::newRow("line breaks") << "first\nsecond\r\nthird";
        QTest::newRow("non-Latin") << QString::fromUtf8("Привет 日本語 ελληνικά é");
    }

    void textsSurviveRoundTrip()
    {
        QFETCH(QString, text);
        const QString path = ZKTest::scratchDir() + "/texts.bin";
        ZKExportBin bin;
        ZKExportBinEntry item = entry("s1");
        item.prjTitle = text;
        item.objDesc = text;
        item.notes = text;
        // The project file path goes through the same encoding as the other texts.
        item.prjFile = "/tmp/" + text;
        bin.addEntry(item, -1);
        bin.addEntry(entry("s2"), -1);
        QVERIFY(bin.saveFile(path));
        ZKExportBin loaded;
        QVERIFY(loaded.loadFile(path));
        QCOMPARE(loaded.count(), 2);
        QCOMPARE(loaded.entryAt(0)->prjTitle, text);
        QCOMPARE(loaded.entryAt(0)->objDesc, text);
        QCOMPARE(loaded.entryAt(0)->notes, text);
        QCOMPARE(loaded.entryAt(0)->prjFile, "/tmp/" + text);
        // The second entry, with plain defaults, keeps its place after the first.
        QCOMPARE(uuids(loaded), (QStringList{"s1", "s2"}));
        // Python reads the same texts.
        const QJsonArray pieces = readWithPython(path).value("pieces").toArray();
        QCOMPARE(pieces[0].toObject().value("notes").toString(), text);
    }

    // Only the digits kept by the text form survive: 3723.456 loads back as 3723.46, while -1 and
    // 12.5 come back exactly.
    void timesKeepSixDigits()
    {
        const QString path = ZKTest::scratchDir() + "/times.bin";
        ZKExportBin bin;
        ZKExportBinEntry item = entry("s1");
        item.duration = 3723.456;
        item.minTs = -1;
        item.maxTs = 12.5;
        bin.addEntry(item, -1);
        QVERIFY(bin.saveFile(path));
        ZKExportBin loaded;
        QVERIFY(loaded.loadFile(path));
        QCOMPARE(loaded.entryAt(0)->duration, 3723.46);
        QCOMPARE(loaded.entryAt(0)->minTs, -1.0);
        QCOMPARE(loaded.entryAt(0)->maxTs, 12.5);
    }

    // Four pieces written by Python. Pieces a and b, with a missing or empty prjuuid, are dropped
    // on load. Piece c loads with 0 for its missing prjoid and duration, not the -1 of a fresh
    // entry. Piece d loads every field.
    void piecesWrittenByPython()
    {
        const QString path = ZKTest::scratchDir() + "/python.bin";
        QJsonObject noUuid = fullPiece("a");
        noUuid.remove("prjuuid");
        QJsonObject emptyUuid = fullPiece("b");
        emptyUuid.insert("prjuuid", "");
        QJsonObject noOid = fullPiece("c");
        noOid.remove("prjoid");
        noOid.remove("duration");
        QVERIFY(writeWithPython(path, {noUuid, emptyUuid, noOid, fullPiece("d")}));
        ZKExportBin bin;
        QVERIFY(bin.loadFile(path));
        QCOMPARE(uuids(bin), (QStringList{"c", "d"}));
        QCOMPARE(bin.entryAt(0)->prjOid, 0);
        QCOMPARE(bin.entryAt(0)->duration, 0.0);
        const ZKExportBinEntry *d = bin.entryAt(1);
        QCOMPARE(d->prjFile, QStringLiteral("/p/d.klpr"));
        QCOMPARE(d->prjOid, 5);
        QCOMPARE(d->prjTitle, QStringLiteral("T d"));
        QCOMPARE(d->prjUuid, QStringLiteral("prj-d"));
        QCOMPARE(d->objType, 10033);
        QCOMPARE(d->duration, 1.5);
        QCOMPARE(d->minTs, 2.0);
        QCOMPARE(d->maxTs, 3.5);
        QVERIFY(d->notes.isEmpty());
    }

    // A header of 0xFFFFFFFF, far larger than the payload, still loads both entries, so loading
    // does not trust the hint.
    void oversizedHintIsOnlyAHint()
    {
        const QString path = ZKTest::scratchDir() + "/hint.bin";
        QVERIFY(writeWithPython(path, {fullPiece("a"), fullPiece("b")}, 0xFFFFFFFFLL));
        QCOMPARE(readFile(path).left(4), QByteArray(4, '\xff'));
        ZKExportBin bin;
        QVERIFY(bin.loadFile(path));
        QCOMPARE(uuids(bin), (QStringList{"a", "b"}));
    }

    // Rows cut the saved file to 0, 5, 10, … bytes, short of its full length, or flip one byte.
    // Offset 4 is the first zlib header byte, and 100 is inside the stream. A flipAt of -2
    // resolves to size - 2 + 1, the last byte, which lies in the trailing check sum.
    void damagedFileKeepsEntries_data()
    {
        QTest::addColumn<int>("cutAt"); // -1: no cut
        QTest::addColumn<int>("flipAt"); // -1: no flip; below -1: counted from the end
        QByteArray good;
        damagedSource()->serialize(good);
        for (int cut = 0; cut < good.size(); cut += 5)
            QTest::addRow("cut at %d", cut) << cut << -1;
        QTest::newRow("flip zlib header") << -1 << 4;
        QTest::newRow("flip in the middle") << -1 << 100;
        QTest::newRow("flip check sum") << -1 << -2;
    }

    // Every damaged file must fail in both deserialize and loadFile, emit no changed, and keep the
    // existing entries as the same objects. The file itself ends up under the name with ".damaged"
    // appended.
    void damagedFileKeepsEntries()
    {
        QFETCH(int, cutAt);
        QFETCH(int, flipAt);
        const QString path = ZKTest::scratchDir() + "/damaged.bin";
        // Drops the leftover from an earlier row so the final compare sees only this row's file.
        QFile::remove(path + ".damaged");
        QVERIFY(damagedSource()->saveFile(path));
        QByteArray bytes = readFile(path);
        if (cutAt >= 0)
            bytes.truncate(cutAt);
        if (flipAt != -1) {
            // Example: a 60-byte file with flipAt -2 gives at = 60 - 2 + 1 = 59, the last byte.
            const int at = flipAt >= 0 ? flipAt : int(bytes.size()) + flipAt + 1;
            // XOR with a nonzero mask always changes the byte.
            bytes[at] = char(bytes[at] ^ 0x5a);
        }
        QVERIFY(writeFile(path, bytes));

        ZKExportBin bin;
        bin.addEntry(entry("kept1"), -1);
        bin.addEntry(entry("kept2"), -1);
        const ZKExportBinEntry *kept = bin.entryAt(0);
        QSignalSpy changed(&bin, &ZKExportBin::changed);
        // The in-memory parse is checked first, while the file is still on disk for loadFile to
        // find and set aside.
        QVERIFY(!bin.deserialize(bytes));
        QVERIFY(!bin.loadFile(path));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(uuids(bin), (QStringList{"kept1", "kept2"}));
        // Same pointer: a failed load neither copies nor rebuilds the kept entries.
        QCOMPARE(bin.entryAt(0), kept);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(readFile(path + ".damaged"), bytes);
    }

    // A file that cannot be opened fails the load and leaves the entries as they were.
    void missingFileKeepsEntries()
    {
        ZKExportBin bin;
        bin.addEntry(entry("kept"), -1);
        QVERIFY(!bin.loadFile(ZKTest::scratchDir() + "/no-such.bin"));
        QCOMPARE(uuids(bin), QStringList{"kept"});
    }

    // A save that fails says why, is logged, and leaves an earlier file as it
    // was to the byte and no file of its own.
    void failedSaveLeavesNothing_data()
    {
        // The reason column is the exact text saveFile must return through its second argument.
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("reason");
        QTest::newRow("path names a folder") << "folder" << false << "Filename refers to a directory";
        QTest::newRow("folder missing") << "missing/exportbin.bin" << false << "No such file or directory";
        QTest::newRow("full disk") << "folder/exportbin.bin" << true << "File too large";
    }

    void failedSaveLeavesNothing()
    {
        QFETCH(QString, relative);
        QFETCH(bool, fullDisk);
        QFETCH(QString, reason);
        // A fresh directory for each row, so the listings below see only what this save left.
        QDir base(ZKTest::scratchDir() + "/failedsave");
        base.removeRecursively();
        QVERIFY(base.mkpath("folder"));
        // An earlier workshop of one entry.
        const QString earlierPath = base.filePath("folder/exportbin.bin");
        QByteArray earlier;
        // Only the full-disk row has an earlier file; in the other rows the target is a folder or
        // sits in a missing folder.
        if (fullDisk) {
            ZKExportBin old;
            old.addEntry(entry("old"), -1);
            QVERIFY(old.saveFile(earlierPath));
            earlier = readFile(earlierPath);
        }
        ZKExportBin bin;
        for (const char *uuid : {"s1", "s2", "s3"})
            bin.addEntry(entry(uuid), -1);
        QString why;
        bool saved = true;
        {
            // The limit exists only in the full-disk row and ends at the closing brace, before the
            // earlier file is read back.
            std::optional<ZKTest::WriteLimit> limit;
            if (fullDisk)
                limit.emplace(0);
            saved = bin.saveFile(base.filePath(relative), &why);
        }
        QVERIFY(!saved);
        QCOMPARE(why, reason);
        // The logged line carries the target path and the reason, each in quotes.
        QVERIFY(g_log.contains(QStringLiteral("0|Failed to save the Multi-Project Workshop file:\"%1\"\"%2\" ")
                                   .arg(base.filePath(relative), reason)));
        // Nothing besides folder appears in the base directory, so a failed save leaves no stray
        // file beside its target.
        QCOMPARE(base.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"folder"});
        if (fullDisk) {
            QCOMPARE(QDir(base.filePath("folder")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{"exportbin.bin"});
            // The earlier file stays byte for byte the same and still loads its single entry.
            QCOMPARE(readFile(earlierPath), earlier);
            ZKExportBin loaded;
            QVERIFY(loaded.loadFile(earlierPath));
            QCOMPARE(uuids(loaded), QStringList{"old"});
        } else {
            QVERIFY(QDir(base.filePath("folder")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        }
    }

    // Saving over a longer file truncates it to the new content: only the 4 zero bytes of an empty
    // workshop remain.
    void saveReplacesWholeFile()
    {
        const QString path = ZKTest::scratchDir() + "/replace.bin";
        QVERIFY(writeFile(path, QByteArray(5000, 'x')));
        ZKExportBin bin;
        QVERIFY(bin.saveFile(path));
        QCOMPARE(readFile(path), QByteArray(4, '\0'));
    }

    // The callback receives the candidate and may edit it; returning false drops the entry with no
    // changed and no log line. Once accepted, the log line shows the values from before the
    // callback's edits, while the stored entry has the edited ones.
    void addEntryLogsAndCallbackMayChangeIt()
    {
        ZKExportBin bin;
        QSignalSpy changed(&bin, &ZKExportBin::changed);
        bin.setAddEntryCallback([](ZKExportBinEntry *candidate) {
            g_asked << candidate->objUuid;
            candidate->prjFile = QStringLiteral("/saved.klpr");
            candidate->prjOid = 99;
            return candidate->objUuid != QLatin1String("no");
        });
        QVERIFY(bin.addEntryCallback());
        g_asked.clear();
        bin.addEntry(entry("no"), -1);
        QCOMPARE(bin.count(), 0);
        QCOMPARE(changed.count(), 0);
        QVERIFY(g_log.isEmpty());

        ZKExportBinEntry first = entry("s1");
        first.objDesc = "00:00:01 - 00:00:02 (Walk)";
        first.prjOid = 12;
        first.prjFile = "/tmp/a.klpr";
        first.prjTitle = "Title";
        bin.addEntry(first, -1);
        QCOMPARE(g_log.size(), 1);
        QCOMPARE(g_log.first(), QStringLiteral("0|Adding entry to Multi-Project Workshop:\n\tType:10033\n\tUUID:\"s1\""
                                               "\n\tDesc:\"00:00:01 - 00:00:02 (Walk)\"\n\tPrjId:12"
                                               "\n\tPrjFile:\"/tmp/a.klpr\"\n\tPrjTitle:\"Title\" "));
        QCOMPARE(bin.entryAt(0)->prjFile, QStringLiteral("/saved.klpr"));
        QCOMPARE(bin.entryAt(0)->prjOid, 99);
        QCOMPARE(g_asked, (QStringList{"no", "s1"}));

        // Passing nullptr removes the callback, and later adds go in unchanged.
        bin.setAddEntryCallback(nullptr);
        QVERIFY(!bin.addEntryCallback());
        bin.addEntry(entry("s2"), -1);
        // Index -1 and any index past the end append, while other indexes insert. [s1,s2] becomes
        // [s0,s1,s2], then [s0,s1,s2,s9], then s3 is inserted at 3 before s9.
        bin.addEntry(entry("s0"), 0);
        bin.addEntry(entry("s9"), 99);
        bin.addEntry(entry("s3"), 3);
        QCOMPARE(uuids(bin), (QStringList{"s0", "s1", "s2", "s3", "s9"}));
        // Entry 1 is s1, which still holds the 99 the callback set.
        QCOMPARE(bin.entryAt(1)->prjOid, 99);
        // One changed for each accepted add: s1, s2, s0, s9 and s3.
        QCOMPARE(changed.count(), 5);
        // Indexes outside 0..count-1 give nullptr.
        QCOMPARE(bin.entryAt(-1), nullptr);
        QCOMPARE(bin.entryAt(5), nullptr);
        bin.clear();
        QCOMPARE(bin.count(), 0);
        QCOMPARE(changed.count(), 6);
        // clear emits changed even when the workshop is already empty.
        bin.clear();
        QCOMPARE(changed.count(), 7);
    }

    // order[i] is the old index of the entry placed at position i. A list of the wrong length, an
    // index out of range or a repeated index makes reorder fail and leave the order unchanged.
    // Example: {2,0,1} on a,b,c gives c,a,b.
    void reorder_data()
    {
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("2 0 1") << QList<int>{2, 0, 1} << true << QStringList{"c", "a", "b"};
        QTest::newRow("same order") << QList<int>{0, 1, 2} << true << QStringList{"a", "b", "c"};
        QTest::newRow("too short") << QList<int>{1, 0} << false << QStringList{"a", "b", "c"};
        QTest::newRow("index 3") << QList<int>{0, 1, 3} << false << QStringList{"a", "b", "c"};
        QTest::newRow("negative") << QList<int>{0, -1, 2} << false << QStringList{"a", "b", "c"};
        QTest::newRow("repeated") << QList<int>{0, 0, 1} << false << QStringList{"a", "b", "c"};
    }

    void reorder()
    {
        QFETCH(QList<int>, order);
        QFETCH(bool, result);
        QFETCH(QStringList, after);
        ZKExportBin bin;
        for (const char *uuid : {"a", "b", "c"})
            bin.addEntry(entry(uuid), -1);
        QList<const ZKExportBinEntry *> pointers;
        for (int i = 0; i < 3; ++i)
            pointers << bin.entryAt(i);
        QSignalSpy changed(&bin, &ZKExportBin::changed);
        QCOMPARE(bin.reorder(order), result);
        QCOMPARE(uuids(bin), after);
        // A successful reorder emits changed once, even when the order is unchanged.
        QCOMPARE(changed.count(), result ? 1 : 0);
        // Entries are moved, never copied.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(bin.entryAt(i), pointers.at(result ? order.at(i) : i));
    }

    // An out-of-range index removes nothing but still emits changed. Removing index 1 keeps c as
    // the same object, now at index 1.
    void removeEntry()
    {
        ZKExportBin bin;
        for (const char *uuid : {"a", "b", "c"})
            bin.addEntry(entry(uuid), -1);
        const ZKExportBinEntry *c = bin.entryAt(2);
        QSignalSpy changed(&bin, &ZKExportBin::changed);
        bin.removeEntry(3);
        QCOMPARE(bin.count(), 3);
        QCOMPARE(changed.count(), 1);
        bin.removeEntry(-1);
        QCOMPARE(changed.count(), 2);
        bin.removeEntry(1);
        QCOMPARE(uuids(bin), (QStringList{"a", "c"}));
        QCOMPARE(bin.entryAt(1), c);
        QCOMPARE(changed.count(), 3);
    }

    // copyFrom replaces the existing "old" entry and skips s2, whose project uuid is empty, just
    // as loading the saved file does. It passes each entry it keeps through the callback and
    // rounds numbers as a save and load would.
    void copyFromEqualsSaveAndLoad()
    {
        const QString path = ZKTest::scratchDir() + "/copy.bin";
        ZKExportBin original;
        ZKExportBinEntry item = entry("s1");
        item.duration = 3723.456;
        item.notes = "line\nbreak";
        original.addEntry(item, -1);
        ZKExportBinEntry noProject = entry("s2");
        noProject.prjUuid.clear();
        original.addEntry(noProject, -1);
        original.addEntry(entry("s3"), -1);
        QVERIFY(original.saveFile(path));

        ZKExportBin loaded;
        QVERIFY(loaded.loadFile(path));
        ZKExportBin copy;
        copy.addEntry(entry("old"), -1);
        g_asked.clear();
        copy.setAddEntryCallback([](ZKExportBinEntry *candidate) {
            g_asked << candidate->objUuid;
            return true;
        });
        copy.copyFrom(original);
        QCOMPARE(uuids(copy), (QStringList{"s1", "s3"}));
        QCOMPARE(g_asked, (QStringList{"s1", "s3"}));
        QCOMPARE(copy.entryAt(0)->duration, 3723.46);
        QByteArray fromCopy, fromLoad;
        copy.serialize(fromCopy);
        loaded.serialize(fromLoad);
        // qUncompress reads a 4-byte big-endian length followed by a zlib stream, which matches
        // the layout written here. Comparing the unpacked payloads ignores any difference in the
        // header alone.
        QCOMPARE(qUncompress(fromCopy), qUncompress(fromLoad));
        // Copying leaves the source untouched.
        QCOMPARE(original.count(), 3);
    }

    // Destroying a workshop that still holds entries emits changed exactly once.
    void destructionClearsFirst()
    {
        int changes = 0;
        {
            ZKExportBin bin;
            bin.addEntry(entry("a"), -1);
            connect(&bin, &ZKExportBin::changed, this, [&] { ++changes; });
        }
        QCOMPARE(changes, 1);
    }

    // Alice is the active user and owns one timeline, and Bob owns the other; both have a label
    // with id "la". Segment s1 runs backwards from 3725.4 to 3700, s2 has an open end, and b1 sits
    // on Bob's timeline.
    void timelineControlSendsEntries()
    {
        Project project;
        project.setId(Id(QStringLiteral("prj-1")));
        project.setTitle(QStringLiteral("Study"), false);
        project.setOnlineId(77);
        State *state = project.state();
        state->setActiveUser(QStringLiteral("alice"), false);
        state->setMediaDuration(4000.0, false);
        state->setProjectFilePath(QStringLiteral("/data/study.klpr"), false);
        auto *mine = new Timeline;
        mine->setId(Id(QStringLiteral("alice-tl")));
        mine->setOwner(Id(QStringLiteral("alice")));
        auto *bobs = new Timeline;
        bobs->setId(Id(QStringLiteral("bob-tl")));
        bobs->setOwner(Id(QStringLiteral("bob")));
        project.timelines()->addTimeline(mine);
        project.timelines()->addTimeline(bobs);
        Label *walk = mine->addLabel(Id(QStringLiteral("la")));
        walk->setName(QStringLiteral("Walk"), false);
        Label *bobWalk = bobs->addLabel(Id(QStringLiteral("la")));
        bobWalk->setName(QStringLiteral("Walk"), false);
        Label *empty = mine->addLabel(Id(QStringLiteral("lempty")));
        empty->setName(QStringLiteral("Nothing"), false);
        auto add = [](Label *label, const QString &id, double start, double end, const QString &description) {
            Segment *segment = label->addSegment(Id(id));
            segment->setStart(start, false);
            segment->setEnd(end, false);
            segment->setDescription(description, false);
        };
        add(walk, QStringLiteral("s1"), 3725.4, 3700.0, QStringLiteral("backwards"));
        add(walk, QStringLiteral("s2"), 10.0, Segment::openEnd, QString());
        add(bobWalk, QStringLiteral("b1"), 20.0, 25.0, QString());

        ZKExportBin bin;
        // Starts with refusal to show that a refused entry leaves the workshop empty.
        g_accept = false;
        bin.setAddEntryCallback([](ZKExportBinEntry *) { return g_accept; });
        ZKTimelineControl control;
        control.setProject(&project);
        control.setExportBin(&bin);
        // The segment command works on the selection, so s1 is selected first.
        control.timelineWidget()->onSegmentSelectionToggled(Id(QStringLiteral("s1")));
        control.setMenuRunner(choose(QStringLiteral("Add to Multi-Project Workshop")));

        // Refused by the callback: nothing added.
        control.onLabelRightClicked(Id(QStringLiteral("la")), nullptr, QPoint());
        QCOMPARE(bin.count(), 0);

        g_accept = true;
        control.onLabelRightClicked(Id(QStringLiteral("la")), nullptr, QPoint());
        QCOMPARE(bin.count(), 1);
        // The description shows the start and then the end, each in whole seconds: 3725.4 becomes
        // 01:02:05 and 3700 becomes 01:01:40. The duration is the absolute span, 25.4, and the low
        // and high times are ordered.
        const ZKExportBinEntry segment = (*bin.entryAt(0));
        QCOMPARE(segment.prjFile, QStringLiteral("/data/study.klpr"));
        QCOMPARE(segment.prjOid, 77);
        QCOMPARE(segment.prjTitle, QStringLiteral("Study"));
        QCOMPARE(segment.prjUuid, QStringLiteral("prj-1"));
        QCOMPARE(segment.objDesc, QStringLiteral("01:02:05 - 01:01:40 (Walk)"));
        QCOMPARE(segment.objUuid, QStringLiteral("s1"));
        QCOMPARE(segment.notes, QStringLiteral("backwards"));
        QCOMPARE(segment.objType, 10033);
        QVERIFY(qAbs(segment.duration - 25.4) < 1e-9);
        QCOMPARE(segment.minTs, 3700.0);
        QCOMPARE(segment.maxTs, 3725.4);

        // A label: its closed segments of every timeline.
        control.setMenuRunner(choose(QStringLiteral("Add to Multi-Project Workshop")));
        control.onLabelNameRightClicked(Id(QStringLiteral("la")), QPoint());
        QCOMPARE(bin.count(), 2);
        const ZKExportBinEntry label = (*bin.entryAt(1));
        QCOMPARE(label.objType, 10055);
        QCOMPARE(label.objDesc, QStringLiteral("Walk"));
        QCOMPARE(label.objUuid, QStringLiteral("la"));
        QVERIFY(label.notes.isEmpty());
        // s1 at 25.4 plus b1 at 5 gives 30.4; s2 has an open end and is not counted, and the times
        // run from b1's start at 20 to s1's 3725.4.
        QVERIFY(qAbs(label.duration - 30.4) < 1e-9);
        QCOMPARE(label.minTs, 20.0);
        QCOMPARE(label.maxTs, 3725.4);
        QCOMPARE(label.prjTitle, QStringLiteral("Study"));

        // A label without segments.
        control.onLabelNameRightClicked(Id(QStringLiteral("lempty")), QPoint());
        QCOMPARE(bin.count(), 3);
        // With no segments, the minimum keeps its starting value of 2147483647 and the duration
        // and maximum stay 0.
        QCOMPARE((*bin.entryAt(2)).duration, 0.0);
        QCOMPARE((*bin.entryAt(2)).minTs, 2147483647.0);
        QCOMPARE((*bin.entryAt(2)).maxTs, 0.0);

        // Another project's group shown in between: entries no longer name the first project.
        Project other;
        // After switching to the other project's group and then back to the group alone, the entry
        // has no project id, title or uuid, but the file path is still set.
        control.setProject(other.timelines());
        control.setProject(project.timelines());
        control.onLabelNameRightClicked(Id(QStringLiteral("lempty")), QPoint());
        QCOMPARE(bin.count(), 4);
        QCOMPARE((*bin.entryAt(3)).prjOid, -1);
        QVERIFY((*bin.entryAt(3)).prjTitle.isEmpty());
        QVERIFY((*bin.entryAt(3)).prjUuid.isEmpty());
        QCOMPARE((*bin.entryAt(3)).prjFile, QStringLiteral("/data/study.klpr"));
        // Restores the full project for the last checks.
        control.setProject(&project);

        // Nothing selected: the segment command adds nothing; a vanished id is skipped.
        control.timelineWidget()->clearSelection();
        // With nothing selected, the segment command adds nothing.
        control.onLabelRightClicked(Id(QStringLiteral("la")), nullptr, QPoint());
        QCOMPARE(bin.count(), 4);
        control.timelineWidget()->onSegmentSelectionToggled(Id(QStringLiteral("b1")));
        // With Bob's timeline deleted, the selected b1 can no longer be found and no entry is
        // added.
        delete bobs;
        control.onLabelRightClicked(Id(QStringLiteral("la")), nullptr, QPoint());
        QCOMPARE(bin.count(), 4);
    }
};

// Creates the application and runs every private slot above as a test.
QTEST_MAIN(TestZKExportBin)
#include "tst_zkexportbin.moc"
