#include "zkexportbin.h"

#include "zklogstream.h"

ZKExportBin::ZKExportBin(QObject *parent) : QObject(parent) {}

void ZKExportBin::addEntry(const ZKExportBinEntry &entry, int index)
{
    const ZKExportBinEntry copy = entry;
    if (m_acceptCallback && !m_acceptCallback(copy))
        return;
    ZKLOG(0) << "Adding entry to Multi-Project Workshop:" << "\n\tType:" << copy.objectType << "\n\tUUID:"
             << copy.objectUuid << "\n\tDesc:" << copy.objectDescription << "\n\tPrjId:" << copy.projectUuid
             << "\n\tPrjFile:" << copy.projectFile << "\n\tPrjTitle:" << copy.projectTitle;
    if (index < 0 || index > m_entries.size())
        m_entries.append(copy);
    else
        m_entries.insert(index, copy);
    emit changed();
}

void ZKExportBin::clear()
{
    m_entries.clear();
    emit changed();
}
