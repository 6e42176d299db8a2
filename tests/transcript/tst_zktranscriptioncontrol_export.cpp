// Exports and clipboard copies of the transcription panel, read back with
// independent readers (Python's csv, zipfile and XML parser).

#include "tst_zktranscriptioncontrol_fixture.h"

#include "zkdialogchildren.h"
#include "zkmodalanswer.h"
#include "zktestpython.h"
#include "zktestutils.h"
#include "zkutils.h"
#include "zkwritelimit.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>

using namespace ZKProject;

namespace {

ZKTranscriptRow makeRow(const QString &speaker, double start, double end, const QString &text, int firstLine,
                        int lineCount)
{
    ZKTranscriptRow row;
    row.utteranceId = speaker + QString::number(start);
    row.speaker = speaker;
    row.start = start;
    row.end = end;
    row.text = text;
    row.sourceText = text;
    row.firstLine = firstLine;
    row.lineCount = lineCount;
    return row;
}

// A file that cannot be opened yields marker bytes instead of an empty array, and they match none
// of the contents these tests expect, so a missing file fails the comparison.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A workbook read with Python's zipfile and XML parser: sheet names, every
// cell (value, runs of a shared rich string, font, alignment, fill), merged
// ranges and column widths, as JSON.
const char *const workbookReader = R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(sys.argv[1])
def xml(name):
    return ET.fromstring(z.read(name))
sheets = [s.get('name') for s in xml('xl/workbook.xml').find('m:sheets', ns)]
def run_of(r):
    pr = r.find('m:rPr', ns)
    font = None; bold = False; underline = False
    if pr is not None:
        f = pr.find('m:rFont', ns)
        font = f.get('val') if f is not None else None
        bold = pr.find('m:b', ns) is not None
        underline = pr.find('m:u', ns) is not None
    return {'text': ''.join(t.text or '' for t in r.findall('m:t', ns)), 'bold': bold,
            'underline': underline, 'font': font}
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in xml('xl/sharedStrings.xml').findall('m:si', ns):
        runs = si.findall('m:r', ns)
        if runs:
            shared.append({'runs': [run_of(r) for r in runs]})
        else:
            shared.append({'text': ''.join(t.text or '' for t in si.findall('m:t', ns))})
styles = xml('xl/styles.xml')
fonts = []
for f in styles.find('m:fonts', ns):
    name = f.find('m:name', ns)
    fonts.append({'font': name.get('val') if name is not None else None,
                  'bold': f.find('m:b', ns) is not None, 'underline': f.find('m:u', ns) is not None})
fills = []
for f in styles.find('m:fills', ns):
    p = f.find('m:patternFill', ns)
    fg = p.find('m:fgColor', ns) if p is not None else None
    fills.append({'pattern': p.get('patternType') if p is not None else None,
                  'color': fg.get('rgb') if fg is not None else None})
xfs = []
for x in styles.find('m:cellXfs', ns):
    a = x.find('m:alignment', ns)
    xf = dict(fonts[int(x.get('fontId', 0))])
    xf.update(fills[int(x.get('fillId', 0))])
    xf['halign'] = a.get('horizontal') if a is not None else None
    xf['valign'] = a.get('vertical') if a is not None else None
    xfs.append(xf)
sheet = xml('xl/worksheets/sheet1.xml')
cells = {}
for c in sheet.iter('{%s}c' % ns['m']):
    cell = dict(xfs[int(c.get('s', 0))])
    v = c.find('m:v', ns)
    if c.get('t') == 's':
        cell.update(shared[int(v.text)])
    elif v is not None:
        cell['number'] = float(v.text)
    cells[c.get('r')] = cell
merges = [m.get('ref') for m in sheet.iter('{%s}mergeCell' % ns['m'])]
cols = [{'min': int(c.get('min')), 'max': int(c.get('max')), 'width': float(c.get('width')),
         'font': xfs[int(c.get('style', 0))]['font']} for c in sheet.iter('{%s}col' % ns['m'])]
print(json.dumps({'sheets': sheets, 'cells': cells, 'merges': merges, 'cols': cols}))
)PY";

// Runs the workbook reader with the path as its only argument and parses what it prints. If the
// output is not a JSON object, for example a Python traceback, it is printed as a warning and an
// empty object is returned. The later lookups then find no keys and fail. Each cell is keyed by
// its reference such as "B2", and carries its style fields plus either "text", "runs" or "number".
QJsonObject readWorkbook(const QString &path)
{
    const QByteArray output = ZKTest::pythonOutput(QString::fromUtf8(workbookReader), {path});
    const QJsonDocument document = QJsonDocument::fromJson(output);
    if (!document.isObject())
        qWarning("%s", output.constData());
    return document.object();
}

// Builds the runs a rich cell is expected to hold. Every run is set to Courier and not underlined,
// so only the text and boldness vary between calls. Each object has exactly the reader's four
// keys, because the array comparison compares whole objects.
QJsonArray runs(std::initializer_list<std::tuple<const char *, bool>> list)
{
    QJsonArray array;
    for (const auto &[text, bold] : list)
        array.append(QJsonObject{{"text", QString::fromUtf8(text)}, {"bold", bold}, {"underline", false},
                                 {"font", "Courier"}});
    return array;
}

// n escaped blanks.
QString sp(int n)
{
    // Padding in the plain-text table is written as escaped blanks, so sp(3) stands for three
    // entities in the expected HTML, not three spaces.
    return QStringLiteral("&nbsp;").repeated(n);
}

// A file name so long that no name can be made beside it.
QString unwritableBesideName()
{
    // The last path component is 245 'x' characters plus ".file", 250 characters in all. The file
    // itself can be created, but the tests expect any longer name placed beside it to fail with
    // "File name too long".
    return ZKTest::scratchDir() + QLatin1Char('/') + QString(245, QLatin1Char('x')) + QStringLiteral(".file");
}

} // namespace

// The empty id list selects everything. Times are written as hh:mm:ss.mmm, so 1.5 becomes
// "00:00:01.500" and 3.25 becomes "00:00:03.250". Every field is quoted and the record ends with a
// line feed.
void TestZKTranscriptionControl::csvExample()
{
    TranscriptFixture f;
    f.addUtterance(f.mine, QStringLiteral("u1"), 1.5, 3.25, QStringLiteral("hello"), QStringLiteral("Ann"));
    QCOMPARE(ZKTranscriptionControl::buildCsvText(f.timelines(), {}),
             QStringLiteral("\"Ann\",\"00:00:01.500\",\"00:00:03.250\",\"hello\"\n"));
}

// Covers the quoting rules for one record. A quote inside a field is doubled, and an empty speaker
// becomes one blank. Text in the rich form is reduced to plain text with its entities decoded.
// Both <br> and a plain line feed become a carriage return. Text that merely begins with "<body"
// (here "<bodyguard>") counts as plain and is kept verbatim.
void TestZKTranscriptionControl::csvFields_data()
{
    QTest::addColumn<QString>("speaker");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("record");

    QTest::newRow("quote in the speaker") << "Say \"hi\"" << "x"
                                          << "\"Say \"\"hi\"\"\",\"00:00:02.000\",\"00:00:03.000\",\"x\"\n";
    QTest::newRow("empty speaker is one blank") << "" << "x" << "\" \",\"00:00:02.000\",\"00:00:03.000\",\"x\"\n";
    QTest::newRow("bold dropped") << "A" << "<body>a <b>bold</b> &lt;word&gt;</body>"
                                  << "\"A\",\"00:00:02.000\",\"00:00:03.000\",\"a bold <word>\"\n";
    QTest::newRow("line breaks as CR") << "A" << "<body>one<br>two</body>"
                                       << "\"A\",\"00:00:02.000\",\"00:00:03.000\",\"one\rtwo\"\n";
    QTest::newRow("plain text starting like the rich form")
        << "A" << "<bodyguard> at <b>the</b> door & more"
        << "\"A\",\"00:00:02.000\",\"00:00:03.000\",\"<bodyguard> at <b>the</b> door & more\"\n";
    QTest::newRow("plain line feeds as CR") << "A" << "one\ntwo" << "\"A\",\"00:00:02.000\",\"00:00:03.000\",\"one\rtwo\"\n";
}

void TestZKTranscriptionControl::csvFields()
{
    QFETCH(QString, speaker);
    QFETCH(QString, text);
    QFETCH(QString, record);
    TranscriptFixture f;
    // Start 2 and end 3 stay fixed, so only the speaker and text columns differ between the data
    // rows.
    f.addUtterance(f.mine, QStringLiteral("u1"), 2, 3, text, speaker);
    QCOMPARE(ZKTranscriptionControl::buildCsvText(f.timelines(), {}), record);
}

void TestZKTranscriptionControl::csvSelectionOrder()
{
    TranscriptFixture f;
    f.addUtterance(f.mine, QStringLiteral("a"), 1, 2, QStringLiteral("first"), QStringLiteral("A"));
    f.addUtterance(f.bobs, QStringLiteral("b"), 3, 4, QStringLiteral("second"), QStringLiteral("B"));
    f.addUtterance(f.bobs, QStringLiteral("c"), 5, 6, QStringLiteral("hidden"), QStringLiteral("C"));
    // The hide is made through the own timeline, although "c" was added to Bob's timeline.
    f.mine->hideUtterance(Id("c"));
    // All: by start, without what the user hides (whatever the display switch).
    QCOMPARE(ZKTranscriptionControl::buildCsvText(f.timelines(), {}),
             QStringLiteral("\"A\",\"00:00:01.000\",\"00:00:02.000\",\"first\"\n"
                            "\"B\",\"00:00:03.000\",\"00:00:04.000\",\"second\"\n"));
    // Ids: in their order; ids of other nodes are skipped.
    QCOMPARE(ZKTranscriptionControl::buildCsvText(f.timelines(), {"c", "tbob", "a"}),
             QStringLiteral("\"C\",\"00:00:05.000\",\"00:00:06.000\",\"hidden\"\n"
                            "\"A\",\"00:00:01.000\",\"00:00:02.000\",\"first\"\n"));
}

void TestZKTranscriptionControl::csvWithoutOwnTimeline()
{
    TranscriptFixture f;
    f.addUtterance(f.mine, QStringLiteral("a"), 1, 2, QStringLiteral("first"), QStringLiteral("A"));
    // Once the active user has no timeline of their own, nothing is exported. This holds both for
    // the whole transcript and for an id that exists.
    f.state()->setActiveUser(QStringLiteral("nobody"), false);
    QCOMPARE(ZKTranscriptionControl::buildCsvText(f.timelines(), {}), QString());
    QCOMPARE(ZKTranscriptionControl::buildCsvText(f.timelines(), {"a"}), QString());
}

void TestZKTranscriptionControl::csvExportFile()
{
    TranscriptFixture f;
    // The text has non-ASCII letters, a quoted word and a line feed. The second utterance has an
    // empty speaker.
    f.addUtterance(f.mine, QStringLiteral("a"), 1.5, 3.25, QStringLiteral("Gr\u00FC\u00DFe, \"alle\"\nzwei"),
                   QStringLiteral("M\u00FCller"));
    f.addUtterance(f.mine, QStringLiteral("b"), 4, 5, QStringLiteral("x"), QString());
    QVERIFY(f.show());
    const QString path = ZKTest::scratchDir() + QStringLiteral("/export.csv");
    // Removing the file first means the file dialog asks no overwrite question, so the first
    // export opens exactly one modal.
    QFile::remove(path);
    {
        // The braces end this answerer after the first export, before the second answerer is set
        // up.
        ZKModalAnswer answer(ZKModalAnswer::chooseFile(path));
        f.control->exportTranscriptCSV();
        QCOMPARE(answer.count(), 1);
    }
    // Ü is written as the UTF-8 bytes C3 BC and ß as C3 9F. The line feed inside the text is
    // stored as a carriage return within the quoted field, and the empty speaker becomes a quoted
    // blank.
    QCOMPARE(readBytes(path), QByteArray("\"M\xC3\xBCller\",\"00:00:01.500\",\"00:00:03.250\",\"Gr\xC3\xBC\xC3\x9F"
                                         "e, \"\"alle\"\"\rzwei\"\n\" \",\"00:00:04.000\",\"00:00:05.000\",\"x\"\n"));
    // Python's csv reader, opened with newline='', keeps the carriage return inside the quoted
    // field. Getting two records back shows that each utterance is one record.
    const QByteArray rows = ZKTest::pythonOutput(QStringLiteral("import csv, json, sys\n"
                                                                "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                                                "    print(json.dumps(list(csv.reader(f))))\n"),
                                                 {path});
    QCOMPARE(QJsonDocument::fromJson(rows).array(),
             (QJsonArray{QJsonArray{QStringLiteral("M\u00FCller"), "00:00:01.500", "00:00:03.250",
                                    QStringLiteral("Gr\u00FC\u00DFe, \"alle\"\rzwei")},
                         QJsonArray{" ", "00:00:04.000", "00:00:05.000", "x"}}));

    // A failed write keeps the earlier file and says so.
    const QString blocked = unwritableBesideName();
    // An existing file at the target makes the export ask before overwriting. Its content is
    // checked again at the end.
    QVERIFY(writeFile(blocked, QByteArray("earlier")));
    ZKModalAnswer answer([&](QWidget *modal) {
        if (qobject_cast<QFileDialog *>(modal)) {
            // Accepted from the event loop: the overwrite question it asks is
            // a nested modal box that the polling must still see.
            QTimer::singleShot(0, modal, [modal, blocked] { ZKModalAnswer::chooseFile(blocked)(modal); });
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // The overwrite question has a Yes button and the failure notice has only Ok, so the
            // same handler answers both boxes.
            if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                yes->click();
            else
                box->button(QMessageBox::Ok)->click();
        }
    }, 3);
    f.control->exportTranscriptCSV();
    QTRY_COMPARE(answer.count(), 3); // the file dialog, its overwrite question, the notice
    // The notice is built from the heading, the chosen file name, a blank line and the reason.
    QCOMPARE(answer.text(),
             QStringLiteral("Failed to export transcript!\nFile name: %1\n\nFile name too long").arg(blocked));
    // Even after the user agreed to overwrite, the failed export leaves the existing bytes exactly
    // as they were.
    QCOMPARE(readBytes(blocked), QByteArray("earlier"));
}

void TestZKTranscriptionControl::xlsxWorkbook()
{
    const QVector<ZKTranscriptRow> rows{
        makeRow(QStringLiteral("Ann"), 1.5, 3.25, QStringLiteral("<body>plain <b>bold</b> tail</body>"), 1, 1),
        makeRow(QStringLiteral("Bob"), 4, 6, QStringLiteral("<body>first <b>bo<br>ld</b> end</body>"), 2, 2),
        makeRow(QStringLiteral("Cid"), 7, 8, QStringLiteral("  two  blanks  "), 4, 1),
        makeRow(QStringLiteral("Dan"), 9, 10, QStringLiteral("single & <plain>"), 5, 1),
    };
    const QString path = ZKTest::scratchDir() + QStringLiteral("/transcript.xlsx");
    QFile::remove(path);
    // The builder reports success with true and writes the workbook to the given path.
    QVERIFY(ZKTranscriptionControl::buildTranscriptSheet(path, rows));
    const QJsonObject book = readWorkbook(path);
    QCOMPARE(book.value("sheets").toArray(), QJsonArray{"Transcription"});
    const QJsonObject cells = book.value("cells").toObject();
    auto cell = [&](const char *ref) { return cells.value(QLatin1String(ref)).toObject(); };

    // Row 1: the header.
    const QStringList titles{"Line", "Speaker", "Start Time", "End Time", "Text"};
    const char *headerRefs[] = {"A1", "B1", "C1", "D1", "E1"};
    for (int i = 0; i < 5; ++i) {
        const QJsonObject header = cell(headerRefs[i]);
        QCOMPARE(header.value("text").toString(), titles.at(i));
        QVERIFY(header.value("bold").toBool());
        QCOMPARE(header.value("pattern").toString(), QStringLiteral("solid"));
        QCOMPARE(header.value("color").toString(), QStringLiteral("FFC0C0C0"));
        QCOMPARE(header.value("valign").toString(), QStringLiteral("center"));
        // Columns A to D are centred and only the text column E is left-aligned.
        QCOMPARE(header.value("halign").toString(), i < 4 ? QStringLiteral("center") : QStringLiteral("left"));
    }
    // Column A: the line numbers 1 to 5.
    for (int line = 1; line <= 5; ++line)
        QCOMPARE(cells.value(QStringLiteral("A%1").arg(line + 1)).toObject().value("number").toDouble(), double(line));
    QVERIFY(!cells.contains("A7"));

    // A one-line row: speaker in Courier, times as text, a rich string.
    QCOMPARE(cell("B2").value("text").toString(), QStringLiteral("Ann"));
    QCOMPARE(cell("B2").value("font").toString(), QStringLiteral("Courier"));
    QCOMPARE(cell("C2").value("text").toString(), QStringLiteral("00:00:01.500"));
    QCOMPARE(cell("D2").value("text").toString(), QStringLiteral("00:00:03.250"));
    // A rich text is stored as a shared string with one run per format change. Each run carries
    // the column's Courier font.
    QCOMPARE(cell("E2").value("runs").toArray(), runs({{"plain ", false}, {"bold", true}, {" tail", false}}));

    // A two-line row: two sheet rows, B to D merged over both, top-aligned;
    // the bold run over the line break is bold on both rows.
    QCOMPARE(book.value("merges").toArray(), (QJsonArray{"B3:B4", "C3:C4", "D3:D4"}));
    QCOMPARE(cell("B3").value("text").toString(), QStringLiteral("Bob"));
    QCOMPARE(cell("C3").value("text").toString(), QStringLiteral("00:00:04.000"));
    QCOMPARE(cell("D3").value("text").toString(), QStringLiteral("00:00:06.000"));
    for (const char *ref : {"B3", "C3", "D3", "B4", "C4", "D4"}) {
        QCOMPARE(cell(ref).value("valign").toString(), QStringLiteral("top"));
        QCOMPARE(cell(ref).value("font").toString(), QStringLiteral("Courier"));
    }
    // The <br> inside the bold span splits the text across E3 and E4. Bold starts on E3 and
    // carries over onto E4.
    QCOMPARE(cell("E3").value("runs").toArray(), runs({{"first ", false}, {"bo", true}}));
    QCOMPARE(cell("E4").value("runs").toArray(), runs({{"ld", true}, {" end", false}}));

    // One run: a plain string in that run's format, blanks kept.
    QCOMPARE(cell("E5").value("text").toString(), QStringLiteral("  two  blanks  "));
    QCOMPARE(cell("E5").value("font").toString(), QStringLiteral("Courier"));
    QVERIFY(!cell("E5").value("bold").toBool());
    // Dan's text is not in the rich form, so '&' and '<' come through literally.
    QCOMPARE(cell("E6").value("text").toString(), QStringLiteral("single & <plain>"));
    QCOMPARE(cell("B6").value("text").toString(), QStringLiteral("Dan"));

    // Column widths 20, 20, 20, 20, 100, and Courier for columns A to J.
    const QJsonArray cols = book.value("cols").toArray();
    // The loop below checks nothing if the sheet has no column entries, so an empty list must fail
    // here.
    QVERIFY(!cols.isEmpty());
    for (const QJsonValue &value : cols) {
        const QJsonObject col = value.toObject();
        QCOMPARE(col.value("font").toString(), QStringLiteral("Courier"));
        const int min = col.value("min").toInt();
        // Stored widths may exceed the set width by a fraction, so each width is checked within a
        // one-unit window. Columns starting at 1 to 4 expect about 20 and column 5 about 100.
        if (min <= 4)
            QCOMPARE(col.value("width").toDouble() > 20 && col.value("width").toDouble() < 21, true);
        else if (min == 5)
            QCOMPARE(col.value("width").toDouble() > 100 && col.value("width").toDouble() < 101, true);
    }
    // The last column range ends at 10, column J.
    QCOMPARE(cols.last().toObject().value("max").toInt(), 10);
}

void TestZKTranscriptionControl::xlsxEmpty()
{
    const QString path = ZKTest::scratchDir() + QStringLiteral("/empty.xlsx");
    QFile::remove(path);
    // With no rows the builder returns false and creates no file at all.
    QVERIFY(!ZKTranscriptionControl::buildTranscriptSheet(path, {}));
    QVERIFY(!QFile::exists(path));
}

void TestZKTranscriptionControl::xlsxKeepsAnEarlierFileOnFailure()
{
    const QString path = unwritableBesideName();
    QFile::remove(path); // a file of that name is made, not replaced
    QVERIFY(writeFile(path, QByteArray("earlier")));
    const QVector<ZKTranscriptRow> rows{makeRow(QStringLiteral("Ann"), 1, 2, QStringLiteral("x"), 1, 1)};
    QString reason;
    // On failure the optional reason pointer receives the system message.
    QVERIFY(!ZKTranscriptionControl::buildTranscriptSheet(path, rows, &reason));
    QCOMPARE(reason, QStringLiteral("File name too long"));
    QCOMPARE(readBytes(path), QByteArray("earlier"));
    // Exactly one scratch file starts with "xxxx": the earlier file itself. Nothing was left
    // beside it.
    QCOMPARE(QDir(ZKTest::scratchDir()).entryList({QStringLiteral("xxxx*")}, QDir::Files).size(), 1);

    // Written over an earlier file in a writable place.
    const QString replaced = ZKTest::scratchDir() + QStringLiteral("/replaced.xlsx");
    QVERIFY(writeFile(replaced, QByteArray("earlier")));
    QVERIFY(ZKTranscriptionControl::buildTranscriptSheet(replaced, rows));
    // Every xlsx is a zip archive, and "PK" is the zip signature. Seeing it shows the earlier
    // bytes were replaced by a workbook.
    QVERIFY(readBytes(replaced).startsWith("PK"));
    // Only the target name remains in the folder, so no companion file survived a successful
    // write.
    QCOMPARE(QDir(ZKTest::scratchDir()).entryList({QStringLiteral("replaced*")}, QDir::Files),
             QStringList{"replaced.xlsx"});
}

// Both exports on a full disk, as the user runs them: the notice names the
// file and the reason, the earlier file stays as it was to the byte and
// nothing is left beside it.
void TestZKTranscriptionControl::exportsOnAFullDisk_data()
{
    QTest::addColumn<QString>("format");
    // The format string names both the file extension and the export action the test triggers.
    QTest::newRow("csv") << QStringLiteral("csv");
    QTest::newRow("xlsx") << QStringLiteral("xlsx");
}

void TestZKTranscriptionControl::exportsOnAFullDisk()
{
    QFETCH(QString, format);
    TranscriptFixture f;
    f.addUtterance(f.mine, QStringLiteral("a"), 1.5, 3.25, QStringLiteral("some words"), QStringLiteral("Ann"));
    QVERIFY(f.show());
    const QString folder = ZKTest::scratchDir() + QStringLiteral("/full-") + format;
    // A fresh folder per format lets the final listing check that nothing besides the target
    // appears.
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/transcript.") + format;
    const QByteArray earlier("the earlier export");
    QVERIFY(writeFile(path, earlier));
    ZKModalAnswer answer([&](QWidget *modal) {
        if (qobject_cast<QFileDialog *>(modal)) {
            QTimer::singleShot(0, modal, [modal, path] { ZKModalAnswer::chooseFile(path)(modal); });
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                yes->click();
            else
                box->button(QMessageBox::Ok)->click();
        }
    }, 3);
    {
        // The test expects exports run under this zero-byte write limit to fail with "File too
        // large". isActive is checked so a limit that could not be installed fails here instead of
        // letting the export succeed.
        ZKTest::WriteLimit limit(0);
        QVERIFY(limit.isActive());
        if (format == QLatin1String("csv"))
            f.control->exportTranscriptCSV();
        else
            f.control->exportTranscriptXLSX();
        // The count is awaited inside the block, so the limit is still in force while the export
        // runs to its notice.
        QTRY_COMPARE(answer.count(), 3); // the file dialog, its overwrite question, the notice
    }
    QCOMPARE(answer.text(), QStringLiteral("Failed to export transcript!\nFile name: %1\n\nFile too large").arg(path));
    QCOMPARE(readBytes(path), earlier);
    // Hidden files are listed too, so a dot-named file left beside the target would also fail the
    // comparison.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("transcript.") + format});
}

void TestZKTranscriptionControl::htmlTable()
{
    const QVector<ZKTranscriptRow> rows{
        makeRow(QStringLiteral("A & \"B\""), 1.5, 3.25, QStringLiteral("x < y & z"), 1, 1),
        makeRow(QStringLiteral("C"), 61, 62, QStringLiteral("<body>up \u2191 <b>bold</b><br>&lt;tag&gt;</body>"), 2,
                2),
    };
    // With both flags on, the table gets a bold header row and a # column. Every cell is wrapped
    // in the given font. Times are shown to whole seconds, so 1.5 gives "00:00:01" and 61 gives
    // "00:01:01". The two-line row numbers its cell "2<br>3", and the arrow becomes the reference
    // &#8593;.
    QCOMPARE(ZKTranscriptionControl::buildHtmlTable(rows, QStringLiteral("Courier New"), true, true),
             QStringLiteral("<body><table border='1' cellspacing='0'><tr>"
                            "<td><b><font face='Courier New'>#</font></b></td>"
                            "<td><b><font face='Courier New'>Start</font></b></td>"
                            "<td><b><font face='Courier New'>End</font></b></td>"
                            "<td><b><font face='Courier New'>Speaker</font></b></td>"
                            "<td><b><font face='Courier New'>Text</font></b></td></tr>"
                            "<tr><td valign='top' align='right'><font face='Courier New'>1</font></td>"
                            "<td valign='top'><font face='Courier New'>00:00:01</font></td>"
                            "<td valign='top'><font face='Courier New'>00:00:03</font></td>"
                            "<td valign='top'><font face='Courier New'>A &amp; &quot;B&quot;</font></td>"
                            "<td valign='top'><font face='Courier New'>x &lt; y &amp; z</font></td></tr>"
                            "<tr><td valign='top' align='right'><font face='Courier New'>2<br>3</font></td>"
                            "<td valign='top'><font face='Courier New'>00:01:01</font></td>"
                            "<td valign='top'><font face='Courier New'>00:01:02</font></td>"
                            "<td valign='top'><font face='Courier New'>C</font></td>"
                            "<td valign='top'><font face='Courier New'>up &#8593; <b>bold</b><br>&lt;tag&gt;</font></td>"
                            "</tr></table></body>"));
    // With an empty font name and both flags off there is no header row, no # column and no font
    // tags. Escaping is unchanged.
    QCOMPARE(ZKTranscriptionControl::buildHtmlTable(rows.mid(0, 1), QString(), false, false),
             QStringLiteral("<body><table border='1' cellspacing='0'><tr><td valign='top'>00:00:01</td>"
                            "<td valign='top'>00:00:03</td><td valign='top'>A &amp; &quot;B&quot;</td>"
                            "<td valign='top'>x &lt; y &amp; z</td></tr></table></body>"));
}

// Characters outside Latin-1 become numeric references, while Latin-1 letters stay as they are.
// \r, \n and U+2028 each become <br>. The rich form loses only its body tags and keeps its inner
// markup. "<bodyguard>" is treated as plain and fully escaped.
void TestZKTranscriptionControl::htmlCellText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    QTest::newRow("arrow as a reference") << QStringLiteral("up \u2191") << "up &#8593;";
    QTest::newRow("latin-1 stays") << QStringLiteral("caf\u00E9") << QStringLiteral("caf\u00E9");
    QTest::newRow("plain markup characters escaped") << "x < y & z > w" << "x &lt; y &amp; z &gt; w";
    QTest::newRow("plain line breaks") << "a\rb\nc\u2028d" << "a<br>b<br>c<br>d";
    QTest::newRow("rich form kept") << "<body>a <b>b</b>&lt;<br>c</body>" << "a <b>b</b>&lt;<br>c";
    QTest::newRow("plain text beginning like the rich form")
        << "<bodyguard><b>x</b>" << "&lt;bodyguard&gt;&lt;b&gt;x&lt;/b&gt;";
}

void TestZKTranscriptionControl::htmlCellText()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(ZKTranscriptionControl::htmlCellText(text), html);
}

void TestZKTranscriptionControl::plainTextTable()
{
    // The widths of the example: 1 for the numbers, 12 for the start.
    const QVector<ZKTranscriptRow> one{makeRow(QStringLiteral("Ann"), 1.5, 3, QStringLiteral("hi"), 1, 1)};
    // The Start column is 12 wide. "Start" (5) padded to 12 plus one separator gives 8 blanks, and
    // "End" gives 10. The speaker column takes the header's width of 7, so "Ann" is followed by 4
    // padding blanks plus one separator.
    QCOMPARE(ZKTranscriptionControl::buildPlainTextTable(one, QString(), true, true),
             QStringLiteral("<body><b>#") + sp(1) + "Start" + sp(8) + "End" + sp(10) + "Speaker" + sp(1)
                 + "Text</b><br>\n1" + sp(1) + "00:00:01.500" + sp(1) + "00:00:03.000" + sp(1) + "Ann" + sp(5)
                 + "hi<br>\n</body>");

    // Widths are measured before escaping; rich lines keep their markup.
    const QVector<ZKTranscriptRow> rows{
        makeRow(QStringLiteral("<A>"), 1, 2, QStringLiteral("x < y & z\r\nnext"), 9, 3),
        makeRow(QStringLiteral("B"), 3, 4, QStringLiteral("<body><b>bo</b><br>&lt;</body>"), 12, 2),
    };
    const QString html = ZKTranscriptionControl::buildPlainTextTable(rows, QStringLiteral("Courier New"), true, false);
    QCOMPARE(html, QStringLiteral("<body><font face='Courier New'>") + sp(1) + "9" + sp(1) + "00:00:01.000" + sp(1)
                       + "00:00:02.000" + sp(1) + "&lt;A&gt;" + sp(1) + "x" + sp(1) + "&lt;" + sp(1) + "y" + sp(1)
                       + "&amp;" + sp(1) + "z<br>\n"
                       + "10<br>\n"
                       + "11" + sp(31) + "next<br>\n"
                       + "12" + sp(1) + "00:00:03.000" + sp(1) + "00:00:04.000" + sp(1) + "B" + sp(3)
                       + "<b>bo</b><br>\n"
                       + "13" + sp(31) + "&lt;<br>\n</font></body>");
}

void TestZKTranscriptionControl::clipboardCopies()
{
    TranscriptFixture f;
    f.addUtterance(f.mine, QStringLiteral("a"), 1.5, 3.25, QStringLiteral("x < y & z"), QStringLiteral("Ann"));
    f.addUtterance(f.bobs, QStringLiteral("b"), 4, 5, QStringLiteral("<body><b>bold</b> &#8593;</body>"),
                   QStringLiteral("Bob"));
    QVERIFY(f.show());
    QClipboard *clipboard = QGuiApplication::clipboard();

    // Each copy action shows an information box. Clicking its Ok button lets the test read the box
    // text and go on.
    ZKModalAnswer csvNotice(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
    f.action(ZKActions::CopyToClipboardCSV)->trigger();
    QCOMPARE(csvNotice.text(), QStringLiteral("Transcriptions are copied to clipboard in CSV format"));
    // The CSV copy uses exactly the text the CSV builder gives for the whole transcript.
    QCOMPARE(clipboard->text(), ZKTranscriptionControl::buildCsvText(f.timelines(), {}));
    QVERIFY(clipboard->text().contains(QStringLiteral("\"x < y & z\"")));

    ZKModalAnswer htmlNotice(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
    f.action(ZKActions::CopyToClipboardHTMLTable)->trigger();
    QCOMPARE(htmlNotice.text(), QStringLiteral("Transcriptions are copied to clipboard as HTML Table"));
    const QString html = clipboard->mimeData()->html();
    // The HTML copy is the table of the panel's rows in Courier New, with both flags on.
    QCOMPARE(html, ZKTranscriptionControl::buildHtmlTable(f.control->transcriptRows(), QStringLiteral("Courier New"),
                                                          true, true));
    QVERIFY(html.contains(QStringLiteral("&#8593;")));
    QVERIFY(html.contains(QStringLiteral("x &lt; y &amp; z")));
    QVERIFY(html.contains(QStringLiteral("<b>bold</b>")));

    ZKModalAnswer textNotice(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
    f.action(ZKActions::CopyToClipboardPlainText)->trigger();
    QCOMPARE(textNotice.text(), QStringLiteral("Transcriptions are copied to clipboard as plain text"));
    // The plain-text copy puts the table's HTML on the clipboard, starting with the font tag and
    // the bold header.
    QVERIFY(clipboard->mimeData()->html().startsWith(QStringLiteral("<body><font face='Courier New'><b>#&nbsp;Start")));
    // Its text form turns every escaped blank into U+00A0, ends each line with a carriage return,
    // drops the bold markup and decodes &#8593; to the arrow. The column widths stay the same as
    // in the HTML form.
    const QString nbsp(QChar(0x00A0));
    auto blanks = [&](int n) { return nbsp.repeated(n); };
    QCOMPARE(clipboard->text(), QStringLiteral("#") + blanks(1) + "Start" + blanks(8) + "End" + blanks(10) + "Speaker"
                                    + blanks(1) + "Text\r1" + blanks(1) + "00:00:01.500" + blanks(1) + "00:00:03.250"
                                    + blanks(1) + "Ann" + blanks(5) + "x" + blanks(1) + "<" + blanks(1) + "y"
                                    + blanks(1) + "&" + blanks(1) + "z\r2" + blanks(1) + "00:00:04.000" + blanks(1)
                                    + "00:00:05.000" + blanks(1) + "Bob" + blanks(5) + "bold" + blanks(1)
                                    + QChar(0x2191) + "\r");
}
