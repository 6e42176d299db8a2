#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class ZKTranscriptConverterDlg;
}

// The import dialog of CSV transcripts: shows the file's records, guesses
// which columns hold start, end, duration, speaker and text, lets the user
// correct the guess and previews the decoded utterances. One-letter speakers
// are expanded from a list of names found in the file, and missing ends are
// filled in. After an accepted exec() the caller takes decodedRows().
class ZKTranscriptConverterDlg : public QDialog
{
    Q_OBJECT

public:
    // Column indexes from 0; -1 for none.
    struct ColumnMapping
    {
        int start = -1;
        int end = -1;
        int duration = -1;
        int speaker = -1;
        int text = -1;
        double defaultUtteranceLength = 7.0; // seconds
    };

    struct DecodedRow
    {
        QString speaker;
        QString text;
        double start = -1.0; // seconds
        double end = -1.0;   // seconds; -1 while not set
        bool valid = false;
        int row = -1; // index in rawRows()
        int line = 0; // the file's line where the row begins
    };

    // What guessing counts in one column.
    struct ColumnStats
    {
        int longestLength = 0;
        int emptyCells = 0;
        int timeCells = 0;
        int numberCells = 0;
        int spacedCells = 0;
    };

    explicit ZKTranscriptConverterDlg(QWidget *parent = nullptr);
    ~ZKTranscriptConverterDlg() override;

    // Length of the video the utterances are for, in seconds (0: unknown);
    // rows that start after it are noted. Set before loadFile.
    void setMediaDuration(double seconds) { m_mediaDuration = seconds; }

    // Reads the file, guesses the columns and shows the preview; false when
    // the file gives no record (unreadable, no text, too large or empty).
    // Asks for a missing start or text column only once the dialog shows.
    bool loadFile(const QString &path);

    const QString &filePath() const { return m_filePath; }
    const QList<QStringList> &rawRows() const { return m_rawRows; }
    const QList<DecodedRow> &decodedRows() const { return m_decodedRows; }
    int columnCount() const { return m_columnCount; }
    int rowCount() const { return m_rowCount; }
    const ColumnMapping &mapping() const { return m_mapping; }
    // The names found for one-letter speakers by the last decoding.
    const QStringList &speakerList() const { return m_speakerList; }
    // What the last preview found worth telling: cells that could not be
    // read, quotes never closed, rows after the end of the video; one line
    // each, shown below the preview.
    const QStringList &notes() const { return m_notes; }

    // Sets the mapping and shows it in the spin boxes.
    void setMapping(const ColumnMapping &mapping);
    void guessColumns();
    // Fills the record from the raw row; false when the row is invalid.
    bool rowToUtterance(int row, DecodedRow &record) const;
    // Decodes every raw row with the mapping of the spin boxes.
    void decodeRows(bool keepInvalid);

public slots:
    void onRefreshPreviewClicked();
    void updateLabelStates();
    void onAccepted();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void readMappingFromSpinBoxes();
    void showRawRows();
    void showDecodedRows();
    // The preview; a missing start or text column is asked for at once, or
    // when the dialog shows when askLater is set.
    void refreshPreview(bool askLater);
    void updateNotes();
    int lineOfRow(int row) const;

    QString m_filePath;
    QList<QStringList> m_rawRows;
    QList<int> m_rawLines;
    QList<int> m_unclosedQuoteLines;
    QStringList m_notes;
    QString m_pendingQuestion;
    double m_mediaDuration = 0;
    QList<DecodedRow> m_decodedRows;
    QStringList m_speakerList;
    int m_speakerRow = -1; // the row that gave m_speakerList
    int m_columnCount = 0;
    int m_rowCount = 0;
    ColumnMapping m_mapping;
    std::unique_ptr<Ui::ZKTranscriptConverterDlg> m_ui;
};
