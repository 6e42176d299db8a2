/*
 * Builds the expected raw-data CSV for a project by brute force, to compare with the exporter's
 * output. It writes four header rows with one cell per (label, coder) pair and a lone Time row.
 * Then it writes one row per time step from 0 to durationS inclusive. Each cell marks whether that
 * coder's label has a segment in the step that the current user has not hidden, optionally
 * followed by its description. After the cells come the utterances that are new since the previous
 * step. Labels come from the current user's timeline, and coders are ordered by lowercase owner
 * name through a QMap.
 */
#include "tst_zkstatsexporter_oracle.h"

#include <QMap>
#include <QStringList>

#include "zklabel.h"
#include "zkproject.h"
#include "zksegment.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zkutterance.h"

using namespace ZKProject;

namespace {

// CSV written here on its own, not with the program's writer.
QString csvLine(const QStringList &fields)
{
    // Each field is wrapped in quotes with inner quotes doubled, and an empty field first becomes
    // one space. So {"a\"b", ""} gives "a""b"," " and a newline.
    QStringList quoted;
    for (QString field : fields) {
        if (field.isEmpty())
            field = QStringLiteral(" ");
        quoted << QLatin1Char('"') + field.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    }
    return quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
}

// Hours are not wrapped, and %02lld only sets a minimum width. For example, 3725 gives 01:02:05
// and 360000 gives 100:00:00.
QString clock(qint64 seconds)
{
    return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

} // namespace

QString ZKTest::literalStatsTable(Project *project, int incrementS, int durationS, bool descriptions,
                                  bool transcript)
{
    // A negative durationS passes this check, but the loop condition below then adds no time rows,
    // so only the header is returned.
    if (!project || durationS == 0 || incrementS < 1)
        return QString();
    TimelineGroup *tls = project->timelines();
    Timeline *mytl = tls->currentUserTimeline();
    if (!mytl)
        return QString();
    tls->syncCurrentUserLabels();

    // Rows 0 to 3 gain cells per label and coder below; row 4 is the Time header and keeps its
    // single cell.
    QList<QStringList> rows = {{"Label Name:"}, {"Label Number:"}, {"Labeler Name:"}, {"Labeler Number:"}, {"Time"}};
    QList<Label *> columns;
    // Ids for which the current user's timeline has no label are skipped, so the numbering i + 1
    // counts only the labels present.
    for (const Id &id : tls->labelIds({}))
        if (Label *label = mytl->label(id))
            columns << label;
    // Two owners whose names differ only in case fall on one key, and the later timeline replaces
    // the earlier one.
    QMap<QString, Timeline *> coders;
    for (const Id &id : tls->timelineIdsOfUsers({}))
        coders.insert(tls->timeline(id)->owner().text().toLower(), tls->timeline(id));
    // coders.keys() is in the same sorted order as the iterator used for the body rows, so header
    // and body columns line up. With descriptions, each pair gets one extra blank header cell to
    // match its description cell.
    for (int i = 0; i < columns.size(); ++i) {
        for (int k = 0; k < coders.size(); ++k) {
            rows[0] << columns[i]->name();
            rows[1] << QString::number(i + 1);
            rows[2] << coders.keys().at(k);
            rows[3] << QString::number(k + 1);
            if (descriptions)
                for (int r = 0; r < 4; ++r)
                    rows[r] << " ";
        }
    }

    // Keyed by "labelId/coder". A description that repeats the last shown one prints as a blank,
    // and a blank step resets it. For example, A, A, blank, A gives A, " ", " ", A.
    QMap<QString, QString> memory;
    QList<Utterance *> previous;
    // With incrementS 5 and durationS 10, rows are made at 0, 5 and 10.
    for (qint64 t = 0; durationS >= 0 && t <= durationS; t += incrementS) {
        QStringList row = {clock(t)};
        for (Label *column : std::as_const(columns)) {
            for (auto it = coders.cbegin(); it != coders.cend(); ++it) {
                QList<Segment *> counting;
                // Segments hidden on the current user's timeline are dropped for every coder's
                // label, not just the user's own.
                if (Label *label = it.value()->label(column->id()))
                    for (Segment *segment : label->segmentsInRange(double(t), double(t + incrementS)))
                        if (!mytl->isSegmentHidden(segment->id()))
                            counting << segment;
                row << (counting.isEmpty() ? " " : "1");
                if (descriptions) {
                    // The description shown is that of the last segment in the order
                    // segmentsInRange returns them.
                    const QString text = counting.isEmpty() ? QString(" ") : counting.last()->description();
                    QString &last = memory[column->id().text() + QLatin1Char('/') + it.key()];
                    if (text.trimmed().isEmpty()) {
                        last.clear();
                        row << text;
                    } else if (text == last) {
                        row << " ";
                    } else {
                        last = text;
                        row << text;
                    }
                }
            }
        }
        // Only utterances absent from the previous step are listed, as speaker and text pairs, so
        // rows vary in length. An utterance that returns after a gap is listed again.
        if (transcript) {
            const QList<Utterance *> current = tls->utterancesInRange(
                double(t), double(t + incrementS), mytl->hiddenUtteranceUsers(), mytl->hiddenUtteranceIds(), true);
            for (Utterance *utterance : current)
                if (!previous.contains(utterance))
                    row << utterance->speaker() << utterance->text();
            previous = current;
        }
        rows << row;
    }

    QString csv;
    for (const QStringList &row : std::as_const(rows))
        csv += csvLine(row);
    return csv;
}
