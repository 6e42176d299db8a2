/*
 * Binds member variables to typed entries by raw pointer and type code, and drives every group
 * operation from that one list. save and load handle this group's value entries inside a store
 * section named after it, then close that section before recursing, so a named child gets its own
 * section, not a nested one. fingerprint walks entries in order, and copyFrom pairs them by
 * position, so groups of one kind must add entries in the same order. The store comes through
 * setSettings and is neither owned nor synced here.
 */
#include "zksettingsgroup.h"

#include "zkutils.h"

#include <QColor>
#include <QDataStream>
#include <QFont>
#include <QIODevice>
#include <QSettings>
#include <QSize>
#include <QStringList>

ZKSettingsGroup::ZKSettingsGroup() = default;

ZKSettingsGroup::ZKSettingsGroup(const QString &name) : m_name(name) {}

ZKSettingsGroup::~ZKSettingsGroup() = default;

// The pointer is cast back by type code alone, so it must point at a member of exactly that type
// and outlive the group; for TypeGroup it must point at a ZKSettingsGroup.
void ZKSettingsGroup::addEntry(const QString &key, void *value, int type, const QVariant &defaultValue)
{
    Entry entry;
    entry.key = key;
    entry.value = value;
    entry.type = type;
    entry.defaultValue = defaultValue;
    m_entries.append(entry);
}

bool ZKSettingsGroup::isChildGroup(const Entry &entry)
{
    return entry.type == TypeGroup;
}

// Entries of an unknown type code are neither stored nor read, like child groups.
bool ZKSettingsGroup::isValueEntry(const Entry &entry)
{
    return entry.type >= TypeInt && entry.type <= TypeSize && entry.type != TypeGroup;
}

ZKSettingsGroup *ZKSettingsGroup::childOf(const Entry &entry)
{
    return isChildGroup(entry) ? static_cast<ZKSettingsGroup *>(entry.value) : nullptr;
}

void ZKSettingsGroup::setSettings(QSettings *settings)
{
    for (const Entry &entry : std::as_const(m_entries)) {
        if (ZKSettingsGroup *child = childOf(entry))
            child->setSettings(settings);
    }
    m_settings = settings;
}

void ZKSettingsGroup::loadDefaults()
{
    // Child-group entries reach the default case of setEntryFromVariant and are left as they are,
    // so each child has to load its own defaults.
    for (const Entry &entry : std::as_const(m_entries))
        setEntryFromVariant(entry, entry.defaultValue);
}

QVariant ZKSettingsGroup::entryToVariant(const Entry &entry) const
{
    switch (entry.type) {
    case TypeInt:
        return QVariant(*static_cast<const int *>(entry.value));
    case TypeDouble:
        return QVariant(*static_cast<const double *>(entry.value));
    case TypeBool:
        return QVariant(*static_cast<const bool *>(entry.value));
    case TypeString:
        return QVariant(*static_cast<const QString *>(entry.value));
    case TypeFont:
        return QVariant(*static_cast<const QFont *>(entry.value));
    case TypeColor:
        return QVariant(*static_cast<const QColor *>(entry.value));
    case TypeStringList:
        return QVariant(*static_cast<const QStringList *>(entry.value));
    case TypeSize:
        return QVariant(*static_cast<const QSize *>(entry.value));
    default:
        return entry.defaultValue;
    }
}

template <typename T>
static T convertedOr(const QVariant &value, const T &fallback)
{
    // An exact type match skips conversion; otherwise a copy is converted, since convert changes
    // the variant in place. An invalid value, such as a missing key with an empty default, yields
    // the fallback.
    if (value.metaType() == QMetaType::fromType<T>())
        return value.value<T>();
    QVariant copy = value;
    if (copy.isValid() && copy.convert(QMetaType::fromType<T>()))
        return copy.value<T>();
    return fallback;
}

void ZKSettingsGroup::setEntryFromVariant(const Entry &entry, const QVariant &value)
{
    switch (entry.type) {
    // These use QVariant's own conversions, which give 0, false or empty when the value cannot be
    // converted, for instance 0 for the text "abc".
    case TypeInt:
        *static_cast<int *>(entry.value) = value.toInt();
        break;
    case TypeDouble:
        *static_cast<double *>(entry.value) = value.toDouble();
        break;
    case TypeBool:
        *static_cast<bool *>(entry.value) = value.toBool();
        break;
    case TypeString:
        *static_cast<QString *>(entry.value) = value.toString();
        break;
    case TypeFont:
        *static_cast<QFont *>(entry.value) = convertedOr<QFont>(value, QFont());
        break;
    case TypeColor:
        *static_cast<QColor *>(entry.value) = convertedOr<QColor>(value, QColor());
        break;
    case TypeStringList:
        *static_cast<QStringList *>(entry.value) = value.toStringList();
        break;
    case TypeSize:
        *static_cast<QSize *>(entry.value) = value.toSize();
        break;
    default:
        break;
    }
}

QString ZKSettingsGroup::fingerprint() const
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        for (const Entry &entry : m_entries) {
            // A child adds its own hex string, so a change at any depth changes every fingerprint
            // above it.
            if (const ZKSettingsGroup *child = childOf(entry))
                stream << child->fingerprint();
            else
                stream << entryToVariant(entry);
        }
    }
    return md5Hex(bytes);
}

void ZKSettingsGroup::save()
{
    if (!m_settings)
        return;
    if (!m_name.isEmpty())
        m_settings->beginGroup(m_name);
    for (const Entry &entry : std::as_const(m_entries)) {
        if (isValueEntry(entry))
            m_settings->setValue(entry.key, entryToVariant(entry));
    }
    if (!m_name.isEmpty())
        m_settings->endGroup();
    for (const Entry &entry : std::as_const(m_entries)) {
        if (ZKSettingsGroup *child = childOf(entry))
            child->save();
    }
}

void ZKSettingsGroup::load()
{
    if (!m_settings)
        return;
    if (!m_name.isEmpty())
        m_settings->beginGroup(m_name);
    for (const Entry &entry : std::as_const(m_entries)) {
        if (isValueEntry(entry))
            setEntryFromVariant(entry, m_settings->value(entry.key, entry.defaultValue));
    }
    if (!m_name.isEmpty())
        m_settings->endGroup();
    for (const Entry &entry : std::as_const(m_entries)) {
        if (ZKSettingsGroup *child = childOf(entry))
            child->load();
    }
    // Emitted after every child has loaded and emitted its own changed(), so a listener on this
    // group sees the whole subtree updated.
    emit changed();
}

bool ZKSettingsGroup::copyFrom(const ZKSettingsGroup *other)
{
    // Another name is refused without emitting changed(); two unnamed groups match each other.
    if (!other || other->m_name != m_name)
        return false;
    // Entries are paired by index; the surplus of the longer list is ignored.
    const qsizetype count = qMin(m_entries.size(), other->m_entries.size());
    for (qsizetype i = 0; i < count; ++i) {
        const Entry &entry = m_entries.at(i);
        const Entry &source = other->m_entries.at(i);
        if (ZKSettingsGroup *child = childOf(entry)) {
            // The child applies its own name check; this group returns true whatever the child
            // returns.
            if (const ZKSettingsGroup *sourceChild = childOf(source))
                child->copyFrom(sourceChild);
        } else if (isValueEntry(entry) && source.type == entry.type) {
            setEntryFromVariant(entry, other->entryToVariant(source));
        }
    }
    emit changed();
    return true;
}
