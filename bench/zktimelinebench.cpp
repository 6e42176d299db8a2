// Cost of everyday actions on large projects.
//
// Builds a project of many coders (10 coders x 20 labels over a 3 h video, one
// utterance per 20 segments) at the sizes asked for and reports the main
// thread's CPU time of each action, median of several runs. Load and save are
// reported as ratios to a bare JsonCpp parse of the same documents, measured in
// the same run. Each action runs in a child process of its own with a time
// limit, so that an action that does not finish is reported as such and the
// others are still measured.
//
//   zktimelinebench [--sizes 1000,10000,100000] [--actions a,b,...]
//                   [--timeout seconds] [--repeats n]

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

#include "project/zklabel.h"
#include "zkjsonserializer.h"
#include "zklocalfilestorage.h"
#include "zkpackagefile.h"
#include "zkproject.h"
#include "zkprojecthistory.h"
#include "zkprojectstate.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zktimeline.h"
#include "zktimelinegroup.h"
#include "zktimelinelabelpainter.h"
#include "zktimelinewidget.h"
#include "zkutterance.h"

using namespace ZKProject;

namespace {

// Ten coders times twenty labels makes 200 label rows, so a requested size of 100000 segments
// gives 500 segments per label.
constexpr int kCoders = 10;
constexpr int kLabels = 20;
// Three hours in seconds, 10800. Each label's segments are spread over this span, and the
// utterances must fit inside it.
constexpr double kDurationS = 3 * 3600.0;
constexpr int kSegmentsPerUtterance = 20;
// Width of the timeline area beside the name column. At 100 pixels per second this width shows 10
// s, which the cursor and click measurements rely on.
constexpr int kWindowPx = 1000; // a 10 s window at 100 pixels per second

// One report row. `name` is the key for --actions, for the RESULT lines and for the results table;
// `title` is the text printed in the first column.
struct Action
{
    const char *name;
    const char *title;
};

// In the order of the report.
const Action kActions[] = {
    {"hotkey", "hot-key press until the timeline has repainted (ms)"},
    {"cursor", "playback cursor moves one frame, repaint (ms)"},
    {"follow", "playback frame while the view follows the cursor (ms)"},
    {"scroll", "paint of a 10 s window / one scroll step (ms)"},
    {"click", "click on a segment until repainted (ms)"},
    {"close", "close a project while the undo history is attached (ms)"},
    {"deletelabel", "delete one label holding a fifth of the segments (ms)"},
    {"snapshot", "undo snapshot after an edit, all segments in the user's own timeline (ms)"},
    {"undo", "undo, all segments in the user's own timeline (ms)"},
    {"redo", "redo, all segments in the user's own timeline (ms)"},
    {"parse", "bare JsonCpp parse of the documents (ms, reference)"},
    {"load", "load, ratio to the bare parse"},
    {"save", "save, ratio to the bare parse"},
    {"loadwall", "load, wall-clock time, ratio to the bare parse's"},
    {"savewall", "save, wall-clock time, ratio to the bare parse's"},
};

// Actions measured together in one child.
QString childOf(const QString &action)
{
    // Undo and redo are both measured by measureUndoRedo, so redo never starts a child of its own.
    if (action == QLatin1String("redo"))
        return QStringLiteral("undo");
    // Parse, load, save, loadwall and savewall all come from measureFiles. The two load rows and
    // the two save rows are matched by prefix.
    if (action == QLatin1String("parse") || action.startsWith(QLatin1String("load")) ||
        action.startsWith(QLatin1String("save")))
        return QStringLiteral("files");
    // Any other name is its own child. An unknown name reaches runChild, which exits with code 2.
    return action;
}

// CPU time of the calling thread only. Work done on other threads during an action is not counted.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Monotonic clock, so changes to the system clock do not disturb wall-time ratios.
double wallMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// CPU time of this thread and wall-clock time, in milliseconds.
struct Times
{
    double cpu = 0.0;
    double wall = 0.0;
};

// Taken together so that the CPU and wall readings of one measurement start at the same point.
Times times() { return Times{cpuMs(), wallMs()}; }
Times since(const Times &start) { return Times{cpuMs() - start.cpu, wallMs() - start.wall}; }

// Takes the list by value, so sorting leaves the caller's samples as they were. For an even count
// it averages the two middle values: {1, 2, 3, 4} gives 2.5. An empty list gives 0.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Lets the event loop run for a while: timers fire, posted events and paints
// are delivered. Waiting itself costs no CPU time.
void idle(int ms)
{
    // A local loop ended by a single-shot timer. Events keep flowing during the wait, but the
    // caller regains control after `ms` milliseconds.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void flush()
{
    // Posted events are sent first, then the event loop is drained once. Deferred work queued by a
    // change runs before a measurement stops its clock.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Four random 32-bit words as 8 zero-padded hex digits each, giving a 32-character id.
QString hexId(QRandomGenerator &random)
{
    QString text;
    for (int i = 0; i < 4; ++i)
        text += QStringLiteral("%1").arg(random.generate(), 8, 16, QLatin1Char('0'));
    return text;
}

// Two-digit ids "label-00" to "label-19". Every coder's timeline uses the same label ids, so the
// same label appears as one row per coder.
QString labelId(int index) { return QStringLiteral("label-%1").arg(index, 2, 10, QLatin1Char('0')); }

// Fills the project: `coders` timelines with the same kLabels label ids, the
// segments spread evenly over the labels without overlaps, one utterance per
// kSegmentsPerUtterance segments. Built while busy, without signals.
void buildProject(Project *project, int segments, int coders)
{
    // The seed depends only on the size and the number of coders. Every child and every run at one
    // size therefore builds the identical project.
    QRandomGenerator random(20240601u + quint32(segments) + quint32(coders));
    State *state = project->state();
    // The project stays busy until the end of the build, and setBusy(false, false) at the end ends
    // it.
    state->setBusy(true, false);
    project->setId(Id(hexId(random)));
    project->setTitle(QStringLiteral("Benchmark"), false);
    project->setVideoPath(QStringLiteral("/media/recording.mp4"), false);
    // "coder0" is the owner given to the first timeline below, so currentUserTimeline() returns
    // that timeline in the measurements.
    state->setActiveUser(QStringLiteral("coder0"), false);
    state->setMediaDuration(kDurationS, false);

    const QStringList colors = Label::defaultColors();
    // Segments per label, at least 1. With 1000 segments and 10 coders: 1000 / 200 = 5.
    const int perLabel = qMax(1, segments / (coders * kLabels));
    // Each segment gets its own slot of the video. At 5 per label a slot is 10800 / 5 = 2160 s; at
    // 500 per label it is 21.6 s.
    const double slot = kDurationS / perLabel;
    // Utterances per timeline, at least 1. For example, 100000 / 20 / 10 = 500, and 1000 segments
    // give 5.
    const int utterancesPerCoder = qMax(1, segments / kSegmentsPerUtterance / coders);
    QList<Id> timelineIds;
    for (int c = 0; c < coders; ++c) {
        auto *timeline = new Timeline;
        timeline->setId(Id(hexId(random)));
        timeline->setOwner(Id(QStringLiteral("coder%1").arg(c)));
        QList<Id> grouped;
        for (int l = 0; l < kLabels; ++l) {
            Label *label = timeline->addLabel(Id(labelId(l)));
            label->setName(QStringLiteral("Category %1").arg(l + 1), false);
            // Keys 'A' to 'T' for the twenty labels. measureHotKey presses these keys.
            label->setKey(QChar(ushort('A' + l)), false);
            // Colours repeat once the label index passes the number of default colours.
            label->setColor(QColor(colors.at(l % colors.size())), false);
            label->setSortOrder(l, false);
            for (int k = 0; k < perLabel; ++k) {
                Segment *segment = label->addSegment(Id(hexId(random)));
                // The start lies in the first 30 % of slot k and the length is 20 % to 60 % of a
                // slot. Every end stays below (k + 0.9) * slot, so neighbouring segments of a
                // label never overlap.
                const double start = k * slot + random.bounded(0.3) * slot;
                // Times are rounded to milliseconds.
                segment->setStart(std::round(start * 1000) / 1000, false);
                segment->setEnd(std::round((start + (0.2 + random.bounded(0.4)) * slot) * 1000) / 1000, false);
                // Every fifth segment gets a description.
                if (k % 5 == 0)
                    segment->setDescription(QStringLiteral("note %1").arg(k), false);
                // k = 0, 97, 194, … go into a segment group. With 500 per label that is 6 per
                // label, or 120 per timeline.
                if (k % 97 == 0)
                    grouped << segment->id();
            }
        }
        // Each utterance starts in [0, 10790) s and lasts 2 to 6 s, so it ends before the end of
        // the video.
        for (int u = 0; u < utterancesPerCoder; ++u) {
            Utterance *utterance = timeline->addUtterance(Id(hexId(random)));
            const double start = std::round(random.bounded(kDurationS - 10) * 1000) / 1000;
            utterance->setStart(start);
            utterance->setEnd(start + 2 + random.bounded(4));
            utterance->setText(QStringLiteral("Utterance %1 with a few words of transcript").arg(u));
            utterance->setSpeaker(QStringLiteral("Speaker %1").arg(u % 3));
        }
        // The default groups are created first. The first of them is then given the collected
        // segment ids; if no groups exist, the ids are dropped.
        timeline->createDefaultSegmentGroups();
        const QList<Id> groups = timeline->segmentGroupIds();
        if (!groups.isEmpty())
            timeline->segmentGroup(groups.first())->setSegmentIds(grouped);
        // Timelines are added in coder order, and setTimelineIds below records that same order.
        project->timelines()->addTimeline(timeline, false);
        timelineIds << timeline->id();
    }
    project->setTimelineIds(timelineIds);
    state->setBusy(false, false);
}

// The project, its undo history and the timeline widget over it, as the main
// window holds them.
struct Bench
{
    // Members are constructed in declaration order (project, history, widget, paints) before this
    // body runs, so all four exist here.
    Bench(int segments, int coders)
    {
        buildProject(&project, segments, coders);
        // The history is registered as the process-wide instance for the lifetime of this Bench;
        // the destructor unregisters it.
        ZKProjectHistory::setInstance(&history);
        history.setProject(&project);
        // One check right after the build. measureUndoRedo expects exactly two snapshots after two
        // more checks that follow an edit.
        history.onCheckTimeout();

        // Waveforms are hidden so paints measure the label rows only.
        widget.setWaveformsVisible(false);
        widget.setProject(project.timelines());
        // The widget is sized so the label area is exactly kWindowPx wide beside the name column.
        widget.resize(widget.nameColumnWidth() + kWindowPx, 700);
        widget.show();
        // 1000 / 10 = 100 pixels per second, so the view spans 10 s.
        widget.setPps(kWindowPx / 10.0);
        widget.setFocusIndicator(true);
        // The filter is installed last, so paint counting covers the widget's settled state.
        widget.installEventFilter(&paints);
        // The first show, layout and paints are delivered and given 200 ms to settle, so no
        // measurement pays for them.
        flush();
        idle(200);
    }
    // Members are destroyed in reverse order: paints, widget, history, then project.
    ~Bench() { ZKProjectHistory::setInstance(nullptr); }

    // Counts the paint events of the widget.
    struct PaintCounter : QObject
    {
        // Returns the base filter's result, so paint events still reach the widget and are only
        // counted.
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++count;
            return QObject::eventFilter(watched, event);
        }
        // Callers read this before an action and pass it to untilPainted, which waits for a
        // change.
        int count = 0;
    };

    // Delivers pending events until the widget has painted (or nothing is pending).
    void untilPainted(int before)
    {
        // The wait is bounded to 20 flushes. If the widget never paints, the measurement ends
        // anyway and includes the flushes.
        for (int i = 0; i < 20 && paints.count == before; ++i)
            flush();
    }

    void seek(double timeS)
    {
        // A seek outside the timed sections; flushing lets the widget react before the next step.
        project.state()->setCurrentPos(timeS);
        flush();
    }

    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // A synthetic event with the global position derived from the widget position.
        QMouseEvent event(type, QPointF(pos), QPointF(widget.mapToGlobal(pos)), button, buttons, Qt::NoModifier);
        // Delivered synchronously, so the widget has handled the event when this returns.
        QCoreApplication::sendEvent(&widget, &event);
    }

    Project project;
    ZKProjectHistory history;
    ZKTimelineWidget widget;
    PaintCounter paints;
};

using Report = std::function<void(const char *, double)>;

void measureHotKey(int segments, int repeats, const Report &report)
{
    // Uses ten coders, so each key affects rows in every coder's timeline view.
    Bench bench(segments, kCoders);
    double pos = 1000.0;
    // Starts at 1000 s; each press moves 3 s further, so the presses happen at new places in the
    // video.
    bench.seek(pos);
    QList<double> samples;
    for (int i = 0; i < repeats; ++i) {
        pos += 3.0;
        bench.seek(pos);
        idle(100);
        // A, A, B, B, ...: double-press mode opens, then closes.
        const QChar key(ushort('A' + (i / 2) % kLabels));
        // The paint count is taken before the key, so untilPainted waits for a paint caused by
        // this press.
        const int painted = bench.paints.count;
        // The timed span runs from the key press through the deferred reactions in the 80 ms wait.
        // Since waiting uses no CPU, only their work is counted.
        const double t0 = cpuMs();
        bench.widget.handleLabelKey(key);
        bench.untilPainted(painted);
        // The label reports its segments 50 ms later; the history and the view follow.
        idle(80);
        samples << cpuMs() - t0;
    }
    report("hotkey", median(samples));
}

// Median cost of one frame's cursor step: the position moves by a frame and
// the widget paints.
double cursorFrames(Bench &bench, double pos, int repeats)
{
    QList<double> samples;
    // At least 30 frames are measured even when fewer repeats are asked for.
    for (int i = 0; i < qMax(repeats, 30); ++i) {
        // One frame at 30 frames per second.
        pos += 1.0 / 30;
        const int painted = bench.paints.count;
        const double t0 = cpuMs();
        // Only the position changes. The time counted is the widget's reaction to it plus its
        // paint.
        bench.project.state()->setCurrentPos(pos);
        bench.untilPainted(painted);
        samples << cpuMs() - t0;
    }
    return median(samples);
}

void measureCursor(int segments, int repeats, const Report &report)
{
    Bench bench(segments, kCoders);
    const double pos = 2000.0;
    bench.seek(pos);
    // The cursor in the middle of the view: its frames move it, not the view
    // (which follows it once it passes 90 % of the width: a scroll step).
    bench.widget.setOffset(pos - 5.0, true);
    idle(100);
    report("cursor", cursorFrames(bench, pos, repeats));
}

void measureFollow(int segments, int repeats, const Report &report)
{
    Bench bench(segments, kCoders);
    const double pos = 2000.0;
    bench.seek(pos); // the view puts the cursor at 90 % of its width and follows it
    idle(100);
    report("follow", cursorFrames(bench, pos, repeats));
}

void measureScroll(int segments, int repeats, const Report &report)
{
    Bench bench(segments, kCoders);
    bench.seek(3000.0);
    idle(100);
    QList<double> samples;
    // Each step moves the view by 1 s, which is 100 pixels at this zoom, and is timed until the
    // widget has painted. At least 20 steps are measured.
    for (int i = 0; i < qMax(repeats, 20); ++i) {
        const int painted = bench.paints.count;
        const double t0 = cpuMs();
        bench.widget.setOffset(bench.widget.offset() + 1.0, true);
        bench.untilPainted(painted);
        samples << cpuMs() - t0;
    }
    report("scroll", median(samples));
}

void measureClick(int segments, int repeats, const Report &report)
{
    Bench bench(segments, kCoders);
    ZKTimelineWidget &widget = bench.widget;
    // The timeline owned by the active user "coder0"; only its segments are clicked.
    const Timeline *own = bench.project.timelines()->currentUserTimeline();
    QList<double> samples;
    for (int i = 0; i < qMax(repeats, 10); ++i) {
        // A segment of the user's own sub-row in a row in view, brought into view.
        const QRect area = widget.labelsRect();
        QList<ZKTimelineLabelPainter *> rows;
        for (ZKTimelineLabelPainter *row : widget.painters())
            if (area.contains(QPoint(area.center().x(), row->rect().top() + 10)))
                rows << row;
        // The function returns without reporting. The driver then finds no result for click and
        // exits with code 1.
        if (rows.isEmpty()) {
            std::fprintf(stderr, "no row in view\n");
            return;
        }
        // Rows and segments are picked in turn: i cycles the rows, and i * 7 steps through the
        // label's segments.
        const ZKTimelineLabelPainter *row = rows.at(i % rows.size());
        const QList<Segment *> candidates = own->label(row->labelId())->segments();
        const Segment *segment = candidates.at((i * 7) % candidates.size());
        // The view starts 2 s before the segment, so the segment begins 200 px into the visible
        // area.
        widget.setOffset(segment->start() - 2.0, true);
        flush();
        // The click point is the segment's middle, but at most 3 s past its start, which keeps it
        // inside the 10 s view.
        const double at = segment->start() + qMin((segment->end() - segment->start()) / 2, 3.0);
        const QPoint pos(qRound(row->xOfTime(at)), row->rect().top() + 10);
        // The hover comes first and is given time to settle, so the timed press pays only for the
        // click.
        bench.mouse(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        idle(30);
        const int painted = bench.paints.count;
        const double t0 = cpuMs();
        bench.mouse(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
        bench.mouse(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
        bench.untilPainted(painted);
        samples << cpuMs() - t0;
        // A click that misses its segment ends the measurement without a report.
        if (!widget.selectedSegmentIds().contains(segment->id())) {
            std::fprintf(stderr, "the click did not select the segment\n");
            return;
        }
        idle(30);
    }
    report("click", median(samples));
}

// One sample only; the repeat count is ignored.
void measureClose(int segments, int, const Report &report)
{
    Bench bench(segments, kCoders);
    State *state = bench.project.state();
    // The timed span covers the closing flags, the state reset, clearing the project and 150 ms of
    // deferred work.
    const double t0 = cpuMs();
    state->setClosing(true);
    state->reset();
    bench.project.clear();
    state->setClosing(false);
    idle(150);
    report("close", cpuMs() - t0);
}

void measureDeleteLabel(int segments, int, const Report &report)
{
    Bench bench(segments, kCoders);
    Timeline *own = bench.project.timelines()->currentUserTimeline();
    State *state = bench.project.state();
    // The bulk label is built while busy, so the build is not part of the timed delete.
    state->setBusy(true, false);
    Label *bulk = own->addLabel(Id("bulk"));
    bulk->setName(QStringLiteral("Bulk"), false);
    // A fifth of the requested segments. At 100000 that is 20000 segments, each 0.27 s long at a
    // spacing of 0.54 s.
    const int count = qMax(1, segments / 5);
    for (int k = 0; k < count; ++k) {
        Segment *segment = bulk->addSegment();
        segment->setStart(k * kDurationS / count, false);
        segment->setEnd((k + 0.5) * kDurationS / count, false);
    }
    state->setBusy(false, false);
    // Two checks, so the history has dealt with the new label before the timed delete.
    bench.history.onCheckTimeout();
    bench.history.onCheckTimeout();
    idle(200);
    const double t0 = cpuMs();
    // The label is deleted directly. The time includes every reaction to its destruction that
    // finishes within the 150 ms wait.
    delete bulk;
    idle(150);
    report("deletelabel", cpuMs() - t0);
}

void measureSnapshot(int segments, int repeats, const Report &report)
{
    // A single coder, so every segment lies in the user's own timeline.
    Bench bench(segments, 1);
    // The segments of "label-03" in the only timeline; edits cycle through them.
    const QList<Segment *> all = bench.project.timelines()->currentUserTimeline()->label(Id(labelId(3)))->segments();
    QList<double> samples;
    for (int i = 0; i < repeats; ++i) {
        // Each repeat edits a different segment, cycling once the list is exhausted.
        Segment *segment = all.at(i % all.size());
        segment->setEnd(segment->end() + 0.25);
        bench.history.onCheckTimeout(); // seen once
        // Read between the two checks. The second check must add exactly one snapshot, or the
        // measurement ends without a report.
        const int before = bench.history.count();
        const double t0 = cpuMs();
        bench.history.onCheckTimeout(); // seen twice: recorded
        samples << cpuMs() - t0;
        if (bench.history.count() != before + 1) {
            std::fprintf(stderr, "no snapshot taken\n");
            return;
        }
    }
    report("snapshot", median(samples));
}

void measureUndoRedo(int segments, int repeats, const Report &report)
{
    Bench bench(segments, 1);
    Label *label = bench.project.timelines()->currentUserTimeline()->label(Id(labelId(0)));
    // A new segment near the end of the video, 5 s to 4 s before the end. Two checks then record
    // it, giving snapshot 0 without it and snapshot 1 with it.
    Segment *added = label->addSegment();
    added->setStart(kDurationS - 5, false);
    added->setEnd(kDurationS - 4);
    bench.history.onCheckTimeout();
    bench.history.onCheckTimeout();
    if (bench.history.count() != 2) {
        std::fprintf(stderr, "expected two snapshots, have %d\n", bench.history.count());
        return;
    }
    QList<double> undo;
    QList<double> redo;
    // About a third as many rounds as repeats, and at least one: 15 repeats give 5 undo and 5 redo
    // samples.
    for (int i = 0; i < qMax(1, repeats / 3); ++i) {
        double t0 = cpuMs();
        // The 150 ms wait is part of the timed span, so deferred work triggered by the restore is
        // counted.
        bench.history.restore(0);
        idle(150);
        undo << cpuMs() - t0;
        // The history's quiet time passes before the next restore, and this wait is outside the
        // timed spans.
        idle(int(ZKProjectHistory::restoreQuietSeconds * 1000));
        t0 = cpuMs();
        bench.history.restore(1);
        idle(150);
        redo << cpuMs() - t0;
        idle(int(ZKProjectHistory::restoreQuietSeconds * 1000));
    }
    report("undo", median(undo));
    report("redo", median(redo));
}

void measureFiles(int segments, int repeats, const Report &report)
{
    // The folder and the saved file are removed when `folder` goes out of scope at the end of the
    // function.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.klpr"));
    Bench bench(segments, kCoders);
    ZKLocalFileStorage storage(path);
    // This first save creates the file that the package is read from and that loadProject reads
    // later.
    if (!storage.save(&bench.project, false)) {
        std::fprintf(stderr, "save failed\n");
        return;
    }

    // The documents as JSON text, parsed bare.
    ZKPackageFile package;
    package.load(path);
    // Each entry of the package is unwrapped to its JSON text. The bare parse then works on the
    // same documents that load reads.
    QList<QByteArray> texts;
    for (const QString &name : package.keys()) {
        QByteArray bytes = package.value(name);
        ZKJsonSerializer::unwrapCompressed(bytes);
        texts << bytes;
    }
    // Each load and save is set against a parse made right before it, so that
    // the ratio holds when the machine's load changes during the run.
    const auto parseAll = [&texts] {
        const Times start = times();
        // The reader is created inside the timed span, so it is charged to the bare parse each
        // time.
        Json::CharReaderBuilder builder;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        for (const QByteArray &text : std::as_const(texts)) {
            Json::Value root;
            std::string errors;
            // Parse errors are ignored. Only the time matters here.
            reader->parse(text.constData(), text.constData() + text.size(), &root, &errors);
        }
        return since(start);
    };
    // At least 3 runs; 15 repeats give 5.
    const int runs = qMax(3, repeats / 3);
    QList<double> parse;
    QList<double> save;
    QList<double> saveWall;
    for (int i = 0; i < runs; ++i) {
        const Times bare = parseAll();
        parse << bare.cpu;
        const Times start = times();
        storage.save(&bench.project, false);
        const Times spent = since(start);
        // Ratios per run. For example, a 40 ms save against a 20 ms parse gives 2.0; the report
        // shows the median of these ratios.
        save << spent.cpu / bare.cpu;
        saveWall << spent.wall / bare.wall;
    }

    // Opened after the project was closed, as the main window does.
    QList<double> load;
    QList<double> loadWall;
    // The number of timelines before the first clear. Each load must bring back the same number.
    const qsizetype expected = bench.project.timelines()->timelines().size();
    for (int i = 0; i < runs; ++i) {
        State *state = bench.project.state();
        state->setBusy(true);
        // The project is cleared while busy and pending events are flushed, so tearing the old
        // project down is not counted in the load.
        bench.project.clear();
        flush();
        const Times bare = parseAll();
        // Parse samples from the save runs and the load runs share one list, so the reported parse
        // median covers 2 × runs samples.
        parse << bare.cpu;
        const Times start = times();
        const bool loaded = storage.loadProject(&bench.project);
        const Times spent = since(start);
        load << spent.cpu / bare.cpu;
        loadWall << spent.wall / bare.wall;
        state->setBusy(false);
        if (!loaded || bench.project.timelines()->timelines().size() != expected) {
            std::fprintf(stderr, "load failed\n");
            return;
        }
        // Each loaded project settles before the next clear, and this wait is not timed.
        idle(200);
    }
    report("parse", median(parse));
    report("load", median(load));
    report("save", median(save));
    report("loadwall", median(loadWall));
    report("savewall", median(saveWall));
}

int runChild(const QString &action, int segments, int repeats)
{
    // Each value goes out as one "RESULT name size value" line on stdout.
    const Report report = [segments](const char *name, double value) {
        std::printf("RESULT %s %d %.4f\n", name, segments, value);
        // Output is flushed at once, so results already reported still reach the driver if the
        // child is killed at its time limit.
        std::fflush(stdout);
    };
    const QHash<QString, std::function<void(int, int, const Report &)>> runners{
        {QStringLiteral("hotkey"), measureHotKey},
        {QStringLiteral("cursor"), measureCursor},
        {QStringLiteral("follow"), measureFollow},
        {QStringLiteral("scroll"), measureScroll},
        {QStringLiteral("click"), measureClick},
        {QStringLiteral("close"), measureClose},
        {QStringLiteral("deletelabel"), measureDeleteLabel},
        {QStringLiteral("undo"), measureUndoRedo},
        {QStringLiteral("snapshot"), measureSnapshot},
        {QStringLiteral("files"), measureFiles},
    };
    // Looking up a missing name returns an empty function, which tests false.
    const auto runner = runners.value(action);
    if (!runner) {
        std::fprintf(stderr, "unknown action %s\n", qPrintable(action));
        return 2;
    }
    runner(segments, repeats, report);
    return 0;
}

// A note replaces the value, and a missing key prints "-". For example, the ratio 1.5 prints
// "1.50x", 3.14159 prints "3.14" and 123.4 prints "123".
QString cell(const QHash<QString, double> &results, const QHash<QString, QString> &notes, const QString &key,
             bool ratio)
{
    if (notes.contains(key))
        return notes.value(key);
    if (!results.contains(key))
        return QStringLiteral("-");
    const double value = results.value(key);
    if (ratio)
        return QString::number(value, 'f', 2) + QLatin1Char('x');
    return QString::number(value, 'f', value < 10 ? 2 : 0);
}

int runDriver(const QList<int> &sizes, const QStringList &actions, int timeoutS, int repeats)
{
    // Keys join the action and the size, for example "load/10000".
    QHash<QString, double> results; // "action/size"
    QHash<QString, QString> notes;
    bool failed = false;
    for (const int size : sizes) {
        // Child names already run at this size. The files child starts once even though five rows
        // come from it.
        QStringList done;
        for (const QString &action : actions) {
            const QString child = childOf(action);
            if (done.contains(child))
                continue;
            done << child;
            QProcess process;
            // The child's stderr passes straight through, while its stdout is captured for the
            // RESULT lines.
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--child"), child, QStringLiteral("--size"), QString::number(size),
                           QStringLiteral("--repeats"), QString::number(repeats)});
            QElapsedTimer clock;
            clock.start();
            // Waits at most the time limit. A child that finishes earlier is read at once.
            const bool finished = process.waitForFinished(timeoutS * 1000);
            // Output is read even after a timeout, so lines a stopped child has already printed
            // are kept. A note still takes precedence when the table is printed.
            const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
            for (const QByteArray &line : lines) {
                // Only lines of exactly four space-separated parts that start with RESULT count;
                // other output is ignored.
                const QList<QByteArray> parts = line.trimmed().split(' ');
                if (parts.size() == 4 && parts[0] == "RESULT")
                    results.insert(QString::fromLatin1(parts[1]) + QLatin1Char('/') + QString::fromLatin1(parts[2]),
                                   parts[3].toDouble());
            }
            if (!finished) {
                process.kill();
                process.waitForFinished();
                // Every report row that this child feeds is marked as stopped. A timed-out files
                // child marks parse, load, save, loadwall and savewall.
                for (const Action &entry : kActions)
                    if (childOf(QString::fromLatin1(entry.name)) == child)
                        notes.insert(QString::fromLatin1(entry.name) + QLatin1Char('/') + QString::number(size),
                                     QStringLiteral("> %1 s (stopped)").arg(timeoutS));
            } else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
                // A crash or a nonzero exit code makes the driver's exit code 1, but the other
                // children still run.
                failed = true;
                std::fprintf(stderr, "%s at %d segments failed\n", qPrintable(child), size);
            }
            std::fprintf(stderr, "  %s at %d segments: %.1f s\n", qPrintable(child), size,
                         double(clock.elapsed()) / 1000);
        }
    }

    // A Markdown table: one row per selected action in kActions order, one column per size.
    std::printf("\n| action |");
    for (const int size : sizes)
        std::printf(" %d segments |", size);
    std::printf("\n|---|");
    for (int i = 0; i < sizes.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const Action &entry : kActions) {
        const QString name = QString::fromLatin1(entry.name);
        // Requested names that are not in kActions never get a row.
        if (!actions.contains(name))
            continue;
        // Load and save rows are ratios; every other row is in milliseconds.
        const bool ratio = name.startsWith(QLatin1String("load")) || name.startsWith(QLatin1String("save"));
        std::printf("| %s |", entry.title);
        for (const int size : sizes) {
            const QString key = name + QLatin1Char('/') + QString::number(size);
            // A value with neither a result nor a note means the child ended without reporting it.
            // The run then counts as failed, although the cell shows "-".
            if (!results.contains(key) && !notes.contains(key))
                failed = true;
            std::printf(" %s |", qPrintable(cell(results, notes, key, ratio)));
        }
        std::printf("\n");
    }
    std::fflush(stdout);
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Without a platform setting the widget is shown offscreen, so the benchmark runs with no
    // display. A value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The timeline logs every view change at debug level; the measurement does not want it.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        // Warnings and more serious messages still reach stderr.
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });

    QList<int> sizes{1000, 10000, 100000};
    QStringList actions;
    for (const Action &entry : kActions)
        actions << QString::fromLatin1(entry.name);
    int timeoutS = 300;
    int repeats = 15;
    QString child;
    int childSize = 0;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // The next argument, or empty at the end of the list. Each option below uses it and skips
        // past it with ++i.
        const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (arg == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                sizes << part.toInt();
            ++i;
        } else if (arg == QLatin1String("--actions")) {
            actions = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
            ++i;
        } else if (arg == QLatin1String("--timeout")) {
            timeoutS = value.toInt();
            ++i;
        } else if (arg == QLatin1String("--repeats")) {
            repeats = qMax(1, value.toInt());
            ++i;
        } else if (arg == QLatin1String("--child")) {
            child = value;
            ++i;
        } else if (arg == QLatin1String("--size")) {
            childSize = value.toInt();
            ++i;
        } else {
            // Any other argument stops the program with exit code 2.
            std::fprintf(stderr, "unknown argument %s\n", qPrintable(arg));
            return 2;
        }
    }
    // With --child this process measures one child's actions at --size and prints RESULT lines.
    // Without it, the process drives one child per action group and size.
    if (!child.isEmpty())
        return runChild(child, childSize, repeats);
    return runDriver(sizes, actions, timeoutS, repeats);
}
