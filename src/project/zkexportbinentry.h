#pragma once

#include <QString>

// One Multi-Project Workshop entry: a segment, a label with its segments or a
// segment group of a project, named by the project and the object's ids.
// A plain copyable value.
class ZKExportBinEntry
{
public:
    // The node type numbers of the project model.
    enum ObjectType { SegmentObject = 10033, LabelObject = 10055, SegmentGroupObject = 10112 };

    ZKExportBinEntry() = default;

    // The entry as eleven Base64 key/value pairs ("prjfile", "prjoid",
    // "prjtitle", "prjuuid", "objdesc", "objtype", "objuuid", "duration",
    // "mints", "maxts", "notes"); times with six significant digits.
    QString toKeyValueText() const;
    // An entry read from such a text; a missing key reads as an empty text or 0.
    static ZKExportBinEntry fromKeyValueText(const QString &text);

    QString prjFile;      // local project file; empty when only online
    int prjOid = -1;      // online project id; -1 none
    QString prjTitle;     // project title, for display
    QString prjUuid;      // project id, the key to find the loaded project
    QString objDesc;      // object description, may hold several lines
    QString objUuid;      // id of the segment, label or segment group
    QString notes;        // shown with the entry
    int objType = 0;      // ObjectType
    double duration = -1; // seconds; total length of the object's clips, -1 unknown
    double minTs = -1;    // seconds; earliest time covered, -1 unknown
    double maxTs = -1;    // seconds; latest time covered, -1 unknown
};
