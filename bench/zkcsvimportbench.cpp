// Cost of reading transcript CSV files with the import dialog's reader.
//
// Writes transcripts of the sizes asked for, each clean, with one stray quote
// in free text (he said "stop) and with one stray quote that opens a cell
// ("stop), and reports the median CPU time of the reading thread for each
// file (wall time swings with the load of a shared machine), the ratio of the
// files with a stray quote to the clean one, and the growth from one size to
// the next (twice the rows read in linear time take about twice as long). The
// figures are printed, not judged.
//
//   zkcsvimportbench [--sizes 20000,40000] [--repeats n] [--quick]
//     --quick   sizes 2000 and 4000, 3 repeats (what CTest runs: it only
//               checks that the benchmark works)

#include "zktranscriptcsvreader.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

enum class Stray { None, InText, OpensCell };

const char *strayName(Stray stray)
{
    switch (stray) {
    case Stray::None:
        return "clean";
    case Stray::InText:
        return "he said \"stop";
    case Stray::OpensCell:
        return "\"stop";
    }
    return "";
}

QByteArray transcript(int rows, Stray stray)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(rows) * 90);
    for (int i = 0; i < rows; ++i) {
        const int second = i * 3;
        const QByteArray start = QByteArray::number(second / 3600) + ':'
                                 + QByteArray::number(second / 60 % 60).rightJustified(2, '0') + ':'
                                 + QByteArray::number(second % 60).rightJustified(2, '0');
        bytes += (i % 2 ? "Bob," : "Anna,") + start + ".000," + start + ".900,";
        if (i == 10 && stray == Stray::InText)
            bytes += "and then he said \"stop\n";
        else if (i == 10 && stray == Stray::OpensCell)
            bytes += "\"stop right there\n";
        else
            bytes += "So we agreed that the interview would take place next week " + QByteArray::number(i) + "\n";
    }
    return bytes;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double medianMs(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes{20000, 40000};
    int repeats = 5;
    const QStringList arguments = app.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--quick")) {
            sizes = {2000, 4000};
            repeats = 3;
        } else if (arguments.at(i) == QLatin1String("--sizes") && i + 1 < arguments.size()) {
            sizes.clear();
            for (const QString &size : arguments.at(++i).split(QLatin1Char(',')))
                sizes << size.toInt();
        } else if (arguments.at(i) == QLatin1String("--repeats") && i + 1 < arguments.size()) {
            repeats = qMax(1, arguments.at(++i).toInt());
        }
    }

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    std::printf("%8s  %-16s %8s %10s %9s %12s %8s\n", "rows", "file", "MB", "cpu ms", "records",
                "vs clean", "growth");
    const Stray strays[] = {Stray::None, Stray::InText, Stray::OpensCell};
    double previous[3] = {0, 0, 0};
    for (const int rows : sizes) {
        QString paths[3];
        double megabytes[3] = {0, 0, 0};
        for (int s = 0; s < 3; ++s) {
            const QByteArray bytes = transcript(rows, strays[s]);
            paths[s] = dir.filePath(QStringLiteral("bench-%1-%2.csv").arg(rows).arg(s));
            QFile file(paths[s]);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(paths[s]));
                return 1;
            }
            megabytes[s] = bytes.size() / 1e6;
        }
        // The three files take turns, so that a busy machine slows each alike.
        std::vector<double> times[3];
        qsizetype records[3] = {0, 0, 0};
        for (int r = 0; r < repeats; ++r) {
            for (int s = 0; s < 3; ++s) {
                QList<QStringList> read;
                const double started = threadCpuMs();
                if (!ZKTranscriptCsvReader::readFile(paths[s], &read)) {
                    std::fprintf(stderr, "cannot read %s\n", qPrintable(paths[s]));
                    return 1;
                }
                times[s].push_back(threadCpuMs() - started);
                records[s] = read.size();
            }
        }
        double clean = 0;
        for (int s = 0; s < 3; ++s) {
            if (records[s] != rows) {
                std::fprintf(stderr, "%s: %lld records of %d rows\n", strayName(strays[s]), qint64(records[s]), rows);
                return 1;
            }
            const double ms = medianMs(times[s]);
            if (s == 0)
                clean = ms;
            const double growth = previous[s] > 0 ? ms / previous[s] : 0;
            std::printf("%8d  %-16s %8.2f %10.1f %9lld %11.2fx %7.2fx\n", rows, strayName(strays[s]), megabytes[s], ms,
                        qint64(records[s]), clean > 0 ? ms / clean : 0.0, growth);
            previous[s] = ms;
        }
    }
    return 0;
}
