#pragma once

#include <QList>
#include <QObject>

#include <functional>

#include "zkexportbinentry.h"
#include "zkexportbintarget.h"

// The Multi-Project Workshop's list of entries.
class ZKExportBin : public QObject, public ZKExportBinTarget
{
    Q_OBJECT

public:
    // Decides whether an entry may be added; false drops it.
    using AcceptCallback = std::function<bool(const ZKExportBinEntry &)>;

    explicit ZKExportBin(QObject *parent = nullptr);

    void setAcceptCallback(AcceptCallback callback) { m_acceptCallback = std::move(callback); }

    // Index -1 (or any index outside the list) appends.
    void addEntry(const ZKExportBinEntry &entry, int index) override;
    void clear();

    const QList<ZKExportBinEntry> &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }

signals:
    void changed();

private:
    QList<ZKExportBinEntry> m_entries;
    AcceptCallback m_acceptCallback;
};
