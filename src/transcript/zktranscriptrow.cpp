#include "zktranscriptrow.h"

#include "zktimeline.h"
#include "zkutterance.h"

#include <QtGlobal>

double ZKTranscriptRow::durationSeconds() const
{
    return qMax(0.0, end - start);
}

void ZKTranscriptRow::fillFrom(const ZKProject::Utterance *utterance)
{
    if (!utterance)
        return;
    utteranceId = utterance->id().text();
    text = utterance->text();
    sourceText = utterance->text();
    speaker = utterance->speaker();
    start = utterance->start();
    end = utterance->end();
    const ZKProject::Timeline *timeline = utterance->timeline();
    author = timeline ? timeline->owner().text().toLower() : QString();
}
