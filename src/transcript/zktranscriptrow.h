#pragma once

#include <QString>

namespace ZKProject {
class Utterance;
}

// Ids of the transcript table's columns, shared by the model, the view, the
// delegate, the panel and the exports.
enum ZKTranscriptColumn {
    ZKTranscriptColumnAuthor = 0,
    ZKTranscriptColumnSpeaker = 1,
    ZKTranscriptColumnStart = 2,
    ZKTranscriptColumnDuration = 3,
    ZKTranscriptColumnText = 4,
};

// One row of the transcript table: a copy of one utterance as the table shows it.
struct ZKTranscriptRow
{
    QString utteranceId;
    QString text;       // as shown: reformatted in the fixed-width display mode
    QString sourceText; // as stored
    QString speaker;
    QString author;     // lower-cased owner of the utterance's timeline
    int firstLine = -1; // first display line, counted from 1 over the table
    int lineCount = -1;
    double start = -1.0; // seconds; -1: not set
    double end = -1.0;   // seconds; -1: not set

    double durationSeconds() const;
    // The whole seconds of the duration, cut from its decimal value: 20.4 -
    // 15.4 is 4.999999999999998 in binary arithmetic, and 5 s as the times
    // read.
    qint64 wholeDurationSeconds() const;
    bool isComplete() const { return end != -1.0 && start <= end; }
    bool hasStart() const { return start != -1.0; }

    // Copies id, text (into text and sourceText), speaker, start and end, and the
    // author from the utterance's timeline; line numbers are left as they are.
    void fillFrom(const ZKProject::Utterance *utterance);
};
