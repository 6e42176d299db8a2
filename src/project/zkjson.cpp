/*
 * Reads and writes the JsonCpp value trees of the project documents. Writing walks the tree
 * recursively through appendValue and appendQuoted into one byte buffer, so the compact text
 * depends only on the tree. Reading goes through member(), which answers null for a missing key or
 * a non-object, and textOf, which turns any scalar into text. jsonValueDouble adds a fast path for
 * plain decimal strings. Parsing first counts values with a cheap byte scan, then lets JsonCpp
 * parse into a temporary that replaces root only on success.
 */
#include "zkjson.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>

#include "zklogstream.h"

namespace {

void appendQuoted(QByteArray &out, const char *begin, const char *end)
{
    // Reserves room for the common case of no escapes plus the two quotes; escapes only make the
    // text longer.
    out.reserve(out.size() + (end - begin) + 2);
    static const char hex[] = "0123456789ABCDEF";
    out += '"';
    for (const char *p = begin; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

void appendValue(QByteArray &out, const Json::Value &value)
{
    switch (value.type()) {
    case Json::nullValue: out += "null"; break;
    case Json::intValue: out += QByteArray::number(qint64(value.asLargestInt())); break;
    case Json::uintValue: out += QByteArray::number(quint64(value.asLargestUInt())); break;
    case Json::realValue: {
        const double number = value.asDouble();
        // NaN and the infinities have no JSON form, so they are written as null.
        if (!std::isfinite(number)) {
            out += "null";
            break;
        }
        // Seventeen significant digits read back as the same double. The ".0" suffix turns a whole
        // value such as 3 into "3.0", so it still reads as a real number rather than an integer.
        QByteArray text = QByteArray::number(number, 'g', 17);
        if (!text.contains('.') && !text.contains('e'))
            text += ".0";
        out += text;
        break;
    }
    case Json::booleanValue: out += value.asBool() ? "true" : "false"; break;
    case Json::stringValue: {
        const char *begin = nullptr;
        const char *end = nullptr;
        value.getString(&begin, &end);
        appendQuoted(out, begin, end);
        break;
    }
    case Json::arrayValue: {
        out += '[';
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
            if (i)
                out += ',';
            appendValue(out, value[i]);
        }
        out += ']';
        break;
    }
    case Json::objectValue: {
        out += '{';
        bool first = true;
        // JsonCpp keeps members ordered by the bytes of their keys.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            const char *end = nullptr;
            const char *begin = it.memberName(&end);
            appendQuoted(out, begin, end);
            out += ':';
            appendValue(out, *it);
        }
        out += '}';
        break;
    }
    }
}

QString textOf(const Json::Value &value)
{
    switch (value.type()) {
    case Json::intValue: return QString::number(qint64(value.asLargestInt()));
    case Json::uintValue: return QString::number(quint64(value.asLargestUInt()));
    case Json::booleanValue: return value.asBool() ? QStringLiteral("1") : QStringLiteral("0");
    case Json::realValue: {
        // printf's %g with 6 significant digits (ties to even, "-0"), in no locale.
        char text[64];
        // The result matches printf's %g form: 1234.5678 gives "1234.57" and 0.0000001 gives
        // "1e-07". The decimal point never depends on the locale.
        const auto result = std::to_chars(text, text + sizeof text, value.asDouble(), std::chars_format::general, 6);
        return QString::fromLatin1(text, qsizetype(result.ptr - text));
    }
    case Json::stringValue: {
        const char *begin = nullptr;
        const char *end = nullptr;
        value.getString(&begin, &end);
        // textFromUtf8 keeps a leading byte-order mark as a character.
        return textFromUtf8(QByteArrayView(begin, end));
    }
    default: return QString();
    }
}

const Json::Value *member(const Json::Value &object, const char *key)
{
    // find takes a begin/end range, so the key's length is measured with strlen. A value that is
    // not an object answers null, so callers may pass any value.
    return object.isObject() ? object.find(key, key + std::strlen(key)) : nullptr;
}

// Whether the bytes are an optional minus, digits and optionally a point and
// digits: a number that std::from_chars and QString::toDouble read alike.
bool isPlainDecimal(const char *begin, const char *end)
{
    const char *p = begin;
    if (p != end && *p == '-')
        ++p;
    const char *digits = p;
    while (p != end && *p >= '0' && *p <= '9')
        ++p;
    // At least one digit must come before any point, so "", "-" and ".5" are refused.
    if (p == digits)
        return false;
    if (p == end)
        return true;
    if (*p != '.')
        return false;
    const char *fraction = ++p;
    while (p != end && *p >= '0' && *p <= '9')
        ++p;
    // A point must be followed by digits, so "3." is refused.
    return p == end && p != fraction;
}

// Whether the text holds no more than maxJsonValues values: a value tree takes
// far more memory than its text (tens of bytes per value), so a short text of
// many tiny values could otherwise take all memory while it is parsed. Counts
// the commas and opening brackets outside strings, one more than the values.
bool withinValueLimit(const QByteArray &text)
{
    // Each counted byte adds one value. A text with fewer bytes than the limit can therefore reach
    // at most maxJsonValues and needs no scan.
    if (text.size() < maxJsonValues)
        return true;
    // The count starts at 1 for the top-level value. For example, [1,2,3] counts 1 + one bracket +
    // two commas = 4.
    qint64 values = 1;
    bool inString = false;
    const char *p = text.constData();
    const char *const end = p + text.size();
    for (; p != end; ++p) {
        const char c = *p;
        if (inString) {
            // A backslash skips the escaped byte, so \" does not end the string. When the
            // backslash is the last byte, the pointer reaches end and the loop stops.
            if (c == '\\')
                ++p;
            else if (c == '"')
                inString = false;
            if (p == end)
                break;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == ',' || c == '[' || c == '{')
            ++values;
    }
    if (values <= maxJsonValues)
        return true;
    ZKLOG_WARNING(0) << "JSON text refused: more than " << maxJsonValues << " values";
    return false;
}

} // namespace

QString textFromUtf8(QByteArrayView bytes)
{
    QString text = QString::fromUtf8(bytes);
    // The check looks at the bytes, since the decoded text has already lost the mark.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text.prepend(QChar(0xFEFF));
    return text;
}

QString jsonValueString(const Json::Value &object, const char *key, const QString &defaultText)
{
    const Json::Value *value = member(object, key);
    // The default is used only for a missing member. A member that is present but null, an array
    // or an object gives empty text instead.
    return value ? textOf(*value) : defaultText;
}

double jsonValueDouble(const Json::Value &object, const char *key)
{
    const Json::Value *value = member(object, key);
    if (!value)
        return 0.0;
    if (value->isString()) {
        const char *begin = nullptr;
        const char *end = nullptr;
        value->getString(&begin, &end);
        double number = 0.0;
        // Longer texts go the slow way: both read them correctly rounded, but
        // only the common form is known to give the very same value.
        if (begin && end - begin <= 32 && isPlainDecimal(begin, end)) {
            // from_chars must accept every byte, for example "12.500" gives 12.5. Any error or
            // partial read falls through to the general path.
            const auto result = std::from_chars(begin, end, number);
            if (result.ec == std::errc() && result.ptr == end)
                return number;
        }
    }
    return textOf(*value).toDouble();
}

void setJsonString(Json::Value &object, const char *key, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // The value is built from a byte range, so a text holding U+0000 keeps it as a zero byte.
    object[key] = Json::Value(utf8.constData(), utf8.constData() + utf8.size());
}

QStringList jsonStringList(const Json::Value &object, const char *key)
{
    QStringList result;
    if (!object.isObject() || !object.isMember(key))
        return result;
    const Json::Value &array = object[key];
    if (!array.isArray())
        return result;
    for (Json::ArrayIndex i = 0; i < array.size(); ++i)
        result << (array[i].isString() ? textOf(array[i]) : QString());
    return result;
}

QByteArray jsonCompactText(const Json::Value &value)
{
    QByteArray out;
    appendValue(out, value);
    return out;
}

bool parseJsonText(const QByteArray &text, Json::Value &root)
{
    // The cheap byte scan runs before the reader builds any tree.
    if (!withinValueLimit(text))
        return false;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    Json::Value parsed;
    try {
        // The text is parsed into a temporary, so root stays untouched on any failure.
        if (!reader->parse(text.constData(), text.constData() + text.size(), &parsed, &errors))
            return false;
    } catch (const std::exception &error) {
        // The reader throws instead of answering false for text nested deeper
        // than its stack limit; that is unreadable text like any other.
        ZKLOG_WARNING(0) << "JSON text refused: " << error.what();
        return false;
    }
    root.swap(parsed);
    return true;
}

// Exposes the compact writer's own escaping, so strings written piece by piece match those of
// jsonCompactText.
void appendJsonString(QByteArray &out, const char *begin, const char *end) { appendQuoted(out, begin, end); }
