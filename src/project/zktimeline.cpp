/*
 * Timeline owns its labels, utterances and segment groups in maps keyed by exact id text, and it
 * keeps m_nodes, a flat id index of those nodes plus segments added through indexSegment. Each add
 * method creates the node, indexes it, connects its destroyed signal, marks the content changed
 * and emits one signal. Removal runs through the destroyed slots, which find the entry by the key
 * stored for the object's address. The checksum hashes the child checksums, hidden sets, owner and
 * binary data; clear and copyFrom rebuild everything inside a BulkChange.
 */
#include "zktimeline.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <algorithm>

#include "zkbulkchange.h"
#include "zklabel.h"
#include "zksegment.h"
#include "zksegmentgroup.h"
#include "zkutils.h"
#include "zkutterance.h"

namespace ZKProject {

Timeline::Timeline() = default;

Timeline::~Timeline()
{
    // Children report their destruction to the slots while this object is whole.
    clear();
}

// Delegates to the free ZKProject::createId.
Id Timeline::createId() { return ZKProject::createId(); }

// This free function has no tr() of its own, so it passes its translation context explicitly.
QString defaultSegmentGroupBaseName() { return QCoreApplication::translate("ZKProject::Timeline", "Custom"); }

// An empty id gets a fresh one. An id already present as exact text returns null and changes
// nothing; keys are case-sensitive, so "ABC" and "abc" are separate labels even though Id compares
// them equal.
Label *Timeline::addLabel(const Id &requestedId)
{
    const Id labelId = requestedId.isEmpty() ? createId() : requestedId;
    if (m_labels.contains(labelId.text()))
        return nullptr;
    auto *label = new Label(this);
    label->setId(labelId);
    label->setContainer(this);
    // A label's own changes surface as labelDetailsChanged, and its segment changes are forwarded
    // as segmentsChanged.
    connect(label, &Label::changed, this, &Timeline::labelDetailsChanged);
    connect(label, &Label::segmentsChanged, this, &Timeline::segmentsChanged);
    // Indexed first, so the index drops a destroyed node before it is announced.
    registerNode(label);
    connect(label, &QObject::destroyed, this, &Timeline::onLabelDestroyed);
    m_labels.insert(labelId.text(), label);
    // The key is remembered per address, so the destroyed slot can remove the entry without
    // touching the half-destroyed object.
    m_childKeys.insert(label, labelId.text());
    contentChanged();
    emit labelsChanged();
    return label;
}

Utterance *Timeline::addUtterance(const Id &requestedId)
{
    const Id utteranceId = requestedId.isEmpty() ? createId() : requestedId;
    if (m_utterances.contains(utteranceId.text()))
        return nullptr;
    auto *utterance = new Utterance(this);
    utterance->setId(utteranceId);
    utterance->setContainer(this);
    // Indexed first, so the index drops a destroyed node before it is announced.
    registerNode(utterance);
    connect(utterance, &QObject::destroyed, this, &Timeline::onUtteranceDestroyed);
    m_utterances.insert(utteranceId.text(), utterance);
    m_childKeys.insert(utterance, utteranceId.text());
    contentChanged();
    emit utterancesChanged();
    return utterance;
}

Utterance *Timeline::addUtteranceAt(double seconds)
{
    // The id is freshly generated, so the result is null only if it collides with an existing one.
    Utterance *utterance = addUtterance(Id());
    if (utterance)
        utterance->setStart(seconds);
    return utterance;
}

SegmentGroup *Timeline::addSegmentGroup(const Id &requestedId)
{
    const Id groupId = requestedId.isEmpty() ? createId() : requestedId;
    if (m_segmentGroups.contains(groupId.text()))
        return nullptr;
    auto *group = new SegmentGroup(this);
    group->setId(groupId);
    group->setContainer(this);
    // Indexed first, so the index drops a destroyed node before it is announced.
    registerNode(group);
    connect(group, &QObject::destroyed, this, &Timeline::onSegmentGroupDestroyed);
    m_segmentGroups.insert(groupId.text(), group);
    m_childKeys.insert(group, groupId.text());
    contentChanged();
    emit segmentGroupsChanged();
    return group;
}

// The first node registered under an id text keeps the index; a later node with the same text is
// neither indexed nor watched.
void Timeline::registerNode(BaseNode *node)
{
    if (!node || m_nodes.contains(node->id().text()))
        return;
    m_nodes.insert(node->id().text(), node);
    m_indexKeys.insert(node, node->id().text());
    connect(node, &QObject::destroyed, this, &Timeline::onObjectDestroyed);
}

// A segment is only indexed: it gets no m_indexKeys entry and no destroyed connection, so it must
// be removed through forgetSegment.
void Timeline::indexSegment(BaseNode *segment)
{
    if (!m_nodes.contains(segment->id().text()))
        m_nodes.insert(segment->id().text(), segment);
}

void Timeline::forgetSegment(const QString &key, const QObject *segment)
{
    const auto found = m_nodes.find(key);
    // The entry is erased only if it still points at this segment. Example: if segment S1 under
    // key "k" was replaced by S2, forgetSegment("k", S1) leaves S2 indexed.
    if (found != m_nodes.end() && static_cast<const QObject *>(found.value()) == segment)
        m_nodes.erase(found);
}

void Timeline::reserveNodes(qsizetype count)
{
    // Reserves room for count more entries on top of the current ones.
    m_nodes.reserve(m_nodes.size() + count);
}

Label *Timeline::label(const Id &id) const { return m_labels.value(id.text(), nullptr); }
Utterance *Timeline::utterance(const Id &id) const { return m_utterances.value(id.text(), nullptr); }
SegmentGroup *Timeline::segmentGroup(const Id &id) const { return m_segmentGroups.value(id.text(), nullptr); }
BaseNode *Timeline::node(const Id &id) const { return m_nodes.value(id.text(), nullptr); }

// Searches label by label in map key order and returns the first segment with that id.
Segment *Timeline::findSegment(const Id &id) const
{
    for (const Label *label : m_labels)
        if (Segment *segment = label->segment(id))
            return segment;
    return nullptr;
}

// The ids come in QMap order, that is, sorted by exact, case-sensitive text.
template <typename Node>
static QList<Id> idsOf(const QMap<QString, Node *> &map)
{
    QList<Id> ids;
    ids.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        ids << Id(it.key());
    return ids;
}

QList<Id> Timeline::labelIds() const { return idsOf(m_labels); }
QList<Id> Timeline::utteranceIds() const { return idsOf(m_utterances); }
QList<Id> Timeline::segmentGroupIds() const { return idsOf(m_segmentGroups); }

// The result is grouped label by label, not sorted by time.
QList<Segment *> Timeline::segmentsInRange(double from, double to) const
{
    QList<Segment *> result;
    for (const Label *label : m_labels)
        result += label->segmentsInRange(from, to);
    return result;
}

bool Timeline::hasOpenSegments() const
{
    for (const Label *label : m_labels)
        if (label->hasOpenSegments())
            return true;
    return false;
}

void Timeline::closeOpenSegments(double seconds)
{
    // The label list is copied before any label is asked to close its segments.
    const QList<Label *> all = m_labels.values();
    for (Label *label : all)
        label->closeOpenSegments(seconds);
}

void Timeline::removeOpenSegments()
{
    for (Label *label : std::as_const(m_labels))
        label->removeOpenSegments();
}

bool Timeline::completeOpenUtterances(double seconds)
{
    bool changed = false;
    for (Utterance *utterance : std::as_const(m_utterances)) {
        if (utterance->isComplete())
            continue;
        // Example: an open utterance starting at 5.0 closed at 8.0 ends at 8.0; closed at 3.0, it
        // becomes 3.0 to 5.0; closed at 5.0, it takes the else branch and becomes 5.0 to 5.0.
        if (seconds > utterance->start()) {
            utterance->setEnd(seconds);
        } else {
            const double formerStart = utterance->start();
            utterance->setStart(seconds);
            utterance->setEnd(formerStart);
        }
        changed = true;
    }
    // utterancesChanged is emitted once for all completed utterances, not once per utterance.
    if (changed)
        emit utterancesChanged();
    return changed;
}

bool Timeline::allUtterancesComplete() const
{
    for (const Utterance *utterance : m_utterances)
        if (!utterance->isComplete())
            return false;
    return true;
}

void Timeline::hideSegment(const Id &id)
{
    // Hiding an id that is already hidden, or showing one that is not hidden, changes nothing and
    // emits nothing.
    if (m_hiddenSegmentIds.contains(id.text()))
        return;
    m_hiddenSegmentIds.insert(id.text());
    contentChanged();
    emit segmentsChanged();
}

void Timeline::showSegment(const Id &id)
{
    if (!m_hiddenSegmentIds.remove(id.text()))
        return;
    contentChanged();
    emit segmentsChanged();
}

// Label visibility marks the content changed but emits no signal.
void Timeline::hideLabel(const Id &id)
{
    if (m_hiddenLabelIds.contains(id.text()))
        return;
    m_hiddenLabelIds.insert(id.text());
    contentChanged();
}

void Timeline::showLabel(const Id &id)
{
    if (m_hiddenLabelIds.remove(id.text()))
        contentChanged();
}

void Timeline::hideUtterance(const Id &id)
{
    if (m_hiddenUtteranceIds.contains(id.text()))
        return;
    m_hiddenUtteranceIds.insert(id.text());
    contentChanged();
    emit utterancesChanged();
}

void Timeline::showUtterance(const Id &id)
{
    if (!m_hiddenUtteranceIds.remove(id.text()))
        return;
    contentChanged();
    emit utterancesChanged();
}

// Hidden users are kept as Id, so matching ignores letter case, unlike the id sets, which match
// exact text.
void Timeline::hideUtteranceUser(const Id &user)
{
    if (m_hiddenUtteranceUsers.contains(user))
        return;
    m_hiddenUtteranceUsers.insert(user);
    contentChanged();
    emit utterancesChanged();
}

void Timeline::showUtteranceUser(const Id &user)
{
    if (!m_hiddenUtteranceUsers.remove(user))
        return;
    contentChanged();
    emit utterancesChanged();
}

// Clearing always marks the content changed but emits no signal, even when the sets were already
// empty.
void Timeline::clearHiddenSets()
{
    m_hiddenSegmentIds.clear();
    m_hiddenLabelIds.clear();
    m_hiddenUtteranceIds.clear();
    m_hiddenUtteranceUsers.clear();
    contentChanged();
}

void Timeline::setOwner(const Id &owner)
{
    m_owner = owner;
    contentChanged();
}

void Timeline::setBlind(bool blind)
{
    m_blind = blind;
    contentChanged();
}

void Timeline::setBinaryData(const QString &key, const QByteArray &data)
{
    // Replaces any data already stored under the same key.
    m_binaryData.insert(key, data);
    contentChanged();
}

void Timeline::removeBinaryData(const QString &key)
{
    if (m_binaryData.remove(key))
        contentChanged();
}

// Example: non-drawing labels with orders 0, 1, 1, 3 sort into rows (ties ordered by name) and are
// renumbered 0, 1, 2, 3 without signals, returning true. Orders 0, 5, 9 share nothing and stay as
// they are, returning false. Drawing labels are never renumbered.
bool Timeline::separateLabelSortOrders()
{
    QList<Label *> shown;
    for (Label *label : std::as_const(m_labels))
        if (!label->isDrawingLabel())
            shown << label;
    // The order of the timeline's rows (TimelineGroup::labelIds).
    std::stable_sort(shown.begin(), shown.end(), [](const Label *a, const Label *b) {
        if (a->sortOrder() != b->sortOrder())
            return a->sortOrder() < b->sortOrder();
        return a->name() < b->name();
    });
    bool shared = false;
    for (qsizetype i = 1; i < shown.size() && !shared; ++i)
        shared = shown.at(i - 1)->sortOrder() == shown.at(i)->sortOrder();
    if (!shared)
        return false;
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown.at(i)->setSortOrder(int(i), false);
    return true;
}

void Timeline::createDefaultLabels()
{
    // clear empties m_labels, so the four default labels A to D are always created; the default
    // groups follow.
    clear();
    if (m_labels.isEmpty()) {
        const QColor colors[] = {QColor(Qt::blue), QColor(Qt::red), QColor(Qt::yellow), QColor(Qt::green)};
        const QChar keys[] = {QLatin1Char('A'), QLatin1Char('B'), QLatin1Char('C'), QLatin1Char('D')};
        for (int i = 0; i < 4; ++i) {
            Label *label = addLabel(Id());
            if (!label)
                continue;
            label->setName(tr("Label %1").arg(i + 1));
            label->setColor(colors[i]);
            label->setKey(keys[i]);
        }
    }
    createDefaultSegmentGroups();
}

void Timeline::createDefaultSegmentGroups()
{
    if (!m_segmentGroups.isEmpty())
        return;
    {
        // Signals are blocked while the two groups are added, so a single segmentGroupsChanged
        // follows; untranslated, the names are "Custom 1" and "Custom 2".
        const QSignalBlocker blocker(this);
        for (int i = 1; i <= 2; ++i)
            if (SegmentGroup *group = addSegmentGroup(Id()))
                group->setName(defaultSegmentGroupBaseName() + QLatin1Char(' ') + QString::number(i));
    }
    emit segmentGroupsChanged();
}

void Timeline::clear()
{
    // Each deletion fires a destroyed slot that emits a change signal; the BulkChange lets the
    // history look at the result once, after it ends.
    const BulkChange bulk;
    const QList<Label *> labels = m_labels.values();
    for (Label *label : labels)
        delete label;
    const QList<SegmentGroup *> groups = m_segmentGroups.values();
    for (SegmentGroup *group : groups)
        delete group;
    const QList<Utterance *> utterances = m_utterances.values();
    for (Utterance *utterance : utterances)
        delete utterance;
    // The maps and key records are emptied here whatever the destroyed slots removed.
    m_labels.clear();
    m_segmentGroups.clear();
    m_utterances.clear();
    m_nodes.clear();
    m_childKeys.clear();
    m_indexKeys.clear();
    contentChanged();
    emit segmentGroupsChanged();
}

bool Timeline::copyFrom(const BaseNode *other)
{
    if (!other || other->type() != Type)
        return false;
    const auto *timeline = static_cast<const Timeline *>(other);
    // Copying into itself returns at once, because clear would otherwise delete the source's
    // children.
    if (timeline == this)
        return true;
    clear();
    // The children are recreated under the source's exact id texts, including drawing labels,
    // before the sets, owner, id and binary data are copied.
    for (auto it = timeline->m_labels.cbegin(); it != timeline->m_labels.cend(); ++it)
        if (Label *copy = addLabel(Id(it.key())))
            copy->copyFrom(it.value());
    for (auto it = timeline->m_segmentGroups.cbegin(); it != timeline->m_segmentGroups.cend(); ++it)
        if (SegmentGroup *copy = addSegmentGroup(Id(it.key())))
            copy->copyFrom(it.value());
    for (auto it = timeline->m_utterances.cbegin(); it != timeline->m_utterances.cend(); ++it)
        if (Utterance *copy = addUtterance(Id(it.key())))
            copy->copyFrom(it.value());
    m_blind = timeline->m_blind;
    m_hiddenSegmentIds = timeline->m_hiddenSegmentIds;
    m_hiddenLabelIds = timeline->m_hiddenLabelIds;
    m_hiddenUtteranceIds = timeline->m_hiddenUtteranceIds;
    m_hiddenUtteranceUsers = timeline->m_hiddenUtteranceUsers;
    m_owner = timeline->m_owner;
    setId(timeline->id());
    m_binaryData = timeline->m_binaryData;
    contentChanged();
    return true;
}

QString Timeline::checksum(bool includeOpen) const
{
    QString sum;
    if (keptChecksum(includeOpen, sum))
        return sum;
    // The children's checksums are hexadecimal digits: digesting the texts
    // around them separately gives the digest of the whole concatenated text.
    // They are digested one by one, without a buffer as large as all of them
    // (whose allocation, after many nodes were freed, costs more than the rest).
    const QString head = id().text() + m_owner.toString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    bool anyChild = false;
    // The head is digested just before the first non-empty child checksum, so the result equals
    // the MD5 of head, children and tail concatenated, as in the no-child branch.
    const auto addChild = [&hash, &head, &anyChild](const QString &checksum) {
        if (checksum.isEmpty())
            return;
        if (!anyChild) {
            hash.addData(head.toUtf8());
            anyChild = true;
        }
        char latin1[64];
        // A child checksum of up to 64 characters, such as a 32-digit MD5 hex, is copied into the
        // stack buffer; a longer one goes through toLatin1.
        if (checksum.size() > qsizetype(sizeof latin1)) {
            hash.addData(checksum.toLatin1());
            return;
        }
        for (qsizetype i = 0; i < checksum.size(); ++i) {
            const char16_t unit = checksum.at(i).unicode();
            latin1[i] = unit < 0x100 ? char(unit) : '?';
        }
        hash.addData(QByteArrayView(latin1, checksum.size()));
    };
    // The order is utterances, then non-drawing labels, then groups, each in map key order;
    // drawing labels never affect the checksum.
    for (const Utterance *utterance : m_utterances)
        addChild(utterance->checksum(includeOpen));
    for (const Label *label : m_labels)
        if (!label->isDrawingLabel())
            addChild(label->checksum(includeOpen));
    for (const SegmentGroup *group : m_segmentGroups)
        addChild(group->checksum(includeOpen));

    // The hidden ids of all three kinds are sorted together, so the iteration order of the sets
    // cannot change the checksum.
    QStringList hidden = m_hiddenSegmentIds.values();
    hidden += m_hiddenLabelIds.values();
    hidden += m_hiddenUtteranceIds.values();
    std::sort(hidden.begin(), hidden.end());
    QString tail;
    for (const QString &hiddenId : std::as_const(hidden))
        tail += hiddenId;
    for (auto it = m_binaryData.cbegin(); it != m_binaryData.cend(); ++it)
        tail += it.key() + QString::number(qChecksum(it.value()));
    QStringList users;
    for (const Id &user : m_hiddenUtteranceUsers)
        users << user.toString();
    std::sort(users.begin(), users.end());
    for (const QString &user : std::as_const(users))
        tail += user;

    // With no non-empty child checksum, the head was never digested, so head and tail are hashed
    // together here.
    if (!anyChild) {
        sum = md5Hex(head + tail);
    } else {
        hash.addData(tail.toUtf8());
        sum = QString::fromLatin1(hash.result().toHex());
    }
    // The result is kept separately for each includeOpen value.
    keepChecksum(includeOpen, sum);
    return sum;
}

// The destroyed child is found by its address, never read.

void Timeline::onLabelDestroyed(QObject *label)
{
    // A null argument falls back to sender() as the address to look up.
    m_childKeys.dropDestroyed(label ? label : sender(), m_labels);
    contentChanged();
    emit labelsChanged();
}

void Timeline::onUtteranceDestroyed(QObject *utterance)
{
    m_childKeys.dropDestroyed(utterance ? utterance : sender(), m_utterances);
    contentChanged();
    emit utterancesChanged();
}

void Timeline::onSegmentGroupDestroyed(QObject *group)
{
    m_childKeys.dropDestroyed(group ? group : sender(), m_segmentGroups);
    contentChanged();
    emit segmentGroupsChanged();
}

// The object is removed from m_nodes only by the key recorded in registerNode.
void Timeline::onObjectDestroyed(QObject *object) { m_indexKeys.dropDestroyed(object, m_nodes); }

} // namespace ZKProject
