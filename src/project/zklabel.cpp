/*
 * Label keeps its segments in a map keyed by id text and answers time queries through a time index
 * that is rebuilt only when needed. It tracks which segments are still open and caches its
 * checksums. It gathers segment change announcements into one delayed segmentsChanged through a
 * single-shot timer. Segments enter through addSegment and leave through childDestroyed and
 * forgetSegment, which also tell the timeline's index. Every query goes candidatesMeeting, then an
 * exact filter, then inMapOrder, so results come in map-key order whatever order the index finds
 * them in.
 */
#include "zklabel.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <limits>

#include "zkbulkchange.h"
#include "zksegment.h"
#include "zktimeline.h"
#include "zkutils.h"

namespace ZKProject {

namespace {

// Adds the text of a checksum (hexadecimal digits) to a digest.
void addChecksum(QCryptographicHash &hash, const QString &checksum)
{
    // Hex digits are ASCII, so narrowing each UTF-16 unit to a char gives the same bytes as toUtf8
    // without an allocation; texts longer than the buffer take the allocating path.
    char latin1[64];
    if (checksum.size() > qsizetype(sizeof latin1)) {
        hash.addData(checksum.toUtf8());
        return;
    }
    for (qsizetype i = 0; i < checksum.size(); ++i)
        latin1[i] = char(checksum.at(i).unicode());
    hash.addData(QByteArrayView(latin1, checksum.size()));
}

} // namespace

Label::Label(Timeline *timeline) : m_timeline(timeline), m_index(timeline)
{
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(segmentsChangedDelayMs);
    connect(&m_changeTimer, &QTimer::timeout, this, &Label::onChangeTimer);
}

Label::~Label()
{
    m_changeTimer.stop();
    deleteAllSegments();
}

// Like the other setters, this marks the content changed even when the value is the same;
// changed() is emitted only when emitSignal is set.
void Label::setKey(QChar key, bool emitSignal)
{
    m_key = key;
    contentChanged();
    if (emitSignal)
        emit changed();
}

void Label::setName(const QString &name, bool emitSignal)
{
    m_name = name;
    contentChanged();
    if (emitSignal)
        emit changed();
}

void Label::setDescription(const QString &description, bool emitSignal)
{
    m_description = description;
    contentChanged();
    if (emitSignal)
        emit changed();
}

void Label::setColor(const QColor &color, bool emitSignal)
{
    m_color = color;
    contentChanged();
    if (emitSignal)
        emit changed();
}

void Label::setSortOrder(int sortOrder, bool emitSignal)
{
    m_sortOrder = sortOrder;
    contentChanged();
    if (emitSignal)
        emit changed();
}

Segment *Label::addSegment(const Id &requestedId)
{
    // An empty id gets a fresh one; an id already held yields nullptr, so callers must check the
    // result, as copyFrom does.
    const Id segmentId = requestedId.isEmpty() ? createId() : requestedId;
    if (m_segments.contains(segmentId.text()))
        return nullptr;
    auto *segment = new Segment(m_timeline, id());
    segment->setId(segmentId);
    segment->setContainer(this);
    // The index drops a destroyed segment before the label announces it.
    if (m_index)
        m_index->indexSegment(segment);
    // The segment tells the label of its change signal and of its end
    // directly: two connections per segment would cost more than the rest of it.
    m_segments.insert(segmentId.text(), segment);
    m_indexValid = false;
    contentChanged();
    return segment;
}

Segment *Label::segment(const Id &segmentId) const { return m_segments.value(segmentId.text(), nullptr); }

QList<Id> Label::segmentIds() const
{
    QList<Id> ids;
    ids.reserve(m_segments.size());
    for (auto it = m_segments.cbegin(); it != m_segments.cend(); ++it)
        ids << Id(it.key());
    return ids;
}

void Label::updateIndex() const
{
    if (m_indexValid)
        return;
    // Closed segments with both times defined go into the sorted list; open segments and those
    // with a NaN time go into m_unordered, which every query returns as candidates.
    m_byMinTime.clear();
    m_maxTimeSoFar.clear();
    m_unordered.clear();
    for (Segment *segment : m_segments) {
        if (segment->isClosed() && !std::isnan(segment->minTime()) && !std::isnan(segment->maxTime()))
            m_byMinTime << segment;
        else
            m_unordered << segment;
    }
    std::sort(m_byMinTime.begin(), m_byMinTime.end(), Segment::lessByMinTime);
    m_maxTimeSoFar.reserve(m_byMinTime.size());
    // m_maxTimeSoFar[i] is the largest maxTime among the first i+1 sorted segments, so it never
    // decreases and can be binary searched: for [0,1], [2,6], [3,4] it holds 1, 6, 6.
    double most = -std::numeric_limits<double>::infinity();
    for (const Segment *segment : std::as_const(m_byMinTime)) {
        most = qMax(most, segment->maxTime());
        m_maxTimeSoFar << most;
    }
    m_indexValid = true;
}

QList<Segment *> Label::candidatesMeeting(double from, double to) const
{
    updateIndex();
    QList<Segment *> found = m_unordered;
    // Every segment before the first whose running maximum reaches `from` ends before it.
    const auto first = std::lower_bound(m_maxTimeSoFar.cbegin(), m_maxTimeSoFar.cend(), from);
    // With the example above and from 5, to 10, the search starts at index 1: [2,6] is kept, [3,4]
    // is passed over because 4 < 5, and [0,1] is never looked at.
    for (qsizetype i = first - m_maxTimeSoFar.cbegin(); i < m_byMinTime.size(); ++i) {
        Segment *segment = m_byMinTime.at(i);
        // Sorted by minTime, so the first segment starting after `to` ends the scan; a NaN `to`
        // ends it at once, leaving only the unordered segments.
        if (!(segment->minTime() <= to))
            break;
        if (segment->maxTime() >= from)
            found << segment;
    }
    return found;
}

QList<Segment *> Label::inMapOrder(QList<Segment *> segments) const
{
    if (segments.size() < 2)
        return segments;
    // Each segment is sorted by the key the map holds it under, found through entryOf, which can
    // differ from its current id.
    QList<std::pair<QString, Segment *>> keyed;
    keyed.reserve(segments.size());
    for (Segment *segment : std::as_const(segments))
        keyed.append({entryOf(segment).key(), segment});
    std::sort(keyed.begin(), keyed.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (qsizetype i = 0; i < keyed.size(); ++i)
        segments[i] = keyed.at(i).second;
    return segments;
}

QList<Segment *> Label::segmentsMeeting(double from, double to) const
{
    QList<Segment *> result;
    for (Segment *segment : candidatesMeeting(from, to)) {
        // An open segment counts as reaching Segment::openEnd. Both ends are inclusive: a closed
        // [2,5] meets a query from 5.
        const double hi = segment->isClosed() ? segment->maxTime() : Segment::openEnd;
        if (!(segment->minTime() > to) && !(hi < from))
            result << segment;
    }
    return inMapOrder(result);
}

QList<Segment *> Label::segmentsAt(double seconds) const
{
    QList<Segment *> result;
    for (Segment *segment : candidatesMeeting(seconds, seconds))
        if (segment->contains(seconds))
            result << segment;
    return inMapOrder(result);
}

QList<Segment *> Label::segmentsInRange(double from, double to) const
{
    QList<Segment *> result;
    for (Segment *segment : candidatesMeeting(from, to))
        if (segment->minTime() < to && segment->maxTime() > from)
            result << segment;
    return inMapOrder(result);
}

bool Label::hasOpenSegments() const { return !m_openSegments.isEmpty(); }

void Label::closeOpenSegments(double seconds)
{
    QList<Segment *> open;
    for (const QObject *segment : std::as_const(m_openSegments))
        open << static_cast<Segment *>(const_cast<QObject *>(segment));
    // Taken in map order, so the result does not hang on the set's iteration order.
    for (Segment *segment : inMapOrder(open)) {
        if (segment->isClosed())
            continue;
        // A start at or after `seconds` is swapped, so start never exceeds end: start 8 closed at
        // 5 gives [5,8]; start 5 closed at 5 gives [5,5].
        if (segment->start() < seconds) {
            segment->setEnd(seconds);
        } else {
            const double formerStart = segment->start();
            segment->setStart(seconds);
            segment->setEnd(formerStart);
        }
    }
}

void Label::removeOpenSegments()
{
    // deleteLater puts off each destruction, so the set is not changed while it is walked; each
    // segment leaves the map later, when it is destroyed.
    for (const QObject *segment : std::as_const(m_openSegments))
        const_cast<QObject *>(segment)->deleteLater();
}

void Label::deleteAllSegments()
{
    const BulkChange bulk;
    // First to last: each deletion takes the first entry off the map (see
    // childDestroyed), so the next segment is the new first, without a copy of
    // the whole map.
    for (qsizetype remaining = m_segments.size(); remaining > 0 && !m_segments.isEmpty(); --remaining)
        delete m_segments.first();
}

bool Label::isDrawingLabel() const { return id() == Id(drawingLabelId()); }

QString labelKeyCharacters() { return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890"); }

QStringList Label::defaultColors()
{
    return {QStringLiteral("#FFFFFF"), QStringLiteral("#ADADAD"), QStringLiteral("#C8BCD0"), QStringLiteral("#EE1B24"),
            QStringLiteral("#F3662E"), QStringLiteral("#FAD309"), QStringLiteral("#FEF301"), QStringLiteral("#196DAD"),
            QStringLiteral("#6EC1E9"), QStringLiteral("#20A7DF"), QStringLiteral("#F7B68C"), QStringLiteral("#F5851F"),
            QStringLiteral("#F8A51B"), QStringLiteral("#149555"), QStringLiteral("#A2D078"), QStringLiteral("#57BC56"),
            QStringLiteral("#F6A4A6"), QStringLiteral("#9274B4"), QStringLiteral("#A0712B"), QStringLiteral("#B0489D"),
            QStringLiteral("#FFEDC5"), QStringLiteral("#F16894"), QStringLiteral("#A0DBE9"), QStringLiteral("#EAF3C4")};
}

bool Label::copyFrom(const BaseNode *other)
{
    // Only another Label is accepted; copying a label onto itself succeeds without touching
    // anything.
    if (!other || other->type() != Type)
        return false;
    const auto *label = static_cast<const Label *>(other);
    if (label == this)
        return true;
    m_color = label->m_color;
    m_key = label->m_key;
    m_description = label->m_description;
    m_name = label->m_name;
    m_sortOrder = label->m_sortOrder;
    contentChanged();
    // Segments keep their ids; an id this label already holds makes addSegment return nullptr, so
    // that segment is skipped rather than overwritten, and segments already here are never
    // removed.
    for (auto it = label->m_segments.cbegin(); it != label->m_segments.cend(); ++it) {
        if (Segment *copy = addSegment(Id(it.key())))
            copy->copyFrom(it.value());
    }
    return true;
}

QString Label::checksum(bool includeOpen) const
{
    QString sum;
    // One cached sum is kept for each value of includeOpen.
    if (keptChecksum(includeOpen, sum))
        return sum;
    // The alpha is forced to opaque, so colors that differ only in alpha give the same sum.
    const QRgb opaque = m_color.rgb() | 0xFF000000u;
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The fields end in digits, so digesting the parts one after another gives
    // the digest of their concatenated text.
    hash.addData(
        (m_name + m_description + QString::number(opaque) + QString(m_key) + QString::number(m_sortOrder)).toUtf8());
    for (const Segment *segment : m_segments)
        if (includeOpen || segment->isClosed())
            addChecksum(hash, segment->checksum(includeOpen));
    sum = QString::fromLatin1(hash.result().toHex());
    keepChecksum(includeOpen, sum);
    // Without open segments both forms are the same.
    if (m_openSegments.isEmpty())
        keepChecksum(!includeOpen, sum);
    return sum;
}

void Label::childChanged(BaseNode *child)
{
    // A null child only invalidates the index and content; otherwise the open set follows whether
    // the child is now closed.
    if (child) {
        const auto *segment = static_cast<const Segment *>(child);
        if (segment->isClosed())
            m_openSegments.remove(child);
        else
            m_openSegments.insert(child);
    }
    m_indexValid = false;
    contentChanged();
}

void Label::childAnnouncesChange(BaseNode *)
{
    // The timer is started once per burst and put off to 50 ms after the last
    // change when it fires, which restarting it on every change would cost.
    m_lastSegmentChange.start();
    if (!m_changeTimer.isActive())
        m_changeTimer.start(segmentsChangedDelayMs);
}

void Label::onChangeTimer()
{
    // With segmentsChangedDelayMs at 50, a timer that fires 50 ms after the first change, when the
    // last change was 20 ms ago, is restarted for the remaining 30 ms.
    const qint64 remainingMs = segmentsChangedDelayMs - m_lastSegmentChange.elapsed();
    if (remainingMs > 0) {
        m_changeTimer.start(int(remainingMs));
        return;
    }
    emit segmentsChanged();
}

QMap<QString, Segment *>::const_iterator Label::entryOf(const BaseNode *segment) const
{
    // A label emptied in its own order loses its first segment each time.
    auto entry = m_segments.cbegin();
    // Fast path for deleteAllSegments, which always deletes the first entry.
    if (entry != m_segments.cend() && entry.value() == segment)
        return entry;
    entry = m_segments.constFind(segment->id().text());
    if (entry != m_segments.cend() && entry.value() == segment)
        return entry;
    // Given another id after it was added: held under its first one.
    for (entry = m_segments.cbegin(); entry != m_segments.cend(); ++entry)
        if (entry.value() == segment)
            return entry;
    // cend when the segment is not held by this label.
    return entry;
}

void Label::childDestroyed(BaseNode *child)
{
    forgetSegment(child);
    // Signals blocked on the segment also hold back the label's announcement.
    if (!child->signalsBlocked())
        emit segmentsChanged();
}

void Label::forgetSegment(BaseNode *child)
{
    const auto entry = entryOf(child);
    // A segment this label does not hold is ignored, so a second report of the same destruction
    // does nothing.
    if (entry == m_segments.cend())
        return;
    // The index drops the segment before the label announces it.
    if (m_index)
        m_index->forgetSegment(entry.key(), child);
    m_segments.erase(entry);
    m_openSegments.remove(child);
    m_indexValid = false;
    // Cleared now rather than at the next rebuild, so the lists never hold the destroyed segment.
    m_byMinTime.clear();
    m_unordered.clear();
    contentChanged();
}

} // namespace ZKProject
