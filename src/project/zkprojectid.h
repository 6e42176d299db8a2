#pragma once

#include <QDebug>
#include <QMetaType>
#include <QString>

namespace ZKProject {

// The string id of a project node, timeline or user. Comparing, ordering and
// hashing ignore letter case; toString() gives the lower-case text. Containers
// of the model are keyed by the exact text (text()), not by Id.
class Id
{
public:
    Id() = default;
    Id(const QString &text) : m_text(text) {}
    Id(QString &&text) : m_text(std::move(text)) {}
    Id(const char *utf8) : m_text(QString::fromUtf8(utf8)) {}

    // The text exactly as stored.
    const QString &text() const { return m_text; }
    // The text in lower case: written into checksums, compared by hash.
    QString toString() const { return m_text.toLower(); }
    bool isEmpty() const { return m_text.isEmpty(); }

    bool operator==(const Id &other) const
    {
        return QString::compare(m_text, other.m_text, Qt::CaseInsensitive) == 0;
    }
    bool operator!=(const Id &other) const { return !(*this == other); }
    bool operator<(const Id &other) const
    {
        return QString::compare(m_text, other.m_text, Qt::CaseInsensitive) < 0;
    }

private:
    QString m_text;
};

inline size_t qHash(const Id &id, size_t seed = 0) { return ::qHash(id.toString(), seed); }

inline QDebug operator<<(QDebug debug, const Id &id)
{
    debug << id.toString();
    return debug;
}

// A new id: a fresh GUID as 32 lower-case hexadecimal digits.
Id createId();

} // namespace ZKProject

Q_DECLARE_METATYPE(ZKProject::Id)
