#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class QSettings;

// A named group of settings entries, each bound to a member variable of the
// group object. Without code per member the group resets to its defaults,
// writes to and reads from an INI store, copies another group of the same
// kind and computes a fingerprint of all values. An entry can be a whole
// child group; every operation recurses into children.
class ZKSettingsGroup : public QObject
{
    Q_OBJECT

public:
    enum EntryType {
        TypeInt = 0,
        TypeDouble = 1,
        TypeBool = 2,
        TypeString = 3,
        TypeFont = 4,
        TypeColor = 5,
        TypeGroup = 6,
        TypeStringList = 7,
        TypeSize = 8
    };

    struct Entry
    {
        QString key;           // INI key inside the group; empty for a child group
        void *value = nullptr; // the bound member, or the child ZKSettingsGroup
        qint32 type = TypeGroup;
        QVariant defaultValue; // converted like a loaded value
    };

    ZKSettingsGroup();
    ~ZKSettingsGroup() override;

    // Hands the store to every child group, then keeps it. Not owned.
    void setSettings(QSettings *settings);
    QSettings *settings() const { return m_settings; }

    const QString &name() const { return m_name; }
    const QList<Entry> &entries() const { return m_entries; }

    // Sets every member to its entry's default.
    void loadDefaults();

    QVariant entryToVariant(const Entry &entry) const;
    void setEntryFromVariant(const Entry &entry, const QVariant &value);

    // 32 lower-case hex digits: MD5 over all values, children included.
    virtual QString fingerprint() const;
    // Writes every entry into the store; nothing without a store.
    virtual void save();
    // Reads every entry (missing keys give the default), then emits changed().
    virtual void load();
    // Copies all values from a group of the same name; false otherwise.
    virtual bool copyFrom(const ZKSettingsGroup *other);

signals:
    void changed();

protected:
    explicit ZKSettingsGroup(const QString &name);

    void addEntry(const QString &key, void *value, int type, const QVariant &defaultValue);

private:
    static bool isChildGroup(const Entry &entry);
    static bool isValueEntry(const Entry &entry);
    static ZKSettingsGroup *childOf(const Entry &entry);

    QList<Entry> m_entries;
    QSettings *m_settings = nullptr;
    QString m_name;
};
