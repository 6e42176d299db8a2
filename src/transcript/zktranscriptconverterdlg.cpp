/*
 * Turns a CSV transcript into timed utterances. loadFile reads the records through
 * ZKTranscriptCsvReader, shows them raw, guesses a column mapping from what the cells hold and
 * previews the decoding. The spin boxes are the live mapping, 1-based with 0 for none: setMapping
 * writes them, and readMappingFromSpinBoxes reads them back before each decoding, so edits count
 * without a separate apply step. decodeRows builds m_decodedRows from m_rawRows, expands
 * one-letter speakers and fills missing ends, and updateNotes then explains what was left out.
 * Accepting decodes once more and keeps the dialog open while nothing decodes.
 */
#include "zktranscriptconverterdlg.h"

#include "ui_zktranscriptconverterdlg.h"
#include "zkmessagebox.h"
#include "zktranscriptcsvreader.h"
#include "zkutils.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

namespace {

// Pixel height given to every row of both tables, raw and decoded.
constexpr int tableRowHeight = 20;
// Cap, in pixels, on a column widened to fit its contents, so one long text cell cannot push the
// other columns out of view.
constexpr int maximumColumnWidth = 500;
// Shares of a column's cells that decide its role.
constexpr double typedShare = 0.8;
// Under 20% empty cells lets a column without times or numbers be speaker or text; with 10 rows, 2
// empty cells (0.2) already rule it out.
constexpr double emptyShare = 0.2;
// A speaker column may have a space in under 2% of its cells: with 100 rows one spaced cell passes
// (0.01), two do not (0.02).
constexpr double spacedShare = 0.02;
// Lines listed in a note before the rest is only counted.
constexpr int listedLines = 5;

// Empty for a column outside the record, which covers the -1 of an unmapped role and records
// shorter than the widest one.
QString cellAt(const QStringList &cells, int column)
{
    return column >= 0 && column < cells.size() ? cells.at(column) : QString();
}

// Fits every column to its contents first, then trims only those wider than maximumColumnWidth.
void limitColumnWidths(QTableWidget *table)
{
    table->resizeColumnsToContents();
    for (int column = 0; column < table->columnCount(); ++column)
        if (table->columnWidth(column) > maximumColumnWidth)
            table->setColumnWidth(column, maximumColumnWidth);
}

// Reuses the item already at the cell; after QTableWidget::clear() there is none, so a new one is
// made and handed to the table.
void setCell(QTableWidget *table, int row, int column, const QString &text)
{
    QTableWidgetItem *item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    item->setText(text);
}

} // namespace

ZKTranscriptConverterDlg::ZKTranscriptConverterDlg(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ZKTranscriptConverterDlg>())
{
    m_ui->setupUi(this);
    translateButtonBox(m_ui->buttonBox);
    setWindowTitle(tr("Import Transcript Dialog"));
    // The speaker widgets appear only once decodeRows finds a row naming speakers.
    m_ui->la_speakers->setVisible(false);
    m_ui->le_speakers->setVisible(false);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &ZKTranscriptConverterDlg::onAccepted);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Any change of a column index greys or enables its label at once; the preview itself waits
    // for the preview button or acceptance.
    for (QSpinBox *spinBox : {m_ui->sb_start, m_ui->sb_end, m_ui->sb_duration, m_ui->sb_speaker, m_ui->sb_text})
        connect(spinBox, &QSpinBox::valueChanged, this, &ZKTranscriptConverterDlg::updateLabelStates);
    connect(m_ui->btn_preview, &QPushButton::clicked, this, &ZKTranscriptConverterDlg::onRefreshPreviewClicked);
    // Notes stay hidden until updateNotes has something to say.
    m_ui->la_notes->setVisible(false);
    // Sets the labels for the starting values, since no valueChanged has fired yet.
    updateLabelStates();
}

ZKTranscriptConverterDlg::~ZKTranscriptConverterDlg() = default;

void ZKTranscriptConverterDlg::showEvent(QShowEvent *event)
{
    Q_UNUSED(event)
    // A question found while loading comes once the dialog is on screen.
    if (!m_pendingQuestion.isEmpty()) {
        // A zero-length timer lets the message open after the dialog is on screen. The question is
        // cleared before asking, so a second show does not repeat it, and it is skipped if the
        // dialog was hidden meanwhile.
        QTimer::singleShot(0, this, [this] {
            const QString question = m_pendingQuestion;
            m_pendingQuestion.clear();
            if (!question.isEmpty() && isVisible())
                showMessage(question, QString(), 1);
        });
    }
}

bool ZKTranscriptConverterDlg::loadFile(const QString &path)
{
    // State from an earlier file is cleared first, so a failed read leaves no stale rows behind.
    m_filePath = QFileInfo(path).absoluteFilePath();
    m_rawRows.clear();
    m_rawLines.clear();
    m_unclosedQuoteLines.clear();
    m_columnCount = 0;
    ZKTranscriptCsvReader::Table table;
    if (ZKTranscriptCsvReader::readFile(m_filePath, &table)) {
        m_rawRows = table.records;
        m_rawLines = table.lines;
        m_unclosedQuoteLines = table.unclosedQuoteLines;
        // Records can differ in length; the widest one sets the raw table's column count.
        for (const QStringList &cells : std::as_const(m_rawRows))
            m_columnCount = qMax(m_columnCount, int(cells.size()));
    }
    m_rowCount = int(m_rawRows.size());
    // A failed read and a file without records both end here, with nothing shown.
    if (m_rawRows.isEmpty())
        return false;
    // Order matters: guessColumns fills the spin boxes that refreshPreview reads. askLater holds
    // back a question about a missing column until showEvent, since the dialog is not yet shown.
    showRawRows();
    guessColumns();
    refreshPreview(true);
    return true;
}

int ZKTranscriptConverterDlg::lineOfRow(int row) const
{
    // Falls back to row + 1 when no line was recorded for the row.
    return m_rawLines.value(row, row + 1);
}

void ZKTranscriptConverterDlg::showRawRows()
{
    QTableWidget *table = m_ui->tw_raw;
    table->clear();
    table->setColumnCount(m_columnCount);
    // Short records leave their trailing cells without items.
    table->setRowCount(m_rowCount);
    for (int row = 0; row < m_rowCount; ++row) {
        const QStringList &cells = m_rawRows.at(row);
        for (int column = 0; column < cells.size(); ++column)
            setCell(table, row, column, cells.at(column));
        table->setRowHeight(row, tableRowHeight);
    }
    limitColumnWidths(table);
}

void ZKTranscriptConverterDlg::guessColumns()
{
    QList<ColumnStats> stats(m_columnCount);
    for (const QStringList &cells : std::as_const(m_rawRows)) {
        for (int column = 0; column < cells.size() && column < m_columnCount; ++column) {
            const QString cell = cells.at(column).trimmed();
            ColumnStats &columnStats = stats[column];
            columnStats.longestLength = qMax(columnStats.longestLength, int(cell.size()));
            if (cell.isEmpty())
                ++columnStats.emptyCells;
            // Only times above zero count, so a column of 0:00 cells is not taken for times.
            if (ZKTranscriptCsvReader::readTime(cell) > 0)
                ++columnStats.timeCells;
            if (ZKTranscriptCsvReader::readNumber(cell, nullptr))
                ++columnStats.numberCells;
            if (cell.contains(QLatin1Char(' ')))
                ++columnStats.spacedCells;
        }
    }

    ColumnMapping mapping;
    // Shares divide by all rows: cells missing from short records count against the time and
    // number shares, but not as empty.
    const double rows = m_rowCount;
    QList<int> numberColumns;
    // rows > 0 keeps the divisions off zero, since guessColumns is public and may run without
    // records.
    for (int column = 0; column < m_columnCount && rows > 0; ++column) {
        const ColumnStats &columnStats = stats.at(column);
        // The first time column is the start, and every later one overwrites end: with times in
        // columns 0, 2 and 3, the end is column 3.
        if (columnStats.timeCells / rows > typedShare) {
            if (mapping.start < 0)
                mapping.start = column;
            else
                mapping.end = column;
        } else if (columnStats.numberCells / rows > typedShare) {
            // Each number column overwrites duration, so the last one wins; all are kept in order
            // for the fallback below.
            mapping.duration = column;
            numberColumns << column;
        } else if (columnStats.numberCells == 0 && columnStats.timeCells == 0
                   && columnStats.emptyCells / rows < emptyShare) {
            // The first text-like column with almost no spaces becomes the speaker; every other
            // one overwrites text, so the last such column wins.
            if (mapping.speaker < 0 && columnStats.spacedCells / rows < spacedShare)
                mapping.speaker = column;
            else
                mapping.text = column;
        }
    }
    // Without times, numbers are seconds: start, end and duration in the
    // order of their columns.
    if (mapping.start < 0 && !numberColumns.isEmpty()) {
        // With numbers only in columns 1 and 2, this gives start 1, end 2 and duration -1,
        // replacing the duration 2 set in the loop.
        mapping.start = numberColumns.value(0, -1);
        mapping.end = numberColumns.value(1, -1);
        mapping.duration = numberColumns.value(2, -1);
    }
    // Writing the spin boxes also fires their valueChanged, which updates the labels.
    setMapping(mapping);
}

void ZKTranscriptConverterDlg::setMapping(const ColumnMapping &mapping)
{
    m_mapping = mapping;
    // An unmapped -1 shows as 0.
    m_ui->sb_start->setValue(mapping.start + 1);
    m_ui->sb_end->setValue(mapping.end + 1);
    m_ui->sb_duration->setValue(mapping.duration + 1);
    m_ui->sb_speaker->setValue(mapping.speaker + 1);
    m_ui->sb_text->setValue(mapping.text + 1);
}

void ZKTranscriptConverterDlg::readMappingFromSpinBoxes()
{
    // defaultUtteranceLength has no spin box and keeps its value.
    m_mapping.start = m_ui->sb_start->value() - 1;
    m_mapping.end = m_ui->sb_end->value() - 1;
    m_mapping.duration = m_ui->sb_duration->value() - 1;
    m_mapping.speaker = m_ui->sb_speaker->value() - 1;
    m_mapping.text = m_ui->sb_text->value() - 1;
}

bool ZKTranscriptConverterDlg::rowToUtterance(int row, DecodedRow &record) const
{
    // The record is marked invalid first, so every early return leaves it unusable.
    record.valid = false;
    if (row < 0 || row >= m_rawRows.size())
        return false;
    const QStringList &cells = m_rawRows.at(row);
    if (cells.isEmpty())
        return false;
    record.row = row;
    record.line = lineOfRow(row);
    // readSeconds gives -1 for an unreadable cell, an unmapped column or a missing cell, and such
    // a row ends up invalid below.
    record.start = ZKTranscriptCsvReader::readSeconds(cellAt(cells, m_mapping.start));
    if (m_mapping.speaker >= 0)
        record.speaker = cellAt(cells, m_mapping.speaker);
    record.text = cellAt(cells, m_mapping.text);
    // A mapped duration takes precedence over an end column. An unreadable duration counts as 0:
    // start 12.5 with "abc" gives end 12.5.
    if (m_mapping.duration >= 0) {
        double duration = 0;
        if (!ZKTranscriptCsvReader::readNumber(cellAt(cells, m_mapping.duration), &duration))
            duration = 0;
        record.end = record.start + duration;
    } else if (m_mapping.end >= 0) {
        // An unreadable end stays -1, as does the end when neither column is mapped; decodeRows
        // fills these in later.
        record.end = ZKTranscriptCsvReader::readSeconds(cellAt(cells, m_mapping.end));
    }
    record.valid = record.start >= 0;
    return record.valid;
}

void ZKTranscriptConverterDlg::decodeRows(bool keepInvalid)
{
    // Reads the spin boxes itself, so the mapping on screen is used, not the last guessed one.
    readMappingFromSpinBoxes();
    m_decodedRows.clear();
    m_speakerList.clear();
    m_speakerRow = -1;
    for (int row = 0; row < m_rawRows.size(); ++row) {
        DecodedRow record;
        if (rowToUtterance(row, record)) {
            m_decodedRows << record;
            continue;
        }
        // Only the first invalid row with exactly one non-blank cell names the speakers: "Anna,
        // Ben" gives Anna and Ben. Once a list is found, no later row is looked at.
        if (m_speakerList.isEmpty()) {
            QStringList filled;
            for (const QString &cell : m_rawRows.at(row))
                if (!cell.trimmed().isEmpty())
                    filled << cell.trimmed();
            if (filled.size() == 1) {
                for (const QString &part : filled.first().split(QLatin1Char(','))) {
                    const QString name = part.trimmed();
                    if (!name.isEmpty())
                        m_speakerList << name;
                }
                if (!m_speakerList.isEmpty())
                    m_speakerRow = row;
            }
        }
        // With keepInvalid, unread rows stay in file order among the decoded ones, with valid
        // false.
        if (keepInvalid)
            m_decodedRows << record;
    }
    m_ui->la_speakers->setVisible(!m_speakerList.isEmpty());
    m_ui->le_speakers->setVisible(!m_speakerList.isEmpty());
    if (!m_speakerList.isEmpty())
        m_ui->le_speakers->setText(m_speakerList.join(QStringLiteral(", ")));

    // Second pass, over valid records only; skipped invalid ones do not break the chain of ends.
    DecodedRow *previous = nullptr;
    for (DecodedRow &record : m_decodedRows) {
        if (!record.valid)
            continue;
        const QString code = record.speaker.trimmed();
        // A one-letter speaker becomes a listed name starting with that letter, ignoring case.
        // With no break the last match wins, so "a" with Anna and Alex gives Alex.
        if (code.size() == 1) {
            for (const QString &name : std::as_const(m_speakerList))
                if (name.startsWith(code, Qt::CaseInsensitive))
                    record.speaker = name;
        }
        // An open end becomes one second before the next start, kept between one second and
        // defaultUtteranceLength long. Start 10 with next start 30 gives 29, capped to 17; a next
        // start of 10.5 gives 9.5, raised to 11.
        if (previous && previous->end == -1.0) {
            previous->end = record.start - 1.0;
            if (!(previous->end > previous->start))
                previous->end = previous->start + 1.0;
            if (previous->end - previous->start > m_mapping.defaultUtteranceLength)
                previous->end = previous->start + m_mapping.defaultUtteranceLength;
        }
        previous = &record;
    }
    // The last open end has no successor and gets the default length: start 100 ends at 107.
    if (previous && previous->end == -1.0)
        previous->end = previous->start + m_mapping.defaultUtteranceLength;
}

void ZKTranscriptConverterDlg::onRefreshPreviewClicked()
{
    refreshPreview(false);
}

void ZKTranscriptConverterDlg::refreshPreview(bool askLater)
{
    readMappingFromSpinBoxes();
    QString question;
    // Start is checked before text, so only one question is raised at a time.
    if (m_mapping.start < 0)
        question = tr("Please select 'Utterance Start' column index and try again");
    else if (m_mapping.text < 0)
        question = tr("Please select 'Text' column index and try again");
    // With a column missing, the tables keep their last contents and only the notes are redone.
    if (!question.isEmpty()) {
        updateNotes();
        // Before the dialog is shown, as when loadFile calls this, the question waits in
        // m_pendingQuestion for showEvent.
        if (askLater && !isVisible())
            m_pendingQuestion = question;
        else
            showMessage(question, QString(), 1);
        return;
    }
    // A complete mapping cancels any question still waiting from loading.
    m_pendingQuestion.clear();
    // Only valid rows are previewed; updateNotes reports the unread ones.
    decodeRows(false);
    showDecodedRows();
    updateNotes();
}

void ZKTranscriptConverterDlg::updateNotes()
{
    m_notes.clear();
    const QString forms = tr("Times are read as h:mm:ss, m:ss or seconds, each with an optional fraction after "
                             "\".\" or \",\" (1:02:05.5, 2:05.5 or 125.5).");
    if (!m_unclosedQuoteLines.isEmpty()) {
        QStringList lines;
        // Lists at most listedLines line numbers and counts the rest: 7 unclosed quotes give five
        // numbers and "2 more".
        for (int i = 0; i < m_unclosedQuoteLines.size() && i < listedLines; ++i)
            lines << QString::number(m_unclosedQuoteLines.at(i));
        if (m_unclosedQuoteLines.size() > listedLines)
            lines << tr("%n more", nullptr, int(m_unclosedQuoteLines.size()) - listedLines);
        if (m_unclosedQuoteLines.size() == 1)
            m_notes << tr("A quote that opens a cell is never closed on line %1: the cell is read as written, up to "
                          "the end of its line.")
                           .arg(lines.first());
        else
            m_notes << tr("Quotes that open a cell are never closed on lines %1: those cells are read as written, "
                          "up to the end of their line.")
                           .arg(lines.join(QStringLiteral(", ")));
    }
    // With no start column only this note follows; with no text column only the quotes note can
    // appear.
    if (m_mapping.start < 0) {
        m_notes << tr("No column holds start times. %1").arg(forms);
    } else if (m_mapping.text >= 0) {
        int unread = 0;
        int firstRow = -1;
        // Marks each raw row that decoded, through record.row; only valid records mark theirs.
        QList<bool> decoded(m_rawRows.size(), false);
        for (const DecodedRow &record : std::as_const(m_decodedRows))
            if (record.valid)
                decoded[record.row] = true;
        for (int row = 0; row < m_rawRows.size(); ++row) {
            // The row that named the speakers is no utterance.
            if (decoded.at(row) || row == m_speakerRow)
                continue;
            ++unread;
            if (firstRow < 0)
                firstRow = row;
        }
        // Column numbers in notes are 1-based, as in the spin boxes.
        const int column = m_mapping.start + 1;
        if (unread > 0) {
            // The first unread row's start cell is quoted as the example, or named as an empty
            // cell.
            const QString cell = cellAt(m_rawRows.at(firstRow), m_mapping.start).trimmed();
            const QString example = cell.isEmpty() ? tr("an empty cell") : QStringLiteral("\"%1\"").arg(cell);
            // When no row decoded at all, the note says nothing can be imported instead of
            // counting left-out rows.
            if (m_decodedRows.isEmpty())
                m_notes << tr("Nothing can be imported: no cell of column %1 can be read as a start time (line %2 "
                              "holds %3). %4")
                               .arg(column)
                               .arg(lineOfRow(firstRow))
                               .arg(example, forms);
            else
                m_notes << (unread == 1 ? tr("1 row left out: the start in column %1 cannot be read as a time "
                                             "(line %2: %3). %4")
                                          : tr("%n rows left out: the start in column %1 cannot be read as a time "
                                               "(first on line %2: %3). %4",
                                               nullptr, unread))
                               .arg(column)
                               .arg(lineOfRow(firstRow))
                               .arg(example, forms);
        }
        // End notes apply only when ends come from an end column, since a mapped duration takes
        // precedence in rowToUtterance.
        if (m_mapping.duration < 0 && m_mapping.end >= 0) {
            int unreadEnds = 0;
            const DecodedRow *firstEnd = nullptr;
            QString endExample;
            for (const DecodedRow &record : std::as_const(m_decodedRows)) {
                const QString cell = cellAt(m_rawRows.value(record.row), m_mapping.end).trimmed();
                // Empty end cells are filled in too but not reported; only non-empty cells that
                // readSeconds rejects are counted, and the first one is quoted.
                if (cell.isEmpty() || ZKTranscriptCsvReader::readSeconds(cell) >= 0)
                    continue;
                if (!firstEnd) {
                    firstEnd = &record;
                    endExample = cell;
                }
                ++unreadEnds;
            }
            if (firstEnd)
                m_notes << (unreadEnds == 1 ? tr("1 end time in column %1 cannot be read and is filled in (line "
                                                 "%2: \"%3\").")
                                              : tr("%n end times in column %1 cannot be read and are filled in "
                                                   "(first on line %2: \"%3\").",
                                                   nullptr, unreadEnds))
                               .arg(m_mapping.end + 1)
                               .arg(firstEnd->line)
                               .arg(endExample);
        }
        // Only a known media length is checked; a start exactly at the end counts as inside.
        if (m_mediaDuration > 0) {
            int beyond = 0;
            int firstLine = 0;
            for (const DecodedRow &record : std::as_const(m_decodedRows)) {
                if (record.start <= m_mediaDuration)
                    continue;
                // The post-increment lets only the first row beyond the end set the line.
                if (beyond++ == 0)
                    firstLine = record.line;
            }
            if (beyond > 0)
                m_notes << (beyond == 1 ? tr("1 utterance starts after the end of the video at %1 (line %2).")
                                        : tr("%n utterances start after the end of the video at %1 (first on line "
                                             "%2).",
                                             nullptr, beyond))
                               .arg(formatTime(m_mediaDuration, true))
                               .arg(firstLine);
        }
    }
    m_ui->la_notes->setText(m_notes.join(QLatin1Char('\n')));
    m_ui->la_notes->setVisible(!m_notes.isEmpty());
}

void ZKTranscriptConverterDlg::showDecodedRows()
{
    QTableWidget *table = m_ui->tw_decoded;
    // clear() also drops the header labels, so they are set again after the column count.
    table->clear();
    table->setColumnCount(4);
    table->setRowCount(int(m_decodedRows.size()));
    table->setHorizontalHeaderLabels({tr("Start"), tr("End"), tr("Speaker"),
                                      tr("Text")});
    for (int row = 0; row < m_decodedRows.size(); ++row) {
        const DecodedRow &record = m_decodedRows.at(row);
        setCell(table, row, 0, formatTime(record.start, true));
        setCell(table, row, 1, formatTime(record.end, true));
        setCell(table, row, 2, record.speaker);
        setCell(table, row, 3, record.text);
        table->setRowHeight(row, tableRowHeight);
    }
    limitColumnWidths(table);
}

void ZKTranscriptConverterDlg::updateLabelStates()
{
    // A label is greyed while its spin box reads 0, meaning the role has no column.
    m_ui->la_start->setEnabled(m_ui->sb_start->value() != 0);
    m_ui->la_end->setEnabled(m_ui->sb_end->value() != 0);
    m_ui->la_duration->setEnabled(m_ui->sb_duration->value() != 0);
    m_ui->la_speaker->setEnabled(m_ui->sb_speaker->value() != 0);
    m_ui->la_text->setEnabled(m_ui->sb_text->value() != 0);
}

void ZKTranscriptConverterDlg::onAccepted()
{
    // Decodes afresh from the spin boxes, so acceptance uses the mapping on screen even without a
    // refreshed preview. A missing start column leaves every row invalid and so leads to the
    // message below.
    decodeRows(false);
    updateNotes();
    if (m_decodedRows.isEmpty()) {
        // Nothing to import is said, and the dialog stays for another mapping.
        QString text = tr("No utterance can be imported with this column mapping.");
        // The notes add the reasons, such as the first unreadable start cell.
        if (!m_notes.isEmpty())
            text += QStringLiteral("\n\n") + m_notes.join(QLatin1Char('\n'));
        showMessage(text, QString(), 2);
        return;
    }
    // Only now does exec() return accepted, with m_decodedRows holding just the valid utterances.
    accept();
}
