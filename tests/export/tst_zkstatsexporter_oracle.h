#pragma once

#include <QString>

namespace ZKProject {
class Project;
}

namespace ZKTest {

// The raw-data table built the plain way, step by step: per step the segments
// of every label overlapping the step are searched, and the visible utterances
// are gathered, sorted and compared with the previous step's list. Slow, but
// plainly right: the exporter's one-sweep table must equal it byte for byte.
QString literalStatsTable(ZKProject::Project *project, int incrementS, int durationS, bool descriptions,
                          bool transcript);

} // namespace ZKTest
