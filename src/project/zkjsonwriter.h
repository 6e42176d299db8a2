#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVarLengthArray>

// Writes compact JSON text straight into bytes, without a value tree, in exactly
// the form jsonCompactText gives the tree of the same document: no white space,
// strings escaped the same way. The caller writes the members of every object
// in ascending byte order of their keys, as a JsonCpp tree would hold them.
class ZKJsonWriter
{
public:
    ZKJsonWriter() = default;

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // The member's key; its value follows.
    void key(QByteArrayView name);
    void string(const QString &text);
    void utf8String(QByteArrayView utf8);
    // A string holding Latin-1 text that needs no escapes (numbers, hex digits).
    void plainString(QByteArrayView text);
    void integer(qint64 value);
    void null();
    // Text written elsewhere by this writer's rules: a whole value.
    void raw(QByteArrayView json);

    QByteArray &bytes() { return m_bytes; }
    QByteArray take() { return std::move(m_bytes); }

private:
    void open(char bracket);
    void close(char bracket);
    // A comma before every element but the first of an array.
    void beforeValue();

    QByteArray m_bytes;
    // Per open container: whether it has no element yet.
    QVarLengthArray<bool, 16> m_empty;
    bool m_afterKey = false;
};
