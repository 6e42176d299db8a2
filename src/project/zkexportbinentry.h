#pragma once

#include <QString>

// One Multi-Project Workshop entry: a segment, a label with its segments or a
// segment group of a project, named by the project and the object's ids.
// Keys of the stored form: "prjfile", "prjoid", "prjtitle", "prjuuid",
// "objdesc", "objuuid", "notes", "objtype", "duration", "mints", "maxts".
struct ZKExportBinEntry
{
    enum ObjectType { SegmentObject = 10033, LabelObject = 10055, SegmentGroupObject = 10112 };

    QString projectFile;
    int projectOnlineId = -1;
    QString projectTitle;
    QString projectUuid;
    QString objectDescription;
    QString objectUuid;
    QString notes;
    int objectType = 0;
    double durationS = -1.0;
    double minTimestampS = -1.0;
    double maxTimestampS = -1.0;
};
