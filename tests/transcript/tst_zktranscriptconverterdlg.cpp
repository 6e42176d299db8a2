/*
 * Tests the transcript import dialog by writing CSV bytes to scratch files, loading them with
 * loadFile and checking the results: the raw rows, the guessed column mapping, the decoded rows,
 * the notes and the preview widgets. LoadedDialog combines construction and loading, and answers
 * any notice boxes that appear while loading. Most tests then follow one order: loadFile,
 * optionally setMapping, then decodeRows, onRefreshPreviewClicked or onAccepted, then read
 * decodedRows or notes. Data-driven tests pair each slot with a _data slot that supplies named
 * rows of bytes and expected strings.
 */
#include <QtTest>

#include "zkdialogchildren.h"
#include "zkgrab.h"
#include "zkmodalanswer.h"
#include "zktestutils.h"
#include "zktranscriptconverterdlg.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTableWidget>

using Mapping = ZKTranscriptConverterDlg::ColumnMapping;

namespace {

// Builds the path inside the test scratch directory. Truncate is needed because several rows reuse
// one file name, and a longer earlier row would otherwise leave trailing bytes behind. A failed
// open or short write only warns, and the path is still returned, so the failure shows up later in
// loadFile.
QString writeBytes(const QString &name, const QByteArray &bytes)
{
    const QString path = ZKTest::scratchDir() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// Writes the two-byte order mark, then each UTF-16 code unit as its low byte followed by its high
// byte. For example, U+00FC becomes FC 00. Characters outside the basic plane come out as two code
// units, because QString iterates surrogate halves.
QByteArray utf16LeBytes(const QString &text)
{
    QByteArray bytes("\xFF\xFE");
    for (const QChar ch : text) {
        bytes.append(char(ch.unicode() & 0xFF));
        bytes.append(char(ch.unicode() >> 8));
    }
    return bytes;
}

// Formats times with exactly three decimals, so a start of 1.5 compares as "1.500". The fields are
// joined with '|', so one string captures all four decoded values.
QString describe(const ZKTranscriptConverterDlg::DecodedRow &row)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(QString::number(row.start, 'f', 3), QString::number(row.end, 'f', 3), row.speaker, row.text);
}

// Keeps the row order, so a comparison against an expected list also checks ordering.
QStringList describeAll(const QList<ZKTranscriptConverterDlg::DecodedRow> &rows)
{
    QStringList result;
    for (const auto &row : rows)
        result << describe(row);
    return result;
}

// Rows "Speaker,h:mm:ss start,h:mm:ss end,Text" of the given count.
QByteArray plainRows(int count, const QByteArray &textCell = QByteArray("some words"))
{
    QByteArray bytes;
    // Counting from 1 keeps every start non-zero. For example, plainRows(2) yields
    // "Anna,1:00:00,1:00:30,some words" and "Anna,2:00:00,2:00:30,some words"; guessColumns shows
    // that zero times do not count as times.
    for (int i = 1; i <= count; ++i)
        bytes += "Anna," + QByteArray::number(i) + ":00:00," + QByteArray::number(i) + ":00:30," + textCell + "\n";
    return bytes;
}

// Uses the same order as the mapping column of guessColumns_data. Values are 0-based column
// indices, and -1 means the column is not mapped.
QList<int> mappingList(const Mapping &mapping)
{
    return {mapping.start, mapping.end, mapping.duration, mapping.speaker, mapping.text};
}

// Bundles a dialog with the result of loading a file into it, for tests that need a loaded dialog
// in one step.
struct LoadedDialog
{
    ZKTranscriptConverterDlg dialog;
    // Stays false when loadFile refuses the file, as in refusedFiles.
    bool loaded = false;

    // Loading shows the preview, which asks for a start and a text column
    // when guessing found none: those notices are answered.
    LoadedDialog(const QString &name, const QByteArray &bytes)
    {
        // The answerer lives only inside this constructor, so message boxes raised later in a test
        // need their own ZKModalAnswer.
        ZKModalAnswer notices(ZKModalAnswer::clickStandardButton(QMessageBox::Ok), 10);
        loaded = dialog.loadFile(writeBytes(name, bytes));
    }
};

} // namespace

// Each private slot is one test case. A slot named X_data supplies rows that QFETCH reads inside
// X.
class TestZKTranscriptConverterDlg : public QObject
{
    Q_OBJECT

private slots:
    // Checks the dialog's defaults: object name, title, size and spin boxes starting at 0. Spin
    // box values are 1-based column numbers, so 0 means no column. The asterisk marks start and
    // text as required.
    void form()
    {
        ZKTranscriptConverterDlg dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("ZKTranscriptConverterDlg"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Import Transcript Dialog"));
        QCOMPARE(dialog.size(), QSize(784, 566));
        for (const char *name : {"sb_start", "sb_end", "sb_duration", "sb_speaker", "sb_text"}) {
            auto *spinBox = ZKTest::child<QSpinBox>(&dialog, name);
            QVERIFY(spinBox);
            QCOMPARE(spinBox->minimum(), 0);
            QCOMPARE(spinBox->value(), 0);
        }
        QCOMPARE(ZKTest::child<QLabel>(&dialog, "la_start")->text(), QStringLiteral("*Utterance Start:"));
        QCOMPARE(ZKTest::child<QLabel>(&dialog, "la_text")->text(), QStringLiteral("*Text:"));
        // The speaker list field is display only; oneLetterSpeakers fills it from the file.
        QVERIFY(ZKTest::child<QLineEdit>(&dialog, "le_speakers")->isReadOnly());
        // Labels follow their spin boxes.
        QVERIFY(!ZKTest::child<QLabel>(&dialog, "la_speaker")->isEnabled());
        // Setting 2 enables the label and setting 0 disables it again, so the enabled state tracks
        // whether a column is chosen.
        ZKTest::child<QSpinBox>(&dialog, "sb_speaker")->setValue(2);
        QVERIFY(ZKTest::child<QLabel>(&dialog, "la_speaker")->isEnabled());
        ZKTest::child<QSpinBox>(&dialog, "sb_speaker")->setValue(0);
        QVERIFY(!ZKTest::child<QLabel>(&dialog, "la_speaker")->isEnabled());
    }

    // Files other programs write, each decoded to the same utterances.
    void importedFiles_data()
    {
        // firstCell is the first raw cell after loading. For the row with the mark it must read
        // "Speaker", so the mark must not end up inside the cell.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("firstCell");

        {
            // Starts with the encoding mark and a header row, and uses CR LF line ends throughout.
            QByteArray bytes("\xEF\xBB\xBFSpeaker,Start,End,Text\r\n");
            QStringList expected;
            for (int i = 1; i <= 6; ++i) {
                // Odd rows use the UTF-8 name, even rows use Anna. Row i starts at i.000 and ends
                // at i.500; for example, i = 3 gives "00:00:03.000" to "00:00:03.500".
                // Single-digit seconds hold only while i stays below 10.
                const QByteArray name = i % 2 ? "M\xC3\xBCller" : "Anna";
                bytes += name + ",00:00:0" + QByteArray::number(i) + ".000,00:00:0" + QByteArray::number(i)
                         + ".500,Text number " + QByteArray::number(i) + "\r\n";
                expected << QStringLiteral("%1.000|%1.500|%2|Text number %1")
                                .arg(i)
                                .arg(i % 2 ? QStringLiteral("M\u00FCller") : QStringLiteral("Anna"));
            }
            // The header is expected to appear among the raw rows but not among the six decoded
            // ones.
            QTest::newRow("utf-8 with mark, CR LF and a header row") << bytes << expected << "Speaker";
        }
        // Covers quoted cells that hold commas, an embedded line break and doubled quotes. Each of
        // these must come back as one cell with single quotes.
        QTest::newRow("quoted fields with line breaks, commas and doubled quotes")
            << QByteArray("Anna,0:00:01.000,0:00:02.000,\"Hello, world\"\n"
                          "Bob,0:00:03.000,0:00:04.000,\"Line one\nline two\"\n"
                          "Cid,0:00:05.000,0:00:06.000,\"She said \"\"hi\"\" to me\"\n"
                          "Anna,0:00:07.000,0:00:08.000,\"x, \"\"y\"\", z\"\n"
                          "Bob,0:00:09.000,0:00:10.000,plain words here\n")
            << QStringList{"1.000|2.000|Anna|Hello, world", "3.000|4.000|Bob|Line one\nline two",
                           "5.000|6.000|Cid|She said \"hi\" to me", "7.000|8.000|Anna|x, \"y\", z",
                           "9.000|10.000|Bob|plain words here"}
            << "Anna";
        // With ';' as the separator, commas inside text do not split cells. Commas in time cells
        // act as the decimal separator, so "00:00:01,500" must read as 1.500.
        QTest::newRow("semicolons with decimal commas")
            << QByteArray("Sprecher;Beginn;Ende;Text\n"
                          "Anna;00:00:01,500;00:00:03,250;Hallo, wie geht's\n"
                          "Bob;00:00:04,000;00:00:05,750;Gut, danke\n"
                          "Anna;00:00:06,100;00:00:07,000;Sch\xC3\xB6n, dass du da bist\n"
                          "Bob;00:00:08,000;00:00:09,000;Ja, sehr\n"
                          "Anna;00:00:10,000;00:00:11,000;Na gut, tsch\xC3\xBCss\n"
                          "Bob;00:00:12,000;00:00:13,500;Bis bald, Anna\n")
            << QStringList{"1.500|3.250|Anna|Hallo, wie geht's",
                           "4.000|5.750|Bob|Gut, danke",
                           QStringLiteral("6.100|7.000|Anna|Sch\u00F6n, dass du da bist"),
                           "8.000|9.000|Bob|Ja, sehr",
                           QStringLiteral("10.000|11.000|Anna|Na gut, tsch\u00FCss"),
                           "12.000|13.500|Bob|Bis bald, Anna"}
            << "Sprecher";
        // Three rows below encode the same five rows differently, and all three must decode to
        // this one list.
        const QStringList names{QStringLiteral("1.000|2.000|M\u00FCller|Gr\u00FC\u00DFe aus K\u00F6ln \u20AC"),
                                QStringLiteral("3.000|4.000|B\u00E9a|\u2018Salut\u2019 les amis"),
                                QStringLiteral("5.000|6.000|M\u00FCller|Noch mal \u00E4h"),
                                QStringLiteral("7.000|8.000|B\u00E9a|Oui oui"),
                                QStringLiteral("9.000|10.000|M\u00FCller|Ende gut")};
        QTest::newRow("names in windows-1252")
            << QByteArray("M\xFCller,0:00:01.000,0:00:02.000,Gr\xFC\xDF" "e aus K\xF6ln \x80\n"
                          "B\xE9" "a,0:00:03.000,0:00:04.000,\x91Salut\x92 les amis\n"
                          "M\xFCller,0:00:05.000,0:00:06.000,Noch mal \xE4h\n"
                          "B\xE9" "a,0:00:07.000,0:00:08.000,Oui oui\n"
                          "M\xFCller,0:00:09.000,0:00:10.000,Ende gut\n")
            << names << QStringLiteral("M\u00FCller");
        QTest::newRow("the same names in utf-8")
            << QByteArray("M\xC3\xBCller,0:00:01.000,0:00:02.000,Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x82\xAC\n"
                          "B\xC3\xA9" "a,0:00:03.000,0:00:04.000,\xE2\x80\x98Salut\xE2\x80\x99 les amis\n"
                          "M\xC3\xBCller,0:00:05.000,0:00:06.000,Noch mal \xC3\xA4h\n"
                          "B\xC3\xA9" "a,0:00:07.000,0:00:08.000,Oui oui\n"
                          "M\xC3\xBCller,0:00:09.000,0:00:10.000,Ende gut\n")
            << names << QStringLiteral("M\u00FCller");
        // The UTF-16 variant also uses CR LF, which must not leave a trailing CR in the text.
        QTest::newRow("utf-16 le with mark")
            << utf16LeBytes(QStringLiteral("M\u00FCller,0:00:01.000,0:00:02.000,Gr\u00FC\u00DF" "e aus K\u00F6ln \u20AC\r\n"
                                           "B\u00E9" "a,0:00:03.000,0:00:04.000,\u2018Salut\u2019 les amis\r\n"
                                           "M\u00FCller,0:00:05.000,0:00:06.000,Noch mal \u00E4h\r\n"
                                           "B\u00E9" "a,0:00:07.000,0:00:08.000,Oui oui\r\n"
                                           "M\u00FCller,0:00:09.000,0:00:10.000,Ende gut\r\n"))
            << names << QStringLiteral("M\u00FCller");
        // The third row has only two cells. It still decodes with empty text, and its missing end
        // is expected to be 6.000, one second before the next start at 7.
        QTest::newRow("ragged rows")
            << QByteArray("Anna,0:00:01.000,0:00:02.000,Hello there\n"
                          "Bob,0:00:03.000,0:00:04.000,How are you\n"
                          "Cid,0:00:05.000\n"
                          "Anna,0:00:07.000,0:00:08.000,Fine thanks\n"
                          "Bob,0:00:09.000,0:00:10.000,Good bye now\n"
                          "Cid,0:00:11.000,0:00:12.000,See you\n")
            << QStringList{"1.000|2.000|Anna|Hello there", "3.000|4.000|Bob|How are you", "5.000|6.000|Cid|",
                           "7.000|8.000|Anna|Fine thanks", "9.000|10.000|Bob|Good bye now",
                           "11.000|12.000|Cid|See you"}
            << "Anna";
        // Short fractions are read as decimal fractions: ".5" becomes .500 and ".05" becomes .050,
        // not .005.
        QTest::newRow("tenths and hundredths")
            << QByteArray("Anna,0:00:01.5,0:00:02.25,One two\n"
                          "Bob,0:00:03.25,0:00:04.5,Three four\n"
                          "Anna,0:00:05.1,0:00:06.75,Five six\n"
                          "Bob,0:00:07.05,0:00:08.9,Seven eight\n"
                          "Anna,0:00:09.5,0:00:10.5,Nine ten\n")
            << QStringList{"1.500|2.250|Anna|One two", "3.250|4.500|Bob|Three four", "5.100|6.750|Anna|Five six",
                           "7.050|8.900|Bob|Seven eight", "9.500|10.500|Anna|Nine ten"}
            << "Anna";
        // Every cell is quoted. A bare CR inside a quoted text is expected to come back as "\n",
        // and a speaker of a single space is expected to come back empty.
        QTest::newRow("this program's transcript format")
            << QByteArray("\"Ann\",\"00:00:01.500\",\"00:00:03.250\",\"hello there\"\n"
                          "\"Bob\",\"00:00:04.000\",\"00:00:05.000\",\"first line\rsecond line\"\n"
                          "\" \",\"00:00:06.000\",\"00:00:07.000\",\"no speaker here\"\n"
                          "\"Ann\",\"00:00:08.000\",\"00:00:09.000\",\"a \"\"quote\"\" here\"\n"
                          "\"Bob\",\"00:00:10.000\",\"00:00:11.000\",\"one, two\"\n"
                          "\"Ann\",\"00:00:12.000\",\"00:00:13.000\",\"the end\"\n")
            << QStringList{"1.500|3.250|Ann|hello there", "4.000|5.000|Bob|first line\nsecond line",
                           "6.000|7.000||no speaker here", "8.000|9.000|Ann|a \"quote\" here",
                           "10.000|11.000|Bob|one, two", "12.000|13.000|Ann|the end"}
            << "Ann";
    }

    // onAccepted is called directly instead of clicking OK, so no modal box needs answering. The
    // preview table must then hold one row per decoded row, in four columns.
    void importedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QFETCH(QString, firstCell);
        LoadedDialog loaded(QStringLiteral("import.csv"), bytes);
        QVERIFY(loaded.loaded);
        QCOMPARE(loaded.dialog.rawRows().first().first(), firstCell);
        loaded.dialog.onAccepted();
        QCOMPARE(loaded.dialog.result(), int(QDialog::Accepted));
        QCOMPARE(describeAll(loaded.dialog.decodedRows()), expected);
        // The preview shows what OK gives.
        auto *preview = ZKTest::child<QTableWidget>(&loaded.dialog, "tw_decoded");
        QCOMPARE(preview->rowCount(), int(expected.size()));
        QCOMPARE(preview->columnCount(), 4);
    }

    // Each row lists the mapping that guessing is expected to produce after loading.
    void guessColumns_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<int>>("mapping"); // start, end, duration, speaker, text

        const QByteArray header("Speaker,Start,End,Text\n");
        // Columns 1 and 2 hold five times among six cells, the header included, which is enough to
        // be guessed as times.
        QTest::newRow("header and five rows: 5 of 6 are times") << header + plainRows(5) << QList<int>{1, 2, -1, 0, 3};
        // With four times among five cells, start and end stay unmapped, while speaker and text
        // are still guessed.
        QTest::newRow("header and four rows: 4 of 5 are not enough")
            << header + plainRows(4) << QList<int>{-1, -1, -1, 0, 3};
        // A single text cell reading 42 is enough to keep column 3 from being guessed as text.
        QTest::newRow("a text cell reading 42")
            << plainRows(4) + "Anna,5:00:00,5:00:30,42\n" << QList<int>{1, 2, -1, 0, -1};
        // Plain numbers next to a time column are expected to be guessed as the duration.
        QTest::newRow("a duration column")
            << QByteArray("Anna,0:00:01.000,2.5,Hello there\nBob,0:00:05.000,3,How are you\n"
                          "Anna,0:00:09.000,1.25,Fine thanks\nBob,0:00:12.000,4,Good bye\n"
                          "Anna,0:00:20.000,2,See you\n")
            << QList<int>{1, -1, 2, 0, 3};
        QByteArray fifty;
        // Builds 49 rows; each row below adds more to this base.
        for (int i = 0; i < 49; ++i)
            fifty += "Anna,0:00:01.000,some words\n";
        // Here 1 of 50 speaker cells holds a space, which is 2 %. Column 0 then counts as text,
        // and the later text column 2 takes that role, leaving the speaker unmapped.
        QTest::newRow("spaces in 2 % of the speakers: text, overridden by the later text")
            << fifty + "Anna Lee,0:00:01.000,some words\n" << QList<int>{1, -1, -1, -1, 2};
        // Here 1 of 51 speaker cells holds a space, under 2 %, so column 0 stays the speaker.
        QTest::newRow("spaces in fewer than 2 % of the speakers")
            << fifty + "Anna,0:00:01.000,some words\n" + "Anna Lee,0:00:01.000,some words\n"
            << QList<int>{1, -1, -1, 0, 2};
        QTest::newRow("minutes and seconds are times")
            << QByteArray("Anna,1:05,Hello there\nBob,2:10,How are you\nAnna,3:15,Fine\n")
            << QList<int>{1, -1, -1, 0, 2};
        // When no column holds h:mm:ss times, number columns fill start, end and duration in
        // column order.
        QTest::newRow("without times, numbers are start, end and duration")
            << QByteArray("Anna,50.5,52,1.5,Hello there\nBob,53,55.25,2.25,How are you\nAnna,56,57,1,Fine\n")
            << QList<int>{1, 2, 3, 0, 4};
        QTest::newRow("without times, one number column is the start")
            << QByteArray("Anna,50.5,Hello there\nBob,53,How are you\nAnna,56,Fine\n")
            << QList<int>{1, -1, -1, 0, 2};
        // Starts that are all 0:00:00 give no start column, and the loading notice about the
        // missing start is answered by LoadedDialog.
        QTest::newRow("zero times do not count") << QByteArray("Anna,0:00:00,Hello there\nBob,0:00:00,How are you\n")
                                                 << QList<int>{-1, -1, -1, 0, 2};
    }

    // Compares the guessed mapping and the spin boxes, which show index + 1. An unmapped -1
    // therefore shows as 0, meaning no column.
    void guessColumns()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<int>, mapping);
        LoadedDialog loaded(QStringLiteral("guess.csv"), bytes);
        QVERIFY(loaded.loaded);
        QCOMPARE(mappingList(loaded.dialog.mapping()), mapping);
        QCOMPARE(ZKTest::child<QSpinBox>(&loaded.dialog, "sb_start")->value(), mapping.at(0) + 1);
        QCOMPARE(ZKTest::child<QSpinBox>(&loaded.dialog, "sb_text")->value(), mapping.at(4) + 1);
        // Every guessed mapping is expected to carry a default utterance length of 7 seconds.
        QCOMPARE(loaded.dialog.mapping().defaultUtteranceLength, 7.0);
    }

    // Maps both an end and a duration column to check which one decides the end.
    void durationWinsOverEnd()
    {
        LoadedDialog loaded(QStringLiteral("duration.csv"),
                            QByteArray("Anna,0:00:10.000,0:00:20.000,3,Hello there\n"
                                       "Bob,0:00:30.000,0:00:31.000,x,Bye now\n"));
        QVERIFY(loaded.loaded);
        Mapping mapping;
        mapping.start = 1;
        mapping.end = 2;
        mapping.duration = 3;
        mapping.speaker = 0;
        mapping.text = 4;
        loaded.dialog.setMapping(mapping);
        // With false, the result is expected to hold only valid rows, as missingEnds shows by
        // comparing with the true call.
        loaded.dialog.decodeRows(false);
        // A duration that is no number counts as 0.
        QCOMPARE(describeAll(loaded.dialog.decodedRows()),
                 (QStringList{"10.000|13.000|Anna|Hello there", "30.000|30.000|Bob|Bye now"}));
    }

    // A first line holding one quoted cell of comma-separated names is expected to become the
    // speaker list.
    void oneLetterSpeakers_data()
    {
        QTest::addColumn<QByteArray>("firstLine");
        QTest::addColumn<QStringList>("speakerList");
        QTest::addColumn<QStringList>("speakers");

        // One-letter speakers are matched to listed names by letter, regardless of case: "a" and
        // "A" become Anna, "b" becomes Bob, and Cid is kept.
        QTest::newRow("quoted list") << QByteArray("\"Anna, Bob\"\n") << QStringList{"Anna", "Bob"}
                                     << QStringList{"Anna", "Anna", "Bob", "Cid"};
        // Without quotes, the first line splits into two cells, so no list forms and the
        // one-letter speakers are kept as written.
        QTest::newRow("unquoted gives two cells and no list")
            << QByteArray("Anna, Bob\n") << QStringList{} << QStringList{"a", "A", "b", "Cid"};
        // Both Ann and Anna start with the letter, and the later name in the list is expected to
        // win.
        QTest::newRow("the last matching name wins") << QByteArray("\"Ann, Anna, Bob\"\n")
                                                     << QStringList{"Ann", "Anna", "Bob"}
                                                     << QStringList{"Anna", "Anna", "Bob", "Cid"};
    }

    void oneLetterSpeakers()
    {
        QFETCH(QByteArray, firstLine);
        QFETCH(QStringList, speakerList);
        QFETCH(QStringList, speakers);
        // The speaker line is followed by four rows whose speakers are a, A, b and Cid.
        LoadedDialog loaded(QStringLiteral("speakers.csv"),
                            firstLine
                                + "a,0:00:01.000,Hello there\nA,0:00:02.000,Once more\n"
                                  "b,0:00:03.000,Yes\nCid,0:00:04.000,No\n");
        QVERIFY(loaded.loaded);
        Mapping mapping;
        mapping.start = 1;
        mapping.speaker = 0;
        mapping.text = 2;
        loaded.dialog.setMapping(mapping);
        loaded.dialog.decodeRows(false);
        QCOMPARE(loaded.dialog.speakerList(), speakerList);
        QStringList decoded;
        for (const auto &row : loaded.dialog.decodedRows())
            decoded << row.speaker;
        QCOMPARE(decoded, speakers);
        // The speaker field is visible only when a list was found, and it shows the names joined
        // with ", ".
        QCOMPARE(ZKTest::child<QLineEdit>(&loaded.dialog, "le_speakers")->isVisibleTo(&loaded.dialog),
                 !speakerList.isEmpty());
        if (!speakerList.isEmpty())
            QCOMPARE(ZKTest::child<QLineEdit>(&loaded.dialog, "le_speakers")->text(),
                     speakerList.join(QStringLiteral(", ")));
    }

    // Each row file has an empty end cell that the dialog must fill. The expected ends follow from
    // the starts: 10 then 12 give 11, 10 then 10.5 also give 11, 10 then 30 give 17, and the last
    // row gets its start plus 7.
    void missingEnds_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QStringList>("ends");

        QTest::newRow("10 and 12") << QByteArray("0:00:10.000,,a b\n0:00:12.000,,c d\n")
                                   << QStringList{"11.000", "19.000"};
        QTest::newRow("10 and 10.5") << QByteArray("0:00:10.000,,a b\n0:00:10.500,,c d\n")
                                     << QStringList{"11.000", "17.500"};
        QTest::newRow("10 and 30") << QByteArray("0:00:10.000,,a b\n0:00:30.000,,c d\n")
                                   << QStringList{"17.000", "37.000"};
        // An end of 5 before the start of 10 is kept as written. The filled end between starts 30
        // and 31 is expected to be 31.
        QTest::newRow("an end before its start is kept")
            << QByteArray("0:00:10.000,0:00:05.000,a b\n0:00:30.000,,c d\n0:00:31.000,0:00:40.000,e f\n")
            << QStringList{"5.000", "31.000", "40.000"};
        // The "no time" row is dropped by decodeRows(false), so the filled ends match the "10 and
        // 12" row.
        QTest::newRow("rows without a start are dropped")
            << QByteArray("0:00:10.000,,a b\nno time,,lost\n0:00:12.000,,c d\n") << QStringList{"11.000", "19.000"};
    }

    // Maps start, end and text only; there is no speaker column.
    void missingEnds()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QStringList, ends);
        LoadedDialog loaded(QStringLiteral("ends.csv"), rows);
        QVERIFY(loaded.loaded);
        Mapping mapping;
        mapping.start = 0;
        mapping.end = 1;
        mapping.text = 2;
        loaded.dialog.setMapping(mapping);
        loaded.dialog.decodeRows(false);
        QStringList decodedEnds;
        for (const auto &row : loaded.dialog.decodedRows()) {
            QVERIFY(row.valid);
            decodedEnds << QString::number(row.end, 'f', 3);
        }
        QCOMPARE(decodedEnds, ends);
        // With true, every line is expected to give a row, including the one without a start. Each
        // test file ends its last line with '\n', so the newline count equals the line count.
        loaded.dialog.decodeRows(true);
        QCOMPARE(loaded.dialog.decodedRows().size(), rows.count('\n'));
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("only empty lines") << QByteArray("\r\n\n\r\n");
        // The explicit length is needed because the literal holds zero bytes, which would
        // otherwise end the QByteArray at the first zero.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    }

    // A refused file must leave no raw rows and both tables empty, and loadFile must return false.
    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        LoadedDialog loaded(QStringLiteral("refused.csv"), bytes);
        QVERIFY(!loaded.loaded);
        QVERIFY(loaded.dialog.rawRows().isEmpty());
        QCOMPARE(ZKTest::child<QTableWidget>(&loaded.dialog, "tw_raw")->rowCount(), 0);
        QCOMPARE(ZKTest::child<QTableWidget>(&loaded.dialog, "tw_decoded")->rowCount(), 0);
    }

    // Values are spin box numbers, so 0 means no column and 1 means column index 0.
    void previewNeedsStartAndText_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("no start") << 0 << 3 << "Please select 'Utterance Start' column index and try again";
        QTest::newRow("no text") << 1 << 0 << "Please select 'Text' column index and try again";
    }

    // After loading, the preview holds three rows. A click on preview with start or text unset
    // must show exactly one message box naming the missing field, and must leave the previous
    // three preview rows in place.
    void previewNeedsStartAndText()
    {
        QFETCH(int, start);
        QFETCH(int, text);
        QFETCH(QString, message);
        LoadedDialog loaded(QStringLiteral("preview.csv"), plainRows(3));
        QVERIFY(loaded.loaded);
        auto *preview = ZKTest::child<QTableWidget>(&loaded.dialog, "tw_decoded");
        QCOMPARE(preview->rowCount(), 3);
        ZKTest::child<QSpinBox>(&loaded.dialog, "sb_start")->setValue(start);
        ZKTest::child<QSpinBox>(&loaded.dialog, "sb_text")->setValue(text);
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        QTest::mouseClick(ZKTest::child<QPushButton>(&loaded.dialog, "btn_preview"), Qt::LeftButton);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.text(), message);
        QCOMPARE(preview->rowCount(), 3);
    }

    // Times written as seconds or as minutes and seconds, and quotes that
    // other programs leave in free text: read as written, every row kept.
    void fileInputs_data()
    {
        // note is the single notice expected after loading, or empty when no notice should appear.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("note");

        QTest::newRow("seconds") << QByteArray("Anna,50.5,52.0,Hello there\nBob,53.25,55,How are you\n")
                                 << QStringList{"50.500|52.000|Anna|Hello there", "53.250|55.000|Bob|How are you"}
                                 << QString();
        // "1:05" is read as minutes and seconds, which gives an end of 65.000.
        QTest::newRow("minutes and seconds")
            << QByteArray("Anna,0:50.5,0:52.0,Hello there\nBob,0:53.25,1:05,How are you\n")
            << QStringList{"50.500|52.000|Anna|Hello there", "53.250|65.000|Bob|How are you"} << QString();
        // Quotes that do not open a cell are kept as part of the text, including an inch mark
        // after a digit.
        QTest::newRow("quoted words and an inch mark in unquoted cells")
            << QByteArray("Anna,0:00:01.000,0:00:02.000,he said \"stop\" now\n"
                          "Bob,0:00:03.000,0:00:04.000,a 5\" screen\n"
                          "Cid,0:00:05.000,0:00:06.000,next one\n")
            << QStringList{"1.000|2.000|Anna|he said \"stop\" now", "3.000|4.000|Bob|a 5\" screen",
                           "5.000|6.000|Cid|next one"}
            << QString();
        // The line number in the note is the file line of the unclosed quote. The following rows
        // must still decode as separate rows.
        QTest::newRow("a stray quote that opens a cell")
            << QByteArray("Anna,0:00:01.000,0:00:02.000,well\n"
                          "Bob,0:00:03.000,0:00:04.000,\"stop\n"
                          "Cid,0:00:05.000,0:00:06.000,next one\n"
                          "Dan,0:00:07.000,0:00:08.000,\"quoted\"\n")
            << QStringList{"1.000|2.000|Anna|well", "3.000|4.000|Bob|\"stop", "5.000|6.000|Cid|next one",
                           "7.000|8.000|Dan|quoted"}
            << "A quote that opens a cell is never closed on line 2: the cell is read as written, up to the end of "
               "its line.";
    }

    // The notes list must equal the one expected note, or be empty when the row gives none.
    void fileInputs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QFETCH(QString, note);
        LoadedDialog loaded(QStringLiteral("inputs.csv"), bytes);
        QVERIFY(loaded.loaded);
        QCOMPARE(loaded.dialog.notes(), note.isEmpty() ? QStringList() : QStringList{note});
        loaded.dialog.onAccepted();
        QCOMPARE(loaded.dialog.result(), int(QDialog::Accepted));
        QCOMPARE(describeAll(loaded.dialog.decodedRows()), expected);
    }

    // Start cells that are no times: the dialog names the column, a cell and
    // the forms it reads, and OK says that nothing can be imported instead
    // of closing with nothing.
    void unreadableStartsAreNamed()
    {
        // Each start cell mixes digits with letters, which none of the readable forms allow, so no
        // column is guessed as start.
        LoadedDialog loaded(QStringLiteral("unreadable.csv"),
                            QByteArray("Anna,50.5s,Hello there\nBob,1h05,How are you\nCid,2h,Fine\n"));
        QVERIFY(loaded.loaded);
        const QString forms = QStringLiteral("Times are read as h:mm:ss, m:ss or seconds, each with an optional "
                                             "fraction after \".\" or \",\" (1:02:05.5, 2:05.5 or 125.5).");
        QCOMPARE(loaded.dialog.notes(), QStringList{QStringLiteral("No column holds start times. ") + forms});
        auto *notes = ZKTest::child<QLabel>(&loaded.dialog, "la_notes");
        QVERIFY(notes->isVisibleTo(&loaded.dialog));
        ZKTest::child<QSpinBox>(&loaded.dialog, "sb_start")->setValue(2);
        QTest::mouseClick(ZKTest::child<QPushButton>(&loaded.dialog, "btn_preview"), Qt::LeftButton);
        const QString nothing = QStringLiteral("Nothing can be imported: no cell of column 2 can be read as a start "
                                               "time (line 1 holds \"50.5s\"). ") + forms;
        QCOMPARE(loaded.dialog.notes(), QStringList{nothing});
        QCOMPARE(notes->text(), nothing);
        ZKModalAnswer answer(ZKModalAnswer::clickStandardButton(QMessageBox::Ok));
        // With nothing decoded, OK must show one box repeating the note and leave the result at 0,
        // which equals QDialog::Rejected.
        ZKTest::okButton(&loaded.dialog)->click();
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.text(), QStringLiteral("No utterance can be imported with this column mapping.\n\n") + nothing);
        QCOMPARE(loaded.dialog.result(), 0);
        QVERIFY(loaded.dialog.decodedRows().isEmpty());
    }

    void someRowsLeftOut()
    {
        // The header's "Start" and Bob's "soon" fail as starts, which gives two rows left out. "in
        // a bit" fails only as an end, so that row stays and its end is filled.
        LoadedDialog loaded(QStringLiteral("someleft.csv"),
                            QByteArray("Speaker,Start,End,Text\nAnna,0:00:01.000,0:00:02.000,Hello there\n"
                                       "Bob,soon,later,How are you\nCid,0:00:05.000,0:00:06.000,Fine\n"
                                       "Dan,0:00:07.000,in a bit,Bye\n"));
        QVERIFY(loaded.loaded);
        Mapping mapping;
        mapping.start = 1;
        mapping.end = 2;
        mapping.speaker = 0;
        mapping.text = 3;
        loaded.dialog.setMapping(mapping);
        // Applies the mapping as a click on the preview button would, which recomputes the rows
        // and the notes.
        loaded.dialog.onRefreshPreviewClicked();
        QCOMPARE(loaded.dialog.decodedRows().size(), 3);
        QCOMPARE(loaded.dialog.notes().size(), 2);
        QCOMPARE(loaded.dialog.notes().at(1),
                 QStringLiteral("1 end time in column 3 cannot be read and is filled in (line 5: \"in a bit\")."));
        QVERIFY2(loaded.dialog.notes().first().startsWith(QStringLiteral(
                     "2 rows left out: the start in column 2 cannot be read as a time (first on line 1: "
                     "\"Start\"). Times are read as")),
                 qPrintable(loaded.dialog.notes().first()));
    }

    // The question for a missing column comes once the dialog is on screen.
    void questionAfterTheDialogShows()
    {
        // A file without time columns makes the dialog ask for a start column. The test checks
        // that this question waits until the dialog is shown.
        ZKTranscriptConverterDlg dialog;
        bool dialogVisible = false;
        QString question;
        // The callback ignores modals other than message boxes. It records whether the dialog was
        // visible, answers OK, then queues a reject, so exec returns once the question has been
        // handled.
        ZKModalAnswer answer(
            [&](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                if (!box)
                    return;
                dialogVisible = dialog.isVisible();
                question = box->text();
                box->button(QMessageBox::Ok)->click();
                QTimer::singleShot(0, &dialog, &QDialog::reject);
            },
            3);
        QVERIFY(dialog.loadFile(writeBytes(QStringLiteral("nostart.csv"), "Anna,Hello there\nBob,How are you\n")));
        // Delivers pending events without showing the dialog. No question may have appeared yet.
        QCoreApplication::processEvents();
        QVERIFY(question.isEmpty());
        // If the question never comes, this timer ends exec after ten seconds, so the test fails
        // on the comparisons below instead of hanging.
        QTimer::singleShot(10000, &dialog, &QDialog::reject);
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(question, QStringLiteral("Please select 'Utterance Start' column index and try again"));
        QVERIFY(dialogVisible);
    }

    void afterTheEndOfTheVideo()
    {
        ZKTranscriptConverterDlg dialog;
        // The video lasts 60 seconds, so starts at 70 and 120 lie after its end, while the start
        // at 50 does not.
        dialog.setMediaDuration(60);
        QVERIFY(dialog.loadFile(writeBytes(QStringLiteral("beyond.csv"),
                                           "Anna,0:00:50.000,0:00:55.000,Hello there\n"
                                           "Bob,0:01:10.000,0:01:12.000,How are you\n"
                                           "Cid,0:02:00.000,0:02:01.000,Fine\n")));
        QCOMPARE(dialog.notes(), QStringList{QStringLiteral(
                                     "2 utterances start after the end of the video at 00:01:00.000 (first on "
                                     "line 2).")});
        // The note is only a warning: accepting still keeps all three rows.
        dialog.onAccepted();
        QCOMPARE(dialog.decodedRows().size(), 3);
    }

    // The dialog with every kind of note: nothing cut, nothing on top of the
    // preview or the buttons.
    void looksWithNotes()
    {
        ZKTranscriptConverterDlg dialog;
        // With a 30-second video, starts of 10 + 3i pass 30 from i = 7 on. This gives six rows,
        // plus the two Bob rows at 59 and 61, after the end.
        dialog.setMediaDuration(30);
        QByteArray bytes("Speaker,Start,End,Text\n");
        // Seconds stay between 13 and 47 here, so the "0:00:" prefix gives valid times.
        for (int i = 1; i <= 12; ++i)
            bytes += "Anna,0:00:" + QByteArray::number(10 + i * 3) + ".000,0:00:" + QByteArray::number(11 + i * 3)
                     + ".000,Some words " + QByteArray::number(i) + "\n";
        // Each of these two rows opens a quote that is never closed, which produces the
        // stray-quote note.
        bytes += "Bob,0:00:59.000,0:01:00.000,\"he said stop\n";
        bytes += "Bob,0:01:01.000,0:01:02.000,\"once more\n";
        QVERIFY(dialog.loadFile(writeBytes(QStringLiteral("notes.csv"), bytes)));
        QCOMPARE(dialog.notes().size(), 3);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *notes = ZKTest::child<QLabel>(&dialog, "la_notes");
        QVERIFY(notes->isVisible());
        // The label must be at least as tall as its wrapped text needs at its current width, so no
        // line of the notes is cut off.
        QVERIFY(notes->height() >= notes->heightForWidth(notes->width()));
        auto *preview = ZKTest::child<QTableWidget>(&dialog, "tw_decoded");
        auto *buttons = ZKTest::child<QDialogButtonBox>(&dialog, "buttonBox");
        const QRect notesRect(notes->mapTo(&dialog, QPoint()), notes->size());
        QVERIFY(!notesRect.intersects(QRect(preview->mapTo(&dialog, QPoint()), preview->size())));
        QVERIFY(!notesRect.intersects(QRect(buttons->mapTo(&dialog, QPoint()), buttons->size())));
        // Checks that the notes do not squeeze the preview down to a sliver.
        QVERIFY(preview->height() > 60);
        // Saves a screenshot of the dialog with notes under the given name.
        ZKTest::grabWidget(&dialog, QStringLiteral("transcript_import_dialog_notes"));
    }

    void looks()
    {
        // The file holds a speaker-list line, a header, six plain rows and a "b" row with a quoted
        // text containing a comma. That gives 9 raw rows, and at most 4 cells in any row.
        LoadedDialog loaded(QStringLiteral("looks.csv"),
                            QByteArray("\"Anna, Bob\"\nSpeaker,Start,End,Text\n") + plainRows(6)
                                + "b,7:00:00,7:00:30,\"A longer text, with a comma in it\"\n");
        QVERIFY(loaded.loaded);
        Mapping mapping;
        mapping.start = 1;
        mapping.end = 2;
        mapping.speaker = 0;
        mapping.text = 3;
        loaded.dialog.setMapping(mapping);
        loaded.dialog.onRefreshPreviewClicked();
        loaded.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&loaded.dialog));
        auto *raw = ZKTest::child<QTableWidget>(&loaded.dialog, "tw_raw");
        QCOMPARE(raw->rowCount(), 9);
        QCOMPARE(raw->columnCount(), 4);
        // Checks the row height of the raw table.
        QCOMPARE(raw->rowHeight(0), 20);
        QVERIFY(ZKTest::child<QLineEdit>(&loaded.dialog, "le_speakers")->isVisible());
        ZKTest::grabWidget(&loaded.dialog, QStringLiteral("transcript_import_dialog"));
    }
};

// Creates the application object and runs each private slot of the class in order. The moc include
// is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestZKTranscriptConverterDlg)
#include "tst_zktranscriptconverterdlg.moc"
