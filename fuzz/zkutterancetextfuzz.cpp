// Fuzz target of the utterance text form. The first byte picks the case, the
// rest is UTF-16 text:
// - even: the text is read as a stored text (framed as the rich form when bit
//   1 is set); what was read is stored, read and stored again, which must give
//   the same characters, formats and string;
// - odd: the text is typed into a document, the code units U+E000 to U+E003
//   switching the format of what follows (none, underline, bold, both); the
//   document is stored and read back, which must give its characters (line
//   breaks of all kinds alike) and formats.
// A difference aborts, so that libFuzzer keeps the input.

#include "zkutterancetext.h"

#include <QFont>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString comparable(const QTextDocument *document)
{
    QString text;
    for (const RichTextChar &record : documentCharacters(document)) {
        const QChar c = record.character;
        text += c == QChar::LineSeparator || c == QChar::ParagraphSeparator ? QChar(u'\n') : c;
        text += QChar(u'0' + (isUnderlinedFormat(record.format) ? 1 : 0) + (isBoldFormat(record.format) ? 2 : 0));
    }
    return text;
}

void expectSame(const QString &a, const QString &b, const char *what)
{
    if (a == b)
        return;
    std::fprintf(stderr, "%s differ:\n%s\n%s\n", what, qPrintable(a), qPrintable(b));
    std::abort();
}

// Stores the document, reads it back, and compares.
void roundTrip(const QTextDocument &document)
{
    const QString stored = documentToSimpleHtml(&document, SoftBreaks::Skip, SimpleHtmlMode::Automatic);
    QTextDocument back;
    loadUtteranceText(&back, stored);
    expectSame(comparable(&document), comparable(&back), "characters");
    expectSame(stored, documentToSimpleHtml(&back, SoftBreaks::Skip, SimpleHtmlMode::Automatic), "stored texts");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: libFuzzer ends the process with exit(), after which
    // the framework's own globals are gone already.
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    QString text;
    for (size_t i = 1; i + 1 < size; i += 2)
        text += QChar(char16_t(data[i] | (data[i + 1] << 8)));

    QTextDocument document;
    if ((selector & 1) == 0) {
        loadUtteranceText(&document, selector & 2 ? QStringLiteral("<body>") + text + QStringLiteral("</body>") : text);
        roundTrip(document);
        return 0;
    }
    QTextCursor cursor(&document);
    QTextCharFormat format;
    QString run;
    for (QChar c : text) {
        if (c.unicode() >= 0xE000 && c.unicode() <= 0xE003) {
            cursor.insertText(run, format);
            run.clear();
            format = QTextCharFormat();
            if (c.unicode() & 1)
                format.setFontUnderline(true);
            if (c.unicode() & 2)
                format.setFontWeight(QFont::Bold);
            continue;
        }
        run += c;
    }
    cursor.insertText(run, format);
    roundTrip(document);
    return 0;
}
