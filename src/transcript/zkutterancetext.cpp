/*
 * Converts utterance texts between their stored form and QTextDocument content, and wraps them
 * with soft breaks. loadUtteranceText fills a document either as plain text or through
 * RichFormReader, which switches underline and bold at tags and decodes references.
 * documentToSimpleHtml walks the document with forEachCharacter and writeContent to produce the
 * stored form again. The wrapping path turns a document into RichTextChar records, drops old soft
 * breaks, inserts new ones with wrapCharList and writes the records back with writeCharList.
 * richTextReformat chains load, wrap, write and store, and can cache the results by width and
 * text.
 */
#include "zkutterancetext.h"

#include <QFont>
#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QString richPrefix = QStringLiteral("<body>");
const QString richSuffix = QStringLiteral("</body>");

// Characters that end a line in a stored text or a document; the rich writer turns each into
// "<br>", and wrapCharList ends the current line after one.
bool isHardBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Characters after which wrapCharList may put a soft break; the break goes after them, so they
// stay at the end of the line.
bool isBreakAfter(QChar c)
{
    return c == u' ' || c == u'-' || c == u'.' || c == u',';
}

// Calls visit(character, format) for the characters 0 .. characterCount - 2 of
// the document, each with the format that a cursor placed just after it
// reports: the character's own format, except for a paragraph separator before
// a non-empty block, for which the cursor reports the next block's first
// character. Walks the fragments instead of moving a cursor per character.
template<typename Visit>
void forEachCharacter(const QTextDocument *document, Visit visit)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const QString text = fragment.text();
            for (QChar c : text)
                visit(c, format);
        }
        // Stopping at the last block leaves out the document's closing separator, so the stored
        // form never ends with a break made from it.
        const QTextBlock next = block.next();
        if (!next.isValid())
            break;
        // The separator between this block and the next.
        if (next.length() > 1) {
            const QTextBlock::iterator first = next.begin();
            visit(QChar(QChar::ParagraphSeparator), first.atEnd() ? next.charFormat() : first.fragment().charFormat());
        } else {
            // Block::charFormat() is the format of the separator before the block.
            visit(QChar(QChar::ParagraphSeparator), next.charFormat());
        }
    }
}

// The reference that the rich form's reader decodes at the start of text:
// "&lt;", "&gt;" or "&#N;" with N a decimal number of at most seven digits from
// 1 up to 0x10FFFF. Returns its length and puts the code point in *value; 0 when
// the text begins with no such reference (its "&" is a character then).
qsizetype referenceLength(QStringView text, char32_t *value)
{
    if (text.startsWith(u"&lt;")) {
        *value = u'<';
        return 4;
    }
    if (text.startsWith(u"&gt;")) {
        *value = u'>';
        return 4;
    }
    if (!text.startsWith(u"&#"))
        return 0;
    char32_t number = 0;
    qsizetype i = 2;
    // Digits are read greedily, up to seven; e.g. "&#8364;" gives 8364 with length 7, while
    // "&#12345678;" stops at the eighth digit, finds no ";" and yields 0.
    while (i < text.size() && i < 2 + 7 && text[i].unicode() >= u'0' && text[i].unicode() <= u'9') {
        number = number * 10 + char32_t(text[i].unicode() - u'0');
        ++i;
    }
    // No digits, text ending before ";", zero, or a value beyond the Unicode range all leave the
    // "&" as a plain character.
    if (i == 2 || i >= text.size() || text[i] != u';' || number == 0 || number > 0x10FFFF)
        return 0;
    *value = number;
    return i + 1;
}

// Reader of the rich form's content: runs of text with one format each.
class RichFormReader
{
public:
    // The reader keeps a reference to the caller's cursor, which must outlive it; text goes in at
    // the cursor's position.
    explicit RichFormReader(QTextCursor &cursor) : m_cursor(cursor) {}

    // Characters collect in m_run until a format switch or the end; anything starting with "<" or
    // "&" that is not a known tag or reference, such as "<i>", goes in literally.
    void read(QStringView content)
    {
        qsizetype i = 0;
        const qsizetype size = content.size();
        while (i < size) {
            const QChar c = content[i];
            if (c == u'<') {
                const QStringView rest = content.mid(i);
                if (rest.startsWith(u"<u>")) {
                    // Tags are switches, not nesting: a second "<u>" or a stray "</u>" leaves the
                    // state as it is, and setFormat then sees no change.
                    setFormat(true, m_bold);
                    i += 3;
                    continue;
                }
                if (rest.startsWith(u"</u>")) {
                    setFormat(false, m_bold);
                    i += 4;
                    continue;
                }
                if (rest.startsWith(u"<b>")) {
                    setFormat(m_underline, true);
                    i += 3;
                    continue;
                }
                if (rest.startsWith(u"</b>")) {
                    setFormat(m_underline, false);
                    i += 4;
                    continue;
                }
                if (rest.startsWith(u"<br>")) {
                    // A line break joins the current run, so it carries that run's format.
                    m_run.append(QChar(QChar::LineSeparator));
                    i += 4;
                    continue;
                }
            } else if (c == u'&') {
                char32_t value = 0;
                const qsizetype length = referenceLength(content.mid(i), &value);
                if (length > 0) {
                    appendCodePoint(value);
                    i += length;
                    continue;
                }
            }
            m_run.append(c);
            ++i;
        }
        // The final run is inserted here; without this call the text after the last format switch
        // would be lost.
        flush();
    }

private:
    void appendCodePoint(char32_t value)
    {
        // Values above 0xFFFF become a surrogate pair; the writer emits each code unit from 256 up
        // on its own, so such a pair arrives as two references, each appended here as one unit.
        if (value <= 0xFFFF) {
            m_run.append(QChar(char16_t(value)));
        } else {
            m_run.append(QChar(QChar::highSurrogate(value)));
            m_run.append(QChar(QChar::lowSurrogate(value)));
        }
    }

    void setFormat(bool underline, bool bold)
    {
        // Only a real change ends the run, so redundant tags do not split the text into extra
        // insertions.
        if (underline == m_underline && bold == m_bold)
            return;
        flush();
        m_underline = underline;
        m_bold = bold;
    }

    void flush()
    {
        if (m_run.isEmpty())
            return;
        // A fresh format per run, so a plain run carries no underline or weight from the run
        // before it.
        QTextCharFormat format;
        if (m_underline)
            format.setFontUnderline(true);
        if (m_bold)
            format.setFontWeight(QFont::Bold);
        m_cursor.insertText(m_run, format);
        m_run.clear();
    }

    QTextCursor &m_cursor;
    QString m_run;
    bool m_underline = false;
    bool m_bold = false;
};

} // namespace

bool isRichUtteranceText(const QString &text)
{
    return text.startsWith(richPrefix);
}

void loadUtteranceText(QTextDocument *document, const QString &text)
{
    if (!document)
        return;
    if (!isRichUtteranceText(text)) {
        document->setPlainText(text);
        return;
    }
    // The prefix is known to be present; the suffix is removed only when it is there, so a text
    // without it still loads.
    QStringView content = QStringView(text).mid(richPrefix.size());
    if (content.endsWith(richSuffix))
        content.chop(richSuffix.size());
    // Undo is switched off while the content is rebuilt and then set back as it was, so loading
    // adds no step to the document's undo stack.
    const bool undoRedo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->setPlainText(QString());
    QTextCursor cursor(document);
    // The empty document's block keeps no format of an earlier content.
    cursor.setBlockCharFormat(QTextCharFormat());
    cursor.beginEditBlock();
    RichFormReader reader(cursor);
    reader.read(content);
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undoRedo);
}

bool isBoldFormat(const QTextCharFormat &format)
{
    // Requiring the property makes a format without an explicit weight count as not bold.
    return format.hasProperty(QTextFormat::FontWeight) && format.intProperty(QTextFormat::FontWeight) > QFont::Normal;
}

bool isUnderlinedFormat(const QTextCharFormat &format)
{
    return format.fontUnderline();
}

namespace {

QString writeContent(const QTextDocument *document, SoftBreaks softBreaks, bool rich)
{
    QString content;
    // Room for the characters plus a few tags.
    content.reserve(document->characterCount() + 16);
    bool underlineOpen = false;
    bool boldOpen = false;
    // Where a bare "&" went into the content.
    QList<qsizetype> ampersands;
    forEachCharacter(document, [&](QChar c, const QTextCharFormat &format) {
        // Soft breaks are dropped only on request; with Keep they go out as "<br>" in the rich
        // form or "\r" in the plain form, like any line separator.
        if (softBreaks == SoftBreaks::Skip && isSoftBreak(c, format))
            return;
        if (!rich) {
            content.append(c);
            return;
        }
        const bool underline = isUnderlinedFormat(format);
        const bool bold = isBoldFormat(format);
        // Tags open and close as the format changes between neighbouring characters, so "ab" with
        // only b underlined gives "a<u>b"; tags still open at the end are closed after the walk.
        if (underline && !underlineOpen) {
            content.append(u"<u>");
            underlineOpen = true;
        } else if (!underline && underlineOpen) {
            content.append(u"</u>");
            underlineOpen = false;
        }
        if (bold && !boldOpen) {
            content.append(u"<b>");
            boldOpen = true;
        } else if (!bold && boldOpen) {
            content.append(u"</b>");
            boldOpen = false;
        }
        if (c == u'<') {
            content.append(u"&lt;");
        } else if (c == u'>') {
            content.append(u"&gt;");
        } else if (isHardBreak(c)) {
            content.append(u"<br>");
        } else if (c.unicode() >= 256) {
            content.append(QStringLiteral("&#%1;").arg(c.unicode()));
        } else {
            // Positions of bare "&" are kept so that, once the whole content exists, the pass
            // below can check what follows each one.
            if (c == u'&')
                ampersands.append(content.size());
            content.append(c);
        }
    });

    if (!rich) {
        // The plain form marks line breaks with "\r", so both separator kinds are mapped to it.
        for (QChar &c : content)
            if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                c = u'\r';
        return content;
    }
    if (boldOpen)
        content.append(u"</b>");
    if (underlineOpen)
        content.append(u"</u>");
    // "&" stays bare, except where what follows it would read as a reference
    // ("&lt;" typed as such): there it is written as the reference "&#38;".
    // From the last one back, so the positions before stay valid.
    for (qsizetype i = ampersands.size() - 1; i >= 0; --i) {
        char32_t value = 0;
        const qsizetype at = ampersands.at(i);
        // E.g. typed "&lt;" is four plain characters whose "&" would decode as "<"; written
        // "&#38;lt;", it reads back as "&" followed by "lt;".
        if (referenceLength(QStringView(content).mid(at), &value) > 0)
            content.replace(at, 1, QStringLiteral("&#38;"));
    }
    return richPrefix + content + richSuffix;
}

} // namespace

QString documentToSimpleHtml(const QTextDocument *document, SoftBreaks softBreaks, SimpleHtmlMode mode)
{
    if (!document)
        return QString();
    // Plain and Rich are used as given; Automatic starts plain and turns rich at the first
    // underlined or bold character.
    bool rich = mode == SimpleHtmlMode::Rich;
    if (mode == SimpleHtmlMode::Automatic) {
        forEachCharacter(document, [&rich](QChar, const QTextCharFormat &format) {
            if (!rich && (isUnderlinedFormat(format) || isBoldFormat(format)))
                rich = true;
        });
    }
    const QString text = writeContent(document, softBreaks, rich);
    // A plain text that begins like the rich form would read as markup: it is
    // stored in the rich form, which keeps its characters.
    if (mode == SimpleHtmlMode::Automatic && !rich && isRichUtteranceText(text))
        return writeContent(document, softBreaks, true);
    return text;
}

const RichTextChar &softBreakMarker()
{
    // Built once, on first use; every soft break that wrapCharList inserts is a copy of this
    // record.
    static const RichTextChar marker = [] {
        RichTextChar record;
        record.character = QChar(QChar::LineSeparator);
        record.format.setProperty(softBreakProperty, softBreakValue);
        record.atCursor = false;
        return record;
    }();
    return marker;
}

bool isSoftBreak(QChar character, const QTextCharFormat &format)
{
    const RichTextChar &marker = softBreakMarker();
    // Both the U+2028 and the property value must match, so a line separator without the property
    // is never taken for a soft break.
    return character == marker.character && format.hasProperty(softBreakProperty)
           && format.intProperty(softBreakProperty) == softBreakValue;
}

RichTextCharList documentToCharList(const QTextDocument *document, const QTextCursor &cursor)
{
    RichTextCharList result;
    if (!document)
        return result;
    const int cursorPosition = cursor.position();
    result.reserve(qMax(0, document->characterCount() - 1));
    int i = 0;
    bool flagged = false;
    forEachCharacter(document, [&](QChar c, const QTextCharFormat &format) {
        // The index counts soft breaks too, so it matches document positions even though those
        // characters are left out of the result.
        const int index = i++;
        if (isSoftBreak(c, format))
            return;
        RichTextChar record{c, format, false};
        // Only the first character at or past the cursor is flagged; with the cursor at the very
        // end, no record is flagged.
        if (!flagged && index >= cursorPosition) {
            record.atCursor = true;
            flagged = true;
        }
        result.append(record);
    });
    return result;
}

RichTextCharList documentCharacters(const QTextDocument *document)
{
    RichTextCharList result;
    if (!document)
        return result;
    result.reserve(qMax(0, document->characterCount() - 1));
    forEachCharacter(document, [&result](QChar c, const QTextCharFormat &format) {
        result.append(RichTextChar{c, format, false});
    });
    return result;
}

RichTextCharList wrapCharList(const RichTextCharList &characters, int maxLineWidth)
{
    // Earlier soft breaks are dropped, so wrapping an already wrapped text starts from unbroken
    // lines.
    RichTextCharList input;
    input.reserve(characters.size());
    for (const RichTextChar &record : characters)
        if (!isSoftBreak(record.character, record.format))
            input.append(record);

    RichTextCharList output;
    // Room for about one soft break per full line.
    output.reserve(input.size() + input.size() / qMax(1, maxLineWidth) + 1);
    RichTextCharList line;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const RichTextChar &record = input.at(i);
        line.append(record);
        // A hard break ends the line at once; the empty line then passes the width check below.
        if (isHardBreak(record.character)) {
            output.append(line);
            line.clear();
        }
        const bool isLast = i + 1 >= input.size();
        // No break is made at the end of the input or just before a hard break, which ends the
        // line anyway.
        if (line.size() < maxLineWidth || isLast || isHardBreak(input.at(i + 1).character))
            continue;
        // A full line that ends on a breakable character is cut right after it.
        if (isBreakAfter(record.character)) {
            line.append(softBreakMarker());
            output.append(line);
            line.clear();
            continue;
        }
        // Otherwise look back for the last breakable character; e.g. width 5 and "ab cdef": at "ab
        // cd" the blank at index 2 is found, "ab " goes out with a soft break, and "cd" carries
        // on, giving "ab ", a break, then "cdef".
        qsizetype k = line.size() - 1;
        while (k >= 0 && !isBreakAfter(line.at(k).character))
            --k;
        if (k >= 0) {
            output.append(line.mid(0, k + 1));
            output.append(softBreakMarker());
            line = line.mid(k + 1);
        } else {
            // No breakable character in the line: the word is cut at the width.
            output.append(line);
            output.append(softBreakMarker());
            line.clear();
        }
    }
    output.append(line);
    return output;
}

void writeCharList(const RichTextCharList &characters, QTextCursor &cursor)
{
    if (characters.isEmpty() || cursor.isNull())
        return;
    cursor.beginEditBlock();
    // Selecting from start to end makes the first inserted run replace the whole content.
    cursor.setPosition(0);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    insertCharacterRuns(characters, 0, characters.size(), cursor);
    cursor.endEditBlock();
}

void insertCharacterRuns(const RichTextCharList &characters, qsizetype from, qsizetype to, QTextCursor &cursor)
{
    if (from >= to)
        return;
    // Runs of one format go in at once; the first insertion replaces the selection.
    QString run;
    // Points into the caller's list, which does not change during the loop.
    const QTextCharFormat *runFormat = nullptr;
    for (qsizetype i = from; i < to; ++i) {
        const RichTextChar &record = characters.at(i);
        if (runFormat && !(record.format == *runFormat)) {
            cursor.insertText(run, *runFormat);
            run.clear();
        }
        run.append(record.character);
        runFormat = &record.format;
    }
    // The last run is written after the loop; from < to ensures runFormat is set here.
    cursor.insertText(run, *runFormat);
}

QString richTextReformat(const QString &text, int maxLineWidth, QCache<QString, QString> *cache)
{
    // The width leads the key, e.g. width 40 and "hi" give "40hi", so one text wrapped at two
    // widths is cached twice.
    const QString key = QString::number(maxLineWidth) + text;
    if (cache) {
        if (const QString *cached = cache->object(key))
            return *cached;
    }
    QTextDocument document;
    loadUtteranceText(&document, text);
    QTextCursor cursor(&document);
    cursor.setPosition(0);
    // The cursor sits at 0 while the list is built; writeCharList then replaces the whole document
    // through that same cursor.
    writeCharList(wrapCharList(documentToCharList(&document, cursor), maxLineWidth), cursor);
    // Soft breaks are kept, so in the result they are ordinary line breaks: "<br>" or "\r".
    const QString result = documentToSimpleHtml(&document, SoftBreaks::Keep, SimpleHtmlMode::Automatic);
    // The cache takes ownership of the new string; with a cost of 1 per entry, its limit is a
    // count of entries.
    if (cache)
        cache->insert(key, new QString(result), 1);
    return result;
}

int richTextLineCount(const QString &text)
{
    // In the rich form every "<" of the text itself is escaped, so each "<br" is a break tag; e.g.
    // "<body>a<br>b</body>" gives 2.
    if (isRichUtteranceText(text))
        return int(text.count(QStringLiteral("<br"))) + 1;
    // Plain texts count "\n" when they have any, otherwise "\r"; "a\rb\rc" gives 3.
    if (text.contains(u'\n'))
        return int(text.count(u'\n')) + 1;
    return int(text.count(u'\r')) + 1;
}
