#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

#include "zkbasenode.h"
#include "zkchildkeys.h"

namespace ZKProject {

class Label;
class Segment;
class SegmentGroup;
class Utterance;

// One user's layer of annotations: labels with their segments, segment groups,
// utterances, the owner's hidden items and named binary attachments. Owns all its
// nodes and indexes them by id.
class Timeline : public BaseNode
{
    Q_OBJECT

public:
    enum { Type = 10194 };

    Timeline();
    ~Timeline() override;

    int type() const override { return Type; }
    bool copyFrom(const BaseNode *other) override;
    QString checksum(bool includeOpen) const override;

    static Id createId();

    const Id &owner() const { return m_owner; }
    void setOwner(const Id &owner);
    bool isBlind() const { return m_blind; }
    void setBlind(bool blind);
    qint64 onlineFileId() const { return m_onlineFileId; }
    void setOnlineFileId(qint64 fileId) { m_onlineFileId = fileId; }
    const QString &onlineContentChecksum() const { return m_onlineContentChecksum; }
    void setOnlineContentChecksum(const QString &checksum) { m_onlineContentChecksum = checksum; }

    // Creation: an empty id is replaced by a new one; nothing when the id exists.
    Label *addLabel(const Id &id = Id());
    Utterance *addUtterance(const Id &id = Id());
    Utterance *addUtteranceAt(double seconds);
    SegmentGroup *addSegmentGroup(const Id &id = Id());
    // Indexes the node unless its id is indexed already.
    void registerNode(BaseNode *node);
    // Makes room in the node index for that many more nodes (a reader that
    // knows how many it will add).
    void reserveNodes(qsizetype count);

    Label *label(const Id &id) const;
    Utterance *utterance(const Id &id) const;
    SegmentGroup *segmentGroup(const Id &id) const;
    BaseNode *node(const Id &id) const;
    Segment *findSegment(const Id &id) const;

    QList<Label *> labels() const { return m_labels.values(); }
    QList<Id> labelIds() const;
    // Labels that share a sort order are ordered by name, so a new name would
    // move them. When any two labels (the drawing label aside) share one, all
    // of them get the sort orders 0, 1, 2, ... in the order they are shown
    // now (sort order, then name), without signals; true when that happened.
    // Called before a label is renamed.
    bool separateLabelSortOrders();
    QList<Utterance *> utterances() const { return m_utterances.values(); }
    QList<Id> utteranceIds() const;
    QList<SegmentGroup *> segmentGroups() const { return m_segmentGroups.values(); }
    QList<Id> segmentGroupIds() const;
    int nodeCount() const { return int(m_nodes.size()); }

    QList<Segment *> segmentsInRange(double from, double to) const;

    bool hasOpenSegments() const;
    void closeOpenSegments(double seconds);
    void removeOpenSegments();
    bool completeOpenUtterances(double seconds);
    bool allUtterancesComplete() const;

    void hideSegment(const Id &id);
    void showSegment(const Id &id);
    void hideLabel(const Id &id);
    void showLabel(const Id &id);
    void hideUtterance(const Id &id);
    void showUtterance(const Id &id);
    void hideUtteranceUser(const Id &user);
    void showUtteranceUser(const Id &user);
    bool isSegmentHidden(const Id &id) const { return m_hiddenSegmentIds.contains(id.text()); }
    bool isLabelHidden(const Id &id) const { return m_hiddenLabelIds.contains(id.text()); }
    bool isUtteranceHidden(const Id &id) const { return m_hiddenUtteranceIds.contains(id.text()); }
    bool isUtteranceUserHidden(const Id &user) const { return m_hiddenUtteranceUsers.contains(user); }
    const QSet<QString> &hiddenSegmentIds() const { return m_hiddenSegmentIds; }
    const QSet<QString> &hiddenLabelIds() const { return m_hiddenLabelIds; }
    const QSet<QString> &hiddenUtteranceIds() const { return m_hiddenUtteranceIds; }
    const QSet<Id> &hiddenUtteranceUsers() const { return m_hiddenUtteranceUsers; }
    // Empties the four hidden sets without signals (document reader).
    void clearHiddenSets();

    void setBinaryData(const QString &key, const QByteArray &data);
    void removeBinaryData(const QString &key);
    QByteArray binaryData(const QString &key) const { return m_binaryData.value(key); }
    QStringList binaryDataKeys() const { return m_binaryData.keys(); }

    void createDefaultLabels();
    void createDefaultSegmentGroups();
    void clear();

signals:
    void segmentGroupsChanged();
    void utterancesChanged();
    void labelsChanged();
    void labelDetailsChanged();
    void segmentsChanged();

private slots:
    // The destroyed child is given by destroyed(QObject *); without it, the sender.
    void onSegmentGroupDestroyed(QObject *group = nullptr);
    void onLabelDestroyed(QObject *label = nullptr);
    void onUtteranceDestroyed(QObject *utterance = nullptr);
    void onObjectDestroyed(QObject *object);

private:
    friend class Label;
    // The index entries of the segments of the timeline's labels, kept by the
    // labels: they tell the timeline of segments destroyed (registerNode's
    // connection for every segment would cost as much as the rest of it).
    void indexSegment(BaseNode *segment);
    void forgetSegment(const QString &key, const QObject *segment);

    Id m_owner;
    qint64 m_onlineFileId = -1;
    QString m_onlineContentChecksum;
    bool m_blind = false;
    QHash<QString, BaseNode *> m_nodes;
    QMap<QString, Utterance *> m_utterances;
    QMap<QString, Label *> m_labels;
    QMap<QString, SegmentGroup *> m_segmentGroups;
    QSet<QString> m_hiddenSegmentIds;
    QSet<QString> m_hiddenLabelIds;
    QSet<QString> m_hiddenUtteranceIds;
    QSet<Id> m_hiddenUtteranceUsers;
    QMap<QString, QByteArray> m_binaryData;
    // Map keys of the owned children and index keys of the indexed nodes, by address.
    ChildKeys m_childKeys;
    ChildKeys m_indexKeys;
};

// Base name of the default segment groups ("Custom").
QString defaultSegmentGroupBaseName();

} // namespace ZKProject
