#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include "zkexportbinentry.h"
#include "zkexportbintarget.h"

// The Multi-Project Workshop: an ordered list of entries that it owns, an
// optional accept callback asked before an entry is stored, and its file
// ("exportbin.bin": a big-endian payload length, then a zlib stream of the
// entries' key/value texts joined by NUL bytes).
class ZKExportBin : public QObject, public ZKExportBinTarget
{
    Q_OBJECT

public:
    // Receives the entry about to be stored (it may change it); false refuses it.
    using AddEntryCallback = bool (*)(ZKExportBinEntry *entry);

    // The largest payload a workshop file may inflate to.
    static constexpr qsizetype maxPayloadBytes = 64 * 1024 * 1024;

    explicit ZKExportBin(QObject *parent = nullptr);
    ~ZKExportBin() override;

    void setAddEntryCallback(AddEntryCallback callback) { m_addEntryCallback = callback; }
    AddEntryCallback addEntryCallback() const { return m_addEntryCallback; }

    // The entry at the index, or null outside the list. The pointer stays
    // valid until that entry is removed (inserts and reorders keep it).
    ZKExportBinEntry *entryAt(int index);
    const ZKExportBinEntry *entryAt(int index) const;
    int count() const { return int(m_entries.size()); }

    // Stores a copy when the accept callback allows it; index -1 (or any
    // index outside 0 .. count()) appends.
    void addEntry(const ZKExportBinEntry &entry, int index) override;
    // Removes the entry when the index is in range; changed() in every case.
    void removeEntry(int index);
    // order[newPosition] = old index. False, and nothing changes, unless the
    // order names every entry exactly once.
    bool reorder(const QList<int> &order);

    // The workshop file's bytes for the current entries; always true.
    bool serialize(QByteArray &output) const;
    // Replaces the entries with those of workshop-file bytes. A cut or
    // corrupt stream returns false and leaves the entries as they are.
    bool deserialize(const QByteArray &input);
    // False when the file cannot be read or is damaged; the entries are then
    // unchanged and a damaged file is kept aside as "<path>.damaged".
    bool loadFile(const QString &path);
    // Atomic: false on any failure (logged), and the previous file stays as
    // it was; reason (when given) says why.
    bool saveFile(const QString &path, QString *reason = nullptr) const;
    // This model becomes what a save of the other and a load would give.
    void copyFrom(const ZKExportBin &other);

public slots:
    void clear();

signals:
    void changed();

private:
    std::vector<std::unique_ptr<ZKExportBinEntry>> m_entries;
    AddEntryCallback m_addEntryCallback = nullptr;
};
