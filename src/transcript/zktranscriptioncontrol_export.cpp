// The transcript's ways out: CSV file and clipboard text, XLSX workbook, HTML
// table and aligned text on the clipboard.

#include "zktranscriptioncontrol.h"

#include "zkactions.h"
#include "zkcsvfile.h"
#include "zkdialogpaths.h"
#include "zklogstream.h"
#include "zkmessagebox.h"
#include "zktimeline.h"
#include "zktranscriptmodel.h"
#include "zktranscriptview.h"
#include "zkutils.h"
#include "zkutterance.h"
#include "zkutterancetext.h"
#include "zkxlsxwriter.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

// The body tags that withoutBodyTags strips from rich-form text before it goes inside a table cell
// or a text line, and the line break tag that htmlCellText and both tables write.
const QString bodyOpenTag = QStringLiteral("<body>");
const QString bodyCloseTag = QStringLiteral("</body>");
const QString lineBreakTag = QStringLiteral("<br>");
// The name of the workbook's only worksheet, and the font that every text format of the workbook
// sets.
const char *const sheetName = "Transcription";
const char *const sheetFont = "Courier";
constexpr lxw_color_t headerFill = 0xC0C0C0; // the framework's light gray
// Widths of the Line, Speaker, Start Time and End Time columns (0 to 3) and of the Text column;
// the columns after Text, up to lastFormattedColumn, keep the library's default width but still
// get the text format.
constexpr double narrowColumnWidth = 20;
constexpr double textColumnWidth = 100;
constexpr lxw_col_t textColumn = 4;
constexpr lxw_col_t lastFormattedColumn = 9;

// The characters that end a display line in the exports: CR, LF and the Unicode line and paragraph
// separators.
bool isLineBreak(QChar ch)
{
    return ch == u'\r' || ch == u'\n' || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator;
}

// Escapes only the three characters that would start a tag or an entity, and leaves quotes as they
// are; for example "a<b & c" becomes "a&lt;b &amp; c".
QString escapeMarkup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar ch : text) {
        if (ch == u'<')
            escaped += QStringLiteral("&lt;");
        else if (ch == u'>')
            escaped += QStringLiteral("&gt;");
        else if (ch == u'&')
            escaped += QStringLiteral("&amp;");
        else
            escaped += ch;
    }
    return escaped;
}

// Removes every occurrence of both tags, so the inner markup of the rich form can be placed inside
// a table cell or a text line.
QString withoutBodyTags(QString text)
{
    text.remove(bodyOpenTag);
    text.remove(bodyCloseTag);
    return text;
}

// The stored text as plain text: formatting dropped, line breaks as "\r".
QString plainUtteranceText(const QString &text)
{
    QTextDocument document;
    loadUtteranceText(&document, text);
    return documentToSimpleHtml(&document, SoftBreaks::Keep, SimpleHtmlMode::Plain);
}

// A speaker as the CSV text writes it: its line breaks (CR LF, CR or LF)
// as "\r", like those of the text beside it: a speaker read back from the
// file is written the same way again.
QString csvSpeaker(QString speaker)
{
    // CR LF is folded first, because replacing LF first would turn each CR LF into two CRs. For
    // example, "A\r\nB" and "A\nB" both become "A\rB".
    speaker.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    speaker.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return speaker;
}

// One stretch of a display line with one formatting.
struct TextRun
{
    QString text;
    bool bold = false;
    bool underline = false;
};

using DisplayLine = QList<TextRun>;

// The display lines of a stored text, each as its runs; a run that goes on
// over a line break keeps its formatting on the next line.
QList<DisplayLine> displayLineRuns(const QString &text)
{
    QTextDocument document;
    loadUtteranceText(&document, text);
    const RichTextCharList characters = documentToCharList(&document, QTextCursor(&document));
    // Starts with one empty line. A text without breaks therefore gives one line, an empty text
    // gives one empty line, and a trailing break leaves an empty last line.
    QList<DisplayLine> lines(1);
    for (const RichTextChar &character : characters) {
        if (isLineBreak(character.character)) {
            lines.append(DisplayLine());
            continue;
        }
        const bool bold = isBoldFormat(character.format);
        const bool underline = isUnderlinedFormat(character.format);
        DisplayLine &line = lines.last();
        // Neighbouring characters with the same bold and underline join one run, and a change in
        // either starts a new run; "ab" with only b bold gives the runs "a" and "b" (bold).
        if (!line.isEmpty() && line.last().bold == bold && line.last().underline == underline)
            line.last().text += character.character;
        else
            line.append(TextRun{QString(character.character), bold, underline});
    }
    return lines;
}

// The formats of one workbook. libxlsxwriter shares a format object between
// every cell that uses it, so each combination is an object of its own.
struct SheetFormats
{
    lxw_format *header = nullptr;
    lxw_format *headerLeft = nullptr;
    lxw_format *text = nullptr;
    lxw_format *merge = nullptr;
    std::array<lxw_format *, 4> runs{}; // by bold + 2 * underline

    // Every format is added to the given workbook. header and headerLeft differ only in horizontal
    // alignment, text sets only the font, and merge also aligns to the top, so a merged cell's
    // value sits level with the first line of its utterance.
    explicit SheetFormats(lxw_workbook *workbook)
    {
        header = headerFormat(workbook, LXW_ALIGN_CENTER);
        headerLeft = headerFormat(workbook, LXW_ALIGN_LEFT);
        text = workbook_add_format(workbook);
        format_set_font_name(text, sheetFont);
        merge = workbook_add_format(workbook);
        format_set_font_name(merge, sheetFont);
        format_set_align(merge, LXW_ALIGN_VERTICAL_TOP);
        // The four run formats cover every bold and underline combination: kind 0 is neither, 1 is
        // bold, 2 is underlined and 3 is both.
        for (int kind = 0; kind < 4; ++kind) {
            lxw_format *format = workbook_add_format(workbook);
            format_set_font_name(format, sheetFont);
            if (kind & 1)
                format_set_bold(format);
            if (kind & 2)
                format_set_underline(format, LXW_UNDERLINE_SINGLE);
            runs[size_t(kind)] = format;
        }
    }

    lxw_format *run(const TextRun &textRun) const
    {
        // The index is built the same way the constructor filled the array: bold adds 1 and
        // underline adds 2, so a bold underlined run takes runs[3].
        return runs[size_t((textRun.bold ? 1 : 0) + (textRun.underline ? 2 : 0))];
    }

    static lxw_format *headerFormat(lxw_workbook *workbook, uint8_t alignment)
    {
        lxw_format *format = workbook_add_format(workbook);
        format_set_bold(format);
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, headerFill);
        format_set_align(format, alignment);
        // Vertical and horizontal alignment are separate settings, so this second call adds to the
        // first instead of replacing it.
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        return format;
    }
};

void writeString(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const QString &text, lxw_format *format)
{
    // The library takes UTF-8 text; the temporary byte array lives until the call returns.
    worksheet_write_string(sheet, row, column, text.toUtf8().constData(), format);
}

// One display line into the Text cell: two or more runs as a rich string, one
// run as a string in that run's format; empty runs are left out.
void writeLine(lxw_worksheet *sheet, lxw_row_t row, const DisplayLine &line, const SheetFormats &formats)
{
    // The UTF-8 bytes are kept in texts so that the char pointers handed to the library stay valid
    // until the write call returns.
    QList<QByteArray> texts;
    std::vector<lxw_rich_string_tuple> fragments;
    std::vector<lxw_format *> fragmentFormats;
    for (const TextRun &run : line) {
        if (run.text.isEmpty())
            continue;
        texts << run.text.toUtf8();
        fragmentFormats.push_back(formats.run(run));
    }
    // A line made only of empty runs, such as an empty line, writes no Text cell; the caller still
    // numbers that sheet row.
    if (texts.isEmpty())
        return;
    // A single run is written as a plain string in that run's format rather than as a rich string.
    if (texts.size() == 1) {
        worksheet_write_string(sheet, row, textColumn, texts.first().constData(), fragmentFormats.front());
        return;
    }
    fragments.resize(size_t(texts.size()));
    std::vector<lxw_rich_string_tuple *> pointers;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        fragments[size_t(i)].format = fragmentFormats[size_t(i)];
        fragments[size_t(i)].string = const_cast<char *>(texts.at(i).constData());
        pointers.push_back(&fragments[size_t(i)]);
    }
    // The fragment list handed to the library ends with a null pointer.
    pointers.push_back(nullptr);
    worksheet_write_rich_string(sheet, row, textColumn, pointers.data(), nullptr);
}

// A name beside the target that no file has.
QString temporarySibling(const QString &path)
{
    QString candidate;
    // Draws again until a free name turns up. For example, the random value 42 for the target
    // out.xlsx gives out.xlsx.0000002a.part: hexadecimal, padded to eight digits.
    do {
        candidate = QStringLiteral("%1.%2.part").arg(path).arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                  QLatin1Char('0'));
    } while (QFileInfo::exists(candidate));
    return candidate;
}

// Replaces the target by the written file in one step, once the written
// file has reached the disk. reason receives why it failed.
bool replaceFile(const QString &writtenPath, const QString &targetPath, QString *reason)
{
    // errno is cleared so that a failure reports the error of the sync itself, not an earlier one.
    errno = 0;
    if (!syncFileToDisk(writtenPath)) {
        *reason = qt_error_string(errno);
        return false;
    }
    // The error_code overload of rename reports failure in error instead of throwing. The names go
    // through QFile::encodeName to match the local file system's encoding.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(writtenPath).toStdString()),
                            std::filesystem::path(QFile::encodeName(targetPath).toStdString()), error);
    if (error)
        *reason = QString::fromLocal8Bit(error.message());
    return !error;
}

} // namespace

QString ZKTranscriptionControl::buildCsvText(const ZKProject::TimelineGroup *timelines,
                                             const QStringList &utteranceIds)
{
    // Without a group, or without a timeline of the current user, there is nothing to export and
    // the text is empty.
    const ZKProject::Timeline *own = timelines ? timelines->currentUserTimeline() : nullptr;
    if (!own)
        return QString();
    QList<ZKProject::Utterance *> utterances;
    if (utteranceIds.isEmpty()) {
        // The user's own view without the "Show hidden utterances" switch.
        utterances = timelines->utterances(own->hiddenUtteranceUsers(), own->hiddenUtteranceIds(), false);
        std::sort(utterances.begin(), utterances.end(), ZKTranscriptModel::lessInRowOrder);
    } else {
        // Given ids keep the caller's order, and an id that matches no utterance is skipped.
        for (const QString &id : utteranceIds)
            if (auto *utterance = qobject_cast<ZKProject::Utterance *>(timelines->findNode(ZKProject::Id(id))))
                utterances << utterance;
    }
    QString csv;
    // One row per utterance, with the columns speaker, start, end and the text as plain text, in
    // that order.
    for (const ZKProject::Utterance *utterance : std::as_const(utterances))
        csv += ZKCsvFile::formatRow({csvSpeaker(utterance->speaker()), formatTime(utterance->start(), true),
                                     formatTime(utterance->end(), true), plainUtteranceText(utterance->text())});
    return csv;
}

bool ZKTranscriptionControl::buildTranscriptSheet(const QString &path, const QVector<ZKTranscriptRow> &rows,
                                                  QString *reason)
{
    // why collects the reason on both failure paths. failWith passes it on when the caller asked
    // for a reason, and yields false.
    QString why;
    const auto failWith = [&](const QString &text) {
        if (reason)
            *reason = text;
        return false;
    };
    // No rows means nothing is written and no reason is given.
    if (rows.isEmpty())
        return false;
    // Written beside the target and moved over it when complete: a failed
    // export leaves an earlier file as it was.
    const QString partPath = temporarySibling(path);
    ZKXlsxWorkbookPtr workbook(workbook_new(QFile::encodeName(partPath).constData()));
    if (!workbook)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(workbook.get(), sheetName);
    if (!sheet)
        return false;
    const SheetFormats formats(workbook.get());

    // Row 0 is the header. The Text title is left-aligned like the text under it, and the other
    // titles are centred.
    writeString(sheet, 0, 0, tr("Line"), formats.header);
    writeString(sheet, 0, 1, tr("Speaker"), formats.header);
    writeString(sheet, 0, 2, tr("Start Time"), formats.header);
    writeString(sheet, 0, 3, tr("End Time"), formats.header);
    writeString(sheet, 0, textColumn, tr("Text"), formats.headerLeft);

    lxw_row_t sheetRow = 1;
    // lineNumber counts display lines across all rows, not utterances. It is a double because
    // worksheet_write_number takes one.
    double lineNumber = 1;
    // Each utterance takes one sheet row per display line. An utterance of three lines that starts
    // at sheet row 5 fills rows 5 to 7, numbers them with the next three line numbers and merges
    // its Speaker, Start and End cells over rows 5 to 7.
    for (const ZKTranscriptRow &row : rows) {
        const QList<DisplayLine> lines = displayLineRuns(row.text);
        const lxw_row_t firstRow = sheetRow;
        const QString start = formatTime(row.start, true);
        const QString end = formatTime(row.end, true);
        for (const DisplayLine &line : lines) {
            writeLine(sheet, sheetRow, line, formats);
            worksheet_write_number(sheet, sheetRow, 0, lineNumber, nullptr);
            ++lineNumber;
            ++sheetRow;
        }
        if (lines.size() > 1) {
            // The merge writes the first cell's value itself, in the merge format.
            const lxw_row_t lastRow = sheetRow - 1;
            worksheet_merge_range(sheet, firstRow, 1, lastRow, 1, row.speaker.toUtf8().constData(), formats.merge);
            worksheet_merge_range(sheet, firstRow, 2, lastRow, 2, start.toUtf8().constData(), formats.merge);
            worksheet_merge_range(sheet, firstRow, 3, lastRow, 3, end.toUtf8().constData(), formats.merge);
        } else {
            // A single-line utterance writes its cells directly. The time cells carry no format of
            // their own; the column settings below give them the text format.
            writeString(sheet, firstRow, 1, row.speaker, formats.text);
            writeString(sheet, firstRow, 2, start, nullptr);
            writeString(sheet, firstRow, 3, end, nullptr);
        }
    }

    // Column formats also reach cells written without a format, and empty cells, so the whole area
    // up to lastFormattedColumn shows in the sheet font.
    worksheet_set_column(sheet, 0, 3, narrowColumnWidth, formats.text);
    worksheet_set_column(sheet, textColumn, textColumn, textColumnWidth, formats.text);
    worksheet_set_column(sheet, textColumn + 1, lastFormattedColumn, LXW_DEF_COL_WIDTH, formats.text);

    // The library writes the file only here; a write it could not complete
    // leaves the system's reason in errno.
    errno = 0;
    // release() hands the workbook to workbook_close, so the holder no longer owns it and will not
    // free it a second time.
    const lxw_error result = workbook_close(workbook.release());
    if (result != LXW_NO_ERROR) {
        // A system error from the write takes precedence over the library's general error text.
        why = errno != 0 ? qt_error_string(errno) : QString::fromLatin1(lxw_strerror(result));
        ZKLOG_WARNING(0) << "Transcript workbook not written:" << lxw_strerror(result) << why;
        // The partial file is removed on either failure, so no .part file is left beside the
        // target.
        QFile::remove(partPath);
        return failWith(why);
    }
    // Only now does the complete workbook replace the target; until this point an earlier file at
    // path stays untouched.
    if (!replaceFile(partPath, path, &why)) {
        ZKLOG_WARNING(0) << "Transcript workbook not written:" << path << why;
        QFile::remove(partPath);
        return failWith(why);
    }
    return true;
}

QString ZKTranscriptionControl::htmlCellText(const QString &text)
{
    // A plain text is text, not markup.
    const QString source = isRichUtteranceText(text) ? withoutBodyTags(text) : escapeMarkup(text);
    QString html;
    html.reserve(source.size());
    // Each line-break character becomes a <br>. Characters up to U+00FF are kept as they are, and
    // the rest become numeric references: é (233) stays, while € (U+20AC) becomes &#8364;.
    for (const QChar ch : source) {
        if (isLineBreak(ch))
            html += lineBreakTag;
        else if (ch.unicode() < 256)
            html += ch;
        else
            html += QStringLiteral("&#%1;").arg(ch.unicode());
    }
    return html;
}

QString ZKTranscriptionControl::buildHtmlTable(const QVector<ZKTranscriptRow> &rows, const QString &fontFamily,
                                               bool withLineNumbers, bool withHeader)
{
    // Without a font family no font tag is written, and each cell's content stands bare.
    const QString fontOpen = fontFamily.isEmpty() ? QString() : QStringLiteral("<font face='%1'>").arg(fontFamily);
    const QString fontClose = fontFamily.isEmpty() ? QString() : QStringLiteral("</font>");
    QString html = QStringLiteral("<body><table border='1' cellspacing='0'>");
    if (withHeader) {
        html += QStringLiteral("<tr>");
        // With line numbers, the header gets a leading # column to match the number cell of each
        // row.
        QStringList titles;
        if (withLineNumbers)
            titles << QStringLiteral("#");
        titles << QStringLiteral("Start") << QStringLiteral("End") << QStringLiteral("Speaker")
               << QStringLiteral("Text");
        for (const QString &title : std::as_const(titles))
            html += QStringLiteral("<td><b>%1%2%3</b></td>").arg(fontOpen, title, fontClose);
        html += QStringLiteral("</tr>");
    }
    const QString cell = QStringLiteral("<td valign='top'>%1%2%3</td>");
    for (const ZKTranscriptRow &row : rows) {
        html += QStringLiteral("<tr>");
        if (withLineNumbers) {
            QStringList numbers;
            // A row's numbers run from firstLine to firstLine + lineCount - 1, one per display
            // line, stacked with <br>; firstLine 4 and lineCount 3 give 4<br>5<br>6.
            for (int line = row.firstLine; line < row.firstLine + row.lineCount; ++line)
                numbers << QString::number(line);
            html += QStringLiteral("<td valign='top' align='right'>%1%2%3</td>")
                        .arg(fontOpen, numbers.join(lineBreakTag), fontClose);
        }
        html += cell.arg(fontOpen, formatTime(row.start, false), fontClose);
        html += cell.arg(fontOpen, formatTime(row.end, false), fontClose);
        // The speaker is escaped as plain text, while the utterance text goes through
        // htmlCellText, which keeps the rich markup.
        html += cell.arg(fontOpen, row.speaker.toHtmlEscaped(), fontClose);
        html += cell.arg(fontOpen, htmlCellText(row.text), fontClose);
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table></body>");
    return html;
}

QString ZKTranscriptionControl::buildPlainTextTable(const QVector<ZKTranscriptRow> &rows,
                                                    const QString &fontFamily, bool withLineNumbers,
                                                    bool withHeader)
{
    // A cell's value as it counts for the column width, and whether it is
    // text that still needs escaping (rich-form lines are markup already).
    struct Cell
    {
        QString value;
        bool escape = true;
    };
    // table holds every output line as a list of its cells; an utterance of several lines adds
    // several entries.
    QList<QList<Cell>> table;
    if (withHeader) {
        QList<Cell> header;
        if (withLineNumbers)
            header << Cell{QStringLiteral("#")};
        header << Cell{QStringLiteral("Start")} << Cell{QStringLiteral("End")} << Cell{QStringLiteral("Speaker")}
               << Cell{QStringLiteral("Text")};
        table << header;
    }
    for (const ZKTranscriptRow &row : rows) {
        const bool rich = isRichUtteranceText(row.text);
        QStringList lines;
        if (rich) {
            // Rich text is split at its <br> tags, and plain text at each CR and each LF
            // character.
            lines = withoutBodyTags(row.text).split(lineBreakTag);
        } else {
            static const QRegularExpression breaks(QStringLiteral("[\r\n]"));
            lines = row.text.split(breaks);
        }
        for (qsizetype j = 0; j < lines.size(); ++j) {
            QList<Cell> cells;
            if (withLineNumbers)
                cells << Cell{QString::number(row.firstLine + j)};
            // Only the first line of an utterance carries its times and speaker. Later lines get
            // empty cells, which are padded to the column width so the text stays aligned.
            if (j == 0)
                cells << Cell{formatTime(row.start, true)} << Cell{formatTime(row.end, true)} << Cell{row.speaker};
            else
                cells << Cell{} << Cell{} << Cell{};
            cells << Cell{lines.at(j), !rich};
            table << cells;
        }
    }

    // widths[c] is the longest value in column c over all lines, measured before escaping.
    QList<qsizetype> widths;
    for (const QList<Cell> &cells : std::as_const(table)) {
        for (qsizetype column = 0; column < cells.size(); ++column) {
            if (widths.size() <= column)
                widths << 0;
            widths[column] = qMax(widths.at(column), cells.at(column).value.size());
        }
    }

    QString html = QStringLiteral("<body>");
    if (!fontFamily.isEmpty())
        html += QStringLiteral("<font face='%1'>").arg(fontFamily);
    for (qsizetype index = 0; index < table.size(); ++index) {
        const QList<Cell> &cells = table.at(index);
        QString line;
        for (qsizetype column = 0; column < cells.size(); ++column) {
            const Cell &cell = cells.at(column);
            const qsizetype padding = widths.at(column) - cell.value.size();
            const QString value = cell.escape ? escapeMarkup(cell.value) : cell.value;
            const QString pad(padding, QLatin1Char(' '));
            const bool numberColumn = withLineNumbers && column == 0;
            line += (numberColumn ? pad + value : value + pad) + QLatin1Char(' ');
        }
        // The trailing padding is dropped, then every space becomes &nbsp;, so the HTML keeps the
        // alignment instead of collapsing runs of spaces.
        line = trimRight(line);
        line.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
        if (withHeader && index == 0)
            html += QStringLiteral("<b>") + line + QStringLiteral("</b><br>\n");
        else
            html += line + QStringLiteral("<br>\n");
    }
    if (!fontFamily.isEmpty())
        html += QStringLiteral("</font>");
    html += QStringLiteral("</body>");
    return html;
}

QString ZKTranscriptionControl::plainTextOfHtml(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return documentToSimpleHtml(&document, SoftBreaks::Keep, SimpleHtmlMode::Plain);
}

void ZKTranscriptionControl::putHtmlOnClipboard(const QString &html, const QString &text)
{
    // The clipboard takes ownership of the mime data. A null text leaves out the plain-text form,
    // so only HTML is offered.
    auto *data = new QMimeData;
    data->setHtml(html);
    if (!text.isNull())
        data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);
}

QString ZKTranscriptionControl::projectTitle() const
{
    return m_projectNode ? m_projectNode->title() : QString();
}

QWidget *ZKTranscriptionControl::dialogParent() const
{
    return window();
}

void ZKTranscriptionControl::exportTranscriptCSV()
{
    const QString filter = tr("CSV Files (*.csv)");
    // An empty path ends the export with nothing written.
    const QString path = getSaveFilePath(dialogParent(), QString(), suggestedFileName(projectTitle(), filter), filter);
    if (path.isEmpty())
        return;
    // An earlier file stays as it was unless the whole export reached the disk.
    QString reason;
    if (!writeFile(path, buildCsvText(m_timelines, {}).toUtf8(), &reason)) {
        showMessage(tr("Failed to export transcript!\nFile name:") + QLatin1Char(' ') + path + QStringLiteral("\n\n")
                        + reason,
                    QString(), 1);
    }
}

void ZKTranscriptionControl::exportTranscriptXLSX()
{
    const QString filter = tr("XLSX Files (*.xlsx)");
    const QString path = getSaveFilePath(dialogParent(), QString(), suggestedFileName(projectTitle(), filter), filter);
    if (path.isEmpty())
        return;
    QString reason;
    if (!buildTranscriptSheet(path, transcriptRows(), &reason)) {
        QString text = tr("Failed to export transcript!\nFile name:") + QLatin1Char(' ') + path;
        // A reason can be empty, as with no rows or a workbook the library could not create, so it
        // is added only when there is one.
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        showMessage(text, QString(), 1);
    }
}

void ZKTranscriptionControl::copyTranscriptToClipboardCSV()
{
    // Copies the whole visible transcript, not the selection, in the same form the CSV export
    // writes.
    QGuiApplication::clipboard()->setText(buildCsvText(m_timelines, {}));
    showMessage(tr("Transcriptions are copied to clipboard in CSV format"), QString(), 1);
}

void ZKTranscriptionControl::copyTranscriptToClipboardHTML()
{
    // Line numbers and header are both on, and the copy is offered as HTML only.
    putHtmlOnClipboard(buildHtmlTable(transcriptRows(), QStringLiteral("Courier New"), true, true), QString());
    showMessage(tr("Transcriptions are copied to clipboard as HTML Table"), QString(), 1);
}

void ZKTranscriptionControl::copyTranscriptToClipboardHTMLText()
{
    const QString html = buildPlainTextTable(transcriptRows(), QStringLiteral("Courier New"), true, true);
    // This copy offers both forms: the HTML, and its text with "\r" line ends.
    putHtmlOnClipboard(html, plainTextOfHtml(html));
    showMessage(tr("Transcriptions are copied to clipboard as plain text"), QString(), 1);
}
