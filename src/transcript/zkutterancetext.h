#pragma once

#include <QCache>
#include <QString>

#include "richtextchar.h"

class QTextCursor;
class QTextDocument;

// The stored form of an utterance text and its conversion to and from rich-text
// documents.
//
// A text whose first six characters are "<body>" is in the rich form: "<body>",
// the content and "</body>", where the content holds only the tags <u> </u> <b>
// </b> <br>, "&lt;" and "&gt;", "&#N;" for every UTF-16 code unit from 256 up,
// and every other character as it is ("&" stays bare). Any other text is plain;
// its line breaks are "\r" (or "\n" in imported texts).
//
// A soft break is a U+2028 whose format carries 2 in the first user property. The
// wrapping puts soft breaks into documents; they never reach a stored text as
// soft breaks. Interface thread only.

// What documentToSimpleHtml writes.
enum class SimpleHtmlMode {
    Automatic = 0, // the rich form only when some character is underlined or bold
    Plain = 1,
    Rich = 2,
};

enum class SoftBreaks { Keep, Skip };

// Number of the character format property that marks a soft break, and its value.
inline constexpr int softBreakProperty = 0x100000; // QTextFormat::UserProperty
inline constexpr int softBreakValue = 2;

// Whether the text is in the rich form (begins with "<body>", case-sensitive).
bool isRichUtteranceText(const QString &text);

// Replaces the document's content by the stored text: the rich form through the
// reader of that form (tags as on/off switches, "<br>" as a U+2028, blanks and
// tabs kept as they stand), the plain form as plain text. Not an undo step.
void loadUtteranceText(QTextDocument *document, const QString &text);

// Whether a character is bold or underlined in the stored form's sense: bold is a
// weight above QFont::Normal (an absent weight is not bold).
bool isBoldFormat(const QTextCharFormat &format);
bool isUnderlinedFormat(const QTextCharFormat &format);

// The whole document in the stored form. The document's final paragraph
// separator is never written.
QString documentToSimpleHtml(const QTextDocument *document, SoftBreaks softBreaks, SimpleHtmlMode mode);

// The one shared record that stands for a soft break.
const RichTextChar &softBreakMarker();
bool isSoftBreak(QChar character, const QTextCharFormat &format);

// The document's characters without its soft breaks; atCursor is set on the first
// character at or after the cursor's position. Each character carries the format
// that a cursor placed just after it reports.
RichTextCharList documentToCharList(const QTextDocument *document, const QTextCursor &cursor);

// All the document's characters, soft breaks included, each with the format
// that a cursor placed just after it reports; atCursor is not set.
RichTextCharList documentCharacters(const QTextDocument *document);

// A copy with soft breaks put in so that no line is longer than maxLineWidth
// characters where a break is possible: after the last blank, "-", "." or ","
// that fits, else the word is cut at the width. Soft breaks of the input are
// dropped first.
RichTextCharList wrapCharList(const RichTextCharList &characters, int maxLineWidth);

// Replaces the whole content of the cursor's document by the characters, each
// with its format, as one undoable edit block. An empty list changes nothing.
void writeCharList(const RichTextCharList &characters, QTextCursor &cursor);
// Inserts characters [from, to) at the cursor in runs of one format; the first
// insertion replaces the cursor's selection. Nothing for an empty range.
void insertCharacterRuns(const RichTextCharList &characters, qsizetype from, qsizetype to, QTextCursor &cursor);

// The stored text wrapped at maxLineWidth characters, in the stored form. The
// cache (key: width and text, one unit of cost per entry) belongs to the caller.
QString richTextReformat(const QString &text, int maxLineWidth, QCache<QString, QString> *cache = nullptr);

// Number of lines of a stored text, at least 1.
int richTextLineCount(const QString &text);
