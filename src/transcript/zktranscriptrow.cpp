#include "zktranscriptrow.h"

#include "zktimeline.h"
#include "zkutterance.h"

#include <QtGlobal>

#include <cmath>

double ZKTranscriptRow::durationSeconds() const
{
    return qMax(0.0, end - start);
}

qint64 ZKTranscriptRow::wholeDurationSeconds() const
{
    // The difference of two binary times is off from the difference of the
    // decimal times by far less than a microsecond (at a million hours still
    // below a nanosecond), and no time the program keeps has a meaningful
    // digit below the microsecond: the duration in whole microseconds is the
    // decimal one.
    const double seconds = durationSeconds();
    if (!std::isfinite(seconds))
        return 0;
    return std::llround(seconds * 1e6) / 1000000;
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
