#pragma once

#include "zkexportbinentry.h"

// Where the timeline panel sends its Multi-Project Workshop entries; the
// workshop model implements it.
class ZKExportBinTarget
{
public:
    virtual ~ZKExportBinTarget() = default;

    // Copies the entry; index -1 appends. The target may refuse it.
    virtual void addEntry(const ZKExportBinEntry &entry, int index) = 0;
};
