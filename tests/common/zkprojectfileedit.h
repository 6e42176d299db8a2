#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Project files changed and compared the way another program would, with
// Python's struct, gzip, hashlib and json: independent of the program's own
// package and document code.
namespace ZKTest {

// Changes a project file step by step, then makes every checksum of it valid
// again (the digest of each compressed document and that of the package), as
// a file written by another program or a later version would be. Each step is
// a list of texts:
//   {"rename", entry, path, key, new key}  renames a member of the JSON object
//                                          at path in the entry's document
//   {"copy", entry, from path, to path, key} gives the object at "to path" the
//                                          member that the one at "from path" has
//   {"remove", entry}                      removes the entry
//   {"add", entry, text}                   adds the entry (or replaces it) with
//                                          the UTF-8 text
// A path names an object by members and array positions from the document's
// root: "" is the root, "labels.1.segments.7" the eighth segment of the
// second label. False with the reason in *errors when a step cannot be made.
bool editProjectFile(const QString &path, const QList<QStringList> &steps, QString *errors = nullptr);

// What became of each entry of a project file in another one, one line per
// entry of the first, in the order of their names: "<entry>: bytes" (the
// same bytes), "<entry>: content" (a document whose timeline holds the same
// labels, segments, utterances and segment groups with the same contents,
// whatever their ids), "<entry>: changed" or "<entry>: missing". The
// project document's line is "project.json: lists all" when the second file
// lists every timeline id the first lists, else "project.json: lists fewer".
// On failure one line "failed: " and the reason.
QStringList projectFileFate(const QString &original, const QString &later);

} // namespace ZKTest
