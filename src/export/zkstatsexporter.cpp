#include "zkstatsexporter.h"

#include "zkcsvfile.h"
#include "zklabel.h"
#include "zklogstream.h"
#include "zkproject.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zkutils.h"
#include "zkutterance.h"

#include <QMap>

#include <algorithm>
#include <cmath>
#include <queue>
#include <vector>

namespace {

using ZKProject::Id;
using ZKProject::Label;
using ZKProject::Segment;
using ZKProject::Timeline;
using ZKProject::Utterance;

// One coder's segments of one label column, walked forward step by step.
class LabelSweep
{
public:
    // The segments that can count, in the label's id order (the order whose last
    // counting segment gives the description); hidden ones and those whose times
    // are not numbers never count.
    LabelSweep(const Label *label, const Timeline *own)
    {
        if (!label)
            return;
        int position = 0;
        for (const Segment *segment : label->segments()) {
            const double minTime = segment->minTime();
            const double maxTime = segment->maxTime();
            if (std::isnan(minTime) || std::isnan(maxTime) || own->isSegmentHidden(segment->id()))
                continue;
            m_entries.push_back({minTime, maxTime, position++, segment});
        }
        std::sort(m_entries.begin(), m_entries.end(),
                  [](const Entry &a, const Entry &b) { return a.minTime < b.minTime; });
    }

    // Advances to the step [from, to] (steps only move forward) and gives the
    // counting segment that comes last in the label, or none.
    const Segment *advance(double from, double to)
    {
        // Begun: the smaller time lies before the step's end. Once begun, always begun.
        while (m_next < m_entries.size() && m_entries[m_next].minTime < to)
            m_active.push(&m_entries[m_next++]);
        // Ended: the larger time is not after the step's start. Once ended, always ended.
        while (!m_active.empty() && !(m_active.top()->maxTime > from))
            m_active.pop();
        return m_active.empty() ? nullptr : m_active.top()->segment;
    }

private:
    struct Entry
    {
        double minTime = 0.0;
        double maxTime = 0.0;
        int position = 0;
        const Segment *segment = nullptr;
    };
    struct ByPosition
    {
        bool operator()(const Entry *a, const Entry *b) const { return a->position < b->position; }
    };

    std::vector<Entry> m_entries;
    size_t m_next = 0;
    std::priority_queue<const Entry *, std::vector<const Entry *>, ByPosition> m_active;
};

// Prints a description once per run: blank while it continues, again after a change or a gap.
QString descriptionCell(const QString &text, QString *memory)
{
    if (text.trimmed().isEmpty()) {
        memory->clear();
        return text;
    }
    if (text == *memory)
        return QStringLiteral(" ");
    *memory = text;
    return text;
}

} // namespace

ZKStatsExporter::ZKStatsExporter() = default;

ZKStatsExporter::~ZKStatsExporter() = default;

QString ZKStatsExporter::generate()
{
    QList<QStringList> rows = {{QStringLiteral("Label Name:")},
                               {QStringLiteral("Label Number:")},
                               {QStringLiteral("Labeler Name:")},
                               {QStringLiteral("Labeler Number:")},
                               {QStringLiteral("Time")}};

    if (!m_project) {
        ZKLOG(0) << "zkstatsexport: " << "m_project" << " is null";
        return QString();
    }
    if (m_durationS == 0) {
        ZKLOG(0) << "zkstatsexport: " << "m_duration" << " is null";
        return QString();
    }
    if (m_timeIncrementS < 1) {
        ZKLOG(0) << "zkstatsexport: " << "m_timeIncrement" << " is below 1: " << m_timeIncrementS;
        return QString();
    }
    ZKProject::TimelineGroup *tls = m_project->timelines();
    if (!tls) {
        ZKLOG(0) << "zkstatsexport: " << "tls" << " is null";
        return QString();
    }
    Timeline *mytl = tls->currentUserTimeline();
    if (!mytl) {
        ZKLOG(0) << "zkstatsexport: " << "mytl" << " is null";
        return QString();
    }

    tls->syncCurrentUserLabels();

    // Label columns: every label id of all users that the current user's timeline has.
    QList<const Label *> columns;
    for (const Id &labelId : tls->labelIds({}))
        if (const Label *label = mytl->label(labelId))
            columns << label;

    // Coders by lower-case owner; of two timelines with one owner the later wins.
    QMap<QString, const Timeline *> coderByOwner;
    for (const Id &timelineId : tls->timelineIdsOfUsers({}))
        if (const Timeline *timeline = tls->timeline(timelineId))
            coderByOwner.insert(timeline->owner().text().toLower(), timeline);
    const QStringList owners = coderByOwner.keys();
    const QList<const Timeline *> coders = coderByOwner.values();

    for (qsizetype i = 0; i < columns.size(); ++i) {
        for (qsizetype k = 0; k < owners.size(); ++k) {
            rows[0] << columns.at(i)->name();
            rows[1] << QString::number(i + 1);
            rows[2] << owners.at(k);
            rows[3] << QString::number(k + 1);
            if (m_includeDescriptions)
                for (int r = 0; r < 4; ++r)
                    rows[r] << QStringLiteral(" ");
        }
    }

    QString csv;
    for (const QStringList &row : std::as_const(rows))
        csv += ZKCsvFile::formatRow(row);

    const qint64 incrementS = m_timeIncrementS;
    const qint64 stepCount = m_durationS < 0 ? 0 : qint64(m_durationS) / incrementS + 1;

    std::vector<LabelSweep> sweeps;
    sweeps.reserve(size_t(columns.size() * coders.size()));
    for (const Label *column : std::as_const(columns))
        for (const Timeline *coder : coders)
            sweeps.emplace_back(coder->label(column->id()), mytl);
    std::vector<QString> printedDescriptions(sweeps.size());

    // Utterances by the step that prints them: the first step whose closed range
    // holds the start, so a start on a boundary belongs to the earlier step.
    std::vector<std::vector<const Utterance *>> utterancesByStep;
    if (m_includeTranscript) {
        utterancesByStep.resize(size_t(stepCount));
        const QList<Utterance *> visible =
            tls->utterances(mytl->hiddenUtteranceUsers(), mytl->hiddenUtteranceIds(), true);
        const double lastEnd = double((stepCount - 1) * incrementS + incrementS);
        const double increment = double(incrementS);
        for (const Utterance *utterance : visible) {
            const double start = utterance->start();
            if (stepCount == 0 || !(start >= 0.0) || !(start <= lastEnd))
                continue;
            qint64 step = 0;
            if (start > increment) {
                step = qint64(std::ceil(start / increment)) - 1;
                while (step > 0 && !(double(step * incrementS) < start))
                    --step;
                while (!(start <= double(step * incrementS + incrementS)))
                    ++step;
            }
            if (step < stepCount)
                utterancesByStep[size_t(step)].push_back(utterance);
        }
    }

    const QString one = QStringLiteral("1");
    const QString blank = QStringLiteral(" ");
    QStringList row;
    for (qint64 step = 0; step < stepCount; ++step) {
        const qint64 t = step * incrementS;
        const double from = double(t);
        const double to = double(t + incrementS);
        row.clear();
        row << formatTime(from, false);
        for (size_t s = 0; s < sweeps.size(); ++s) {
            const Segment *last = sweeps[s].advance(from, to);
            row << (last ? one : blank);
            if (m_includeDescriptions)
                row << descriptionCell(last ? last->description() : blank, &printedDescriptions[s]);
        }
        if (m_includeTranscript) {
            for (const Utterance *utterance : utterancesByStep[size_t(step)])
                row << utterance->speaker() << utterance->text();
        }
        csv += ZKCsvFile::formatRow(row);
    }
    return csv;
}

bool ZKStatsExporter::saveToFile(const QString &path, QString *reason)
{
    ZKLOG(0) << "Export stats save to file: " << path << "\n\tParams: "
             << "\n\tTime increment:" << m_timeIncrementS << "\n\tDuration:" << m_durationS
             << "\n\tExport transcript:" << m_includeTranscript;
    const QString text = generate();
    // Nothing to export is a failure: no file is left behind that looks like an export.
    const bool written = !text.isEmpty() && writeTextFile(path, text, reason);
    ZKLOG(0) << "Export stats returned:" << written;
    return written;
}
