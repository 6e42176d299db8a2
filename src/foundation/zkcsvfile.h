#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

class QIODevice;

// Comma-separated UTF-8 text with double-quoted fields that may hold commas,
// quotes and line breaks. Writes through the file itself; reads from any open
// device with the static operations.
class ZKCsvFile : public QFile
{
    Q_OBJECT

public:
    explicit ZKCsvFile(QObject *parent = nullptr);
    ~ZKCsvFile() override;

    // Truncates or creates the file; false when already open or not writable.
    bool openForWrite(const QString &path);
    // Writes formatRow(fields) as UTF-8; skipped while the file is closed.
    void writeRow(const QStringList &fields);
    int rowCount() const { return m_rowCount; }

    bool flush();
    void close() override;

    // One physical line without its break; CR LF, LF CR, CR CR and LF LF are one break.
    static QString readLine(QIODevice *device);
    // One record: lines joined by "\n" while a quoted field is open; trimmed, CRs removed.
    static QString readRecord(QIODevice *device);
    // Number of maximal runs of double quotes with odd length.
    static int countQuoteRuns(const QString &text);
    static QStringList splitRecord(const QString &record);
    // Every field quoted (inner quotes doubled, an empty field as one blank), joined by commas, ending in "\n".
    static QString formatRow(const QStringList &fields);

private:
    int m_rowCount = 0;
};
