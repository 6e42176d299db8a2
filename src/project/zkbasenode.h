#pragma once

#include <QObject>
#include <QString>

#include "zkprojectid.h"

namespace ZKProject {

// Common base of every node of the project model: a parentless object with an id,
// a fixed type number, copying from a node of the same type and a content checksum.
//
// A node keeps the checksums it computed until its content changes. Every change
// of a node's content (through its setters, whether or not they emit a signal)
// forgets them and tells the node's container, which forgets its own in turn, so
// asking a container for its checksum again costs only the path from the changed
// node up. The same path gives every node a new content version.
class BaseNode : public QObject
{
    Q_OBJECT

public:
    explicit BaseNode(QObject *parent = nullptr) : QObject(parent) {}
    // Tells the container, while the node's id can still be read.
    ~BaseNode() override;

    const Id &id() const { return m_id; }
    void setId(const Id &id)
    {
        m_id = id;
        contentChanged();
    }

    virtual int type() const = 0;
    // Copies the content of a node of the same type; false (nothing changed)
    // for no node or a node of another type.
    virtual bool copyFrom(const BaseNode *other) = 0;
    // MD5 hex of the node's fields and its children's checksums; includeOpen
    // decides whether segments still being recorded take part.
    virtual QString checksum(bool includeOpen) const = 0;

    // Number text of the checksums: general format, 6 significant digits.
    static QString numberText(double value) { return QString::number(value, 'g', 6); }

    // The node that holds this one and is told of its changes (a segment's label,
    // a label's, utterance's or group's timeline); none for a free node.
    BaseNode *container() const { return m_container; }
    void setContainer(BaseNode *container) { m_container = container; }

    // Changes whenever the content of the node or of a node it holds changes;
    // never the same for two different contents of any node of the program.
    quint64 contentVersion() const { return m_contentVersion; }

protected:
    // The node's own content changed: its kept checksums are forgotten and its
    // container is told.
    void contentChanged();
    // A child held by this node changed, was added or is being removed (then the
    // child is given as null: it must not be read). By default the content of
    // this node changed with it.
    virtual void childChanged(BaseNode *child);
    // A child held by this node is being destroyed: only its BaseNode part (id,
    // address) may be read. Called before the child's destroyed(); nothing by
    // default.
    virtual void childDestroyed(BaseNode *child);
    // A child held by this node is about to emit its change signal (not called
    // while the child's signals are blocked). Nothing by default.
    virtual void childAnnouncesChange(BaseNode *child);
    // Tells the container that this node is about to emit its change signal:
    // what a connection of the container to that signal would do, without one
    // per node.
    void announceChangeToContainer()
    {
        if (m_container && !signalsBlocked())
            m_container->childAnnouncesChange(this);
    }

    // The checksum kept for includeOpen, if any.
    bool keptChecksum(bool includeOpen, QString &checksum) const;
    void keepChecksum(bool includeOpen, const QString &checksum) const;

private:
    Id m_id;
    BaseNode *m_container = nullptr;
    quint64 m_contentVersion = nextContentVersion();
    mutable QString m_keptChecksums[2];
    mutable bool m_checksumKept[2] = {false, false};

    static quint64 nextContentVersion();
};

} // namespace ZKProject
