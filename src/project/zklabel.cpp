#include "zklabel.h"

#include "zksegment.h"
#include "zktimeline.h"
#include "zkutils.h"

namespace ZKProject {

Label::Label(Timeline *timeline) : m_timeline(timeline)
{
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(segmentsChangedDelayMs);
    connect(&m_changeTimer, &QTimer::timeout, this, &Label::segmentsChanged);
}

Label::~Label()
{
    m_changeTimer.stop();
    deleteAllSegments();
}

void Label::setKey(QChar key, bool emitSignal)
{
    m_key = key;
    if (emitSignal)
        emit changed();
}

void Label::setName(const QString &name, bool emitSignal)
{
    m_name = name;
    if (emitSignal)
        emit changed();
}

void Label::setDescription(const QString &description, bool emitSignal)
{
    m_description = description;
    if (emitSignal)
        emit changed();
}

void Label::setColor(const QColor &color, bool emitSignal)
{
    m_color = color;
    if (emitSignal)
        emit changed();
}

void Label::setSortOrder(int sortOrder, bool emitSignal)
{
    m_sortOrder = sortOrder;
    if (emitSignal)
        emit changed();
}

Segment *Label::addSegment(const Id &requestedId)
{
    const Id segmentId = requestedId.isEmpty() ? createId() : requestedId;
    if (m_segments.contains(segmentId.text()))
        return nullptr;
    auto *segment = new Segment(m_timeline, id());
    segment->setId(segmentId);
    // Indexed first, so the index drops a destroyed segment before it is announced.
    if (m_timeline)
        m_timeline->registerNode(segment);
    connect(segment, &QObject::destroyed, this, &Label::onSegmentDestroyed);
    connect(segment, &Segment::changed, this, &Label::onSegmentChanged);
    m_segments.insert(segmentId.text(), segment);
    m_segmentKeys.insert(segment, segmentId.text());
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

QList<Segment *> Label::segmentsAt(double seconds) const
{
    QList<Segment *> result;
    for (Segment *segment : m_segments)
        if (segment->contains(seconds))
            result << segment;
    return result;
}

QList<Segment *> Label::segmentsInRange(double from, double to) const
{
    QList<Segment *> result;
    for (Segment *segment : m_segments)
        if (segment->minTime() < to && segment->maxTime() > from)
            result << segment;
    return result;
}

bool Label::hasOpenSegments() const
{
    for (const Segment *segment : m_segments)
        if (!segment->isClosed())
            return true;
    return false;
}

void Label::closeOpenSegments(double seconds)
{
    const QList<Segment *> all = m_segments.values();
    for (Segment *segment : all) {
        if (segment->isClosed())
            continue;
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
    for (Segment *segment : std::as_const(m_segments))
        if (!segment->isClosed())
            segment->deleteLater();
}

void Label::deleteAllSegments()
{
    const QList<Segment *> all = m_segments.values();
    for (Segment *segment : all)
        delete segment;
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
    for (auto it = label->m_segments.cbegin(); it != label->m_segments.cend(); ++it) {
        if (Segment *copy = addSegment(Id(it.key())))
            copy->copyFrom(it.value());
    }
    return true;
}

QString Label::checksum(bool includeOpen) const
{
    const QRgb opaque = m_color.rgb() | 0xFF000000u;
    QString text = m_name + m_description + QString::number(opaque) + QString(m_key) + QString::number(m_sortOrder);
    for (const Segment *segment : m_segments)
        if (includeOpen || segment->isClosed())
            text += segment->checksum(includeOpen);
    return md5Hex(text);
}

void Label::onSegmentChanged()
{
    m_changeTimer.stop();
    m_changeTimer.start();
}

void Label::onSegmentDestroyed()
{
    // The sender is half destroyed: find its key by address, never by reading it.
    m_segmentKeys.dropDestroyed(sender(), m_segments);
    emit segmentsChanged();
}

} // namespace ZKProject
