/*
 * Tests the utterance text helpers from zkutterancetext.h. These helpers write a QTextDocument to
 * its stored form (plain text or a small "<body>" markup), read that form back, list characters
 * with their formats, wrap soft breaks, write lists as a single undo step, reformat with a cache
 * and count lines. Helpers in the anonymous namespace build documents from short run descriptions
 * and turn character lists into compact strings, so each table row states its expectation as one
 * string. Data-driven slots check fixed cases. Seeded random rounds check that any document
 * survives a write, read and rewrite unchanged.
 */
#include <QtTest>

#include <QFont>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>

#include "zkutterancetext.h"

// Documents are described as lists of runs "flags|text": flags b (bold), u
// (underline), wNNN (that font weight), s (one soft break, text ignored); "\n"
// in a text starts a new paragraph.
namespace {

// Builds a format from a flag string. "b" sets bold and "w" reads the next three characters as a
// weight, so "w600" gives 600. The weight is set after bold, so in "bw400" the 400 wins. Flags
// that are not digits after "w" read as weight 0 through toInt.
QTextCharFormat formatOf(const QString &flags)
{
    QTextCharFormat format;
    if (flags.contains(u'b'))
        format.setFontWeight(QFont::Bold);
    if (flags.contains(u'u'))
        format.setFontUnderline(true);
    // Only the first "w" counts; any later one is ignored.
    const qsizetype w = flags.indexOf(u'w');
    if (w >= 0)
        format.setFontWeight(flags.mid(w + 1, 3).toInt());
    return format;
}

// Appends every run at one cursor, which stays at the document's end, so runs land in list order
// and each keeps its own format.
void buildDocument(QTextDocument *document, const QStringList &runs)
{
    QTextCursor cursor(document);
    for (const QString &run : runs) {
        // Flags are everything before the first bar and text is everything after it. For "bu|x"
        // this gives flags "bu" and text "x", so the text may itself hold further bars.
        const qsizetype bar = run.indexOf(u'|');
        const QString flags = run.left(bar);
        const QString text = run.mid(bar + 1);
        // A soft break run inserts the marker's own character with the marker's own format, so
        // isSoftBreak later recognizes it by both.
        if (flags == QLatin1String("s"))
            cursor.insertText(QString(softBreakMarker().character), softBreakMarker().format);
        else
            cursor.insertText(text, formatOf(flags));
    }
}

// The characters of a list with "|" for each soft break.
QString wrappedText(const RichTextCharList &list)
{
    // Inverse of plainList: soft breaks, judged by character and format together, come out as "|".
    QString text;
    for (const RichTextChar &record : list)
        text += isSoftBreak(record.character, record.format) ? QChar(u'|') : record.character;
    return text;
}

// Each "|" becomes the soft break marker and every other character gets an empty format with the
// third field false. A literal "|" therefore cannot be expressed through this helper.
RichTextCharList plainList(const QString &text)
{
    RichTextCharList list;
    for (QChar c : text) {
        if (c == u'|')
            list << softBreakMarker();
        else
            list << RichTextChar{c, QTextCharFormat(), false};
    }
    return list;
}

// Per character of the document: "0" plain, "1" underlined, "2" bold, "3" both.
QString formatCodes(const QTextDocument *document)
{
    // Adds 1 for underline and 2 for bold to the digit zero, so a bold, not underlined character
    // gives "2". The cursor at position 0 is only there because documentToCharList needs one; the
    // const_cast exists because QTextCursor takes a non-const document.
    QString codes;
    for (const RichTextChar &record : documentToCharList(document, QTextCursor(const_cast<QTextDocument *>(document))))
        codes += QChar(u'0' + (isUnderlinedFormat(record.format) ? 1 : 0) + (isBoldFormat(record.format) ? 2 : 0));
    return codes;
}

// The characters of a list with every kind of line break as one "\n": the
// stored form writes them alike.
QString lineBreaksAsOne(const RichTextCharList &list)
{
    QString text;
    for (const RichTextChar &record : list) {
        const QChar c = record.character;
        text += c == QChar::LineSeparator || c == QChar::ParagraphSeparator ? QChar(u'\n') : c;
    }
    return text;
}

// The characters and formats exactly as a cursor placed after each character
// reports them, one cursor move per character.
QList<QPair<QChar, QTextCharFormat>> charactersByCursor(QTextDocument *document)
{
    // characterCount() includes the final block's closing separator, so the loop stops one short
    // of it. For "ab" the count is 3 and i runs over 0 and 1. charFormat() reports the character
    // before the cursor, which is why position i + 1 is used for character i.
    QList<QPair<QChar, QTextCharFormat>> result;
    QTextCursor cursor(document);
    for (int i = 0; i < document->characterCount() - 1; ++i) {
        cursor.setPosition(i + 1);
        QTextCharFormat format = cursor.charFormat();
        result.append({document->characterAt(i), format});
    }
    return result;
}

} // namespace

// Qt Test runs each private slot once per row of its matching _data slot, or once if it has none.
class TestZKUtteranceText : public QObject
{
    Q_OBJECT

private slots:
    // The mode column is cast to SimpleHtmlMode; the row names use 0 for automatic, 1 for plain
    // and 2 for rich. In automatic mode, unformatted text comes out plain and formatted text comes
    // out as "<body>" markup. Paragraph breaks are "\r" in plain output and "<br>" in rich output.
    void simpleHtml_data()
    {
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<bool>("skipSoftBreaks");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");

        // An empty document gives an empty string unless rich output is forced, which still writes
        // the empty body.
        QTest::newRow("empty automatic") << QStringList() << false << 0 << "";
        QTest::newRow("empty plain") << QStringList() << false << 1 << "";
        QTest::newRow("empty rich") << QStringList() << false << 2 << "<body></body>";
        QTest::newRow("lt and amp rich") << QStringList{"|a < b & c"} << false << 2 << "<body>a &lt; b & c</body>";
        QTest::newRow("lt and amp automatic") << QStringList{"|a < b & c"} << false << 0 << "a < b & c";
        QTest::newRow("gt rich") << QStringList{"|a > b"} << false << 2 << "<body>a &gt; b</body>";
        // The arrow is written as a decimal reference while e acute stays literal, so only some
        // non-ASCII characters are escaped in rich output.
        QTest::newRow("arrow rich") << QStringList{QStringLiteral("|\u2191")} << false << 2 << "<body>&#8593;</body>";
        QTest::newRow("arrow automatic") << QStringList{QStringLiteral("|\u2191")} << false << 0
                                         << QStringLiteral("\u2191");
        QTest::newRow("e acute rich") << QStringList{QStringLiteral("|\u00e9")} << false << 2
                                      << QStringLiteral("<body>\u00e9</body>");
        QTest::newRow("e acute automatic") << QStringList{QStringLiteral("|\u00e9")} << false << 0
                                           << QStringLiteral("\u00e9");
        // A character beyond U+FFFF is written as two references, one per UTF-16 unit, as the
        // read-back tests expect.
        QTest::newRow("outside the BMP") << QStringList{QStringLiteral("|x\U0001F600")} << false << 2
                                         << "<body>x&#55357;&#56832;</body>";
        QTest::newRow("quotes and tabs stay") << QStringList{"|\"q\"\tt"} << false << 2 << "<body>\"q\"\tt</body>";
        QTest::newRow("two paragraphs plain") << QStringList{"|one\ntwo"} << false << 1 << "one\rtwo";
        QTest::newRow("two paragraphs rich") << QStringList{"|one\ntwo"} << false << 2 << "<body>one<br>two</body>";
        // Tags close in the order their formats end, not nested. Underline stops after x while
        // bold goes on, so "</u>" comes before "y".
        QTest::newRow("interleaved") << QStringList{"bu|x", "b|y"} << false << 0 << "<body><u><b>x</u>y</b></body>";
        QTest::newRow("bold in plain mode") << QStringList{"b|x"} << false << 1 << "x";
        // Weight 400 is written as not bold and 500 as bold, so the bold cut lies between them.
        QTest::newRow("weight 400 not bold") << QStringList{"w400|x"} << false << 0 << "x";
        QTest::newRow("weight 500 bold") << QStringList{"w500|x"} << false << 0 << "<body><b>x</b></body>";
        QTest::newRow("open tags closed at the end") << QStringList{"|a", "ub|b"} << false << 0
                                                     << "<body>a<u><b>b</b></u></body>";
        // With Skip, the soft break vanishes and joins "ab" and "cd". With Keep, it is written
        // like a line break. A hard U+2028 break is always written, even with Skip.
        QTest::newRow("soft break skipped plain") << QStringList{"|ab", "s|", "|cd"} << true << 0 << "abcd";
        QTest::newRow("soft break kept plain") << QStringList{"|ab", "s|", "|cd"} << false << 0 << "ab\rcd";
        QTest::newRow("hard break with skip plain") << QStringList{QStringLiteral("|ab\u2028cd")} << true << 0
                                                    << "ab\rcd";
        QTest::newRow("soft break skipped rich") << QStringList{"b|ab", "s|", "b|cd"} << true << 0
                                                 << "<body><b>abcd</b></body>";
        QTest::newRow("soft break kept rich") << QStringList{"b|ab", "s|", "b|cd"} << false << 0
                                              << "<body><b>ab</b><br><b>cd</b></body>";
        QTest::newRow("hard break with skip rich") << QStringList{QStringLiteral("b|ab\u2028cd")} << true << 0
                                                   << "<body><b>ab<br>cd</b></body>";
        // Text that would read as markup is written so that it reads back as typed.
        QTest::newRow("plain text beginning like the rich form")
            << QStringList{"|<body>see the tag"} << true << 0 << "<body>&lt;body&gt;see the tag</body>";
        // Plain text that starts with "<body>" would be read back as markup, so automatic mode
        // switches to rich and escapes the brackets. Forced plain mode and a "<body>" that is not
        // at the very start stay literal.
        QTest::newRow("plain text of the prefix alone") << QStringList{"|<body>"} << true << 0
                                                        << "<body>&lt;body&gt;</body>";
        // The prefix check applies to the text after soft breaks are dropped: "<bo" and "dy>" only
        // join into "<body>" once the break is skipped.
        QTest::newRow("prefix after a soft break that is dropped")
            << QStringList{"|<bo", "s|", "|dy>x"} << true << 0 << "<body>&lt;body&gt;x</body>";
        QTest::newRow("prefix in plain mode stays") << QStringList{"|<body>x"} << true << 1 << "<body>x";
        QTest::newRow("prefix later stays plain") << QStringList{"|x<body>"} << true << 0 << "x<body>";
        // An ampersand is written as "&#38;" only when the text after it would read back as one of
        // the form's references, which are lt;, gt; or a decimal reference the reader accepts.
        QTest::newRow("ampersand before lt;") << QStringList{"u|&lt;"} << true << 0 << "<body><u>&#38;lt;</u></body>";
        QTest::newRow("ampersand before gt;") << QStringList{"b|&gt;"} << true << 0 << "<body><b>&#38;gt;</b></body>";
        QTest::newRow("ampersand before a reference") << QStringList{"u|&#8364;5"} << true << 0
                                                      << "<body><u>&#38;#8364;5</u></body>";
        QTest::newRow("ampersand before its own reference") << QStringList{"u|&#38;"} << true << 0
                                                            << "<body><u>&#38;#38;</u></body>";
        // Here the would-be "lt;" crosses a format change, so the ampersand stays bare inside its
        // underlined run.
        QTest::newRow("ampersand before a format change") << QStringList{"u|&l", "|t;"} << true << 0
                                                          << "<body><u>&l</u>t;</body>";
        // The "<" is escaped itself, so the ampersand before it has nothing to protect and stays
        // bare.
        QTest::newRow("ampersand before a written lt") << QStringList{"u|&<"} << true << 0
                                                       << "<body><u>&&lt;</u></body>";
        // Named references, zero, hex, too-large and unterminated forms are not decoded by the
        // reader, so their ampersands are left bare.
        QTest::newRow("ampersands that read as characters stay bare")
            << QStringList{"b|& &amp; &#0; &#x41; &#12345678; &#1114112; &#"} << true << 0
            << "<body><b>& &amp; &#0; &#x41; &#12345678; &#1114112; &#</b></body>";
    }

    // Builds the document from the row's runs and compares the written form in the row's
    // soft-break handling and mode.
    void simpleHtml()
    {
        QFETCH(QStringList, runs);
        QFETCH(bool, skipSoftBreaks);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        QTextDocument document;
        buildDocument(&document, runs);
        QCOMPARE(documentToSimpleHtml(&document, skipSoftBreaks ? SoftBreaks::Skip : SoftBreaks::Keep,
                                      SimpleHtmlMode(mode)),
                 expected);
    }

    // Each written form, read by the form reader and written again, gives the
    // same string, with the expected format per character.
    void readBack_data()
    {
        // formats holds one formatCodes digit per character, line separators included.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("plainText");
        QTest::addColumn<QString>("formats");

        // For example, in "interleaved" x is underlined and bold (3) and y is bold only (2).
        QTest::newRow("interleaved") << "<body><u><b>x</u>y</b></body>" << "xy" << "32";
        QTest::newRow("double blank") << "<body><b>a</b>  b</body>" << "a  b" << "2000";
        QTest::newRow("tab") << "<body><u>a</u>\tc</body>" << "a\tc" << "100";
        QTest::newRow("leading blanks") << "<body>  <b>x</b></body>" << "  x" << "002";
        QTest::newRow("bare ampersand") << "<body><b>a & b</b></body>" << "a & b" << "22222";
        QTest::newRow("entities") << "<body><u>&lt;&gt;&#8593;&#55357;&#56832;</u></body>"
                                  << QStringLiteral("<>\u2191\U0001F600") << "11111";
        QTest::newRow("line breaks") << "<body><b>one<br>two</b><br><br>x</body>"
                                     << QStringLiteral("one\u2028two\u2028\u2028x") << "2222222000";
        QTest::newRow("underline around break") << "<body><u>a<br>b</u></body>" << QStringLiteral("a\u2028b")
                                                << "111";
        QTest::newRow("high latin and quotes") << QStringLiteral("<body><b>\u00e9\"'</b></body>")
                                               << QStringLiteral("\u00e9\"'") << "222";
    }

    // toRawText keeps U+2028 as is, where toPlainText would turn it into "\n". Every row has some
    // underline or bold, so automatic mode picks rich output too. With no soft breaks in the
    // document, Skip and Keep write the same string.
    void readBack()
    {
        QFETCH(QString, stored);
        QFETCH(QString, plainText);
        QFETCH(QString, formats);
        QTextDocument document;
        loadUtteranceText(&document, stored);
        QCOMPARE(document.toRawText(), plainText);
        QCOMPARE(formatCodes(&document), formats);
        QCOMPARE(documentToSimpleHtml(&document, SoftBreaks::Skip, SimpleHtmlMode::Rich), stored);
        QCOMPARE(documentToSimpleHtml(&document, SoftBreaks::Keep, SimpleHtmlMode::Automatic), stored);
        // Bold is written as QFont::Bold.
        for (const RichTextChar &record : documentToCharList(&document, QTextCursor(&document)))
            if (isBoldFormat(record.format))
                QCOMPARE(record.format.fontWeight(), int(QFont::Bold));
    }

    // Texts that are not in the form's vocabulary stay characters.
    void readerKeepsUnknownMarkup_data()
    {
        // Only the form's own tags and references are decoded. Everything else, including a body
        // tag in another case or not at the very start, reads as literal text.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("plainText");

        QTest::newRow("other tags") << "<body><i>x</i><br/></body>" << "<i>x</i><br/>";
        QTest::newRow("named entity") << "<body>&amp;&quot;</body>" << "&amp;&quot;";
        QTest::newRow("broken references") << "<body>&#;&#12&#0;&#x41;&#99999999;</body>"
                                           << "&#;&#12&#0;&#x41;&#99999999;";
        // A decimal reference beyond U+FFFF is still decoded into its two UTF-16 units.
        QTest::newRow("code point above the BMP") << "<body>&#128512;</body>" << QStringLiteral("\U0001F600");
        QTest::newRow("no closing body") << "<body>a b" << "a b";
        // Closing tags with no matching opening are dropped without changing any format.
        QTest::newRow("closing tag without opening") << "<body></b>x</u></body>" << "x";
        QTest::newRow("body later is plain") << "x<body><b>y</b></body>" << "x<body><b>y</b></body>";
        QTest::newRow("body in other case is plain") << "<BODY>x</BODY>" << "<BODY>x</BODY>";
    }

    // The check only rules out the digit 1, meaning underline without bold.
    void readerKeepsUnknownMarkup()
    {
        QFETCH(QString, stored);
        QFETCH(QString, plainText);
        QTextDocument document;
        loadUtteranceText(&document, stored);
        QCOMPARE(document.toPlainText(), plainText);
        QVERIFY(!formatCodes(&document).contains(u'1'));
    }

    // Loading replaces all content, clears the undo history and keeps the document's default font
    // size.
    void loadingReplacesContentAndIsNoUndoStep()
    {
        QTextDocument document;
        document.setDefaultFont(QFont(QStringLiteral("Courier New"), 10));
        document.setPlainText(QStringLiteral("old text"));
        // Adds an undo step, so the later check shows that loading clears history rather than just
        // adding no step of its own.
        QTextCursor(&document).insertText(QStringLiteral("x"));
        loadUtteranceText(&document, QStringLiteral("<body><b>new</b></body>"));
        QCOMPARE(document.toPlainText(), QStringLiteral("new"));
        QVERIFY(!document.isUndoAvailable());
        QCOMPARE(document.defaultFont().pointSize(), 10);
        // Without the "<body>" prefix the text is plain, and "\r" starts a new paragraph: two
        // blocks and three plain characters counting the separator.
        loadUtteranceText(&document, QStringLiteral("a\rb"));
        QCOMPARE(document.blockCount(), 2);
        QCOMPARE(formatCodes(&document), QStringLiteral("000"));
    }

    // Whatever a document holds comes back from its stored form unchanged:
    // random texts of control characters, markup-like text, references, blank
    // lines and characters beyond U+FFFF, plain or with underline and bold.
    void storedFormReadsBackAsWritten()
    {
        // A fixed seed makes every round, and so any failure, repeat identically.
        QRandomGenerator random(20261215);
        // The pieces mix markup-like tokens, references the writer must escape, every kind of line
        // break and special characters, including surrogate pairs.
        const QStringList pieces{
            "<body>", "</body>", "<u>", "</u>", "<b>", "</b>", "<br>", "<br/>", "<", ">", "&", "&lt;", "&gt;",
            "&amp;", "&#8364;", "&#38;", "&#", ";", "&#0;", "&#65;", "&#1114111;", "&#55357;&#56832;", "\n",
            "\n\n", "\r", "\r\n", "\t", " ", "  ", "body", "x", "Ab", "5",
            QStringLiteral("\u00e9"), QStringLiteral("\u00a0"), QStringLiteral("\u20ac"),
            QStringLiteral("\u2028"), QStringLiteral("\u2029"), QStringLiteral("\ufeff"),
            QStringLiteral("\ufffc"), QStringLiteral("\U0001F600"), QStringLiteral("\U00010000"),
            QStringLiteral("\U0010FFFD")};
        constexpr int kTexts = 3000;
        for (int round = 0; round < kTexts; ++round) {
            // About half the rounds are formatted. In those, each piece is underlined with a
            // chance of one in three and bold, independently, one in three.
            const bool formatted = random.bounded(2) == 1;
            QTextDocument document;
            QTextCursor cursor(&document);
            QString typed;
            // The upper bound is exclusive, so a text has 0 to 11 pieces, and empty documents are
            // tested as well.
            const int count = random.bounded(0, 12);
            for (int i = 0; i < count; ++i) {
                QString piece;
                // Cases 0 and 1 each come up a quarter of the time; the list of pieces takes the
                // other half.
                switch (random.bounded(4)) {
                case 0:
                    // A control character (the NUL included).
                    piece = QChar(char16_t(random.bounded(0, 32)));
                    break;
                case 1: {
                    // Any code point beyond U+FFFF.
                    const char32_t codePoint = char32_t(random.bounded(0x10000, 0x110000));
                    // fromUcs4 turns a code point from U+10000 to U+10FFFF into its surrogate
                    // pair.
                    piece = QString::fromUcs4(&codePoint, 1);
                    break;
                }
                default:
                    piece = pieces.at(random.bounded(pieces.size()));
                    break;
                }
                QTextCharFormat format;
                if (formatted && random.bounded(3) == 0)
                    format.setFontUnderline(true);
                if (formatted && random.bounded(3) == 0)
                    format.setFontWeight(QFont::Bold);
                cursor.insertText(piece, format);
                typed += piece;
            }
            const QString stored = documentToSimpleHtml(&document, SoftBreaks::Skip, SimpleHtmlMode::Automatic);
            QTextDocument back;
            loadUtteranceText(&back, stored);
            // Both strings are percent-encoded so control characters and non-ASCII print readably.
            // The listed characters are left unencoded so the markup stays legible.
            const QString context = QStringLiteral("round %1, typed %2, stored %3")
                                        .arg(round)
                                        .arg(QString::fromLatin1(typed.toUtf8().toPercentEncoding(" <>&;#/")),
                                             QString::fromLatin1(stored.toUtf8().toPercentEncoding(" <>&;#/")));
            // The stored form writes every kind of line break alike, so only where breaks fall is
            // compared, not which kind they are.
            QVERIFY2(lineBreaksAsOne(documentCharacters(&back)) == lineBreaksAsOne(documentCharacters(&document)),
                     qPrintable(context));
            QVERIFY2(formatCodes(&back) == formatCodes(&document), qPrintable(context));
            // Rewriting the loaded document must give exactly the same string, so the stored form
            // is a fixed point of writing and reading.
            QVERIFY2(documentToSimpleHtml(&back, SoftBreaks::Skip, SimpleHtmlMode::Automatic) == stored,
                     qPrintable(context));
        }
    }

    // The fragment walk reports the formats a cursor placed after each
    // character reports, on documents with empty paragraphs and mixed formats.
    void charactersLikeCursor()
    {
        // 300 seeded rounds of up to seven runs, mixing formats, soft breaks, blank paragraphs and
        // line separators.
        QRandomGenerator random(20240611);
        const QStringList flagChoices{"", "b", "u", "bu", "w600", "s"};
        const QStringList textChoices{"a", "bc", "\n", "\n\n", QStringLiteral("\u2028"), " ", "x y"};
        for (int round = 0; round < 300; ++round) {
            QStringList runs;
            const int runCount = random.bounded(0, 8);
            for (int i = 0; i < runCount; ++i)
                runs << flagChoices.at(random.bounded(flagChoices.size())) + u'|'
                            + textChoices.at(random.bounded(textChoices.size()));
            QTextDocument document;
            buildDocument(&document, runs);
            const auto expected = charactersByCursor(&document);
            QTextCursor cursor(&document);
            RichTextCharList list = documentToCharList(&document, cursor);
            qsizetype j = 0;
            for (const auto &pair : expected) {
                // Soft breaks from the cursor walk are skipped, because the list is expected to
                // leave them out.
                if (isSoftBreak(pair.first, pair.second))
                    continue;
                // Checked before at(j), so a list that is too short fails with the runs shown
                // instead of indexing out of range.
                QVERIFY2(j < list.size(), qPrintable(runs.join(u',')));
                QCOMPARE(list.at(j).character, pair.first);
                QVERIFY2(list.at(j).format == pair.second, qPrintable(runs.join(u',')));
                ++j;
            }
            // The list must also hold no entries beyond the characters the cursor walk kept.
            QCOMPARE(j, list.size());
        }
    }

    // cursorPosition is a document position and flaggedIndex is a list index, with -1 meaning no
    // entry is flagged. At the end of "abc" no character follows the cursor, so nothing is
    // flagged. When the cursor is before a soft break, the flag lands on "b", index 1, because the
    // marker is not listed.
    void cursorFlag_data()
    {
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<int>("cursorPosition");
        QTest::addColumn<int>("flaggedIndex");

        QTest::newRow("middle") << QStringList{"|abc"} << 1 << 1;
        QTest::newRow("start") << QStringList{"|abc"} << 0 << 0;
        QTest::newRow("end has none") << QStringList{"|abc"} << 3 << -1;
        QTest::newRow("soft break skipped") << QStringList{"|a", "s|", "|bc"} << 1 << 1;
    }

    // The flagged character is the one after the cursor, and at most one entry may carry the flag.
    void cursorFlag()
    {
        QFETCH(QStringList, runs);
        QFETCH(int, cursorPosition);
        QFETCH(int, flaggedIndex);
        QTextDocument document;
        buildDocument(&document, runs);
        QTextCursor cursor(&document);
        cursor.setPosition(cursorPosition);
        const RichTextCharList list = documentToCharList(&document, cursor);
        int flagged = -1;
        int flags = 0;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i).atCursor) {
                flagged = int(i);
                ++flags;
            }
        }
        QCOMPARE(flagged, flaggedIndex);
        QVERIFY(flags <= 1);
    }

    // "|" marks soft breaks in both input and expected. Blanks stay at the end of their line. At
    // width 5, "hello" fills the line exactly, so the blank ends up alone on the next line. Lines
    // may also break after a hyphen, full stop or comma. Words longer than the width are cut. Hard
    // and paragraph breaks reset the line length. Existing soft breaks are removed before
    // wrapping.
    void wrap_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");

        QTest::newRow("three words at 10") << "hello world again" << 10 << "hello |world |again";
        QTest::newRow("two words at 5") << "hello world" << 5 << "hello| |world";
        QTest::newRow("long word cut") << "abcdefghijkl" << 5 << "abcde|fghij|kl";
        QTest::newRow("break after hyphen") << "ab-cdefgh" << 5 << "ab-|cdefg|h";
        QTest::newRow("break after full stop") << "ab.cdefgh" << 5 << "ab.|cdefg|h";
        QTest::newRow("break after comma") << "ab,cdefgh" << 5 << "ab,|cdefg|h";
        QTest::newRow("blank at the width") << "abcd efgh" << 5 << "abcd |efgh";
        QTest::newRow("no break before a hard break") << QStringLiteral("hello\u2028world") << 5
                                                      << QStringLiteral("hello\u2028world");
        QTest::newRow("hard break starts a line") << QStringLiteral("ab\u2028cdefgh") << 5
                                                  << QStringLiteral("ab\u2028cdefg|h");
        QTest::newRow("paragraph starts a line") << QStringLiteral("abcd\u2029abcde") << 5
                                                 << QStringLiteral("abcd\u2029abcde");
        QTest::newRow("nothing after the last character") << "abcde" << 5 << "abcde";
        QTest::newRow("old soft breaks dropped") << "hel|lo wor|ld" << 80 << "hello world";
        QTest::newRow("old soft breaks rewrapped") << "a|bcdef" << 3 << "abc|def";
        QTest::newRow("width 1") << "ab c" << 1 << "a|b| |c";
        QTest::newRow("largest width") << "hello world" << 2147483647 << "hello world";
        QTest::newRow("empty") << "" << 10 << "";
    }

    void wrap()
    {
        QFETCH(QString, input);
        QFETCH(int, width);
        QFETCH(QString, expected);
        // Runs the wrap on a plain list and shows its soft breaks as "|".
        QCOMPARE(wrappedText(wrapCharList(plainList(input), width)), expected);
    }

    // In "hello world" index 7 is the second o. Inserting the break after the blank at index 6
    // moves it to 8, and it must keep both its bold format and its cursor flag.
    void wrapKeepsFormatsAndCursor()
    {
        RichTextCharList input = plainList(QStringLiteral("hello world"));
        input[7].format.setFontWeight(QFont::Bold);
        input[7].atCursor = true;
        const RichTextCharList output = wrapCharList(input, 10);
        QCOMPARE(wrappedText(output), QStringLiteral("hello |world"));
        QCOMPARE(output.at(8).character, QChar(u'o'));
        QVERIFY(output.at(8).atCursor);
        QVERIFY(isBoldFormat(output.at(8).format));
    }

    // An empty list leaves the text and adds no undo step. A non-empty list replaces the whole
    // content, writing the soft break as U+2028. One undo then restores "xyz" with nothing left to
    // undo, so the whole write is a single undo step.
    void writeCharListIsOneUndoStep()
    {
        QTextDocument document;
        document.setPlainText(QStringLiteral("xyz"));
        QTextCursor cursor(&document);
        writeCharList({}, cursor);
        QCOMPARE(document.toPlainText(), QStringLiteral("xyz"));
        QVERIFY(!document.isUndoAvailable());

        RichTextCharList list = plainList(QStringLiteral("ab|c"));
        list[1].format.setFontUnderline(true);
        writeCharList(list, cursor);
        QCOMPARE(document.toRawText(), QStringLiteral("ab\u2028c"));
        QCOMPARE(formatCodes(&document), QStringLiteral("010"));
        document.undo();
        QCOMPARE(document.toPlainText(), QStringLiteral("xyz"));
        QVERIFY(!document.isUndoAvailable());
    }

    // text and expected are in the stored form, so plain rows break with "\r" and rich rows with
    // "<br>". Imported "\n" comes back as "\r", and a bold run split by a break is closed before
    // "<br>" and reopened after it.
    void reformat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "hello world again" << 10 << "hello \rworld \ragain";
        QTest::newRow("one bold letter") << "<body><b>h</b>ello world again</body>" << 10
                                         << "<body><b>h</b>ello <br>world <br>again</body>";
        QTest::newRow("stored line breaks stay") << "ab\rcd" << 10 << "ab\rcd";
        QTest::newRow("imported line feeds") << "ab\ncd" << 10 << "ab\rcd";
        QTest::newRow("long word") << "abcdefghijkl" << 5 << "abcde\rfghij\rkl";
        QTest::newRow("bold run across a break") << "<body><b>aaaa bbbb</b></body>" << 5
                                                 << "<body><b>aaaa </b><br><b>bbbb</b></body>";
        QTest::newRow("largest width keeps the text") << "<body>x  <u>y</u></body>" << 2147483647
                                                      << "<body>x  <u>y</u></body>";
        QTest::newRow("empty") << "" << 10 << "";
    }

    // The result must match with and without a cache. The cache key is the width in decimal
    // followed by the text, so width 10 and "ab" give "10ab".
    void reformat()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(richTextReformat(text, width), expected);
        QCache<QString, QString> cache(10);
        QCOMPARE(richTextReformat(text, width, &cache), expected);
        QCOMPARE(cache.size(), 1);
        QVERIFY(cache.contains(QString::number(width) + text));
    }

    // The preloaded value is returned even though it is not a valid reformat, so a hit skips the
    // work. Width 11 is a miss, so it computes a result and adds a second entry.
    void reformatReturnsCachedString()
    {
        QCache<QString, QString> cache(10);
        cache.insert(QStringLiteral("10hello world again"), new QString(QStringLiteral("cached")), 1);
        QCOMPARE(richTextReformat(QStringLiteral("hello world again"), 10, &cache), QStringLiteral("cached"));
        QCOMPARE(richTextReformat(QStringLiteral("hello world again"), 11, &cache),
                 QStringLiteral("hello \rworld again"));
        QCOMPARE(cache.size(), 2);
    }

    // An empty text counts as one line. Plain text counts "\n" when present, so "\r\n" pairs count
    // once, and otherwise counts "\r". Rich text counts only "<br>", and plain text ignores
    // "<br>".
    void lineCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");

        QTest::newRow("empty") << "" << 1;
        QTest::newRow("line feeds") << "a\nb\nc" << 3;
        QTest::newRow("one carriage return") << "a\rb" << 2;
        QTest::newRow("carriage returns and line feeds count the feeds") << "a\r\nb\r\nc" << 3;
        QTest::newRow("rich with two breaks") << "<body>a<br>b<br>c</body>" << 3;
        QTest::newRow("rich ignores carriage returns") << "<body>a\rb</body>" << 1;
        QTest::newRow("plain ignores br") << "a<br>b" << 1;
    }

    // Compares richTextLineCount with the row's expected number of lines.
    void lineCount()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QCOMPARE(richTextLineCount(text), lines);
    }
};

// QTEST_MAIN supplies main and runs every private slot. The class is declared in this .cpp, which
// is why the generated moc file is included after it.
QTEST_MAIN(TestZKUtteranceText)
#include "tst_zkutterancetext.moc"
