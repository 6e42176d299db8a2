#pragma once

#include <QString>

// Two recordings of one event, made with the ffmpeg program for the tests of
// the audio synchronisation.
//
// A source recording (synthetic speech, music-like notes or stationary noise) is cut twice:
// the primary is the source from a start time T0 as 48 kHz AAC; the secondary
// starts offsetSeconds earlier, runs on a clock 200 ppm fast, is quieter,
// band-limited and mixed with pink noise, as 44.1 kHz MP3. So the secondary
// time of primary time t is (t + offsetSeconds) * kClockFactor.
namespace ZKSyncFixtures {

enum class Content {
    Speech, // flite reading pseudo-random sentences
    Music,  // notes whose pitch, loudness, onset and length come from hashes of the note number
    Noise   // stationary pink noise, as of a fan or a busy room, with no event to line up by
};

constexpr double kClockFactor = 1.0002;

struct PairSettings
{
    Content content = Content::Speech;
    double primarySeconds = 170.0;
    // The secondary starts this long before the primary (negative: after).
    double offsetSeconds = 12.345;
    // Above 0: the secondary ends this long (primary time) before the primary's end.
    double secondaryEndsEarlySeconds = 0.0;
    // Pink noise mixed into the secondary; 0 for none.
    double noiseAmplitude = 0.1;
    // The secondary's high-pass and low-pass filters.
    bool bandLimit = true;
};

// Secondary time of a primary time, in seconds.
double secondaryTime(const PairSettings &settings, double primaryTimeS);

// Makes "<name>_primary.m4a" and "<name>_secondary.mp3" in the folder (the
// source recording is cached there and shared between pairs). False, with
// ffmpeg's output in *log, when ffmpeg fails.
bool makePair(const QString &folder, const QString &name, const PairSettings &settings, QString *primaryPath,
              QString *secondaryPath, QString *log = nullptr);

// Extracts the audio as the sample loader does: mono WAV at 22050 Hz.
bool extractWav(const QString &mediaPath, const QString &wavPath, QString *log = nullptr);

} // namespace ZKSyncFixtures
