#pragma once

#include "zkhttpcontentrange.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The head of an HTTP/1.1 response, parsed from everything received so far
// for one reply; the bytes after the head are kept as the remaining bytes.
class ZKHttpResponseHeader
{
public:
    // True when the bytes begin with a complete response head holding a
    // status line. Replaces the whole content of the object on each call.
    bool parse(const QByteArray &received);

    // The value of the header field of that name, compared without regard
    // to letter case; empty when the head has no such field.
    QString value(const QString &name) const;
    // Whether the head has a field of that name (letter case ignored).
    bool contains(const QString &name) const;

    // The head as received, without the blank line that ends it.
    QByteArray headerData() const { return m_headData; }
    // The bytes that followed the blank line.
    QByteArray remainingData() const { return m_remaining; }

    // Number of the status line; 0 before a parse or when it is not a number.
    qint32 statusCode() const { return m_statusCode; }
    QString statusText() const { return m_statusText; }

    // Positions of "Content-Range", else of "Range" (total = end then); all
    // 0 without either field or when the field has another form.
    ZKHttpContentRange contentRange() const;

private:
    struct Field
    {
        QString name; // as received
        QString value;
    };

    QByteArray m_remaining;
    qint32 m_statusCode = 0;
    QString m_statusText;
    QList<Field> m_fields;
    QByteArray m_headData;
};
