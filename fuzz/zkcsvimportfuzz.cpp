// Fuzz target of the transcript CSV import reader: any bytes are decoded and
// read into records (lines ascending); the records, written again with the
// program's CSV row writer, must read back to the same records.
//
// Built only with -DKELVANE_FUZZ=ON and clang; run, for example:
//   build-fuzz/fuzz/zkcsvimportfuzz -max_total_time=600 -max_len=4096

#include "zkcsvfile.h"
#include "zktranscriptcsvreader.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString text;
    if (!ZKTranscriptCsvReader::decodeText(bytes, &text))
        return 0;
    const ZKTranscriptCsvReader::Table table = ZKTranscriptCsvReader::readTable(text);
    if (table.lines.size() != table.records.size())
        std::abort();
    for (qsizetype i = 1; i < table.lines.size(); ++i)
        if (table.lines.at(i) <= table.lines.at(i - 1))
            std::abort();

    QString written;
    for (const QStringList &cells : table.records)
        written += ZKCsvFile::formatRow(cells);
    const ZKTranscriptCsvReader::Table again = ZKTranscriptCsvReader::readTable(written, QLatin1Char(','));
    if (again.records != table.records || !again.unclosedQuoteLines.isEmpty() || !again.isText)
        std::abort();
    return 0;
}
