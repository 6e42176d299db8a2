/*
 * Appends compact JSON straight to one byte array, keeping one flag per open container that says
 * whether it still has no element, so commas go only between elements. Every key and value passes
 * through beforeValue: after a key it only clears m_afterKey, so the value follows the colon with
 * no comma. open pushes a flag and close pops it, so begin and end calls must pair up.
 */
#include "zkjsonwriter.h"

#include "zkjson.h"

void ZKJsonWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_empty.isEmpty()) {
        if (!m_empty.last())
            m_bytes += ',';
        m_empty.last() = false;
    }
}

void ZKJsonWriter::open(char bracket)
{
    beforeValue();
    m_bytes += bracket;
    m_empty.append(true);
}

void ZKJsonWriter::close(char bracket)
{
    m_bytes += bracket;
    m_empty.removeLast();
}

void ZKJsonWriter::key(QByteArrayView name)
{
    beforeValue();
    appendJsonString(m_bytes, name.data(), name.data() + name.size());
    m_bytes += ':';
    m_afterKey = true;
}

void ZKJsonWriter::string(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    utf8String(utf8);
}

void ZKJsonWriter::utf8String(QByteArrayView utf8)
{
    beforeValue();
    appendJsonString(m_bytes, utf8.data(), utf8.data() + utf8.size());
}

// The text is copied between the quotes unescaped, so it must hold no quote, backslash or control
// character.
void ZKJsonWriter::plainString(QByteArrayView text)
{
    beforeValue();
    m_bytes += '"';
    m_bytes += text;
    m_bytes += '"';
}

void ZKJsonWriter::integer(qint64 value)
{
    beforeValue();
    m_bytes += QByteArray::number(value);
}

void ZKJsonWriter::null()
{
    beforeValue();
    m_bytes += "null";
}

void ZKJsonWriter::raw(QByteArrayView json)
{
    beforeValue();
    m_bytes += json;
}
