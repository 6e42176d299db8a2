/*
 * Splits the bytes of a reply at the first blank line into the head and the remaining bytes. It
 * then reads the status line and collects the header fields, one per name, for the
 * case-insensitive lookups of value() and contains(); contentRange() reads byte positions from
 * those fields.
 */
#include "zkhttpresponseheader.h"

#include <QRegularExpression>

namespace {

qint64 decimal(const QString &text)
{
    // Any text that is not a whole base-10 number, including one too large for qint64, gives 0.
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    return ok ? number : 0;
}

} // namespace

bool ZKHttpResponseHeader::parse(const QByteArray &received)
{
    *this = ZKHttpResponseHeader();
    if (!received.startsWith("HTTP/"))
        return false;
    const qsizetype blankLine = received.indexOf("\r\n\r\n");
    if (blankLine < 0)
        return false;
    m_headData = received.left(blankLine);
    m_remaining = received.mid(blankLine + 4);

    bool statusLineFound = false;
    const QStringList pieces = QString::fromLatin1(m_headData).split(QStringLiteral("\r\n"));
    for (const QString &piece : pieces) {
        // Any line starting with "HTTP" is read as the status line: "HTTP/1.1 404 Not Found" gives
        // 404 and "Not Found", the words after the code joined by single spaces.
        if (piece.startsWith(QLatin1String("HTTP"))) {
            const QStringList fields = piece.split(QLatin1Char(' '));
            bool ok = false;
            m_statusCode = fields.size() > 1 ? fields.at(1).toInt(&ok, 10) : 0;
            if (!ok)
                m_statusCode = 0;
            m_statusText = fields.mid(2).join(QLatin1Char(' '));
            statusLineFound = true;
            continue;
        }
        const qsizetype colon = piece.indexOf(QLatin1Char(':'));
        Field field;
        // A line without a colon becomes a field named by the whole line with an empty value; the
        // name itself is not trimmed.
        field.name = colon < 0 ? piece : piece.left(colon);
        field.value = colon < 0 ? QString() : piece.mid(colon + 1).trimmed();
        bool replaced = false;
        // A repeated name replaces the earlier field in its place, so only the last value of a
        // name is kept.
        for (Field &existing : m_fields) {
            if (existing.name.compare(field.name, Qt::CaseInsensitive) == 0) {
                existing = field;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            m_fields.append(field);
    }
    return statusLineFound;
}

QString ZKHttpResponseHeader::value(const QString &name) const
{
    for (const Field &field : m_fields) {
        if (field.name.compare(name, Qt::CaseInsensitive) == 0)
            return field.value;
    }
    return QString();
}

bool ZKHttpResponseHeader::contains(const QString &name) const
{
    for (const Field &field : m_fields) {
        if (field.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

ZKHttpContentRange ZKHttpResponseHeader::contentRange() const
{
    ZKHttpContentRange range;
    const QString contentRange = value(QStringLiteral("Content-Range")).trimmed();
    if (!contentRange.isEmpty()) {
        // "bytes 100-199/500": the unit word, first and last position, length.
        static const QRegularExpression form(QStringLiteral("^[^0-9]*([0-9]+)-([0-9]+)/([0-9]+)$"));
        const QRegularExpressionMatch match = form.match(contentRange);
        if (match.hasMatch()) {
            range.start = decimal(match.captured(1));
            range.end = decimal(match.captured(2));
            range.total = decimal(match.captured(3));
        } else {
            range.start = range.end = range.total = 0;
        }
        return range;
    }
    // "bytes=100-199": first and last position after the unit.
    static const QRegularExpression rangeForm(QStringLiteral("^[^0-9]*([0-9]+)-([0-9]+)"));
    const QRegularExpressionMatch match = rangeForm.match(value(QStringLiteral("Range")).trimmed());
    // The pattern is not anchored at the end, so "bytes=100-199,300-399" reads the first range; an
    // absent Range gives 0 and 0.
    range.start = match.hasMatch() ? decimal(match.captured(1)) : 0;
    range.end = match.hasMatch() ? decimal(match.captured(2)) : 0;
    range.total = range.end;
    return range;
}
