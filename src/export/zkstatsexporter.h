#pragma once

#include <QString>

namespace ZKProject {
class Project;
}

// The raw-data table: for every time step of the project's media, which label
// of which coder covers the step, optionally with the segments' description
// notes and the utterances that start in the step, written as CSV.
//
// Five header rows (label names, label numbers, coder names, coder numbers,
// "Time"), then one row per step t = 0, inc, 2 inc, ... while t <= duration.
// A step covers [t, t + inc]; a segment counts when its smaller time lies
// before t + inc and its larger time after t. The table is built in one sweep
// over time: every label column keeps the segments that have begun in a queue
// ordered by their position in the label, dropping those that have ended.
class ZKStatsExporter
{
public:
    ZKStatsExporter();
    ~ZKStatsExporter();

    void setProject(ZKProject::Project *project) { m_project = project; }
    ZKProject::Project *project() const { return m_project; }
    // Length of one time step; below 1 nothing is generated.
    void setTimeIncrement(int seconds) { m_timeIncrementS = seconds; }
    int timeIncrement() const { return m_timeIncrementS; }
    // The last step start allowed; 0 means there is nothing to export.
    void setDuration(int seconds) { m_durationS = seconds; }
    int duration() const { return m_durationS; }
    void setIncludeDescriptions(bool include) { m_includeDescriptions = include; }
    bool includeDescriptions() const { return m_includeDescriptions; }
    void setIncludeTranscript(bool include) { m_includeTranscript = include; }
    bool includeTranscript() const { return m_includeTranscript; }

    // The whole CSV text; empty when the data is missing (no project, a duration
    // of 0, no timelines or no timeline of the current user) or the increment is
    // below 1. Copies the labels the current user's timeline lacks into it first.
    QString generate();
    // Writes generate() to the path as UTF-8. False, and no file written, when
    // there is nothing to write; false when the write fails, an earlier file
    // then as it was and reason (when given) saying why.
    bool saveToFile(const QString &path, QString *reason = nullptr);

private:
    ZKProject::Project *m_project = nullptr;
    int m_timeIncrementS = 5;
    int m_durationS = 0;
    bool m_includeDescriptions = false;
    bool m_includeTranscript = false;
};
