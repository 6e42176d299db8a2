#pragma once

#include <QObject>

#include "zkprojectid.h"

namespace ZKProject {

// Common base of every node of the project model: a parentless object with an id,
// a fixed type number, copying from a node of the same type and a content checksum.
class BaseNode : public QObject
{
    Q_OBJECT

public:
    explicit BaseNode(QObject *parent = nullptr) : QObject(parent) {}

    const Id &id() const { return m_id; }
    void setId(const Id &id) { m_id = id; }

    virtual int type() const = 0;
    // Copies the content of a node of the same type; false (nothing changed)
    // for no node or a node of another type.
    virtual bool copyFrom(const BaseNode *other) = 0;
    // MD5 hex of the node's fields and its children's checksums; includeOpen
    // decides whether segments still being recorded take part.
    virtual QString checksum(bool includeOpen) const = 0;

    // Number text of the checksums: general format, 6 significant digits.
    static QString numberText(double value) { return QString::number(value, 'g', 6); }

private:
    Id m_id;
};

} // namespace ZKProject
