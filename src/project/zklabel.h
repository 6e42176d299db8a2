#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include "zkbasenode.h"
#include "zkchildkeys.h"

namespace ZKProject {

class Segment;
class Timeline;

// One coding category of a timeline: a coloured row with a hot key, owning the
// segments coded for it. Segment changes are announced coalesced over 50 ms,
// deletions at once.
class Label : public BaseNode
{
    Q_OBJECT

public:
    enum { Type = 10055 };
    static constexpr int segmentsChangedDelayMs = 50;

    explicit Label(Timeline *timeline);
    ~Label() override;

    int type() const override { return Type; }
    bool copyFrom(const BaseNode *other) override;
    QString checksum(bool includeOpen) const override;

    QChar key() const { return m_key; }
    const QString &name() const { return m_name; }
    const QString &description() const { return m_description; }
    const QColor &color() const { return m_color; }
    int sortOrder() const { return m_sortOrder; }
    Timeline *timeline() const { return m_timeline; }

    void setKey(QChar key, bool emitSignal = true);
    void setName(const QString &name, bool emitSignal = true);
    void setDescription(const QString &description, bool emitSignal = true);
    void setColor(const QColor &color, bool emitSignal = true);
    void setSortOrder(int sortOrder, bool emitSignal = true);

    // Creates a segment under the id (a new one when empty); nothing when the
    // label already holds that id. Emits nothing: the caller sets the bounds.
    Segment *addSegment(const Id &id = Id());
    Segment *segment(const Id &id) const;
    QList<Id> segmentIds() const;
    QList<Segment *> segments() const { return m_segments.values(); }
    int segmentCount() const { return int(m_segments.size()); }
    QList<Segment *> segmentsAt(double seconds) const;
    // Segments overlapping (from, to); touching the range is not enough.
    QList<Segment *> segmentsInRange(double from, double to) const;
    // Segments whose span [minTime, maxTime] does not lie wholly before `from` or
    // wholly after `to` (an open segment reaching to the open end, a segment whose
    // times are not numbers never lying wholly anywhere); in map order. Found
    // through an index of the segments by minTime: the cost follows the number found.
    QList<Segment *> segmentsMeeting(double from, double to) const;

    bool hasOpenSegments() const;
    void closeOpenSegments(double seconds);
    void removeOpenSegments();
    void deleteAllSegments();

    bool isDrawingLabel() const;

    static QString drawingLabelId() { return QStringLiteral("DrawingLblId"); }
    static bool isDrawingLabelId(const Id &labelId) { return labelId == Id(drawingLabelId()); }
    // The 24 colours offered for labels.
    static QStringList defaultColors();

signals:
    void segmentsChanged();
    void changed();

protected:
    void childChanged(BaseNode *child) override;
    // Takes the segment off the map and the timeline's index, then announces
    // the change of the segments (while the segment's signals are not blocked).
    void childDestroyed(BaseNode *child) override;
    // A segment's change signal: the segments' change is announced 50 ms on.
    void childAnnouncesChange(BaseNode *child) override;

private slots:
    void onChangeTimer();

private:
    // The index of the segments by minTime, made again when asked after a change.
    void updateIndex() const;
    // The candidates of segmentsMeeting (and of the narrower queries), in map order.
    QList<Segment *> candidatesMeeting(double from, double to) const;
    QList<Segment *> inMapOrder(QList<Segment *> segments) const;
    // The map entry holding the segment (its key is the id it had when added).
    QMap<QString, Segment *>::const_iterator entryOf(const BaseNode *segment) const;
    // Takes a segment being destroyed off the map and the timeline's index.
    void forgetSegment(BaseNode *child);

    QChar m_key;
    QString m_name;
    QString m_description;
    QColor m_color;
    int m_sortOrder = 0;
    Timeline *m_timeline = nullptr;
    // The timeline whose node index lists the segments: told of every segment
    // destroyed, before the label announces it.
    QPointer<Timeline> m_index;
    QMap<QString, Segment *> m_segments;
    QTimer m_changeTimer;
    // Time of the last segment change; the timer fires 50 ms after it.
    QElapsedTimer m_lastSegmentChange;
    // Segments being recorded (end at the open end).
    QSet<const QObject *> m_openSegments;
    // Closed segments sorted by minTime, with the running maximum of their
    // maxTime; segments whose times are not numbers go to the unordered list,
    // which every range query looks through.
    mutable QList<Segment *> m_byMinTime;
    mutable QList<double> m_maxTimeSoFar;
    mutable QList<Segment *> m_unordered;
    mutable bool m_indexValid = false;
};

// The characters offered as label hot keys, in the order offered.
QString labelKeyCharacters();

} // namespace ZKProject
