// Transcript CSV export read back by the panel's own import: what the program
// exports comes back as the same utterances, for chosen and random texts.

#include "tst_zktranscriptioncontrol_fixture.h"

#include "zkdialogchildren.h"
#include "zkmodalanswer.h"
#include "zktestutils.h"
#include "zktranscriptconverterdlg.h"
#include "zkutterancetext.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTextDocument>

#include <memory>

using namespace ZKProject;

namespace {

// One utterance as the test gives it: the speaker and the raw text, before importedUtteranceText
// turns the text into its stored form.
struct Said
{
    QString speaker;
    QString text;
};

// What the editor shows of a text as plain text.
QString shownText(const QString &stored)
{
    // loadUtteranceText fills the document from the stored form, and toPlainText gives back what
    // the editor shows. Comparisons go through this, so two stored forms that show the same text
    // count as equal.
    QTextDocument document;
    loadUtteranceText(&document, stored);
    return document.toPlainText();
}

QString shownPlainText(const QString &plain)
{
    // A raw text goes through the same document as plain text, so whatever the document itself
    // changes in plain text, such as how line breaks come out, is changed alike on both sides of a
    // comparison.
    QTextDocument document;
    document.setPlainText(plain);
    return document.toPlainText();
}

// A speaker as the import gives it back: line breaks are read as "\n",
// whichever form they were written in, as spreadsheets read them.
QString speakerAsRead(QString speaker)
{
    // CR LF is replaced before a lone CR, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
    speaker.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    speaker.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return speaker;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives a fixed marker in place of its bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A character that is not a surrogate half nor one the text document keeps
// for itself (frame marks, non-characters).
char32_t randomCharacter(QRandomGenerator &random)
{
    // Draws again until the code point passes the filter below.
    for (;;) {
        char32_t code = 0;
        // Four bands with equal chance: controls 1 to 31 (never NUL), the rest of Latin-1, the
        // rest of the basic plane, and the planes beyond U+FFFF, so both one and two code unit
        // forms turn up often.
        switch (random.bounded(4)) {
        case 0:
            code = char32_t(random.bounded(1, 32));
            break;
        case 1:
            code = char32_t(random.bounded(32, 256));
            break;
        case 2:
            code = char32_t(random.bounded(256, 0x10000));
            break;
        default:
            code = char32_t(random.bounded(0x10000, 0x110000));
            break;
        }
        // Drops the surrogate range U+D800 to U+DFFF, U+FDD0 to U+FDEF, and the last two code
        // points of every plane: for 0x1FFFF, 0x1FFFF & 0xFFFE is 0xFFFE.
        if ((code >= 0xD800 && code < 0xE000) || (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE)
            continue;
        return code;
    }
}

// Builds a text from zero to eleven parts, since the upper bound of bounded is excluded. Half the
// parts are pieces from the list, two in ten are line breaks when lineBreaks is set, and the rest
// are random characters. Without lineBreaks the break slots fall through to random characters, and
// CR and LF among those are dropped.
QString randomText(QRandomGenerator &random, bool lineBreaks)
{
    // Strings that look like markup, entities, CSV quoting, separators, times or numbers, plus
    // NUL, U+FEFF and a character beyond U+FFFF.
    static const QStringList pieces{
        QStringLiteral("<body>"), QStringLiteral("</body>"), QStringLiteral("<b>"), QStringLiteral("</u>"),
        QStringLiteral("<br>"), QStringLiteral("&lt;"), QStringLiteral("&gt;"), QStringLiteral("&amp;"),
        QStringLiteral("&#8364;5"), QStringLiteral("&#"), QStringLiteral("&"), QStringLiteral("<"),
        QStringLiteral(">"), QStringLiteral("\""), QStringLiteral("\"\""), QStringLiteral(","),
        QStringLiteral(";"), QStringLiteral("\t"), QStringLiteral(" "), QStringLiteral("  "),
        QStringLiteral("\uFEFF"), QString(QChar(0)), QStringLiteral("\u00FC\u20AC"),
        QString::fromUcs4(U"\U0001F600"), QStringLiteral("so we agreed"), QStringLiteral("0:00:01.000"),
        QStringLiteral("50.5"), QStringLiteral("he said \"stop"), QStringLiteral("a 5\" screen")};
    // Lone, doubled and mixed breaks, and U+2028.
    static const QStringList breaks{QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\r\n"),
                                    QStringLiteral("\r\r"), QStringLiteral("\n\n"), QStringLiteral("\u2028")};
    QString text;
    // One text in six starts with "<body>".
    if (random.bounded(6) == 0)
        text = QStringLiteral("<body>");
    const int count = random.bounded(0, 12);
    for (int i = 0; i < count; ++i) {
        const int kind = random.bounded(10);
        if (kind < 5)
            text += pieces.at(random.bounded(int(pieces.size())));
        else if (kind < 7 && lineBreaks)
            text += breaks.at(random.bounded(int(breaks.size())));
        else {
            const char32_t code = randomCharacter(random);
            if (lineBreaks || (code != U'\r' && code != U'\n'))
                text += QString::fromUcs4(&code, 1);
        }
    }
    // One blank is what the writer puts for an empty text.
    if (text == QLatin1String(" "))
        text += QLatin1Char('x');
    return text;
}

// A text that begins with a separator, a tab, a line break or a quote and
// holds several separators.
QString randomTextLedBySeparators(QRandomGenerator &random)
{
    // Every lead is a separator, a tab run, a line break form or a quote.
    static const QStringList leads{QStringLiteral(","),  QStringLiteral(";"),  QStringLiteral("\t"),
                                   QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\r\n"),
                                   QStringLiteral("\""), QStringLiteral("\t\t\t\t\t")};
    static const QStringList separators{QStringLiteral(","), QStringLiteral(";"), QStringLiteral("\t")};
    QString text = leads.at(random.bounded(int(leads.size())));
    // Two to five rounds, each adding one to three copies of one separator and, at even odds, a
    // random text with line breaks.
    const int count = random.bounded(2, 6);
    for (int i = 0; i < count; ++i) {
        text += separators.at(random.bounded(int(separators.size()))).repeated(random.bounded(1, 4));
        if (random.bounded(2) == 0)
            text += randomText(random, true);
    }
    return text;
}

// How a seeded row of the round trip makes its utterances.
enum class RandomUtterances {
    Mixed,           // forty random speakers and texts
    LedBySeparators, // one to three texts led by separators, at random times
};

// Answers the file dialog with the path, the import dialog with the
// program's own column order and OK, and notes every notice. An import
// dialog that stays after OK (nothing could be imported) is cancelled.
ZKModalAnswer::Action importOwnFormat(const QString &path, QStringList *notices)
{
    // Answers the file dialog with the given path.
    const ZKModalAnswer::Action choose = ZKModalAnswer::chooseFile(path);
    // A single flag shared by every copy of the returned action, so the first showing of the
    // import dialog can be told apart from later ones.
    auto answered = std::make_shared<bool>(false);
    return [choose, notices, answered](QWidget *modal) {
        if (qobject_cast<QFileDialog *>(modal)) {
            choose(modal);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            *notices << box->text();
            // The notice is closed with OK so the import can go on.
            box->button(QMessageBox::Ok)->click();
        } else if (auto *dialog = qobject_cast<ZKTranscriptConverterDlg *>(modal); dialog && *answered) {
            dialog->reject();
        } else if (dialog) {
            *answered = true;
            // The four columns in the order of the program's own export (speaker, start, end,
            // text, as in the file the last test writes); duration gets 0 because the four columns
            // are taken by the others.
            ZKTest::child<QSpinBox>(modal, "sb_speaker")->setValue(1);
            ZKTest::child<QSpinBox>(modal, "sb_start")->setValue(2);
            ZKTest::child<QSpinBox>(modal, "sb_end")->setValue(3);
            ZKTest::child<QSpinBox>(modal, "sb_duration")->setValue(0);
            ZKTest::child<QSpinBox>(modal, "sb_text")->setValue(4);
            // Pressed from the event loop: a notice it brings is answered too.
            QPushButton *ok = ZKTest::okButton(modal);
            // A direct click would run the import inside this handler; queued, the click runs
            // after the handler returns.
            QMetaObject::invokeMethod(ok, &QPushButton::click, Qt::QueuedConnection);
        }
    };
}

} // namespace

void TestZKTranscriptionControl::csvRoundTrip_data()
{
    QTest::addColumn<QList<QStringList>>("said"); // speaker, text
    QTest::addColumn<int>("seed");                // 0: only the given texts
    QTest::addColumn<RandomUtterances>("randomUtterances");
    QTest::addColumn<QList<qint64>>("startsMs"); // empty: spread out by the test

    const RandomUtterances mixed = RandomUtterances::Mixed;
    const QList<qint64> noStarts;
    // Alternates speakers, Anna for the first text and Bob for the second.
    auto said = [](std::initializer_list<QString> texts) {
        QList<QStringList> list;
        int i = 0;
        for (const QString &text : texts)
            list << QStringList{i++ % 2 ? QStringLiteral("Bob") : QStringLiteral("Anna"), text};
        return list;
    };
    // Doubled lone CRs make empty lines, and the texts also lead or end with a break.
    QTest::newRow("blank lines") << said({QStringLiteral("one\r\rtwo"), QStringLiteral("a\r\r\r\rb\r"),
                                          QStringLiteral("\rstarts with a break")})
                                 << 0 << mixed << noStarts;
    // fromUtf8 with an explicit length keeps the embedded NUL that would end a plain C string.
    QTest::newRow("NUL characters") << said({QString::fromUtf8("a\0b", 3), QString(QChar(0)), QStringLiteral("c")})
                                    << 0 << mixed << noStarts;
    QTest::newRow("byte-order marks at line starts")
        << said({QStringLiteral("\uFEFFfirst\r\uFEFFsecond"), QStringLiteral("\uFEFF")}) << 0 << mixed << noStarts;
    QTest::newRow("quotes and separators")
        << said({QStringLiteral("he said \"stop\" now"), QStringLiteral("a 5\" screen"), QStringLiteral("\"stop"),
                 QStringLiteral("x,\"y\";\tz"), QStringLiteral("\"\"\""), QStringLiteral("  blanks around  ")})
        << 0 << mixed << noStarts;
    // Texts that open with a body tag or hold entities must come back as the same literal
    // characters, not as markup.
    QTest::newRow("markup-like text")
        << said({QStringLiteral("<body>see the tag"), QStringLiteral("<body>"), QStringLiteral("&lt;b&gt; &#8364;5"),
                 QStringLiteral("<body>&lt; &amp; &#8364;5 <b>x</b>\rnext")})
        << 0 << mixed << noStarts;
    // U+10FFFD is the highest code point that randomCharacter does not drop.
    QTest::newRow("characters beyond U+FFFF")
        << said({QString::fromUcs4(U"\U0001F600 \U00010348\r\U0010FFFD")}) << 0 << mixed << noStarts;
    QList<QStringList> speakers;
    // A speaker with blanks at both ends, a comma and quotes, an empty speaker, and one with
    // markup, a tab and a semicolon.
    speakers << QStringList{QStringLiteral(" Ann, \"the\" first "), QStringLiteral("x")}
             << QStringList{QString(), QStringLiteral("nobody spoke")}
             << QStringList{QStringLiteral("<b>B</b> \u00FC\t;"), QStringLiteral("y")};
    QTest::newRow("speakers") << speakers << 0 << mixed << noStarts;
    // A separator and a line break in the speaker, separators in the text:
    // no other separator may take the file over.
    QTest::newRow("speaker with a separator and a line break")
        << QList<QStringList>{{QStringLiteral(";\n"), QStringLiteral(";;;")}} << 0 << mixed << noStarts;
    QTest::newRow("speakers with separators, quotes and line breaks")
        << QList<QStringList>{{QStringLiteral(";\n"), QStringLiteral(";;;")},
                              {QStringLiteral("\t\r\n\""), QStringLiteral("\t\t")},
                              {QStringLiteral("a;\rb"), QStringLiteral("x;y")},
                              {QStringLiteral("\"\n,\""), QStringLiteral(",")}}
        << 0 << mixed << noStarts;
    // Each fromUtf8 length keeps the NUL characters inside the speaker.
    QTest::newRow("NUL in the speaker")
        << QList<QStringList>{{QString::fromUtf8("An\0na", 5), QStringLiteral("hello")},
                              {QString(QChar(0)), QStringLiteral("b")},
                              {QString::fromUtf8("\0;\n", 3), QStringLiteral(";")}}
        << 0 << mixed << noStarts;
    QTest::newRow("U+FEFF in the speaker")
        << QList<QStringList>{{QStringLiteral("\uFEFFAnna"), QStringLiteral("\uFEFFhello")},
                              {QStringLiteral("Bo\uFEFFb"), QStringLiteral("x")},
                              {QStringLiteral("\n\uFEFF"), QStringLiteral("\r\uFEFF")}}
        << 0 << mixed << noStarts;
    // Control characters, including DEL, in both speaker and text.
    QTest::newRow("speakers beyond U+FFFF and control characters")
        << QList<QStringList>{{QString::fromUcs4(U"\U0001F600"), QStringLiteral("smile")},
                              {QStringLiteral("\x01\x1B\x7F"), QStringLiteral("\x02")}}
        << 0 << mixed << noStarts;
    // One utterance whose text begins with separators or a line break.
    QTest::newRow("text of tabs and a word, no speaker")
        << QList<QStringList>{{QString(), QStringLiteral("\t\t\t\tso")}} << 0 << mixed << noStarts;
    QTest::newRow("text of semicolons and a word")
        << QList<QStringList>{{QStringLiteral("Anna"), QStringLiteral(";;;;a")}} << 0 << mixed << noStarts;
    QTest::newRow("text led by a tab and a line break")
        << QList<QStringList>{{QString(), QStringLiteral("\t\n\ta")}} << 0 << mixed << noStarts;
    QTest::newRow("text led by a quote")
        << QList<QStringList>{{QStringLiteral("Bob"), QStringLiteral("\"\t\n\ta")}} << 0 << mixed << noStarts;
    // Starts on every millisecond from 1.000 to 1.099 s.
    QList<QStringList> hundred;
    // A hundred utterances start 1000 to 1099 ms and each lasts 1234 ms, so they overlap and every
    // millisecond digit must survive the time format.
    QList<qint64> everyMillisecond;
    for (int i = 0; i < 100; ++i) {
        hundred << QStringList{QStringLiteral("Anna"), QStringLiteral("line %1").arg(i)};
        everyMillisecond << 1000 + i;
    }
    QTest::newRow("starts on every millisecond of a tenth") << hundred << 0 << mixed << everyMillisecond;
    // With no given utterances, these rows take every utterance from the seed.
    for (int seed = 1; seed <= 12; ++seed)
        QTest::addRow("random %d", seed) << QList<QStringList>{} << seed << mixed << noStarts;
    for (int seed = 1; seed <= 24; ++seed)
        QTest::addRow("led by separators %d", seed)
            << QList<QStringList>{} << seed << RandomUtterances::LedBySeparators << noStarts;
}

void TestZKTranscriptionControl::csvRoundTrip()
{
    QFETCH(QList<QStringList>, said);
    QFETCH(int, seed);
    QFETCH(RandomUtterances, randomUtterances);
    QFETCH(QList<qint64>, startsMs);
    QList<Said> texts;
    for (const QStringList &pair : std::as_const(said))
        texts << Said{pair.at(0), pair.at(1)};
    // Lengths of the utterances, whole milliseconds.
    QList<qint64> lengthsMs;
    // One to three utterances, with speakers drawn from a set that holds separators and a comma.
    if (seed > 0 && randomUtterances == RandomUtterances::LedBySeparators) {
        QRandomGenerator random{quint32(seed)};
        static const QStringList speakers{QString(), QStringLiteral("Anna"), QStringLiteral(";"),
                                          QStringLiteral("\t"), QStringLiteral("Bob, Cid")};
        const int count = random.bounded(1, 4);
        qint64 startMs = 0;
        for (int i = 0; i < count; ++i) {
            texts << Said{speakers.at(random.bounded(int(speakers.size()))), randomTextLedBySeparators(random)};
            // Anywhere in the first ten hours, in order.
            startMs += random.bounded(1, 12000000);
            startsMs << startMs;
            // Lengths run from 1 ms to just under ten minutes.
            lengthsMs << random.bounded(1, 600000);
        }
    } else if (seed > 0) {
        // Forty utterances, appended after the empty list given by the row.
        QRandomGenerator random{quint32(seed)};
        for (int i = 0; i < 40; ++i) {
            QString speaker = randomText(random, true);
            // At most twelve code units, no surrogate pair cut.
            if (speaker.size() > 12)
                speaker.truncate(speaker.at(11).isHighSurrogate() ? 11 : 12);
            if (speaker == QLatin1String(" "))
                speaker.clear();
            texts << Said{speaker, randomText(random, true)};
        }
    }

    TranscriptFixture f;
    // What each utterance must come back as: the speaker given, the shown form of its stored text,
    // and its times in milliseconds.
    struct Original
    {
        QString speaker;
        QString shown;
        qint64 startMs = 0;
        qint64 endMs = 0;
    };
    QList<Original> originals;
    for (int i = 0; i < texts.size(); ++i) {
        const Said &one = texts.at(i);
        const QString stored = ZKTranscriptionControl::importedUtteranceText(one.text);
        // The stored form shows the text as it was given.
        QCOMPARE(shownText(stored), shownPlainText(one.text));
        // Default start: for i = 3 it is 7500 + 411 = 7911 ms, and the end is 1234 ms later, 9145
        // ms. The 2500 ms step is larger than the 0 to 999 ms offset, so starts rise with i.
        const qint64 startMs = i < startsMs.size() ? startsMs.at(i) : i * 2500 + (i * 137) % 1000;
        const qint64 endMs = startMs + (i < lengthsMs.size() ? lengthsMs.at(i) : 1234);
        // The fixture takes times in seconds.
        f.addUtterance(f.mine, QStringLiteral("u%1").arg(i), startMs / 1000.0, endMs / 1000.0, stored, one.speaker);
        originals << Original{one.speaker, shownText(stored), startMs, endMs};
    }
    QVERIFY(f.show());
    const QString path = ZKTest::scratchDir() + QStringLiteral("/roundtrip.csv");
    // Removed first, so a file left by an earlier run cannot pass for this export.
    QFile::remove(path);
    {
        ZKModalAnswer answer(ZKModalAnswer::chooseFile(path));
        f.control->exportTranscriptCSV();
        // The file dialog is the only modal the export brings.
        QCOMPARE(answer.count(), 1);
    }
    // Kept for the byte comparison with the second export.
    const QByteArray exported = fileBytes(path);

    qDeleteAll(f.mine->utterances());
    // The list is emptied, so after the import the tier holds only the imported utterances.
    QVERIFY(f.mine->utterances().isEmpty());
    QStringList notices;
    int importedCount = -1;
    {
        ZKModalAnswer answer(importOwnFormat(path, &notices), 5);
        // The answer object stays alive while parseTranscriptCsv shows its dialogs, and the block
        // ends it right after.
        importedCount = f.control->parseTranscriptCsv(path);
    }
    // Random texts may leave the guess without a text column: that question
    // comes, and nothing else.
    notices.removeAll(QStringLiteral("Please select 'Text' column index and try again"));
    notices.removeAll(QStringLiteral("Please select 'Utterance Start' column index and try again"));
    // Every other notice must be absent: the joined list has to be empty.
    QCOMPARE(notices.join(QLatin1Char('\n')), QString());
    QCOMPARE(importedCount, int(texts.size()));

    // Starts were built rising in every row, so position i in the sorted list pairs with original
    // i.
    const QList<Utterance *> imported = f.sorted(f.mine);
    QCOMPARE(imported.size(), originals.size());
    for (int i = 0; i < originals.size(); ++i) {
        const Original &original = originals.at(i);
        const Utterance *utterance = imported.at(i);
        // The speaker is compared in the form the import reads it, with every CR form turned into
        // "\n".
        QCOMPARE(utterance->speaker(), speakerAsRead(original.speaker));
        // Rounding absorbs floating error: 7.911 s times 1000 may fall just below 7911.
        QCOMPARE(qRound64(utterance->start() * 1000), original.startMs);
        QCOMPARE(qRound64(utterance->end() * 1000), original.endMs);
        // The text is compared by what is shown, not by its stored form.
        QCOMPARE(shownText(utterance->text()), original.shown);
    }
    // Exported again, the file is the same byte for byte.
    const QString again = ZKTest::scratchDir() + QStringLiteral("/roundtrip-again.csv");
    QFile::remove(again);
    {
        ZKModalAnswer answer(ZKModalAnswer::chooseFile(again));
        f.control->exportTranscriptCSV();
    }
    // Any loss in the import that the shown text hides, in speakers, times or stored text, would
    // make the bytes differ here.
    QCOMPARE(fileBytes(again), exported);
}

// The program's own export, taken as the dialog guesses it: speakers that
// hold separators, line breaks or NUL characters leave the columns where
// they are, and every row decodes.
void TestZKTranscriptionControl::ownExportIsGuessed_data()
{
    QTest::addColumn<QString>("speaker");
    QTest::addColumn<QString>("text");
    QTest::newRow("separator and line break") << QStringLiteral(";\n") << QStringLiteral(";;;");
    QTest::newRow("tab and CR LF") << QStringLiteral("Ann\t\r\nBob") << QStringLiteral("\t;\t");
    QTest::newRow("NUL") << QString::fromUtf8("An\0na", 5) << QStringLiteral("hello");
    QTest::newRow("NUL, separator and line break") << QString::fromUtf8("\0;\n", 3) << QStringLiteral(";;;");
    QTest::newRow("quote and line break") << QStringLiteral("\"\n") << QStringLiteral("a \"b\"");
}

void TestZKTranscriptionControl::ownExportIsGuessed()
{
    QFETCH(QString, speaker);
    QFETCH(QString, text);
    TranscriptFixture f;
    // Two utterances with the same speaker; the second text is changed so the two rows differ.
    f.addUtterance(f.mine, QStringLiteral("u0"), 1.5, 3.25, text, speaker);
    f.addUtterance(f.mine, QStringLiteral("u1"), 5.0, 6.5, text + QStringLiteral(" again"), speaker);
    QVERIFY(f.show());
    const QString path = ZKTest::scratchDir() + QStringLiteral("/guessed.csv");
    QFile::remove(path);
    {
        ZKModalAnswer answer(ZKModalAnswer::chooseFile(path));
        f.control->exportTranscriptCSV();
        QCOMPARE(answer.count(), 1);
    }
    // Emptied, so the tier holds only what the import brings back.
    qDeleteAll(f.mine->utterances());

    QStringList notices;
    QList<ZKTranscriptConverterDlg::DecodedRow> decoded;
    ZKModalAnswer answer(
        [&notices, &decoded](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                notices << box->text();
                box->button(QMessageBox::Ok)->click();
            } else if (auto *dialog = qobject_cast<ZKTranscriptConverterDlg *>(modal)) {
                // OK is clicked first, and decodedRows is then read from the same dialog object.
                ZKTest::okButton(dialog)->click();
                decoded = dialog->decodedRows();
            }
        },
        3);
    // Two rows come back, the same count as was exported.
    QCOMPARE(f.control->parseTranscriptCsv(path), 2);
    QCOMPARE(notices, QStringList());
    // Every exported row was decoded, none lost to a shifted column.
    QCOMPARE(decoded.size(), 2);
    const QList<Utterance *> imported = f.sorted(f.mine);
    QCOMPARE(imported.size(), 2);
    QCOMPARE(imported.at(0)->speaker(), speakerAsRead(speaker));
    QCOMPARE(imported.at(1)->speaker(), speakerAsRead(speaker));
    // 1.5 s becomes 1500 ms and 3.25 s becomes 3250 ms.
    QCOMPARE(qRound64(imported.at(0)->start() * 1000), 1500);
    QCOMPARE(qRound64(imported.at(0)->end() * 1000), 3250);
    QCOMPARE(shownText(imported.at(0)->text()), shownPlainText(text));
    QCOMPARE(shownText(imported.at(1)->text()), shownPlainText(text + QStringLiteral(" again")));
}

// The panel's import hands the video's length to the dialog, which says
// which utterances start after its end; they are imported all the same.
void TestZKTranscriptionControl::importNotesUtterancesAfterTheVideo()
{
    TranscriptFixture f;
    // Sixty seconds of media, so the note gives the end as 00:01:00.000.
    f.state()->setMediaDuration(60, false);
    QVERIFY(f.show());
    const QString path = ZKTest::scratchDir() + QStringLiteral("/after-the-end.csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("Anna,0:00:50.000,0:00:55.000,Hello there\nBob,0:01:10.000,0:01:12.000,How are you\n");
    file.close();
    QStringList notes;
    ZKModalAnswer answer(
        [&notes](QWidget *modal) {
            if (auto *dialog = qobject_cast<ZKTranscriptConverterDlg *>(modal)) {
                // The notes are read before OK closes the dialog.
                notes = dialog->notes();
                ZKTest::okButton(dialog)->click();
            }
        },
        2);
    // Both rows are imported, the one past the end included.
    QCOMPARE(f.control->parseTranscriptCsv(path), 2);
    QCOMPARE(notes, QStringList{QStringLiteral("1 utterance starts after the end of the video at 00:01:00.000 (line 2).")});
}
