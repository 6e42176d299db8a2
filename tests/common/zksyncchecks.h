#pragma once

// Checks of synchronisation results against the truth of the recording
// fixtures (zksyncfixtures.h). Header only: the tests that include it link
// the synchronisation engine themselves.

#include "zksamples.h"
#include "zksync.h"
#include "zksyncfixtures.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>

namespace ZKSyncChecks {

struct PointCheck
{
    int checked = 0;
    double worstErrorS = 0.0;
    QString failures;
};

// Half of the fine window of a point, as the automatic run's fine alignment takes it.
inline qint64 fineHalfWindow(const ZKSync::SyncInfo &point, int rate)
{
    int window = 5 * rate;
    if (window > point.posA * 0.5)
        window = int(point.posA * 0.5 - 1);
    if (window > point.posB)
        window = int(point.posB - 1);
    return window / 2;
}

// Every point whose window (the fine window, or the point's own) lies inside
// both tracks, the secondary window taken at the true position, must be
// within the tolerance of the truth.
inline PointCheck checkPoints(const ZKSyncFixtures::PairSettings &settings, qint64 primaryCount,
                              qint64 secondaryCount, int rate, const QList<ZKSync::SyncInfo> &points,
                              double toleranceS, bool fineWindow)
{
    PointCheck check;
    for (const ZKSync::SyncInfo &point : points) {
        const double truth = ZKSyncFixtures::secondaryTime(settings, point.posA / rate) * rate;
        const qint64 before = fineWindow ? fineHalfWindow(point, rate) : 0;
        const qint64 length = fineWindow ? 2 * before : point.windowLen;
        if (length <= 0 || point.posA - before < 0 || point.posA - before + length > primaryCount
            || truth - before < 0 || truth - before + length > secondaryCount)
            continue;
        ++check.checked;
        const double errorS = std::abs(point.posB - truth) / rate;
        check.worstErrorS = std::max(check.worstErrorS, errorS);
        if (errorS > toleranceS)
            check.failures += QStringLiteral(" [at %1 s: %2 ms]").arg(point.posA / rate).arg(errorS * 1000.0);
    }
    return check;
}

struct ShiftCheck
{
    int windows = 0;
    double worstShiftS = 0.0;
    QString failures;
};

// Envelope cross-correlation of a track against a reference of the same
// rate: 5 s windows every 20 s from 0 s, where covered(t) says the window
// [t, t + 5 s] is meant to match, each searched over +-50 ms. A window fails
// when its best shift exceeds the tolerance or its coefficient is below 0.5.
inline ShiftCheck checkShift(const ZKSamples &reference, const ZKSamples &track, double toleranceS,
                             const std::function<bool(double t)> &covered)
{
    ShiftCheck check;
    ZKSamples envelopeR;
    ZKSamples envelopeT;
    if (!ZKSync::smoothSamples(reference, ZKSync::kEnvelopeWindow, envelopeR)
        || !ZKSync::smoothSamples(track, ZKSync::kEnvelopeWindow, envelopeT)) {
        check.failures = QStringLiteral("no envelope");
        return check;
    }
    const int rate = reference.sampleRate;
    const double referenceS = double(reference.count) / rate;
    const qint64 window = 5 * qint64(rate);
    const qint64 search = qint64(0.05 * rate);
    for (double t = 0.0; t + 5.0 <= referenceS; t += 20.0) {
        if (!covered(t))
            continue;
        const qint64 at = qint64(t * rate);
        double best = -2.0;
        qint64 bestShift = 0;
        for (qint64 s = -search; s <= search; ++s) {
            const double r = ZKSync::correlationAt(envelopeR, int(at), envelopeT, int(at + s), int(window), 4);
            if (r > best) {
                best = r;
                bestShift = s;
            }
        }
        ++check.windows;
        const double shiftS = double(bestShift) / rate;
        check.worstShiftS = std::max(check.worstShiftS, std::abs(shiftS));
        if (std::abs(shiftS) > toleranceS || best < 0.5)
            check.failures += QStringLiteral(" [at %1 s: %2 ms, r %3]").arg(t).arg(shiftS * 1000.0).arg(best);
    }
    return check;
}

// Whether the secondary of the pair covers primary time [t, t + 5 s], with
// 50 ms to spare at both ends.
inline bool secondaryCovers(const ZKSyncFixtures::PairSettings &settings, double secondaryS, double t)
{
    return ZKSyncFixtures::secondaryTime(settings, t) >= 0.05
           && ZKSyncFixtures::secondaryTime(settings, t + 5.0) <= secondaryS - 0.05;
}

} // namespace ZKSyncChecks
