#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <json/json.h>

// JSON helpers on JsonCpp value trees shared by the project documents.

// The member as text: integers in decimal, true/false as "1"/"0", floating-point
// numbers with 6 significant digits (%g), strings decoded as UTF-8, null, arrays
// and objects as empty text; the default when the object has no such member.
QString jsonValueString(const Json::Value &object, const char *key, const QString &defaultText = QString());
// jsonValueString(object, key).toDouble(), read from a string member's bytes
// without making a text of them when they are a plain decimal number.
double jsonValueDouble(const Json::Value &object, const char *key);
// UTF-8 bytes of a JSON string as the text they hold, every character kept:
// QString::fromUtf8 takes a leading U+FEFF for a byte-order mark and drops
// it, which would lose the first character of a text that begins with one.
QString textFromUtf8(QByteArrayView bytes);
// Sets the member to a JSON string holding the text's UTF-8 bytes.
void setJsonString(Json::Value &object, const char *key, const QString &text);
// The elements of an array member as texts (non-strings give empty text); empty
// when the member is missing or not an array.
QStringList jsonStringList(const Json::Value &object, const char *key);

// Appends the bytes as a JSON string the way the compact text writes strings.
void appendJsonString(QByteArray &out, const char *begin, const char *end);

// Compact JSON text of the value: members in ascending byte order of their keys,
// no white space, raw UTF-8, escapes only for quote, backslash and control
// characters (\b \t \n \f \r, else \u with four upper-case hex digits).
QByteArray jsonCompactText(const Json::Value &value);

// The most values one JSON text may hold: far above any real document, low
// enough that the value tree of a text stays within a few gigabytes.
constexpr qint64 maxJsonValues = 5'000'000;

// Parses JSON text with JsonCpp's default reader features (comments allowed).
// False, never an exception, for text that is not JSON, that is nested deeper
// than the reader's stack limit (1000 levels) or that holds more than
// maxJsonValues values.
bool parseJsonText(const QByteArray &text, Json::Value &root);
