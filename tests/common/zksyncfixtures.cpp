/*
 * Builds the audio pairs for the synchronisation tests by running ffmpeg. makePair first gets a
 * cached source WAV from makeSource, which generates it once per content kind and length from
 * speech text, a note expression or seeded noise. It then cuts the primary from primaryStart and
 * the secondary from offsetSeconds earlier, sped up by the clock factor, filtered and mixed with
 * noise. secondaryTime states the same mapping as a formula, for checks against the files. Every
 * input is fixed by the settings and by constant seeds, so reruns ask ffmpeg for the same files.
 */
#include "zksyncfixtures.h"

#include "zktestutils.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace ZKSyncFixtures {

namespace {

// Rate of the source and the primary; the secondary's chain resamples to 44100 Hz on its own.
const int kSourceRate = 48000;

// Words spoken about per second by flite's default voice, with room to spare.
const double kWordsPerSecond = 4.5;

const char *const kWords[] = {
    "the",    "river",   "morning", "quietly", "garden",   "under",   "bright",  "window",  "carried", "seven",
    "market", "after",   "stone",   "yellow",  "number",   "across",  "silver",  "people",  "thunder", "small",
    "winter", "letter",  "travel",  "between", "orange",   "finally", "kitchen", "forest",  "remember", "quick",
    "paper",  "mountain", "without", "village", "evening", "golden",  "machine", "blanket", "over",    "music",
    "table",  "careful", "ocean",   "hundred", "listen",   "station", "before",  "shadow",  "little",  "harbour",
    "engine", "tomorrow", "feather", "basket", "answer",  "purple",  "clever",  "bridge",  "candle",  "turned",
    "wooden", "sudden",  "whisper", "animal",  "picture",  "during",  "heavy",   "button",  "against", "yesterday",
    "water",  "simple",  "family",  "around",  "copper",   "hollow",  "sister",  "language", "slowly", "dinner",
};

// A deterministic text of pseudo-random sentences: no phrase repeats, so the
// speech has one clear alignment.
QString speechText(int wordCount)
{
    // A fixed seed and a linear congruential step give the same text on every run; next() drops
    // the low 8 bits, which repeat with short periods in such a generator, before taking the
    // modulo.
    quint32 state = 20240611u;
    auto next = [&state](quint32 bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    const quint32 vocabulary = sizeof(kWords) / sizeof(kWords[0]);
    QStringList sentences;
    int words = 0;
    while (words < wordCount) {
        // Sentences have 4 to 14 words, and the loop stops after the sentence that reaches
        // wordCount, so the total can go past it.
        const int length = 4 + int(next(11));
        QStringList sentence;
        for (int i = 0; i < length; ++i)
            sentence << QString::fromLatin1(kWords[next(vocabulary)]);
        QString text = sentence.join(QLatin1Char(' '));
        text[0] = text.at(0).toUpper();
        // About a quarter of the sentences end in a comma instead of a full stop.
        sentences << text + (next(4) == 0 ? QStringLiteral(",") : QStringLiteral("."));
        words += length;
    }
    return sentences.join(QLatin1Char(' '));
}

// One note per 0.2 s slot: loudness (a fifth of the slots silent), onset
// within the slot, sounding length and pitch (a semitone of two octaves from
// 220 Hz) come from four hashes of the slot number, so that neither the
// onsets nor the loudness repeat with a short period.
QString musicExpression()
{
    const QString hash = QStringLiteral("st(%1,sin(ld(0)*12.9898+%2)*43758.5453);st(%1,ld(%1)-floor(ld(%1)));");
    // st and ld store and load ffmpeg expression variables. Variable 0 holds the slot number and
    // variables 1 to 4 hold the fractional part of a sine of it at four phases, each in [0, 1).
    // Variable 5 is the time since the onset, which lies 0 to 0.08 s into the slot. At t = 0.5 s
    // the slot is 2, and the note sounds only if ld(1) >= 0.2 and while 0 <= ld(5) < 0.03 +
    // 0.09*ld(2).
    return QStringLiteral("st(0,floor(t/0.2));") + hash.arg(1).arg(0.0) + hash.arg(2).arg(1.7) + hash.arg(3).arg(3.1)
           + hash.arg(4).arg(4.9)
           + QStringLiteral("st(5,t-0.2*ld(0)-0.08*ld(4));"
                            "gte(ld(1),0.2)*(0.2+0.8*ld(1))*gte(ld(5),0)*lt(ld(5),0.03+0.09*ld(2))"
                            "*sin(2*PI*t*220*pow(2,floor(ld(3)*24)/12))");
}

// Where the primary starts in the source; one place for every offset up to
// 13 s, so that pairs of one length share their source.
double primaryStart(const PairSettings &settings)
{
    // With the default offset of 12.345 s this gives 16 s, and an offset of 14 s gives 17 s. The 3
    // s keeps the secondary's start, t0 - offset, at least 3 s into the source.
    return std::max(settings.offsetSeconds + 3.0, 16.0);
}

double sourceSeconds(const PairSettings &settings)
{
    // The secondary, unless it has an end trim, runs on to the source's end, 5 s after the
    // primary's: with the defaults 16 + 170 + 5 = 191 s.
    return primaryStart(settings) + settings.primarySeconds + 5.0;
}

bool makeSource(const QString &folder, const PairSettings &settings, QString *path, QString *log)
{
    // Rounded down and then one added: 191 s becomes 192, which also names the cached file, such
    // as source_speech_192.wav.
    const int seconds = int(sourceSeconds(settings)) + 1;
    const bool speech = settings.content == Content::Speech;
    const QString kind = speech                                    ? QStringLiteral("speech")
                         : settings.content == Content::Music ? QStringLiteral("music")
                                                              : QStringLiteral("noise");
    *path = QStringLiteral("%1/source_%2_%3.wav").arg(folder, kind).arg(seconds);
    // A cached source from an earlier pair of the same kind and length is reused; the offset
    // matters only through that length.
    if (QFileInfo::exists(*path))
        return true;
    QStringList args;
    if (speech) {
        const QString textPath = *path + QStringLiteral(".txt");
        QFile text(textPath);
        if (!text.open(QIODevice::WriteOnly))
            return false;
        // At 4.5 words a second, 192 s asks for 864 words; atrim below cuts the speech to the
        // chosen length.
        text.write(speechText(int(seconds * kWordsPerSecond)).toLatin1());
        text.close();
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("flite=textfile='%1'").arg(textPath);
    } else if (settings.content == Content::Music) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("aevalsrc='%1':s=%2:d=%3").arg(musicExpression()).arg(kSourceRate).arg(seconds);
    } else {
        // Another seed than the secondary's added noise.
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("anoisesrc=color=pink:amplitude=0.3:sample_rate=%1:seed=1717:d=%2")
                    .arg(kSourceRate)
                    .arg(seconds);
    }
    // aresample brings every generator to 48 kHz, and atrim with asetpts cuts it to exactly that
    // length, starting at time 0.
    args << QStringLiteral("-af")
         << QStringLiteral("aresample=%1,atrim=duration=%2,asetpts=PTS-STARTPTS").arg(kSourceRate).arg(seconds)
         << QStringLiteral("-ac") << QStringLiteral("1") << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le")
         << *path + QStringLiteral(".part.wav");
    if (!ZKTest::runFfmpeg(args, log))
        return false;
    // The rename comes only after ffmpeg succeeds, so the exists check above never picks up a
    // half-written file.
    return QFile::rename(*path + QStringLiteral(".part.wav"), *path);
}

} // namespace

double secondaryTime(const PairSettings &settings, double primaryTimeS)
{
    // With the defaults, primary time 10 s gives (10 + 12.345) * 1.0002 ≈ 22.3495 s.
    return (primaryTimeS + settings.offsetSeconds) * kClockFactor;
}

bool makePair(const QString &folder, const QString &name, const PairSettings &settings, QString *primaryPath,
              QString *secondaryPath, QString *log)
{
    QString source;
    if (!makeSource(folder, settings, &source, log))
        return false;
    const double t0 = primaryStart(settings);
    *primaryPath = QStringLiteral("%1/%2_primary.m4a").arg(folder, name);
    *secondaryPath = QStringLiteral("%1/%2_secondary.mp3").arg(folder, name);

    // Fixed-point text with 6 decimals keeps exponent notation away from ffmpeg: 16 and 170 become
    // "16.000000" and "170.000000".
    const QStringList primaryArgs{
        QStringLiteral("-i"), source, QStringLiteral("-af"),
        QStringLiteral("atrim=start=%1:duration=%2,asetpts=PTS-STARTPTS").arg(t0, 0, 'f', 6).arg(settings.primarySeconds, 0, 'f', 6),
        QStringLiteral("-ar"), QString::number(kSourceRate), QStringLiteral("-c:a"), QStringLiteral("aac"),
        QStringLiteral("-b:a"), QStringLiteral("128k"), *primaryPath};
    if (!ZKTest::runFfmpeg(primaryArgs, log))
        return false;

    // Start of the secondary in the source: 16 - 12.345 = 3.655 s with the defaults; a negative
    // offset puts it after t0.
    const double start = t0 - settings.offsetSeconds;
    QString trim = QStringLiteral("atrim=start=%1").arg(start, 0, 'f', 6);
    // end is a source time: with the defaults and 10 s early it is 16 + 170 - 10 = 176 s.
    if (settings.secondaryEndsEarlySeconds > 0)
        trim += QStringLiteral(":end=%1").arg(t0 + settings.primarySeconds - settings.secondaryEndsEarlySeconds, 0, 'f', 6);
    // A clock exactly 200 ppm fast: every source second lasts 1.0002 s.
    QString chain = trim + QStringLiteral(",asetpts=PTS-STARTPTS,aresample=50010,asetrate=50000,aresample=44100,volume=0.4");
    if (settings.bandLimit)
        chain += QStringLiteral(",highpass=f=150,lowpass=f=4000");
    QString graph;
    // normalize=0 keeps both inputs at their set levels, and duration=first ends the mix with the
    // recording, because the noise source has no duration of its own.
    if (settings.noiseAmplitude > 0) {
        graph = QStringLiteral("[0:a]%1[s];anoisesrc=color=pink:amplitude=%2:sample_rate=44100:seed=4242[n];"
                               "[s][n]amix=inputs=2:normalize=0:duration=first[out]")
                    .arg(chain)
                    .arg(settings.noiseAmplitude);
    } else {
        graph = QStringLiteral("[0:a]%1[out]").arg(chain);
    }
    const QStringList secondaryArgs{QStringLiteral("-i"), source, QStringLiteral("-filter_complex"), graph,
                                    QStringLiteral("-map"), QStringLiteral("[out]"), QStringLiteral("-c:a"),
                                    QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                                    *secondaryPath};
    return ZKTest::runFfmpeg(secondaryArgs, log);
}

bool extractWav(const QString &mediaPath, const QString &wavPath, QString *log)
{
    // -vn drops any video stream, so the tool takes the audio of video files as well.
    return ZKTest::runFfmpeg({QStringLiteral("-i"), mediaPath, QStringLiteral("-vn"), QStringLiteral("-ac"),
                              QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("22050"), wavPath},
                             log);
}

} // namespace ZKSyncFixtures
