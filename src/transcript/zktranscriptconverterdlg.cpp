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

namespace {

constexpr int tableRowHeight = 20;
constexpr int maximumColumnWidth = 500;
// Shares of a column's cells that decide its role.
constexpr double typedShare = 0.8;
constexpr double emptyShare = 0.2;
constexpr double spacedShare = 0.02;

QString cellAt(const QStringList &cells, int column)
{
    return column >= 0 && column < cells.size() ? cells.at(column) : QString();
}

void limitColumnWidths(QTableWidget *table)
{
    table->resizeColumnsToContents();
    for (int column = 0; column < table->columnCount(); ++column)
        if (table->columnWidth(column) > maximumColumnWidth)
            table->setColumnWidth(column, maximumColumnWidth);
}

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
    m_ui->la_speakers->setVisible(false);
    m_ui->le_speakers->setVisible(false);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &ZKTranscriptConverterDlg::onAccepted);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QSpinBox *spinBox : {m_ui->sb_start, m_ui->sb_end, m_ui->sb_duration, m_ui->sb_speaker, m_ui->sb_text})
        connect(spinBox, &QSpinBox::valueChanged, this, &ZKTranscriptConverterDlg::updateLabelStates);
    connect(m_ui->btn_preview, &QPushButton::clicked, this, &ZKTranscriptConverterDlg::onRefreshPreviewClicked);
    updateLabelStates();
}

ZKTranscriptConverterDlg::~ZKTranscriptConverterDlg() = default;

void ZKTranscriptConverterDlg::showEvent(QShowEvent *event)
{
    Q_UNUSED(event)
}

bool ZKTranscriptConverterDlg::loadFile(const QString &path)
{
    m_filePath = QFileInfo(path).absoluteFilePath();
    m_rawRows.clear();
    m_columnCount = 0;
    QList<QStringList> records;
    if (ZKTranscriptCsvReader::readFile(m_filePath, &records)) {
        for (const QStringList &cells : std::as_const(records)) {
            m_rawRows << cells;
            m_columnCount = qMax(m_columnCount, int(cells.size()));
        }
    }
    m_rowCount = int(m_rawRows.size());
    if (m_rawRows.isEmpty())
        return false;
    showRawRows();
    guessColumns();
    onRefreshPreviewClicked();
    return true;
}

void ZKTranscriptConverterDlg::showRawRows()
{
    QTableWidget *table = m_ui->tw_raw;
    table->clear();
    table->setColumnCount(m_columnCount);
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
            if (ZKTranscriptCsvReader::readTime(cell) > 0)
                ++columnStats.timeCells;
            if (ZKTranscriptCsvReader::readNumber(cell, nullptr))
                ++columnStats.numberCells;
            if (cell.contains(QLatin1Char(' ')))
                ++columnStats.spacedCells;
        }
    }

    ColumnMapping mapping;
    const double rows = m_rowCount;
    for (int column = 0; column < m_columnCount && rows > 0; ++column) {
        const ColumnStats &columnStats = stats.at(column);
        if (columnStats.timeCells / rows > typedShare) {
            if (mapping.start < 0)
                mapping.start = column;
            else
                mapping.end = column;
        } else if (columnStats.numberCells / rows > typedShare) {
            mapping.duration = column;
        } else if (columnStats.numberCells == 0 && columnStats.timeCells == 0
                   && columnStats.emptyCells / rows < emptyShare) {
            if (mapping.speaker < 0 && columnStats.spacedCells / rows < spacedShare)
                mapping.speaker = column;
            else
                mapping.text = column;
        }
    }
    setMapping(mapping);
}

void ZKTranscriptConverterDlg::setMapping(const ColumnMapping &mapping)
{
    m_mapping = mapping;
    m_ui->sb_start->setValue(mapping.start + 1);
    m_ui->sb_end->setValue(mapping.end + 1);
    m_ui->sb_duration->setValue(mapping.duration + 1);
    m_ui->sb_speaker->setValue(mapping.speaker + 1);
    m_ui->sb_text->setValue(mapping.text + 1);
}

void ZKTranscriptConverterDlg::readMappingFromSpinBoxes()
{
    m_mapping.start = m_ui->sb_start->value() - 1;
    m_mapping.end = m_ui->sb_end->value() - 1;
    m_mapping.duration = m_ui->sb_duration->value() - 1;
    m_mapping.speaker = m_ui->sb_speaker->value() - 1;
    m_mapping.text = m_ui->sb_text->value() - 1;
}

bool ZKTranscriptConverterDlg::rowToUtterance(int row, DecodedRow &record) const
{
    record.valid = false;
    if (row < 0 || row >= m_rawRows.size())
        return false;
    const QStringList &cells = m_rawRows.at(row);
    if (cells.isEmpty())
        return false;
    record.start = ZKTranscriptCsvReader::readTime(cellAt(cells, m_mapping.start));
    if (m_mapping.speaker >= 0)
        record.speaker = cellAt(cells, m_mapping.speaker);
    record.text = cellAt(cells, m_mapping.text);
    if (m_mapping.duration >= 0) {
        double duration = 0;
        if (!ZKTranscriptCsvReader::readNumber(cellAt(cells, m_mapping.duration), &duration))
            duration = 0;
        record.end = record.start + duration;
    } else if (m_mapping.end >= 0) {
        record.end = ZKTranscriptCsvReader::readTime(cellAt(cells, m_mapping.end));
    }
    record.valid = record.start >= 0;
    return record.valid;
}

void ZKTranscriptConverterDlg::decodeRows(bool keepInvalid)
{
    readMappingFromSpinBoxes();
    m_decodedRows.clear();
    m_speakerList.clear();
    for (int row = 0; row < m_rawRows.size(); ++row) {
        DecodedRow record;
        if (rowToUtterance(row, record)) {
            m_decodedRows << record;
            continue;
        }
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
            }
        }
        if (keepInvalid)
            m_decodedRows << record;
    }
    m_ui->la_speakers->setVisible(!m_speakerList.isEmpty());
    m_ui->le_speakers->setVisible(!m_speakerList.isEmpty());
    if (!m_speakerList.isEmpty())
        m_ui->le_speakers->setText(m_speakerList.join(QStringLiteral(", ")));

    DecodedRow *previous = nullptr;
    for (DecodedRow &record : m_decodedRows) {
        if (!record.valid)
            continue;
        const QString code = record.speaker.trimmed();
        if (code.size() == 1) {
            for (const QString &name : std::as_const(m_speakerList))
                if (name.startsWith(code, Qt::CaseInsensitive))
                    record.speaker = name;
        }
        if (previous && previous->end == -1.0) {
            previous->end = record.start - 1.0;
            if (!(previous->end > previous->start))
                previous->end = previous->start + 1.0;
            if (previous->end - previous->start > m_mapping.defaultUtteranceLength)
                previous->end = previous->start + m_mapping.defaultUtteranceLength;
        }
        previous = &record;
    }
    if (previous && previous->end == -1.0)
        previous->end = previous->start + m_mapping.defaultUtteranceLength;
}

void ZKTranscriptConverterDlg::onRefreshPreviewClicked()
{
    readMappingFromSpinBoxes();
    if (m_mapping.start < 0) {
        showMessage(QStringLiteral("Please select 'Utterance Start' column index and try again"), QString(), 1);
        return;
    }
    if (m_mapping.text < 0) {
        showMessage(QStringLiteral("Please select 'Text' column index and try again"), QString(), 1);
        return;
    }
    decodeRows(false);
    showDecodedRows();
}

void ZKTranscriptConverterDlg::showDecodedRows()
{
    QTableWidget *table = m_ui->tw_decoded;
    table->clear();
    table->setColumnCount(4);
    table->setRowCount(int(m_decodedRows.size()));
    table->setHorizontalHeaderLabels({QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Speaker"),
                                      QStringLiteral("Text")});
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
    m_ui->la_start->setEnabled(m_ui->sb_start->value() != 0);
    m_ui->la_end->setEnabled(m_ui->sb_end->value() != 0);
    m_ui->la_duration->setEnabled(m_ui->sb_duration->value() != 0);
    m_ui->la_speaker->setEnabled(m_ui->sb_speaker->value() != 0);
    m_ui->la_text->setEnabled(m_ui->sb_text->value() != 0);
}

void ZKTranscriptConverterDlg::onAccepted()
{
    decodeRows(false);
    accept();
}
